/*
 * Adds controls to a panel's control list and takes them out again; both calls go through
 * BuiltPanel, so the panel's declared controls are in the list before an identifier is chosen or
 * looked up.
 */
#include "platform/ui_runtimectrl.h"

#include <algorithm>

#include "platform/ui_internal.h"

using namespace uimodel;

int NewCtrl(int panel, CtrlKind kind, const std::string& label, int top, int left) {
    Panel* p = BuiltPanel(panel);
    if (p == nullptr) return UIE_InvalidPanel;
    int id = 1;
    // One above the highest identifier present: 2 and 7 give 8, and a panel without controls gives
    // 1. Once the highest control is discarded, its number can be given out again.
    for (const Control& c : p->controls) id = std::max(id, c.id + 1);
    Control c;
    c.id = id;
    c.name = "RUNTIME_" + std::to_string(id);
    c.kind = kind;
    c.type = (kind == CtrlKind::TextMessage || kind == CtrlKind::TextBox || kind == CtrlKind::String)
                 ? DataType::String
             : (kind == CtrlKind::Numeric) ? DataType::Double
                                           : DataType::Int;
    auto A = [](CtrlAttr a) { return static_cast<int>(a); };
    c.attrs[A(CtrlAttr::LabelText)] = label;
    c.attrs[A(CtrlAttr::Visible)] = 1;
    c.attrs[A(CtrlAttr::Dimmed)] = 0;
    c.attrs[A(CtrlAttr::CtrlMode)] =
        (kind == CtrlKind::TextMessage || kind == CtrlKind::Decoration) ? CTRL_MODE_INDICATOR : CTRL_MODE_HOT;
    c.attrs[A(CtrlAttr::Top)] = top;
    c.attrs[A(CtrlAttr::Left)] = left;
    SetDefaultLook(c);
    // The variant must hold the alternative that matches the data type, so 0 and 0.0 are not
    // interchangeable here.
    if (c.type == DataType::String) c.value = std::string();
    else if (c.type == DataType::Int) c.value = 0;
    else c.value = 0.0;
    c.defaultValue = c.value;
    p->controls.push_back(std::move(c));
    return id;
}

int DiscardCtrl(int panel, int control) {
    Panel* p = BuiltPanel(panel);
    if (p == nullptr) return UIE_InvalidPanel;
    auto it = std::find_if(p->controls.begin(), p->controls.end(),
                           [control](const Control& c) { return c.id == control; });
    if (it == p->controls.end()) return UIE_InvalidControl;
    // Later controls move down one place, so pointers to them taken earlier no longer hold.
    p->controls.erase(it);
    return 0;
}
