#include "measure/nwsettings.h"

NWSettings NW;
