// What a person reads off text boxes and indicator lights as they open panels by hand: on Qt's offscreen
// platform with the shipped CdTe cell, every step a click on the widgets the front end made, the modal waits
// answered by a hand acting from a timer.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <functional>
#include <ostream>
#include <string>

#include "absorber_editor.h"
#include "hand.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

// What a text box shows: its first visible line and whether the box has more lines than it can show.
struct BoxView {
    int firstLine = -1;      // the scroll position, in lines
    bool scrolls = false;    // the text is longer than the box
    QString text;
};

BoxView Look(int panel, int control)
{
    BoxView v;
    auto* box = Field<QPlainTextEdit>(panel, control);
    if (!box) return v;
    v.firstLine = box->verticalScrollBar()->value();
    v.scrolls = box->verticalScrollBar()->maximum() > 0;
    v.text = box->toPlainText();
    return v;
}

struct BoxCase {
    const char* name;
    const char* firstWords;                      // what the box's first line begins with
    std::function<void(Hand&)> reach;            // the clicks that bring the box on the screen
    std::function<int()> panel;
    int control;
    std::function<void(Hand&)> leave;            // the clicks that close what was opened
};

void PrintTo(const BoxCase& c, std::ostream* os) { *os << c.name; }

class TextBoxes : public AbsorberEditor, public ::testing::WithParamInterface<BoxCase> {};

// A box filled as its panel opens shows its text from the first line, where the text says what it is
// about ("Defect 1" and its charge type above its lifetimes; the cell's remarks open with the file's
// header), even when the text is longer than the box: a box opened scrolled to its end hides that.
TEST_P(TextBoxes, ABoxFilledAsItsPanelOpensShowsItsFirstLine)
{
    const BoxCase& c = GetParam();
    BoxView seen;
    Hand hand;
    c.reach(hand);
    hand.then("read the box", [&] { return Shown(c.panel()) && Field(c.panel(), c.control) != nullptr; },
              [&] { seen = Look(c.panel(), c.control); });
    c.leave(hand);
    hand.then("cancel the cell",
              [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_TRUE(seen.text.startsWith(c.firstWords)) << seen.text.toStdString();
    EXPECT_TRUE(seen.scrolls) << "the text fits the box, so it shows the fault in no case";
    EXPECT_EQ(seen.firstLine, 0) << "the box opens scrolled down and hides: " << seen.text.toStdString();
}

void Nothing(Hand&) {}

void OpenTheAbsorber(Hand& hand)
{
    hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
}

void CancelTheAbsorber(Hand& hand)
{
    hand.then("cancel the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
}

INSTANTIATE_TEST_SUITE_P(
    OpenedByHand, TextBoxes,
    ::testing::Values(
        BoxCase{"CellRemarks", "VORNA 3.3.03 Problem definition file", Nothing, [] { return PanelHandle(PanelId::cell); }, PANEL_CELL_USERREMARKS,
                Nothing},
        BoxCase{"AbsorberDefectSummary", "Defect 1", OpenTheAbsorber, [] { return PanelHandle(PanelId::layerdef); },
                PANEL_LAYERDEF_SUMMARY1, CancelTheAbsorber}),
    [](const ::testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
