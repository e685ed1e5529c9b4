// Current-density profiles of a solved state and its terminal current.
#pragma once

#include <array>

#include "model/calcrecords.h"
#include "model/limits.h"
#include "solver/solution_check.h"

// Electron, hole, tunnelling and total current densities at every mesh point (mA/cm2), positive
// towards increasing position.
struct CurrentProfiles {
    std::array<double, MAX_MESH_POINTS> j_n{}, j_p{}, jn_tunnel{}, jp_tunnel{}, j_tot{};
    double current = 0.0;   // terminal current: the median of j_tot (mA/cm2)
    double spread = 0.0;    // largest deviation of j_tot from it (mA/cm2)
    int uniform = 0;        // 1 when that spread lies within the extraction tolerance
    int worstPoint = -1;    // the point of the largest deviation
};

// Fills the five profiles of cv's state with its terminal current and how far the total current
// strays from it. Points take their currents as the state's settings place them
// (SolveSettings::currentPlacement). A solved state carries one current through the whole
// device, so a spread beyond the extraction tolerance marks a state that is not a solution
// whatever its iteration steps said.
void ExtractCurrentProfiles(const CalculationVariables& cv, CurrentProfiles& out);
// The same, with the terminal current, spread and uniformity also stored in cv.
void extraheer_stroom_into(CalculationVariables& cv, CurrentProfiles& out);

