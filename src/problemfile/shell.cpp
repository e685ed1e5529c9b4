#include "problemfile/shell.h"

#include "model/errors.h"

namespace {
std::vector<std::string> remarksBox;
}

void ClearRemarksBox() { remarksBox.clear(); }

void AppendRemarksBoxLine(const std::string& text) { remarksBox.push_back(text); }

std::vector<std::string> GetRemarksBoxLines() { return remarksBox; }

void ReportProblemFileError(const std::string& title, const std::string& message) {
    VORNAErrorMessage(title, message);
}

DefFilePanelHooks defFilePanelHooks;

double Tfront = 1.0;
