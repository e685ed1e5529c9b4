/*
 * Defines the run state that the calculation sequence shares with the shell, and the check that
 * refuses actions during a calculation.
 */
#include "app/runstate.h"

#include <string>

#include "model/errors.h"
#include "platform/ui.h"

int Calculationmode = 0;
int workpointFromPreviousBatch = 0;
int pausestatus = 0;
SimulationNumbers simulationNumbers;

// calculate raises this before use, so the first mode 0 pass takes colour 1; 15 wraps to 1,
// skipping white.
int kleurindex = 0;

RunOutcome runOutcome;
int cvbezig = 0;
int ipmode = 0;

int MIS_mode = 0;
int secondGeneration_Mode = 0;
int CalculationInProgress = 0;
// Declared with the script subsystem, which sets it.
int QuitScriptMode = 0;

// This only reports: the caller itself must give up its action on 1.
int RefuseWhileCalculating(const char* action)
{
    if (!CalculationInProgress) return 0;
    VORNAErrorMessage("Calculation in progress",
                      std::string(action) + " is not possible while a calculation runs.\n"
                                            "Continue or stop the calculation first.");
    return 1;
}
