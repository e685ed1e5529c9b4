// What other folders may call of the simulated measurements: the solar-cell parameters of a
// curve, the I-V sweep with the currents of a bias point, and the control and solver interfaces
// through which a sweep is run.
#pragma once

#include "measure/ivparameters.h"
#include "measure/ivsweep.h"
#include "measure/pointcurrents.h"
#include "measure/sweephooks.h"
#include "model/nwsettings.h"
#include "model/solarcell.h"
