// Must not compile: the solver reads no panel handle
#include "app/panels.h"
