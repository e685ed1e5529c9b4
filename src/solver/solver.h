// VORNA - one-dimensional thin-film device simulator
#pragma once

// What other folders may call of the steady-state solver: the records, parameter set 3 and
// its scales, the calculation variables and their copies, the initial mesh, the interval
// coefficients, the Poisson iteration, clamping, and the entry points (equilibrium, restore).

#include "solver/bernoulli.h"
#include "solver/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/clamping.h"
#include "solver/initial_mesh.h"
#include "solver/normalisation.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/solver_settings.h"
#include "solver/steady_state.h"
