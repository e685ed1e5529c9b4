// The version line that heads every output and settings file, and the product text of the titles.
#pragma once

#include <string>

inline constexpr const char* PRODUCT_TEXT = "VORNA 3.3.03";

// The version line, set once at start-up by BuildVersionLine.
extern std::string VERSION;

// Builds the version line from the program path and the modification date and time of the
// program file: "VORNA 3.3.03 BRENNIX: Version <path>, dated dd-mm-yyyy, hh:mm:ss".
// When the file's date cannot be read, the system date and time stand in its place.
std::string BuildVersionLine(const std::string& programPath);
