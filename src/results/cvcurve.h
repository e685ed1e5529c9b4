// VORNA - one-dimensional thin-film device simulator
#pragma once

// The last stage of the C-V sweep: its DC points merged into the I-V curve of the current results
// element (which is stored, listed and drawn again as after an I-V sweep), the C-V points put in
// order of terminal voltage after a two-leg sweep, the depletion width and apparent doping of
// every point, and C(V), G(V), 1/C^2(V) and N(W) stored in the element (nF/cm2, S/cm2,
// cm^4/nF^2, um and cm^-3) and drawn on the C-V panel.

struct CVSweepResult;

// r holds the nc points of the sweep in the internal convention and SI units; startCode is the
// sweep's. idealLightCurrent (mA/cm2) is the generation current of the state the sweep ended in.
// The sweep's arrays are released at the end.
void StoreCVCurve(CVSweepResult& r, int startCode, double idealLightCurrent);
