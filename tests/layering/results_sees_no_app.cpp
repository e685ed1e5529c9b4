// Must not compile: result displays stand below the application
#include "app/runstate.h"
