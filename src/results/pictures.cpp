/*
 * Lets the user save a result panel, or one graph on it, as an image file. PictureChoices turns a
 * panel handle into a list of labelled targets, and SavePanelControls puts that list in the save
 * popup, waits for an answer, asks for a file name and passes the chosen target on to be written.
 * The popup is one shared panel, so its list is rebuilt at each use, and its settings are read
 * back after it has been removed from the screen. SwitchJpegVisibility works on the same popup
 * while it is open and depends on the same format numbers as FormatOf.
 */
#include "results/pictures.h"

#include <filesystem>
#include <system_error>

#include "results/curvesources.h"
#include "results/panelhandles.h"
#include "model/errors.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"


namespace {

// Stands in the place of a graph's control number. It travels as the value of the list item to
// SavePanelPicture, so it must differ from the number of each graph offered.
constexpr int kWholePanel = -1;
constexpr const char* kTitle = "Function Save Panel or Control";

// The list stays empty for the two panels whose choices depend on their present state;
// PictureChoices builds those when it finds the panel.
struct PanelChoices {
    PanelId panel;
    std::vector<PictureChoice> choices;
};

// Built at each call, because the label of the graph follows the abscissa the panel shows at that
// moment.
std::vector<PictureChoice> QEChoices() {
    int abscissa = 0;
    GetCtrlVal(PanelHandle(PanelId::qe), PANEL_QE_ABSCISSA, &abscissa);   // 1: wavelength, else photon energy
    return {{"Whole Spectral Response Panel", kWholePanel},
            {abscissa == 1 ? "Quantum efficiency QE(lambda)" : "Quantum efficiency QE(photon energy)",
             PANEL_QE_QEGRAPH}};
}

std::vector<PictureChoice> CurveFitChoices() {
    // While the panel shows a copy of a measurement graph, the graph alone is that copy.
    return {{"Whole Curve Fit Visualisation Panel", kWholePanel}, {"Results graph only", CurveFitGraph()}};
}

struct Format {
    PictureFormat format;
    const char* pattern;
    const char* title;
};

// Values other than 1 and 2, including the 0 that formatValue starts with, give PNG. The 1 for
// JPEG is also tested in SwitchJpegVisibility, so the two must change together.
Format FormatOf(int value) {
    if (value == 1) return {PictureFormat::Jpeg, "*.jpg", "Select a filename to save the graph in JPEG-format"};
    if (value == 2) return {PictureFormat::Bmp, "*.bmp", "Select a filename to save the graph in BMP-format"};
    return {PictureFormat::Png, "*.png", "Select a filename to save the graph in PNG-format"};
}

// Passing an error code keeps current_path from throwing for a file system error inside a user
// interface callback; the folder is then an empty string.
std::string WorkingFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

}  // namespace

std::vector<PictureChoice> PictureChoices(int panel) {
    // Panels that are not loaded have a handle of 0 or below. Without this test, an argument of 0
    // would match the first unloaded panel in the table.
    if (panel <= 0) return {};
    // Tested in this order; the first panel that matches gives the list.
    const PanelChoices table[] = {
        {PanelId::eb,
         {{"Whole Energy Bands Panel", kWholePanel},
          {"Energy band diagramme", PANEL_EB_BANDGRAPH},
          {"Carrier densities n(x), p(x), rho(x)", PANEL_EB_DENSITYGRAPH},
          {"Current densities Jn(x), Jp(x), Jtot(x)", PANEL_EB_CURRENTGRAPH},
          {"Occupation probability ft of traps", PANEL_EB_FTGRAPH}}},
        {PanelId::ac,
         {{"Whole ac energy bands Panel", kWholePanel},
          {"Amplitude of ac currents", PANEL_AC_CURRENTAMPLITUDEGRAPH},
          {"Phase of ac currents", PANEL_AC_CURRENTPHASEGRAPH},
          {"Amplitude of ac Fermilevels and potential", PANEL_AC_POTENTIALAMPLITUDEGRAPH},
          {"Phase of ac Fermilevels and potential", PANEL_AC_POTENTIALPHASEGRAPH}}},
        {PanelId::generation,
         {{"Whole Gereration-Recombination Panel", kWholePanel},
          {"Generation G(x), recombination U(x)", PANEL_GENERATION_PROFILEGRAPH},
          {"Occupation probability ft of traps", PANEL_GENERATION_FTGRAPH}}},
        {PanelId::iv,
         {{"Whole IV Panel", kWholePanel},
          {"Current density J(V)", PANEL_IV_JVGRAPH},
          {"Recombination currents", PANEL_IV_IVGRAPH}}},
        {PanelId::cv,
         {{"Whole CV Panel", kWholePanel},
          {"Capacitance C(V)", PANEL_CV_CAPACITANCEGRAPH},
          {"Conductance G(V)", PANEL_CV_CONDUCTANCEGRAPH},
          {"Mott-Schottky 1/C^2 vs. V", PANEL_CV_MOTTSCHOTTKYGRAPH},
          {"Apparent doping profile N(x)", PANEL_CV_DOPINGGRAPH}}},
        {PanelId::cf,
         {{"Whole Cf Panel", kWholePanel},
          {"Capacitance C(f)", PANEL_CF_CAPACITANCEGRAPH},
          {"Conductance G(f)", PANEL_CF_CONDUCTANCEGRAPH},
          {"Nyquist plot: Im(Z) vs. Re(Z)", PANEL_CF_NYQUISTGRAPH},
          {"Conductance/frequency G(f)/f vs. f", PANEL_CF_GOVERFGRAPH}}},
        {PanelId::qe, {}},
        {PanelId::recresult,
         {{"Whole Recording Panel", kWholePanel}, {"Results graph only", PANEL_RECRESULT_RESULTSGRAPH}}},
        {PanelId::scriptplot,
         {{"Whole Script Visualisation Panel", kWholePanel}, {"Results graph only", PANEL_SCRIPTPLOT_RESULTSGRAPH}}},
        {PanelId::curvefitplot, {}},
        {PanelId::AS,
         {{"Whole Admittance Spectroscopy Panel", kWholePanel}, {"Results graph only", PANEL_AS_RESULTSGRAPH}}},
        {PanelId::grading,
         {{"Whole Grading Panel", kWholePanel}, {"Grading graph only", PANEL_GRADING_GRADINGGRAPH}}},
        {PanelId::viewgrading,
         {{"Whole Grading Panel", kWholePanel}, {"Grading graph only", PANEL_VIEWGRADING_GRADINGGRAPH}}},
    };
    // The argument is a handle and not an id, so the rows are compared by the handle each panel
    // has now.
    for (const PanelChoices& entry : table) {
        if (PanelHandle(entry.panel) != panel) continue;
        if (entry.panel == PanelId::qe) return QEChoices();
        if (entry.panel == PanelId::curvefitplot) return CurveFitChoices();
        return entry.choices;
    }
    // A panel without pictures gives an empty list. SavePanelControls still opens the popup then,
    // and reports the missing choice after the file has been chosen.
    return {};
}

int SavePanelControls(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;

    // The items of the panel that used the popup before would otherwise remain above the new ones.
    ClearListCtrl(PanelHandle(PanelId::save), PANEL_SAVE_CHOICE);
    for (const PictureChoice& choice : PictureChoices(panel))
        InsertListItem(PanelHandle(PanelId::save), PANEL_SAVE_CHOICE, -1, Fmt("%s[w64]<%s", choice.label), choice.value);

    // Returning here matters: the loop below ends on a button of the popup, which the user could
    // not press if it never opened.
    if (InstallPopup(PanelHandle(PanelId::save)) < 0) {
        VORNAErrorMessage(kTitle, "The picture dialog could not be opened: no picture was saved.");
        return 0;
    }
    bool save = false;
    // Events of other panels and of the popup's other controls are passed over, so changing the
    // format or the quality does not end the wait. Save and Cancel do, and so does a failing
    // GetUserEvent, which leaves save false.
    for (;;) {
        int eventPanel = 0, eventControl = 0;
        if (GetUserEvent(1, &eventPanel, &eventControl) < 0) break;   // nothing can answer: as Cancel
        if (eventPanel != PanelHandle(PanelId::save)) continue;
        if (eventControl == PANEL_SAVE_SAVE || eventControl == PANEL_SAVE_CANCEL) {
            save = eventControl == PANEL_SAVE_SAVE;
            break;
        }
    }
    // The popup goes before the file is chosen, so the picture shows the panel and nothing over it.
    RemovePopup(PanelHandle(PanelId::save));
    if (!save) return 0;

    // The popup has left the screen, but its panel stays loaded, so its controls still hold what
    // the user set.
    int formatValue = 0, quality = 0, index = -1, value = kWholePanel;
    GetCtrlVal(PanelHandle(PanelId::save), PANEL_SAVE_FORMAT, &formatValue);
    GetCtrlVal(PanelHandle(PanelId::save), PANEL_SAVE_QUALITY, &quality);
    // The order of the tests counts: the index is used only after it was read successfully and is
    // not negative, as it would be for an empty list. If a step fails, chosen is false and the
    // default in value is not used.
    const bool chosen = GetCtrlIndex(PanelHandle(PanelId::save), PANEL_SAVE_CHOICE, &index) >= 0 && index >= 0 &&
                        GetValueFromIndex(PanelHandle(PanelId::save), PANEL_SAVE_CHOICE, index, &value) >= 0;

    const Format format = FormatOf(formatValue);
    std::string path;
    const int selected = FileSelectPopup(WorkingFolder(), format.pattern, "", format.title, VAL_SAVE_BUTTON, 0,
                                         1, 1, 0, &path);
    // This comes before the test of chosen, so giving up at the file dialog returns -1 without a
    // message, even for a panel that offers nothing.
    if (selected == VAL_NO_FILE_SELECTED || path.empty()) return -1;

    if (!chosen) {
        VORNAErrorMessage(kTitle, Fmt("This panel offers no panel or graph to save as a picture: nothing was "
                                      "written to %s.", path));
        return 0;
    }
    // The result is tested first for the missing front end, which has its own message, and then
    // for other negative codes. The callback returns 0 in these cases too, so a caller cannot tell
    // a failed picture from a saved one by the return value.
    const int result = SavePanelPicture(panel, value, path, format.format, quality);
    if (result == UIE_NoFrontEnd) {
        VORNAErrorMessage(kTitle, Fmt("Pictures need the desktop front end, which is not running: nothing was "
                                      "written to %s.", path));
    } else if (result < 0) {
        VORNAErrorMessage(kTitle, Fmt("The picture could not be taken or written to %s (error %i).", path, result));
    }
    return 0;
}

// Hiding the quality does not clear it: SavePanelControls reads it and passes it on for each
// format.
int SwitchJpegVisibility(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int format = 0;
    GetCtrlVal(PanelHandle(PanelId::save), PANEL_SAVE_FORMAT, &format);
    SetCtrlAttribute(PanelHandle(PanelId::save), PANEL_SAVE_QUALITY, CtrlAttr::Visible, format == 1 ? 1 : 0);
    return 0;
}
