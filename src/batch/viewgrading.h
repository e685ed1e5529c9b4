// The view of graded variables of the last calculation, opened from the cell panel: the graph of
// one group of quantities across the device.
#pragma once

// The graph panel: opened from the cell panel, redrawn by its own group buttons and switches.
int UpdateGradingGraph(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseViewGrading(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
