#include "measure/sweephooks.h"

#include "solver/currents.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

SweepSolver DcSweepSolver()
{
    return SweepSolver{volgende_iv_punt, ReorderVoltagesAroundStartVoltage, ReturnToAKnownStartingPoint,
                       ExtractCurrentProfiles};
}
