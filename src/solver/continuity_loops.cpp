// VORNA - one-dimensional thin-film device simulator
// The program's build of the carrier rows' loops, vectorised (see CMakeLists.txt).
#include "solver/continuity_loops.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "solver/wide_product.h"

namespace continuity_loops {
#include "solver/continuity_loops_body.h"
}  // namespace continuity_loops
