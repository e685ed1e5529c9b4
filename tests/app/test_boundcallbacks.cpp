// Every callback that the program binds to a control (or, for the function keys, to a panel) is reached by a
// person: it is named in the panel file or installed by the program on a control. A routine meant for a
// control that no control calls works only in the tests that call it.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "app/status.h"
#include "editors/editors.h"
#include "model/globals.h"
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

// The callbacks that the program binds to controls of its panels.
const char* const kBoundToControls[] = {
    "ASDataFromCellDefinition", "ASanalyse", "ASaxisHasChanged", "AbsoluteJx", "ActionList", "AddBatchParas",
    "AddCurveFitMeasurement", "AddReplaceMeasurement", "AddReplaceRecord", "AllowMeta", "AllowUniform",
    "AutomatedLegendChecking", "AutomatedMeasChecking", "BatchWithDefinitionFiles", "BewaarAlfa", "BlueButton",
    "BlueButtonExitAll", "BrowseForFile", "CDiagnostics", "CalculateAS", "ChangeBatchParas", "ChangeFixedParameter",
    "ChangeFixedParameterValue", "ChangeReflectionAtContact", "ChangeReflectionAtFront", "CheckScriptSyntax",
    "CheckTunnelingInAllLayers", "CheckUnfoundFiles", "ClearAllGradingPlots", "ClearPreviousGradingPlots",
    "CloseBatchDefFilePanel", "CloseBatchFilePanel", "CloseBatchParameterInputPanel", "CloseScriptEditor",
    "CloseViewGrading", "CreateNewProblem", "CurveFitIllumination", "CurveFitNumerical", "CustomRangeCB", "DefDefect",
    "DefInterfaceDefect", "DefineBatchDefFiles", "DimCutoffWavelength", "DimGenerationFile", "DimSeriesresistance",
    "DimSetToVORNADefaultsButton", "EditContact", "EditMetaDefect", "EditScript", "Editlayers", "EnergyDistrCallBack",
    "ErrorHandling", "ExecuteScript", "FunctionalLayer", "GetPanelDimension", "GoToWP2Panel", "GovernMaxMinMesh",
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
    "StartCFParameterFromActualValue", "SwitchContactTunneling", "SwitchIntrabandTunneling", "SwitchJpegVisibility",
    "SwitchLayerTunneling", "SwitchStructureTextbox", "ThicknessUnit", "ToggleAbsorptionModel", "ToggleECorr",
    "ToggleOpticalCapture", "ToggleQECalculationModel", "ToggleRecalculateMesh", "Togglefilter", "Toggleflatband",
    "UpdateActivationEnergies", "UpdateAttenuation", "UpdateCurrentMetaDef", "UpdateDefects", "UpdateGradingGraph",
    "UpdateIllumination", "UpdateMarker", "UpdateMatchoice", "UpdateNumberOfPoints", "UpdateRecordRings",
    "UpdateTable", "acceptMultilevelPanel", "bewaar", "changeDefectType", "correlationEnergy", "data_naar_file",
    "dimundimmetaclamping", "editLevelProperties", "fastScaleQE", "gen_naar_file", "plotten",
    "resultpropertyHasChanged", "show_ac_panel", "show_action_panel", "show_cf_panel", "show_curvefitting_panel",
    "show_cv_panel", "show_eb_panel", "show_gen_panel", "show_iv_panel", "show_qe_panel", "show_recresult_panel",
    "show_script_variables", "show_scriptresult_panel", "stoppen", "wis_alles", "xScalingMode", "yScalingMode",
};

// The callbacks bound to panels.
const char* const kBoundToPanels[] = {"BlueButtonEmergencyCall", "CloseActionPanel", "CurveInfoPanelCallBack",
                                      "ScalePanelOK", "SciptEditAccept"};

// Callbacks that the program installs on controls itself rather than naming them in the panel file.
struct Installed {
    const char* name;
    CtrlCallback function;
};
const Installed kInstalledByTheProgram[] = {
    {"SetAbsorptionPath", &SetAbsorptionPath},   {"ToggleAbsorptionModel", &ToggleAbsorptionModel},
    {"UpdateMarker", &UpdateMarker},             {"Schaalft", &Schaalft},
    {"I_ModeWarning", &I_ModeWarning},           {"CheckUnfoundFiles", &CheckUnfoundFiles},
    {"AllowMeta", &AllowMeta},
    {"BrowseForFile", &BrowseForFile},
    {"DefDefect", &DefDefect},
    {"EditMetaDefect", &EditMetaDefect},
    {"IFEnergyDistrCallBack", &IFEnergyDistrCallBack},
    {"NiPeak_Total", &NiPeak_Total},
    {"SetCurrentMode", &SetCurrentMode},
    {"SetDopingGradingMode", &SetDopingGradingMode},
    {"SetGradingParameters", &SetGradingParameters},
    {"SetToModel", &SetToModel},
    {"StandardSpectrumToWP", &StandardSpectrumToWP},
    {"StandardSpectrumToWP2", &StandardSpectrumToWP2},
};

// Callbacks the program installs on the controls of a panel only as it fills that panel for a case this test
// does not make (an interface defect being edited, a missing file listed on the check of files).
const char* const kInstalledWhenFilled[] = {"IFEnergyDistrCallBack", "NiPeak_Total", "BrowseForFile", "SetToModel",
                                            "StandardSpectrumToWP", "StandardSpectrumToWP2"};

// Callbacks that stay unbound, and why.
struct Exception {
    const char* name;
    const char* why;
};
const Exception kUnbound[] = {
    // Bound by name in the panel file as the program's own choice: no control is fixed for them.
    {"GenerationOK", "no control is fixed for it"},
    {"UpdateTransmission", "no control is fixed for it"},
};

class BoundCallbacks : public StartedShell {};

TEST_F(BoundCallbacks, EveryCallbackForAControlIsInstalledOnOne)
{
    // What the program installs when it prepares a layer for the editor, and while files are missing.
    prepare_layerdef_panel(current_layer, 0);
    StatusMessage(4);

    std::set<std::string> reached;
    std::size_t n = 0;
    for (const CallbackBinding* b = PanelCallbackTable(&n); b && b->name; ++b) reached.insert(b->name);
    for (const PanelCallbackBinding* b = PanelPanelCallbackTable(&n); b && b->name; ++b) reached.insert(b->name);
    for (int panel = GetFirstPanel(); panel > 0; panel = GetNextPanel(panel))
        for (int control : GetPanelControls(panel)) {
            CtrlCallback cb = nullptr;
            void* data = nullptr;
            if (GetCtrlCallback(panel, control, &cb, &data) < 0 || cb == nullptr) continue;
            for (const Installed& i : kInstalledByTheProgram)
                if (i.function == cb) reached.insert(i.name);
        }
    for (const char* name : kInstalledWhenFilled) reached.insert(name);
    const auto excepted = [](const std::string& name) {
        return std::any_of(std::begin(kUnbound), std::end(kUnbound), [&](const Exception& e) { return name == e.name; });
    };
    for (const char* name : kBoundToControls)
        EXPECT_TRUE(reached.count(name) || excepted(name)) << name << " is installed on no control";
    for (const char* name : kBoundToPanels) EXPECT_TRUE(reached.count(name)) << name << " is installed on no panel";
    // An exception that is bound after all has to leave the table.
    for (const Exception& e : kUnbound) EXPECT_FALSE(reached.count(e.name)) << e.name << " is bound now";
}

}  // namespace
