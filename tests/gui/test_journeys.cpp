// Journeys through the program as a person makes them, on Qt's offscreen platform with the program's own
// panels and the shipped CdTe cell: every step is a click or keys on the widgets the front end made, and
// the modal waits are answered by a "hand" that acts from a timer while the program waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/runstate.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

int g_argc = 1;
char g_name[] = "vorna";
char* g_argv[] = {g_name, nullptr};

bool Shown(int panel) {
    int v = 0;
    GetPanelAttribute(panel, PanelAttr::Visible, &v);
    return v != 0;
}

// Acts for the user from a timer, one step after the other, each when the screen is ready for it; it goes on
// acting inside the modal waits and calculations that its own clicks start.
class Hand {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Hand() {
        timer_.setInterval(25);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void then(std::string what, std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
        timer_.start();
    }
    // The steps not taken (empty when the journey went through).
    std::vector<std::string> left() const {
        std::vector<std::string> l;
        for (const Step& s : steps_) l.push_back(s.what);
        return l;
    }

private:
    void tick() {
        if (steps_.empty() || !steps_.front().ready()) return;
        Step step = steps_.front();
        steps_.pop_front();
        step.act();   // may start a wait in which the next steps are taken
    }
    QTimer timer_;
    std::deque<Step> steps_;
};

class Journeys : public ::testing::Test {
protected:
    fs::path dir;
    std::string chosenFile;
    std::vector<PopupRequest> popups;

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        StopFrontEnd();
        ResetUserInterface();
        dir = fs::temp_directory_path() / ("vorna_journeys_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        SetProjectDir(VORNA_BINARY_DIR);
        SetPanelFilePath(std::string(VORNA_BINARY_DIR) + "/vorna.panels");
        SetTestsPlayTheUser(true);
        ASSERT_EQ(StartFrontEnd(g_argc, g_argv), 0);
        // The file dialog answers with the file the test chose; other popups are noted and answered no.
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = fs::exists(chosenFile) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        SetDefaultValues();
        StartVorna(g_argc, g_argv);
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
        DisplayPanel(actiepanelhandle);
        Settle();
        // The user sets the problem: the cell panel's "Load problem" answered with the shipped cell, then
        // "Set (accept)".
        chosenFile = def;
        Hand hand;
        hand.then("load the cell", [] { return Usable(cellpanelhandle, PANEL_CELL_LOADPROBLEM); },
                  [] { Click(cellpanelhandle, PANEL_CELL_LOADPROBLEM); });
        hand.then("accept it", [] { return current_cell.numberOfLayers == 3 && Usable(cellpanelhandle, PANEL_CELL_ACCEPT); },
                  [] { Click(cellpanelhandle, PANEL_CELL_ACCEPT); });
        Click(actiepanelhandle, PANEL_ACTIE_SETPROBLEM);
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
        chosenFile.clear();
        popups.clear();
        ASSERT_TRUE(Usable(actiepanelhandle, PANEL_ACTIE_SINGLESHOT)) << "the problem is set";
    }

    void TearDown() override {
        SetPopupResponder({});
        StopFrontEnd();
        SetTestsPlayTheUser(false);
        ResetUserInterface();
        SetProjectDir("");
        fs::current_path(fs::temp_directory_path());
        fs::remove_all(dir);
    }

    static void Settle() {
        RefreshFrontEnd();
        QCoreApplication::processEvents();
    }
    static QWidget* Field(int panel, int control) { return gui::ControlFieldOf(panel, control); }
    static bool Usable(int panel, int control) {
        QWidget* f = Field(panel, control);
        return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
    }
    static void Click(int panel, int control) { QTest::mouseClick(Field(panel, control), Qt::LeftButton); }
    // Selects the field's text with Ctrl+A, types over it and presses Return.
    static void Type(int panel, int control, const QString& text) {
        auto* edit = qobject_cast<QLineEdit*>(Field(panel, control));
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        Settle();
    }
    static double Value(int panel, int control) {
        double v = 0;
        GetCtrlVal(panel, control, &v);
        return v;
    }
};

// A long I-V sweep is stopped by hand without "pause at each step": from the band panel the user goes to
// the action panel and presses Stop; the sweep ends early and the program is ready for the next run.
TEST_F(Journeys, ARunningIVSweepIsStoppedFromTheBandPanel) {
    Type(actiepanelhandle, PANEL_ACTIE_IV_STOP, "1.2");
    Type(actiepanelhandle, PANEL_ACTIE_IV_STEP, "0.004");
    const int requested = static_cast<int>(std::lround(Value(actiepanelhandle, PANEL_ACTIE_NPOINTS_IV)));
    ASSERT_GT(requested, 250);
    Hand hand;
    hand.then("go to the action panel", [] { return UserInputBusy() && Usable(ebpanelhandle, PANEL_EB_ACTIONPANEL); },
              [] { Click(ebpanelhandle, PANEL_EB_ACTIONPANEL); });
    hand.then("press Stop", [] { return UserInputBusy() && Usable(actiepanelhandle, PANEL_ACTIE_STOP); },
              [] { Click(actiepanelhandle, PANEL_ACTIE_STOP); });
    Click(actiepanelhandle, PANEL_ACTIE_SINGLESHOT);   // runs until the end or the stop
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    // Stopped before the sweep's end: no results yet, or an I-V curve cut short.
    if (pointer_naar_huidige)
        EXPECT_LT(pointer_naar_huidige->actions.sweep[SWEEP_IV].pointsComputed, requested) << "the sweep went on";
    EXPECT_EQ(CalculationInProgress, 0);
    EXPECT_TRUE(Usable(actiepanelhandle, PANEL_ACTIE_SINGLESHOT)) << "ready for the next run";
}

// "Choose a spectrum ..." opens the file dialog on a click; the spectrum chosen there (the standard one at
// half its power) becomes the working point's, and the power shown for the whole spectrum halves.
TEST_F(Journeys, ASpectrumChosenInTheFileDialogBecomesTheLight) {
    const double before = Value(actiepanelhandle, PANEL_ACTIE_POWERSPECTRUM);
    ASSERT_GT(before, 900.0);
    std::ifstream in(std::string(VORNA_BINARY_DIR) + "/spectrum/AM1_5G 1 sun.spe");
    std::ofstream out(dir / "half sun.spe");
    std::string line;
    for (int n = 0; std::getline(in, line); ++n) {
        double wavelength = 0, power = 0;
        std::istringstream s(line);
        if (n >= 4 && (s >> wavelength >> power)) out << wavelength << '\t' << power / 2 << '\n';
        else out << line << '\n';
    }
    out.close();
    chosenFile = (dir / "half sun.spe").string();
    Click(actiepanelhandle, PANEL_ACTIE_SPECTRUMOPEN);
    Settle();
    ASSERT_FALSE(popups.empty()) << "the click opened no file dialog";
    EXPECT_EQ(popups.back().kind, PopupKind::FileSelect);
    std::string shown;
    GetCtrlVal(actiepanelhandle, PANEL_ACTIE_SPECTRUMFILE, &shown);
    EXPECT_EQ(shown, chosenFile);
    EXPECT_NEAR(Value(actiepanelhandle, PANEL_ACTIE_POWERSPECTRUM), before / 2, before * 1e-3);
}

}  // namespace
