// VORNA - one-dimensional thin-film device simulator
#pragma once

// Depletion width and apparent doping from a simulated C-V curve (Mott-Schottky analysis).
//
//     W = eps0 epsr / C,        N = -2 / (q eps0 epsr d(1/C^2)/dV)
//
// The slope d(1/C^2)/dV at every point comes from a least-squares polynomial through a window
// of w neighbouring points that slides along the curve: centred on the point (order
// `polyOrderMiddle`), or the first or last w points for the h = w/2 points at either end (order
// `polyOrderEdges`); the slope is taken at the point's own voltage. A 1/C^2 that falls with
// rising voltage gives a positive N. Units: C in F/m^2 and 1/C^2 in m^4/F^2 in; W in um and N in
// cm^-3 out.

#include <string>
#include <vector>

#include "model/limits.h"
#include "model/nwsettings.h"

// The window and orders of the analysis fit its fixed scratch (MS_MIN_WINDOW .. MS_MAX_WINDOW
// points, order 1 .. MS_MAX_ORDER, fewer coefficients than points). Settings outside that are
// refused.

// Empty when the settings are usable, else why not (naming the setting and its range).
std::string CheckNWSettings(const NWSettings& nw);

// W and N of every point of (v_cell, C, 1/C^2), n points. Returns 1 when analysed; 0 when n is
// not above the window (W and N then 0 at every point) or the settings are refused (W and N 0,
// the reason in `why`). W and N are resized to n.
int MottSchottkyAnalysis(const double* v_cell, const double* C, const double* oneOverC2, int n, const NWSettings& nw,
                         std::vector<double>& W, std::vector<double>& N, std::string* why = nullptr);
