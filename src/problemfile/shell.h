// What the problem-file readers and writers need of the panels and of the error reporter,
// gathered in one place so the file code itself stays free of panel calls.
#pragma once

#include <string>
#include <vector>

// The remarks box of the cell panel: the user's remarks on the problem. The readers of
// definition and material files fill it from the comment lines; the writers write it back.
void ClearRemarksBox();
void AppendRemarksBoxLine(const std::string& text);
std::vector<std::string> GetRemarksBoxLines();

// Reports an error through the system's error reporter.
void ReportProblemFileError(const std::string& title, const std::string& message);
