// Must compile: the measurements step the solver and read the device records.
#include "measure/ivsweep.h"
#include "model/calcrecords.h"
#include "solver/steady_state.h"
