// Must not compile: the measurements store and draw no results
#include "results/currents.h"
