// Where a result writer sends its lines: the standard input/output window, a file the user
// chooses, or a text handle opened by the caller (a script's save command). The recording
// mode stores values instead of text and never comes here.
#pragma once

#include <string>
#include <string_view>

// Writer modes shared by every result writer.
inline constexpr int WRITER_MODE_WINDOW = 0;
inline constexpr int WRITER_MODE_USERFILE = 1;
inline constexpr int WRITER_MODE_RECORD = 2;
inline constexpr int WRITER_MODE_HANDLE = 3;
inline constexpr int WRITER_MODE_SCRIPT = 100;

// The handle that stands for the standard input/output window. File handles of the platform
// count up from 1, so the window takes a value no file handle reaches.
inline constexpr int STDIO_WINDOW_HANDLE = 0x7FFF0001;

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
};

// Opens the destination of a text mode: 0 clears the window; 1 asks for a file in the
// program folder's sub-folder `folder` with the pattern and title, as a save dialog; 3 takes
// the caller's handle. A file that cannot be opened is reported (title `errorTitle`) and
// gives a closed output, so a failed open never reaches a writer as a handle.
ResultOutput OpenResultOutput(int mode, int handle, const std::string& folder, const std::string& pattern,
                              const std::string& title, const std::string& errorTitle);
// Closes a file opened by OpenResultOutput (mode 1); leaves the window and caller handles alone.
void CloseResultOutput(ResultOutput& output);

// "DD-MM-YYYY at HH:MM:SS" and "D-M-YYYY at H:MM:SS".
std::string FormatDateLong(int day, int month, int year, int hours, int minutes, int seconds);
std::string FormatDateShort(int day, int month, int year, int hours, int minutes, int seconds);
// The date and time of a file in the long or short form; a file whose date cannot be read
// gives "date unknown (file not found)".
std::string FileDateText(const std::string& path, bool longForm);
