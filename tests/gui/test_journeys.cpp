// Journeys through the program as a person makes them, on Qt's offscreen platform with the program's own
// panels and the shipped CdTe cell: every step is a click or keys on the widgets the front end made, and
// the modal waits are answered by a "hand" that acts from a timer while the program waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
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
#include "model/physical_constants.h"
#include "model/workpoint.h"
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
// acting inside the modal waits and calculations that its own clicks start. A step that does not become
// possible within its time is noted, and the hand then does what a stuck user does: it closes every window
// but the action panel (an editor closes as its Cancel) and presses Stop, so that every wait ends and the
// test fails instead of hanging.
class Hand {
public:
    struct Step {
        std::string what;
        std::function<bool()> ready;
        std::function<void()> act;
    };
    explicit Hand(int secondsPerStep = 60) : limitMs_(secondsPerStep * 1000) {
        timer_.setInterval(25);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void then(std::string what, std::function<bool()> ready, std::function<void()> act) {
        if (steps_.empty()) since_.start();
        steps_.push_back({std::move(what), std::move(ready), std::move(act)});
        timer_.start();
    }
    // The steps not taken (empty when the journey went through).
    std::vector<std::string> left() const {
        std::vector<std::string> l;
        if (!stuck_.empty()) l.push_back(stuck_);
        for (const Step& s : steps_) l.push_back(s.what);
        return l;
    }

private:
    void tick() {
        if (!stuck_.empty()) return rescue();
        if (steps_.empty()) return;
        if (!steps_.front().ready()) {
            if (since_.elapsed() > limitMs_) {
                stuck_ = steps_.front().what;
                steps_.clear();
                rescue();
            }
            return;
        }
        std::function<void()> act = std::move(steps_.front().act);
        steps_.pop_front();
        since_.start();
        // Acted from a timer of its own: a click may start a wait (an editor, a calculation), and the
        // hand's timer must go on ticking in it to take the next steps; Qt does not fire a timer again
        // while its own timeout is being handled.
        QTimer::singleShot(0, &timer_, std::move(act));
    }
    static void rescue() {
        if (UserCanOperate(actiepanelhandle, PANEL_ACTIE_STOP) == 0) SimulateClick(actiepanelhandle, PANEL_ACTIE_STOP);
        for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p))
            if (p != actiepanelhandle && Shown(p)) UserClosesPanel(p);
    }
    QTimer timer_;
    QElapsedTimer since_;
    qint64 limitMs_;
    std::string stuck_;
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
    // Chooses the item of a ring with the arrow keys, as far down or up as it takes.
    static void Choose(int panel, int control, int index) {
        auto* combo = qobject_cast<QComboBox*>(Field(panel, control));
        ASSERT_NE(combo, nullptr);
        combo->setFocus();
        for (int guard = 0; combo->currentIndex() != index && guard < combo->count(); ++guard)
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), index);
        Settle();
    }
    // A single shot from the action panel, and back to the action panel from the band panel, where the
    // run leaves the user.
    static void SingleShot() {
        Click(actiepanelhandle, PANEL_ACTIE_SINGLESHOT);
        Settle();
        if (!Shown(actiepanelhandle)) Click(ebpanelhandle, PANEL_EB_ACTIONPANEL);
        Settle();
    }
    static std::string Status() {
        std::string s;
        GetCtrlVal(ebpanelhandle, PANEL_EB_STATUS, &s);
        return s;
    }
    // The editing of the absorber (layer 1) as a user goes through it: "Set Problem" opens the cell panel,
    // its layer button the layer editor; `edit` works on the layer editor; then Accept, Accept.
    static void EditTheAbsorber(Hand& hand) {
        hand.then("accept the layer", [] { return Usable(layerdefpanelhandle, PANEL_LAYERDEF_ACCEPT) && !Shown(defectdefpanelhandle); },
                  [] { Click(layerdefpanelhandle, PANEL_LAYERDEF_ACCEPT); });
        hand.then("accept the cell", [] { return !Shown(layerdefpanelhandle) && Usable(cellpanelhandle, PANEL_CELL_ACCEPT); },
                  [] { Click(cellpanelhandle, PANEL_CELL_ACCEPT); });
        Click(actiepanelhandle, PANEL_ACTIE_SETPROBLEM);   // the cell panel's wait, answered by the hand
        Settle();
    }
    static void OpenTheAbsorber(Hand& hand) {
        hand.then("open the absorber", [] { return Usable(cellpanelhandle, PANEL_CELL_LAYER1); },
                  [] { Click(cellpanelhandle, PANEL_CELL_LAYER1); });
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

// The layer editor as a person uses it, twice. First the absorber is made half as thick: it absorbs less of
// the light, so the short-circuit current can only fall. Then a second defect is added on the defect panel:
// neutral, at mid-gap, a thousand times denser than the absorber's own (2e14 per cm3 in the shipped cell). More recombination through a deep
// level shortens the lifetime and can only lower the open-circuit voltage; with the bulk lifetime a
// thousand times shorter the drop is clear, more than the thermal voltage kT/q (the other paths, the back
// contact and the interfaces, keep it below n kT/q ln 1000).
TEST_F(Journeys, TheAbsorberEditedInTheLayerEditorChangesTheNextRun) {
    Type(actiepanelhandle, PANEL_ACTIE_IV_STOP, "1.2");
    Type(actiepanelhandle, PANEL_ACTIE_IV_STEP, "0.05");
    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    const SolarCellParameters first = pointer_naar_huidige->solarcell;
    ASSERT_TRUE(first.Voc_determined && first.Jsc_determined);
    const double thickness = zonnecel.layer[0].material.thickness;
    const int defects = zonnecel.layer[0].srhteller;
    ASSERT_LT(defects, MAX_BULK_DEFECTS);

    Hand thinner;
    OpenTheAbsorber(thinner);
    thinner.then("type its thickness", [] { return Usable(layerdefpanelhandle, PANEL_LAYERDEF_THICKNESS); },
                 [thickness] { Type(layerdefpanelhandle, PANEL_LAYERDEF_THICKNESS, QString::number(thickness / 2)); });
    EditTheAbsorber(thinner);
    ASSERT_TRUE(thinner.left().empty()) << thinner.left().front() << " was never possible";
    EXPECT_NEAR(zonnecel.layer[0].material.thickness, thickness / 2, thickness * 1e-6);
    SingleShot();
    const SolarCellParameters second = pointer_naar_huidige->solarcell;
    ASSERT_TRUE(second.Voc_determined && second.Jsc_determined);
    EXPECT_LT(std::fabs(second.Jsc), std::fabs(first.Jsc)) << "a thinner absorber gave more current";

    Hand defect;
    OpenTheAbsorber(defect);
    const int button = defects == 1 ? PANEL_LAYERDEF_DEFECT2 : PANEL_LAYERDEF_DEFECT3;
    defect.then("add a defect", [button] { return Usable(layerdefpanelhandle, button); },
                [button] { Click(layerdefpanelhandle, button); });
    defect.then("measure its level from Ei", [] { return Usable(defectdefpanelhandle, PANEL_DEFECTDEF_REFERENCE); },
                [] { Choose(defectdefpanelhandle, PANEL_DEFECTDEF_REFERENCE, 1); });
    defect.then("put it at mid-gap", [] { return Usable(defectdefpanelhandle, PANEL_DEFECTDEF_ET); },
                [] { Type(defectdefpanelhandle, PANEL_DEFECTDEF_ET, "0"); });
    defect.then("type its density", [] { return Usable(defectdefpanelhandle, PANEL_DEFECTDEF_NTOTALA); },
                [] { Type(defectdefpanelhandle, PANEL_DEFECTDEF_NTOTALA, "2e17"); });
    defect.then("accept the defect", [] { return Usable(defectdefpanelhandle, PANEL_DEFECTDEF_ACCEPT); },
                [] { Click(defectdefpanelhandle, PANEL_DEFECTDEF_ACCEPT); });
    EditTheAbsorber(defect);
    ASSERT_TRUE(defect.left().empty()) << defect.left().front() << " was never possible";
    ASSERT_EQ(zonnecel.layer[0].srhteller, defects + 1);
    SingleShot();
    const SolarCellParameters third = pointer_naar_huidige->solarcell;
    ASSERT_TRUE(third.Voc_determined);
    const double kT = kThermalEnergy300 * wp.temperature / kReferenceTemperature;   // V
    EXPECT_LT(third.Voc, second.Voc - kT) << "a dense mid-gap defect lowers Voc";
}

// Closing an editor's window from its title bar is its Cancel: the thickness typed into the layer editor is
// dropped, and closing the cell panel ends the dialog with the device as it was.
TEST_F(Journeys, ClosingAnEditorsWindowCancelsIt) {
    const double thickness = zonnecel.layer[0].material.thickness;
    Hand hand;
    OpenTheAbsorber(hand);
    hand.then("type its thickness", [] { return Usable(layerdefpanelhandle, PANEL_LAYERDEF_THICKNESS); },
              [thickness] { Type(layerdefpanelhandle, PANEL_LAYERDEF_THICKNESS, QString::number(thickness / 2)); });
    hand.then("close the layer editor", [] { return Usable(layerdefpanelhandle, PANEL_LAYERDEF_CANCEL); },
              [] { gui::PanelWindowOf(layerdefpanelhandle)->close(); });
    hand.then("close the cell panel", [] { return !Shown(layerdefpanelhandle) && Usable(cellpanelhandle, PANEL_CELL_CANCEL); },
              [] { gui::PanelWindowOf(cellpanelhandle)->close(); });
    Click(actiepanelhandle, PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_FALSE(Shown(cellpanelhandle));
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.thickness, thickness);
}

}  // namespace
