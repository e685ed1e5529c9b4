// VORNA - one-dimensional thin-film device simulator
#pragma once

// A state solved as a difference from a solved reference state of the same device on the same
// mesh, under a light that differs from the reference's a little (a QE probe on its bias light).
//
// The reference's equations are kept as they stand at its state: the residual r0 it left (what
// its termination left unsolved) and the coupled Jacobian (potential, electrons and holes
// together, as the coupled loop forms it), scaled and eliminated once. Each step solves
//     J_ref dx = -(F(x) - r0)
// and adds dx to the state: the equations of the difference, so that the reference's own error
// stays out of what is solved and only what the light changed is solved for. The first step from
// the reference is Newton's (the light does not enter the Jacobian); each step after it contracts
// the error by the size of the difference (the Jacobian of the reference, not of the state), so a
// difference of a thousandth of the state gains some three digits a step. The steps are neither
// clamped nor damped: the difference is small by construction, and a step that would take a
// density through zero is refused.
//
// Not for a device whose equations the coupled system does not hold whole: non-local tunnelling
// (elements beyond the blocks) or light whose generation depends on the state (sub-gap light,
// with its defect occupations iterated apart). The caller judges that before keeping a reference.
//
// The working space is sized to the mesh capacity once, so that no step allocates.

#include <array>
#include <vector>

#include "model/limits.h"
#include "model/structures.h"
#include "solver/coupled_iteration.h"
#include "solver/solution_check.h"

struct CalculationVariables;
struct CurrentProfiles;

struct DifferenceSystem {
    PhiuvTriMatrix T = Phiuv_trimatrix(MAX_MESH_POINTS);       // the reference's Jacobian, scaled
    RowOf3x3Matrices P = row_of_3x3_matrices(MAX_LAYERS);      // its interface blocks, scaled
    std::vector<Matrix3x3> inverse = std::vector<Matrix3x3>(MAX_MESH_POINTS);   // pivot blocks, inverted
    std::vector<Matrix3x3> G = std::vector<Matrix3x3>(MAX_MESH_POINTS);         // eliminated upper blocks
    std::array<Matrix3x3, MAX_LAYERS> H{};                                      // eliminated interface blocks
    std::vector<double> columnScale = std::vector<double>(3 * MAX_MESH_POINTS);
    std::vector<double> rowScale = std::vector<double>(3 * MAX_MESH_POINTS);
    PhiuvRow r0 = Phiuv_row(MAX_MESH_POINTS);   // the reference's residual
    PhiuvRow r = Phiuv_row(MAX_MESH_POINTS), x = Phiuv_row(MAX_MESH_POINTS);
    std::vector<double> Fpsi = std::vector<double>(MAX_MESH_POINTS), Fu = std::vector<double>(MAX_MESH_POINTS),
                        Fv = std::vector<double>(MAX_MESH_POINTS), step = std::vector<double>(MAX_MESH_POINTS);
    CoupledSystemScratch system;
    int points = 0;   // of the reference's mesh; 0 until a reference is kept
};

// Keeps the equations of cv's state (the reference) under its present light. False when its
// recombination cannot be formed or its Jacobian is singular; no reference is kept then.
bool KeepReferenceEquations(CalculationVariables& cv, DifferenceSystem& s);

// The state the difference steps left judged as every solved state is (CheckSolution, with the
// state's current profiles): its recombination and tunnelling formed anew first, since the steps
// leave those of the state before their last step. O(N); nothing allocated once the loops have
// run on this mesh. The probe's equations equal its reference's to second order in the difference,
// but a reference whose kept residual or Jacobian is not its own's, or a step that went astray,
// leaves a state whose current may still settle: that one is refused here.
SolutionCheck CheckDifferenceState(CalculationVariables& cv, const CurrentProfiles& profiles);

// One step of the difference from cv's state, on the reference's mesh: the largest change it made
// to the potential or a quasi-Fermi level (kT), or -1 when there is no step to take (no reference
// on this mesh, the recombination failed, a value is not a number, or a density would not stay
// positive), and then the unknowns of cv are as they were.
double DifferenceStep(CalculationVariables& cv, DifferenceSystem& s);
