#include "measure/sweephooks.h"

#include "solver/currents.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

SweepSolver DcSweepSolver()
{
    // A sweep restores states that were solved under the same light, whose inputs were read then.
    auto restore = [](CalculationVariables& cv, const CalculationVariables& known, int light) {
        ReturnToAKnownStartingPoint(cv, known, light);
    };
    return SweepSolver{volgende_iv_punt, ReorderVoltagesAroundStartVoltage, restore, ExtractCurrentProfiles};
}
