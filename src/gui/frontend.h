// The Qt 6 front end of the user-interface model.
//
// The model (platform/ui.h) stays the truth: the front end shows each displayed panel as a window built
// from the model (popups modal), refreshes the windows from the model on a short timer and at every
// ProcessDrawEvents (only where a user can see them; graphs are then drawn at a pace that costs the
// calculation little), and turns user input into the model's events through its user-input drivers, so a
// callback runs exactly as it does for a script or a test. Pictures and printing of panels come from here,
// also on Qt's offscreen platform. Nothing but the program's entry depends on this folder.
#pragma once

#include <string>

// True when Qt can open windows here: a display (DISPLAY or WAYLAND_DISPLAY) or a platform named in
// QT_QPA_PLATFORM (e.g. "offscreen").
bool FrontEndPossible();

// True when somebody can use the windows: a display is named and Qt's platform is not one that draws
// only into memory ("offscreen", "minimal"). Without it an event loop would wait for nobody.
bool FrontEndInteractive();

// Creates the Qt application (unless one exists) and hands the model its front-end hooks: the event loop of
// RunUserInterface, redraws at ProcessDrawEvents, pictures, printing, the standard output window and, on a
// real display, the message, confirm, file and prompt popups. argc and argv must outlive the front end.
// Returns 0, or -1 when Qt cannot start.
int StartFrontEnd(int& argc, char** argv);

// Takes the hooks back from the model and closes every window (the Qt application itself stays: there is
// one per process).
void StopFrontEnd();

// Brings the windows in line with the model now and draws them (also done on a timer, and at a pace at
// ProcessDrawEvents).
void RefreshFrontEnd();

// Tests on a platform that draws only into memory may play the user themselves (clicks sent from timers
// while a modal wait or the event loop runs). With true, the next StartFrontEnd registers the front end as
// one a user can answer (UserCanAnswer), so that waits and the loop are handed to it. False by default: on
// such a platform nobody can answer and every wait ends at once.
void SetTestsPlayTheUser(bool play);

// Printing without the print dialog, into this PDF file (runs without a display, tests). Empty: printing
// asks with the print dialog.
void SetPrintToFile(const std::string& pdfPath);
