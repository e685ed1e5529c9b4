// Placement of the controls of a panel window.
//
// A control with a position in the panel file (or set from code) keeps it; the others are laid out in the
// order of the panel file, left to right in rows that wrap at the panel width, below the positioned ones,
// each in a size that suits its kind. The result is fixed when the window is built: a control that is
// hidden later keeps its place, as on a drawn panel.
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
};

struct LayoutResult {
    std::vector<Rect> rects;   // one per item, same order
    int width = 0, height = 0; // size of the panel content
};

// Size a control of this kind takes when the panel file gives none (caption included).
Rect DefaultSize(CtrlKind kind, bool wide);

// panelWidth / panelHeight: the panel's own size; the content grows beyond it when the controls need room.
LayoutResult LayOutControls(const std::vector<LayoutItem>& items, int panelWidth, int panelHeight);

constexpr int kLayoutMargin = 10;
constexpr int kLayoutSpacing = 8;

}  // namespace gui
