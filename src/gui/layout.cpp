/*
 * Turns a list of control descriptions into rectangles and a content size, working from its
 * arguments alone. Two passes go over the same list: the first places the positioned items and
 * records their lowest edge, the second flows the rest in rows starting below that edge. Both
 * write by item index, so results stay in input order, and both take from DefaultSize the
 * dimensions an item leaves at zero. A last sweep over the rectangles gives the content size.
 */
#include "gui/layout.h"

#include <algorithm>

namespace gui {

Rect DefaultSize(CtrlKind kind, bool wide) {
    switch (kind) {
    case CtrlKind::Graph: return {0, 0, 380, 280};
    case CtrlKind::Table: return {0, 0, 380, 170};
    case CtrlKind::TextBox: return {0, 0, 380, 110};
    case CtrlKind::Tree: return {0, 0, 260, 200};
    case CtrlKind::ListBox: return {0, 0, 200, 130};
    case CtrlKind::Numeric:
    case CtrlKind::Ring: return {0, 0, 180, 50};
    case CtrlKind::String: return {0, 0, wide ? 380 : 180, 50};
    case CtrlKind::CommandButton:
    case CtrlKind::PictureButton:
    case CtrlKind::ToggleButton: return {0, 0, 180, 30};
    case CtrlKind::CheckBox:
    case CtrlKind::BinarySwitch:
    case CtrlKind::Led: return {0, 0, 180, 26};
    case CtrlKind::TextMessage: return {0, 0, 180, 24};
    case CtrlKind::Picture:
    case CtrlKind::Canvas: return {0, 0, 120, 90};
    case CtrlKind::Decoration: return {0, 0, 0, 6};   // a separator across the panel
    case CtrlKind::Timer: return {0, 0, 0, 0};
    }
    return {0, 0, 180, 30};
}

LayoutResult LayOutControls(const std::vector<LayoutItem>& items, int panelWidth, int panelHeight) {
    (void)panelHeight;
    LayoutResult out;
    out.rects.resize(items.size());
    const int width = std::max(panelWidth, 240);
    int positionedBottom = 0;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& it = items[i];
        if (!it.positioned) continue;
        Rect d = DefaultSize(it.kind, it.wide);
        // Negative coordinates are pulled to the panel's edge; the floor of 20 keeps a kind whose
        // default width is 0, such as a decoration, from getting an empty width.
        Rect r{std::max(0, it.left), std::max(0, it.top), it.width > 0 ? it.width : std::max(d.width, 20),
               it.height > 0 ? it.height : d.height};
        out.rects[i] = r;
        positionedBottom = std::max(positionedBottom, r.bottom());
    }

    // Unpositioned controls flow in file order below the positioned ones.
    const int usable = width - 2 * kLayoutMargin;
    int x = kLayoutMargin;
    int y = positionedBottom > 0 ? positionedBottom + kLayoutSpacing : kLayoutMargin;
    int rowHeight = 0;
    auto newRow = [&] {
        // An empty row adds no height, so two separators in a row do not leave an extra gap.
        if (rowHeight > 0) y += rowHeight + kLayoutSpacing;
        x = kLayoutMargin;
        rowHeight = 0;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        const LayoutItem& it = items[i];
        if (it.positioned) continue;
        Rect d = DefaultSize(it.kind, it.wide);
        int w = it.width > 0 ? it.width : std::max(d.width, it.minWidth);
        int h = it.height > 0 ? it.height : d.height;
        if (it.kind == CtrlKind::Timer || it.hidden) {
            out.rects[i] = {x, y, 0, 0};
            continue;
        }
        if (it.kind == CtrlKind::Decoration && it.width <= 0) {
            // A decoration without a place separates the controls before it from those after it.
            newRow();
            out.rects[i] = {kLayoutMargin, y, usable, h};
            y += h + kLayoutSpacing;
            continue;
        }
        w = std::min(w, usable);
        // With a panel width of 400 and controls 180 wide, the second starts at 198 and ends at
        // 378, within 390; the third would start at 386, so it wraps. The first test keeps a
        // control as wide as the row from wrapping again.
        if (x > kLayoutMargin && x + w > width - kLayoutMargin) newRow();
        out.rects[i] = {x, y, w, h};
        x += w + kLayoutSpacing;
        rowHeight = std::max(rowHeight, h);
    }
    newRow();
    int bottom = 0, right = 0;
    for (const Rect& r : out.rects) {
        bottom = std::max(bottom, r.bottom());
        right = std::max(right, r.right());
    }
    // With no items both maxima stay 0 and the minimum size of 240 by 60 results.
    out.width = std::max(right + kLayoutMargin, kMinContentWidth);
    out.height = std::max(bottom + kLayoutMargin, kMinContentHeight);
    return out;
}

}  // namespace gui
