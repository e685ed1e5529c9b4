// The end values a definition file stores for a graded quantity: the sixth and seventh numbers of its
// line (after the pure-material values and the three law parameters).
#pragma once

#include <sstream>
#include <string>
#include <utility>

// Those of the first line in a layer that begins with `key` ("Na(", "Eg :"); {-1, -1} when there is none.
inline std::pair<double, double> StoredEnds(const std::string& definition, const std::string& key)
{
    std::istringstream lines(definition);
    bool inLayer = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("layer", 0) == 0) inLayer = true;
        if (!inLayer || l.rfind(key, 0) != 0) continue;
        std::istringstream in(l.substr(l.find(':') + 1));
        double v[7] = {};
        for (double& x : v) in >> x;
        return {v[5], v[6]};
    }
    return {-1.0, -1.0};
}
