// Must not compile: device records stand below the measurements
#include "measure/ivsweep.h"
