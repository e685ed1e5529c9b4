#pragma once

#include <sstream>
#include <string>
#include <vector>

// The rows of numbers of a result file's table: the lines after the title line that holds `title`
// (and the units line under it), up to the first empty line.
inline std::vector<std::vector<double>> Table(const std::string& text, const std::string& title = "v(V)")
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::size_t k = 0;
    while (k < lines.size() && lines[k].find(title) == std::string::npos) ++k;
    std::vector<std::vector<double>> rows;
    for (k += 2; k < lines.size() && !lines[k].empty(); ++k) {
        std::istringstream row(lines[k]);
        std::vector<double> r;
        for (double v; row >> v;) r.push_back(v);
        if (!r.empty()) rows.push_back(r);
    }
    return rows;
}
