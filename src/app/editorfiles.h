// The file choices of the device editors: the absorption files of a layer's two materials, a grading
// file, a contact's optical filter and a defect level's optical-capture file, each chosen in a file
// popup that opens on the file kind's folder with its pattern. The chosen path goes into a control of
// the editor's panel; the editor copies it into the device when the panel is accepted. Only an existing
// file counts as chosen: cancelling the popup, or typing the name of a file that does not exist, leaves
// the control as it was.
//
// And the one rule that couples optical capture by defects to the action panel: optical capture and
// generation taken from a G(x) file exclude each other.
#pragma once

#include <string>

// The popup for one text control: folder of `fileKind` below the program folder, `pattern`, `title`.
// Returns 1 when an existing file was chosen (the control then shows its path), else 0.
int ChooseEditorFile(int panel, int textControl, int fileKind, const std::string& pattern, const std::string& title);

// Absorption file of pure material A (material 0) or B (any other value): "*.abs" in "absorption".
int SelectAbsorptionFile(int panel, int textControl, int material);
// Grading file of the graded quantity named by `quantity` (the grading graph's label): "*.grd".
// The caller re-evaluates the graded profile when this returns 1.
int SelectGradingFile(int panel, int textControl, const std::string& quantity);
// Callback of the contact panel's filter Browse button: on a left click the popup for the optical
// filter of a contact, "*.ftr" in "filter", into the filter-file field. Returns 1 for every event, so
// the click that opened the popup goes no further.
int SelectFilterFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Callback of the bulk-defect panel's two optical-capture Browse buttons: on a left click the popup for
// the optical-capture data of a defect level, "*.opt" in "optcapt", into the electrons' or the holes'
// file field. Returns 0.
int SelectOpticalCaptureFile(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);

// Optical capture is being switched on (`wanted`) by an editor. While the action panel takes its
// generation from a G(x) file, the user is asked which to keep; keeping optical capture switches the
// generation back to the spectrum on the action panel. Returns whether optical capture stays on, and
// sets IPV_Mode to 1 when it does (switching it off on one defect never clears IPV_Mode: another
// defect may still use it).
bool AllowOpticalCapture(bool wanted);
