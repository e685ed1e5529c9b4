#include "app/actionsweeps.h"

ActionSweeps actie;
