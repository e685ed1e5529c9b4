// Must not compile: the application stands below the script language
#include "script/script.h"
