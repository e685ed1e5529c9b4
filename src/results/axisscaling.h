// Axis helpers of the result graphs: automatic y scaling that does not blow up curves that are
// zero, the number format of an axis from its range, the smallest positive value of a graph
// and the quick-scale switch of the QE graph.
#pragma once

// Zero threshold and half-width of the fixed y range of all-zero graphs.
inline constexpr double AXIS_ZERO_THRESHOLD = 1e-15;

// Sets `significant` (shared by the calls for all curves of one graph, 0 before the first) when
// a value exceeds the threshold in magnitude (a NaN counts); then automatic y scaling when it is
// set, else the fixed range -threshold .. +threshold. Returns the platform's result.
int SetAutoYaxisScalingWithPrecaution(int panel, int graph, const double* values, int count, double threshold,
                                      int* significant);
// Number format (FMT_FLOATING or FMT_SCIENTIFIC) and precision (0..8) of an axis.
void SetAxisFormat(double minimum, double maximum, int mapMode, int* format, int* precision);
// Formats the y axes of the two occupation graphs from the occupation range.
void SetftAxisFormat(double minimum, double maximum);
// Smallest positive x (choice 0) or y (choice 1) value over all plots of a graph, 0 when none.
// Returns 0, or -1 for any other choice (result untouched).
inline constexpr int PLOT_DATA_X = 0;
inline constexpr int PLOT_DATA_Y = 1;
int GetSmallestPositiveNumberOnPlot(int panel, int graph, int choice, double* result);
// Quick-scale switch (PANEL_QE_QEQUICKSCALE): 1 automatic, 0 the fixed range of the QE form shown on the
// QE graph (0 .. 100 %, or 0 .. 1 for the fraction and the normalised QE).
int fastScaleQE(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
