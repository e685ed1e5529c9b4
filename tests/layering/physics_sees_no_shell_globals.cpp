// Must not compile: the numerical core reads no global of the shell
#include "model/globals.h"
