// The buttons of the result panels: switching panels, saving or showing result tables, printing, the
// legend popup, and pictures of a panel or of one of its graphs (with a stand-in front end).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/panels.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "panel_ids.h"
#include "results/genrec.h"
#include "results/pictures.h"
#include "results/resultpanels.h"
#include "cv_fixture.h"
#include "results_test_util.h"
#include "model/calcrecords.h"
#include "model/globals.h"

using namespace results_test;

namespace {

int Visible(int panel) {
    int v = -1;
    GetPanelAttribute(panel, PanelAttr::Visible, &v);
    return v;
}

int IsPopup(int panel) {
    int v = -1;
    GetPanelAttribute(panel, PanelAttr::IsPopup, &v);
    return v;
}

struct PanelLoad {
    int* handle;
    int resource;
};

class ResultPanels : public ::testing::Test {
protected:
    std::string dir;
    CalculationVariables savedCalcVars;

    void SetUp() override {
        dir = TempDir("resultpanels");
        ResetUserInterface();
        const char* file = VORNA_SOURCE_DIR "/data/vorna.panels";
        const PanelLoad panels[] = {
            {&ebpanelhandle, PANEL_EB},           {&acpanelhandle, PANEL_AC},
            {&generationpanelhandle, PANEL_GENERATION}, {&ivpanelhandle, PANEL_IV},
            {&cvpanelhandle, PANEL_CV},           {&cfpanelhandle, PANEL_CF},
            {&qepanelhandle, PANEL_QE},           {&actiepanelhandle, PANEL_ACTIE},
            {&recresultpanelhandle, PANEL_RECRESULT}, {&ASpanelhandle, PANEL_AS},
            {&scriptplotpanelhandle, PANEL_SCRIPTPLOT}, {&curvefitplotpanelhandle, PANEL_CURVEFITPLOT},
            {&savepanelhandle, PANEL_SAVE},       {&legendpanelhandle, PANEL_LEGEND},
            {&gradingpanelhandle, PANEL_GRADING}, {&viewgradingpanelhandle, PANEL_VIEWGRADING},
            {&layerdefpanelhandle, PANEL_LAYERDEF},
        };
        for (const PanelLoad& p : panels) {
            *p.handle = LoadPanel(0, file, p.resource);
            ASSERT_GT(*p.handle, 0) << p.resource << ": " << GetPanelFileError();
        }
        ErrorMessageMode = ERROR_MODE_SCREEN;
        VERSION = "V";
        SetSystemClock(FixedTime);
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        resultPanelWriters = {};
        legendHooks = {};
        curveFitResultsGraphHook = nullptr;
        savedCalcVars = currentCalcVars;
        currentCalcVars = CalculationVariables{};
    }
    void TearDown() override {
        currentCalcVars = savedCalcVars;
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        resultPanelWriters = {};
        legendHooks = {};
        curveFitResultsGraphHook = nullptr;
        SetSystemClock({});
        ResetUserInterface();
    }

    static std::vector<std::string> Titles(const PopupCapture& popups, PopupKind kind) {
        std::vector<std::string> out;
        for (const PopupRequest& r : popups.shown)
            if (r.kind == kind) out.push_back(r.title);
        return out;
    }
    static std::vector<std::string> Messages(const PopupCapture& popups) {
        std::vector<std::string> out;
        for (const PopupRequest& r : popups.shown)
            if (r.kind == PopupKind::Message) out.push_back(r.message);
        return out;
    }
};

// ---- panel switching -------------------------------------------------------------------------------------

struct SwitchCase {
    const char* name;
    CtrlCallback callback;
    int* target;
};

TEST_F(ResultPanels, EachSwitchDisplaysItsTargetAndHidesTheCallingPanel) {
    const SwitchCase cases[] = {
        {"action", &show_action_panel, &actiepanelhandle}, {"eb", &show_eb_panel, &ebpanelhandle},
        {"ac", &show_ac_panel, &acpanelhandle},             {"cf", &show_cf_panel, &cfpanelhandle},
        {"cv", &show_cv_panel, &cvpanelhandle},             {"iv", &show_iv_panel, &ivpanelhandle},
        {"qe", &show_qe_panel, &qepanelhandle},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int caller = *c.target == recresultpanelhandle ? ASpanelhandle : recresultpanelhandle;
        HidePanel(*c.target);
        DisplayPanel(caller);
        // Only the commit event acts.
        for (int event : {EVENT_VAL_CHANGED, EVENT_RIGHT_CLICK, EVENT_LEFT_CLICK}) {
            EXPECT_EQ(c.callback(caller, 905, event, nullptr, 0, 0), 0);
            EXPECT_EQ(Visible(*c.target), 0);
            EXPECT_EQ(Visible(caller), 1);
        }
        EXPECT_EQ(c.callback(caller, 905, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(Visible(*c.target), 1);
        EXPECT_EQ(Visible(caller), 0);
        // A button on the target panel itself: display, then hide, leaves the target hidden.
        EXPECT_EQ(c.callback(*c.target, 905, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(Visible(*c.target), 0);
    }
}

TEST_F(ResultPanels, ActionPanelSwitchEnablesItsControl56) {
    SetCtrlAttribute(actiepanelhandle, 56, CtrlAttr::Dimmed, 1);
    show_action_panel(ivpanelhandle, 905, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    int dimmed = -1;
    GetCtrlAttribute(actiepanelhandle, 56, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 1);
    show_action_panel(ivpanelhandle, 905, EVENT_COMMIT, nullptr, 0, 0);
    GetCtrlAttribute(actiepanelhandle, 56, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 0);
}

TEST_F(ResultPanels, PanelFileBindsTheSwitchesToTheButtonsOfTheResultPanels) {
    // The user's way through the panels: operating a button runs its switch.
    DisplayPanel(ebpanelhandle);
    SetCtrlAttribute(ebpanelhandle, PANEL_EB_OPENIV, CtrlAttr::Dimmed, 0);
    SimulateCommit(ebpanelhandle, PANEL_EB_OPENIV);
    EXPECT_EQ(Visible(ivpanelhandle), 1);
    EXPECT_EQ(Visible(ebpanelhandle), 0);
    SetCtrlAttribute(ivpanelhandle, PANEL_IV_OPENEB, CtrlAttr::Dimmed, 0);
    SimulateCommit(ivpanelhandle, PANEL_IV_OPENEB);
    EXPECT_EQ(Visible(ebpanelhandle), 1);
    EXPECT_EQ(Visible(ivpanelhandle), 0);
    SimulateCommit(ebpanelhandle, PANEL_EB_ACTIONPANEL);
    EXPECT_EQ(Visible(actiepanelhandle), 1);
    EXPECT_EQ(Visible(ebpanelhandle), 0);
}

TEST_F(ResultPanels, GenerationSwitchHidesFirstAndRedrawsWithTheGenerationProfileOn) {
    StateFixture f;
    currentCalcVars = f.cv;
    SetCtrlVal(generationpanelhandle, 27, 0);
    DisplayPanel(generationpanelhandle);
    // From its own panel the generation panel stays visible (hide, then display).
    EXPECT_EQ(show_gen_panel(generationpanelhandle, 29, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(Visible(generationpanelhandle), 1);
    int g = 0;
    GetCtrlVal(generationpanelhandle, 27, &g);
    EXPECT_EQ(g, 1);
    DisplayPanel(ebpanelhandle);
    show_gen_panel(ebpanelhandle, 43, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Visible(ebpanelhandle), 0);
    EXPECT_EQ(Visible(generationpanelhandle), 1);
}

// ---- save or show ----------------------------------------------------------------------------------------

TEST_F(ResultPanels, SaveAllFromTheActionPanelWithoutCalculationGivesFourReports) {
    PopupCapture popups;
    EXPECT_EQ(bewaar(actiepanelhandle, 906, EVENT_COMMIT, nullptr, 0, 0), 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0].find("IV"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("CV"), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("C-f"), std::string::npos) << messages[2];
    EXPECT_NE(messages[3].find("QE"), std::string::npos) << messages[3];
    EXPECT_TRUE(Titles(popups, PopupKind::FileSelect).empty());
}

TEST_F(ResultPanels, SaveAllAsksForFourFilesInOrderAndACancelEndsOnlyItsWriter) {
    DataListElement e;
    pointer_naar_eerste = pointer_naar_huidige = &e;
    PopupCapture popups;   // every file dialog is cancelled
    bewaar(actiepanelhandle, 906, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Titles(popups, PopupKind::FileSelect),
              (std::vector<std::string>{"Select a file to save IV-data", "Select a file to save CV-data",
                                        "Select a file to save Cf-data", "Select a file to save QE-data"}));
    EXPECT_TRUE(Messages(popups).empty());
}

struct WriterCase {
    const char* name;
    int* panel;
    int control;
    const char* dialog;   // file dialog of mode 1; nullptr: the window (mode 0); "" nothing at all
};

TEST_F(ResultPanels, TheButtonDecidesBetweenShowingInTheWindowAndSavingToAFile) {
    DataListElement e;
    pointer_naar_eerste = pointer_naar_huidige = &e;
    StateFixture f;
    currentCalcVars = f.cv;
    const WriterCase cases[] = {
        {"iv show", &ivpanelhandle, 34, nullptr},   {"iv save", &ivpanelhandle, 43, "Select a file to save IV-data"},
        {"iv other", &ivpanelhandle, 903, ""},      {"cv show", &cvpanelhandle, 23, nullptr},
        {"cv save", &cvpanelhandle, 26, "Select a file to save CV-data"},
        {"cv other", &cvpanelhandle, 17, ""},       {"cf show", &cfpanelhandle, 20, nullptr},
        {"cf save", &cfpanelhandle, 22, "Select a file to save Cf-data"},
        {"cf other", &cfpanelhandle, 21, ""},       {"qe show", &qepanelhandle, 16, nullptr},
        {"qe save", &qepanelhandle, 19, "Select a file to save QE-data"},
        {"qe other", &qepanelhandle, 2, ""},        {"eb show", &ebpanelhandle, 32, nullptr},
        {"eb save", &ebpanelhandle, 51, "Select a file to save EB-data"},
        {"eb any other shows", &ebpanelhandle, 7, nullptr},
        {"no writer on this panel", &layerdefpanelhandle, 34, ""},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        PopupCapture popups;
        Cls();
        StdOutWrite("before");
        EXPECT_EQ(bewaar(*c.panel, c.control, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(Messages(popups).empty());
        const auto dialogs = Titles(popups, PopupKind::FileSelect);
        if (!c.dialog) {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(StdOutText().find("before"), std::string::npos);   // the window was cleared first
        } else if (*c.dialog == '\0') {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(StdOutText(), "before");
        } else {
            EXPECT_EQ(dialogs, std::vector<std::string>{c.dialog});
            EXPECT_EQ(StdOutText(), "before");
        }
    }
    // Any event but commit does nothing, also on a save button.
    PopupCapture popups;
    bewaar(ivpanelhandle, 43, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    bewaar(actiepanelhandle, 906, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_TRUE(popups.shown.empty());
}

struct HookCall {
    std::string writer;
    int mode;
    int handle;
    int kind;
};
std::vector<HookCall> g_calls;

struct ForeignCase {
    const char* name;
    int* panel;
    int control;
    const char* writer;   // nullptr: nothing is called
    int mode;
};

TEST_F(ResultPanels, WritersOfOtherPartsGetTheirPanelsRequestsOrAClearReport) {
    const ForeignCase cases[] = {
        {"ac show", &acpanelhandle, 30, "ac", 0},          {"ac save", &acpanelhandle, 35, "ac", 1},
        {"ac other", &acpanelhandle, 903, nullptr, 0},      {"AS save", &ASpanelhandle, 14, "AS", 1},
        {"AS show", &ASpanelhandle, 15, "AS", 0},           {"AS other shows", &ASpanelhandle, 7, "AS", 0},
        {"script save", &scriptplotpanelhandle, 13, "script", 1},
        {"script show", &scriptplotpanelhandle, 14, "script", 0},
        {"fit save", &curvefitplotpanelhandle, 13, "fit", 1},
        {"fit show", &curvefitplotpanelhandle, 15, "fit", 0},
        {"fit other shows", &curvefitplotpanelhandle, 14, "fit", 0},
    };
    // Without the writers: one clear report naming what cannot be saved, nothing written.
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        PopupCapture popups;
        bewaar(*c.panel, c.control, EVENT_COMMIT, nullptr, 0, 0);
        const auto messages = Messages(popups);
        if (!c.writer) {
            EXPECT_TRUE(popups.shown.empty());
            continue;
        }
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("cannot be saved or shown yet"), std::string::npos) << messages[0];
        EXPECT_EQ(Titles(popups, PopupKind::Message), std::vector<std::string>{"Function Save or Show"});
    }
    // With the writers registered they receive the request, with handle -1 and the current solution.
    g_calls.clear();
    resultPanelWriters.ac = [](int mode, int handle, CalculationVariables* cv, RecordResults* record) {
        EXPECT_EQ(cv, &currentCalcVars);
        EXPECT_EQ(record, nullptr);
        g_calls.push_back({"ac", mode, handle, -1});
    };
    resultPanelWriters.admittance = [](int mode, int handle) { g_calls.push_back({"AS", mode, handle, -1}); };
    resultPanelWriters.script = [](int mode, int handle) { g_calls.push_back({"script", mode, handle, -1}); };
    resultPanelWriters.curveFitting = [](int mode, int handle) { g_calls.push_back({"fit", mode, handle, -1}); };
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        PopupCapture popups;
        g_calls.clear();
        bewaar(*c.panel, c.control, EVENT_COMMIT, nullptr, 0, 0);
        EXPECT_TRUE(popups.shown.empty());
        if (!c.writer) {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_EQ(g_calls[0].writer, c.writer);
        EXPECT_EQ(g_calls[0].mode, c.mode);
        EXPECT_EQ(g_calls[0].handle, -1);
    }
}

TEST_F(ResultPanels, RecorderResultsFollowTheCheckBoxesInTheirFixedOrder) {
    g_calls.clear();
    resultPanelWriters.record = [](int mode, int handle, int kind) { g_calls.push_back({"record", mode, handle, kind}); };
    // No check box on: no button does anything.
    for (int control : {21, 22}) bewaar(recresultpanelhandle, control, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(g_calls.empty());

    // Occupation (7 -> kind 3), I-V (15 -> 0) and cell definition (13 -> 7): read in the order 15 ... 6.
    for (int box : {7, 15, 13}) SetCtrlVal(recresultpanelhandle, box, 1);
    bewaar(recresultpanelhandle, 21, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(g_calls.size(), 3u);
    const int kinds[3] = {0, 7, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_calls[i].kind, kinds[i]);
        EXPECT_EQ(g_calls[i].mode, 1);
        EXPECT_EQ(g_calls[i].handle, -1);
    }
    g_calls.clear();
    bewaar(recresultpanelhandle, 22, EVENT_COMMIT, nullptr, 0, 0);   // any other control shows
    ASSERT_EQ(g_calls.size(), 3u);
    for (const HookCall& c : g_calls) EXPECT_EQ(c.mode, 0);

    // Without the recorder's writer: one report per chosen kind, in the same order.
    resultPanelWriters.record = nullptr;
    PopupCapture popups;
    bewaar(recresultpanelhandle, 21, EVENT_COMMIT, nullptr, 0, 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("\".iv\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("\".rcd\""), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("\".occ\""), std::string::npos) << messages[2];
}

TEST_F(ResultPanels, EveryCheckBoxPassesItsOwnRecorderKind) {
    g_calls.clear();
    resultPanelWriters.record = [](int mode, int handle, int kind) { g_calls.push_back({"record", mode, handle, kind}); };
    for (const RecordCheckBox& box : RECORD_CHECK_BOXES) SetCtrlVal(recresultpanelhandle, box.control, 1);
    bewaar(recresultpanelhandle, 21, EVENT_COMMIT, nullptr, 0, 0);
    std::vector<int> kinds;
    for (const HookCall& c : g_calls) kinds.push_back(c.kind);
    EXPECT_EQ(kinds, (std::vector<int>{0, 5, 1, 7, 6, 2, 3, 4}));
}

// ---- printing and the legend -----------------------------------------------------------------------------

struct PrintSeen {
    int panel = 0;
    int backgroundAtPrint = -1;
    int calls = 0;
    int result = 0;
};
PrintSeen g_print;

TEST_F(ResultPanels, PrintingUsesAWhiteBackgroundAndRestoresItWhateverTheOutcome) {
    struct Case {
        const char* name;
        int result;
        bool reported;
    };
    const Case cases[] = {{"printed", 0, false}, {"dialog cancelled", UIE_Failure, false},
                          {"file error", UIE_FileError, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_print = PrintSeen{};
        g_print.result = c.result;
        FrontEndHooks hooks;
        hooks.printPanel = [](int panel) {
            g_print.panel = panel;
            GetPanelAttribute(panel, PanelAttr::BackColor, &g_print.backgroundAtPrint);
            ++g_print.calls;
            return g_print.result;
        };
        SetFrontEndHooks(hooks);
        SetPanelAttribute(cvpanelhandle, PanelAttr::BackColor, 0x336699);
        PopupCapture popups;
        EXPECT_EQ(plotten(cvpanelhandle, 904, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(g_print.calls, 1);
        EXPECT_EQ(g_print.panel, cvpanelhandle);
        EXPECT_EQ(g_print.backgroundAtPrint, 0xFFFFFF);
        int background = 0;
        GetPanelAttribute(cvpanelhandle, PanelAttr::BackColor, &background);
        EXPECT_EQ(background, 0x336699);
        EXPECT_EQ(Messages(popups).size(), c.reported ? 1u : 0u);
    }
    // Other events print nothing.
    g_print = PrintSeen{};
    plotten(cvpanelhandle, 904, EVENT_VAL_CHANGED, nullptr, 0, 0);
    plotten(cvpanelhandle, 904, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
    EXPECT_EQ(g_print.calls, 0);
}

TEST_F(ResultPanels, PrintingWithoutTheFrontEndIsReportedAndChangesNothing) {
    SetPanelAttribute(ivpanelhandle, PanelAttr::BackColor, 0x102030);
    PopupCapture popups;
    EXPECT_EQ(plotten(ivpanelhandle, 904, EVENT_COMMIT, nullptr, 0, 0), 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("front end"), std::string::npos);
    int background = 0;
    GetPanelAttribute(ivpanelhandle, PanelAttr::BackColor, &background);
    EXPECT_EQ(background, 0x102030);
}

struct LegendSeen {
    std::vector<std::string> calls;
    int fillResult = 0;
    int popupWhileOpen = -1;
};
LegendSeen g_legend;

TEST_F(ResultPanels, RightClickOpensTheLegendUntilItsCloseControlIsCommitted) {
    g_legend = LegendSeen{};
    legendHooks.fill = [](int panel) {
        g_legend.calls.push_back("fill " + std::to_string(panel));
        return g_legend.fillResult;
    };
    legendHooks.refresh = [](int panel) { g_legend.calls.push_back("refresh " + std::to_string(panel)); };
    // The user first operates another control of the popup, then its close control.
    PushUserAction([] {
        g_legend.popupWhileOpen = IsPopup(legendpanelhandle);
        QueueUserEvent(EVENT_COMMIT, legendpanelhandle, 3);
    });
    PushUserAction([] {
        g_legend.calls.push_back("close");
        QueueUserEvent(EVENT_COMMIT, legendpanelhandle, 2);
    });
    EXPECT_EQ(plotten(qepanelhandle, 904, EVENT_RIGHT_CLICK, nullptr, 0, 0), 0);
    EXPECT_EQ(g_legend.popupWhileOpen, 1);
    EXPECT_EQ(IsPopup(legendpanelhandle), 0);
    const std::string qe = std::to_string(qepanelhandle);
    EXPECT_EQ(g_legend.calls, (std::vector<std::string>{"fill " + qe, "close", "refresh " + qe}));
    EXPECT_EQ(PendingUserActions(), 0u);
}

TEST_F(ResultPanels, RightClickOnAPanelWithoutLegendShowsNothing) {
    g_legend = LegendSeen{};
    PushUserAction([] { g_legend.calls.push_back("action ran"); });
    // No legend code at all, then a legend code that has no legend for this panel.
    plotten(generationpanelhandle, 904, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    legendHooks.fill = [](int) { return -1; };
    legendHooks.refresh = [](int) { g_legend.calls.push_back("refresh"); };
    plotten(generationpanelhandle, 904, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    EXPECT_TRUE(g_legend.calls.empty());
    EXPECT_EQ(PendingUserActions(), 1u);
    EXPECT_EQ(IsPopup(legendpanelhandle), 0);
}

TEST_F(ResultPanels, LegendPopupWithNothingToAnswerItEndsInsteadOfWaiting) {
    legendHooks.fill = [](int) { return 0; };
    legendHooks.refresh = [](int) {};
    EXPECT_EQ(plotten(ebpanelhandle, 904, EVENT_RIGHT_CLICK, nullptr, 0, 0), 0);
    EXPECT_EQ(IsPopup(legendpanelhandle), 0);
}

// ---- pictures --------------------------------------------------------------------------------------------

TEST_F(ResultPanels, PictureChoicesOfEachPanelStartWithTheWholePanel) {
    struct Case {
        int* panel;
        std::vector<int> values;
        const char* first;
    };
    const Case cases[] = {
        {&ebpanelhandle, {-1, 22, 24, 10, 25}, "Whole Energy Bands Panel"},
        {&acpanelhandle, {-1, 16, 10, 17, 15}, "Whole ac energy bands Panel"},
        {&generationpanelhandle, {-1, 13, 10}, "Whole Gereration-Recombination Panel"},
        {&ivpanelhandle, {-1, 3, 26}, "Whole IV Panel"},
        {&cvpanelhandle, {-1, 9, 15, 2, 16}, "Whole CV Panel"},
        {&cfpanelhandle, {-1, 12, 11, 10, 13}, "Whole Cf Panel"},
        {&qepanelhandle, {-1, 2}, "Whole Spectral Response Panel"},
        {&recresultpanelhandle, {-1, 5}, "Whole Recording Panel"},
        {&scriptplotpanelhandle, {-1, 3}, "Whole Script Visualisation Panel"},
        {&curvefitplotpanelhandle, {-1, 3}, "Whole Curve Fit Visualisation Panel"},
        {&ASpanelhandle, {-1, 5}, "Whole Admittance Spectroscopy Panel"},
        {&gradingpanelhandle, {-1, 3}, "Whole Grading Panel"},
        {&viewgradingpanelhandle, {-1, 22}, "Whole Grading Panel"},
        {&actiepanelhandle, {}, nullptr},
        {&layerdefpanelhandle, {}, nullptr},
    };
    for (const Case& c : cases) {
        const auto choices = PictureChoices(*c.panel);
        std::vector<int> values;
        for (const PictureChoice& choice : choices) values.push_back(choice.value);
        EXPECT_EQ(values, c.values) << (c.first ? c.first : "no pictures");
        if (c.first) {
            EXPECT_EQ(choices.front().label, c.first);
        }
    }
    const auto eb = PictureChoices(ebpanelhandle);
    EXPECT_EQ(eb[1].label, "Energy band diagramme");
    EXPECT_EQ(eb[3].label, "Current densities Jn(x), Jp(x), Jtot(x)");
    // The graphs named for the result panels exist on them as graphs.
    for (const Case& c : cases) {
        if (*c.panel == gradingpanelhandle || *c.panel == viewgradingpanelhandle) continue;
        for (int value : c.values) {
            if (value > 0) {
                EXPECT_EQ(GetCtrlKind(*c.panel, value), CtrlKind::Graph) << c.first << " " << value;
            }
        }
    }
}

TEST_F(ResultPanels, QEChoiceFollowsTheAbscissaAndCurveFitFollowsTheDuplicatedGraph) {
    EXPECT_EQ(PictureChoices(qepanelhandle)[1].label, "Quantum efficiency QE(photon energy)");
    // A QE panel that has its abscissa switch (control 23).
    const std::string file = dir + "/qe.panels";
    std::ofstream(file) << "panel 39 qepanelhandle PANEL_QE load=1 code=\"qe\" title=\"QE Panel\"\n"
                           "ctrl 2 QEGRAPH graph double label=\"QE\"\n"
                           "ctrl 23 ABSCISSA switch int label=\"wavelength\" default=0\n";
    qepanelhandle = LoadPanel(0, file, 39);
    ASSERT_GT(qepanelhandle, 0) << GetPanelFileError();
    EXPECT_EQ(PictureChoices(qepanelhandle)[1].label, "Quantum efficiency QE(photon energy)");
    SetCtrlVal(qepanelhandle, 23, 1);
    const auto lambda = PictureChoices(qepanelhandle);
    EXPECT_EQ(lambda[1].label, "Quantum efficiency QE(lambda)");
    EXPECT_EQ(lambda[1].value, 2);

    curveFitResultsGraphHook = [] { return 17; };
    EXPECT_EQ(PictureChoices(curvefitplotpanelhandle)[1].value, 17);
    EXPECT_EQ(PictureChoices(curvefitplotpanelhandle)[1].label, "Results graph only");
}

struct PictureSeen {
    int calls = 0;
    int panel = 0, control = 0, quality = -1;
    std::string path;
    PictureFormat format = PictureFormat::Png;
    int listCountWhileOpen = -1;
    int qualityVisible = -1;
};
PictureSeen g_picture;

void FakePictureFrontEnd() {
    FrontEndHooks hooks;
    hooks.savePicture = [](int panel, int control, const std::string& path, PictureFormat format, int quality) {
        ++g_picture.calls;
        g_picture.panel = panel;
        g_picture.control = control;
        g_picture.path = path;
        g_picture.format = format;
        g_picture.quality = quality;
        return 0;
    };
    SetFrontEndHooks(hooks);
}

// The user chooses list item `index`, format `format` (and quality) and presses Save.
void ChooseAndSave(int index, int format, int quality) {
    PushUserAction([=] {
        GetNumListItems(savepanelhandle, 2, &g_picture.listCountWhileOpen);
        if (g_picture.listCountWhileOpen > 0) SetCtrlIndex(savepanelhandle, 2, index);
        SimulateCommit(savepanelhandle, 3, format);   // runs SwitchJpegVisibility; its event is passed over
        GetCtrlAttribute(savepanelhandle, 6, CtrlAttr::Visible, &g_picture.qualityVisible);
        SetCtrlVal(savepanelhandle, 6, quality);
    });
    PushUserAction([] { SimulateCommit(savepanelhandle, 5); });
}

TEST_F(ResultPanels, PictureOfAGraphInEachFormatGoesToTheChosenFile) {
    struct Case {
        int format;
        PictureFormat expected;
        const char* pattern;
        const char* title;
        int qualityVisible;
    };
    const Case cases[] = {
        {1, PictureFormat::Jpeg, "*.jpg", "Select a filename to save the graph in JPEG-format", 1},
        {2, PictureFormat::Bmp, "*.bmp", "Select a filename to save the graph in BMP-format", 0},
        {3, PictureFormat::Png, "*.png", "Select a filename to save the graph in PNG-format", 0},
    };
    FakePictureFrontEnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        g_picture = PictureSeen{};
        PopupCapture popups;
        popups.savePath = dir + "/graph.picture";
        ChooseAndSave(1, c.format, 55);   // "Energy band diagramme"
        EXPECT_EQ(SimulateCommit(ebpanelhandle, PANEL_EB_PICTURE), 0);
        EXPECT_EQ(IsPopup(savepanelhandle), 0);
        EXPECT_EQ(g_picture.listCountWhileOpen, 5);
        EXPECT_EQ(g_picture.qualityVisible, c.qualityVisible);
        ASSERT_EQ(popups.shown.size(), 1u);
        const PopupRequest& dialog = popups.shown[0];
        EXPECT_EQ(dialog.kind, PopupKind::FileSelect);
        EXPECT_EQ(dialog.defaultFileSpec, c.pattern);
        EXPECT_EQ(dialog.title, c.title);
        EXPECT_EQ(dialog.defaultDirectory, std::filesystem::current_path().string());
        EXPECT_TRUE(dialog.restrictExtension);
        EXPECT_FALSE(dialog.restrictDirectory);
        EXPECT_FALSE(dialog.allowMakeDirectory);
        EXPECT_EQ(dialog.selectionType, 1);
        ASSERT_EQ(g_picture.calls, 1);
        EXPECT_EQ(g_picture.panel, ebpanelhandle);
        EXPECT_EQ(g_picture.control, 22);
        EXPECT_EQ(g_picture.path, dir + "/graph.picture");
        EXPECT_EQ(g_picture.format, c.expected);
        EXPECT_EQ(g_picture.quality, 55);
    }
}

TEST_F(ResultPanels, WholePanelIsTheFirstChoice) {
    FakePictureFrontEnd();
    g_picture = PictureSeen{};
    PopupCapture popups;
    popups.savePath = dir + "/panel.png";
    ChooseAndSave(0, 3, 80);
    EXPECT_EQ(SavePanelControls(cfpanelhandle, 903, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(g_picture.calls, 1);
    EXPECT_EQ(g_picture.panel, cfpanelhandle);
    EXPECT_EQ(g_picture.control, -1);
}

TEST_F(ResultPanels, CancelOnThePictureDialogOrInTheFileDialogEndsWithoutAPicture) {
    FakePictureFrontEnd();
    g_picture = PictureSeen{};
    {
        PopupCapture popups;
        popups.savePath = dir + "/x.png";
        PushUserAction([] { SimulateCommit(savepanelhandle, 4); });
        EXPECT_EQ(SavePanelControls(ivpanelhandle, 903, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(popups.shown.empty());   // no file dialog after Cancel
        EXPECT_EQ(IsPopup(savepanelhandle), 0);
    }
    {
        PopupCapture popups;   // the file dialog is cancelled
        ChooseAndSave(1, 3, 80);
        EXPECT_EQ(SavePanelControls(ivpanelhandle, 903, EVENT_COMMIT, nullptr, 0, 0), -1);
        EXPECT_EQ(Titles(popups, PopupKind::FileSelect).size(), 1u);
        EXPECT_TRUE(Messages(popups).empty());
    }
    {
        PopupCapture popups;   // nothing answers the picture dialog: it ends as if cancelled
        EXPECT_EQ(SavePanelControls(ivpanelhandle, 903, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(popups.shown.empty());
        EXPECT_EQ(IsPopup(savepanelhandle), 0);
    }
    // Events other than commit open nothing.
    EXPECT_EQ(SavePanelControls(ivpanelhandle, 903, EVENT_RIGHT_CLICK, nullptr, 0, 0), 0);
    EXPECT_EQ(g_picture.calls, 0);
}

TEST_F(ResultPanels, PanelWithoutPicturesStillAsksForAFileButWritesNothing) {
    FakePictureFrontEnd();
    g_picture = PictureSeen{};
    PopupCapture popups;
    popups.savePath = dir + "/action.png";
    ChooseAndSave(0, 3, 80);
    EXPECT_EQ(SavePanelControls(actiepanelhandle, 903, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(g_picture.listCountWhileOpen, 0);
    EXPECT_EQ(Titles(popups, PopupKind::FileSelect).size(), 1u);
    EXPECT_EQ(g_picture.calls, 0);
    EXPECT_EQ(Messages(popups).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/action.png"));
}

TEST_F(ResultPanels, PictureWithoutTheFrontEndIsReported) {
    PopupCapture popups;
    popups.savePath = dir + "/eb.png";
    ChooseAndSave(2, 3, 80);
    EXPECT_EQ(SavePanelControls(ebpanelhandle, 903, EVENT_COMMIT, nullptr, 0, 0), 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("front end"), std::string::npos) << messages[0];
    EXPECT_EQ(Titles(popups, PopupKind::Message), std::vector<std::string>{"Function Save Panel or Control"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/eb.png"));
}

TEST_F(ResultPanels, QualityIsShownOnlyForJpegAndKeepsItsValue) {
    SetCtrlVal(savepanelhandle, 6, 42);
    const int sequence[] = {1, 2, 1, 3};
    const int visible[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        SetCtrlVal(savepanelhandle, 3, sequence[i]);
        EXPECT_EQ(SwitchJpegVisibility(savepanelhandle, 3, EVENT_COMMIT, nullptr, 0, 0), 0);
        int v = -1;
        GetCtrlAttribute(savepanelhandle, 6, CtrlAttr::Visible, &v);
        EXPECT_EQ(v, visible[i]) << i;
    }
    // Other events leave the visibility alone.
    SetCtrlVal(savepanelhandle, 3, 1);
    SwitchJpegVisibility(savepanelhandle, 3, EVENT_VAL_CHANGED, nullptr, 0, 0);
    int v = -1;
    GetCtrlAttribute(savepanelhandle, 6, CtrlAttr::Visible, &v);
    EXPECT_EQ(v, 0);
    int quality = 0;
    GetCtrlVal(savepanelhandle, 6, &quality);
    EXPECT_EQ(quality, 42);
}

}  // namespace
