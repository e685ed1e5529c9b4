/*
 * Defines the shared curve hooks, initially unset, and the initially inactive graph copy.
 */
#include "results/curvesources.h"

#include "panel_ids.h"

CurveSourceHooks curveSourceHooks;

MeasurementGraphCopy fitGraphCopy;

int CurveFitGraph() { return fitGraphCopy.duplicated ? fitGraphCopy.control : PANEL_CURVEFITPLOT_RESULTSGRAPH; }
