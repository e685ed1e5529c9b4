#include "problemfile/shell.h"

#include <cstdio>

namespace {
std::vector<std::string> remarksBox;
}

void ClearRemarksBox() { remarksBox.clear(); }

void AppendRemarksBoxLine(const std::string& text) { remarksBox.push_back(text); }

std::vector<std::string> GetRemarksBoxLines() { return remarksBox; }

void ReportProblemFileError(const std::string& title, const std::string& message) {
    std::fprintf(stderr, "%s\n%s\n", title.c_str(), message.c_str());
}
