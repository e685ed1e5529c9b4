#pragma once

#include <string>

// The settings of an all-settings file, without the head lines (">") that name the time it was saved:
// two saves of the same settings give the same text.
inline std::string Settings(const std::string& all)
{
    std::string kept;
    std::size_t at = 0;
    while (at < all.size()) {
        std::size_t end = all.find('\n', at);
        if (end == std::string::npos) end = all.size();
        const std::string line = all.substr(at, end - at);
        if (line.rfind(">", 0) != 0) kept += line + "\n";
        at = end + 1;
    }
    return kept;
}
