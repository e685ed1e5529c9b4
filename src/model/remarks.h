// The problem a shown result belongs to: the date and time of a problem for the heads of output
// files and the remarks boxes. The problem name "new problem" (any case) marks a problem without a
// definition file: its date and time are the present ones.
#pragma once

#include <string>

inline constexpr const char* NEW_PROBLEM_NAME = "new problem";

// True for the name "new problem" in any case.
bool IsNewProblemName(const std::string& name);

// The date (month 1-12, day, four-digit year) and time of day of the named file, or the
// present ones for "new problem". When the file cannot be read the outputs keep their values.
void GetVORNAFileDate(const std::string& name, int& month, int& day, int& year);
void GetVORNAFileTime(const std::string& name, int& hours, int& minutes, int& seconds);
