// The lines of the check-of-files panel: one per missing file, with a Browse button that
// replaces the file and an action button that falls back to what the system can do without it.
#include <algorithm>
#include <string>

#include "results/panelhandles.h"
#include "model/filekinds.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/ui_runtimectrl.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "model/globals.h"

namespace {

// Builds one row of four controls per missing file on the check panel and handles clicks on its
// two buttons. InsertFileNotFoundLine creates the row and stores the control ids in
// FileNotFoundControls and pointers to the affected settings in FileNotFoundData, both under the
// same row index. A click arrives with a control id only, so each callback first turns it into
// that index through DetermineNumberOfUnknownFile. It then writes through the stored pointer or
// into the working point and closes the row with MarkLineDone. Rows must therefore be inserted
// before a callback can find anything to act on.
constexpr int kButtonColour = 0xC0C0C0;
constexpr int kLineTextSize = 15;

// Creates one control of a row and returns its id. The label is applied to command buttons only;
// for other kinds it is ignored, so the caller has to set their text afterwards.
int MakeLineControl(CtrlKind kind, const std::string& label, int top, int left, int width, int height) {
    const int id = NewCtrl(PanelHandle(PanelId::checkfiles), kind, "", top, left);
    // An id of zero or below is handed back before any attribute is set, since there is no control
    // to set it on.
    if (id <= 0) return id;
    SetCtrlAttribute(PanelHandle(PanelId::checkfiles), id, CtrlAttr::Width, width);
    SetCtrlAttribute(PanelHandle(PanelId::checkfiles), id, CtrlAttr::Height, height);
    if (kind == CtrlKind::CommandButton) {
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), id, CtrlAttr::LabelText, label);
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), id, CtrlAttr::LabelPointSize, kLineTextSize);
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), id, CtrlAttr::BackColor, kButtonColour);
    } else {
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), id, CtrlAttr::TextPointSize, kLineTextSize);
    }
    return id;
}

// Marks line i as dealt with: one file fewer to resolve, the outcome in its text box, the line
// dimmed for good.
void MarkLineDone(int line, const std::string& outcome) {
    // Only the count of open files falls here; NumberOfFilesNotFoundLines keeps its value, so row
    // indices stay stable. With five rows and one resolved, the counts are 4 and 5, and the fifth
    // row's buttons are still found.
    --NumberOfFilesNotFound;
    SetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_UNRESOLVED, NumberOfFilesNotFound);
    int notListed = 0;
    GetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, &notListed);
    if (notListed - 1 > 0) SetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, notListed - 1);
    ResetTextBox(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_TEXTBOX][line], outcome);
    for (const auto& role : FileNotFoundControls)
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), role[line], CtrlAttr::Dimmed, 1);
}

// Builds the outcome from the text on the row's action button, so the message repeats whatever
// InsertFileNotFoundLine was given as actionText.
std::string ActionOutcome(int line) {
    std::string label;
    GetCtrlAttribute(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][line], CtrlAttr::LabelText, &label);
    return Fmt("%s %s", "File not found. Action taken: ", label);
}

// After the generation switch of a working point fell back to the spectrum: a missing spectrum
// is replaced by the standard one, since the check did not examine it while the generation
// file was in use.
void ReplaceMissingSpectrum(WorkPoint& point, int panel, int spectrumBox) {
    // The name tested is the one shown on the panel, not point.spectrumFile. When it is not found,
    // both the panel and the working point get the standard name, so the two agree afterwards.
    std::string shown;
    GetCtrlVal(panel, spectrumBox, &shown);
    if (!IsFileFound(shown, FILEKIND_SPECTRUM)) {
        ShowFileNameText(panel, spectrumBox, STANDARD_SPECTRUM_FILE);
        point.spectrumFile = STANDARD_SPECTRUM_FILE;
    }
}

// What the file dialog needs for one file kind: the pattern filters the list and titleWord
// completes the title, as in "Select a valid spectrum file".
struct BrowseKind {
    int kind;
    const char* pattern;
    const char* titleWord;
};
// BrowseForFile looks the row's kind up here, so Browse does nothing for a kind that has no entry.
const BrowseKind kBrowseKinds[] = {
    {FILEKIND_SPECTRUM, "*.spe", "spectrum"},
    {FILEKIND_ABSORPTION, "*.abs", "absorption"},
    {FILEKIND_FILTER, "*.ftr", "filter"},
    {FILEKIND_GENERATION, "*.gen", "generation"},
    {FILEKIND_OPTCAPT, "*.opt", "optical capture cross section"},
    {FILEKIND_GRADING, "*.grd", "composition grading"},
};

}  // namespace

// A text box has its whole content replaced instead of being given a value: in LabWindows/CVI,
// whose call names are used here, SetCtrlVal appends to a text box, which would leave the old name
// in front of the new one.
void ShowFileNameText(int panel, int control, const std::string& text) {
    if (GetCtrlKind(panel, control) == CtrlKind::TextBox) ResetTextBox(panel, control, text);
    else SetCtrlVal(panel, control, text);
}

// The caller keeps the running count and has already included this file in it, so *count is the
// row's number from 1. The pointers fileName and modeSwitch are stored, not their contents, and
// must stay valid as long as the row's buttons can be clicked.
void InsertFileNotFoundLine(const std::string& description, int fileKind, std::string* fileName,
                            const std::string& actionText, int top, const int* count, int* modeSwitch,
                            int fallbackValue) {
    int height = 0;
    GetPanelAttribute(PanelHandle(PanelId::checkfiles), PanelAttr::Height, &height);
    int notListed = 0;
    GetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, &notListed);
    // A null count gives 0, which the test below treats as a file without a row.
    const int n = count != nullptr ? *count : 0;
    // A file without room gets no line; so does one beyond the lines a button is sought among.
    if (top > height - 80 || n < 1 || n > MAX_UNFOUND_FILE_LINES) {
        // An unlisted file leaves the row arrays and the open-file count untouched; it only raises
        // the not-listed number and brings up the recheck control. With a panel height of 600, a
        // row at top 520 still fits and one at 521 ends up here.
        SetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, notListed + 1);
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, CtrlAttr::Visible, 1);
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_RECHECK, CtrlAttr::Visible, 1);
        return;
    }
    SetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_UNRESOLVED, n);
    NumberOfFilesNotFound = n;
    NumberOfFilesNotFoundLines = n;
    // The arrays are sized to exactly n, which also drops entries of an earlier, longer check:
    // when a new check inserts its first file, n is 1 and only index 0 remains.
    for (auto& role : FileNotFoundControls) role.resize(n, 0);
    FileNotFoundData.resize(n);
    const int line = n - 1;

    const int description_ = MakeLineControl(CtrlKind::TextMessage, "", top, 5, 150, 24);
    // The text is set separately because MakeLineControl applies labels to buttons only.
    SetCtrlVal(PanelHandle(PanelId::checkfiles), description_, description);
    // The line runs from 5 to 945 pixels. The action button is as wide as its longest text needs ("Switch to
    // Generation from internal VORNA calculation"); the file's name wraps over the two lines of its box.
    const int textBox = MakeLineControl(CtrlKind::TextBox, "", top, 160, 340, 40);
    ResetTextBox(PanelHandle(PanelId::checkfiles), textBox, fileName != nullptr ? *fileName : std::string());
    const int browse = MakeLineControl(CtrlKind::CommandButton, "Browse", top, 505, 55, 24);
    const int action = MakeLineControl(CtrlKind::CommandButton, actionText, top, 565, 380, 24);
    FileNotFoundControls[FILELINE_DESCRIPTION][line] = description_;
    FileNotFoundControls[FILELINE_TEXTBOX][line] = textBox;
    FileNotFoundControls[FILELINE_BROWSE][line] = browse;
    FileNotFoundControls[FILELINE_ACTION][line] = action;

    // Taken after the resize above, which may move the elements and would invalidate an earlier
    // reference.
    UnfoundFileLine& record = FileNotFoundData[line];
    record.lineNumber = n;
    record.fileKind = fileKind;
    record.modeSwitch = modeSwitch;
    record.fallbackValue = fallbackValue;
    record.fileName = fileName;

    InstallCtrlCallback(PanelHandle(PanelId::checkfiles), browse, BrowseForFile, nullptr);
    SetCtrlAttribute(PanelHandle(PanelId::checkfiles), action, CtrlAttr::Visible, 1);
    // Every kind but the spectrum falls back by changing a mode switch. A spectrum falls back to
    // another file name instead, and the address of that name tells which working point the button
    // must change.
    if (fileKind != FILEKIND_SPECTRUM) InstallCtrlCallback(PanelHandle(PanelId::checkfiles), action, SetToModel, nullptr);
    else if (fileName == &wp.spectrumFile) InstallCtrlCallback(PanelHandle(PanelId::checkfiles), action, StandardSpectrumToWP, nullptr);
    else if (fileName == &secondwp.spectrumFile)
        InstallCtrlCallback(PanelHandle(PanelId::checkfiles), action, StandardSpectrumToWP2, nullptr);
}

// Searches both button roles, so Browse and action clicks of a row give the same index. Callbacks
// treat -1 as nothing to do.
int DetermineNumberOfUnknownFile(int control) {
    // The smallest of the four bounds keeps the index valid in the control arrays and in
    // FileNotFoundData, even if the row count and the array sizes differ.
    const int lines = std::min({NumberOfFilesNotFoundLines, MAX_UNFOUND_FILE_LINES,
                                static_cast<int>(FileNotFoundControls[FILELINE_ACTION].size()),
                                static_cast<int>(FileNotFoundData.size())});
    for (int i = 0; i < lines; ++i)
        if (FileNotFoundControls[FILELINE_BROWSE][i] == control || FileNotFoundControls[FILELINE_ACTION][i] == control)
            return i;
    return -1;
}

// The file name is replaced in the working point and on its panel together; no mode switch is
// involved, so the row's record is not needed.
int StandardSpectrumToWP(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int line = DetermineNumberOfUnknownFile(control);
    if (line < 0) return 0;
    wp.spectrumFile = STANDARD_SPECTRUM_FILE;
    ShowFileNameText(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE, STANDARD_SPECTRUM_FILE);
    MarkLineDone(line, ActionOutcome(line));
    return 0;
}

// Counterpart of StandardSpectrumToWP for secondwp and its own panel.
int StandardSpectrumToWP2(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int line = DetermineNumberOfUnknownFile(control);
    if (line < 0) return 0;
    secondwp.spectrumFile = STANDARD_SPECTRUM_FILE;
    ShowFileNameText(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SPECTRUMFILE, STANDARD_SPECTRUM_FILE);
    MarkLineDone(line, ActionOutcome(line));
    return 0;
}

// Writes the stored fallback value through the row's switch pointer. That is enough for most
// switches; the generation switch of either working point also has its panel brought into line.
int SetToModel(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int line = DetermineNumberOfUnknownFile(control);
    if (line < 0) return 0;
    // A copy, so that the pointer comparisons below do not depend on FileNotFoundData staying
    // unchanged during the calls in between.
    const UnfoundFileLine record = FileNotFoundData[line];
    if (record.modeSwitch != nullptr) *record.modeSwitch = record.fallbackValue;
    MarkLineDone(line, ActionOutcome(line));
    // Back on the spectrum, the panel's light source follows the switch as a click on it would: the light-source
    // mode returns to the spectrum and the spectrum, cut-off, ND and power fields are enabled again.
    if (record.modeSwitch == &wp.generationFromFile) {
        SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, record.fallbackValue);
        // The spectrum is replaced before the hook runs, so that a file check made by the hook
        // meets the new name. The negated CHECKFILES_COUNT_ONLY, -3, tells the hook to check in
        // mode 3.
        ReplaceMissingSpectrum(wp, PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE);
        if (problemLifecycleHooks.dimGenerationFile)
            problemLifecycleHooks.dimGenerationFile(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, EVENT_COMMIT, nullptr,
                                                    0, -CHECKFILES_COUNT_ONLY);
    } else if (record.modeSwitch == &secondwp.generationFromFile) {
        SetCtrlVal(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENFROMFILE, record.fallbackValue);
        ReplaceMissingSpectrum(secondwp, PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SPECTRUMFILE);
        if (problemLifecycleHooks.dimGenerationFile)
            problemLifecycleHooks.dimGenerationFile(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENFROMFILE, EVENT_COMMIT,
                                                    nullptr, 0, -CHECKFILES_COUNT_ONLY);
    }
    return 0;
}

// Lets the user pick a replacement and stores it through the row's fileName pointer. Until a
// usable file has been chosen, each early return leaves the name and the row as they were, so the
// button can be tried again.
int BrowseForFile(int, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const int line = DetermineNumberOfUnknownFile(control);
    if (line < 0) return 0;
    const UnfoundFileLine record = FileNotFoundData[line];
    const BrowseKind* kind = nullptr;
    // The loop variable refers to the table's own elements, so the pointer kept in kind remains
    // valid after the loop.
    for (const BrowseKind& k : kBrowseKinds)
        if (k.kind == record.fileKind) kind = &k;
    if (kind == nullptr || record.fileName == nullptr) return 0;

    const std::string folder = MakePathname(GetProjectDir(), VORNAKindFolder(kind->kind));
    std::string chosen;
    const int result = FileSelectPopup(folder, kind->pattern, kind->pattern,
                                       std::string("Select a valid ") + kind->titleWord + " file", VAL_SELECT_BUTTON,
                                       0, 0, 1, 1, &chosen);
    // A cancelled dialog and a chosen name for which no file information can be obtained both end
    // here, before anything is changed.
    if (result != VAL_EXISTING_FILE_SELECTED || !GetFileInfo(ToPlatformPath(chosen))) return 0;
    if (static_cast<int>(chosen.size()) > MAX_PATH_LENGTH) return 0;   // does not fit the file-name field

    *record.fileName = chosen;
    MarkLineDone(line, Fmt("%s[w*]<%s %s", 120, "Unfound file replaced with: ", chosen));

    // The address of the replaced name, not the file kind, selects the panel to refresh, because
    // both working points have files of the same kind. Names matching none of the four, such as a
    // filter's, need no further step here.
    if (record.fileName == &wp.spectrumFile) {
        ShowFileNameText(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE, chosen);
        if (problemLifecycleHooks.dimCutoffWavelength)
            problemLifecycleHooks.dimCutoffWavelength(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, EVENT_COMMIT, nullptr, 1,
                                                      -CHECKFILES_COUNT_ONLY);
    } else if (record.fileName == &secondwp.spectrumFile) {
        ShowFileNameText(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_SPECTRUMFILE, chosen);
        if (problemLifecycleHooks.dimCutoffWavelength)
            problemLifecycleHooks.dimCutoffWavelength(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_DARK, EVENT_COMMIT, nullptr,
                                                      1, -CHECKFILES_COUNT_ONLY);
    } else if (record.fileName == &wp.generationFile) {
        ShowFileNameText(PanelHandle(PanelId::actie), PANEL_ACTIE_GENERATIONFILE, chosen);
        if (problemLifecycleHooks.dimGenerationFile)
            problemLifecycleHooks.dimGenerationFile(PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, EVENT_COMMIT, nullptr,
                                                    0, -CHECKFILES_COUNT_ONLY);
        // Runs after the new name has been stored, since the current is derived from the working
        // point's generation file. An uninstalled hook is skipped.
        if (problemLifecycleHooks.calculateIdealCurrentFromGenerationFile)
            problemLifecycleHooks.calculateIdealCurrentFromGenerationFile(PanelHandle(PanelId::actie), wp);
    } else if (record.fileName == &secondwp.generationFile) {
        ShowFileNameText(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENERATIONFILE, chosen);
        if (problemLifecycleHooks.dimGenerationFile)
            problemLifecycleHooks.dimGenerationFile(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENFROMFILE, EVENT_COMMIT,
                                                    nullptr, 0, -CHECKFILES_COUNT_ONLY);
        if (problemLifecycleHooks.calculateIdealCurrentFromGenerationFile)
            problemLifecycleHooks.calculateIdealCurrentFromGenerationFile(PanelHandle(PanelId::secondwp), secondwp);
    }
    return 0;
}
