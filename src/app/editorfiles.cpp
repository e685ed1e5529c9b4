/*
 * Lets the user pick data files for the editor panels and settles whether optical capture may be
 * on. The absorption, grading and filter selectors differ only in folder, pattern and title, and
 * pass through ChooseEditorFile, which writes the path into a text field. Optical-capture files
 * have their own dialog, as the clicked button decides the field. AllowOpticalCapture works on the
 * shared mode settings, where capture and generation from a file exclude each other.
 */
#include "app/editorfiles.h"

#include "app/workpoint_panels.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/limits.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace {

// Widest title of the grading popup, as the panel shows it.
constexpr int kGradingTitleWidth = 119;

// A chosen path goes into a file-name field only whole: one longer than the field holds is not taken.
bool Fits(const std::string& path) { return !path.empty() && path.size() <= static_cast<std::size_t>(MAX_PATH_LENGTH); }

}  // namespace

// Returns 1 only when an existing file was chosen and its path fits the field. Otherwise the text
// read before the dialog is written back and 0 is returned, so the field ends as it began.
int ChooseEditorFile(int panel, int textControl, int fileKind, const std::string& pattern, const std::string& title) {
    std::string before;
    GetCtrlVal(panel, textControl, &before);
    std::string path;
    const int chosen = FileSelectPopup(MakePathname(GetProjectDir(), VORNAKindFolder(fileKind)), pattern, "", title,
                                       VAL_SELECT_BUTTON, 0, 0, 1, 1, &path);
    if (chosen == VAL_EXISTING_FILE_SELECTED && Fits(path)) {
        SetCtrlVal(panel, textControl, path);
        return 1;
    }
    SetCtrlVal(panel, textControl, before);
    return 0;
}

int SelectAbsorptionFile(int panel, int textControl, int material) {
    return ChooseEditorFile(panel, textControl, FILEKIND_ABSORPTION, "*.abs",
                            material == 0 ? "Select absorption file for pure material A"
                                          : "Select absorption file for pure material B");
}

// The star in the format takes its width from the first argument, and the quantity fills the %s
// after it.
int SelectGradingFile(int panel, int textControl, const std::string& quantity) {
    return ChooseEditorFile(panel, textControl, FILEKIND_GRADING, "*.grd",
                            Fmt("%s[w*]<Select a grading file for: %s", kGradingTitleWidth, quantity));
}

int SelectFilterFile(int panel, int control, int event, void*, int, int) {
    if (event == EVENT_LEFT_CLICK && control == PANEL_CONTACT_FILTERBROWSE)
        ChooseEditorFile(panel, PANEL_CONTACT_FILTERFILE, FILEKIND_FILTER, "*.ftr", "Select a Filter File");
    return 1;
}

int SelectOpticalCaptureFile(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_LEFT_CLICK) return 0;
    // Each browse button has its own file field; 0 means that the control is neither button, and
    // then nothing is written.
    const int field = control == PANEL_DEFECTDEF_BROWSEN   ? PANEL_DEFECTDEF_FILEN
                      : control == PANEL_DEFECTDEF_BROWSEP ? PANEL_DEFECTDEF_FILEP
                                                           : 0;
    std::string path;
    const int chosen = FileSelectPopup(MakePathname(GetProjectDir(), VORNAKindFolder(FILEKIND_OPTCAPT)), "*.opt", "",
                                       "Select a File with Optical Capture Data", VAL_SELECT_BUTTON, 0, 0, 1, 1, &path);
    // Any other control, a cancel or a name typed for a file that does not exist leaves the fields alone.
    if (field != 0 && chosen == VAL_EXISTING_FILE_SELECTED && Fits(path)) SetCtrlVal(panel, field, path);
    return 0;
}

// Returns whether capture may go on. A false wish returns at once and changes no setting, IPV_Mode
// included.
bool AllowOpticalCapture(bool wanted) {
    if (!wanted) return false;
    if (Generation_Mode == 1) {
        const int keep = ConfirmPopup(
            "Warning: IPV and generation-input file cannot be active together",
            "You intend to enter optical capture properties of defects\nWhen doing so, the option 'Generation from "
            "file' will be switched to 'generation from internal VORNA calculation'.\nDo you want to continue with "
            "IPV?");
        // Declining keeps generation from file and switches capture off.
        if (keep != 1) {
            IPV_Mode = 0;
            return false;
        }
        // The working point, the global mode, the panel switch and the light-source blocks all
        // reflect this choice, so they change together before capture is turned on.
        wp.generationFromFile = 0;
        Generation_Mode = 0;
        SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, 0);
        DimLightSourceBlocks(0, PanelHandle(PanelId::actie));
    }
    IPV_Mode = 1;
    return true;
}
