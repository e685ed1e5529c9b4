// Connects the device, settings, conversion and working-point records to the panels: the
// start-up sequence installs these hooks once the panels are loaded. Without them (headless
// tests) the records work on their own and touch no panel.
#pragma once

void InstallRecordPanelHooks();

// After the absorption of a new calculation: the cell panel offers the overview of its graded
// variables (shown in the window, or saved to a file).
void ReadyGradingView();
