// The remarks boxes that tell the user which problem the shown results belong to: the cell panel's,
// the result panels' and the action panel's.
#pragma once

#include <string>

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
