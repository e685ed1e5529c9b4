// Trap-assisted tunnelling of band carriers to an interface defect: the WKB walk through the
// solution's own band profile that gives the enhancement Gamma of one capture channel and the
// share of Gamma carried through every mesh interval.
//
// The walk works on plain arrays so that it can be checked on hand-made band profiles; the
// record-level routine (interfaceTrapTunneling) fills them from a solved state.
#pragma once

#include "model/physical_constants.h"

// The band that the carrier tunnels through, over the whole mesh.
struct TrapTunnelBand {
    int n_points = 0;
    const double* Ecv = nullptr;   // band edge in units of kT, the carrier's energy upward
    const double* h = nullptr;     // interval widths in units of the length scale
    const double* mass = nullptr;  // relative effective mass of the carrier at every point
    const double* var = nullptr;   // u (electrons) or v (holes) at every point
    double var0 = 0.0;             // u0 or v0
    const int* first_point = nullptr;
    const int* last_point = nullptr;
    int n_layers = 0;
    double kT = kThermalEnergy300;  // eV
    double L0 = 1.0;     // length scale, m
};

struct TrapTunnelResult {
    double Gamma = 0.0;
    int j_far = 0;  // farthest point of the walk; the interface point when there is no path
};

// The rule that folds the mass of a further point into the running tunnelling mass.
using TunnelMassRule = double (*)(double m1, double m2, int mode);

// WKB exponent 2 int kappa dx, from interface point s to point J (direction +1 or -1), of a
// carrier at `level` (kT) with relative mass m, integrated exactly over the piecewise-linear
// band edge. Intervals with a flat band edge, or whose far end lies below the level, add nothing.
double TrapTunnelExponent(const TrapTunnelBand& band, int s, int J, int direction, double level,
                          double mass);

// Enhancement of one carrier on one side of interface `iface` (direction +1: into the right
// layer, -1: into the left layer) for a trap at level Etrap (kT, same scale as Ecv).
// gamma[k] receives the share of Gamma carried through interval k for every interval of the
// walk (it must hold one value per interval, cleared by the caller); the shares add up to
// Gamma. No path (trap above the band edge at the interface, monotone band) gives Gamma = 0.
TrapTunnelResult TrapTunnelWalk(const TrapTunnelBand& band, int iface, int direction,
                                double Etrap, double mStart, int massMode, TunnelMassRule rule,
                                double* gamma);
