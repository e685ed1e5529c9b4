// Placement of the controls of a panel window.
//
// A control with a position in the panel file (or set from code) keeps it; the others are laid out in the
// order of the panel file, left to right in rows that wrap at the panel width, below the positioned ones,
// each in a size that suits its kind and at least as wide as its texts; hidden ones take no room. The front
// end lays the panel out again when such a control is shown or hidden.
#pragma once

#include <vector>

#include "platform/ui.h"

namespace gui {

struct Rect {
    int left = 0, top = 0, width = 0, height = 0;
    int right() const { return left + width; }
    int bottom() const { return top + height; }
};

struct LayoutItem {
    CtrlKind kind = CtrlKind::Numeric;
    bool positioned = false;   // top/left given
    int top = 0, left = 0;
    int width = 0, height = 0;  // 0: the size of its kind
    bool wide = false;          // string controls meant for long texts (file paths)
    bool hidden = false;        // an unpositioned hidden control takes no room in the flow
    int minWidth = 0;           // the width its texts need (label, button text, unit), 0 when unknown
};

struct LayoutResult {
    std::vector<Rect> rects;   // one per item, same order
    int width = 0, height = 0; // size of the panel content
};

// Size a control of this kind takes when the panel file gives none (caption included).
Rect DefaultSize(CtrlKind kind, bool wide);

// panelWidth: the width at which the flow of unpositioned controls wraps. The content is as large as the
// controls it holds (with a margin), not as the panel's own size.
LayoutResult LayOutControls(const std::vector<LayoutItem>& items, int panelWidth, int panelHeight);

constexpr int kLayoutMargin = 10;
constexpr int kLayoutSpacing = 8;
constexpr int kMinContentWidth = 240;    // a panel with few controls still opens as a usable window
constexpr int kMinContentHeight = 60;

}  // namespace gui
