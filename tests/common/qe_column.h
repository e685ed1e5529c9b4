#pragma once

#include <sstream>
#include <string>
#include <vector>

// The QE column of a saved QE result (the rows after the "lambda(nm)" head).
inline std::vector<double> QEColumn(const std::string& file)
{
    std::istringstream in(file);
    std::string line;
    std::vector<double> qe;
    bool rows = false;
    while (std::getline(in, line)) {
        if (line.find("lambda(nm)") != std::string::npos) {
            rows = true;
            continue;
        }
        std::istringstream fields(line);
        double lambda = 0.0, value = 0.0;
        if (rows && fields >> lambda >> value) qe.push_back(value);
    }
    return qe;
}
