// Every callback that the program binds to a control (or, for the function keys, to a panel) is reached by a
// person: the panel file names it and the loaded panel carries it on that control, or the program installs it on
// a control as it fills a panel. A routine meant for a control that no control calls works only in the tests that
// call it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/status.h"
#include "editors/editors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "problemfile/lifecycle.h"
#include "platform/ui.h"
#include "results/curveinfo.h"
#include "results/panelhandles.h"
#include "results/scaling.h"
#include "shell_fixture.h"

int SetAbsorptionPath(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ToggleAbsorptionModel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int UpdateMarker(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int I_ModeWarning(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CheckUnfoundFiles(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AllowMeta(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int BrowseForFile(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int DefDefect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int EditMetaDefect(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int IFEnergyDistrCallBack(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int NiPeak_Total(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetCurrentMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetDopingGradingMode(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetGradingParameters(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetToModel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int StandardSpectrumToWP(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int StandardSpectrumToWP2(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);

namespace {

// The callbacks meant for the controls of the program's panels.
const char* const kBoundToControls[] = {
    "ASDataFromCellDefinition", "ASanalyse", "ASaxisHasChanged", "AbsoluteJx", "ActionList", "AddBatchParas",
    "AddCurveFitMeasurement", "AddReplaceMeasurement", "AddReplaceRecord", "AllowMeta", "AllowUniform",
    "AutomatedLegendChecking", "AutomatedMeasChecking", "BatchWithDefinitionFiles", "BewaarAlfa", "BlueButton",
    "BlueButtonExitAll", "BrowseForFile", "CDiagnostics", "ChangeQEDisplay", "CalculateAS", "ChangeBatchParas", "ChangeFixedParameter",
    "ChangeFixedParameterValue", "ChangeReflectionAtContact", "ChangeReflectionAtFront", "CheckScriptSyntax",
    "CheckTunnelingInAllLayers", "CheckUnfoundFiles", "ClearAllGradingPlots", "ClearPreviousGradingPlots",
    "CloseBatchDefFilePanel", "CloseBatchFilePanel", "CloseBatchParameterInputPanel", "CloseMeasurementPopup", "CloseScriptEditor",
    "CloseViewGrading", "CreateNewProblem", "CurveFitIllumination", "CurveFitNumerical", "CustomRangeCB", "DefDefect",
    "DefInterfaceDefect", "DefineBatchDefFiles", "DimCutoffWavelength", "DimGenerationFile", "DimSeriesresistance",
    "DimSetToVORNADefaultsButton", "EditContact", "EditMetaDefect", "EditScript", "Editlayers", "EnergyDistrCallBack",
    "ErrorHandling", "ExecuteScript", "FunctionalLayer", "GetPanelDimension", "GenerationOK", "GoToWP2Panel", "GovernMaxMinMesh",
    "GummelCouplingScheme", "HideBatchInput", "HideCurveFittingSetup", "IFEnergyDistrCallBack", "IFTunnelingToTraps",
    "I_ModeWarning", "Informatie", "InsertArgument", "InsertCommand", "InsertDeffileInBatch", "InsertFileInBatch",
    "InsertNewLevel", "InsertValue", "InvertStructure", "IsStartValueInRange", "Laad_data_uit_file",
    "LegendListClicking", "LinLogToggleCurvefitParameter", "LoadActionList", "LoadAllVORNASettings",
    "LoadBatchParameterList", "LoadBatchSettings", "LoadCurveFittingSettings", "LoadFileNameList", "LoadMaterial",
    "LoadMetingen", "LoadRecordSettings", "LoadScaleSettings", "LoadScript", "LoadWP2Settings",
    "LogarithmicIncrement", "MeasurementLinLog", "MoreConvergenceSettings", "NWAnalysis", "NiPeak_Total",
    "NtPeak_Total", "OrdinaatGf", "RecalculateGrading", "RedrawGeneration", "RedrawRecombination", "Redraw_EB",
    "Redraw_ft", "RefreshCurveFitGraph", "RefreshDefectText", "RefreshScriptGraph", "RemoveDeffileFromBatch",
    "RemoveFileFromBatch", "RemoveRecord", "ReturnFromRecordPanel", "Rsh_Gsh", "SameParametersForAllGummels",
    "SaveActionList", "SaveAllVORNASettings", "SaveBatchParameterList", "SaveBatchSettings",
    "SaveBestParameterSetInCellDefinition", "SaveCurveFittingSettings", "SaveFileNameList", "SaveMaterial",
    "SavePanelControls", "SaveRecordSettings", "SaveScaleSettings", "SaveScript", "SaveScriptVariables",
    "SaveWP2Settings", "ScaleAC_J", "ScaleAC_Psi", "ScaleACdistance", "ScaleAS", "ScaleCV", "ScaleCf",
    "ScaleCurveFit", "ScaleEB", "ScaleEBdistance", "ScaleGV", "ScaleGendistance", "ScaleGeneration", "ScaleGf",
    "ScaleGf_w", "ScaleGrading", "ScaleIV", "ScaleJx", "ScaleMott", "ScaleNW", "ScaleNx", "ScaleNyquist", "ScaleQE",
    "ScaleRecombination", "ScaleRecord", "ScaleScript", "ScaleViewGrading", "SchaalASX", "SchaalASY", "SchaalC_CV",
    "SchaalCf", "SchaalCurveFitX", "SchaalCurveFitY", "SchaalDop", "SchaalG_GV", "SchaalGf", "SchaalI", "SchaalIV",
    "SchaalIV_V", "SchaalJ_AC", "SchaalN", "SchaalPsi_AC", "SchaalQE", "SchaalRecStroom", "SchaalRecordX",
    "SchaalRecordY", "SchaalScriptX", "SchaalScriptY", "SchaalV_CV", "SchaalV_GV", "SchaalViewGrading", "Schaalft",
    "SelectBatchFile", "SelectCurveFitMeasurement", "SelectEpsilon", "SelectEquation_an_and_ap", "SelectFilterFile",
    "SelectMeasuredIVParameters", "SelectOpticalCaptureFile", "SelectSimulatedIVParameters", "SetAbsorptionPath",
    "SetAllActual", "SetAllNumericalParametersToVORNADefaults", "SetCaptureProcessesForUser", "SetCurrentMode",
    "SetCurveInfo", "SetCurvefitWeight", "SetDopingGradingMode", "SetGenerationPath", "SetGradingParameters",
    "SetGradingPath", "SetInterpolationLaw", "SetMISMode", "SetNoneActual", "SetNtGradingMode",
    "SetNumberOfIterations", "SetNumericalParameters2ToDefault", "SetProblem", "SetReferences", "SetSpectrumPath",
    "SetToModel", "SetWeightsToUnity", "Set_Convergence_Parameters", "SetupCurveFitting", "ShowAlphaData",
    "ShowBatch", "ShowCurveFitMeasurement", "ShowEquation_an_ap", "ShowInfoOnMeasurement", "ShowRecord", "ShowScript",
    "SideIllumination", "Simulate", "SplitThickness", "StandardSpectrumToWP", "StandardSpectrumToWP2",
    "StartCFParameterFromActualValue", "StopCurveFitting", "SwitchContactTunneling", "SwitchIntrabandTunneling", "SwitchJpegVisibility",
    "SwitchLayerTunneling", "SwitchStructureTextbox", "ThicknessUnit", "ToggleAbsorptionModel", "ToggleECorr",
    "ToggleOpticalCapture", "ToggleQECalculationModel", "ToggleRecalculateMesh", "Togglefilter", "Toggleflatband",
    "UpdateActivationEnergies", "UpdateAttenuation", "UpdateCurrentMetaDef", "UpdateDefects", "UpdateGradingGraph",
    "UpdateIllumination", "UpdateMarker", "UpdateMatchoice", "UpdateNumberOfPoints", "UpdateRecordRings",
    "UpdateTable", "UpdateTransmission", "WorkPointChanged", "acceptMultilevelPanel", "bewaar", "changeDefectType", "correlationEnergy", "data_naar_file",
    "dimundimmetaclamping", "editLevelProperties", "fastScaleQE", "gen_naar_file", "plotten",
    "resultpropertyHasChanged", "show_ac_panel", "show_action_panel", "show_cf_panel", "show_curvefitting_panel",
    "show_cv_panel", "show_eb_panel", "show_gen_panel", "show_iv_panel", "show_qe_panel", "show_recresult_panel",
    "show_script_variables", "show_scriptresult_panel", "stoppen", "wis_alles", "xScalingMode", "yScalingMode",
};

// The callbacks meant for panels.
const char* const kBoundToPanels[] = {"BlueButtonEmergencyCall", "CloseActionPanel", "CurveInfoPanelCallBack",
                                      "ScalePanelOK", "SciptEditAccept"};

// Callbacks that the program installs on controls itself rather than naming them in the panel file.
struct Installed {
    const char* name;
    CtrlCallback function;
};
const Installed kInstalledByTheProgram[] = {
    {"SetAbsorptionPath", &SetAbsorptionPath},   {"ToggleAbsorptionModel", &ToggleAbsorptionModel},
    {"UpdateMarker", &UpdateMarker},
    {"I_ModeWarning", &I_ModeWarning},           {"CheckUnfoundFiles", &CheckUnfoundFiles},
    {"AllowMeta", &AllowMeta},                   {"BrowseForFile", &BrowseForFile},
    {"DefDefect", &DefDefect},                   {"EditMetaDefect", &EditMetaDefect},
    {"IFEnergyDistrCallBack", &IFEnergyDistrCallBack},
    {"NiPeak_Total", &NiPeak_Total},             {"SetCurrentMode", &SetCurrentMode},
    {"SetDopingGradingMode", &SetDopingGradingMode},
    {"SetGradingParameters", &SetGradingParameters},
    {"SetToModel", &SetToModel},                 {"StandardSpectrumToWP", &StandardSpectrumToWP},
    {"StandardSpectrumToWP2", &StandardSpectrumToWP2},
};

// Where the callbacks sit, as the program's design gives each its controls: a callback is bound to the
// controls a row lists (by their numbers in the panel file) and, where the row says so, to further
// controls of the same panel; and nowhere else. A name that is merely reachable is not enough: a
// switch bound to its neighbour's callback (the energy-band panel's log switch to the occupation
// redraw) still reaches every name and does the wrong thing.
struct Placement {
    int resource;                 // the panel, by its resource number in the panel file
    std::vector<int> controls;    // the controls that carry the callback
    const char* callback;
    bool moreOnThePanel = false;  // other controls of this panel may carry it too
};

// Resource numbers of the panels named below.
enum Resource {
    kAcBands = 1, kAdmittance = 4, kCf = 12, kCell = 11, kCv = 17, kFitResults = 18, kBands = 21, kGeneration = 24,
    kIv = 28, kMetastable = 34, kNumerical = 36, kMoreNumerical = 37, kQe = 39, kRecording = 41, kScale = 44,
    kScriptPlot = 46, kViewGrading = 49,
};

const std::vector<Placement>& Placements()
{
    static const std::vector<Placement> rows = {
        // The occupation views of the energy-band and generation-recombination panels: the twin
        // selectors redraw and mirror each other; each log switch sets both occupation graphs.
        {kBands, {19, 27, 28}, "Redraw_ft"},
        {kGeneration, {15, 16, 18}, "Redraw_ft"},
        {kBands, {37}, "Schaalft"},
        {kGeneration, {9}, "Schaalft"},
        {kBands, {}, "Redraw_EB", true},
        {kBands, {16}, "AbsoluteJx"},
        {kGeneration, {20}, "RedrawGeneration", true},
        {kGeneration, {19}, "SwitchStructureTextbox"},
        // The QE panel: its display-mode list, abscissa and absolute-value switches; its quick scale.
        {kQe, {22, 23, 24}, "ChangeQEDisplay"},
        {kQe, {8}, "fastScaleQE"},
        {kIv, {48}, "RedrawRecombination", true},
        // The graph scaling dialog and the position buttons shared by the graphs of a panel.
        {kScale, {14}, "xScalingMode"},
        {kScale, {8}, "yScalingMode"},
        {kBands, {7}, "ScaleEBdistance"},
        {kAcBands, {6}, "ScaleACdistance"},
        {kGeneration, {5}, "ScaleGendistance"},
        // Each scaling button and each linear/logarithmic switch serves one graph of its own panel.
        {kIv, {}, "ScaleIV", true}, {kIv, {}, "ScaleRecombination", true},
        {kAcBands, {}, "ScaleAC_J", true}, {kAcBands, {}, "ScaleAC_Psi", true},
        {kCv, {}, "ScaleCV", true}, {kCv, {}, "ScaleGV", true}, {kCv, {}, "ScaleMott", true},
        {kCv, {}, "ScaleNW", true}, {kCf, {}, "ScaleCf", true}, {kCf, {}, "ScaleGf", true},
        {kCf, {}, "ScaleGf_w", true}, {kCf, {}, "ScaleNyquist", true}, {kBands, {}, "ScaleEB", true},
        {kBands, {}, "ScaleNx", true}, {kBands, {}, "ScaleJx", true}, {kQe, {}, "ScaleQE", true},
        {kGeneration, {}, "ScaleGeneration", true}, {kRecording, {}, "ScaleRecord", true},
        {kAdmittance, {}, "ScaleAS", true}, {kViewGrading, {}, "ScaleViewGrading", true},
        {kScriptPlot, {}, "ScaleScript", true}, {kFitResults, {}, "ScaleCurveFit", true},
        {kBands, {}, "SchaalN", true}, {kBands, {}, "SchaalI", true},
        {kAcBands, {}, "SchaalJ_AC", true}, {kAcBands, {}, "SchaalPsi_AC", true},
        {kIv, {}, "SchaalIV", true}, {kIv, {}, "SchaalIV_V", true}, {kIv, {}, "SchaalRecStroom", true},
        {kCv, {}, "SchaalC_CV", true}, {kCv, {}, "SchaalV_CV", true}, {kCv, {}, "SchaalG_GV", true},
        {kCv, {}, "SchaalV_GV", true}, {kCv, {}, "SchaalDop", true}, {kCf, {}, "SchaalCf", true},
        {kCf, {}, "SchaalGf", true}, {kQe, {}, "SchaalQE", true}, {kViewGrading, {}, "SchaalViewGrading", true},
        {kRecording, {}, "SchaalRecordX", true}, {kRecording, {}, "SchaalRecordY", true},
        {kAdmittance, {}, "SchaalASX", true}, {kAdmittance, {}, "SchaalASY", true},
        {kScriptPlot, {}, "SchaalScriptX", true}, {kScriptPlot, {}, "SchaalScriptY", true},
        {kFitResults, {}, "SchaalCurveFitX", true}, {kFitResults, {}, "SchaalCurveFitY", true},
        {kCf, {}, "OrdinaatGf", true},
        // The numerical settings panels.
        {kNumerical, {33}, "SetNumberOfIterations"},
        {kNumerical, {11}, "ToggleQECalculationModel"},
        {kNumerical, {22}, "ToggleRecalculateMesh"},
        {kNumerical, {38}, "dimundimmetaclamping"},
        {kNumerical, {77}, "CheckTunnelingInAllLayers"},
        {kNumerical, {4}, "SetAllNumericalParametersToVORNADefaults"},
        {kNumerical, {68}, "ErrorHandling"},
        {kNumerical, {26}, "ActionList"},
        {kNumerical, {73, 70}, "GovernMaxMinMesh"},
        {kMoreNumerical, {37}, "GummelCouplingScheme"},
        {kMoreNumerical, {80}, "SelectEquation_an_and_ap"},
        {kMoreNumerical, {6, 2}, "ShowEquation_an_ap"},
        // The metastable defect panel, and the grading view of the cell panel and its own panel.
        {kMetastable, {9, 10, 14, 17, 20, 30}, "UpdateCurrentMetaDef"},
        {kMetastable, {15}, "SetCaptureProcessesForUser"},
        {kCell, {22}, "UpdateGradingGraph"},
        {kViewGrading, {}, "UpdateGradingGraph", true},
    };
    return rows;
}

// A callback named in the panel file: on a control, or on the panel itself (control 0).
struct Named {
    int resource = 0;
    int control = 0;
    std::string name;
    int line = 0;
};

// Every callback the panel file names, read from the file as it is written: quoted texts are left out, so a
// label that mentions a callback does not count.
std::vector<Named> NamedInThePanelFile()
{
    std::ifstream in(std::string(VORNA_TEST_DATA) + "/../../data/vorna.panels");
    EXPECT_TRUE(in.good()) << "the panel file cannot be read";
    static const std::regex quoted(R"("(?:[^"\\]|\\.)*")");
    static const std::regex record(R"(^(panel|ctrl)\s+(\d+)\b)");
    static const std::regex callback(R"((?:^|\s)callback=([A-Za-z_][A-Za-z0-9_]*))");
    std::vector<Named> named;
    std::string line;
    int resource = 0, number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::string bare = std::regex_replace(line, quoted, "\"\"");
        std::smatch r, c;
        if (!std::regex_search(bare, r, record)) continue;
        const bool panel = r[1] == "panel";
        if (panel) resource = std::stoi(r[2]);
        if (std::regex_search(bare, c, callback)) named.push_back({resource, panel ? 0 : std::stoi(r[2]), c[1], number});
    }
    return named;
}

int LoadedPanel(int resource)
{
    for (int panel = GetFirstPanel(); panel > 0; panel = GetNextPanel(panel)) {
        int r = 0;
        GetPanelAttribute(panel, PanelAttr::ResourceNumber, &r);
        if (r == resource) return panel;
    }
    return 0;
}

class BoundCallbacks : public StartedShell {};

// What the loaded panels break of the placements: a listed control without its callback, a tabled
// callback on a control no row gives it, a callback meant for some control of a panel on none.
std::vector<std::string> MisplacedCallbacks()
{
    std::map<std::string, CtrlCallback> functions;
    std::size_t n = 0;
    for (const CallbackBinding* b = PanelCallbackTable(&n); b && b->name; ++b) functions[b->name] = b->function;
    std::vector<std::string> wrong;
    std::map<CtrlCallback, std::string> tabled;
    for (const Placement& p : Placements()) {
        if (!functions.count(p.callback)) {
            wrong.push_back(std::string(p.callback) + " is no callback of the program");
            continue;
        }
        tabled[functions[p.callback]] = p.callback;
        const int panel = LoadedPanel(p.resource);
        if (panel <= 0) {
            wrong.push_back("panel " + std::to_string(p.resource) + " is not loaded");
            continue;
        }
        for (int control : p.controls) {
            CtrlCallback cb = nullptr;
            GetCtrlCallback(panel, control, &cb, nullptr);
            if (cb != functions[p.callback])
                wrong.push_back("panel " + std::to_string(p.resource) + " control " + std::to_string(control) +
                                " does not carry " + p.callback);
        }
    }
    std::set<std::string> seenOnTheirPanel;
    for (int panel = GetFirstPanel(); panel > 0; panel = GetNextPanel(panel)) {
        int resource = 0;
        GetPanelAttribute(panel, PanelAttr::ResourceNumber, &resource);
        for (int control : GetPanelControls(panel)) {
            CtrlCallback cb = nullptr;
            if (GetCtrlCallback(panel, control, &cb, nullptr) < 0 || !tabled.count(cb)) continue;
            const std::string& name = tabled[cb];
            bool placed = false;
            for (const Placement& p : Placements()) {
                if (name != p.callback || p.resource != resource) continue;
                const bool listed = std::find(p.controls.begin(), p.controls.end(), control) != p.controls.end();
                if (listed || p.moreOnThePanel) placed = true;
                if (placed) seenOnTheirPanel.insert(name + "@" + std::to_string(resource));
            }
            if (!placed)
                wrong.push_back("panel " + std::to_string(resource) + " control " + std::to_string(control) +
                                " carries " + name + ", which belongs elsewhere");
        }
    }
    for (const Placement& p : Placements())
        if (p.controls.empty() && !seenOnTheirPanel.count(std::string(p.callback) + "@" + std::to_string(p.resource)))
            wrong.push_back(std::string(p.callback) + " sits on no control of panel " + std::to_string(p.resource));
    return wrong;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines) s += "\n  " + l;
    return s;
}

// Every callback sits where it belongs and nowhere else.
TEST_F(BoundCallbacks, EachCallbackSitsOnTheControlsItIsFor)
{
    const std::vector<std::string> wrong = MisplacedCallbacks();
    EXPECT_TRUE(wrong.empty()) << Joined(wrong);
}

// A control bound to another control's callback is found, although every name stays reachable: the
// energy-band panel's log switch bound to the occupation redraw, the QE display list to the band
// redraw, a scaling button moved to another panel.
TEST_F(BoundCallbacks, ACallbackOnTheWrongControlIsFound)
{
    std::map<std::string, CtrlCallback> functions;
    std::size_t n = 0;
    for (const CallbackBinding* b = PanelCallbackTable(&n); b && b->name; ++b) functions[b->name] = b->function;
    const struct {
        int resource, control;
        const char* callback;
        const char* found;
    } cases[] = {
        {kBands, 37, "Redraw_ft", "panel 21 control 37 does not carry Schaalft"},
        {kQe, 22, "Redraw_EB", "panel 39 control 22 carries Redraw_EB, which belongs elsewhere"},
        {kNumerical, 22, "dimundimmetaclamping", "panel 36 control 22 carries dimundimmetaclamping"},
        {kCv, 13, "ScaleIV", "panel 17 control 13 carries ScaleIV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        const int panel = LoadedPanel(c.resource);
        CtrlCallback before = nullptr;
        void* data = nullptr;
        ASSERT_EQ(GetCtrlCallback(panel, c.control, &before, &data), 0);
        ASSERT_EQ(InstallCtrlCallback(panel, c.control, functions.at(c.callback), data), 0);
        const std::string wrong = Joined(MisplacedCallbacks());
        EXPECT_NE(wrong.find(c.found), std::string::npos) << wrong;
        InstallCtrlCallback(panel, c.control, before, data);
    }
    EXPECT_TRUE(MisplacedCallbacks().empty());
}

// What the file names is what the loaded panels carry: each name is a function of the program and sits on the
// control (or panel) the file gives it.
TEST_F(BoundCallbacks, EveryCallbackThePanelFileNamesSitsOnItsControl)
{
    std::map<std::string, CtrlCallback> forControls;
    std::map<std::string, PanelCallback> forPanels;
    std::size_t n = 0;
    for (const CallbackBinding* b = PanelCallbackTable(&n); b && b->name; ++b) forControls[b->name] = b->function;
    for (const PanelCallbackBinding* b = PanelPanelCallbackTable(&n); b && b->name; ++b) forPanels[b->name] = b->function;
    const std::vector<Named> named = NamedInThePanelFile();
    ASSERT_GT(named.size(), 100u) << "the panel file names hardly any callback: it was not read";
    for (const Named& b : named) {
        SCOPED_TRACE("line " + std::to_string(b.line) + ": " + b.name);
        const int panel = LoadedPanel(b.resource);
        ASSERT_GT(panel, 0) << "panel " << b.resource << " is not loaded";
        if (b.control == 0) {
            ASSERT_TRUE(forPanels.count(b.name)) << "no panel callback of that name";
            PanelCallback cb = nullptr;
            EXPECT_EQ(GetPanelCallback(panel, &cb, nullptr), 0);
            EXPECT_EQ(cb, forPanels[b.name]);
        } else {
            ASSERT_TRUE(forControls.count(b.name)) << "no control callback of that name";
            CtrlCallback cb = nullptr;
            EXPECT_EQ(GetCtrlCallback(panel, b.control, &cb, nullptr), 0) << "control " << b.control;
            EXPECT_EQ(cb, forControls[b.name]) << "control " << b.control;
        }
    }
}

// Every callback meant for a control or a panel is reached: the panel file names it, or the program installs it
// as it fills a panel (a layer prepared for the editor, an interface defect, the check of files listing missing
// files of each kind).
TEST_F(BoundCallbacks, EveryCallbackMeantForAControlIsReached)
{
    prepare_layerdef_panel(current_layer, 0);
    InterfaceRecombinationParameters defect{};
    prepare_ifrdef_panel(defect);
    StatusMessage(4);
    int count = 1;
    std::string absorption = "missing.abs", spectrum = "missing.spe", initialSpectrum = "missing too.spe";
    wp.spectrumFile = spectrum;
    secondwp.spectrumFile = initialSpectrum;
    InsertFileNotFoundLine("absorption", FILEKIND_ABSORPTION, &absorption, "use the model", 60, &count, nullptr, 0);
    ++count;
    InsertFileNotFoundLine("spectrum", FILEKIND_SPECTRUM, &wp.spectrumFile, "standard spectrum", 100, &count, nullptr, 0);
    ++count;
    InsertFileNotFoundLine("spectrum", FILEKIND_SPECTRUM, &secondwp.spectrumFile, "standard spectrum", 140, &count,
                           nullptr, 0);

    std::set<std::string> reached, reachedPanels;
    for (const Named& b : NamedInThePanelFile()) (b.control ? reached : reachedPanels).insert(b.name);
    for (int panel = GetFirstPanel(); panel > 0; panel = GetNextPanel(panel))
        for (int control : GetPanelControls(panel)) {
            CtrlCallback cb = nullptr;
            if (GetCtrlCallback(panel, control, &cb, nullptr) < 0 || cb == nullptr) continue;
            for (const Installed& i : kInstalledByTheProgram)
                if (i.function == cb) reached.insert(i.name);
        }
    for (const Installed& i : kInstalledByTheProgram)
        EXPECT_TRUE(reached.count(i.name)) << i.name << " is installed on no control";
    for (const char* name : kBoundToControls) EXPECT_TRUE(reached.count(name)) << name << " is installed on no control";
    for (const char* name : kBoundToPanels) EXPECT_TRUE(reachedPanels.count(name)) << name << " is installed on no panel";
}

}  // namespace
