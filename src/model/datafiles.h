// Readers of the plain numeric data files (spectra, absorption, filters, generation profiles,
// optical capture, grading files, value and file-name lists of a batch parameter). A data line
// is one from which the numbers of its kind can be read; every other line (titles, column
// heads, comments) is skipped without a message. Bare names are completed with the folder of
// their kind first. Failures are reported through the error reporter, so that a run whose
// reports go to the log never waits on a popup, and give -1: never a size of 0 or below.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "model/limits.h"

// Number of data lines of the file for its kind (name lines for kind 7, one-number lines for
// kind 6, two-number lines otherwise), at most MAX_DATA_LINES, or -1 after a reported failure.
int tel_lijnen_in_file(const std::string& name, int kind);
// What tel_lijnen_in_file counts, with the numbers of those lines as lees_file reads them (x, and y for
// a two-column kind), in one reading of the file, up to lees_file's limit of the kind (2000 points of a
// generation file); its reports and return are tel_lijnen_in_file's.
// With `report` false it reports nothing (its caller says what the file lacks) and gives
// kUnreadableDataFile for a file that cannot be read to its end (a NUL, a failed read). Where
// `lineNumbers` is given it receives the file's line number of each point.
// Where `eachLine` is given it is shown every line read, with its number, before the line is taken or
// passed over (cut to the characters a data line is examined for, and one more): a reader that needs
// more of a file than its points (a grading file's header keys) reads it in the same one opening.
inline constexpr int kUnreadableDataFile = -2;
using DataFileLineObserver = std::function<void(int number, const std::string& line)>;
int lees_getelde_file(const std::string& name, int kind, std::vector<double>& x, std::vector<double>& y,
                      bool report = true, std::vector<int>* lineNumbers = nullptr,
                      const DataFileLineObserver* eachLine = nullptr);

// Reads the data lines into x (abscissae, or the values of kind 6) and y (ordinates; may be
// null for kind 6) in file order and returns their number (at least 1), or -1 after a reported
// failure. At most `capacity` points are stored (default: the limit of the kind, 2000 for
// generation files, 2500 otherwise; a larger capacity is cut to that limit). Positions of a
// generation file (kind 4) are in micrometres in the file and stored in metres. A reading that takes
// points (lees_getelde_file with `report`, lees_file, lees_char_file) and stops at its limit with lines
// of the kind after it reports once in the run the lines taken and left (refused input).
int lees_file(const std::string& name, double* x, double* y, int kind, int capacity = -1);
// The same into vectors, which are sized to the number read (emptied after a failure).
int lees_file(const std::string& name, std::vector<double>& x, std::vector<double>* y, int kind);

// Reads the names of a file-name list (kind 7: lines beginning with "file:" in any case) and
// returns their number (at least 1, at most MAX_DATA_LINES), or -1 after a reported failure.
// A name longer than DATA_NAME_LENGTH is reported and skipped.
int lees_char_file(const std::string& name, std::vector<std::string>& names);

// The mark the result writers put where a value could not be computed: a data line that holds it
// is passed over without a word, as a title is (any other misspelt number is reported).
inline constexpr std::string_view DATA_NOT_COMPUTED_MARK = "NaN";

// The limit of stored points of a kind.
int DataFileLimit(int kind);
