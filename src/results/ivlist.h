// The list of simulated I-V curves on the I-V panel: the short name of a results element, the
// list's callback, and the display of one element's solar-cell parameters.
#pragma once

#include <string>

struct DataListElement;

// The longest short curve name.
inline constexpr int SHORT_CURVE_NAME_LENGTH = 50;

// Writes the short name of the element into `name`: "Batch <run>: step <step>/<steps>" for an
// element of a batch (batch parameters, or a batch over definition files), "CurveFit <run>:
// step <step + 1>/<steps>" for a curve-fit step, else "Singleshot <run>".
void MakeShortcurvename(const DataListElement& element, std::string& name);

// Callback of the list (PANEL_IV_SIMLIST): on commit shows the list and the
// parameter group when the list has items, finds the first results element whose short name
// equals the selected item's value and shows its parameters (or hides them all). Returns 0.
int SelectSimulatedIVParameters(int panel, int control, int event, void* callbackData, int eventData1,
                                int eventData2);

// Shows the solar-cell parameters of the element on the I-V panel: each value display and its
// extrapolated indicator visible exactly when the quantity was determined, the group visible
// when any was; with no element everything is hidden and the indicators are 0.
void VisibilitySimulatedIVParameters(const DataListElement* element);

// Marks a parameter display of the I-V panel as holding an extrapolated value (red on pale yellow) or
// shows it plainly: the value itself tells that it lies outside the curve.
void MarkExtrapolatedDisplay(int panel, int display, bool extrapolated);
