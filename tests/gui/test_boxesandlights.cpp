// What a person reads off text boxes and indicator lights as they open panels by hand: on Qt's offscreen
// platform with the shipped CdTe cell, every step a click on the widgets the front end made, the modal waits
// answered by a hand acting from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <functional>
#include <ostream>
#include <qcustomplot.h>
#include <string>
#include <vector>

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

// The view of the graded quantities after a calculation: the densities are drawn on a logarithmic axis, and
// the "log" switch and the light "logarithmic y axis" say so; a flip of the switch makes the axis linear and
// puts both out. A switch that shows off over a logarithmic axis, or a light left on over a linear one,
// tells the user the opposite of what they see.
TEST_F(AbsorberEditor, TheGradingViewsLogSwitchAndLightFollowTheAxis)
{
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
    Settle();
    if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    Settle();
    const int view = PanelHandle(PanelId::viewgrading);
    struct Reading {
        bool axisLog = false, switchOn = false;
        int light = -1;
    };
    const auto read = [view] {
        Reading r;
        auto* plot = Field<QCustomPlot>(view, PANEL_VIEWGRADING_GRADINGGRAPH);
        auto* log = Field<QAbstractButton>(view, PANEL_VIEWGRADING_LOGGRADING);
        if (plot) r.axisLog = plot->yAxis->scaleType() == QCPAxis::stLogarithmic;
        if (log) r.switchOn = log->isChecked();
        GetCtrlVal(view, PANEL_VIEWGRADING_LOGINDICATOR, &r.light);
        return r;
    };
    Reading densities, flipped;
    Hand hand;
    hand.then("open the view of the grading", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_A); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_A); });
    hand.then("show the densities", [view] { return Usable(view, PANEL_VIEWGRADING_DENSITIES); }, [&] {
        Click(view, PANEL_VIEWGRADING_DENSITIES);
        densities = read();
        Click(view, PANEL_VIEWGRADING_LOGGRADING);
        flipped = read();
        Click(view, PANEL_VIEWGRADING_CLOSE);
    });
    hand.then("cancel the cell", [view] { return !Shown(view) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_TRUE(densities.axisLog) << "the densities are drawn on a logarithmic axis";
    EXPECT_TRUE(densities.switchOn) << "the log switch shows off over a logarithmic axis";
    EXPECT_EQ(densities.light, 1);
    ASSERT_FALSE(flipped.axisLog) << "the switch's flip makes the axis linear";
    EXPECT_FALSE(flipped.switchOn);
    EXPECT_EQ(flipped.light, 0) << "the light says logarithmic over a linear axis";
}

// Every lin/log switch of the result panels, as the panel first shows after a calculation, says what its
// axis is: a switch that shows off over a logarithmic axis makes its first click do nothing, and then
// says the opposite of the axis. The switch's click makes its axis the other way.
struct AxisSwitch {
    int switchControl;
    int graph;
    bool xAxis;   // else the y axis
};
struct ResultPanel {
    const char* name;
    PanelId id;
    int opener;   // the action panel's button that shows it
    std::vector<AxisSwitch> switches;
};

class ResultPanels : public ShippedCellByHand<FrontEndTest> {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartOnTheShippedCell({"results"});
    }
};

bool Logarithmic(int panel, const AxisSwitch& s)
{
    auto* plot = Field<QCustomPlot>(panel, s.graph);
    if (!plot) return false;
    return (s.xAxis ? plot->xAxis : plot->yAxis)->scaleType() == QCPAxis::stLogarithmic;
}

TEST_F(ResultPanels, EveryLinLogSwitchShowsItsAxisAndTurnsIt)
{
    // Every sweep, of a few points each.
    const int a = PanelHandle(PanelId::actie);
    Type(a, PANEL_ACTIE_IV_STOP, "0.5");
    Type(a, PANEL_ACTIE_IV_STEP, "0.25");
    for (int on : {PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON, PANEL_ACTIE_QE_ON})
        if (!Field<QAbstractButton>(a, on)->isChecked()) Click(a, on);
    Type(a, PANEL_ACTIE_CV_START, "-0.5");
    Type(a, PANEL_ACTIE_CV_STOP, "0");
    Type(a, PANEL_ACTIE_CV_STEP, "0.25");
    Type(a, PANEL_ACTIE_CF_START, "1000");
    Type(a, PANEL_ACTIE_CF_STOP, "100000");
    Type(a, PANEL_ACTIE_CF_PERDECADE, "1");
    Type(a, PANEL_ACTIE_QE_START, "400");
    Type(a, PANEL_ACTIE_QE_STOP, "800");
    Type(a, PANEL_ACTIE_QE_STEP, "200");
    Click(a, PANEL_ACTIE_SINGLESHOT);
    Settle();
    const std::vector<ResultPanel> panels = {
        {"energy bands", PanelId::eb, PANEL_ACTIE_OPENEB,
         {{PANEL_EB_LOGDENSITY, PANEL_EB_DENSITYGRAPH, false}, {PANEL_EB_LOGCURRENT, PANEL_EB_CURRENTGRAPH, false},
          {PANEL_EB_FTLOG, PANEL_EB_FTGRAPH, false}}},
        {"I-V", PanelId::iv, PANEL_ACTIE_OPENIV,
         {{PANEL_IV_LOGJ, PANEL_IV_JVGRAPH, false}, {PANEL_IV_LOGV, PANEL_IV_JVGRAPH, true},
          {PANEL_IV_LOGREC, PANEL_IV_IVGRAPH, false}}},
        {"C-V", PanelId::cv, PANEL_ACTIE_OPENCV,
         {{PANEL_CV_LOGVC, PANEL_CV_CAPACITANCEGRAPH, true}, {PANEL_CV_LOGC, PANEL_CV_CAPACITANCEGRAPH, false},
          {PANEL_CV_LOGVG, PANEL_CV_CONDUCTANCEGRAPH, true}, {PANEL_CV_LOGG, PANEL_CV_CONDUCTANCEGRAPH, false},
          {PANEL_CV_LOGN, PANEL_CV_DOPINGGRAPH, false}}},
        {"C-f", PanelId::cf, PANEL_ACTIE_OPENCF,
         {{PANEL_CF_LOGC, PANEL_CF_CAPACITANCEGRAPH, false}, {PANEL_CF_LOGG, PANEL_CF_CONDUCTANCEGRAPH, false}}},
        {"QE", PanelId::qe, PANEL_ACTIE_OPENQE, {{PANEL_QE_LOGQE, PANEL_QE_QEGRAPH, false}}},
        {"ac energy bands", PanelId::ac, PANEL_ACTIE_OPENAC,
         {{PANEL_AC_LOGCURRENT, PANEL_AC_CURRENTAMPLITUDEGRAPH, false},
          {PANEL_AC_LOGPOTENTIAL, PANEL_AC_POTENTIALAMPLITUDEGRAPH, false}}},
        {"generation-recombination", PanelId::generation, PANEL_ACTIE_OPENGEN,
         {{PANEL_GENERATION_PROFILELOG, PANEL_GENERATION_PROFILEGRAPH, false},
          {PANEL_GENERATION_FTLOG, PANEL_GENERATION_FTGRAPH, false}}},
    };
    for (const ResultPanel& r : panels) {
        SCOPED_TRACE(r.name);
        const int p = PanelHandle(r.id);
        if (!Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
        ASSERT_TRUE(Usable(a, r.opener)) << "the results can be shown";
        Click(a, r.opener);
        ASSERT_TRUE(Shown(p));
        for (const AxisSwitch& s : r.switches) {
            SCOPED_TRACE(s.switchControl);
            auto* box = Field<QAbstractButton>(p, s.switchControl);
            ASSERT_NE(box, nullptr);
            const bool log = Logarithmic(p, s);
            EXPECT_EQ(box->isChecked(), log) << "the switch shows " << (box->isChecked() ? "on" : "off")
                                             << " over a " << (log ? "logarithmic" : "linear") << " axis";
            Click(p, s.switchControl);
            EXPECT_NE(Logarithmic(p, s), log) << "the switch's click leaves the axis as it was";
            Click(p, s.switchControl);
        }
        Click(p, 905);   // every result panel's "Action panel"
        Settle();
    }
}

// A text typed where a number belongs is refused with what the field takes: the working point's
// temperature has its range in its record, not in the field, and the refusal must not promise that it
// takes any number (a number outside 1 to 2000 K is refused the next moment).
TEST_F(ResultPanels, TextTypedIntoTheTemperatureIsRefusedWithoutPromisingAnyNumber)
{
    const int a = PanelHandle(PanelId::actie);
    popups.clear();
    Type(a, PANEL_ACTIE_TEMPERATURE, "abc");
    ASSERT_FALSE(popups.empty()) << "the text was taken silently";
    const std::string said = popups.back().message;
    EXPECT_NE(said.find("temperature T"), std::string::npos) << said;
    EXPECT_EQ(said.find("any number"), std::string::npos) << said;
    double shown = 0;
    GetCtrlVal(a, PANEL_ACTIE_TEMPERATURE, &shown);
    EXPECT_EQ(shown, 300.0) << "the refused text changed the temperature";
    popups.clear();
    Type(a, PANEL_ACTIE_TEMPERATURE, "-5");
    ASSERT_FALSE(popups.empty()) << "-5 K was taken";
    EXPECT_NE(popups.back().message.find("1 to 2000 K"), std::string::npos) << popups.back().message;
}

}  // namespace
