// The carrier rows' loops of src/solver/continuity_loops_body.h built a second time, with
// vectorisation off (tests/CMakeLists.txt): the scalar reference the program's vectorised build is
// compared with.
#pragma once

#include "solver/continuity_loops.h"

namespace continuity_loops_scalar {

void InteriorRowsToMatrix(const InteriorRowInputs& in, int first, int last, double* F, double* J, double* excess);
bool ScaleRows(double* J, double* F, const double* excess, double* s, int n);

}  // namespace continuity_loops_scalar
