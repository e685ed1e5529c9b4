// Controls made on a panel while the program runs (lines of a list that grows with its
// contents), in addition to the controls the panel file declares.
#pragma once

#include <string>

#include "platform/ui.h"

// Creates a control of the given kind on a panel, with its label and its top and left position
// in pixels. Its identifier is above every identifier the panel holds. Command buttons,
// numerics, strings and text boxes are operable (hot); text messages are indicators.
// Returns the identifier, or a negative UIE_ code for an unknown panel.
int NewCtrl(int panel, CtrlKind kind, const std::string& label, int top, int left);

// Removes a control from its panel. Returns 0 or a negative UIE_ code.
int DiscardCtrl(int panel, int control);
