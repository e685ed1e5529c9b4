// The line reader through which every settings reader of the system takes its lines.
//
// A comment line is a line whose very first character is one of > < * ! / \ ; for definition
// and material files (file kind 0) its text goes to the problem's remarks box, so that the
// remarks a user wrote into a saved problem reappear when it is loaded. The non-empty reader
// also skips empty and blank lines and reports read errors and, on request, an unexpected end
// of the file through the error reporter, so a reader works on one significant line at a time.
#pragma once

#include <string>
#include <vector>

// Results of the two readers besides a character count.
constexpr int kLineReadError = -1;
constexpr int kLineEndOfFile = -2;

// Maximum line lengths used by the readers of the system.
// Definition and material files, by every reader of them: a line is read whole up to this length,
// which no line the writers write comes near (a graded line naming a grading file of the longest
// name is under 400 characters); a longer line is refused whole, never read cut, since what is left
// of it could be a uniform profile or another number.
constexpr int kDefFileLineLength = 1023;
constexpr int kSettingsLineLength = 119;   // most settings files

// File kind 0 (problem definition file) is the only kind whose comments reach the remarks box.
constexpr int kFileKindDefinition = 0;

// Title and texts of the two reports.
inline constexpr const char* kLineReaderErrorTitle =
    "Error whilst reading the def file (in ReadNonEmptyNonCommentLine()";
inline constexpr const char* kLineReaderIOErrorText = "An error ocurred while reading the def-file: ";
inline constexpr const char* kLineReaderEofText = "The def-file is empty or incomplete.";

// The report on a line longer than `maxLength` ("The line is longer than N characters and was not
// read.") and the beginning of such a line, as a report quotes it.
std::string LineTooLongText(int maxLength);
std::string LineTooLongQuote(const std::string& line);

// True when the line is a comment line (first character one of > < * ! / \).
bool IsCommentLine(const std::string& line);

// Reads lines from an open text file (a handle of platform/fmtio) until one that is not a
// comment; stores at most maxLength characters of it in `line` (the rest of the line is
// skipped). Returns its length (0 for an empty line), -1 on a read error, -2 at the end of the
// file. With fileKind 0 every comment passed over is appended to the remarks box, without its
// comment character and the blanks after it.
//
// With `lineNumber` the caller counts the lines of the file: it starts at 0 and each line read
// adds one, so after a call it holds the number of the line returned, as an editor counts it.
// The first line of the file then also loses a UTF-8 byte-order mark, which some editors put
// before the text.
//
// With `remarks` the comments of a definition file are appended there instead of to the
// remarks box, so that a reader can collect them and leave the box alone until it succeeds.
int ReadNonCommentLine(int file, std::string& line, int maxLength, int fileKind, long* lineNumber = nullptr,
                       std::vector<std::string>* remarks = nullptr);

// As ReadNonCommentLine, also passing over empty and blank lines: returns the length (>= 1) of
// the next significant line, -1 on a read error (reported when reportIOErrors is 1) or -2 at
// the end of the file (reported with "The def-file is empty or incomplete." when reportEof is 1).
int ReadNonEmptyNonCommentLine(int file, std::string& line, int maxLength, int fileKind,
                               int reportIOErrors, int reportEof, long* lineNumber = nullptr,
                               std::vector<std::string>* remarks = nullptr);

// One significant line of a file and its number, as an editor counts it.
struct NumberedLine {
    long number = 0;
    std::string text;
};

// Reads every significant line of an open file, as ReadNonEmptyNonCommentLine gives them (each held
// to maxLength characters), so that a settings reader judges the whole file before it sets anything:
// a file that cannot be read to its end (a read failure, a line holding a NUL) sets nothing at all,
// rather than the lines before the one that failed. Such a file is reported under `title`, naming
// `path` and, for a NUL, the line, and gives false; the caller then leaves its records as they were.
bool ReadSignificantLines(int file, int maxLength, int fileKind, const std::string& title, const std::string& path,
                          std::vector<NumberedLine>& lines);

// What a settings reader gives for a file that it refused whole and reported (it set nothing).
constexpr int kSettingsFileRefused = 1;
