// VORNA - one-dimensional thin-film device simulator
#pragma once

#include "solver/solve_report.h"

// The working point on the mesh of a C-V sweep through it.
//
// The adaptive re-mesh refines a depletion edge as a voltage walk moves it, and points it added
// stay; beyond the edge, in the majority-carrier tail that holds the charge a small signal moves,
// it leaves intervals of up to two Debye lengths. A working point reached by the ordinary voltage
// steps therefore has a mesh of its own, and its capacitance (a small difference of charges) is off
// by 1e-4 .. 5e-3 depending on where the edge sits between points: the capacitances of working
// points at neighbouring voltages, and the depletion width and apparent doping the admittance
// analysis takes from them, scatter by up to several per cent.
//
// A C-V sweep holds each point on the union of the meshes of a walk through its voltages, so the
// tail of every point is meshed by the edges of the voltages beyond it. The working point is given
// the same kind of mesh: the stored short-circuit state is walked from 0 V on the grid of
// kMeshWalkStep to kMeshWalkBeyond past the working point, towards reverse and towards forward
// bias, and the working point's state is moved onto the union of those meshes and its own, and
// solved there with the re-mesh off. Working points at different voltages then sit on nested
// meshes that resolve their tails, and their capacitances differ by the physics.

struct CalculationVariables;
struct SweepSolver;

inline constexpr double kMeshWalkStep = 0.1;     // V
inline constexpr double kMeshWalkBeyond = 0.5;   // V

inline constexpr int kWalkStepRefused = -2;

// cv holds the solved working point (at cv.V), shortCircuit the stored state at 0 V it was
// walked from. 1: cv is solved on the walk's mesh; 0: nothing to do (the re-mesh is off, no
// solved state, no solver); -1: the mesh could not be built or the state not solved on it, and
// cv is as it was; kWalkStepRefused: a step of the walk did not converge (*refusedAt, when given,
// its voltage), and cv is as it was. A walk cut short would leave the tails beyond the cut
// meshed as the working point's own steps left them, and the capacitance would differ from
// that of the whole walk by the mesh alone: no mesh is made of it. *meshFull (when given) learns
// where a step of the walk from 0 V to the working point first found the mesh full (V, internal
// convention).
int SettleWorkPointOnWalkMesh(CalculationVariables& cv, const CalculationVariables& shortCircuit,
                              const SweepSolver& solver, double* refusedAt = nullptr, MeshFull* meshFull = nullptr);
