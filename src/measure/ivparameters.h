// Solar-cell parameters of one current-voltage curve: open-circuit voltage, short-circuit
// current density, maximum-power point, fill factor and efficiency (or collection efficiency),
// each with a determined and an extrapolated flag.
//
// The curve is evaluated in the device's internal convention, where a generating cell delivers
// the power density P = -V J (mW/cm2 for V in volt and J in mA/cm2): between short circuit and
// open circuit V > 0, J < 0 and J rises with V.
//   Jsc  the magnitude of J at 0 V: quadratic Lagrange interpolation through the three points
//        around 0 V, or the straight line through the two end points nearest 0 V when 0 V lies
//        outside the curve (extrapolated);
//   Voc  the magnitude of V at J = 0: root of the quadratic through the three points around the
//        sign change of J, or the straight line through the two end points nearest J = 0;
//   MPP  the largest P on the grid, refined between its neighbours by the exponential model
//        J = Joff + A exp(b V) through three points (ten bisection steps on d(VJ)/dV = 0), or by
//        the parabola of P when the three current densities are equally spaced;
//   FF   = 100 Pmax / (Voc Jsc) in %; eta = 1000 Pmax / Pin in % (Pin in W/m2), or the
//        collection efficiency 100 Jsc / (0.01 attenuation Jideal) for a generation profile
//        taken from a file.
// A quantity that cannot be evaluated is stored as 0 with its determined flag 0; FF is kept
// only inside (0, 150] %, the efficiency inside (0, 1000] %, Voc inside [0, 10] V.
#pragma once

#include "measure/solarcell.h"
#include "model/workpoint.h"

// What decides the efficiency and the sign convention of one evaluation.
struct IVEvaluationConditions {
    double voltageSign = 1.0;          // internal voltage = given voltage x voltageSign
    double currentSign = 1.0;          // internal current density = given J x currentSign
    int dark = 0;                      // non-zero: nothing is evaluated
    double incidentPower = 0.0;        // W/m2; not positive: no efficiency
    int collection = 0;                // 1: the efficiency is the collection efficiency
    double attenuation = 100.0;        // %, of the generation file (collection mode)
    double idealLightCurrent = 0.0;    // mA/cm2, of the generation file (collection mode)
};

// Evaluates the curve (n points of V in volt and J in mA/cm2) into the record. The curve may be
// given in ascending or descending voltage order (or unordered): it is evaluated in ascending
// order. The caller's arrays are not changed. Returns 1 when the record was written; 0, with
// the record untouched, for a dark condition, fewer than 2 points, or equal first voltages.
int EvaluateSolarCellParameters(const double* V, const double* J, int n, const IVEvaluationConditions& conditions,
                                SolarCellParameters& record);

// What a measured curve brings to its evaluation (mode 0).
struct MeasuredIVConditions {
    int dark = 0;                // 1: a dark measurement
    double lightPower = 1000.0;  // W/m2, incident on the measured cell
};

// Modes of IVParameters.
inline constexpr int IVPARAMETERS_MEASURED = 0;     // measured curve, shown on the I-V panel
inline constexpr int IVPARAMETERS_SIMULATED = 1;    // last simulation, shown on the I-V panel
inline constexpr int IVPARAMETERS_CALCULATION = 2;  // calculation only (script commands)

// The solar-cell parameters of a curve by mode:
//  0 measured: target is the measurement's record, measured its dark flag and light power; no
//    sign change; the values go to the measured-curve displays of the I-V panel;
//  1 simulated: the record of the current results element (target is not used), the working
//    point `wp` and the device's signs; the values go to the simulated-curve displays;
//  2 calculation: the target record, with the working point of the action panel.
// In modes 1 and 2 the efficiency label of the I-V panel is set even when nothing is
// evaluated afterwards. Returns 1 when the record was written, else 0 (any other mode, a dark
// curve, fewer than 2 points, equal first voltages, a missing record).
int IVParameters(const double* V, const double* J, int n, int mode, SolarCellParameters* target,
                 const MeasuredIVConditions* measured = nullptr);

// Mode 2 takes a fresh working point from the action panel (with the device's voltage and
// current signs refreshed) when the application provides this reader; otherwise `wp` and the
// committed device's signs are used.
struct IVParametersHooks {
    void (*readActionWorkPoint)(WorkPoint& copy) = nullptr;
};
extern IVParametersHooks ivParametersHooks;
