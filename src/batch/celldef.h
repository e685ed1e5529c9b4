// The overview of graded variables: the material quantities of a solved device along its mesh,
// converted back to the units in which the device is entered, as a table (window or ".grad"
// file) or as the "cell definition" profiles of a recording step.
#pragma once

#include <string>
#include <vector>

struct CalculationVariables;
struct DataListElement;
struct RecordResults;
struct RecorderParameter;

// Table modes and the recording mode.
inline constexpr int CELLDEF_MODE_WINDOW = 0;   // the standard output window, cleared first; no absorption columns
inline constexpr int CELLDEF_MODE_FILE = 1;     // an open file, with the absorption coefficient per wavelength
inline constexpr int CELLDEF_MODE_RECORD = 2;   // the recorder's cell-definition items into the current step

// mode 0: `file` is the window handle; mode 1: an open file; mode 2: `record` and `element` (the
// step's results element) are used and nothing is written. Always 0; another mode does nothing.
int recceldef_naar_file(int mode, int file, CalculationVariables* cv, RecordResults* record,
                        DataListElement* element);

// The profile of one cell-definition item over the whole mesh of cv, in the item's unit; empty when
// the item is not a cell-definition item or names nothing the device has.
std::vector<double> CellDefinitionProfile(const CalculationVariables& cv, const RecorderParameter& item);

// Writes the overview of the committed solution (`currentCalcVars`): to a ".grad" file the user
// chooses in the results folder when `toFile` is set and a file is chosen, else to the window.
void ShowGradingData(bool toFile);
