// A problem loaded on the cell panel and the panel left with Cancel, on Qt's offscreen platform: the
// loaded problem stays the problem (the action panel names it and calculates it), so it must be
// calculated as the same device as when the panel is left with Set (accept).
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>
#include <filesystem>
#include <string>

#include "frontend_fixture.h"
#include "hand.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"
#include "script/script.h"

namespace {

namespace fs = std::filesystem;

int g_argc = 1;
char g_name[] = "vorna";
char* g_argv[] = {g_name, nullptr};

bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

class LoadAndCancel : public FrontEndTest {
protected:
    std::string chosen;

    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartFrontEndIn(true, {"results"});
        if (HasFatalFailure()) return;
        SetPopupResponder([this](const PopupRequest& r) {
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !chosen.empty()) {
                a.result = VAL_EXISTING_FILE_SELECTED;
                a.paths = {chosen};
            }
            return a;
        });
        SetDefaultValues();
        StartVorna(g_argc, g_argv);
        ErrorMessageMode = ERROR_MODE_OVERWRITE;
        DisplayPanel(PanelHandle(PanelId::actie));
        Settle();
        chosen = (dir / "def" / "CdTe_SnO2_CdS_CdTe.def").string();
    }

    // Set problem, Load problem with the shipped cell, then `ending` (Set (accept) or Cancel).
    static void LoadTheCellAndLeaveWith(int ending)
    {
        Hand hand;
        hand.then("load the cell", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM); });
        hand.then("leave the cell panel", [ending] { return zonnecel.numberOfLayers == 3 && Usable(PanelHandle(PanelId::cell), ending); },
                  [ending] { Click(PanelHandle(PanelId::cell), ending); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }

    // The open-circuit voltage of a single shot of the I-V sweep from 0 to 1 V.
    static double SingleShotVoc()
    {
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT);
        Settle();
        if (!Shown(PanelHandle(PanelId::actie))) Click(PanelHandle(PanelId::eb), PANEL_EB_ACTIONPANEL);
        Settle();
        return pointer_naar_huidige ? pointer_naar_huidige->solarcell.Voc : std::nan("");
    }
};

// The same file calculated after Cancel and after Set (accept): the same open-circuit voltage. Loaded
// from the dialog and left with Cancel, the contacts kept no conduction type, and the sweep of the CdTe
// cell rolled over (8.5 mA/cm2 at 1 V, Voc 8 mV higher) while the action panel named the CdTe file.
TEST_F(LoadAndCancel, ACellLoadedAndLeftWithCancelIsCalculatedAsWhenSet)
{
    LoadTheCellAndLeaveWith(PANEL_CELL_CANCEL);
    ASSERT_TRUE(Usable(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT)) << "the loaded cell can be calculated";
    SwitchTheLightOn();
    const double cancelled = SingleShotVoc();
    LoadTheCellAndLeaveWith(PANEL_CELL_ACCEPT);
    const double set = SingleShotVoc();
    ASSERT_TRUE(std::isfinite(set) && set > 0.5) << set;
    EXPECT_NEAR(cancelled, set, 1e-4);
}

}  // namespace
