// The remarks boxes that tell the user which problem the shown results belong to, the date
// and time of a problem for the heads of output files, and the replacement of one line of a
// text box. The problem name "new problem" (any case) marks a problem without a definition
// file: its date and time are the present ones.
#pragma once

#include <string>

inline constexpr const char* NEW_PROBLEM_NAME = "new problem";

// True for the name "new problem" in any case.
bool IsNewProblemName(const std::string& name);

// A remarks box: the panel handle and the text-box control.
struct RemarksBox {
    int panel = 0;
    int control = 0;
};

// The ten boxes: the cell panel's (folder, file and date lines), the eight result panels'
// ("Problem file" and date lines) and the action panel's ("Problem file" line only).
struct RemarksBoxes {
    RemarksBox cell;
    RemarksBox results[8];   // I-V, recorder results, AS, C-V, C-f, QE, ac bands, bands
    RemarksBox action;
};

// Rewrites the remarks boxes of the ten panels (cell, result and action panels) for the
// problem. Called whenever the problem changes.
void InitializeRemarks(const std::string& problemName);
// The ten boxes of the loaded panels.
RemarksBoxes ProgramRemarksBoxes();

// Rewrites the remarks boxes for the problem (a definition file's name with or without
// folder, "new problem", or empty) on the given boxes.
void InitializeRemarksIn(const RemarksBoxes& boxes, const std::string& problemName);

// The date (month 1-12, day, four-digit year) and time of day of the named file, or the
// present ones for "new problem". When the file cannot be read the outputs keep their values.
void GetVORNAFileDate(const std::string& name, int& month, int& day, int& year);
void GetVORNAFileTime(const std::string& name, int& hours, int& minutes, int& seconds);

// Replaces line `index` (from 0) of a text box, appending empty lines first until it exists.
// Returns the platform's result of the replacement (negative for a negative index).
int ChangeTextBoxLine(int panel, int control, int index, const std::string& text);
