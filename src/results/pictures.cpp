#include "results/pictures.h"

#include <filesystem>
#include <system_error>

#include "app/panels.h"
#include "model/errors.h"
#include "platform/fmtio.h"
#include "platform/ui.h"

int (*curveFitResultsGraphHook)() = nullptr;

namespace {

// Controls of the picture popup.
constexpr int kChoiceList = 2;
constexpr int kFormat = 3;
constexpr int kCancel = 4;
constexpr int kSave = 5;
constexpr int kQuality = 6;
constexpr int kWholePanel = -1;
constexpr int kQEAbscissaSwitch = 23;   // 1: wavelength, else photon energy
constexpr const char* kTitle = "Function Save Panel or Control";

struct PanelChoices {
    const int* panel;
    std::vector<PictureChoice> choices;
};

std::vector<PictureChoice> QEChoices() {
    int abscissa = 0;
    GetCtrlVal(qepanelhandle, kQEAbscissaSwitch, &abscissa);
    return {{"Whole Spectral Response Panel", kWholePanel},
            {abscissa == 1 ? "Quantum efficiency QE(lambda)" : "Quantum efficiency QE(photon energy)", 2}};
}

std::vector<PictureChoice> CurveFitChoices() {
    const int graph = curveFitResultsGraphHook ? curveFitResultsGraphHook() : 3;
    return {{"Whole Curve Fit Visualisation Panel", kWholePanel}, {"Results graph only", graph}};
}

struct Format {
    PictureFormat format;
    const char* pattern;
    const char* title;
};

Format FormatOf(int value) {
    if (value == 1) return {PictureFormat::Jpeg, "*.jpg", "Select a filename to save the graph in JPEG-format"};
    if (value == 2) return {PictureFormat::Bmp, "*.bmp", "Select a filename to save the graph in BMP-format"};
    return {PictureFormat::Png, "*.png", "Select a filename to save the graph in PNG-format"};
}

std::string WorkingFolder() {
    std::error_code error;
    const std::filesystem::path here = std::filesystem::current_path(error);
    return error ? std::string() : here.string();
}

}  // namespace

std::vector<PictureChoice> PictureChoices(int panel) {
    if (panel <= 0) return {};
    // Tested in this order; the first panel that matches gives the list.
    const PanelChoices table[] = {
        {&ebpanelhandle,
         {{"Whole Energy Bands Panel", kWholePanel},
          {"Energy band diagramme", 22},
          {"Carrier densities n(x), p(x), rho(x)", 24},
          {"Current densities Jn(x), Jp(x), Jtot(x)", 10},
          {"Occupation probability ft of traps", 25}}},
        {&acpanelhandle,
         {{"Whole ac energy bands Panel", kWholePanel},
          {"Amplitude of ac currents", 16},
          {"Phase of ac currents", 10},
          {"Amplitude of ac Fermilevels and potential", 17},
          {"Phase of ac Fermilevels and potential", 15}}},
        {&generationpanelhandle,
         {{"Whole Gereration-Recombination Panel", kWholePanel},
          {"Generation G(x), recombination U(x)", 13},
          {"Occupation probability ft of traps", 10}}},
        {&ivpanelhandle,
         {{"Whole IV Panel", kWholePanel}, {"Current density J(V)", 3}, {"Recombination currents", 26}}},
        {&cvpanelhandle,
         {{"Whole CV Panel", kWholePanel},
          {"Capacitance C(V)", 9},
          {"Conductance G(V)", 15},
          {"Mott-Schottky 1/C^2 vs. V", 2},
          {"Apparent doping profile N(x)", 16}}},
        {&cfpanelhandle,
         {{"Whole Cf Panel", kWholePanel},
          {"Capacitance C(f)", 12},
          {"Conductance G(f)", 11},
          {"Nyquist plot: Im(Z) vs. Re(Z)", 10},
          {"Conductance/frequency G(f)/f vs. f", 13}}},
        {&qepanelhandle, {}},
        {&recresultpanelhandle, {{"Whole Recording Panel", kWholePanel}, {"Results graph only", 5}}},
        {&scriptplotpanelhandle, {{"Whole Script Visualisation Panel", kWholePanel}, {"Results graph only", 3}}},
        {&curvefitplotpanelhandle, {}},
        {&ASpanelhandle, {{"Whole Admittance Spectroscopy Panel", kWholePanel}, {"Results graph only", 5}}},
        {&gradingpanelhandle, {{"Whole Grading Panel", kWholePanel}, {"Grading graph only", 3}}},
        {&viewgradingpanelhandle, {{"Whole Grading Panel", kWholePanel}, {"Grading graph only", 22}}},
    };
    for (const PanelChoices& entry : table) {
        if (*entry.panel != panel) continue;
        if (entry.panel == &qepanelhandle) return QEChoices();
        if (entry.panel == &curvefitplotpanelhandle) return CurveFitChoices();
        return entry.choices;
    }
    return {};
}

int SavePanelControls(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;

    ClearListCtrl(savepanelhandle, kChoiceList);
    for (const PictureChoice& choice : PictureChoices(panel))
        InsertListItem(savepanelhandle, kChoiceList, -1, Fmt("%s[w64]<%s", choice.label), choice.value);

    if (InstallPopup(savepanelhandle) < 0) {
        VORNAErrorMessage(kTitle, "The picture dialog could not be opened: no picture was saved.");
        return 0;
    }
    bool save = false;
    for (;;) {
        int eventPanel = 0, eventControl = 0;
        if (GetUserEvent(1, &eventPanel, &eventControl) < 0) break;   // nothing can answer: as Cancel
        if (eventPanel != savepanelhandle) continue;
        if (eventControl == kSave || eventControl == kCancel) {
            save = eventControl == kSave;
            break;
        }
    }
    // The popup goes before the file is chosen, so the picture shows the panel and nothing over it.
    RemovePopup(savepanelhandle);
    if (!save) return 0;

    int formatValue = 0, quality = 0, index = -1, value = kWholePanel;
    GetCtrlVal(savepanelhandle, kFormat, &formatValue);
    GetCtrlVal(savepanelhandle, kQuality, &quality);
    const bool chosen = GetCtrlIndex(savepanelhandle, kChoiceList, &index) >= 0 && index >= 0 &&
                        GetValueFromIndex(savepanelhandle, kChoiceList, index, &value) >= 0;

    const Format format = FormatOf(formatValue);
    std::string path;
    const int selected = FileSelectPopup(WorkingFolder(), format.pattern, "", format.title, VAL_SAVE_BUTTON, 0,
                                         1, 1, 0, &path);
    if (selected == VAL_NO_FILE_SELECTED || path.empty()) return -1;

    if (!chosen) {
        VORNAErrorMessage(kTitle, Fmt("This panel offers no panel or graph to save as a picture: nothing was "
                                      "written to %s.", path));
        return 0;
    }
    const int result = SavePanelPicture(panel, value, path, format.format, quality);
    if (result == UIE_NoFrontEnd) {
        VORNAErrorMessage(kTitle, Fmt("Pictures need the desktop front end, which is not running: nothing was "
                                      "written to %s.", path));
    } else if (result < 0) {
        VORNAErrorMessage(kTitle, Fmt("The picture could not be taken or written to %s (error %i).", path, result));
    }
    return 0;
}

int SwitchJpegVisibility(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int format = 0;
    GetCtrlVal(savepanelhandle, kFormat, &format);
    SetCtrlAttribute(savepanelhandle, kQuality, CtrlAttr::Visible, format == 1 ? 1 : 0);
    return 0;
}
