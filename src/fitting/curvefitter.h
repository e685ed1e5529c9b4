// The curve fitter: the parameters to vary (at most 9, each addressed by a batch-parameter key),
// the measured curves to fit (at most 9 rows, each with an optional fixed parameter), the numerical
// settings of the search and the run state with the history of every parameter and chi-square.
//
// A measurement row compares one CurveFitMeasurementType: odd values dark, even illuminated:
//   1,2 I(V)  3,4 C(V)  5,6 G(V)  7,8 M-S  9,10 C(f)  11,12 G(f)  13,14 G(f)/f  15,16 Z-plot
//   17,18 QE(lambda)  19,20 QE(hv);  -1 and 0: none.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/limits.h"

inline constexpr int MAX_FIT_MEASUREMENTS = 9;
inline constexpr int MAX_FIT_STEPS = 10000;   // largest step limit accepted from a panel or file

// The four levels of a batch-parameter key; -1: an unset level.
using FitKey = std::array<int, 4>;
inline constexpr FitKey UNSET_FIT_KEY = {-1, -1, -1, -1};

struct CurveFitMeasurement {
    int type = -1;                 // CurveFitMeasurementType; -1 and 0: none
    int illumination = 0;          // 0 dark, 1 illuminated (the parity of type)
    int show = 0;                  // 1: its measured curve is shown
    std::string file;              // path of the measured-data file
    int numberOfPoints = 0;        // points of x and y
    int linlog = 0;                // 0 chi-square on values, else on their logarithms
    std::vector<double> x, y;      // measured points, in the units of the simulated curve
    std::vector<double> pointWeight;
    double weight = 1.0;           // weight of the row in the total chi-square
    int fixed = 0;                 // 1: the row has a fixed parameter
    FitKey fixedKey = UNSET_FIT_KEY;
    int fixedType = 2;             // 1 integer, 2 double, 3 file name
    int fixedInt = 0;
    double fixedValue = 0.0;
    std::string fixedName;         // display text of the fixed parameter
    std::string fixedFile;
};

struct CurveFitRunTime {
    int step = -1;                 // the step under way or last completed; -1 before any fit
    int currentMeasurement = -1;   // the row being simulated
    double stepSize = 0.1;         // size of the latest step (normalised), for the stop rule
    int completedSteps = 0;        // steps whose total is complete (a stop during a step excludes it)
    std::vector<std::vector<double>> parameter;   // [parameter][step]
    std::vector<std::vector<double>> ChiSq;       // [measurement][step]
    std::vector<double> ChiSqTotal;               // [step], weighted mean of the rows
};

struct CurveFitter {
    int numberOfParameters = 0;
    int numberOfIndependentParameters = 0;
    std::array<double, MAX_FIT_PARAMETERS> minimum{};
    std::array<double, MAX_FIT_PARAMETERS> maximum{};
    std::array<double, MAX_FIT_PARAMETERS> startValue{};
    std::array<int, MAX_FIT_PARAMETERS> startFromActual{};
    std::array<int, MAX_FIT_PARAMETERS> logarithmic{};
    std::array<FitKey, MAX_FIT_PARAMETERS> key{};
    std::array<std::string, MAX_FIT_PARAMETERS> name;
    std::array<int, MAX_FIT_PARAMETERS> batchIndex{};
    std::array<int, MAX_FIT_PARAMETERS> simultaneousStatus{};   // 0 alone, 1 slave, 2 master
    std::array<int, MAX_FIT_PARAMETERS> master{};
    std::array<int, MAX_FIT_PARAMETERS> independent{};
    std::array<std::vector<double>, MAX_FIT_PARAMETERS> listValues;
    int numberOfMeasurements = 0;
    std::array<CurveFitMeasurement, MAX_FIT_MEASUREMENTS> measurement;
    int maxSteps = 25;
    double maxStepSize = 0.1;
    double stepCriterion = 1e-10;
    double chiSquareCriterion = 1e-7;
    int keepFittedState = 0;       // 1: the device and settings stay as the fit left them
    CurveFitRunTime running;
};

extern CurveFitter theCurveFitter;

void InitialiseCurveFitParameters(CurveFitter& fitter);
void InitialiseCurveFitMeasurements(CurveFitter& fitter);
// The run state as constructed: step -1, no histories.
void InitialiseCurveFitRunTime(CurveFitter& fitter);
// Prepares the histories of a new fit: step 0, every history maxSteps zeros, entry 0 of every
// parameter its start value (startValue, which the set-up panel keeps up to date).
void ResetCurveFitRunTime(CurveFitter& fitter);
// Start-up defaults: 25 steps, 0.1, 1e-10, 1e-7; no parameters, no measurements.
void InitialiseCurveFitterDefaults(CurveFitter& fitter);

void CopyCurvefitParameter(CurveFitter& destination, const CurveFitter& source, int destinationRow, int sourceRow);
void CopyCurvefitMeasurement(CurveFitter& destination, const CurveFitter& source, int destinationRow, int sourceRow);

std::string MeasurementTypeToLabel(int type);
// MeasurementKind compared by a type: 1 for 1-2, 2 for 3-8, 3 for 9-16, 0 for 17-20; -1 otherwise.
int CurveFitMeasurementTypeToSimulationMeasurementType(int type);
