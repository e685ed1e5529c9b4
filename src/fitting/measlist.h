// The measurement list: every measured curve loaded in this run, of all four kinds, in the order
// the user gave them, the "Add measurements" popup that edits it, and the drawing of the measured
// curves beside the simulated ones (with the solar-cell parameters of measured I-V curves).
//
// The list is `metingen`; a record's `index` is its place in it and `kindIndex` its place among the
// records of its kind. Every change goes through InsertMeasurementsInStack.
#pragma once

#include <string>
#include <vector>

#include "fitting/measurements.h"

extern std::vector<Measurement> metingen;
// The kind the popup manages (set each time it opens).
extern int currentmetingtype;

// Operation codes of InsertMeasurementsInStack: the identifiers of the popup's buttons.
inline constexpr int MEASLIST_REPLACE = 4;
inline constexpr int MEASLIST_MOVE_DOWN = 5;
inline constexpr int MEASLIST_MOVE_UP = 9;
inline constexpr int MEASLIST_INSERT_AFTER = 10;
inline constexpr int MEASLIST_INSERT_BEFORE = 11;
inline constexpr int MEASLIST_DELETE = 12;

// Inserts, replaces, deletes or moves records at `position` (an index of the list; 0 when it is
// empty), reads each new file with ConstructMeasurementListItem (a file that cannot be read still
// becomes a record, with no points and not shown), renumbers the list and, for fitcode
// FITCODE_LIST, refills the popup's list for `kind`. Operations with nothing to act on (delete on an
// empty list, move up on the first record, move down on the last) change nothing. Returns 0.
int InsertMeasurementsInStack(const std::vector<std::string>& paths, int position, int operation, int fitcode,
                              int kind);
// Deletes the record's plots from their graphs and releases its data; shown and npoints become 0.
void clearMeasurementData(Measurement& record);
// Empties the list (start-up).
void ClearMeasurementList();
// Clear all: every record stays, not shown, without plots.
void HideAllMeasurements();

// Lets the user choose one file of the kind in the measurements folder and inserts it at the front
// of the list with the given fitcode; 1 with its full path in `path` when a file was chosen, else 0.
int KiesCurveFitMeting(int kind, std::string& path, int fitcode);

// Popup and its callbacks.
int LoadMetingen(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int FillMeasurementList(int panel, int list, int kind);
int AddReplaceMeasurement(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShowInfoOnMeasurement(int panel, int list, int event, void* callbackData, int eventData1, int eventData2);
int AutomatedMeasChecking(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CloseMeasurementPopup(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// Drawing: every record of the list (returns how many were drawn), one record (its shown after
// drawing; 0 for none, -1 for an unknown kind), and the measured I-V parameters on the I-V panel.
int showAllMeasurements();
int showMeasurement(Measurement* record);
int SelectMeasuredIVParameters(int panel, int list, int event, void* callbackData, int eventData1, int eventData2);
void VisibilityMeasuredIVParameters(const Measurement* record);
// The QE panel's ordinate mode as its display code sets it (0 QE in %, 1 QE^2, 2 hv QE, 3 (hv QE)^2,
// 5 QE from 0 to 1, 6 normalised; the derivative modes show a measured curve as plain QE).
extern int measuredQEOrdinateMode;
