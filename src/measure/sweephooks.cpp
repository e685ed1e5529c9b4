#include "measure/sweephooks.h"

#include "results/refresh.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"

SweepControlHooks sweepControlHooks;

SweepSolverHooks sweepSolverHooks = {
    volgende_iv_punt,
    ReorderVoltagesAroundStartVoltage,
    ReturnToAKnownStartingPoint,
    update_eb_panel,
};
