// VORNA - one-dimensional thin-film device simulator
#pragma once

// Block-tridiagonal eliminations (block Thomas algorithm, no pivoting) of the lumped u-v system
// (2x2 blocks, row/column 0 = u, 1 = v) and of the fully coupled psi-u-v system (3x3 blocks,
// 0 = psi, 1 = u, 2 = v). In the 3x3 system the equation at the last point of layer k also
// couples to the unknowns of the second point of layer k+1 (beyond the interface double point)
// through the interface block P[k]; the elimination carries that block through both passes.
// A pivot block whose determinant is 0 or not a number is singular: the solve returns -1.

#include "model/structures.h"

struct CalculationVariables;
struct Mesh;

int tridiagonal_2x2(const UvTriMatrix& T, const UvRow& r, UvRow& x, int n);
int tridiagonal_3x3(const PhiuvTriMatrix& T, const RowOf3x3Matrices& P, const PhiuvRow& r, PhiuvRow& x,
                    const Mesh& mesh);

int bereken_delta_uv_Gummel(const CalculationVariables& cv, const UvTriMatrix& T, const UvRow& r, UvRow& x);
int bereken_delta_phiuv(const CalculationVariables& cv, const PhiuvTriMatrix& T, const RowOf3x3Matrices& P,
                        const PhiuvRow& r, PhiuvRow& x);
