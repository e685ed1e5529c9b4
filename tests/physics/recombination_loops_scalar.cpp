// The scalar build of the bulk recombination loops: the same source as the program's, compiled
// with -fno-tree-vectorize (tests/CMakeLists.txt).
#include "recombination_loops_scalar.h"

#include <bit>
#include <cstdint>

#include "physics/recombination_point.h"

namespace recombination_loops_scalar {
#include "physics/recombination_loops_body.h"
}  // namespace recombination_loops_scalar
