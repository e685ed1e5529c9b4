// The widgets behind the panels, for the front end's own tests and for code that needs a panel's window.
#pragma once

#include <vector>

class QWidget;
struct PopupRequest;
struct PopupAnswer;

namespace gui {

// The window of a panel (built on demand, also for a hidden panel); nullptr for an unknown panel.
QWidget* PanelWindowOf(int panel);
// The panel's drawing area: what pictures and printing of the whole panel show.
QWidget* PanelContentOf(int panel);
// The widget the user operates for a control (line edit, button, combo box, plot, ...).
QWidget* ControlFieldOf(int panel, int control);
// The control's whole box: caption and field (what a picture of one control shows).
QWidget* ControlBoxOf(int panel, int control);

// The shown panels in the order the front end stacked their windows, the front one first: as it raised and
// lowered them and as the user made them active.
std::vector<int> PanelsFrontToBack();

// Asks the user on the screen as the program does on a real display (Qt's dialogs), for tests that set it as
// the popup responder on the offscreen platform.
PopupAnswer AskUserOnScreen(const PopupRequest& request);

// Printing asks with the print dialog also on the offscreen platform, for tests that answer it themselves.
void SetPrintAsksOffscreen(bool ask);

}  // namespace gui
