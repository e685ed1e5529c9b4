#include "results/curvesources.h"

CurveSourceHooks curveSourceHooks;

MeasurementGraphCopy fitGraphCopy;
