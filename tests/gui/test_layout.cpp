// Placement of controls on a panel window: positions from the panel file are kept, the rest flow in file
// order without overlapping and within the panel's width.
#include <gtest/gtest.h>

#include <vector>

#include "gui/layout.h"

namespace {

using gui::LayoutItem;
using gui::Rect;

bool Overlap(const Rect& a, const Rect& b) {
    return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

LayoutItem Item(CtrlKind kind) {
    LayoutItem it;
    it.kind = kind;
    return it;
}

TEST(LayoutTest, UnpositionedControlsFlowInFileOrderWithoutOverlap) {
    std::vector<LayoutItem> items;
    const CtrlKind kinds[] = {CtrlKind::TextBox, CtrlKind::Numeric, CtrlKind::Numeric, CtrlKind::Ring,
                              CtrlKind::Graph,   CtrlKind::Graph,   CtrlKind::Graph,   CtrlKind::CommandButton,
                              CtrlKind::CheckBox, CtrlKind::Table,  CtrlKind::Tree,    CtrlKind::ListBox,
                              CtrlKind::TextMessage, CtrlKind::Led, CtrlKind::ToggleButton, CtrlKind::String};
    for (CtrlKind k : kinds) items.push_back(Item(k));
    const int width = 800;
    gui::LayoutResult r = gui::LayOutControls(items, width, 600);
    ASSERT_EQ(r.rects.size(), items.size());
    for (std::size_t i = 0; i < r.rects.size(); ++i) {
        EXPECT_GT(r.rects[i].width, 0) << i;
        EXPECT_GT(r.rects[i].height, 0) << i;
        EXPECT_LE(r.rects[i].right(), width - gui::kLayoutMargin) << i;
        EXPECT_LE(r.rects[i].bottom(), r.height) << i;
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_FALSE(Overlap(r.rects[i], r.rects[j])) << i << " and " << j;
            // File order: a later control is on a later row, or further right on the same row.
            bool later = r.rects[i].top >= r.rects[j].bottom() ||
                         (r.rects[i].top < r.rects[j].bottom() && r.rects[i].left >= r.rects[j].right());
            EXPECT_TRUE(later) << i << " after " << j;
        }
    }
    // Three graphs of 380 px do not fit in one row of 800 px.
    EXPECT_GT(r.rects[6].top, r.rects[4].top);
}

TEST(LayoutTest, PositionedControlsKeepTheirPlaceAndTheRestGoesBelow) {
    std::vector<LayoutItem> items{Item(CtrlKind::Numeric), Item(CtrlKind::Graph), Item(CtrlKind::CommandButton)};
    items[1].positioned = true;
    items[1].top = 40;
    items[1].left = 300;
    items[1].width = 450;
    items[1].height = 500;   // reaches below the panel's own height
    gui::LayoutResult r = gui::LayOutControls(items, 800, 400);
    EXPECT_EQ(r.rects[1].left, 300);
    EXPECT_EQ(r.rects[1].top, 40);
    EXPECT_EQ(r.rects[1].width, 450);
    EXPECT_EQ(r.rects[1].height, 500);
    EXPECT_GE(r.rects[0].top, 540);
    EXPECT_GE(r.rects[2].top, 540);
    EXPECT_GE(r.height, r.rects[2].bottom());   // the content grows beyond the panel height
}

TEST(LayoutTest, DecorationSeparatesRowsAndWideControlsAreCutToThePanel) {
    std::vector<LayoutItem> items{Item(CtrlKind::Numeric), Item(CtrlKind::Decoration), Item(CtrlKind::Numeric),
                                  Item(CtrlKind::Table)};
    items[3].width = 2000;
    gui::LayoutResult r = gui::LayOutControls(items, 600, 300);
    EXPECT_GE(r.rects[1].top, r.rects[0].bottom());
    EXPECT_GE(r.rects[2].top, r.rects[1].bottom());
    EXPECT_EQ(r.rects[2].left, gui::kLayoutMargin);
    EXPECT_LE(r.rects[3].right(), 600 - gui::kLayoutMargin);
}

// The flow gives a control at least the width its texts need, a hidden one no room, and the content is as
// large as the controls it holds rather than the panel's own size.
TEST(LayoutTest, FlowMakesRoomForTextsSkipsHiddenControlsAndSizesTheContentToThem) {
    std::vector<LayoutItem> items{Item(CtrlKind::CommandButton), Item(CtrlKind::Numeric), Item(CtrlKind::Numeric)};
    items[0].minWidth = 300;
    items[1].hidden = true;
    gui::LayoutResult r = gui::LayOutControls(items, 800, 600);
    EXPECT_EQ(r.rects[0].width, 300);
    EXPECT_EQ(r.rects[1].width, 0);
    EXPECT_EQ(r.rects[2].left, r.rects[0].right() + gui::kLayoutSpacing) << "the hidden control leaves no hole";
    EXPECT_EQ(r.width, r.rects[2].right() + gui::kLayoutMargin);
    EXPECT_EQ(r.height, r.rects[2].bottom() + gui::kLayoutMargin);
    EXPECT_LT(r.height, 600) << "a few controls make a small window";
}

}  // namespace
