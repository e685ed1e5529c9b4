// Numbers on the lines of measured-data files. A number begins with a digit, or with a sign or a
// decimal point followed by a digit (so "nan", "inf" and words are never numbers); it must be
// finite and stand apart from the next text (a blank, a tab, a comma or a semicolon, or the end).
#pragma once

#include <cstddef>
#include <string>

enum class NumberToken { None, Good, Bad };

// Reads the number that starts at pos after separators: Good (v set, pos after it), Bad (it
// begins like a number but is malformed or not finite), None (no number starts there).
NumberToken ReadNumberAt(const std::string& line, std::size_t& pos, double& v);

// The first number anywhere on the line (text before it skipped); false when there is none or
// it is not finite. *after receives the position just after it.
bool FirstNumberOfLine(const std::string& line, double& v, std::size_t* after = nullptr);

// Up to five numbers from the start of a data line into values; returns how many (0..5), or -1
// when one of them is malformed or not finite.
int ScanDataNumbers(const std::string& line, double values[5]);

// 1 when the line begins with two numbers (the data-line test), else 0.
int CanBeData(const std::string& line);
