// VORNA - one-dimensional thin-film device simulator
#pragma once

// Sorted lists of the extra Jacobian elements of a continuity equation (non-local tunnelling):
// insertion by key (row, column) with summing of equal keys, hand-over of the elements next to
// the diagonal into the tridiagonal Jacobian, scaling of every element into the scaling of its
// Jacobian row, and the hand-over of the far elements, completed with zero mirrors to a
// structurally symmetric pattern, as flat arrays.

#include <vector>

#include "model/structures.h"
#include "model/calcrecords.h"

// Inserts (row, column, value) in key order, or adds value to the element with that key.
void AddSparseElementToList(SparseList& list, int row, int column, double value);

// Adds every element with |column - row| <= 1 to the Jacobian and removes it from the list. With
// `excess`, each row's excess of its main entry over its neighbours' (what the carrier loops'
// elimination forms its pivots from) takes the row's main-diagonal elements too.
void Transfer_SparseDiagonalElements_to_jac(const CalculationVariables& cv, TriMatrix& jac, SparseList& list,
                                            double* excess = nullptr);

// Where a point lies: 0 left contact, 4 right contact, 1 first point of the layer, 3 last point,
// 2 strictly inside the layer, 5 none of these.
int EquationPosition(const CalculationVariables& cv, int point, int layer);

// Multiplies every element by the scaling of its Jacobian row; carrier -1 electrons, +1 holes
// (any other value leaves the list alone).
void AdjustScalingSparseDiagonalElements(const CalculationVariables& cv, int carrier, SparseList& list);

int DetermineStackLength(const SparseList& list);
// Copies the first count elements into values[k] and pairs[2k], pairs[2k+1] (row, column).
void SetSparseStackToArray(const SparseList& list, double* values, int* pairs, int count);
// Adds the missing mirror (column, row) of every element with value 0, then hands all elements
// over in key order.
void SetSparseStackToArrayAndAddMirrorElements(SparseList& list, std::vector<double>& values,
                                               std::vector<int>& pairs, int& count);
