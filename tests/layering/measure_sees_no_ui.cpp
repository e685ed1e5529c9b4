// Must not compile: the measurements draw nothing
#include "platform/ui.h"
