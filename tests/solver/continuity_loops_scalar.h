// The carrier rows' loops of src/solver/continuity_loops_body.h built a second time, with
// vectorisation off (tests/CMakeLists.txt): the scalar reference the program's vectorised build is
// compared with.
#pragma once

#include <cstdint>

#include "solver/continuity_loops.h"

namespace continuity_loops_scalar {

void InteriorRowsToMatrix(const InteriorRowInputs& in, int first, int last, double* F, double* J, double* excess);
bool ScaleRows(double* J, double* F, const double* excess, double* s, int n);
std::int64_t IntervalDifferences(bool electrons, const double* x, const double* level, double off, int first,
                                 int last, double* right, double* left, double* product, double* step);

std::int64_t CountUnusable(const double* values, int first, int last);

std::int64_t DampSteps(double* delta, double damping, int n);

}  // namespace continuity_loops_scalar
