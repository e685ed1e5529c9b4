// The program worked by hand, with the front end on Qt's offscreen platform: started as `vorna NAME.def`
// with the shipped CdTe cell, then driven by clicks and keys on the widgets the front end made. Covers
// the headline numbers of the I-V panel (whole, at their precision, an extrapolated one marked in the
// field), the list of simulated curves, the legend's colour and separator escapes, the run status after a
// stop, single shot during a pause, clear all, the extension of a typed file name, the text window of
// "Show table" and the micro sign between files and panels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/runstate.h"
#include "app/startup.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "gui/views.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/fmtio.h"
#include "platform/util.h"
#include "results/panelhandles.h"
#include "script/script.h"
#include "script/scripteditor.h"
#include "frontend_fixture.h"
#include "hand.h"
#include "textwindow.h"

namespace fs = std::filesystem;

namespace {

std::string Status()
{
    std::string s;
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_STATUS, &s);
    return s;
}

class HandUse : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;
    int confirmAnswer = 0;          // what the user answers a question
    std::string chosenFile;         // what the user types into a file dialog (empty: cancel)

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results", "generation", "script"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::Confirm) a.result = confirmAnswer;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        StartWithTheShippedCell();
        if (HasFatalFailure()) return;
    }

    // Clicks the control as soon as its panel is on the screen (a popup that waits for the user).
    static void ClickWhenShown(int panel, int control)
    {
        auto* poll = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, tries, panel, control] {
            QWidget* window = gui::PanelWindowOf(panel);
            auto* button = Field<QAbstractButton>(panel, control);
            if (window && window->isVisible() && button && button->isVisible()) {
                poll->stop();
                poll->deleteLater();
                QTest::mouseClick(button, Qt::LeftButton);
            } else if (++*tries > 500) {
                poll->stop();
                poll->deleteLater();
                ADD_FAILURE() << "panel " << panel << " did not show";
            }
        });
        poll->start(10);
    }
    // A single shot from the action panel, and back to the action panel from the band panel, where the
    // run leaves the user.
    void SingleShot()
    {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
        Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
    }
    // With VORNA_PANEL_PICTURES set to a folder, a picture of the panel is kept there to look at.
    static void KeepPicture(int panel, const std::string& name)
    {
        const char* keep = std::getenv("VORNA_PANEL_PICTURES");
        if (!keep || !*keep) return;
        Settle();
        EXPECT_EQ(SavePanelPicture(panel, -1, (fs::path(keep) / name).string(), PictureFormat::Png, 100), 0);
    }
    static QStringList Items(QListWidget* list)
    {
        QStringList items;
        for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        return items;
    }
};

// `vorna NAME.def` sets the problem: the status reads OK and single shot can be clicked.
TEST_F(HandUse, TheDefinitionOnTheCommandLineSetsTheProblem)
{
    EXPECT_EQ(zonnecel.numberOfLayers, 3);
    EXPECT_EQ(Status(), "OK");
    auto* run = Field<QPushButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->isEnabled());
    SwitchTheLightOn();
    // The shipped cell's sweep reaches past its open-circuit voltage: the first run's Voc is found on the
    // curve, not extrapolated beyond it.
    SingleShot();
    ASSERT_NE(pointer_naar_huidige, nullptr);
    EXPECT_EQ(pointer_naar_huidige->solarcell.Voc_determined, 1);
    EXPECT_EQ(pointer_naar_huidige->solarcell.Voc_extrapolated, 0);
    EXPECT_EQ(pointer_naar_huidige->solarcell.FF_extrapolated, 0);
}

// Start-up gives the batch set-up panel the number of definition files before the panel is ever
// shown, and a batch settings file loaded with the program may switch on its definition files.
// Opened by the user, the panel shows them as they were given, with its own look, and its switch
// and Add button work.
TEST_F(HandUse, TheBatchPanelOpenedLateShowsWhatItsControlsWereGivenBefore)
{
    const int p = PanelHandle(PanelId::batch);
    int files = 0;
    GetCtrlVal(p, PANEL_BATCH_NUMBEROFDEFFILES, &files);
    EXPECT_GE(files, 2);
    theBatch.deffileswitch = 1;
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH);
    QWidget* window = gui::PanelWindowOf(p);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    // The controls given values before show them, with the panel's look.
    auto* vary = Field<QAbstractButton>(p, PANEL_BATCH_DEFFILESWITCH);
    QWidget* count = gui::ControlFieldOf(p, PANEL_BATCH_NUMBEROFDEFFILES);
    auto* add = Field<QAbstractButton>(p, PANEL_BATCH_ADD1);
    ASSERT_NE(vary, nullptr);
    ASSERT_NE(count, nullptr);
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(vary->window(), window);
    EXPECT_TRUE(vary->isChecked());
    EXPECT_TRUE(count->isVisible());
    EXPECT_EQ(vary->font().pointSizeF(), add->font().pointSizeF());
    int shown = 0;
    GetCtrlVal(p, PANEL_BATCH_NUMBEROFDEFFILES, &shown);
    EXPECT_EQ(shown, files);
    // A click switches the definition files off again; Add then puts a first row on the panel.
    Click(p, PANEL_BATCH_DEFFILESWITCH);
    EXPECT_FALSE(vary->isChecked());
    EXPECT_FALSE(count->isVisible());
    Click(p, PANEL_BATCH_ADD1);
    EXPECT_EQ(theBatch.nbp, 1);
    QWidget* ring = gui::ControlFieldOf(p, PANEL_BATCH_PARAMETER1);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
}

// The parameters of the simulated curve: every run listed once, the values whole at their precision,
// within what physics allows, and an extrapolated value marked in its own field.
TEST_F(HandUse, HeadlineNumbersAreWholeListedOnceAndAnExtrapolationIsMarkedInTheField)
{
    SwitchTheLightOn();
    SingleShot();
    // The user watches the I-V panel while the second run goes on; that run stops the sweep below open
    // circuit: Voc and FF are extrapolated.
    Click(PanelHandle(PanelId::eb), PANEL_EB_OPENIV);
    Click(PanelHandle(PanelId::iv), PANEL_IV_ACTIONPANEL);
    Type(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, QStringLiteral("0.8"));
    // With a C-V sweep too, whose points join the I-V curve of the same run.
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CV_ON);
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();
    SingleShot();
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();

    auto* list = Field<QListWidget>(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list), (QStringList{QStringLiteral("Singleshot 1"), QStringLiteral("Singleshot 2")}));

    struct Case {
        int display;
        const char* pattern;   // the whole value at the precision of the display
    };
    const Case cases[] = {{PANEL_IV_SIMVOC, "^[0-9]\\.[0-9]{4}$"},
                          {PANEL_IV_SIMJSC, "^[0-9]{1,3}\\.[0-9]{6}$"},
                          {PANEL_IV_SIMFF, "^[0-9]{1,3}\\.[0-9]{2}$"},
                          {PANEL_IV_SIMETA, "^[0-9]{1,3}\\.[0-9]{2}$"}};
    auto check = [&](const char* run, bool extrapolated) {
        for (const Case& c : cases) {
            auto* field = Field<QLineEdit>(PanelHandle(PanelId::iv), c.display);
            ASSERT_NE(field, nullptr);
            ASSERT_TRUE(field->isVisible()) << run << " " << c.display;
            const QString text = field->text();
            EXPECT_TRUE(std::regex_match(text.toStdString(), std::regex(c.pattern))) << run << ": " << text.toStdString();
            // The whole text stands in the field, with the frame's margins.
            EXPECT_LE(field->fontMetrics().horizontalAdvance(text) + 8, field->width()) << run << ": " << text.toStdString();
            const bool red = field->palette().color(QPalette::Text) == QColor(255, 0, 0);
            const bool marks = c.display == PANEL_IV_SIMVOC || c.display == PANEL_IV_SIMFF;
            if (marks) {
                EXPECT_EQ(red, extrapolated) << run << " " << c.display;
            }
        }
    };
    // The list shows the selected (last) run.
    check("second run", true);
    KeepPicture(PanelHandle(PanelId::iv), "iv_panel_extrapolated.png");
    const SolarCellParameters& second = pointer_naar_huidige->solarcell;
    EXPECT_EQ(second.Voc_extrapolated, 1);

    // Back to the first run by clicking it in the list.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    Settle();
    check("first run", false);
    KeepPicture(PanelHandle(PanelId::iv), "iv_panel.png");
    const SolarCellParameters& first = pointer_naar_eerste->solarcell;
    // Physics: a solar cell's Voc lies below the band gap of its absorber (CdTe, 1.5 eV), its fill factor
    // below the ideal diode's at that Voc (FF0 = (v - ln(v + 0.72)) / (v + 1), v = Voc/kT, about 0.9),
    // and its current below the ideal light current of the spectrum.
    EXPECT_GT(first.Voc, 0.3);
    EXPECT_LT(first.Voc, 1.5);
    const double v = first.Voc / 0.025852;
    EXPECT_LT(first.FF, 100.0 * (v - std::log(v + 0.72)) / (v + 1.0));
    EXPECT_GT(first.FF, 25.0);
    double ideal = 0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IDEALCURRENT, &ideal);
    EXPECT_GT(first.Jsc, 0.0);
    if (ideal > 0) {
        EXPECT_LT(first.Jsc, ideal);
    }
    const double shownJsc = Field<QLineEdit>(PanelHandle(PanelId::iv), PANEL_IV_SIMJSC)->text().toDouble();
    EXPECT_NEAR(shownJsc, first.Jsc, 1e-6);
}

// Clear all asks first: "No" keeps every result, "Yes" clears them.
TEST_F(HandUse, ClearAllAsksBeforeItDiscardsTheResults)
{
    SingleShot();
    ASSERT_NE(pointer_naar_eerste, nullptr);
    confirmAnswer = 0;
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].kind, PopupKind::Confirm);
    EXPECT_NE(pointer_naar_eerste, nullptr);
    confirmAnswer = 1;
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_CLEARALL);
    EXPECT_EQ(pointer_naar_eerste, nullptr);
    EXPECT_EQ(Field<QListWidget>(PanelHandle(PanelId::iv), PANEL_IV_SIMLIST)->count(), 0);
}

// A run paused at its first step: single shot is not offered while it waits, and Stop ends the run with
// the status saying so.
TEST_F(HandUse, StopInAPauseLeavesTheStatusStoppedAndSingleShotIsDimmedMeanwhile)
{
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE);
    ASSERT_TRUE(Field<QCheckBox>(PanelHandle(PanelId::actie), PANEL_ACTIE_PAUSE)->isChecked());
    bool singleShotEnabled = true, stopEnabled = false;
    std::string statusInPause;
    // While the run waits in its pause the user looks at the action panel and clicks Stop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        if (Status() != "PAUSE") return;
        poll->stop();
        poll->deleteLater();
        DisplayPanel(PanelHandle(PanelId::actie));
        Settle();
        statusInPause = Status();
        auto* run = Field<QPushButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
        auto* stop = Field<QPushButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP);
        singleShotEnabled = run->isEnabled();

        stopEnabled = stop->isEnabled();
        QTest::mouseClick(stop, Qt::LeftButton);
    });
    poll->start(10);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
    EXPECT_EQ(statusInPause, "PAUSE");
    EXPECT_FALSE(singleShotEnabled);
    EXPECT_TRUE(stopEnabled);
    EXPECT_EQ(Status(), "STOPPED");
    EXPECT_EQ(CalculationInProgress, 0);
    // After the run single shot is offered again.
    DisplayPanel(PanelHandle(PanelId::actie));
    Settle();
    EXPECT_TRUE(Field<QPushButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT)->isEnabled());
}

// The legend lists each curve on a swatch of its colour (the background escape), never the escape's
// letters, and the band panel's legend separates its graphs with lines that cannot be chosen.
TEST_F(HandUse, LegendShowsColourSwatchesAndSeparatorLinesNotTheirCodes)
{
    SingleShot();
    DisplayPanel(PanelHandle(PanelId::eb));
    Settle();
    auto* print = Field<QPushButton>(PanelHandle(PanelId::eb), PANEL_EB_PRINT);
    ASSERT_NE(print, nullptr);
    // The legend waits for the user: looked at while it is open, then closed with its Close button.
    QStringList texts;
    std::vector<bool> choosable;
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        RefreshFrontEnd();
        QWidget* window = gui::PanelWindowOf(PanelHandle(PanelId::legend));
        auto* legend = Field<QListWidget>(PanelHandle(PanelId::legend), PANEL_LEGEND_CURVES);
        if (!window || !window->isVisible() || !legend || legend->count() == 0) return;
        poll->stop();
        poll->deleteLater();
        for (int i = 0; i < legend->count(); ++i) {
            texts << legend->item(i)->text();
            choosable.push_back((legend->item(i)->flags() & Qt::ItemIsEnabled) != 0);
        }
        QTest::mouseClick(Field<QPushButton>(PanelHandle(PanelId::legend), PANEL_LEGEND_CLOSE), Qt::LeftButton);
    });
    poll->start(10);
    // A right click: the button press, and the context-menu request the window system sends with it.
    QTest::mouseClick(print, Qt::RightButton);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, print->rect().center(), print->mapToGlobal(print->rect().center()));
    QApplication::sendEvent(print, &menu);
    Settle();
    ASSERT_GT(texts.size(), 2);
    int separators = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        EXPECT_FALSE(text.contains(QStringLiteral("bg"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("m-"))) << text.toStdString();
        if (!choosable[static_cast<std::size_t>(i)]) {
            ++separators;
            EXPECT_TRUE(text.isEmpty());
        } else {
            // Three blanks on the curve's colour, then its description.
            EXPECT_TRUE(text.startsWith(QStringLiteral("   : "))) << "[" << text.toStdString() << "]";
        }
    }
    EXPECT_EQ(separators, 2);   // between the band graph and the two others
}

// A file name typed without an extension gets the one of its kind; saving all settings writes
// "mysettings.vorna".
TEST_F(HandUse, TypedNamesWithoutExtensionGetTheKindsExtension)
{
    chosenFile = (dir / "def" / "mysettings").string();
    // The settings file asks for comment lines for its head: the user clicks OK.
    ClickWhenShown(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM);
    Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SAVEALLSETTINGS);
    EXPECT_TRUE(fs::exists(dir / "def" / "mysettings.vorna"));
    EXPECT_FALSE(fs::exists(dir / "def" / "mysettings"));

    SingleShot();
    chosenFile = (dir / "results" / "mycurve").string();
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();
    Click(PanelHandle(PanelId::iv), PANEL_IV_SAVETABLE);
    EXPECT_TRUE(fs::exists(dir / "results" / "mycurve.iv"));
    // A name that has an extension keeps it.
    chosenFile = (dir / "results" / "other.txt").string();
    Click(PanelHandle(PanelId::iv), PANEL_IV_SAVETABLE);
    EXPECT_TRUE(fs::exists(dir / "results" / "other.txt"));
}

// The generation profiles written to a file keep the single byte 0xB5 of their "x (µm)" title; shown in
// the text window the same table reads "x (µm)", from its head on.
TEST_F(HandUse, MicroSignKeepsItsByteInFilesAndShowsRightOnTheScreen)
{
    SingleShot();
    chosenFile = (dir / "generation" / "profiles").string();
    DisplayPanel(PanelHandle(PanelId::generation));
    Settle();
    // The kind of profiles is asked first: the generation and recombination profiles, OK.
    ClickWhenShown(PanelHandle(PanelId::savegenerationdata), PANEL_SAVEGENERATIONDATA_CONFIRM);
    Click(PanelHandle(PanelId::generation), PANEL_GENERATION_SAVEPROFILES);
    const fs::path written = dir / "generation" / "profiles.gen";
    ASSERT_TRUE(fs::exists(written));
    const std::string bytes = Bytes(written);
    EXPECT_NE(bytes.find("x (\xB5m)"), std::string::npos);
    EXPECT_EQ(bytes.find("\xC2\xB5"), std::string::npos);
    // Read back line by line by the program's own reader, the title line is the same bytes.
    const int h = OpenFile(written.string(), FileAccess::Read);
    ASSERT_GT(h, 0);
    std::string line;
    bool found = false;
    while (!found && ReadLine(h, line) >= 0) found = line.find("x (\xB5m)") != std::string::npos;
    CloseFile(h);
    EXPECT_TRUE(found);

    // The I-V table in the text window: shown from its head, which names the columns with their units.
    DisplayPanel(PanelHandle(PanelId::iv));
    Settle();
    Click(PanelHandle(PanelId::iv), PANEL_IV_SHOWTABLE);
    QTextEdit* window = TextWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->verticalScrollBar()->value(), 0);
    EXPECT_TRUE(window->toPlainText().contains(QStringLiteral("jtot(mA/cm2)")));
}

// "Show table" of the I-V, C-V and C-f panels, each opened from the action panel after a single shot that
// calculated all three: in the text window every number of a row stands under its own heading, though the
// numbers are wider than the headings and than a tab stop of the window.
TEST_F(HandUse, ShownTablesPutEveryNumberUnderItsHeading)
{
    for (int calculate : {PANEL_ACTIE_CV_ON, PANEL_ACTIE_CF_ON}) {
        auto* box = Field<QCheckBox>(PanelHandle(PanelId::actie), calculate);
        ASSERT_NE(box, nullptr);
        if (!box->isChecked()) Click(PanelHandle(PanelId::actie), calculate);
        ASSERT_TRUE(box->isChecked());
    }
    SingleShot();
    ASSERT_EQ(Status(), "OK");
    struct Table {
        int open;         // the action panel's button of the result panel
        int panel;
        int show;         // its "Show table"
        int back;         // its way back to the action panel
        const char* heading;   // a title of the table's heading line
    };
    const Table tables[] = {
        {PANEL_ACTIE_OPENIV, PanelHandle(PanelId::iv), PANEL_IV_SHOWTABLE, PANEL_IV_ACTIONPANEL, "j_total_rec(mA/cm2)"},
        {PANEL_ACTIE_OPENCV, PanelHandle(PanelId::cv), PANEL_CV_SHOWTABLE, PANEL_CV_ACTIONPANEL, "C(nF/cm2)"},
        {PANEL_ACTIE_OPENCF, PanelHandle(PanelId::cf), PANEL_CF_SHOWTABLE, PANEL_CF_ACTIONPANEL, "Z.re(ohm.cm2)"},
    };
    for (const Table& t : tables) {
        SCOPED_TRACE(t.heading);
        Click(PanelHandle(PanelId::actie), t.open);
        ASSERT_TRUE(Shown(t.panel));
        Click(t.panel, t.show);
        EXPECT_GE(ExpectNumbersUnderTheirHeadings(QString::fromLatin1(t.heading)), 21);
        Click(t.panel, t.back);
    }
}

// The one place where model text becomes screen text: UTF-8 where the bytes are UTF-8, Latin-1 for the
// bytes of files and tables.
TEST(DisplayText, TakesUtf8AndLatin1BytesAlike)
{
    struct Case {
        const char* bytes;
        const char* shown;   // UTF-8
    };
    const Case cases[] = {
        {"x (\xB5m)", "x (µm)"},
        {"x (\xC2\xB5m)", "x (µm)"},
        {"/cm\xB3 and cm\xB2", "/cm³ and cm²"},
        {"Z.phase(\xB0)", "Z.phase(°)"},
        {"(cm\xE2\x81\xBB\xC2\xB3)", "(cm⁻³)"},
        {"\xC2", "Â"},           // a lead byte without its continuation
        {"\xE2\x81", "â\xC2\x81"},   // a cut three-byte sequence: each byte as Latin-1
        {"plain", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::DisplayText(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
}

// The escapes of list items: the background escape colours the text after it (blanks in a padded colour
// count as zeros) and shows no letters; a separator item shows no text.
TEST(DisplayText, ListItemEscapesShowAsColoursNotLetters)
{
    const auto pieces = gui::ColouredPieces("\x1b" "bgff0000   \x1b" "bg  ff00: Curve \xB5");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].text, QStringLiteral("   "));
    EXPECT_EQ(pieces[0].background, QColor(255, 0, 0));
    EXPECT_EQ(pieces[1].text, QString::fromUtf8(": Curve µ"));
    EXPECT_EQ(pieces[1].background, QColor(0, 255, 0));
    EXPECT_TRUE(gui::IsSeparatorItem("\x1bm-"));
    EXPECT_EQ(gui::PlainText("\x1bm-"), QString());
}

}  // namespace
