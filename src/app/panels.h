// The fifty panels of the program: their handles, loading and titling at start-up, fitting them to the
// screen from the panel-size file, and the fonts of their controls.
#pragma once

#include <string>
#include <vector>

#include "results/panelhandles.h"

// Font factor per panel, filled from the panel-size file (one entry per recognised line).
struct PanelScales {
    int numberOfPanels = 0;
    std::vector<int> handle;     // 0 while the entry is empty
    std::vector<double> scale;   // 1.0 by default
};
extern PanelScales scales;

inline constexpr const char* PANELSIZE_FILE_NAME = "panelsize3303.txt";


// Loads, titles and fits all panels. Called once at start-up.
void InitialisePanels();
// Sets every top-level panel's scale-contents-on-resize setting; *count = number of top-level panels.
void SetScaleContentsOnResizeAllPanels(int flag, int* count);
// Reads the open panel-size file (handle may be invalid: nothing happens), applies it and fills *scales.
void SetPanelDimensions(int fileHandle, PanelScales* scales);
// Fonts of all controls of all panels; scales may be null (every factor 1.0).
void SetTextAppearancesAllPanels(const PanelScales* scales);
void SetTextAppearances(int panel, double factor);
// Panel callback: on commit writes the panel-size file from the present panel sizes. Returns 0.
int GetPanelDimension(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
// Writes one panel's line; re-centres the panel when it reaches beyond the left/upper edge or does not fit.
void WritePanelsizeToFile(int panel, const std::string& code, int fileHandle);
