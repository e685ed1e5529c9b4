// Journeys through the program as a person makes them, on Qt's offscreen platform with the program's own
// panels and the shipped CdTe cell: every step is a click or keys on the widgets the front end made, and
// the modal waits are answered by a "hand" that acts from a timer while the program waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <qcustomplot.h>
#include <vector>

#include <fmt/format.h>

#include "../common/program_folder.h"
#include "../common/stored_ends.h"
#include "frontend_fixture.h"
#include "editors/navigation.h"
#include "hand.h"
#include "textwindow.h"
#include "app/runstate.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/batchcodes.h"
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
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "fitting/fitcalc.h"
#include "fitting/fitrun.h"
#include "script/script.h"
#include "script/scripteditor.h"

namespace fs = std::filesystem;

namespace {

int g_argc = 1;
char g_name[] = "vorna";
char* g_argv[] = {g_name, nullptr};

// A field of the layer editor a journey types: the step's name, the control, the text.
struct TypedField {
    const char* step;
    int control;
    const char* text;
};

class Journeys : public FrontEndTest {
protected:
    std::string chosenFile;
    int confirmAnswer = 0;   // what the user answers a question
    std::vector<PopupRequest> popups;

    // A step that types a value into a control as soon as the control takes input, for `hand`.
    static auto TypingHand(Hand& hand)
    {
        return [&hand](const char* step, int panel, int control, const char* text) {
            hand.then(step, [panel, control] { return Usable(panel, control); },
                      [panel, control, text] { Type(panel, control, text); });
        };
    }

    // The steps that start a new problem and open its first layer, the absorber, named `name` and
    // `thickness` um thick; the layer editor stays open for the journey's own fields.
    static void StartNewProblemWithAbsorber(Hand& hand, const char* name, const char* thickness)
    {
        const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef);
        const auto typeWhenUsable = TypingHand(hand);
        hand.then("start a new problem", [cell] { return Usable(cell, PANEL_CELL_NEWPROBLEM); },
                  [cell] { Click(cell, PANEL_CELL_NEWPROBLEM); });
        hand.then("add the absorber", [cell] { return current_cell.numberOfLayers == 0 && Usable(cell, PANEL_CELL_LAYER1); },
                  [cell] { Click(cell, PANEL_CELL_LAYER1); });
        typeWhenUsable("name it", layer, PANEL_LAYERDEF_NAME, name);
        hand.then("choose um", [layer] { return Usable(layer, PANEL_LAYERDEF_THICKNESSUNIT); },
                  [layer] { Choose(layer, PANEL_LAYERDEF_THICKNESSUNIT, 2); });
        typeWhenUsable("type its thickness", layer, PANEL_LAYERDEF_THICKNESS, thickness);
    }

    // The steps that add a buffer (ND 1e17, 0.05 um, and `fields` typed besides) beside the one layer a
    // new problem holds, save the problem as `saved`, accept the cell and set it from the action panel.
    void AddBufferSaveAndSet(Hand& hand, const fs::path& saved, const std::vector<TypedField>& fields)
    {
        const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef);
        const auto typeWhenUsable = TypingHand(hand);
        hand.then("add the buffer", [cell, layer] { return !Shown(layer) && current_cell.numberOfLayers == 1 && Usable(cell, PANEL_CELL_LAYER2); },
                  [cell] { Click(cell, PANEL_CELL_LAYER2); });
        typeWhenUsable("name the buffer", layer, PANEL_LAYERDEF_NAME, "buffer");
        hand.then("choose um for the buffer", [layer] { return Usable(layer, PANEL_LAYERDEF_THICKNESSUNIT); },
                  [layer] { Choose(layer, PANEL_LAYERDEF_THICKNESSUNIT, 2); });
        typeWhenUsable("type the buffer's thickness", layer, PANEL_LAYERDEF_THICKNESS, "0.05");
        for (const TypedField& f : fields) typeWhenUsable(f.step, layer, f.control, f.text);
        typeWhenUsable("type the buffer's ND", layer, PANEL_LAYERDEF_NDA, "1e17");
        typeWhenUsable("type the buffer's NA", layer, PANEL_LAYERDEF_NAA, "0");
        hand.then("accept the buffer", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
                  [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
        hand.then("save the problem", [cell, layer] { return !Shown(layer) && current_cell.numberOfLayers == 2 && Usable(cell, PANEL_CELL_SAVEPROBLEM); },
                  [this, cell, saved] {
                      chosenFile = saved.string();
                      Click(cell, PANEL_CELL_SAVEPROBLEM);
                  });
        hand.then("accept the cell", [cell, saved] { return fs::exists(saved) && Usable(cell, PANEL_CELL_ACCEPT); },
                  [cell] { Click(cell, PANEL_CELL_ACCEPT); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        chosenFile.clear();
    }

    void SetUp() override {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"bdf", "results", "measurements", "script"});
        if (HasFatalFailure()) return;
        // The file dialog answers with the file the test chose; a question gets confirmAnswer; other popups are
        // noted.
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::Confirm) a.result = confirmAnswer;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = fs::exists(chosenFile) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        SetDefaultValues();
        StartVorna(g_argc, g_argv);
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        const std::string def = (dir / "def" / "CdTe_SnO2_CdS_CdTe.def").string();
        DisplayPanel(PanelHandle(PanelId::actie));
        Settle();
        // The user sets the problem: the cell panel's "Load problem" answered with the shipped cell, then
        // "Set (accept)".
        chosenFile = def;
        Hand hand;
        hand.then("load the cell", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); });
        hand.then("accept it", [] { return current_cell.numberOfLayers == 3 && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
        chosenFile.clear();
        popups.clear();
        ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT)) << "the problem is set";
        // The run starts dark; the journeys calculate under the light.
        SwitchTheLightOn();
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
    // Chooses the item of a ring whose text holds `text`, with the arrow keys.
    static void ChooseText(int panel, int control, const QString& text) {
        auto* combo = qobject_cast<QComboBox*>(Field(panel, control));
        ASSERT_NE(combo, nullptr);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        const int index = static_cast<int>(items.indexOf(QRegularExpression(QRegularExpression::escape(text))));
        ASSERT_GE(index, 0) << text.toStdString() << " is not among " << items.join(" | ").toStdString();
        Choose(panel, control, index);
    }
    static QString RingText(int panel, int control) {
        auto* combo = qobject_cast<QComboBox*>(Field(panel, control));
        return combo ? combo->currentText() : QString();
    }
    // A single shot from the action panel, and back to the action panel from the band panel, where the
    // run leaves the user.
    static void SingleShot() {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
        Settle();
        if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
        Settle();
    }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    }
    // Clicks a button that opens the file dialog, answered with the file given.
    void ClickAndChoose(int panel, int control, const std::string& file) {
        chosenFile = file;
        const std::size_t asked = popups.size();
        Click(panel, control);
        Settle();
        chosenFile.clear();
        ASSERT_GT(popups.size(), asked) << "no file dialog";
        EXPECT_EQ(popups.back().kind, PopupKind::FileSelect);
    }
    // Turns a check box of the action panel on or off with a click.
    static void Check(int control, bool on) {
        auto* box = qobject_cast<QAbstractButton*>(Field(PanelHandle(PanelId::actie), control));
        ASSERT_NE(box, nullptr);
        if (box->isChecked() != on) Click(PanelHandle(PanelId::actie), control);
        Settle();
        ASSERT_EQ(box->isChecked(), on) << "check box " << control;
    }
    // A batch of three absorber dopings, loaded on the batch panel from a settings file.
    void LoadThreeStepBatch() {
        const std::string batch = Write("bdf/doping.sbf",
            "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
            "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 3\n");
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH);
        ASSERT_TRUE(Usable(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS));
        ClickAndChoose(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS, batch);
        Click(PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE);
        Settle();
        ASSERT_EQ(theBatch.nbp, 1);
        ASSERT_TRUE(Shown(PanelHandle(PanelId::actie)));
    }
    static std::string Status() {
        std::string s;
        GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_STATUS, &s);
        return s;
    }
    // The editing of the absorber (layer 1) as a user goes through it: "Set Problem" opens the cell panel,
    // its layer button the layer editor; `edit` works on the layer editor; then Accept, Accept.
    static void EditTheAbsorber(Hand& hand) {
        hand.then("accept the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT) && !Shown(PanelHandle(PanelId::defectdef)); },
                  [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
        hand.then("accept the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);   // the cell panel's wait, answered by the hand
        Settle();
    }
    static void OpenTheAbsorber(Hand& hand) {
        hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    }
    // The layer editor's Accept, then "Save problem" into `saved` through the file dialog, then the cell's
    // Accept once the file is there; the steps wait on the hand.
    void AcceptSaveAndAcceptTheCell(Hand& hand, const fs::path& saved) {
        const int layer = PanelHandle(PanelId::layerdef);
        hand.then("accept the layer", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
                  [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
        hand.then("save the problem",
                  [layer] { return !Shown(layer) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM); },
                  [this, saved] {
                      chosenFile = saved.string();
                      Click(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM);
                  });
        hand.then("accept the cell", [saved] { return fs::exists(saved) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    }
    // A measured illuminated I-V curve to fit, of many points so that each calculation of the fit takes a
    // while: an ideal diode under light. The settings name it as the program writes it, without a folder.
    std::string MeasuredCurve() const {
        std::string text = "measured\nv(V)\tJ(mA/cm2)\n";
        for (int i = 0; i <= 300; ++i) {
            const double v = 0.9 * i / 300;
            text += std::to_string(v) + "\t" + std::to_string(1e-9 * std::expm1(v / 0.026) - 25.0) + "\n";
        }
        return Write("measurements/measured.iv", text);
    }
    // The fit of the absorber doping to the measured curve, loaded on its set-up panel.
    void SetUpFit(int steps) {
        LoadThreeStepBatch();
        const std::string settings = Write("fit.scf",
            "Max number of steps whilst curve fitting : " + std::to_string(steps) + "\n"
            "Max step size whilst curve fitting : 1.0e-01\nStop criterion for step size : 1.0e-10\n"
            "Stop criterion for Chi square : 1.0e-07\n\nCurve fitting parameter  0 :\n\n"
            "label 1 : layer 1\nlabel 2 : NA\nlabel 3 : nihil\nlabel 4 : nihil\n"
            "minimum value : 1.0e+13\nmaximum value : 1.0e+17\nstart value = actual value :    1\n"
            "logarithmic variation :  1\n\nMeasurement to be fitted  0 :\n\n"
            "measurement file : " + fs::path(MeasuredCurve()).filename().string() + "\nmeasurement type :  2\nmeasurement show :  1\n"
            "measurement illumination :  1\nmeasurement number of points : 301\nmeasurement linlog mode : 0\n"
            "measurement weight : 1.000000\nmeasurement fixed parameter :  0\n");
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
        ASSERT_TRUE(Usable(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_LOAD));
        ClickAndChoose(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_LOAD, settings);
        ASSERT_EQ(theCurveFitter.numberOfParameters, 1);
        ASSERT_EQ(theCurveFitter.numberOfMeasurements, 1);
        Click(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_CLOSE);
        Settle();
        ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT)) << "the fit can be started";
    }
    // The recorder set up to record the open-circuit voltage, loaded on its panel.
    void SetUpRecorder() {
        const std::string items = Write("bdf/voc.srf",
            "Recorder parameter 0 :\nrecorder type :cell characterisctics\nrecorder property :open circuit voltage\n");
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDERSETUP);
        ASSERT_TRUE(Usable(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_LOADSETTINGS));
        ClickAndChoose(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_LOADSETTINGS, items);
        Click(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_RETURN);
        Settle();
        ASSERT_EQ(theRecorder.nrp, 1);
    }
    static std::string Progress() {
        std::string eb, ac;
        GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_PROGRESS, &eb);
        GetCtrlVal(PanelHandle(PanelId::ac), PANEL_AC_PROGRESS, &ac);
        return eb + "\n" + ac;
    }
};

// A long I-V sweep is stopped by hand without "pause at each step": from the band panel the user goes to
// the action panel and presses Stop; the sweep ends early and the program is ready for the next run.
TEST_F(Journeys, ARunningIVSweepIsStoppedFromTheBandPanel) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.2");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STEP, "0.004");
    const int requested = static_cast<int>(std::lround(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV)));
    ASSERT_GT(requested, 250);
    Hand hand;
    hand.then("go to the action panel", [] { return UserInputBusy() && Usable(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL); },
              [] { Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL); });
    hand.then("press Stop", [] { return UserInputBusy() && Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP); },
              [] { Click(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);   // runs until the end or the stop
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    // Stopped before the sweep's end: no results yet, or an I-V curve cut short.
    if (pointer_naar_huidige) {
        EXPECT_LT(pointer_naar_huidige->actions.sweep[SWEEP_IV].pointsComputed, requested) << "the sweep went on";
    }
    EXPECT_EQ(CalculationInProgress, 0);
    EXPECT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT)) << "ready for the next run";
}

// "Choose a spectrum ..." opens the file dialog on a click; the spectrum chosen there (the standard one at
// half its power) becomes the working point's, and the power shown for the whole spectrum halves.
TEST_F(Journeys, ASpectrumChosenInTheFileDialogBecomesTheLight) {
    const double before = Value(PanelHandle(PanelId::actie), PANEL_ACTIE_POWERSPECTRUM);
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
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMOPEN);
    Settle();
    ASSERT_FALSE(popups.empty()) << "the click opened no file dialog";
    EXPECT_EQ(popups.back().kind, PopupKind::FileSelect);
    std::string shown;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE, &shown);
    EXPECT_EQ(shown, chosenFile);
    EXPECT_NEAR(Value(PanelHandle(PanelId::actie), PANEL_ACTIE_POWERSPECTRUM), before / 2, before * 1e-3);
}

// The layer editor as a person uses it, twice. First the absorber is made half as thick: it absorbs less of
// the light, so the short-circuit current can only fall. Then a second defect is added on the defect panel:
// neutral, at mid-gap, a thousand times denser than the absorber's own (2e14 per cm3 in the shipped cell). More recombination through a deep
// level shortens the lifetime and can only lower the open-circuit voltage; with the bulk lifetime a
// thousand times shorter the drop is clear, more than the thermal voltage kT/q (the other paths, the back
// contact and the interfaces, keep it below n kT/q ln 1000).
TEST_F(Journeys, TheAbsorberEditedInTheLayerEditorChangesTheNextRun) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.2");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STEP, "0.05");
    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    const SolarCellParameters first = pointer_naar_huidige->solarcell;
    ASSERT_TRUE(first.Voc_determined && first.Jsc_determined);
    const double thickness = zonnecel.layer[0].material.thickness;
    const int defects = zonnecel.layer[0].srhteller;
    ASSERT_LT(defects, MAX_BULK_DEFECTS);

    Hand thinner;
    OpenTheAbsorber(thinner);
    thinner.then("type its thickness", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
                 [thickness] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, QString::number(thickness / 2)); });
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
    defect.then("add a defect", [button] { return Usable(PanelHandle(PanelId::layerdef), button); },
                [button] { Click(PanelHandle(PanelId::layerdef), button); });
    defect.then("measure its level from Ei", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_REFERENCE); },
                [] { Choose(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_REFERENCE, 1); });
    defect.then("put it at mid-gap", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET); },
                [] { Type(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ET, "0"); });
    defect.then("type its density", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA); },
                [] { Type(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_NTOTALA, "2e17"); });
    defect.then("accept the defect", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); },
                [] { Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_ACCEPT); });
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
    hand.then("type its thickness", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
              [thickness] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, QString::number(thickness / 2)); });
    hand.then("close the layer editor", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { gui::PanelWindowOf(PanelHandle(PanelId::layerdef))->close(); });
    hand.then("close the cell panel", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { gui::PanelWindowOf(PanelHandle(PanelId::cell))->close(); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_FALSE(Shown(PanelHandle(PanelId::cell)));
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.thickness, thickness);
}

// Two I-V curves on the J-V graph, the second under a tenth of the light: the current axis keeps the first
// curve's power quadrant in view (its short-circuit current and the power point below it), not only the
// second's.
TEST_F(Journeys, TheJVGraphKeepsEveryCurvesPowerQuadrantInView) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.2");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STEP, "0.05");
    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    const SolarCellParameters first = pointer_naar_huidige->solarcell;
    ASSERT_TRUE(first.Jsc_determined);
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_ND, "1");
    SingleShot();
    const SolarCellParameters second = pointer_naar_huidige->solarcell;
    ASSERT_TRUE(second.Jsc_determined);
    ASSERT_LT(std::fabs(second.Jsc), 0.5 * std::fabs(first.Jsc)) << "the filter dims the light";
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();
    auto* graph = qobject_cast<QCustomPlot*>(Field(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH));
    ASSERT_NE(graph, nullptr);
    const QCPRange shown = graph->yAxis->range();
    EXPECT_LE(shown.lower, -std::fabs(first.Jsc) * (1 - 1e-9)) << "the first curve's short-circuit current is cut off: " << shown.lower << " " << shown.upper << " Jsc " << first.Jsc << " " << second.Jsc;
    EXPECT_GT(shown.upper, std::fabs(first.Jsc)) << "the first curve's power quadrant is squeezed";
}

// The colour keys of the band, density and current graphs after a run of the shipped cell hide none of the
// curves (the upper right of the band diagram is the junction). The user drags the band diagram's key
// with the mouse; the next run redraws the graph and the key stays where he put it.
TEST_F(Journeys, TheColourKeysHideNoCurveAndTheUserMovesOne) {
    SingleShot();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_OPENEB);
    Settle();
    ASSERT_TRUE(Shown(PanelHandle(PanelId::eb)));
    // The points of the shown curves under the key.
    auto hidden = [](QCustomPlot* graph) {
        const QRect key = graph->legend->outerRect();
        int count = 0;
        for (int i = 0; i < graph->plottableCount(); ++i) {
            auto* curve = qobject_cast<QCPCurve*>(graph->plottable(i));
            if (!curve || !curve->visible()) continue;
            for (auto d = curve->data()->constBegin(); d != curve->data()->constEnd(); ++d) {
                const double px = graph->xAxis->coordToPixel(d->key), py = graph->yAxis->coordToPixel(d->value);
                count += std::isfinite(px) && std::isfinite(py) && key.contains(int(px), int(py));
            }
        }
        return count;
    };
    for (int control : {PANEL_EB_BANDGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_CURRENTGRAPH}) {
        auto* graph = qobject_cast<QCustomPlot*>(Field(PanelHandle(PanelId::eb), control));
        ASSERT_NE(graph, nullptr);
        graph->replot();
        ASSERT_TRUE(graph->legend->visible() && graph->legend->itemCount() > 0) << "graph " << control;
        EXPECT_EQ(hidden(graph), 0) << "the key of graph " << control << " hides curves";
    }

    auto* bands = qobject_cast<QCustomPlot*>(Field(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH));
    const QRect key = bands->legend->outerRect();
    const QRect area = bands->axisRect()->rect();
    // Half way across the plot area, towards its middle.
    const QPoint by((area.center().x() - key.center().x()) / 2, (area.center().y() - key.center().y()) / 2);
    QTest::mousePress(bands, Qt::LeftButton, Qt::NoModifier, key.center());
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(bands, key.center() + by * step / 5);
    QTest::mouseRelease(bands, Qt::LeftButton, Qt::NoModifier, key.center() + by);
    Settle();
    bands->replot();
    EXPECT_EQ(bands->legend->outerRect().topLeft(), key.topLeft() + by) << "the key followed the mouse";

    SingleShot();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_OPENEB);
    Settle();
    bands->replot();
    EXPECT_EQ(bands->legend->outerRect().topLeft(), key.topLeft() + by) << "the run moved the key back";
}

// A thickness typed outside its range is refused with a message that gives the range in the unit the ring
// beside the field shows, and the field keeps its value.
TEST_F(Journeys, AThicknessOutsideItsRangeIsRefusedInTheUnitShown) {
    struct Case {
        int unit;            // index of the unit ring
        const char* typed;
        const char* range;   // the range the message gives
    };
    const Case cases[] = {{2, "2e7", "(1e-05 to 1e+06 um)"}, {1, "0.001", "(0.01 to 1e+09 nm)"}};
    for (const Case& c : cases) {
        popups.clear();
        double kept = 0, after = 0;
        Hand hand;
        OpenTheAbsorber(hand);
        hand.then("choose the unit", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESSUNIT); },
                  [&c, &kept] {
                      Choose(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESSUNIT, c.unit);
                      kept = Value(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS);
                  });
        hand.then("type the thickness", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
                  [&c, &after] {
                      Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, c.typed);
                      after = Value(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS);
                  });
        hand.then("cancel the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
                  [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
        hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
        std::string said;
        for (const PopupRequest& r : popups)
            if (r.title == "Value not accepted") said += r.message;
        EXPECT_NE(said.find(c.range), std::string::npos) << c.typed << ": " << said;
        EXPECT_EQ(after, kept) << c.typed;
    }
}

// "Save problem" on the cell panel: the cell panel and the result panels then name the saved file with the
// date it was saved on, today, as a load of the file would (not a date of zeros, read before the file was on
// the disk).
TEST_F(Journeys, SaveProblemShowsTheSavedFilesDate) {
    const std::string saved = (dir / "def" / "saved copy.def").string();
    Hand hand;
    hand.then("save the problem", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM); },
              [this, saved] {
                  chosenFile = saved;
                  Click(PanelHandle(PanelId::cell), PANEL_CELL_SAVEPROBLEM);
              });
    hand.then("close the cell panel", [saved] { return fs::exists(saved) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    chosenFile.clear();
    Settle();
    int month = 0, day = 0, year = 0;
    GetSystemDate(month, day, year);
    const std::string today = "last saved: " + std::to_string(day) + "-" + std::to_string(month) + "-" +
                              std::to_string(year) + " at ";
    for (auto [panel, box] : {std::pair{PanelHandle(PanelId::cell), PANEL_CELL_REMARKS}, {PanelHandle(PanelId::iv), PANEL_IV_REMARKS},
                              {PanelHandle(PanelId::eb), PANEL_EB_REMARKS}}) {
        std::string text;
        GetCtrlVal(panel, box, &text);
        EXPECT_NE(text.find("saved copy.def"), std::string::npos) << text;
        EXPECT_NE(text.find(today), std::string::npos) << text;
    }
}

// A number typed into the layer editor with all the digits a user may type comes back from the file Save
// problem wrote: typed into one field of each kind (a thickness, an energy, a ratio, a density, a mobility,
// a velocity, a radiative and an Auger constant), accepted and saved, then loaded with "Load problem", each
// field shows the number typed, and the device holds what it held before the save, to the last bit.
TEST_F(Journeys, ANumberTypedInTheLayerEditorComesBackFromItsSavedFile) {
    struct Typed {
        int control;
        const char* text;
    };
    const Typed typed[] = {
        {PANEL_LAYERDEF_THICKNESS, "3.14159265358979"}, {PANEL_LAYERDEF_CHIA, "4.28731946502817"},
        {PANEL_LAYERDEF_EPSA, "9.41237865091234"},      {PANEL_LAYERDEF_NAA, "2.71828182845905e+15"},
        {PANEL_LAYERDEF_MUNA, "321.987654321098"},      {PANEL_LAYERDEF_VTHNA, "1.23456789012345e+07"},
        {PANEL_LAYERDEF_KRADA, "1.98765432109876e-10"}, {PANEL_LAYERDEF_AUGNA, "3.45678901234567e-31"},
    };
    const int layer = PanelHandle(PanelId::layerdef);
    const fs::path saved = dir / "def" / "typed digits.def";
    Hand edit;
    OpenTheAbsorber(edit);
    for (const Typed& t : typed)
        edit.then(std::string("type ") + t.text, [layer, t] { return Usable(layer, t.control); },
                  [layer, t] { Type(layer, t.control, t.text); });
    AcceptSaveAndAcceptTheCell(edit, saved);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(edit.left().empty()) << edit.left().front() << " was never possible";
    chosenFile.clear();
    const MaterialParameters accepted = zonnecel.layer[0].material;

    // The shipped cell again, then the saved file, each loaded as a user loads a problem.
    std::map<int, double> shown;
    Hand load;
    for (const std::string& file : {(dir / "def" / "CdTe_SnO2_CdS_CdTe.def").string(), saved.string()}) {
        load.then("load " + file, [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); },
                  [this, file] {
                      chosenFile = file;
                      Click(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM);
                  });
    }
    load.then("open the absorber", [] { return current_cell.layer[0].material.chi.valueA != 4.4 &&
                                                    Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    load.then("read its fields", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [layer, &shown, &typed] {
                  for (const Typed& t : typed) shown[t.control] = Value(layer, t.control);
                  Click(layer, PANEL_LAYERDEF_CANCEL);
              });
    load.then("accept the cell", [layer] { return !Shown(layer) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(load.left().empty()) << load.left().front() << " was never possible";
    chosenFile.clear();
    for (const Typed& t : typed) EXPECT_EQ(shown[t.control], std::strtod(t.text, nullptr)) << t.text;
    const MaterialParameters& loaded = zonnecel.layer[0].material;
    EXPECT_EQ(loaded.thickness, accepted.thickness);
    for (auto profile : {&MaterialParameters::chi, &MaterialParameters::eps, &MaterialParameters::Na,
                         &MaterialParameters::mu_n, &MaterialParameters::v_th_n, &MaterialParameters::K_rad,
                         &MaterialParameters::c_n_auger}) {
        const Profile& a = accepted.*profile;
        const Profile& b = loaded.*profile;
        EXPECT_EQ(b.valueA, a.valueA);
        EXPECT_EQ(b.left, a.left);
        EXPECT_EQ(b.right, a.right);
    }
}

// While the layer editor or the interface editor is open, the windows on the screen are the program's own
// panels, each once: no copy of an editor (a dimmed duplicate, untitled) lies behind it, where a click
// would raise it over the live one.
TEST_F(Journeys, AnOpenEditorHasNoCopyBehindIt) {
    const std::vector<int> panels = {PanelHandle(PanelId::actie), PanelHandle(PanelId::cell), PanelHandle(PanelId::layerdef), PanelHandle(PanelId::ifac),
                                     PanelHandle(PanelId::contact), PanelHandle(PanelId::defectdef), PanelHandle(PanelId::defectdef2),
                                     PanelHandle(PanelId::multileveldef), PanelHandle(PanelId::grading), PanelHandle(PanelId::metadefect),
                                     PanelHandle(PanelId::bluebutton), PanelHandle(PanelId::eb), PanelHandle(PanelId::ac)};
    std::vector<std::string> strays[2];
    int editorsSeen = 0;
    auto look = [&panels, &strays, &editorsSeen](int editor, int k) {
        Settle();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            bool own = false;
            for (int p : panels) own = own || gui::PanelWindowOf(p) == w;
            if (!own) strays[k].push_back("\"" + w->windowTitle().toStdString() + "\"");
        }
        if (gui::PanelWindowOf(editor)->isVisible()) ++editorsSeen;
    };
    Hand hand;
    OpenTheAbsorber(hand);
    hand.then("look at the screen", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [&look] { look(PanelHandle(PanelId::layerdef), 0); });
    hand.then("cancel the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    hand.then("open the first interface", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1); });
    hand.then("look at the screen again", [] { return Usable(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL); },
              [&look] { look(PanelHandle(PanelId::ifac), 1); });
    hand.then("cancel the interface", [] { return Usable(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL); },
              [] { Click(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL); });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::ifac)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_EQ(editorsSeen, 2);
    for (int k : {0, 1}) {
        std::string list;
        for (const std::string& t : strays[k]) list += t + " ";
        EXPECT_TRUE(strays[k].empty()) << (k == 0 ? "layer" : "interface") << " editor open, other windows: " << list;
    }
}

// The split dialog of a layer (right click on its button, "split layer"): Esc and the title-bar close cancel
// it, and the layer stays whole; only OK splits it.
TEST_F(Journeys, TheSplitDialogSplitsOnlyOnOK) {
    int layers[3] = {0, 0, 0};
    Hand hand;
    auto split = [&hand](const char* what, std::function<void()> answer) {
        hand.then(std::string("right-click the absorber to ") + what,
                  [] { return !Shown(PanelHandle(PanelId::split)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
                  [] { QTest::mouseClick(Field(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1), Qt::RightButton); });
        hand.then("choose split layer", [] { return Usable(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_SPLIT); },
                  [] { Click(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_SPLIT); });
        hand.then(what, [] { return Usable(PanelHandle(PanelId::split), PANEL_SPLIT_OK); }, std::move(answer));
    };
    split("press Esc", [] { QTest::keyClick(gui::PanelWindowOf(PanelHandle(PanelId::split)), Qt::Key_Escape); });
    hand.then("count the layers", [] { return !Shown(PanelHandle(PanelId::split)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [&layers] { layers[0] = current_cell.numberOfLayers; });
    split("close its window", [] { gui::PanelWindowOf(PanelHandle(PanelId::split))->close(); });
    hand.then("count the layers again", [] { return !Shown(PanelHandle(PanelId::split)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
              [&layers] { layers[1] = current_cell.numberOfLayers; });
    split("press OK", [] { Click(PanelHandle(PanelId::split), PANEL_SPLIT_OK); });
    hand.then("count the layers once more", [] { return !Shown(PanelHandle(PanelId::split)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [&layers] { layers[2] = current_cell.numberOfLayers; });
    hand.then("cancel the cell", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_EQ(layers[0], 3) << "Esc split the layer";
    EXPECT_EQ(layers[1], 3) << "closing the window split the layer";
    EXPECT_EQ(layers[2], 4) << "OK did not split the layer";
    EXPECT_EQ(zonnecel.numberOfLayers, 3) << "the cancelled cell kept the split";
    for (const PopupRequest& r : popups) EXPECT_NE(r.title, "Warning from SplitLayer") << r.message;
}

// A batch over the absorber's thickness with the recorder, set up and run by hand: on the batch panel a
// row is added (it offers the absorber's thickness first) and its range typed, 1 to 4 um in three steps;
// on the recorder panel Jsc and Voc are chosen on the rings and inserted; then "Record" and the recorder's results. Each step is one run at its thickness, and a thicker
// absorber absorbs more of the light: the recorded Jsc grows from step to step.
TEST_F(Journeys, ARecordedBatchOverTheAbsorberThickness) {
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::batch), PANEL_BATCH_ADD1));
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_ADD1);
    Settle();
    ASSERT_EQ(theBatch.nbp, 1);
    EXPECT_EQ(RingText(PanelHandle(PanelId::batch), PANEL_BATCH_PARAMETER1).toStdString(), "CdTe (L1)");
    EXPECT_TRUE(RingText(PanelHandle(PanelId::batch), PANEL_BATCH_LEVEL2_1).contains("thickness")) << RingText(PanelHandle(PanelId::batch), PANEL_BATCH_LEVEL2_1).toStdString();
    Type(PanelHandle(PanelId::batch), PANEL_BATCH_START1, "1");
    Type(PanelHandle(PanelId::batch), PANEL_BATCH_STOP1, "4");
    Type(PanelHandle(PanelId::batch), PANEL_BATCH_STEPS1, "3");
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE);
    Settle();
    ASSERT_EQ(theBatch.bp[0].numberOfSteps, 3);

    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDERSETUP);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_TYPE));
    ChooseText(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_TYPE, "IV characteristics");
    for (const char* property : {"Jsc", "Voc"}) {
        ChooseText(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_PROPERTY, property);
        Click(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_INSERTAFTER);
        Settle();
    }
    ASSERT_EQ(theRecorder.nrp, 2);
    auto* items = qobject_cast<QListWidget*>(Field(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_ITEMS));
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->count(), 2);
    Click(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_RETURN);
    Settle();

    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORD);
    Settle();
    EXPECT_EQ(Status(), "OK");
    ASSERT_EQ(theBatch.batchstep, 3);
    ASSERT_EQ(resultsofrecording.nrecordsteps, 3);
    std::vector<double> J;
    for (const RecordStep& step : resultsofrecording.recordsteps) J.push_back(std::fabs(step.cellchar[1]));   // Jsc
    ASSERT_EQ(J.size(), 3u);
    // The steps at 1, 2.5 and 4 um, each recording its own run's Jsc.
    const DataListElement* e = FirstRecordedElement(resultsofrecording);
    for (int s = 0; s < 3; ++s, e = e ? e->next : nullptr) {
        ASSERT_NE(e, nullptr) << s;
        EXPECT_NEAR(e->batchparavalue[0], 1.0 + 1.5 * s, 1e-9) << s;
        EXPECT_EQ(std::fabs(e->solarcell.Jsc), J[static_cast<std::size_t>(s)]) << s;
    }
    EXPECT_LT(J[0], J[1]);
    EXPECT_LT(J[1], J[2]);

    // The results, from the action panel: one recorded item per line of the list.
    if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS));
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS);
    Settle();
    EXPECT_TRUE(Shown(PanelHandle(PanelId::recresult)));
    int listed = 0;
    GetNumListItems(PanelHandle(PanelId::recresult), PANEL_RECRESULT_ITEMS, &listed);
    EXPECT_EQ(listed, 2);
}

// The fit set-up shows each fitted parameter's minimum and maximum as they come from its batch row: a click
// on them puts no caret or selection there, typing changes nothing, and the start value beside them is typed
// into as usual.
TEST_F(Journeys, TheFitsRangeIsShownNotTypedInto) {
    SetUpFit(1);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETUPFIT);
    Settle();
    ASSERT_TRUE(Shown(PanelHandle(PanelId::curvefitting)));
    for (int control : {PANEL_CURVEFITTING_P0_MIN, PANEL_CURVEFITTING_P0_MAX}) {
        auto* edit = qobject_cast<QLineEdit*>(Field(PanelHandle(PanelId::curvefitting), control));
        ASSERT_NE(edit, nullptr);
        const double before = Value(PanelHandle(PanelId::curvefitting), control);
        QTest::mouseClick(edit, Qt::LeftButton);
        // The keys go where the keyboard's focus is, as a person's do.
        QWidget* window = edit->window();
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(window, "5");
        QTest::keyClick(window, Qt::Key_Return);
        Settle();
        EXPECT_FALSE(edit->hasFocus()) << control;
        EXPECT_FALSE(edit->hasSelectedText()) << control;
        EXPECT_EQ(Value(PanelHandle(PanelId::curvefitting), control), before) << control;
    }
    Type(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_P0_START, "2e15");
    EXPECT_EQ(Value(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_P0_START), 2e15);
    Click(PanelHandle(PanelId::curvefitting), PANEL_CURVEFITTING_CLOSE);
}

// A recording of three absorber thicknesses (1, 2.5 and 4 um) ended with SHIFT after its first step: the
// recorder's graph shows the one recorded step at its thickness and value; the steps never calculated are not
// drawn at (0, 0), which would stretch both axes down to zero.
TEST_F(Journeys, ARecordingEndedEarlyDrawsOnlyItsCalculatedSteps) {
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::batch), PANEL_BATCH_ADD1));
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_ADD1);
    Settle();
    Type(PanelHandle(PanelId::batch), PANEL_BATCH_START1, "1");
    Type(PanelHandle(PanelId::batch), PANEL_BATCH_STOP1, "4");
    Type(PanelHandle(PanelId::batch), PANEL_BATCH_STEPS1, "3");
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE);
    Settle();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDERSETUP);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_TYPE));
    ChooseText(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_TYPE, "IV characteristics");
    ChooseText(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_PROPERTY, "Voc");
    Click(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_INSERTAFTER);
    Click(PanelHandle(PanelId::recordbatch), PANEL_RECORDBATCH_RETURN);
    Settle();
    ASSERT_EQ(theRecorder.nrp, 1);

    confirmAnswer = 1;
    Hand hand;
    hand.then("hold SHIFT in the first step", [] { return UserInputBusy() && theBatch.batchstep == 1; },
              [] { QTest::keyPress(gui::PanelWindowOf(PanelHandle(PanelId::eb))->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORD);
    QTest::keyRelease(gui::PanelWindowOf(PanelHandle(PanelId::eb))->windowHandle(), Qt::Key_Shift);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_EQ(theBatch.batchstep, 1);

    if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS));
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS);
    Settle();
    auto* items = qobject_cast<QListWidget*>(Field(PanelHandle(PanelId::recresult), PANEL_RECRESULT_ITEMS));
    ASSERT_NE(items, nullptr);
    ASSERT_GE(items->count(), 1);
    QTest::mouseClick(items->viewport(), Qt::LeftButton, {}, items->visualItemRect(items->item(0)).center());
    Settle();
    auto* graph = qobject_cast<QCustomPlot*>(Field(PanelHandle(PanelId::recresult), PANEL_RECRESULT_RESULTSGRAPH));
    ASSERT_NE(graph, nullptr);
    ASSERT_GE(graph->plottableCount(), 1);
    EXPECT_GT(graph->xAxis->range().lower, 0.5) << "the thickness axis reaches down to " << graph->xAxis->range().lower;
    EXPECT_GT(graph->yAxis->range().lower, 0.1) << "the Voc axis reaches down to " << graph->yAxis->range().lower;
}

// The recorder's table of a three-step batch over the absorber doping, shown from the recorder's results
// with the I-V characteristics chosen: in the text window every recorded number of a step stands under its
// own heading (the step, the batch parameter, "Voc (V)"), though the numbers are wider than a tab stop.
TEST_F(Journeys, TheRecordersShownTablePutsEveryNumberUnderItsHeading) {
    LoadThreeStepBatch();
    SetUpRecorder();
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORD);
    Settle();
    ASSERT_EQ(resultsofrecording.nrecordsteps, 3);
    if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    Settle();
    ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS));
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_RECORDRESULTS);
    Settle();
    ASSERT_TRUE(Usable(PanelHandle(PanelId::recresult), PANEL_RECRESULT_SAVEIV));
    auto* characteristics = qobject_cast<QAbstractButton*>(Field(PanelHandle(PanelId::recresult), PANEL_RECRESULT_SAVEIV));
    ASSERT_NE(characteristics, nullptr);
    if (!characteristics->isChecked()) Click(PanelHandle(PanelId::recresult), PANEL_RECRESULT_SAVEIV);
    Settle();
    ASSERT_TRUE(characteristics->isChecked());
    Click(PanelHandle(PanelId::recresult), PANEL_RECRESULT_SHOWTABLE);
    Settle();
    EXPECT_EQ(ExpectNumbersUnderTheirHeadings(QStringLiteral("Voc (V)")), 3);
}

// An editor opened after the grading panel's OK is the live one in front: the absorber's acceptor doping is
// graded on position, the parabolic law chosen on the grading panel and its OK pressed, then "Add a Defect 2" and
// the type "doubleacceptor", which hands the defect to the multi-level editor. That editor is shown usable
// (not dimmed as the grading panel left the defect panels), made active and put in front of every window.
TEST_F(Journeys, TheLevelEditorOpenedAfterAGradingIsLiveAndInFront) {
    int multi = PanelHandle(PanelId::multileveldef);
    int dimmed = -1, active = 0;
    std::vector<int> stack;
    Hand hand;
    OpenTheAbsorber(hand);
    hand.then("grade NA on position", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAGRADEDON); },
              [] {
                  ChooseText(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAGRADEDON,
                             "NA grading dependent on position x: NA (x)");
              });
    // The first step down the law ring opens the grading panel, where the law is chosen on.
    hand.then("open the grading panel", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NALAW); },
              [] { ChooseText(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NALAW, "linear"); });
    hand.then("choose the parabolic law", [] { return Usable(PanelHandle(PanelId::grading), PANEL_GRADING_LAW); },
              [] { ChooseText(PanelHandle(PanelId::grading), PANEL_GRADING_LAW, "parabolic"); });
    hand.then("OK on the grading panel", [] { return Usable(PanelHandle(PanelId::grading), PANEL_GRADING_OK); },
              [] { Click(PanelHandle(PanelId::grading), PANEL_GRADING_OK); });
    hand.then("add a second defect", [] { return !Shown(PanelHandle(PanelId::grading)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT2); });
    hand.then("make it a double acceptor", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE); },
              [] { ChooseText(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, "doubleacceptor"); });
    hand.then("look at the level editor", [multi] { return Shown(multi); }, [&] {
        GetPanelAttribute(multi, PanelAttr::Dimmed, &dimmed);
        active = GetActivePanel();
        stack = gui::PanelsFrontToBack();
        if (dimmed == 0) Click(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT);
        else BlueButtonExitAllRequests(0);   // a dimmed editor takes no click: leave every editor, as stuck
    });
    hand.then("cancel the defect",
              [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL) || !Shown(PanelHandle(PanelId::multileveldef)); },
              [] {
                  if (Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL))
                      Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL);
              });
    hand.then("cancel the layer",
              [] { return !Shown(PanelHandle(PanelId::multileveldef)) && !Shown(PanelHandle(PanelId::defectdef)) &&
                          (Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL) || !Shown(PanelHandle(PanelId::layerdef))); },
              [] {
                  if (Shown(PanelHandle(PanelId::layerdef))) Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
              });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_EQ(dimmed, 0) << "the level editor is dimmed";
    EXPECT_EQ(active, multi);
    ASSERT_FALSE(stack.empty());
    EXPECT_EQ(stack.front(), multi) << "another window lies in front of the level editor";
}

// The grading panel draws what the calculation makes of "parabolic 2": the calculation places its extremum x min
// at a position of the device, from its left contact. The CdS layer lies behind the 4 um of CdTe; its donor
// doping graded on position, "parabolic 2" chosen, x min typed as the device position of the middle of CdS and
// y min a tenth of the doping: the drawn profile has its minimum, y min, in the middle of the layer, and the
// panel does not say that x min lies outside the graph.
TEST_F(Journeys, TheGradingPanelDrawsParabolic2WithItsExtremumWhereTheCalculationPutsIt) {
    const int grading = PanelHandle(PanelId::grading), layer = PanelHandle(PanelId::layerdef);
    const double before = zonnecel.layer[0].material.thickness, d = zonnecel.layer[1].material.thickness;
    const double na = zonnecel.layer[1].material.Nd.left;
    ASSERT_GT(before, 0.0);
    ASSERT_GT(na, 0.0);
    double xAtMinimum = -1, minimum = 0;
    int outOfRange = -1;
    Hand hand;
    hand.then("open CdS", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER2); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER2); });
    hand.then("grade ND on position", [layer] { return Usable(layer, PANEL_LAYERDEF_NDGRADEDON); },
              [layer] { ChooseText(layer, PANEL_LAYERDEF_NDGRADEDON, "ND grading dependent on position x: ND (x)"); });
    hand.then("open the grading panel", [layer] { return Usable(layer, PANEL_LAYERDEF_NDLAW); },
              [layer] { ChooseText(layer, PANEL_LAYERDEF_NDLAW, "linear"); });
    hand.then("choose parabolic 2", [grading] { return Usable(grading, PANEL_GRADING_LAW); },
              [grading] { ChooseText(grading, PANEL_GRADING_LAW, "parabolic 2"); });
    hand.then("type y min", [grading] { return Usable(grading, PANEL_GRADING_PAR2); },
              [grading, na] { Type(grading, PANEL_GRADING_PAR2, QString::number(na / 10)); });
    hand.then("type x min", [grading] { return Usable(grading, PANEL_GRADING_PAR1); },
              [&, grading] {
                  Type(grading, PANEL_GRADING_PAR1, QString::number(before + d / 2));
                  auto* plot = qobject_cast<QCustomPlot*>(gui::ControlFieldOf(grading, PANEL_GRADING_GRADINGGRAPH));
                  ASSERT_NE(plot, nullptr);
                  ASSERT_GT(plot->plottableCount(), 0);
                  // The profile drawn last.
                  for (int i = plot->plottableCount() - 1; i >= 0 && xAtMinimum < 0; --i) {
                      auto* curve = qobject_cast<QCPCurve*>(plot->plottable(i));
                      if (!curve || curve->data()->size() < 10) continue;
                      minimum = INFINITY;
                      for (auto it = curve->data()->constBegin(); it != curve->data()->constEnd(); ++it)
                          if (it->value < minimum) minimum = it->value, xAtMinimum = it->key;
                  }
                  GetCtrlAttribute(grading, PANEL_GRADING_OUTOFRANGE, CtrlAttr::Visible, &outOfRange);
              });
    hand.then("close the grading panel", [grading] { return Usable(grading, PANEL_GRADING_OK); },
              [grading] { Click(grading, PANEL_GRADING_OK); });
    hand.then("cancel the layer", [grading, layer] { return !Shown(grading) && Usable(layer, PANEL_LAYERDEF_CANCEL); },
              [layer] { Click(layer, PANEL_LAYERDEF_CANCEL); });
    hand.then("cancel the cell", [layer] { return !Shown(layer) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_NEAR(xAtMinimum, d / 2, d / 50) << "the drawn minimum is not where the calculation puts x min";
    EXPECT_NEAR(minimum, na / 10, na / 100);
    EXPECT_EQ(outOfRange, 0) << "x min, inside the layer, is said to lie outside the graph";
}

// The level editor has no Cancel of its own: "accept the levels" only hands the levels to the defect panel,
// and the edit ends there. A defect turned into a double donor with a new level energy, its levels
// accepted and then cancelled on the defect panel, is in the cell as it was, through the layer's and the
// cell's Accept.
TEST_F(Journeys, ALevelEditCancelledOnTheDefectPanelLeavesTheDefectAsItWas) {
    const auto before = zonnecel.layer[0].srh[0];
    ASSERT_EQ(before[0].type, 2) << "the absorber's first defect is a donor";
    Hand hand;
    OpenTheAbsorber(hand);
    hand.then("edit defect 1", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1); });
    hand.then("make it a double donor", [] { return Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE); },
              [] { ChooseText(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_TYPE, "doubledonor"); });
    hand.then("move level 2", [] { return Usable(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ET2); },
              [] { Type(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ET2, "0.45"); });
    hand.then("accept the levels", [] { return Usable(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT); },
              [] { Click(PanelHandle(PanelId::multileveldef), PANEL_MULTILEVELDEF_ACCEPT); });
    hand.then("cancel the defect",
              [] { return !Shown(PanelHandle(PanelId::multileveldef)) && Usable(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL); });
    EditTheAbsorber(hand);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_TRUE(zonnecel.layer[0].srh[0] == before) << "the cancelled edit changed the defect";
    EXPECT_EQ(zonnecel.layer[0].srh[0][0].type, 2);
}

// The absorber's flat acceptor doping graded on position with a linear law, chosen on the rings as a
// person does: the grading panel draws it flat, every point of the curve at the height of the doping
// and the doping inside the axis, though the profile is worked out point by point and may differ in its
// last bits.
TEST_F(Journeys, AFlatDopingGradedOnPositionIsDrawnFlat) {
    const double doping = zonnecel.layer[0].material.Na.valueA;   // per cm3, as the panel shows it
    ASSERT_GT(doping, 0.0);
    double lower = 0, upper = 0, spread = -1;
    Hand hand;
    OpenTheAbsorber(hand);
    hand.then("grade NA on position", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAGRADEDON); },
              [] {
                  ChooseText(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAGRADEDON,
                             "NA grading dependent on position x: NA (x)");
              });
    hand.then("choose the linear law", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NALAW); },
              [] { ChooseText(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NALAW, "linear"); });
    hand.then("look at the grading graph", [] { return Usable(PanelHandle(PanelId::grading), PANEL_GRADING_OK); }, [&] {
        auto* plot = qobject_cast<QCustomPlot*>(Field(PanelHandle(PanelId::grading), PANEL_GRADING_GRADINGGRAPH));
        if (plot && plot->plottableCount() > 0) {
            plot->replot();
            lower = plot->yAxis->range().lower;
            upper = plot->yAxis->range().upper;
            const double level = plot->yAxis->coordToPixel(doping);
            auto* curve = qobject_cast<QCPCurve*>(plot->plottable(0));
            if (curve) {
                spread = 0;
                for (auto d = curve->data()->constBegin(); d != curve->data()->constEnd(); ++d)
                    spread = std::max(spread, std::fabs(plot->yAxis->coordToPixel(d->value) - level));
            }
        }
        Click(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
    });
    hand.then("cancel the layer", [] { return !Shown(PanelHandle(PanelId::grading)) && Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); },
              [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    hand.then("cancel the cell", [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_LT(lower, doping);
    EXPECT_GT(upper, doping);
    EXPECT_GE(spread, 0.0) << "no curve was drawn";
    EXPECT_LT(spread, 1.0) << "the flat profile is drawn with a step of " << spread << " pixels";
}

// The I-V panel's list of simulated curves after a fit that follows two single shots of different devices
// (the second with the absorber half as thick). Each fit step is listed under the fit's own name, and a
// click on it shows that step's own Voc, Jsc, FF and efficiency, not those of the single shot whose run
// number the fit shares.
TEST_F(Journeys, AFitsCurvesAreListedAndShownAsTheFitsOwn) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.0");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STEP, "0.05");
    SingleShot();
    const double thickness = zonnecel.layer[0].material.thickness;
    Hand thinner;
    OpenTheAbsorber(thinner);
    thinner.then("type its thickness", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS); },
                 [thickness] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, QString::number(thickness / 2)); });
    EditTheAbsorber(thinner);
    ASSERT_TRUE(thinner.left().empty()) << thinner.left().front() << " was never possible";
    SingleShot();
    SetUpFit(2);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT);
    Settle();
    if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    Settle();
    ASSERT_GE(theCurveFitter.running.completedSteps, 1);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_OPENIV);
    Settle();
    ASSERT_TRUE(Shown(PanelHandle(PanelId::iv)));

    auto* list = qobject_cast<QListWidget*>(Field(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST));
    ASSERT_NE(list, nullptr);
    std::vector<const DataListElement*> fitted;
    for (const DataListElement* e = pointer_naar_eerste; e; e = e->next)
        if (e->nfitpara > 0 && e->solarcell.Voc_determined) fitted.push_back(e);
    ASSERT_FALSE(fitted.empty());
    QStringList names;
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    EXPECT_EQ(names.filter(QRegularExpression("^Singleshot")).size(), 2) << names.join(" | ").toStdString();
    const QStringList fitNames = names.filter(QRegularExpression("^CurveFit"));
    ASSERT_EQ(fitNames.size(), static_cast<qsizetype>(fitted.size())) << names.join(" | ").toStdString();
    const SolarCellParameters& firstShot = pointer_naar_eerste->solarcell;
    for (const DataListElement* e : fitted) {
        const QString name = QString("CurveFit %1: step %2/%3").arg(e->simulationnumber).arg(e->fitstep + 1).arg(e->fitsteps);
        const QList<QListWidgetItem*> items = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString() << " among " << names.join(" | ").toStdString();
        list->scrollToItem(items.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(items.front()).center());
        Settle();
        ASSERT_EQ(list->currentItem(), items.front());
        // The fit changes the absorber's doping of the thinner device: its numbers are not the first shot's.
        EXPECT_NE(e->solarcell.Voc, firstShot.Voc);
        EXPECT_EQ(Value(PanelHandle(PanelId::iv), PANEL_IV_SIMVOC), e->solarcell.Voc) << name.toStdString();
        EXPECT_EQ(Value(PanelHandle(PanelId::iv), PANEL_IV_SIMJSC), e->solarcell.Jsc) << name.toStdString();
        EXPECT_EQ(Value(PanelHandle(PanelId::iv), PANEL_IV_SIMFF), e->solarcell.FF) << name.toStdString();
        EXPECT_EQ(Value(PanelHandle(PanelId::iv), PANEL_IV_SIMETA), e->solarcell.eta) << name.toStdString();
    }
}

// ---------------------------------------------------------------------------------------------------------
// Stop during every kind of calculation. The user sets the calculation up, starts it, waits until the band
// or ac panel's progress line shows it under way, goes to the action panel from the band panel (without the
// pause option the action panel is behind it) and clicks Stop; for the fit, once its results panel is open,
// also the fit's own Stop there. The calculation ends early, the status says "STOPPED" and the program is
// ready for the next run.

enum class Kind { IV, CV, Cf, QE, Batch, Recording, Fit, FitOwnStop };

struct StopCase {
    const char* name;
    Kind kind;
};

class StopDuring : public Journeys, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopDuring, AClickOnStopEndsItAndTheStatusSaysSo) {
    const Kind kind = GetParam().kind;
    constexpr int kPoints = 400;   // a sweep long enough to be under way when Stop is clicked
    int run = PANEL_ACTIE_SINGLESHOT;
    std::string underWay = "iv from";
    int sweep = SWEEP_IV;
    switch (kind) {
    case Kind::IV:
    case Kind::Batch:
    case Kind::Recording:
        Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.2");
        Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, QString::number(kPoints));
        if (kind == Kind::Batch) {
            LoadThreeStepBatch();
            // A C-V sweep asked for after the I-V sweep is never reached: the stopped step did not fail.
            Check(PANEL_ACTIE_CV_ON, true);
            run = PANEL_ACTIE_BATCH;
        } else if (kind == Kind::Recording) {
            LoadThreeStepBatch();
            SetUpRecorder();
            run = PANEL_ACTIE_RECORD;
            confirmAnswer = 1;   // yes, an earlier recording of this session may go
        }
        break;
    case Kind::CV:
        Check(PANEL_ACTIE_IV_ON, false);
        Check(PANEL_ACTIE_CV_ON, true);
        Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CV, QString::number(kPoints));
        underWay = "C(V)";
        sweep = SWEEP_CV;
        break;
    case Kind::Cf:
        Check(PANEL_ACTIE_IV_ON, false);
        Check(PANEL_ACTIE_CF_ON, true);
        Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_CF, QString::number(kPoints));
        underWay = "C(f) at";
        sweep = SWEEP_CF;
        break;
    case Kind::QE:
        Check(PANEL_ACTIE_IV_ON, false);
        Check(PANEL_ACTIE_QE_ON, true);
        Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_QE, QString::number(kPoints));
        underWay = "QE at";
        sweep = SWEEP_QE;
        break;
    case Kind::Fit:
        SetUpFit(10);
        run = PANEL_ACTIE_CURVEFIT;
        break;
    case Kind::FitOwnStop:
        // A first, short fit gives the results panel something to show; the user opens it and starts the
        // next fit with the panel in view.
        SetUpFit(1);
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFIT);
        Settle();
        if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
        ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFITRESULTS)) << "the first fit has results";
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CURVEFITRESULTS);
        Settle();
        ASSERT_TRUE(Shown(PanelHandle(PanelId::curvefitplot)));
        DisplayPanel(PanelHandle(PanelId::actie));   // the user brings the action panel forward again
        Settle();
        SetUpFit(10);
        run = PANEL_ACTIE_CURVEFIT;
        break;
    }
    Settle();
    if (kind == Kind::IV || kind == Kind::CV || kind == Kind::Cf || kind == Kind::QE) {
        int requested = 0;
        GetCtrlVal(PanelHandle(PanelId::actie), kind == Kind::IV   ? PANEL_ACTIE_NPOINTS_IV
                                     : kind == Kind::CV ? PANEL_ACTIE_NPOINTS_CV
                                     : kind == Kind::Cf ? PANEL_ACTIE_NPOINTS_CF
                                                        : PANEL_ACTIE_NPOINTS_QE,
                   &requested);
        ASSERT_EQ(requested, kPoints);
    }
    const int fitSteps = theCurveFitter.maxSteps;

    Hand hand;
    hand.then("see it under way", [underWay] { return UserInputBusy() && Progress().find(underWay) != std::string::npos; },
              [] {});
    if (kind == Kind::FitOwnStop) {
        hand.then("press the fit's Stop", [] { return UserInputBusy() && Usable(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP); },
                  [] { Click(PanelHandle(PanelId::curvefitplot), PANEL_CURVEFITPLOT_STOP); });
    } else {
        hand.then("go to the action panel", [] { return UserInputBusy() && Usable(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL); },
                  [] { Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL); });
        hand.then("press Stop", [] { return UserInputBusy() && Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP); },
                  [] { Click(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP); });
    }
    ResetWorstOutcome();
    Click(PanelHandle(PanelId::actie), run);   // runs until its end or the stop
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    // A calculation the user stopped is no failure: nothing was reported and the run's outcome is clean.
    if (kind != Kind::Fit && kind != Kind::FitOwnStop) {
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
    }

    EXPECT_EQ(Status(), "STOPPED");
    std::string actionStatus;
    GetTextBoxLine(PanelHandle(PanelId::actie), PANEL_ACTIE_STATUS, 0, &actionStatus);
    EXPECT_EQ(actionStatus, "STOPPED");
    EXPECT_EQ(CalculationInProgress, 0);
    EXPECT_FALSE(UserInputBusy());
    // Ended early.
    switch (kind) {
    case Kind::IV:
    case Kind::CV:
    case Kind::Cf:
    case Kind::QE:
        if (pointer_naar_huidige) {
            EXPECT_LT(pointer_naar_huidige->actions.sweep[sweep].pointsComputed, kPoints) << "the sweep went on";
        }
        break;
    case Kind::Batch:
    case Kind::Recording:
        EXPECT_EQ(theBatch.batchstep, 1) << "the batch went on after the stop";
        break;
    case Kind::Fit:
    case Kind::FitOwnStop:
        EXPECT_LT(theCurveFitter.running.completedSteps, fitSteps) << "the fit went on after the stop";
        break;
    }
    // Ready for the next run.
    if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    Settle();
    EXPECT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
    EXPECT_FALSE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP));
}

INSTANTIATE_TEST_SUITE_P(EveryCalculation, StopDuring,
                         ::testing::Values(StopCase{"IV", Kind::IV}, StopCase{"CV", Kind::CV}, StopCase{"Cf", Kind::Cf},
                                           StopCase{"QE", Kind::QE}, StopCase{"Batch", Kind::Batch},
                                           StopCase{"Recording", Kind::Recording}, StopCase{"Fit", Kind::Fit},
                                           StopCase{"FitOwnStop", Kind::FitOwnStop}),
                         [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

// A batch of ten steps, each a run of about a second: the user goes from the band panel to the action
// panel, and only three seconds later, with the next steps started meanwhile, clicks Stop. The action panel
// is still there (the steps leave the user on the panel he went to), Stop is usable, and the batch ends at
// the step under way with the status "STOPPED".
TEST_F(Journeys, StopThreeSecondsAfterGoingToTheActionPanelEndsATenStepBatch) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.2");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, "600");
    const std::string batch = Write("bdf/ten.sbf",
        "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
        "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 10\n");
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS));
    ClickAndChoose(PanelHandle(PanelId::batch), PANEL_BATCH_LOADSETTINGS, batch);
    Click(PanelHandle(PanelId::batch), PANEL_BATCH_CLOSE);
    Settle();
    ASSERT_EQ(theBatch.bp[0].numberOfSteps, 10);

    QElapsedTimer sinceActionPanel;
    int stepAtActionPanel = 0, stepAtStop = 0;
    bool stopUsable = false;
    Hand hand;
    hand.then("see the first step under way",
              [] { return UserInputBusy() && theBatch.batchstep == 1 && Progress().find("iv from") != std::string::npos; },
              [] {});
    hand.then("go to the action panel", [] { return UserInputBusy() && Usable(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL); },
              [&] {
                  Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
                  sinceActionPanel.start();
                  stepAtActionPanel = theBatch.batchstep;
              });
    hand.then("wait three seconds, a new step begun", [&] {
                  return sinceActionPanel.elapsed() >= 3000 && theBatch.batchstep > stepAtActionPanel; },
              [&] {
                  stepAtStop = theBatch.batchstep;
                  stopUsable = Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP);
                  QTest::mouseClick(Field(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP), Qt::LeftButton);
              });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    // The race this is about: a step began between going to the action panel and the click.
    ASSERT_GT(stepAtStop, stepAtActionPanel);
    EXPECT_TRUE(stopUsable) << "Stop was not at hand three seconds after going to the action panel";
    EXPECT_LT(theBatch.batchstep, 10) << "the batch ran to its end";
    EXPECT_LE(theBatch.batchstep, stepAtStop + 1) << "the batch went on after the stop";
    EXPECT_EQ(Status(), "STOPPED");
    EXPECT_EQ(CalculationInProgress, 0);
    ASSERT_TRUE(Shown(PanelHandle(PanelId::actie)));
    EXPECT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT));
}

// SHIFT held while a batch step calculates, and "yes" to "Stop batch assignment": the batch ends after that
// step, and the status says it was stopped, not "OK".
TEST_F(Journeys, ABatchEndedWithShiftSaysStopped) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "1.2");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, "200");
    LoadThreeStepBatch();
    confirmAnswer = 1;
    Hand hand;
    hand.then("hold SHIFT in the first step",
              [] { return UserInputBusy() && theBatch.batchstep == 1 && Progress().find("iv from") != std::string::npos; },
              [] { QTest::keyPress(gui::PanelWindowOf(PanelHandle(PanelId::eb))->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH);
    QTest::keyRelease(gui::PanelWindowOf(PanelHandle(PanelId::eb))->windowHandle(), Qt::Key_Shift);
    Settle();
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_FALSE(popups.empty());
    EXPECT_EQ(popups.back().title, "Stop batch assignment");
    EXPECT_EQ(theBatch.batchstep, 1);
    EXPECT_EQ(Status(), "STOPPED");
}

// With the pause option on, Stop pressed in the pause of a batch step ends the whole batch, as a Stop while
// a step calculates does: the step is left out (its I-V sweep is not run, nothing of it is kept), it is not
// reported as failed, and no further step runs or pauses.
TEST_F(Journeys, StopInAPauseEndsTheBatchLeavingItsStepOut) {
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, "0.2");
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_NPOINTS_IV, "2");
    LoadThreeStepBatch();
    Check(PANEL_ACTIE_PAUSE, true);
    ErrorMessageMode = ERROR_MODE_SCREEN;   // every report shows as a popup
    int stops = 0;
    // The user answers every pause with Stop on the action panel.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (Status() != "PAUSE") return;
        if (!Shown(PanelHandle(PanelId::actie))) {
            if (Usable(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
            return;
        }
        if (!Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP)) return;
        ++stops;
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP);
    });
    user.start(20);
    const DataListElement* before = pointer_naar_huidige;
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH);
    Settle();
    user.stop();
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(theBatch.batchstep, 1) << "the batch went on after the stop in a pause";
    EXPECT_EQ(CalculationInProgress, 0);
    EXPECT_EQ(Status(), "STOPPED");
    // The step left out on purpose is not reported as a failed step.
    for (const PopupRequest& r : popups)
        EXPECT_EQ(r.message.find("Batch step 1 of 3 failed"), std::string::npos) << r.title << ": " << r.message;
    // The stop came in the step's first pause, before its sweeps: the batch left no results behind.
    EXPECT_EQ(pointer_naar_huidige, before);
}

// The controls of the action panel that are dimmed at rest (the resistances while their switches are off,
// the cut-off wavelengths while the cut-off is off, the G(x) file controls while the light comes from the
// spectrum, "Run script" while no script is loaded). A batch makes every other control inoperable while it
// runs; these must look as dimmed while it runs and in its pauses as at rest, and stay dimmed after it.
TEST_F(Journeys, ControlsDimmedAtRestLookDimmedThroughABatch) {
    const int a = PanelHandle(PanelId::actie);
    const std::pair<int, const char*> dimmedAtRest[] = {
        {PANEL_ACTIE_RS, "Rs"}, {PANEL_ACTIE_RSH, "Rsh"}, {PANEL_ACTIE_GSH, "Gsh"},
        {PANEL_ACTIE_CUTOFFSHORT, "shortest wavelength"}, {PANEL_ACTIE_CUTOFFLONG, "longest wavelength"},
        {PANEL_ACTIE_GENERATIONFILE, "G(x) file name"}, {PANEL_ACTIE_GENFILEOPEN, "Choose a G(x) file"},
        {PANEL_ACTIE_GENFILEOPEN2, "G(x) file browse"}, {PANEL_ACTIE_ATTENUATION, "G(x) filter transmission"},
        {PANEL_ACTIE_EXECUTESCRIPT, "Run script"}};
    // What the user sees of a control: whether Qt takes input there, and its picture.
    auto look = [](int panel, int control) {
        QWidget* f = Field(panel, control);
        return std::pair{f && f->isEnabled(), f ? f->grab().toImage() : QImage()};
    };
    Type(a, PANEL_ACTIE_IV_STOP, "0.2");
    Type(a, PANEL_ACTIE_NPOINTS_IV, "2");
    LoadThreeStepBatch();
    Check(PANEL_ACTIE_PAUSE, true);
    std::map<int, QImage> atRest;
    for (auto [control, name] : dimmedAtRest) {
        auto [live, picture] = look(a, control);
        ASSERT_FALSE(live) << name << " is dimmed at rest";
        atRest[control] = picture;
    }
    ASSERT_TRUE(look(a, PANEL_ACTIE_TEMPERATURE).first);

    // In every pause the user goes to the action panel and looks, then goes on with Continue there.
    int pauses = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (Status() != "PAUSE") return;
        if (!Shown(a)) {
            if (Usable(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
            return;
        }
        if (!Usable(a, PANEL_ACTIE_CONTINUE)) return;
        Settle();
        ++pauses;
        EXPECT_FALSE(look(a, PANEL_ACTIE_TEMPERATURE).first) << "the batch leaves the temperature operable";
        for (auto [control, name] : dimmedAtRest) {
            auto [live, picture] = look(a, control);
            EXPECT_FALSE(live) << name << " is live in pause " << pauses;
            EXPECT_EQ(picture, atRest[control]) << name << " looks otherwise in pause " << pauses << " than at rest";
            // With every field around it dimmed too, the control must read as dimmed by itself: its fill
            // (beside its text, off its frame) lies nearer the panel's grey than a live field's or button's.
            QWidget* f = Field(a, control);
            if (!qobject_cast<QLineEdit*>(f) && !qobject_cast<QPushButton*>(f)) continue;
            const QColor fill = picture.pixelColor(picture.width() - 5, picture.height() / 2);
            const QColor panel = gui::PanelContentOf(a)->palette().color(QPalette::Window);
            const QColor liveFill = QApplication::palette(f).color(
                QPalette::Active, qobject_cast<QLineEdit*>(f) ? QPalette::Base : QPalette::Button);
            auto distance = [](const QColor& x, const QColor& y) {
                return std::abs(x.red() - y.red()) + std::abs(x.green() - y.green()) + std::abs(x.blue() - y.blue());
            };
            EXPECT_LT(distance(fill, panel), distance(fill, liveFill))
                << name << " is filled as a live control in pause " << pauses << " (" << fill.name().toStdString()
                << " on the panel's " << panel.name().toStdString() << ")";
            // And its value or caption can still be read on that fill.
            const QPalette pal = f->palette();
            const bool edit = qobject_cast<QLineEdit*>(f) != nullptr;
            const QColor back = pal.color(QPalette::Disabled, edit ? QPalette::Base : QPalette::Button);
            const QColor text = pal.color(QPalette::Disabled, edit ? QPalette::Text : QPalette::ButtonText);
            const int contrast = std::abs(back.lightness() - text.lightness());
            EXPECT_GT(contrast, 60) << name << "'s text cannot be read in pause " << pauses;
        }
        Click(a, PANEL_ACTIE_CONTINUE);
    });
    user.start(20);
    Click(a, PANEL_ACTIE_BATCH);
    Settle();
    user.stop();
    ASSERT_EQ(theBatch.batchstep, 3);
    EXPECT_GE(pauses, 3);

    if (!Shown(a)) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    Settle();
    EXPECT_TRUE(look(a, PANEL_ACTIE_TEMPERATURE).first) << "the temperature is operable again";
    for (auto [control, name] : dimmedAtRest) {
        auto [live, picture] = look(a, control);
        EXPECT_FALSE(live) << name << " is live after the batch";
        EXPECT_EQ(picture, atRest[control]) << name << " looks otherwise after the batch than before it";
    }
}

// The cell panel of the shipped three-layer cell: the buttons of the layers and interfaces the cell does
// not have are dimmed and carry no caption. They show as empty places in their rows, the panel showing
// through, not as raised buttons that look pressable; a click on one opens nothing and changes nothing,
// while the interface that exists still opens its editor.
TEST_F(Journeys, TheCellPanelShowsTheButtonsOfAbsentLayersAndInterfacesAsEmptyPlaces) {
    const int cell = PanelHandle(PanelId::cell);
    const int blank[] = {PANEL_CELL_LAYER5, PANEL_CELL_LAYER6, PANEL_CELL_LAYER7, PANEL_CELL_INTERFACE3,
                         PANEL_CELL_INTERFACE4, PANEL_CELL_INTERFACE5, PANEL_CELL_INTERFACE6};
    // The colour at the middle of a button as the window draws it, and the panel's own colour.
    auto middle = [cell](int control) {
        QWidget* button = Field(cell, control);
        QWidget* content = gui::PanelContentOf(cell);
        return content->grab().toImage().pixelColor(button->mapTo(content, button->rect().center()));
    };
    bool looked = false, interfaceOpened = false;
    Hand hand;
    hand.then("look at the button rows", [cell] { return Usable(cell, PANEL_CELL_INTERFACE1); }, [&] {
        const QColor panel = gui::PanelContentOf(cell)->palette().color(QPalette::Window);
        EXPECT_NE(middle(PANEL_CELL_INTERFACE1), panel) << "a live button is drawn as a button";
        const CellParameters before = current_cell;
        for (int control : blank) {
            auto* button = qobject_cast<QPushButton*>(Field(cell, control));
            ASSERT_NE(button, nullptr) << control;
            EXPECT_TRUE(button->text().isEmpty()) << control;
            EXPECT_FALSE(button->isEnabled()) << control;
            EXPECT_EQ(middle(control), panel) << "button " << control << " is drawn as a button, not as an empty place";
            QTest::mouseClick(button, Qt::LeftButton);
            Settle();
            EXPECT_FALSE(Shown(PanelHandle(PanelId::ifac))) << control;
            EXPECT_FALSE(Shown(PanelHandle(PanelId::layerdef))) << control;
        }
        EXPECT_EQ(current_cell.numberOfLayers, before.numberOfLayers);
        looked = true;
        Click(cell, PANEL_CELL_INTERFACE2);
    });
    hand.then("close the interface editor", [] { return Usable(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL); }, [&] {
        interfaceOpened = true;
        Click(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL);
    });
    hand.then("cancel the cell panel", [cell] { return !Shown(PanelHandle(PanelId::ifac)) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    EXPECT_TRUE(looked);
    EXPECT_TRUE(interfaceOpened) << "the interface between two layers opens its editor";
}

// The four numbers of a simulated I-V curve as the I-V panel's fields show them: Voc, Jsc, FF and eta.
struct ShownParameters {
    std::string Voc, Jsc, FF, eta;
    bool operator==(const ShownParameters&) const = default;
};

void PrintTo(const ShownParameters& p, std::ostream* os) { *os << p.Voc << " " << p.Jsc << " " << p.FF << " " << p.eta; }

// The screen's numbers and a headless run's of the same cell read from its file: the same to the last
// decimal shown, give or take one in it (a value the file holds to its last digit may round the other
// way there).
void ExpectShownAlike(const ShownParameters& screen, const ShownParameters& headless)
{
    const auto alike = [](const std::string& a, const std::string& b) {
        const std::size_t dot = a.find('.');
        const int decimals = dot == std::string::npos ? 0 : int(a.size() - dot - 1);
        return a == b || std::fabs(std::atof(a.c_str()) - std::atof(b.c_str())) <= 1.5 * std::pow(10.0, -decimals);
    };
    EXPECT_TRUE(alike(screen.Voc, headless.Voc) && alike(screen.Jsc, headless.Jsc) && alike(screen.FF, headless.FF) &&
                alike(screen.eta, headless.eta))
        << screen.Voc << " " << screen.Jsc << " " << screen.FF << " " << screen.eta << " on the screen, "
        << headless.Voc << " " << headless.Jsc << " " << headless.FF << " " << headless.eta << " headless";
}

// What the user reads on the I-V panel, opened from the action panel, after a run; back to the action
// panel then.
ShownParameters OnTheScreen()
{
    QTest::mouseClick(gui::ControlFieldOf(PanelHandle(PanelId::actie), PANEL_ACTIE_OPENIV), Qt::LeftButton);
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    const auto text = [](int control) {
        auto* edit = qobject_cast<QLineEdit*>(gui::ControlFieldOf(PanelHandle(PanelId::iv), control));
        return edit && edit->isVisible() ? edit->text().trimmed().toStdString() : std::string("(not shown)");
    };
    const ShownParameters shown{text(PANEL_IV_SIMVOC), text(PANEL_IV_SIMJSC), text(PANEL_IV_SIMFF), text(PANEL_IV_SIMETA)};
    QTest::mouseClick(gui::ControlFieldOf(PanelHandle(PanelId::iv), PANEL_IV_ACTIONPANEL), Qt::LeftButton);
    RefreshFrontEnd();
    QCoreApplication::processEvents();
    return shown;
}

// The numbers a headless run of the built program prints for a definition file, with the action settings
// of a file, written as the I-V panel's fields show them (4, 6, 2 and 2 decimals).
ShownParameters PrintedHeadless(const fs::path& folder, const fs::path& definition, const fs::path& actions)
{
    const std::string executable = OwnProgram(folder);
    fs::copy_file(definition, folder / "def" / "cell.def", fs::copy_options::overwrite_existing);
    fs::copy_file(actions, folder / VORNAKindFolder(FILEKIND_ACTION) / "screen.act", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "script" / "cell.script")
        << "set errorhandling.overwritefile\nload definition cell.def\nload action screen.act\ncalculate\n"
           "save result.iv cell.iv\nset quitscript.quitvorna\n";
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" +
                                executable + "' cell.script > out.txt 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Bytes(folder / "out.txt");
    const std::string iv = Bytes(folder / "results" / "cell.iv");
    const auto after = [&iv](const std::string& key) {
        const std::size_t at = iv.find("\n" + key);
        return at == std::string::npos ? -1.0 : std::atof(iv.c_str() + at + key.size() + 1);
    };
    return {fmt::format("{:.4f}", after("Voc =")), fmt::format("{:.6f}", after("Jsc =")),
            fmt::format("{:.2f}", after("FF =")), fmt::format("{:.2f}", after("eta ="))};
}

// A cell the editors built and saved: its absorber's composition graded on the position, its doping uniform
// (ND 0, NA 2e16 per cm3), and its file holding end values of ND and NA (1e15 per cm3) that the doping
// contradicts. Loaded in the cell panel, Set and Single shot calculate the cell the doping describes: the
// screen shows the numbers a headless run of the same cell stored with its true end values prints. Then NA
// is typed in the layer editor and accepted: the file Save problem writes holds the end values of the new
// doping, and the screen shows what a headless run of that file prints.
TEST_F(Journeys, ACellTheEditorsSavedIsCalculatedAsItsDopingSays) {
    for (const char* f : {"editor_built.def", "editor_built_true_ends.def"})
        fs::copy_file(fs::path(VORNA_TEST_DATA) / "def" / f, dir / "def" / f, fs::copy_options::overwrite_existing);
    Hand load;
    load.then("load the cell", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); },
              [this] {
                  chosenFile = (dir / "def" / "editor_built.def").string();
                  Click(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM);
              });
    load.then("accept it", [] { return current_cell.layer[0].name == "absorber" && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
              [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(load.left().empty()) << load.left().front() << " was never possible";
    chosenFile.clear();
    ASSERT_EQ(zonnecel.layer[0].name, "absorber");
    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    ASSERT_TRUE(pointer_naar_huidige->solarcell.Voc_determined) << "the run did not converge";

    // The action panel's settings as they are on the screen, saved by the program for the headless runs.
    const fs::path actions = dir / VORNAKindFolder(FILEKIND_ACTION) / "screen.act";
    std::ofstream(dir / "script" / "screen.script") << "save setting.action screen.act\n";
    std::string script = "screen.script";
    int flag = 1;
    RunScriptFile(script, &flag);
    ASSERT_TRUE(fs::exists(actions));
    const ShownParameters first = OnTheScreen();
    ExpectShownAlike(first, PrintedHeadless(dir / "headless", dir / "def" / "editor_built_true_ends.def", actions));

    // A fit step on the cell with its doping's end values spoiled as the file had them: the fitted
    // parameter (the absorber's thickness) put at its own value as a fit puts it, then the calculation.
    for (Profile* doping : {&zonnecel.layer[0].material.Nd, &zonnecel.layer[0].material.Na}) doping->left = doping->right = 1e15;
    CurveFitter fitter;
    InitialiseCurveFitterDefaults(fitter);
    fitter.key[0] = {BP1_LAYER1, BP2_THICKNESS, -1, -1};
    ASSERT_TRUE(ApplyCurveFitParameter(fitter, 0, zonnecel.layer[0].material.thickness));
    SingleShot();
    EXPECT_EQ(OnTheScreen(), first) << "a fit step";

    const fs::path saved = dir / "def" / "edited.def";
    Hand edit;
    OpenTheAbsorber(edit);
    edit.then("type NA", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAA); },
              [] { Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAA, "5e16"); });
    AcceptSaveAndAcceptTheCell(edit, saved);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(edit.left().empty()) << edit.left().front() << " was never possible";
    chosenFile.clear();

    // The saved file holds the end values of the doping as accepted (SI units).
    const std::string file = Bytes(saved);
    EXPECT_EQ(StoredEnds(file, "Na("), std::make_pair(5e22, 5e22)) << file;
    EXPECT_EQ(StoredEnds(file, "Nd("), std::make_pair(0.0, 0.0)) << file;

    EXPECT_EQ(zonnecel.layer[0].material.Na.valueA, 5e16) << "the doping typed was not set";
    SingleShot();
    ASSERT_TRUE(pointer_naar_huidige->solarcell.Voc_determined) << "the run did not converge";
    const ShownParameters second = OnTheScreen();
    ExpectShownAlike(second, PrintedHeadless(dir / "headless", saved, actions));
    EXPECT_NE(second.Jsc, first.Jsc) << "the doping typed was not calculated";
}

// The same definition with the end values of the first layer's doping (uniform, graded on nothing) put
// where the doping says: at its value.
std::string WithTrueDopingEnds(const std::string& definition)
{
    std::istringstream lines(definition);
    std::string out;
    bool inLayer = false, done[2] = {false, false};
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind("layer", 0) == 0) inLayer = true;
        for (int k = 0; k < 2; ++k) {
            const std::string key = k == 0 ? "Na(" : "Nd(";
            if (!inLayer || done[k] || l.rfind(key, 0) != 0) continue;
            const std::size_t colon = l.find(':');
            std::istringstream in(l.substr(colon + 1));
            double v[9] = {};
            for (double& x : v) in >> x;
            std::string unit;
            in >> unit;
            v[5] = v[6] = v[0];
            l = l.substr(0, colon + 1);
            for (int i = 0; i < 7; ++i) l += fmt::format("\t {:e}", v[i]);
            l += fmt::format("\t {}\t {}\t{}", static_cast<int>(v[7]), static_cast<int>(v[8]), unit);
            done[k] = true;
        }
        out += l + "\n";
    }
    return out;
}

// A cell built from "New problem" in the editors, as a new user builds it: an absorber whose composition is
// graded linearly on the position (y from 1 to 0) with the electron affinity graded on the composition, and
// its doping typed as ND 0 and NA 2e16 per cm3; a buffer (ND 1e17) next to it. Set and Single shot: the run
// converges, "Save problem" stored the doping's own end values, and the I-V panel shows to every printed digit
// what a headless run of the same cell, written with the doping's true end values, prints.
TEST_F(Journeys, ACellBuiltFromANewProblemIsCalculatedAsItsDopingSays) {
    const int layer = PanelHandle(PanelId::layerdef), grading = PanelHandle(PanelId::grading);
    const fs::path saved = dir / "def" / "built.def";
    Hand hand;
    const auto typeWhenUsable = TypingHand(hand);
    StartNewProblemWithAbsorber(hand, "absorber", "2");
    hand.then("grade the composition", [layer] { return Usable(layer, PANEL_LAYERDEF_COMPOSITIONLAW); },
              [layer] { ChooseText(layer, PANEL_LAYERDEF_COMPOSITIONLAW, "linear"); });
    typeWhenUsable("type y at the left", grading, PANEL_GRADING_VALUEA, "1");
    typeWhenUsable("type y at the right", grading, PANEL_GRADING_VALUEB, "0");
    hand.then("close the grading panel", [grading] { return Usable(grading, PANEL_GRADING_OK); },
              [grading] { Click(grading, PANEL_GRADING_OK); });
    hand.then("type chi of y = 0", [grading, layer] { return !Shown(grading) && Usable(layer, PANEL_LAYERDEF_CHIA); },
              [layer] { Type(layer, PANEL_LAYERDEF_CHIA, "4.5"); });
    typeWhenUsable("type chi of y = 1", layer, PANEL_LAYERDEF_CHIB, "4.2");
    hand.then("grade chi on the composition", [layer] { return Usable(layer, PANEL_LAYERDEF_CHILAW); },
              [layer] { ChooseText(layer, PANEL_LAYERDEF_CHILAW, "linear"); });
    hand.then("close the grading panel of chi if it opened", [grading] { return !Shown(grading) || Usable(grading, PANEL_GRADING_OK); },
              [grading] {
                  if (Shown(grading)) Click(grading, PANEL_GRADING_OK);
              });
    hand.then("type ND", [grading, layer] { return !Shown(grading) && Usable(layer, PANEL_LAYERDEF_NDA); },
              [layer] { Type(layer, PANEL_LAYERDEF_NDA, "0"); });
    typeWhenUsable("type NA", layer, PANEL_LAYERDEF_NAA, "2e16");
    hand.then("accept the absorber", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    AddBufferSaveAndSet(hand, saved, {});
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";

    // The cell is what was typed.
    ASSERT_EQ(zonnecel.numberOfLayers, 2);
    const LayerParameters& absorber = zonnecel.layer[0];
    EXPECT_EQ(absorber.name, "absorber");
    EXPECT_EQ(absorber.composition.left, 1.0);
    EXPECT_EQ(absorber.composition.right, 0.0);
    EXPECT_NE(absorber.material.chi.left, absorber.material.chi.right) << "chi is not graded";
    EXPECT_EQ(absorber.material.Na.valueA, 2e16);
    EXPECT_EQ(absorber.material.Nd.valueA, 0.0);

    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    ASSERT_TRUE(pointer_naar_huidige->solarcell.Voc_determined) << "the run did not converge";

    const std::string file = Bytes(saved);
    EXPECT_EQ(StoredEnds(file, "Na("), std::make_pair(2e22, 2e22)) << file;
    EXPECT_EQ(StoredEnds(file, "Nd("), std::make_pair(0.0, 0.0)) << file;

    const fs::path trueEnds = dir / "def" / "built_true_ends.def";
    std::ofstream(trueEnds) << WithTrueDopingEnds(file);
    const fs::path actions = dir / VORNAKindFolder(FILEKIND_ACTION) / "screen.act";
    std::ofstream(dir / "script" / "screen.script") << "save setting.action screen.act\n";
    std::string script = "screen.script";
    int flag = 1;
    RunScriptFile(script, &flag);
    ASSERT_TRUE(fs::exists(actions));
    ExpectShownAlike(OnTheScreen(), PrintedHeadless(dir / "headless", trueEnds, actions));
}


// The rows of the table of a C-f result file: the lines after its column heads.
std::vector<std::string> CfRows(const std::string& file)
{
    std::istringstream in(file);
    std::vector<std::string> rows;
    bool table = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("f(Hz)") != std::string::npos) table = true;
        else if (table && !line.empty()) rows.push_back(line);
    }
    return rows;
}

// A cell built in the editors from "New problem" (an absorber 2.3 um thick, a number whose product with
// 1e-6 lies one bit below the 2.300e-06 m its file holds) is saved, set and calculated with a C-f sweep: the
// first C-f table is, line by line, the one a headless run of the saved definition and action files gives.
TEST_F(Journeys, AnEditorBuiltCellsFirstCfIsTheHeadlessCfOfItsSavedFiles) {
    const int layer = PanelHandle(PanelId::layerdef);
    const fs::path saved = dir / "def" / "built.def";
    Hand hand;
    const auto typeWhenUsable = TypingHand(hand);
    StartNewProblemWithAbsorber(hand, "CIGS absorber", "2.3");
    typeWhenUsable("type its gap", layer, PANEL_LAYERDEF_EGA, "1.15");
    typeWhenUsable("type ND", layer, PANEL_LAYERDEF_NDA, "0");
    typeWhenUsable("type NA", layer, PANEL_LAYERDEF_NAA, "2e16");
    hand.then("accept the absorber", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
              [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    AddBufferSaveAndSet(hand, saved, {{"type the buffer's gap", PANEL_LAYERDEF_EGA, "2.4"}});
    ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    ASSERT_EQ(zonnecel.numberOfLayers, 2);

    // Only the C-f sweep, from the action panel.
    Check(PANEL_ACTIE_IV_ON, false);
    Check(PANEL_ACTIE_CV_ON, false);
    Check(PANEL_ACTIE_QE_ON, false);
    Check(PANEL_ACTIE_CF_ON, true);
    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    ASSERT_GT(pointer_naar_huidige->actions.sweep[SWEEP_CF].pointsComputed, 0) << "no C-f was calculated";

    const fs::path actions = dir / VORNAKindFolder(FILEKIND_ACTION) / "screen.act";
    std::ofstream(dir / "script" / "screen.script") << "save setting.action screen.act\nsave result.cf screen.cf\n";
    std::string script = "screen.script";
    int flag = 1;
    RunScriptFile(script, &flag);
    ASSERT_TRUE(fs::exists(actions));
    const std::vector<std::string> shown = CfRows(Bytes(dir / "results" / "screen.cf"));
    ASSERT_FALSE(shown.empty());

    const fs::path folder = dir / "headless";
    const std::string executable = OwnProgram(folder);
    fs::copy_file(saved, folder / "def" / "cell.def", fs::copy_options::overwrite_existing);
    fs::copy_file(actions, folder / VORNAKindFolder(FILEKIND_ACTION) / "screen.act", fs::copy_options::overwrite_existing);
    std::ofstream(folder / "script" / "cell.script")
        << "set errorhandling.overwritefile\nload definition cell.def\nload action screen.act\ncalculate\n"
           "save result.cf cell.cf\nset quitscript.quitvorna\n";
    const std::string command = "cd '" + folder.string() + "' && QT_QPA_PLATFORM=offscreen timeout 300 '" + executable +
                                "' cell.script > out.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Bytes(folder / "out.txt");
    EXPECT_EQ(shown, CfRows(Bytes(folder / "results" / "cell.cf")));
}

// The "d" lines of a settings or definition file, in their order: the layers' thicknesses as written.
std::vector<std::string> ThicknessTexts(const std::string& file)
{
    std::istringstream in(file);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("d : ", 0) == 0) {
            std::istringstream rest(line.substr(4));
            std::string token;
            rest >> token;
            texts.push_back(token);
        }
    return texts;
}

// Thicknesses typed into the layer editor in um, nm and 0.1 nm come back from "Save all" and "Load all" as
// typed: the settings file holds the typed digits in metres, and the layer holds, and its editor shows, the
// very double typed (in um). The product of 2.123456 and 1e-6 lies a bit below the double nearest
// 2.123456e-06, and the file showed 2.1234559999999997e-06.
TEST_F(Journeys, ThicknessesTypedInTheirUnitsComeBackFromSaveAllAndLoadAllAsTyped) {
    struct Typed {
        int button;      // the layer's button on the cell panel
        int unit;        // index of the unit ring
        const char* text;
        const char* inMetres;
        const char* inUm;
    };
    const Typed typed[] = {{PANEL_CELL_LAYER1, 2, "2.123456", "2.123456e-06", "2.123456"},
                           {PANEL_CELL_LAYER2, 1, "12.3457", "1.23457e-08", "0.0123457"},
                           {PANEL_CELL_LAYER3, 0, "4321.7", "4.3217e-07", "0.43217"}};
    const int cell = PanelHandle(PanelId::cell), layer = PanelHandle(PanelId::layerdef);
    const int actie = PanelHandle(PanelId::actie), comment = PanelHandle(PanelId::AddComment);
    Hand edit;
    for (const Typed& t : typed) {
        edit.then(std::string("open the layer for ") + t.text, [cell, layer, t] { return !Shown(layer) && Usable(cell, t.button); },
                  [cell, t] { Click(cell, t.button); });
        edit.then("choose its unit", [layer] { return Usable(layer, PANEL_LAYERDEF_THICKNESSUNIT); },
                  [layer, t] { Choose(layer, PANEL_LAYERDEF_THICKNESSUNIT, t.unit); });
        edit.then(std::string("type ") + t.text, [layer] { return Usable(layer, PANEL_LAYERDEF_THICKNESS); },
                  [layer, t] { Type(layer, PANEL_LAYERDEF_THICKNESS, t.text); });
        edit.then("accept the layer", [layer] { return Usable(layer, PANEL_LAYERDEF_ACCEPT); },
                  [layer] { Click(layer, PANEL_LAYERDEF_ACCEPT); });
    }
    edit.then("accept the cell", [cell, layer] { return !Shown(layer) && Usable(cell, PANEL_CELL_ACCEPT); },
              [cell] { Click(cell, PANEL_CELL_ACCEPT); });
    Click(actie, PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(edit.left().empty()) << edit.left().front() << " was never possible";

    const fs::path saved = dir / "def" / "typed thicknesses.vorna";
    Hand save;
    save.then("confirm the comment", [comment] { return Usable(comment, PANEL_ADDCOMMENT_CONFIRM); },
              [comment] { Click(comment, PANEL_ADDCOMMENT_CONFIRM); });
    chosenFile = saved.string();
    Click(actie, PANEL_ACTIE_SAVEALLSETTINGS);
    Settle();
    ASSERT_TRUE(save.left().empty()) << save.left().front() << " was never possible";
    const std::vector<std::string> written = ThicknessTexts(Bytes(saved));
    ASSERT_EQ(written.size(), std::size(typed)) << Bytes(saved);
    for (std::size_t i = 0; i < std::size(typed); ++i) EXPECT_EQ(written[i], typed[i].inMetres);

    // Other thicknesses, then the file loaded again with "Load all".
    for (int i = 0; i < 3; ++i) zonnecel.layer[i].material.thickness = 1.0;
    Click(actie, PANEL_ACTIE_LOADALLSETTINGS);
    Settle();
    chosenFile.clear();
    std::vector<double> shown;
    Hand look;
    for (const Typed& t : typed) {
        look.then("open the layer", [cell, layer, t] { return !Shown(layer) && Usable(cell, t.button); },
                  [cell, t] { Click(cell, t.button); });
        look.then("read its thickness in um", [layer] { return Usable(layer, PANEL_LAYERDEF_THICKNESSUNIT); },
                  [layer, &shown] {
                      Choose(layer, PANEL_LAYERDEF_THICKNESSUNIT, 2);
                      shown.push_back(Value(layer, PANEL_LAYERDEF_THICKNESS));
                      Click(layer, PANEL_LAYERDEF_CANCEL);
                  });
    }
    look.then("close the cell", [cell, layer] { return !Shown(layer) && Usable(cell, PANEL_CELL_CANCEL); },
              [cell] { Click(cell, PANEL_CELL_CANCEL); });
    Click(actie, PANEL_ACTIE_SETPROBLEM);
    Settle();
    ASSERT_TRUE(look.left().empty()) << look.left().front() << " was never possible";
    ASSERT_EQ(shown.size(), std::size(typed));
    for (std::size_t i = 0; i < std::size(typed); ++i) {
        SCOPED_TRACE(typed[i].text);
        EXPECT_EQ(zonnecel.layer[i].material.thickness, std::strtod(typed[i].inUm, nullptr));
        EXPECT_EQ(shown[i], std::strtod(typed[i].inUm, nullptr));
    }
}

}  // namespace
