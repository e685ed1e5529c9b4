#include "model/nwsettings.h"
#include "model/globals.h"

NWSettings NW;
