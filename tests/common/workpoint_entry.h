// A value typed into a working-point control as a user would, dimmed or not: the control takes the
// value and its commit callback puts it into the working point's record.
#pragma once

#include "platform/ui.h"

template <class Value>
void EnterWorkPointValue(int panel, int control, Value value)
{
    SetCtrlVal(panel, control, value);
    CtrlCallback callback = nullptr;
    void* data = nullptr;
    if (GetCtrlCallback(panel, control, &callback, &data) >= 0 && callback)
        callback(panel, control, EVENT_COMMIT, data, 0, 0);
}
