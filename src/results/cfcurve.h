// VORNA - one-dimensional thin-film device simulator
#pragma once

// The last stage of the C-f sweep: its curves stored in the current results element (frequency,
// C in nF/cm2, G in S/cm2 with its sign, Z in ohm cm2 and its phase in degrees) and drawn on the
// four graphs of the C-f panel in the calculation's colour. A conductance that is not positive
// cannot be shown on a logarithmic axis: it is drawn as 1e-12 S/cm2, and G/omega from that.

struct CfSweepResult;

// Stores and draws the nc points of a sweep that ran to its end; a result without points stores
// and draws nothing.
void StoreCfCurve(const CfSweepResult& r);
