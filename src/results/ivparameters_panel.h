// The solar-cell parameters of a measured or simulated I-V curve as the I-V panel shows them, and
// of a curve a script asks for.
#pragma once

#include "measure/ivparameters.h"
#include "model/solarcell.h"
#include "model/workpoint.h"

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

// The calculation modes evaluate under the working point record `wp` and the committed device's
// voltage and current signs.
