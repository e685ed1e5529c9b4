// The scalar build of the carrier rows' loops: the same source as the program's, compiled with
// -fno-tree-vectorize (tests/CMakeLists.txt).
#include "continuity_loops_scalar.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "solver/wide_product.h"

namespace continuity_loops_scalar {
#include "solver/continuity_loops_body.h"
}  // namespace continuity_loops_scalar
