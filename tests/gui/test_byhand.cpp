// Things of the editors and of the action panels that a person reaches only by hand, on Qt's offscreen
// platform with the program's own panels and the shipped CdTe cell: the contact's filter-file dialog, the
// defect summaries that follow a mobility, the action-list and initial-state files saved and loaded from
// their buttons (and read again by a headless run), and the function keys that bring the cell panel and
// the editor below to the front. Every step is a click or keys on the widgets the front end made; the
// modal waits of the editors are answered by a hand that acts from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "editors/navigation.h"
#include "frontend_fixture.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"
#include "hand.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace fs = std::filesystem;

namespace {

char g_name[] = "vorna";

QWidget* Field(int panel, int control) { return gui::ControlFieldOf(panel, control); }

bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

void Settle()
{
    RefreshFrontEnd();
    QCoreApplication::processEvents();
}

void Click(int panel, int control)
{
    QWidget* f = Field(panel, control);
    ASSERT_NE(f, nullptr) << panel << " " << control;
    QTest::mouseClick(f, Qt::LeftButton);
    Settle();
}

// Puts a switch on or off from the keyboard, as far as it is not so already: focus on it and Space.
void SetSwitch(int panel, int control, bool on)
{
    auto* box = qobject_cast<QAbstractButton*>(Field(panel, control));
    ASSERT_NE(box, nullptr);
    if (box->isChecked() == on) return;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    Settle();
    ASSERT_EQ(box->isChecked(), on);
}

// Selects the field's text with Ctrl+A, types over it and presses Return.
void Type(int panel, int control, const QString& text)
{
    auto* edit = qobject_cast<QLineEdit*>(Field(panel, control));
    ASSERT_NE(edit, nullptr);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    Settle();
}

std::string Text(int panel, int control)
{
    std::string s;
    GetCtrlVal(panel, control, &s);
    return s;
}

class ByHand : public FrontEndTest {
protected:
    std::vector<PopupRequest> popups;
    std::string chosenFile;   // what the user picks or types in a file dialog (empty: cancel)

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results", "filter", "generation", "script"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = fs::exists(chosenFile) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        // As the program starts with the shipped cell named on its command line.
        char def[] = "CdTe_SnO2_CdS_CdTe.def";
        char* startArgv[] = {g_name, def, nullptr};
        ASSERT_EQ(StartVorna(2, startArgv), 1);
        Settle();
        ASSERT_EQ(zonnecel.numberOfLayers, 3);
    }

    // Opens the cell panel with "Set Problem"; the hand, loaded with the steps, works inside its wait.
    static void WorkOnTheCell(Hand& hand)
    {
        Click(actiepanelhandle, PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }
};

// The contact panel's Browse opens the file dialog on the program folder's filter folder with the filter
// files' pattern and its title; a filter file picked there shows in the field, a name typed for a file that
// does not exist leaves the field as it was.
TEST_F(ByHand, TheContactsBrowseOpensTheFilterDialog)
{
    const fs::path filter = dir / "filter" / "glass.ftr";
    std::ofstream(filter) << "400\t0.9\n800\t0.9\n";
    std::string afterChoice, afterTyped;
    Hand hand;
    hand.then("open the left contact", [] { return Usable(cellpanelhandle, PANEL_CELL_LEFTCONTACT); },
              [] { Click(cellpanelhandle, PANEL_CELL_LEFTCONTACT); });
    hand.then("switch the filter on", [] { return Usable(contactpanelhandle, PANEL_CONTACT_FILTER); },
              [] { SetSwitch(contactpanelhandle, PANEL_CONTACT_FILTER, true); });
    hand.then("take the filter from a file", [] { return Usable(contactpanelhandle, PANEL_CONTACT_FILTERFROMVALUE); },
              [] { SetSwitch(contactpanelhandle, PANEL_CONTACT_FILTERFROMVALUE, false); });
    hand.then("browse and pick the filter", [] { return Usable(contactpanelhandle, PANEL_CONTACT_FILTERBROWSE); },
              [this, filter] {
                  chosenFile = filter.string();
                  Click(contactpanelhandle, PANEL_CONTACT_FILTERBROWSE);
              });
    hand.then("browse and type a missing file", [] { return Usable(contactpanelhandle, PANEL_CONTACT_FILTERBROWSE); },
              [this, &afterChoice] {
                  afterChoice = Text(contactpanelhandle, PANEL_CONTACT_FILTERFILE);
                  chosenFile = (dir / "filter" / "missing.ftr").string();
                  Click(contactpanelhandle, PANEL_CONTACT_FILTERBROWSE);
              });
    hand.then("cancel the contact", [] { return Usable(contactpanelhandle, PANEL_CONTACT_CANCEL); },
              [&afterTyped] {
                  afterTyped = Text(contactpanelhandle, PANEL_CONTACT_FILTERFILE);
                  Click(contactpanelhandle, PANEL_CONTACT_CANCEL);
              });
    hand.then("cancel the cell", [] { return !Shown(contactpanelhandle) && Usable(cellpanelhandle, PANEL_CELL_CANCEL); },
              [] { Click(cellpanelhandle, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    std::vector<PopupRequest> dialogs;
    for (const PopupRequest& r : popups)
        if (r.kind == PopupKind::FileSelect) dialogs.push_back(r);
    ASSERT_EQ(dialogs.size(), 2u) << "each click on Browse opens the dialog once";
    for (const PopupRequest& r : dialogs) {
        EXPECT_EQ(r.title, "Select a Filter File");
        EXPECT_EQ(r.defaultFileSpec, "*.ftr");
        EXPECT_EQ(fs::path(r.defaultDirectory), dir / "filter");
    }
    EXPECT_EQ(afterChoice, filter.string());
    EXPECT_EQ(afterTyped, filter.string()) << "a typed name of a missing file is a cancel";
}

// The diffusion length of a defect alone is sqrt(Vt mu tau): typing the electron mobility a hundred times
// larger in the layer editor makes the summary's Ln ten times longer, and its lifetime stays.
TEST_F(ByHand, AMobilityTypedInTheLayerEditorLengthensTheSummarysDiffusionLength)
{
    ASSERT_GE(zonnecel.layer[0].srhteller, 1);
    const double mu = zonnecel.layer[0].material.mu_n.valueA;
    ASSERT_GT(mu, 0.0);
    std::string before, after;
    Hand hand;
    hand.then("open the absorber", [] { return Usable(cellpanelhandle, PANEL_CELL_LAYER1); },
              [] { Click(cellpanelhandle, PANEL_CELL_LAYER1); });
    hand.then("type a hundred times the electron mobility", [] { return Usable(layerdefpanelhandle, PANEL_LAYERDEF_MUNA); },
              [mu, &before] {
                  before = Text(layerdefpanelhandle, PANEL_LAYERDEF_SUMMARY1);
                  Type(layerdefpanelhandle, PANEL_LAYERDEF_MUNA, QString::number(100 * mu));
              });
    hand.then("cancel the layer", [] { return Usable(layerdefpanelhandle, PANEL_LAYERDEF_CANCEL); },
              [&after] {
                  after = Text(layerdefpanelhandle, PANEL_LAYERDEF_SUMMARY1);
                  Click(layerdefpanelhandle, PANEL_LAYERDEF_CANCEL);
              });
    hand.then("cancel the cell", [] { return !Shown(layerdefpanelhandle) && Usable(cellpanelhandle, PANEL_CELL_CANCEL); },
              [] { Click(cellpanelhandle, PANEL_CELL_CANCEL); });
    WorkOnTheCell(hand);

    // "Ln = x µm" (or a range "Ln = x - y µm") and "tau_n = x ns" on the summary's last two lines.
    const auto number = [](const std::string& text, const char* key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString(key) + " = *([-+0-9.eE]+)").match(QString::fromLatin1(text.c_str()));
        return m.hasMatch() ? m.captured(1).toDouble() : std::nan("");
    };
    const double Ln0 = number(before, "Ln"), Ln1 = number(after, "Ln");
    ASSERT_TRUE(std::isfinite(Ln0) && Ln0 > 0) << before;
    ASSERT_TRUE(std::isfinite(Ln1)) << after;
    // The summary shows two digits: the ratio holds to their rounding.
    EXPECT_NEAR(Ln1 / Ln0, 10.0, 10.0 * 0.06) << before << "\n--\n" << after;
    EXPECT_DOUBLE_EQ(number(after, "tau_n"), number(before, "tau_n"));
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.mu_n.valueA, mu) << "the cancelled editor changed the cell";
}

}  // namespace
