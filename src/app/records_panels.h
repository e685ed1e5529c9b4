// Shows in the panels what became of the device, settings, conversion and working-point records:
// the records know no panel, so whoever initialises, reads or converts them calls these after.
#pragma once

#include <string>

#include "model/workpoint.h"

// After the settings went back to their defaults for a new problem (InitialiseInputParameters,
// InitialiseParameterset2): the remarks of a new problem, the numerical and N(W) panels of the
// default settings, and the cell panel without grading information.
void ShowNewSettings();
// After the convergence settings went back to their defaults.
void ShowConvergenceDefaults();
// After a cell definition was initialised, as a definition file is read: no grading information
// until a calculation.
void ShowCellDefinitionInitialised();
// After the committed cell was freed: the layer editor's metastable controls hidden.
void ShowCellDefinitionFreed();
// After parameterset2_to_1: the action panel's metastable control and the N(W) sheet table.
void ShowConvertedCell();

// After the absorption of a new calculation: the cell panel offers the overview of its graded
// variables (shown in the window, or saved to a file).
void ReadyGradingView();

// The file names the action panel shows for the working point (problem, spectrum, generation).
WorkPointFileNames ShownWorkPointFileNames();
// Initialises a working point from the files the action panel shows; the panel then shows the
// defaults that replace files not found.
void InitialiseShownWorkPoint(WorkPoint& workPoint);
// Shows the problem's name in the action panel.
void ShowProblemName(const std::string& name);
