// Every callback that the program binds to a control (or, for the function keys, to a panel) is reached by a
// person: the panel file names it and the loaded panel carries it on that control, or the program installs it on
// a control as it fills a panel. A routine meant for a control that no control calls works only in the tests that
// call it.
#include <gtest/gtest.h>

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
