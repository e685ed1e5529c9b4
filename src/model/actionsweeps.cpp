/*
 * Holds the one global set of sweep settings, all starting at zero.
 */
#include "model/actionsweeps.h"
#include "model/globals.h"

ActionSweeps actie;
