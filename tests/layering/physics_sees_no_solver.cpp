// Must not compile: physics stands below the solver
#include "solver/dc_driver.h"
