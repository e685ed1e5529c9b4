// The run status in the status lines of the action, energy-band and ac panels, and the illumination
// labels of the last calculation.
#pragma once

#include "platform/ui.h"

// 0 "OK", 1 "...calculating...", 2 "PAUSE", 3 "Set Problem", 4 unfound files (red, operable status box),
// 5 "FAILED: no convergence" (red), 6 "STOPPED", any other code "Status unknown" (red). Drawn before it
// returns.
// Within a run (CalculationInProgress), after "FAILED" or "STOPPED" a later code 0 shows that outcome again
// instead of "OK", so the status says how the run ended.
void StatusMessage(int code);
// A run starts: the outcome of the one before no longer holds.
void StartRunStatus();
// Marks the graphs of the energy-band panel as showing a state that is not the one the last stage asked
// for (a stage failed: they keep the last solved state), or takes the mark away once a stage is solved.
void MarkBandGraphsSolved(bool solved);
// The mark a graph title carries while MarkBandGraphsSolved(false) holds.
extern const char* const kNotSolvedMark;
// Labels the energy-band panel (and, for the C-V and C-f panels, the ac panel) with the light of the
// last calculation, and the last-curve label of a result panel; panel 0 labels no result panel.
void IlluminationMessage(int panel, int dark);


// The progress line: the PROGRESS control of the energy-band and of the ac panel, energy-band panel first.
void ProgressText(const std::string& text);
// The progress line that gives the outcome of a stage (solved, failed, stopped): shown as ProgressText,
// and on the console a line of its own.
void StageText(const std::string& text);

// The console of a run nobody watches: what the panels would show goes to standard output instead, one
// line for every stage that ends and one progress line per sweep. On a terminal the line of the stage or
// sweep under way stands on the screen and is rewritten in place; into a file or a pipe only finished
// lines are written. Off by default (the program turns it on where no user sees the panels); turning it
// off wipes a line left under way.
void SetConsoleReport(bool on);
// The progress line of a sweep on the console (nothing on the panels); `done` when the sweep has ended.
void SweepConsoleLine(const std::string& text, bool done);
