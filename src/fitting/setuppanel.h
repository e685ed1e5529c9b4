// The curve-fitting set-up panel: the fitted parameters, taken from the numeric rows of the batch
// set-up (only their start values are chosen here), up to nine fitted measurements with their type,
// file, light, display, fixed parameter, chi-square mode and weight, and the numerical settings.
// The results panel: the histories of the latest fit on a graph, and the results text.
#pragma once

#include <array>
#include <string>

#include "fitting/curvefitter.h"
#include "model/batchrecords.h"

inline constexpr int CF_PARAMETER_COLUMNS = 9;
inline constexpr int CF_MEASUREMENT_COLUMNS = 17;
extern const std::array<std::array<int, CF_PARAMETER_COLUMNS>, MAX_FIT_PARAMETERS> CurveFitParameterControls;
extern const std::array<std::array<int, CF_MEASUREMENT_COLUMNS>, MAX_FIT_MEASUREMENTS> CurveFitMeasurementControls;

// Rebuilds the parameter rows from the batch and redraws the measurement rows.
void UpdateCurveFitting(const Batch& batch);
// Whether the fitter's parameter rows are those the batch set-up gives (the same quantities in the
// same order), as UpdateCurveFitting leaves them.
bool FitParametersFollowBatch(const CurveFitter& fitter, const Batch& batch);
// Draws measurement row r from its record, or as the empty row.
void WriteCurvefitMeasurement(int row, const CurveFitMeasurement& record);
void AddEmptyCurvefitMeasurement(int row);
// 1 when the control's value lay outside [low, high] and was replaced by the nearer bound.
int CheckRangeWithWarningColor(int panel, int control, double low, double high, int coerce);
// Reads the start values of the panel into the fitter (a fit starts from what the panel shows).
void ReadCurveFitStartValues(CurveFitter& fitter);

// The results text of the latest fit (tab-separated), as written to a file or shown.
std::string CurveFitResultsText(const CurveFitter& fitter);
std::string ParameterNameWithoutValue(const std::string& name);
std::string ShortBPName(const std::string& name);
// mode 1: into a file the user chooses; mode 0: the standard output window. handle must be -1.
int curvefittingresults_naar_file(int mode, int handle);

int SetupCurveFitting(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int HideCurveFittingSetup(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int StartCFParameterFromActualValue(int panel, int control, int event, void* callbackData, int eventData1,
                                    int eventData2);
int IsStartValueInRange(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int LinLogToggleCurvefitParameter(int panel, int control, int event, void* callbackData, int eventData1,
                                  int eventData2);
int SetNoneActual(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetAllActual(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CurveFitNumerical(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int AddCurveFitMeasurement(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// With callback data (a path) the type popup is skipped: the row keeps its type and loads that file.
int SelectCurveFitMeasurement(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int CurveFitIllumination(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ShowCurveFitMeasurement(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int MeasurementLinLog(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetCurvefitWeight(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SetWeightsToUnity(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ChangeFixedParameter(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int ChangeFixedParameterValue(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int SaveBestParameterSetInCellDefinition(int panel, int control, int event, void* callbackData, int eventData1,
                                         int eventData2);
int StopCurveFitting(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int show_curvefitting_panel(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
int RefreshCurveFitGraph(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
