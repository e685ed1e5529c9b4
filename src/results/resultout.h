// Where a result writer sends its lines: the standard input/output window, a file the user
// chooses, or a text handle opened by the caller (a script's save command). The recording
// mode stores values instead of text and never comes here.
#pragma once

#include <string>
#include <string_view>

#include "model/datafiles.h"

// Writer modes shared by every result writer.
inline constexpr int WRITER_MODE_WINDOW = 0;
inline constexpr int WRITER_MODE_USERFILE = 1;
inline constexpr int WRITER_MODE_RECORD = 2;
inline constexpr int WRITER_MODE_HANDLE = 3;
inline constexpr int WRITER_MODE_SCRIPT = 100;

// The handle that stands for the standard input/output window. File handles of the platform
// count up from 1, so the window takes a value no file handle reaches.
inline constexpr int STDIO_WINDOW_HANDLE = 0x7FFF0001;

// The one place where numbers are formatted for result files: every number a result writer puts
// in a text goes through ResultNumber, with the conversion item it always used ("%f[w16p8e2]").
//
// A value that is not a finite number (NaN, or an infinity from a division by zero or an
// exponential that overflowed) was not computed: no number may stand for it. It is written as
// the marker "NaN", right-aligned in the width the number would have taken, so that every row
// keeps its column count and alignment. The marker is chosen for the readers of these files:
// the program's own data-file readers pass over a line that holds it whole and without a word
// (an empty field would let the next column slide into its place; a misspelt number they
// report), and spreadsheets and numerical readers (C, Python, numpy, pandas, R, Java, Go ...)
// read "NaN" as not-a-number or keep it as text, never as a value. Every marker written is
// counted; the writer's output reports the count when it is closed (CloseResultOutput).
inline constexpr std::string_view RESULT_NOT_COMPUTED = DATA_NOT_COMPUTED_MARK;
std::string ResultNumber(std::string_view item, double value);
// Markers written since the program started (a writer compares two readings).
int ResultNotComputedCount();
// Reports, under `title`, the markers written since `countBefore` (nothing when there are none).
void ReportNotComputedValues(const std::string& title, int countBefore);

// The line a result file carries under its bias-voltage line when the state it shows is one whose
// solve failed (its last iterate, not a solution).
inline constexpr std::string_view RESULT_NOT_CONVERGED_LINE =
    "The state shown did not converge: its values are those of the last iteration, not a solution.";

// One line (a line break is added) to a file handle or to the window.
int ResultWriteLine(int handle, std::string_view text);
// Text as it stands (no line break added).
int ResultWriteText(int handle, std::string_view text);

// The destination of one writer call. `open` is false when there is nothing to write to (a
// cancelled or failed dialog, a handle that cannot be written): the writer then ends silently.
struct ResultOutput {
    int handle = 0;
    bool open = false;
    bool ownsFile = false;   // mode 1: the writer closes the file at its end
    std::string path;        // mode 1: the chosen file, named when it cannot be written
    std::string errorTitle;  // the writer's title for its reports
    int notComputedAtOpen = 0;
};

// Opens the destination of a text mode: 0 clears the window; 1 asks for a file in the
// program folder's sub-folder `folder` with the pattern and title, as a save dialog; 3 takes
// the caller's handle. A file that cannot be opened is reported (title `errorTitle`) and
// gives a closed output, so a failed open never reaches a writer as a handle.
ResultOutput OpenResultOutput(int mode, int handle, const std::string& folder, const std::string& pattern,
                              const std::string& title, const std::string& errorTitle);
// Closes a file opened by OpenResultOutput (mode 1); leaves the window and caller handles alone.
// Values written as not computed since the output was opened are reported first. A file that
// could not be written completely is reported (title `errorTitle`) and keeps its old content.
// Returns 0, or -1 for such a file.
int CloseResultOutput(ResultOutput& output);

// "DD-MM-YYYY at HH:MM:SS" and "D-M-YYYY at H:MM:SS".
std::string FormatDateLong(int day, int month, int year, int hours, int minutes, int seconds);
std::string FormatDateShort(int day, int month, int year, int hours, int minutes, int seconds);
// The date and time of a file in the long or short form; a file whose date cannot be read
// gives "date unknown (file not found)".
std::string FileDateText(const std::string& path, bool longForm);
