// A hand that works the program for a test as a person does: from a timer, one step after the other, each
// when the screen is ready for it, also inside the modal waits and calculations its own clicks start.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QObject>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/runstate.h"
#include "model/errors.h"
#include "model/globals.h"
#include "script/script.h"
#include "gui/frontend.h"
#include "gui/frontend_views.h"

#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

inline bool Shown(int panel) {
    int v = 0;
    GetPanelAttribute(panel, PanelAttr::Visible, &v);
    return v != 0;
}

// The widget a control shows on the screen, as the kind of widget the caller expects (null when it is not).
template <class W = QWidget>
W* Field(int panel, int control)
{
    return qobject_cast<W*>(gui::ControlFieldOf(panel, control));
}

// Lets the screen catch up with what the program did, as it does between two moves of a person.
inline void Settle()
{
    RefreshFrontEnd();
    QCoreApplication::processEvents();
}

// Starts the program as a person does, with the shipped cell named on its command line.
inline void StartWithTheShippedCell()
{
    static char name[] = "vorna";
    char def[] = "CdTe_SnO2_CdS_CdTe.def";
    char* argv[] = {name, def, nullptr};
    ASSERT_EQ(StartVorna(2, argv), 1);
    Settle();
}

// The front end started on the shipped cell in a program folder of its own, every popup answered
// with its default and kept for the test to read, errors written to a log of the run's own.
template <class FrontEnd>
class ShippedCellByHand : public FrontEnd {
protected:
    std::vector<PopupRequest> popups;

    void StartOnTheShippedCell(std::initializer_list<const char*> emptyFolders)
    {
        this->StartFrontEndIn(true, emptyFolders);
        if (::testing::Test::HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            return PopupAnswer{};
        });
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        StartWithTheShippedCell();
    }
};

// A mouse click on a button; a check box takes it on its box, at its left.
inline void Click(int panel, int control)
{
    auto* button = Field<QAbstractButton>(panel, control);
    ASSERT_NE(button, nullptr) << panel << " " << control;
    const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(8, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
    Settle();
}

// The run starts dark: the user unticks the action panel's dark switch to calculate under the light.
inline void SwitchTheLightOn()
{
    auto* dark = Field<QAbstractButton>(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK);
    ASSERT_NE(dark, nullptr);
    if (dark->isChecked()) Click(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK);
    ASSERT_FALSE(dark->isChecked());
    ASSERT_EQ(wp.dark, 0);
}

// Clicks into a field, selects its text with Ctrl+A, types over it and presses Return.
inline void Type(int panel, int control, const QString& text)
{
    auto* edit = Field<QLineEdit>(panel, control);
    ASSERT_NE(edit, nullptr) << panel << " " << control;
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    Settle();
}

// A popup and whether a calculation was going on when it came: then it would have stood in the way of
// the run until somebody answered it.
struct Seen {
    PopupRequest request;
    bool duringRun = false;
};

// The shipped cell worked by hand with folders for results, scripts and batches: every popup is kept with
// whether it came during a run, and a file dialog answers with `chosenFile` when one is set.
template <class FrontEnd>
class PopupsSeenByHand : public ShippedCellByHand<FrontEnd> {
protected:
    std::vector<Seen> seen;
    std::string chosenFile;

    void SetUp() override
    {
        FrontEnd::SetUp();
        this->StartOnTheShippedCell({"results", "script", "bdf"});
        if (::testing::Test::HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            seen.push_back({r, CalculationInProgress != 0});
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosenFile.empty()) {
                a.result = VAL_EXISTING_FILE_SELECTED;
                a.paths = {chosenFile};
            }
            return a;
        });
    }
    // Writes `text` to `name` in the test's folder; its path.
    std::string Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(this->dir / name) << text;
        return (this->dir / name).string();
    }
    // The text a field shows, without the blanks around it.
    static std::string Shown(int panel, int control)
    {
        auto* edit = Field<QLineEdit>(panel, control);
        return edit ? edit->text().trimmed().toStdString() : std::string();
    }
    // Every popup seen, one a line, for a failure's message.
    std::string All() const
    {
        std::string s;
        for (const Seen& p : seen) s += "[" + p.request.title + "] " + p.request.message + "\n";
        return s;
    }
    // Types `typed` into a field (an empty text empties it: all of it selected and deleted, then Return) and
    // expects it refused: one popup whose message holds `said`, and the field showing what it showed before.
    void ExpectRefused(int panel, int control, const std::string& typed, const std::string& said)
    {
        const std::string before = Shown(panel, control);
        seen.clear();
        if (!typed.empty()) {
            Type(panel, control, QString::fromStdString(typed));
        } else {
            auto* edit = Field<QLineEdit>(panel, control);
            ASSERT_NE(edit, nullptr);
            QTest::mouseClick(edit, Qt::LeftButton);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClick(edit, Qt::Key_Return);
            Settle();
        }
        ASSERT_NO_FATAL_FAILURE(ExpectOnePopupSaying(said));
        EXPECT_EQ(Shown(panel, control), before);
    }
    // Expects one popup seen, whose message holds `part`.
    void ExpectOnePopupSaying(const std::string& part) const
    {
        ASSERT_EQ(seen.size(), 1u) << All();
        EXPECT_NE(seen[0].request.message.find(part), std::string::npos) << seen[0].request.message;
    }
    // Chooses the item of a ring whose text matches `pattern` as a person does: the ring's list opened, the
    // item reached with the arrow keys there and taken with Return, so that only the item taken is chosen.
    static void Choose(int panel, int control, const QString& pattern)
    {
        auto* combo = Field<QComboBox>(panel, control);
        ASSERT_NE(combo, nullptr);
        int index = -1;
        for (int i = 0; i < combo->count() && index < 0; ++i)
            if (combo->itemText(i).contains(QRegularExpression(pattern))) index = i;
        ASSERT_GE(index, 0) << pattern.toStdString();
        combo->setFocus();
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        for (int guard = 0; list->currentIndex().row() != index && guard < combo->count(); ++guard)
            QTest::keyClick(list, list->currentIndex().row() < index ? Qt::Key_Down : Qt::Key_Up);
        QTest::keyClick(list, Qt::Key_Return);
        Settle();
        ASSERT_EQ(combo->currentIndex(), index);
    }
};

// Runs `act` as soon as the panel is on the screen (a modal popup that waits for the user); `act` must end
// the wait. Nothing is done when the panel never shows.
inline void WhenShown(int panel, std::function<void()> act)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, panel, act] {
        if (Shown(panel)) {
            poll->stop();
            poll->deleteLater();
            act();
        } else if (++*tries > 300) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// A file's bytes, as they are on the disk.
inline std::string Bytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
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
        if (UserCanOperate(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP) == 0) SimulateClick(PanelHandle(PanelId::actie), PANEL_ACTIE_STOP);
        for (int p = GetFirstPanel(); p > 0; p = GetNextPanel(p))
            if (p != PanelHandle(PanelId::actie) && Shown(p)) UserClosesPanel(p);
    }
    QTimer timer_;
    QElapsedTimer since_;
    qint64 limitMs_;
    std::string stuck_;
    std::deque<Step> steps_;
};
