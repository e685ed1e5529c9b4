#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "model/physical_constants.h"

// A generation file's text: an exponential profile entering through the right contact of a device
// `thickness` thick (m), `surfaceRate` at that contact, falling over `absorptionLength`. The rows lie
// off the layer interfaces, so that none of them is taken for a step of the profile. A generation file
// gives its positions in um: written in m, the profile would end a few um-millionths into the cell and
// leave the rest of it dark.
inline std::string ExponentialProfile(double thickness, double absorptionLength, double surfaceRate)
{
    std::ostringstream s;
    s.precision(10);
    const int rows = 400;
    for (int i = 0; i <= rows; ++i) {
        const double x = i == rows ? 1.01 * thickness : (i + 0.37) * thickness / rows;
        const double depth = std::max(thickness - x, 0.0);
        s << (i == 0 ? 0.0 : x * kMetreToMicrometre) << "\t" << surfaceRate * std::exp(-depth / absorptionLength) << "\n";
    }
    return s.str();
}
