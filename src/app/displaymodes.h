// The display forms of the I-V graph: J, J/Jsc or J+Jsc, each signed or as a magnitude, against V or
// |V|. A change of form redraws every simulated and measured I-V curve in it.
#pragma once

#include <string>

// Callback of the I-V panel's current-mode ring and its |V| and |J| switches. On commit it redraws the
// I-V graph in the chosen form. Curves whose Jsc was not determined cannot be drawn as J/Jsc or J+Jsc:
// they are left out and the panel's warning button says so (J_ModeWarningText). Returns 0.
int SetCurrentMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

// The warning composed for the J/Jsc and J+Jsc forms (empty in the J form): the parts for missing and
// for extrapolated short-circuit currents.
std::string ComposeCurrentModeWarning(int mode, bool missingJsc, bool extrapolatedJsc);

// Binds the display-mode callbacks to the controls of the I-V panel.
void InstallDisplayModeCallbacks();
