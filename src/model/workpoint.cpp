#include "model/workpoint.h"

WorkPoint wp;
WorkPoint secondwp;
WorkPoint wp_vorig;
WorkPointPanelHooks workPointPanelHooks;

void InitialiseWorkPoint(WorkPoint& workPoint) {}
