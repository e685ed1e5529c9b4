// What other folders may call of the simulated measurements: the solar-cell parameters of a
// curve, the list of simulated I-V curves on the I-V panel, the I-V sweep with the currents of
// a bias point and the storing of its curve, the hooks through which the sweeps reach the
// calculation control and the DC solver, and the settings of the Mott-Schottky analysis.
#pragma once

#include "measure/ivcurve.h"
#include "measure/ivlist.h"
#include "measure/ivparameters.h"
#include "measure/ivsweep.h"
#include "measure/nwsettings.h"
#include "measure/pointcurrents.h"
#include "measure/solarcell.h"
#include "measure/sweephooks.h"
