// The recorder's panels: the set-up of the recorded items and the results of a recording.
#pragma once

#include "batch/recorder.h"

// The list of recorded items on the set-up panel, from the recorder.
void RefreshRecordList();
// Fills one of the five rings of the set-up panel for the levels of `item` above it; the number of
// entries, or -1 for a type outside 0..7.
int PopulateRecordRing(const RecorderParameter& item, int ring, int panel);

int ShowRecord(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateRecordRings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AddReplaceRecord(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RemoveRecord(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ReturnFromRecordPanel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LoadRecordSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveRecordSettings(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Results panel: the list of items, the horizontal-axis choice and the graph of the chosen item.
void PrepareRecresultpanel();
int plotRecords(RecordResults& results);
int resultpropertyHasChanged(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_recresult_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// A recorded item for a script: a number (types 0, 5, 6) over the recorded steps, abscissa the step
// number; a profile over the mesh of the first recorded step. False with a reason when `mode` names no
// item of the recording.
bool RecordedCurve(int mode, std::vector<double>& x, std::vector<double>& y, std::string& xname, std::string& yname,
                   std::string& error);

void InstallRecorderPanelServices();
