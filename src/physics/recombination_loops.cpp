// VORNA - one-dimensional thin-film device simulator
// The program's build of the bulk recombination loops, vectorised (see CMakeLists.txt).
#include "physics/recombination_loops.h"

#include <bit>
#include <cstdint>

#include "physics/recombination_point.h"

namespace recombination_loops {
#include "physics/recombination_loops_body.h"
}  // namespace recombination_loops
