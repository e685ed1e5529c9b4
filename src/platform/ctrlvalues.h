// Reading a numeric control as a plain value, for code that reads many controls in a row.
#pragma once

#include <cmath>

#include "platform/ui.h"

// The control's value in the type asked for; 0 when the control gives no value of that type.
inline int CtrlInt(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}
inline double CtrlReal(int panel, int control)
{
    double v = 0.0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// The same for a control that may hold either numeric type: a value of the other type is taken over
// (rounded to the nearest whole number for an int).
inline double AnyCtrlReal(int panel, int control)
{
    double v = 0.0;
    if (GetCtrlVal(panel, control, &v) < 0) {
        int i = 0;
        if (GetCtrlVal(panel, control, &i) >= 0) v = i;
    }
    return v;
}
inline int AnyCtrlInt(int panel, int control)
{
    int v = 0;
    if (GetCtrlVal(panel, control, &v) < 0) {
        double d = 0.0;
        if (GetCtrlVal(panel, control, &d) >= 0 && std::isfinite(d)) v = static_cast<int>(std::lround(d));
    }
    return v;
}
