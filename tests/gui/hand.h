// A hand that works the program for a test as a person does: from a timer, one step after the other, each
// when the screen is ready for it, also inside the modal waits and calculations its own clicks start.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

inline bool Shown(int panel) {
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
