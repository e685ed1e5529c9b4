// The optics' element-wise loops, built with vectorisation on (CMakeLists.txt).
#include "physics/optics_loops.h"

#include <algorithm>
#include <cmath>

namespace optics_loops {
#include "physics/optics_loops_body.h"
}  // namespace optics_loops
