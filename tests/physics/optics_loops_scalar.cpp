// The scalar build of the optics' loops: the same source as the program's, compiled with
// -fno-tree-vectorize (tests/CMakeLists.txt).
#include "optics_loops_scalar.h"

#include <algorithm>
#include <cmath>

namespace optics_loops_scalar {
#include "physics/optics_loops_body.h"
}  // namespace optics_loops_scalar
