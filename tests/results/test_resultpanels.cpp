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
#include "results/curvesources.h"
#include "results/resultpanels.h"
#include "cv_fixture.h"
#include "results_test_util.h"
#include "model/calcrecords.h"
#include "model/globals.h"

using namespace results_test;

namespace {

// The value starts at -1, so a read that leaves it untouched matches neither 0 (hidden) nor 1
// (shown), the two values the tests expect.
int Visible(int panel) {
    int v = -1;
    GetPanelAttribute(panel, PanelAttr::Visible, &v);
    return v;
}

// Starts at -1 for the same reason as in Visible: a test that expects 0, no popup, must not pass
// because nothing was read.
int IsPopup(int panel) {
    int v = -1;
    GetPanelAttribute(panel, PanelAttr::IsPopup, &v);
    return v;
}

// One row of the load table in SetUp: the slot in which the program keeps a panel's handle, and
// the number under which the panel file defines that panel.
struct PanelLoad {
    PanelId handle;
    int resource;
};

// Every test gets freshly loaded panels from the program's own panel file, so the control numbers
// used below are those of that file. The panel callbacks work on global state (handles, data list,
// current solution, writer and legend hooks), so SetUp brings it to a known, mostly empty start
// and TearDown empties it again.
class ResultPanels : public ::testing::Test {
protected:
    // Directory for the files a test names in a dialog or writes itself, such as the small panel
    // file of the QE test.
    std::string dir;
    // A copy by value of the global solution, taken before SetUp clears it; tests may overwrite
    // currentCalcVars freely because TearDown puts this copy back.
    CalculationVariables savedCalcVars;

    void SetUp() override {
        dir = TempDir("resultpanels");
        // Comes before the loads, so that panels, front-end hooks and queued user actions of an
        // earlier test play no part. The tests that run without a front end depend on it, and one
        // test ends with an action still in the queue.
        ResetUserInterface();
        // The path is joined from adjacent literals at compile time, so VORNA_SOURCE_DIR has to
        // expand to a string literal.
        const char* file = VORNA_SOURCE_DIR "/data/vorna.panels";
        const PanelLoad panels[] = {
            {PanelId::eb, PANEL_EB},           {PanelId::ac, PANEL_AC},
            {PanelId::generation, PANEL_GENERATION}, {PanelId::iv, PANEL_IV},
            {PanelId::cv, PANEL_CV},           {PanelId::cf, PANEL_CF},
            {PanelId::qe, PANEL_QE},           {PanelId::actie, PANEL_ACTIE},
            {PanelId::recresult, PANEL_RECRESULT}, {PanelId::AS, PANEL_AS},
            {PanelId::scriptplot, PANEL_SCRIPTPLOT}, {PanelId::curvefitplot, PANEL_CURVEFITPLOT},
            {PanelId::save, PANEL_SAVE},       {PanelId::legend, PANEL_LEGEND},
            {PanelId::grading, PANEL_GRADING}, {PanelId::viewgrading, PANEL_VIEWGRADING},
            {PanelId::layerdef, PANEL_LAYERDEF},
        };
        for (const PanelLoad& p : panels) {
            SetPanelHandle(p.handle, LoadPanel(0, file, p.resource));
            // A fatal failure in SetUp keeps googletest from running the test body, so no test
            // works with a handle that is zero or negative. The message gives the resource number
            // and the reason from the panel file reader.
            ASSERT_GT(PanelHandle(p.handle), 0) << p.resource << ": " << GetPanelFileError();
        }
        // In this mode messages come up as popups, which is where PopupCapture collects them; the
        // tests that count reports rely on it.
        ErrorMessageMode = ERROR_MODE_SCREEN;
        VERSION = "V";
        SetSystemClock(FixedTime);
        // An empty data list is the state "nothing calculated yet". Tests that need a result point
        // both pointers at an element of their own.
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        resultPanelWriters = {};
        legendHooks = {};
        // Saved before the next statement clears the global; in the other order TearDown would
        // restore an empty solution.
        savedCalcVars = currentCalcVars;
        currentCalcVars = CalculationVariables{};
    }
    void TearDown() override {
        currentCalcVars = savedCalcVars;
        // The pointers may still hold the address of a DataListElement local to the test body,
        // which no longer exists when TearDown runs.
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        resultPanelWriters = {};
        legendHooks = {};
        SetSystemClock({});
        ResetUserInterface();
    }

    // Filters the captured popups by kind and keeps the order in which they were shown, so file
    // dialogs and messages can be checked apart even when one button press produces both.
    static std::vector<std::string> Titles(const PopupCapture& popups, PopupKind kind) {
        std::vector<std::string> out;
        for (const PopupRequest& r : popups.shown)
            if (r.kind == kind) out.push_back(r.title);
        return out;
    }
    // The texts of the message popups only, in order of appearance; its size is the number of
    // reports the user would have seen.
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
    // The panel that must be visible after the commit, and hidden again when the button was on
    // that panel itself.
    PanelId target;
};

// The generation switch is not in this table: it hides before it displays, so a button on its own
// panel leaves that panel visible, the opposite of what is checked here. It has a test of its own.
TEST_F(ResultPanels, EachSwitchDisplaysItsTargetAndHidesTheCallingPanel) {
    const SwitchCase cases[] = {
        {"action", &show_action_panel, PanelId::actie}, {"eb", &show_eb_panel, PanelId::eb},
        {"ac", &show_ac_panel, PanelId::ac},             {"cf", &show_cf_panel, PanelId::cf},
        {"cv", &show_cv_panel, PanelId::cv},             {"iv", &show_iv_panel, PanelId::iv},
        {"qe", &show_qe_panel, PanelId::qe},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The caller must be another panel than the target, or the two visibility checks would
        // contradict each other. None of the seven targets is the recorder panel, so it is the
        // caller throughout; the AS panel takes over should a row with that target be added.
        const int caller = PanelHandle(c.target) == PanelHandle(PanelId::recresult) ? PanelHandle(PanelId::AS) : PanelHandle(PanelId::recresult);
        // Target hidden and caller shown is the reverse of the state expected after the commit, so
        // both changes can be seen, and an ignored event must leave exactly this state.
        HidePanel(PanelHandle(c.target));
        DisplayPanel(caller);
        // Only the commit event acts.
        for (int event : {EVENT_VAL_CHANGED, EVENT_RIGHT_CLICK, EVENT_LEFT_CLICK}) {
            EXPECT_EQ(c.callback(caller, 905, event, nullptr, 0, 0), 0);
            EXPECT_EQ(Visible(PanelHandle(c.target)), 0);
            EXPECT_EQ(Visible(caller), 1);
        }
        EXPECT_EQ(c.callback(caller, 905, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(Visible(PanelHandle(c.target)), 1);
        EXPECT_EQ(Visible(caller), 0);
        // A button on the target panel itself: display, then hide, leaves the target hidden.
        EXPECT_EQ(c.callback(PanelHandle(c.target), 905, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(Visible(PanelHandle(c.target)), 0);
    }
}

TEST_F(ResultPanels, ActionPanelSwitchEnablesItsControl56) {
    // Dimmed beforehand, so that the commit has something to change: the right click has to leave
    // the 1 in place and the commit has to turn it into 0.
    SetCtrlAttribute(PanelHandle(PanelId::actie), 56, CtrlAttr::Dimmed, 1);
    show_action_panel(PanelHandle(PanelId::iv), 905, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    int dimmed = -1;
    GetCtrlAttribute(PanelHandle(PanelId::actie), 56, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 1);
    show_action_panel(PanelHandle(PanelId::iv), 905, EVENT_COMMIT, nullptr, 0, 0);
    // The variable still holds 1 from the first read, so the 0 expected next can only come from
    // this read.
    GetCtrlAttribute(PanelHandle(PanelId::actie), 56, CtrlAttr::Dimmed, &dimmed);
    EXPECT_EQ(dimmed, 0);
}

TEST_F(ResultPanels, PanelFileBindsTheSwitchesToTheButtonsOfTheResultPanels) {
    // The user's way through the panels: operating a button runs its switch.
    DisplayPanel(PanelHandle(PanelId::eb));
    // Undimmed by hand, so that the state in which the panel file or the program leaves the button
    // has no influence on the outcome.
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_OPENIV, CtrlAttr::Dimmed, 0);
    // SimulateCommit finds the callback through the loaded panel, whereas the tests above call it
    // directly. A wrong callback name in the panel file would show up here only.
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_OPENIV);
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv)), 1);
    EXPECT_EQ(Visible(PanelHandle(PanelId::eb)), 0);
    SetCtrlAttribute(PanelHandle(PanelId::iv), PANEL_IV_OPENEB, CtrlAttr::Dimmed, 0);
    SimulateCommit(PanelHandle(PanelId::iv), PANEL_IV_OPENEB);
    EXPECT_EQ(Visible(PanelHandle(PanelId::eb)), 1);
    EXPECT_EQ(Visible(PanelHandle(PanelId::iv)), 0);
    // This button is operated as loaded, without undimming it first.
    SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    EXPECT_EQ(Visible(PanelHandle(PanelId::actie)), 1);
    EXPECT_EQ(Visible(PanelHandle(PanelId::eb)), 0);
}

TEST_F(ResultPanels, GenerationSwitchHidesFirstAndRedrawsWithTheGenerationProfileOn) {
    StateFixture f;
    // The switch redraws from currentCalcVars, which SetUp has emptied; a filled state gives it a
    // mesh and profiles to draw.
    currentCalcVars = f.cv;
    // The generation profile is switched off first, so the 1 read back below is the work of the
    // switch and not a default of the panel.
    SetCtrlVal(PanelHandle(PanelId::generation), 27, 0);
    DisplayPanel(PanelHandle(PanelId::generation));
    // From its own panel the generation panel stays visible (hide, then display).
    EXPECT_EQ(show_gen_panel(PanelHandle(PanelId::generation), 29, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(Visible(PanelHandle(PanelId::generation)), 1);
    int g = 0;
    GetCtrlVal(PanelHandle(PanelId::generation), 27, &g);
    EXPECT_EQ(g, 1);
    DisplayPanel(PanelHandle(PanelId::eb));
    // From another panel the order of hiding and displaying makes no difference: the caller ends
    // hidden and the generation panel visible.
    show_gen_panel(PanelHandle(PanelId::eb), 43, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Visible(PanelHandle(PanelId::eb)), 0);
    EXPECT_EQ(Visible(PanelHandle(PanelId::generation)), 1);
}

// ---- save or show ----------------------------------------------------------------------------------------

TEST_F(ResultPanels, SaveAllFromTheActionPanelWithoutCalculationGivesFourReports) {
    // The data list is empty here, so each of the four writers stops at its own report. The order
    // IV, CV, C-f, QE is part of what is checked, and no writer gets as far as its file dialog.
    PopupCapture popups;
    EXPECT_EQ(bewaar(PanelHandle(PanelId::actie), 906, EVENT_COMMIT, nullptr, 0, 0), 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[0].find("IV"), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("CV"), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("C-f"), std::string::npos) << messages[2];
    EXPECT_NE(messages[3].find("QE"), std::string::npos) << messages[3];
    EXPECT_TRUE(Titles(popups, PopupKind::FileSelect).empty());
}

TEST_F(ResultPanels, SaveAllAsksForFourFilesInOrderAndACancelEndsOnlyItsWriter) {
    // An element without a single computed point is enough to get past the "nothing calculated"
    // reports of the previous test; the writers then ask for a file.
    DataListElement e;
    pointer_naar_eerste = pointer_naar_huidige = &e;
    PopupCapture popups;   // every file dialog is cancelled
    bewaar(PanelHandle(PanelId::actie), 906, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Titles(popups, PopupKind::FileSelect),
              (std::vector<std::string>{"Select a file to save IV-data", "Select a file to save CV-data",
                                        "Select a file to save Cf-data", "Select a file to save QE-data"}));
    // A cancelled dialog is the user's choice and not an error, so it is not reported.
    EXPECT_TRUE(Messages(popups).empty());
}

// One button press with its expected outcome. The dialog field codes three outcomes, so that a
// single loop can check saving, showing and doing nothing.
struct WriterCase {
    const char* name;
    PanelId panel;
    int control;
    const char* dialog;   // file dialog of mode 1; nullptr: the window (mode 0); "" nothing at all
};

TEST_F(ResultPanels, TheButtonDecidesBetweenShowingInTheWindowAndSavingToAFile) {
    // Both sources are needed: the sweep tables come from the data list, the energy-band table
    // from the current solution.
    DataListElement e;
    pointer_naar_eerste = pointer_naar_huidige = &e;
    StateFixture f;
    currentCalcVars = f.cv;
    // The iv, cv, cf and qe panels ignore a control that is neither their show nor their save
    // button, while the eb panel shows its table for the unrelated control 7 too. A change that
    // treats all panels alike would break one of the two groups.
    const WriterCase cases[] = {
        {"iv show", PanelId::iv, 34, nullptr},   {"iv save", PanelId::iv, 43, "Select a file to save IV-data"},
        {"iv other", PanelId::iv, 903, ""},      {"cv show", PanelId::cv, 23, nullptr},
        {"cv save", PanelId::cv, 26, "Select a file to save CV-data"},
        {"cv other", PanelId::cv, 17, ""},       {"cf show", PanelId::cf, 20, nullptr},
        {"cf save", PanelId::cf, 22, "Select a file to save Cf-data"},
        {"cf other", PanelId::cf, 21, ""},       {"qe show", PanelId::qe, 16, nullptr},
        {"qe save", PanelId::qe, 19, "Select a file to save QE-data"},
        {"qe other", PanelId::qe, 2, ""},        {"eb show", PanelId::eb, 32, nullptr},
        {"eb save", PanelId::eb, 51, "Select a file to save EB-data"},
        {"eb any other shows", PanelId::eb, 7, nullptr},
        {"no writer on this panel", PanelId::layerdef, 34, ""},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        PopupCapture popups;
        // The word "before" is a marker in the output window. Showing clears the window first, so
        // the marker is gone; after saving or doing nothing it must be the whole text still.
        Cls();
        StdOutWrite("before");
        EXPECT_EQ(bewaar(PanelHandle(c.panel), c.control, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(Messages(popups).empty());
        const auto dialogs = Titles(popups, PopupKind::FileSelect);
        // The null case has to be tested first, because the next branch dereferences the pointer
        // to recognise the empty string.
        if (!c.dialog) {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(StdOutText().find("before"), std::string::npos);   // the window was cleared first
        } else if (*c.dialog == '\0') {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(StdOutText(), "before");
        } else {
            // Exactly one dialog, of the right writer. It is cancelled, since no save path was
            // set, so nothing is written and the window keeps its marker.
            EXPECT_EQ(dialogs, std::vector<std::string>{c.dialog});
            EXPECT_EQ(StdOutText(), "before");
        }
    }
    // Any event but commit does nothing, also on a save button.
    PopupCapture popups;
    // Control 43 saves on a commit; if the event were not checked, a file dialog would turn up in
    // the capture.
    bewaar(PanelHandle(PanelId::iv), 43, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    bewaar(PanelHandle(PanelId::actie), 906, EVENT_VAL_CHANGED, nullptr, 0, 0);
    EXPECT_TRUE(popups.shown.empty());
}

// The arguments with which a registered writer was called. Writers that are not told a recorder
// kind enter -1 for it.
struct HookCall {
    std::string writer;
    int mode;
    int handle;
    int kind;
};
// The writers are registered as lambdas without captures, so they cannot reach the variables of a
// test and report through this global. Each test that uses it clears it first.
std::vector<HookCall> g_calls;

struct ForeignCase {
    const char* name;
    PanelId panel;
    int control;
    const char* writer;   // nullptr: nothing is called
    // 1 saves to a file, 0 shows in the window; it has no meaning in a row without a writer.
    int mode;
};

// The same table runs twice, first with the empty hooks from SetUp and then with writers
// registered. Save is control 13 on both plot panels, but show is 14 for the script and 15 for the
// curve fit; so 14 on the fit panel is an unrelated control there, and shows nevertheless.
TEST_F(ResultPanels, WritersOfOtherPartsGetTheirPanelsRequestsOrAClearReport) {
    const ForeignCase cases[] = {
        {"ac show", PanelId::ac, 30, "ac", 0},          {"ac save", PanelId::ac, 35, "ac", 1},
        {"ac other", PanelId::ac, 903, nullptr, 0},      {"AS save", PanelId::AS, 14, "AS", 1},
        {"AS show", PanelId::AS, 15, "AS", 0},           {"AS other shows", PanelId::AS, 7, "AS", 0},
        {"script save", PanelId::scriptplot, 13, "script", 1},
        {"script show", PanelId::scriptplot, 14, "script", 0},
        {"fit save", PanelId::curvefitplot, 13, "fit", 1},
        {"fit show", PanelId::curvefitplot, 15, "fit", 0},
        {"fit other shows", PanelId::curvefitplot, 14, "fit", 0},
    };
    // Without the writers: one clear report naming what cannot be saved, nothing written.
    for (const ForeignCase& c : cases) {
        SCOPED_TRACE(c.name);
        PopupCapture popups;
        bewaar(PanelHandle(c.panel), c.control, EVENT_COMMIT, nullptr, 0, 0);
        const auto messages = Messages(popups);
        // A control that the ac panel ignores gives no report either: whether the button asks for
        // anything is decided before the missing writer matters.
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
    // The ac writer must get the address of the global solution itself, not of a copy, and no
    // recorder results.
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
        // Cleared for every row, so the single call checked below belongs to this button.
        g_calls.clear();
        bewaar(PanelHandle(c.panel), c.control, EVENT_COMMIT, nullptr, 0, 0);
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
    // Registered before the first presses: with a writer present, an empty call list proves that
    // the unticked boxes stopped the request, not a missing hook.
    resultPanelWriters.record = [](int mode, int handle, int kind) { g_calls.push_back({"record", mode, handle, kind}); };
    // No check box on: no button does anything.
    for (int control : {21, 22}) bewaar(PanelHandle(PanelId::recresult), control, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_TRUE(g_calls.empty());

    // Occupation (7 -> kind 3), I-V (15 -> 0) and cell definition (13 -> 7): read in the order 15 ... 6.
    for (int box : {7, 15, 13}) SetCtrlVal(PanelHandle(PanelId::recresult), box, 1);
    bewaar(PanelHandle(PanelId::recresult), 21, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(g_calls.size(), 3u);
    // The boxes were ticked in the order 7, 15, 13, but the panel is read in the order 15, 13, 7,
    // which gives the kinds 0, 7, 3. This is neither the ticking order nor ascending by kind, so
    // either mistake would be noticed.
    const int kinds[3] = {0, 7, 3};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g_calls[i].kind, kinds[i]);
        EXPECT_EQ(g_calls[i].mode, 1);
        EXPECT_EQ(g_calls[i].handle, -1);
    }
    g_calls.clear();
    bewaar(PanelHandle(PanelId::recresult), 22, EVENT_COMMIT, nullptr, 0, 0);   // any other control shows
    ASSERT_EQ(g_calls.size(), 3u);
    for (const HookCall& c : g_calls) EXPECT_EQ(c.mode, 0);

    // Without the recorder's writer: one report per chosen kind, in the same order.
    resultPanelWriters.record = nullptr;
    PopupCapture popups;
    bewaar(PanelHandle(PanelId::recresult), 21, EVENT_COMMIT, nullptr, 0, 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 3u);
    // The reports name the kinds by file extension: .iv for kind 0, .rcd for 7 and .occ for 3, in
    // the order in which the writer was called above.
    EXPECT_NE(messages[0].find("\".iv\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find("\".rcd\""), std::string::npos) << messages[1];
    EXPECT_NE(messages[2].find("\".occ\""), std::string::npos) << messages[2];
}

TEST_F(ResultPanels, EveryCheckBoxPassesItsOwnRecorderKind) {
    g_calls.clear();
    resultPanelWriters.record = [](int mode, int handle, int kind) { g_calls.push_back({"record", mode, handle, kind}); };
    // The control numbers come from the program's own table, but the expected kinds are written
    // out below. Reordering the table, giving two boxes the same kind or adding a box therefore
    // fails this test until the list is changed on purpose.
    for (const RecordCheckBox& box : RECORD_CHECK_BOXES) SetCtrlVal(PanelHandle(PanelId::recresult), box.control, 1);
    bewaar(PanelHandle(PanelId::recresult), 21, EVENT_COMMIT, nullptr, 0, 0);
    std::vector<int> kinds;
    for (const HookCall& c : g_calls) kinds.push_back(c.kind);
    // Eight boxes, each kind from 0 to 7 once. The subset 0, 7, 3 of the previous test appears in
    // this same order.
    EXPECT_EQ(kinds, (std::vector<int>{0, 5, 1, 7, 6, 2, 3, 4}));
}

// ---- printing and the legend -----------------------------------------------------------------------------

struct PrintSeen {
    int panel = 0;
    // Read inside the print hook, because plotten has put the old colour back by the time it
    // returns.
    int backgroundAtPrint = -1;
    int calls = 0;
    // The one field that goes the other way: the test sets it and the fake front end returns it as
    // the outcome of printing.
    int result = 0;
};
PrintSeen g_print;

// Of the three outcomes only the file error is reported. UIE_Failure stands for a cancelled print
// dialog and stays silent, but the colour has to be restored then too.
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
        // Set after the reset above, which would otherwise wipe it back to 0 and make every case a
        // successful print.
        g_print.result = c.result;
        FrontEndHooks hooks;
        hooks.printPanel = [](int panel) {
            g_print.panel = panel;
            GetPanelAttribute(panel, PanelAttr::BackColor, &g_print.backgroundAtPrint);
            ++g_print.calls;
            return g_print.result;
        };
        SetFrontEndHooks(hooks);
        // Any colour but white will do: the change to 0xFFFFFF during printing and the return to
        // this value can then both be seen.
        SetPanelAttribute(PanelHandle(PanelId::cv), PanelAttr::BackColor, 0x336699);
        PopupCapture popups;
        EXPECT_EQ(plotten(PanelHandle(PanelId::cv), 904, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_EQ(g_print.calls, 1);
        EXPECT_EQ(g_print.panel, PanelHandle(PanelId::cv));
        EXPECT_EQ(g_print.backgroundAtPrint, 0xFFFFFF);
        int background = 0;
        GetPanelAttribute(PanelHandle(PanelId::cv), PanelAttr::BackColor, &background);
        EXPECT_EQ(background, 0x336699);
        EXPECT_EQ(Messages(popups).size(), c.reported ? 1u : 0u);
    }
    // Other events print nothing.
    g_print = PrintSeen{};
    plotten(PanelHandle(PanelId::cv), 904, EVENT_VAL_CHANGED, nullptr, 0, 0);
    plotten(PanelHandle(PanelId::cv), 904, EVENT_LEFT_DOUBLE_CLICK, nullptr, 0, 0);
    EXPECT_EQ(g_print.calls, 0);
}

TEST_F(ResultPanels, PrintingWithoutTheFrontEndIsReportedAndChangesNothing) {
    // No print hook is installed in this test, so plotten has nothing to print with. It must say
    // so once and leave the panel in this colour.
    SetPanelAttribute(PanelHandle(PanelId::iv), PanelAttr::BackColor, 0x102030);
    PopupCapture popups;
    EXPECT_EQ(plotten(PanelHandle(PanelId::iv), 904, EVENT_COMMIT, nullptr, 0, 0), 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("front end"), std::string::npos);
    int background = 0;
    GetPanelAttribute(PanelHandle(PanelId::iv), PanelAttr::BackColor, &background);
    EXPECT_EQ(background, 0x102030);
}

struct LegendSeen {
    std::vector<std::string> calls;
    // What the fake legend code answers: 0 means the panel has a legend and the popup opens, while
    // the next test uses -1 for a panel without one.
    int fillResult = 0;
    // Stays -1 until the first queued action reads it, so a 1 proves both that the action ran and
    // that the popup was open at that moment.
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
        // The actions are queued before plotten is called, because plotten does not return until
        // the popup has ended; they run while it waits for the user. Control 3 is not the close
        // control, so this commit must leave the popup open.
        g_legend.popupWhileOpen = IsPopup(PanelHandle(PanelId::legend));
        QueueUserEvent(EVENT_COMMIT, PanelHandle(PanelId::legend), 3);
    });
    // If the commit of control 3 had ended the popup, this action would never run: "close" would
    // be missing from the calls and the action would still be pending at the end.
    PushUserAction([] {
        g_legend.calls.push_back("close");
        QueueUserEvent(EVENT_COMMIT, PanelHandle(PanelId::legend), 2);
    });
    EXPECT_EQ(plotten(PanelHandle(PanelId::qe), 904, EVENT_RIGHT_CLICK, nullptr, 0, 0), 0);
    EXPECT_EQ(g_legend.popupWhileOpen, 1);
    EXPECT_EQ(IsPopup(PanelHandle(PanelId::legend)), 0);
    const std::string qe = std::to_string(PanelHandle(PanelId::qe));
    // The order is the rule: the legend is filled before the popup opens and the panel refreshed
    // after it closes. Both calls get the handle of the clicked panel, not that of the popup.
    EXPECT_EQ(g_legend.calls, (std::vector<std::string>{"fill " + qe, "close", "refresh " + qe}));
    EXPECT_EQ(PendingUserActions(), 0u);
}

TEST_F(ResultPanels, RightClickOnAPanelWithoutLegendShowsNothing) {
    g_legend = LegendSeen{};
    // A probe: a queued action runs only when a popup waits for the user. If it is still pending
    // after both right clicks, no popup was opened.
    PushUserAction([] { g_legend.calls.push_back("action ran"); });
    // No legend code at all, then a legend code that has no legend for this panel.
    plotten(PanelHandle(PanelId::generation), 904, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    legendHooks.fill = [](int) { return -1; };
    legendHooks.refresh = [](int) { g_legend.calls.push_back("refresh"); };
    plotten(PanelHandle(PanelId::generation), 904, EVENT_RIGHT_CLICK, nullptr, 0, 0);
    EXPECT_TRUE(g_legend.calls.empty());
    // One pending action is the expected end here; the reset of the user interface in the next
    // SetUp removes it.
    EXPECT_EQ(PendingUserActions(), 1u);
    EXPECT_EQ(IsPopup(PanelHandle(PanelId::legend)), 0);
}

TEST_F(ResultPanels, LegendPopupWithNothingToAnswerItEndsInsteadOfWaiting) {
    // There is a legend, so the popup does open, but no user action is queued. A loop that waited
    // for the close control alone would hang the whole test run here.
    legendHooks.fill = [](int) { return 0; };
    legendHooks.refresh = [](int) {};
    EXPECT_EQ(plotten(PanelHandle(PanelId::eb), 904, EVENT_RIGHT_CLICK, nullptr, 0, 0), 0);
    EXPECT_EQ(IsPopup(PanelHandle(PanelId::legend)), 0);
}

// ---- pictures --------------------------------------------------------------------------------------------

TEST_F(ResultPanels, PictureChoicesOfEachPanelStartWithTheWholePanel) {
    struct Case {
        PanelId panel;
        // The values in list order: -1 stands for the whole panel, a positive number is the
        // control of a single graph, and an empty list means that the panel offers no pictures.
        std::vector<int> values;
        // Compared letter for letter with the program's label, so a changed spelling there has to
        // be changed here too; nullptr for a panel without pictures.
        const char* first;
    };
    const Case cases[] = {
        {PanelId::eb, {-1, 22, 24, 10, 25}, "Whole Energy Bands Panel"},
        {PanelId::ac, {-1, 16, 10, 17, 15}, "Whole ac energy bands Panel"},
        {PanelId::generation, {-1, 13, 10}, "Whole Gereration-Recombination Panel"},
        {PanelId::iv, {-1, 3, 26}, "Whole IV Panel"},
        {PanelId::cv, {-1, 9, 15, 2, 16}, "Whole CV Panel"},
        {PanelId::cf, {-1, 12, 11, 10, 13}, "Whole Cf Panel"},
        {PanelId::qe, {-1, 2}, "Whole Spectral Response Panel"},
        {PanelId::recresult, {-1, 5}, "Whole Recording Panel"},
        {PanelId::scriptplot, {-1, 3}, "Whole Script Visualisation Panel"},
        {PanelId::curvefitplot, {-1, 3}, "Whole Curve Fit Visualisation Panel"},
        {PanelId::AS, {-1, 5}, "Whole Admittance Spectroscopy Panel"},
        {PanelId::grading, {-1, 3}, "Whole Grading Panel"},
        {PanelId::viewgrading, {-1, 22}, "Whole Grading Panel"},
        {PanelId::actie, {}, nullptr},
        {PanelId::layerdef, {}, nullptr},
    };
    for (const Case& c : cases) {
        const auto choices = PictureChoices(PanelHandle(c.panel));
        std::vector<int> values;
        for (const PictureChoice& choice : choices) values.push_back(choice.value);
        EXPECT_EQ(values, c.values) << (c.first ? c.first : "no pictures");
        // A row without pictures expects an empty list, and an empty list has no front element to
        // look at.
        if (c.first) {
            EXPECT_EQ(choices.front().label, c.first);
        }
    }
    const auto eb = PictureChoices(PanelHandle(PanelId::eb));
    // Entry 0 is the whole panel, so entry 1 belongs to graph 22 and entry 3 to graph 10 of the eb
    // row above.
    EXPECT_EQ(eb[1].label, "Energy band diagramme");
    EXPECT_EQ(eb[3].label, "Current densities Jn(x), Jp(x), Jtot(x)");
    // The graphs named for the result panels exist on them as graphs.
    for (const Case& c : cases) {
        if (PanelHandle(c.panel) == PanelHandle(PanelId::grading) || PanelHandle(c.panel) == PanelHandle(PanelId::viewgrading)) continue;
        for (int value : c.values) {
            // Skips the -1 of the whole panel, which is not a control and has no kind.
            if (value > 0) {
                EXPECT_EQ(GetCtrlKind(PanelHandle(c.panel), value), CtrlKind::Graph) << c.first << " " << value;
            }
        }
    }
}

TEST_F(ResultPanels, QEChoiceFollowsTheAbscissaAndCurveFitFollowsTheDuplicatedGraph) {
    // The panel as loaded by SetUp gives the photon-energy label.
    EXPECT_EQ(PictureChoices(PanelHandle(PanelId::qe))[1].label, "Quantum efficiency QE(photon energy)");
    // A QE panel that has its abscissa switch (control 23).
    const std::string file = dir + "/qe.panels";
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // closed and complete before LoadPanel reads it.
    std::ofstream(file) << "panel 39 qepanelhandle PANEL_QE load=1 code=\"qe\" title=\"QE Panel\"\n"
                           "ctrl 2 QEGRAPH graph double label=\"QE\"\n"
                           "ctrl 23 ABSCISSA switch int label=\"wavelength\" default=0\n";
    // From here on the qe slot refers to this small panel, and PictureChoices must recognise it
    // through the new handle.
    SetPanelHandle(PanelId::qe, LoadPanel(0, file, 39));
    ASSERT_GT(PanelHandle(PanelId::qe), 0) << GetPanelFileError();
    // The switch starts at its default 0, which gives the same label as a panel that has no switch
    // at all.
    EXPECT_EQ(PictureChoices(PanelHandle(PanelId::qe))[1].label, "Quantum efficiency QE(photon energy)");
    SetCtrlVal(PanelHandle(PanelId::qe), 23, 1);
    const auto lambda = PictureChoices(PanelHandle(PanelId::qe));
    EXPECT_EQ(lambda[1].label, "Quantum efficiency QE(lambda)");
    // Only the label follows the switch; the graph to be saved is still control 2.
    EXPECT_EQ(lambda[1].value, 2);

    EXPECT_EQ(PictureChoices(PanelHandle(PanelId::curvefitplot))[1].value, PANEL_CURVEFITPLOT_RESULTSGRAPH);
    // While the fit panel shows a copy of a measurement graph, the graph alone is the copy.
    fitGraphCopy = MeasurementGraphCopy{1, 17, PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH};
    // 17 is the control number given to the copy above. It replaces the panel's own results graph
    // in the list, while the label stays "Results graph only".
    EXPECT_EQ(PictureChoices(PanelHandle(PanelId::curvefitplot))[1].value, 17);
    EXPECT_EQ(PictureChoices(PanelHandle(PanelId::curvefitplot))[1].label, "Results graph only");
    // Neither SetUp nor TearDown assigns this global, so the test has to clear it itself;
    // otherwise later tests would be offered control 17.
    fitGraphCopy = MeasurementGraphCopy{};
}

struct PictureSeen {
    int calls = 0;
    int panel = 0, control = 0, quality = -1;
    std::string path;
    PictureFormat format = PictureFormat::Png;
    // Number of entries in the picture dialog's list, read by the queued action while the dialog
    // is open; -1 means that the action never ran.
    int listCountWhileOpen = -1;
    // Whether the quality control was visible just after the format was chosen, again -1 if the
    // action never ran.
    int qualityVisible = -1;
};
PictureSeen g_picture;

void FakePictureFrontEnd() {
    FrontEndHooks hooks;
    // Records the request and returns 0 for success without writing a file, so the tests check
    // what was asked for and not an image.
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
    // The parameters are captured by copy: the action runs only after this function has returned,
    // when references to them would no longer be valid.
    PushUserAction([=] {
        GetNumListItems(PanelHandle(PanelId::save), 2, &g_picture.listCountWhileOpen);
        // A panel without pictures gives an empty list, in which there is no index to select.
        if (g_picture.listCountWhileOpen > 0) SetCtrlIndex(PanelHandle(PanelId::save), 2, index);
        SimulateCommit(PanelHandle(PanelId::save), 3, format);   // runs SwitchJpegVisibility; its event is passed over
        // Has to come after the commit of the format, since that is what shows or hides the
        // quality control.
        GetCtrlAttribute(PanelHandle(PanelId::save), 6, CtrlAttr::Visible, &g_picture.qualityVisible);
        SetCtrlVal(PanelHandle(PanelId::save), 6, quality);
    });
    // A second action, because the dialog is still open after the format was committed; control 5
    // is its Save button.
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::save), 5); });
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
        // The extension fits none of the three formats on purpose. The path must reach the front
        // end exactly as the dialog returned it, and the format must come from the choice in the
        // picture dialog, not from the name.
        popups.savePath = dir + "/graph.picture";
        ChooseAndSave(1, c.format, 55);   // "Energy band diagramme"
        // Goes through the picture button of the eb panel, so its binding in the panel file is
        // checked along with the saving.
        EXPECT_EQ(SimulateCommit(PanelHandle(PanelId::eb), PANEL_EB_PICTURE), 0);
        EXPECT_EQ(IsPopup(PanelHandle(PanelId::save)), 0);
        // The whole panel and the four graphs of the eb panel.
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
        EXPECT_EQ(g_picture.panel, PanelHandle(PanelId::eb));
        // List index 1 stands for value 22. An implementation that passed on the index would give
        // 1 here.
        EXPECT_EQ(g_picture.control, 22);
        EXPECT_EQ(g_picture.path, dir + "/graph.picture");
        EXPECT_EQ(g_picture.format, c.expected);
        // The quality is passed on for BMP and PNG as well, although its control is hidden for
        // them.
        EXPECT_EQ(g_picture.quality, 55);
    }
}

TEST_F(ResultPanels, WholePanelIsTheFirstChoice) {
    FakePictureFrontEnd();
    g_picture = PictureSeen{};
    PopupCapture popups;
    popups.savePath = dir + "/panel.png";
    ChooseAndSave(0, 3, 80);
    EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::cf), 903, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(g_picture.calls, 1);
    EXPECT_EQ(g_picture.panel, PanelHandle(PanelId::cf));
    // Index 0 has the value -1, which tells the front end to save the panel and not one of its
    // controls.
    EXPECT_EQ(g_picture.control, -1);
}

TEST_F(ResultPanels, CancelOnThePictureDialogOrInTheFileDialogEndsWithoutAPicture) {
    // The return value tells the two cancels apart: 0 when the picture dialog is cancelled or ends
    // unanswered, -1 when the file dialog is cancelled. Each block has its own PopupCapture, so
    // the dialogs of one block do not count in the next.
    FakePictureFrontEnd();
    g_picture = PictureSeen{};
    {
        PopupCapture popups;
        popups.savePath = dir + "/x.png";
        // Control 4 is Cancel. A save path is set all the same, so if the file dialog did open it
        // would be answered and a picture saved.
        PushUserAction([] { SimulateCommit(PanelHandle(PanelId::save), 4); });
        EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::iv), 903, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(popups.shown.empty());   // no file dialog after Cancel
        EXPECT_EQ(IsPopup(PanelHandle(PanelId::save)), 0);
    }
    {
        PopupCapture popups;   // the file dialog is cancelled
        ChooseAndSave(1, 3, 80);
        EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::iv), 903, EVENT_COMMIT, nullptr, 0, 0), -1);
        EXPECT_EQ(Titles(popups, PopupKind::FileSelect).size(), 1u);
        EXPECT_TRUE(Messages(popups).empty());
    }
    {
        PopupCapture popups;   // nothing answers the picture dialog: it ends as if cancelled
        EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::iv), 903, EVENT_COMMIT, nullptr, 0, 0), 0);
        EXPECT_TRUE(popups.shown.empty());
        EXPECT_EQ(IsPopup(PanelHandle(PanelId::save)), 0);
    }
    // Events other than commit open nothing.
    EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::iv), 903, EVENT_RIGHT_CLICK, nullptr, 0, 0), 0);
    // Checked once at the end for all the attempts above: none of them reached the front end.
    EXPECT_EQ(g_picture.calls, 0);
}

TEST_F(ResultPanels, PanelWithoutPicturesStillAsksForAFileButWritesNothing) {
    FakePictureFrontEnd();
    g_picture = PictureSeen{};
    PopupCapture popups;
    popups.savePath = dir + "/action.png";
    // The list is empty for this panel, so index 0 is not set and Save is pressed without any
    // selection.
    ChooseAndSave(0, 3, 80);
    EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::actie), 903, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(g_picture.listCountWhileOpen, 0);
    EXPECT_EQ(Titles(popups, PopupKind::FileSelect).size(), 1u);
    EXPECT_EQ(g_picture.calls, 0);
    // The user gets one message instead of a picture, and the callback still returns 0.
    EXPECT_EQ(Messages(popups).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/action.png"));
}

TEST_F(ResultPanels, PictureWithoutTheFrontEndIsReported) {
    // The fake front end is not installed here. The dialogs run as usual and the user can choose a
    // file; only the saving itself is found to be impossible, and that is reported.
    PopupCapture popups;
    popups.savePath = dir + "/eb.png";
    ChooseAndSave(2, 3, 80);
    EXPECT_EQ(SavePanelControls(PanelHandle(PanelId::eb), 903, EVENT_COMMIT, nullptr, 0, 0), 0);
    const auto messages = Messages(popups);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("front end"), std::string::npos) << messages[0];
    EXPECT_EQ(Titles(popups, PopupKind::Message), std::vector<std::string>{"Function Save Panel or Control"});
    EXPECT_FALSE(std::filesystem::exists(dir + "/eb.png"));
}

TEST_F(ResultPanels, QualityIsShownOnlyForJpegAndKeepsItsValue) {
    // Set once at the start and read back at the very end: hiding and showing the control must not
    // reset its value.
    SetCtrlVal(PanelHandle(PanelId::save), 6, 42);
    // 1 is JPEG, 2 BMP and 3 PNG. JPEG comes twice, so the control is seen to reappear after it
    // was hidden.
    const int sequence[] = {1, 2, 1, 3};
    const int visible[] = {1, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        SetCtrlVal(PanelHandle(PanelId::save), 3, sequence[i]);
        // The callback takes the format from the control's value, which is why the value is set
        // before the call.
        EXPECT_EQ(SwitchJpegVisibility(PanelHandle(PanelId::save), 3, EVENT_COMMIT, nullptr, 0, 0), 0);
        int v = -1;
        GetCtrlAttribute(PanelHandle(PanelId::save), 6, CtrlAttr::Visible, &v);
        EXPECT_EQ(v, visible[i]) << i;
    }
    // Other events leave the visibility alone.
    SetCtrlVal(PanelHandle(PanelId::save), 3, 1);
    // The loop ended on PNG, so the quality is hidden. The format is JPEG again, but this event
    // must not act on it: the 0 below would be 1 after a commit.
    SwitchJpegVisibility(PanelHandle(PanelId::save), 3, EVENT_VAL_CHANGED, nullptr, 0, 0);
    int v = -1;
    GetCtrlAttribute(PanelHandle(PanelId::save), 6, CtrlAttr::Visible, &v);
    EXPECT_EQ(v, 0);
    int quality = 0;
    GetCtrlVal(PanelHandle(PanelId::save), 6, &quality);
    EXPECT_EQ(quality, 42);
}

}  // namespace
