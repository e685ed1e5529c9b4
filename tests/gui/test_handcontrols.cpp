// The controls a user meets around the action panel and the editors, worked by hand with the front end on
// Qt's offscreen platform: the program started as `vorna NAME.def` with the shipped CdTe cell, then driven
// by clicks and keys on the widgets. Covers the light source switched between a G(x) file and the spectrum,
// the reference choices of the cell panel, the file dialog of the settings files, the curve information
// window, the editors' Esc key and the checks of values as they are typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "app/startup.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"
#include "script/script.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "model/datalist.h"
#include <qcustomplot.h>

namespace fs = std::filesystem;

namespace {

class HandControls : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;
    std::string chosenFile;   // what the user picks in a file dialog (empty: cancel)

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results", "generation", "script"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::Confirm) a.result = 1;   // the user agrees
            if ((r.kind == PopupKind::FileSelect) && !chosenFile.empty()) {
                a.result = VAL_EXISTING_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        StartWithTheShippedCell();
        if (HasFatalFailure()) return;
    }

    static bool Enabled(int panel, int control)
    {
        QWidget* w = gui::ControlFieldOf(panel, control);
        return w && w->isEnabled();
    }
    // Opens the layer editor of the first layer from the cell panel, runs `inEditor` there (it must end the
    // editor) and cancels the cell panel. False when the editor did not open.
    bool InLayerEditor(std::function<void()> inEditor)
    {
        bool opened = false;
        WhenShown(PanelHandle(PanelId::cell), [&] {
            WhenShown(PanelHandle(PanelId::layerdef), [&] {
                opened = true;
                inEditor();
            });
            QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1), Qt::LeftButton);
            QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL), Qt::LeftButton);
        });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        return opened;
    }
    // Ends an editor with its Cancel if it is still open a little later (what the test expected to close it
    // did not), so that the test goes on; `stayed` tells.
    static void CancelIfStillOpen(int panel, int cancel, bool* stayed)
    {
        // Timed on the window: the timer goes with it when the test's front end stops.
        QTimer::singleShot(1500, gui::PanelWindowOf(panel), [=] {
            if (!Shown(panel)) return;
            *stayed = true;
            QTest::mouseClick(Field<QAbstractButton>(panel, cancel), Qt::LeftButton);
        });
    }
    void WriteGenerationFile(const fs::path& file)
    {
        std::ofstream(file) << "0 1e27\n5 1e27\n";
    }
};

// The desktop starts as a headless run does: both working points dark, the spectrum's power fields dimmed
// on the action panel; unticking "dark" brings the light and its fields back.
TEST_F(HandControls, BothWorkingPointsStartDark)
{
    const int a = PanelHandle(PanelId::actie);
    auto* dark = Field<QAbstractButton>(a, PANEL_ACTIE_DARK);
    ASSERT_NE(dark, nullptr);
    EXPECT_TRUE(dark->isChecked());
    EXPECT_EQ(wp.dark, 1);
    EXPECT_EQ(secondwp.dark, 1);
    auto* initialDark = Field<QAbstractButton>(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_DARK);
    ASSERT_NE(initialDark, nullptr);
    EXPECT_TRUE(initialDark->isChecked());
    EXPECT_FALSE(Enabled(a, PANEL_ACTIE_POWERSPECTRUM));
    EXPECT_FALSE(Enabled(a, PANEL_ACTIE_POWERINCIDENT));
    SwitchTheLightOn();
    EXPECT_TRUE(Enabled(a, PANEL_ACTIE_POWERSPECTRUM));
    EXPECT_TRUE(Enabled(a, PANEL_ACTIE_POWERINCIDENT));
    EXPECT_EQ(secondwp.dark, 1) << "the initial state keeps its own switch";
}

// Ticking "generation from a G(x) file" before any G(x) file was chosen opens nothing: the user chooses the
// file next, with the opener the switch enabled. A chosen file that later goes missing is listed by the
// check; its remedy "Switch to Generation from internal VORNA calculation" brings the spectrum back as
// unticking the switch does: its file, cut-off, ND and power fields can be used again.
TEST_F(HandControls, GenerationFromAFileIsChosenBeforeItIsChecked)
{
    SwitchTheLightOn();
    // Reports on the screen: the check of files lists what is missing rather than replacing it silently.
    ErrorMessageMode = 0;
    const int a = PanelHandle(PanelId::actie);
    ASSERT_FALSE(Enabled(a, PANEL_ACTIE_GENFILEOPEN));
    Click(a, PANEL_ACTIE_GENFROMFILE);
    EXPECT_FALSE(Shown(PanelHandle(PanelId::checkfiles))) << "the check of files popped up before a file could be chosen";
    EXPECT_EQ(Generation_Mode, 1);
    EXPECT_TRUE(Enabled(a, PANEL_ACTIE_GENFILEOPEN));
    EXPECT_FALSE(Enabled(a, PANEL_ACTIE_ND));
    EXPECT_FALSE(Enabled(a, PANEL_ACTIE_SINGLESHOT)) << "a run without its G(x) file";

    const fs::path gen = dir / "generation" / "flat.gen";
    WriteGenerationFile(gen);
    chosenFile = gen.string();
    Click(a, PANEL_ACTIE_GENFILEOPEN);
    EXPECT_EQ(wp.generationFile, gen.string());
    EXPECT_TRUE(Enabled(a, PANEL_ACTIE_SINGLESHOT)) << "the chosen file is there: the run may start";

    // The chosen file goes; switched off and on again, the check lists it, and its remedy is taken.
    fs::remove(gen);
    Click(a, PANEL_ACTIE_GENFROMFILE);
    ASSERT_EQ(Generation_Mode, 0);
    bool listed = false;
    WhenShown(PanelHandle(PanelId::checkfiles), [&] {
        listed = !FileNotFoundControls[FILELINE_ACTION].empty();
        if (listed) {
            auto* remedy = Field<QAbstractButton>(PanelHandle(PanelId::checkfiles), FileNotFoundControls[FILELINE_ACTION][0]);
            if (remedy) QTest::mouseClick(remedy, Qt::LeftButton);
        }
        QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_CLOSE), Qt::LeftButton);
    });
    Click(a, PANEL_ACTIE_GENFROMFILE);
    ASSERT_TRUE(listed) << "the missing G(x) file was not listed";
    EXPECT_EQ(wp.generationFromFile, 0);
    EXPECT_EQ(Generation_Mode, 0) << "the run would still read the missing G(x) file";
    EXPECT_FALSE(Field<QCheckBox>(a, PANEL_ACTIE_GENFROMFILE)->isChecked());
    for (int control : {PANEL_ACTIE_SPECTRUMFILE, PANEL_ACTIE_SPECTRUMOPEN, PANEL_ACTIE_ND, PANEL_ACTIE_TRANSMISSION,
                        PANEL_ACTIE_CUTOFF, PANEL_ACTIE_POWERSPECTRUM, PANEL_ACTIE_POWERINCIDENT})
        EXPECT_TRUE(Enabled(a, control)) << "control " << control << " stays dimmed";
    EXPECT_FALSE(Enabled(a, PANEL_ACTIE_GENFILEOPEN));
}

// With changes of the references allowed (the default), the cell panel offers the choice of the contact the
// voltage is applied to and of the reference system, and the run takes what the user chose.
TEST_F(HandControls, TheCellPanelOffersTheReferencesWhenTheirChangeIsAllowed)
{
    ASSERT_EQ(parameterset1.conv.allowReferenceChange, 1);
    bool offered = false;
    WhenShown(PanelHandle(PanelId::cell), [&] {
        auto* contact = Field<QComboBox>(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO);
        auto* system = Field<QComboBox>(PanelHandle(PanelId::cell), PANEL_CELL_REFERENCESYSTEM);
        offered = contact && system && contact->isVisible() && system->isVisible();
        if (offered) {
            // The voltage on the right contact, as the user picks it from the list.
            contact->setFocus();
            QTest::keyClick(contact, Qt::Key_Down);
        }
        QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL), Qt::LeftButton);
    });
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
    ASSERT_TRUE(offered) << "the reference choices are hidden";
    int appliedTo = 0;
    GetCtrlVal(PanelHandle(PanelId::cell), PANEL_CELL_VOLTAGEAPPLIEDTO, &appliedTo);
    EXPECT_EQ(appliedTo, 1);
}

// The settings file the program saves as "all.vor" is offered by the Load all settings dialog as it opens.
TEST_F(HandControls, TheLoadAllSettingsDialogShowsBothKindsOfSettingsFile)
{
    for (const char* name : {"all.vor", "mine.vorna"}) std::ofstream(dir / "def" / name) << "\n";
    SetPopupResponder(gui::AskUserOnScreen);
    QStringList shown;
    QString filter;
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [&, poll, tries] {
        QFileDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
        if (!dialog) return;
        auto* files = dialog->findChild<QListView*>(QStringLiteral("listView"));
        shown.clear();
        if (files && files->model()) {
            const QModelIndex root = files->rootIndex();
            for (int r = 0; r < files->model()->rowCount(root); ++r)
                shown << files->model()->index(r, 0, root).data().toString();
        }
        filter = dialog->selectedNameFilter();
        if ((shown.contains(QStringLiteral("all.vor")) && shown.contains(QStringLiteral("mine.vorna"))) ||
            ++*tries > 200) {
            poll->stop();
            poll->deleteLater();
            dialog->reject();
        }
    });
    poll->start(10);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_LOADALLSETTINGS);
    EXPECT_TRUE(shown.contains(QStringLiteral("all.vor"))) << shown.join(' ').toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("mine.vorna"))) << shown.join(' ').toStdString();
    EXPECT_TRUE(filter.contains(QStringLiteral("*.vor"))) << filter.toStdString();
}

// Curve info: the toggle shows plainly that it is on, the curve's description names the definition file of
// the single shot, and the window is a tool window that the window manager keeps in front of the result
// panel the user clicks on.
TEST_F(HandControls, CurveInformationNamesTheDefinitionFileAndStaysInFront)
{
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();
    auto* toggle = Field<QPushButton>(PanelHandle(PanelId::iv), PANEL_IV_CURVEINFO);
    ASSERT_NE(toggle, nullptr);
    auto mean = [](const QImage& image) {
        long long r = 0, g = 0, b = 0, n = 0;
        for (int y = 3; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x, ++n) {
                const QColor c = image.pixelColor(x, y);
                r += c.red();
                g += c.green();
                b += c.blue();
            }
        return QColor(int(r / n), int(g / n), int(b / n));
    };
    const QColor off = mean(toggle->grab().toImage());
    Click(PanelHandle(PanelId::iv), PANEL_IV_CURVEINFO);
    ASSERT_TRUE(toggle->isChecked());
    const QColor on = mean(toggle->grab().toImage());
    const int change = std::abs(on.red() - off.red()) + std::abs(on.green() - off.green()) + std::abs(on.blue() - off.blue());
    EXPECT_GT(change, 120) << "the toggle looks nearly the same on and off";

    auto* plot = Field<QCustomPlot>(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH);
    ASSERT_NE(plot, nullptr);
    plot->replot();
    QCPCurve* curve = nullptr;
    for (int i = 0; i < plot->plottableCount() && !curve; ++i)
        if (auto* c = qobject_cast<QCPCurve*>(plot->plottable(i)); c && c->visible() && c->dataCount() > 5) curve = c;
    ASSERT_NE(curve, nullptr);
    const auto point = curve->data()->at(5);
    const QPoint at(int(plot->xAxis->coordToPixel(point->key)), int(plot->yAxis->coordToPixel(point->value)));
    QTest::mouseClick(plot, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
    ASSERT_TRUE(Shown(PanelHandle(PanelId::curveinfo)));
    std::string text;
    GetCtrlVal(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_CURVETEXT, &text);
    EXPECT_NE(text.find("Definition file: CdTe_SnO2_CdS_CdTe.def"), std::string::npos) << text;
    EXPECT_EQ(gui::PanelWindowOf(PanelHandle(PanelId::curveinfo))->windowType(), Qt::Tool);
    EXPECT_TRUE(gui::PanelWindowOf(PanelHandle(PanelId::curveinfo))->windowFlags() & Qt::WindowStaysOnTopHint);
}

// The legend's selected curve is readable: its description is drawn in the selection's text colour on the
// selection's colour, not white on white.
TEST_F(HandControls, TheSelectedCurveOfTheLegendIsReadable)
{
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();
    int contrast = -1;
    WhenShown(PanelHandle(PanelId::legend), [&] {
        auto* list = Field<QListWidget>(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES);
        if (list && list->count() > 0) {
            int row = 0;
            while (row < list->count() && list->item(row)->text().trimmed().isEmpty()) ++row;
            list->setFocus();
            const QRect r = list->visualItemRect(list->item(row));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 20, r.center().y()));
            QCoreApplication::processEvents();
            const QImage image = list->viewport()->grab().toImage();
            // Right of the colour swatch: the description.
            int least = 255, most = 0;
            for (int y = r.top() + 1; y < r.bottom(); ++y)
                for (int x = r.left() + 45; x < std::min(r.right(), image.width()); ++x) {
                    const int g = qGray(image.pixel(x, y));
                    least = std::min(least, g);
                    most = std::max(most, g);
                }
            contrast = most - least;
        }
        QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::legend), PANEL_LEGEND_CLOSE), Qt::LeftButton);
    });
    QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::iv), PANEL_IV_PRINT), Qt::RightButton);
    Settle();
    EXPECT_GT(contrast, 100) << "the selected description cannot be read";
}

// Esc in the layer editor and in the defect editor above it cancels each, as the title-bar close does: the
// edits are dropped and the cell panel is back.
TEST_F(HandControls, EscCancelsTheLayerAndDefectEditors)
{
    const double eps = current_layers[0].material.eps.valueA;
    bool defectOpened = false, defectStayed = false, layerStayed = false;
    const bool opened = InLayerEditor([&] {
        WhenShown(PanelHandle(PanelId::defectdef), [&] {
            defectOpened = true;
            CancelIfStillOpen(PanelHandle(PanelId::defectdef), PANEL_DEFECTDEF_CANCEL, &defectStayed);
            QTest::keyClick(gui::PanelWindowOf(PanelHandle(PanelId::defectdef)), Qt::Key_Escape);
        });
        QTest::mouseClick(Field<QAbstractButton>(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_DEFECT1), Qt::LeftButton);
        auto* field = Field<QLineEdit>(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_EPSA);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "42");
        CancelIfStillOpen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL, &layerStayed);
        QTest::keyClick(field, Qt::Key_Escape);
    });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(defectOpened);
    EXPECT_FALSE(defectStayed) << "Esc left the defect editor open";
    EXPECT_FALSE(layerStayed) << "Esc left the layer editor open";
    EXPECT_EQ(current_layers[0].material.eps.valueA, eps);
}

// A relative permittivity of 0 is refused as it is typed, as a thickness out of range is; a value the layer
// refuses at Accept leaves the editor open with the user's other edits.
TEST_F(HandControls, ALayerValueOutOfRangeIsRefusedAndTheEditorStaysOpen)
{
    ErrorMessageMode = 0;
    double shownAfterZero = 0;
    bool refusedOnEntry = false, openAfterAccept = false;
    std::string nameAfterAccept;
    const bool opened = InLayerEditor([&] {
        const int p = PanelHandle(PanelId::layerdef);
        Type(p, PANEL_LAYERDEF_EPSA, "0");
        GetCtrlVal(p, PANEL_LAYERDEF_EPSA, &shownAfterZero);
        refusedOnEntry = std::any_of(popups.begin(), popups.end(),
                                     [](const PopupRequest& r) { return r.title == "Value not accepted"; });
        // A value the program put in the field that the layer cannot take: Accept reports it and goes on.
        Type(p, PANEL_LAYERDEF_NAME, "renamed");
        SetCtrlVal(p, PANEL_LAYERDEF_EPSB, 0.0);
        SetCtrlVal(p, PANEL_LAYERDEF_EPSLAW, 1);
        QTest::mouseClick(Field<QAbstractButton>(p, PANEL_LAYERDEF_ACCEPT), Qt::LeftButton);
        QCoreApplication::processEvents();
        openAfterAccept = Shown(p);
        GetCtrlVal(p, PANEL_LAYERDEF_NAME, &nameAfterAccept);
        if (Shown(p)) QTest::mouseClick(Field<QAbstractButton>(p, PANEL_LAYERDEF_CANCEL), Qt::LeftButton);
    });
    ASSERT_TRUE(opened);
    EXPECT_TRUE(refusedOnEntry) << "epsilon = 0 was taken as typed";
    EXPECT_GT(shownAfterZero, 0.0);
    EXPECT_TRUE(openAfterAccept) << "the editor closed after refusing a value";
    EXPECT_EQ(nameAfterAccept, "renamed");
}

// The default QE row shows the step the run uses: the wavelengths of the QE curve lie one shown step apart.
TEST_F(HandControls, TheQERowShowsTheStepTheRunUses)
{
    const int a = PanelHandle(PanelId::actie);
    double step = 0;
    GetCtrlVal(a, PANEL_ACTIE_QE_STEP, &step);
    Click(a, PANEL_ACTIE_QE_ON);
    Click(a, PANEL_ACTIE_SINGLESHOT);
    ASSERT_NE(pointer_naar_huidige, nullptr);
    const std::vector<double>& wavelengths = pointer_naar_huidige->qe_as;
    ASSERT_GE(wavelengths.size(), 3u);
    EXPECT_NEAR(std::fabs(wavelengths[1] - wavelengths[0]), step, 1e-9);
    EXPECT_EQ(Field<QLineEdit>(a, PANEL_ACTIE_QE_STEP)->text().toDouble(), step);
}

}  // namespace
