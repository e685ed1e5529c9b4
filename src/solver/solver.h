// VORNA - one-dimensional thin-film device simulator
#pragma once

// What other folders may call of the steady-state solver: the records, parameter set 3 and
// its scales, the calculation variables and their copies, the initial mesh, the interval
// coefficients, the Poisson iteration, clamping, the continuity equations, the block solvers and
// coupled loops, the DC driver, and the entry points (equilibrium, solve under bias and light,
// voltage stepping, restore).

#include "solver/bernoulli.h"
#include "solver/bias_span.h"
#include "solver/block_solvers.h"
#include "model/calcrecords.h"
#include "solver/calcvars.h"
#include "solver/clamping.h"
#include "solver/continuity.h"
#include "solver/coupled_iteration.h"
#include "solver/dc_driver.h"
#include "solver/initial_mesh.h"
#include "solver/normalisation.h"
#include "solver/offsets.h"
#include "solver/poisson_iteration.h"
#include "solver/psivar.h"
#include "solver/solver_settings.h"
#include "solver/sparse_list.h"
#include "solver/steady_state.h"
#include "solver/voltage_stepping.h"
