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

#include "model/solarcell.h"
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
