#include "results/curvesources.h"

CurveSourceHooks curveSourceHooks;

int measurement_graph_duplicated = 0;
int duplicatecontrol = -1;
int originalpanelh = 0;
int originalcontrol = 0;
