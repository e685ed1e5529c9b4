// Must not compile: the problem files stand below the application
#include "app/runstate.h"
