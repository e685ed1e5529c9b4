#include "app/runstate.h"

#include <string>

#include "model/errors.h"
#include "platform/ui.h"

int Calculationmode = 0;
int workpointFromPreviousBatch = 0;
int pausestatus = 0;
int SingleShotSimulationNumber = 0, BatchSimulationNumber = 0, CurveFitSimulationNumber = 0;

std::array<int, 16> kleur{};
int kleurindex = 0;
int gradingcolorindex = 0;
int WARNING_COLOR = 0, VERY_LT_GRAY = 0, LT_LT_GRAY = 0;

int ShortCircuitConvergenceFailure = 1, WorkPointConvergenceFailure = 1, FirstIVPointConvergenceFailure = 1,
    FirstCVPointConvergenceFailure = 1, CVConvergenceFailure = 1,
    CfConvergenceFailure = 1, QEConvergenceFailure = 1;
int cvbezig = 0;
int issueMeshWarning = 0;
double JShortCircuit = 0.0, JWorkingPoint = 0.0;
int ipmode = 0;

int MIS_mode = 0;
int secondGeneration_Mode = 0;
int CalculationInProgress = 0;
// Declared with the script subsystem, which sets it.
int QuitScriptMode = 0;

void FillColourTable()
{
    kleur = {0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x800000,
             0x000080, 0x008000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0x000000};
    WARNING_COLOR = MakeColor(255, 192, 255);
    VERY_LT_GRAY = MakeColor(240, 240, 240);
    LT_LT_GRAY = MakeColor(210, 210, 210);
}

int RefuseWhileCalculating(const char* action)
{
    if (!CalculationInProgress) return 0;
    VORNAErrorMessage("Calculation in progress",
                      std::string(action) + " is not possible while a calculation runs.\n"
                                            "Continue or stop the calculation first.");
    return 1;
}
