// The layer editor of the shipped CdTe cell's absorber, worked as a person works it: the program
// started with the cell on Qt's offscreen platform, popups answered and kept, and the absorber
// opened, edited and accepted by clicks and keys, its modal waits answered by a hand.
#pragma once

#include <gtest/gtest.h>

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "frontend_fixture.h"
#include "hand.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

// True when a person could work the control now: its panel and field are shown and enabled.
inline bool Usable(int panel, int control)
{
    QWidget* f = Field(panel, control);
    return Shown(panel) && f && f->isVisible() && f->isEnabled() && UserCanOperate(panel, control) == 0;
}

// The number a field shows.
inline double Showing(int panel, int control)
{
    double v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

class AbsorberEditor : public ShippedCellByHand<FrontEndTest> {
protected:
    void SetUp() override
    {
        FrontEndTest::SetUp();
        StartOnTheShippedCell({"results"});
        if (HasFatalFailure()) return;
        ASSERT_GE(zonnecel.numberOfLayers, 1);
    }

    // The refusals shown as a value was typed, with their texts.
    std::vector<std::string> Refusals() const
    {
        std::vector<std::string> texts;
        for (const PopupRequest& r : popups)
            if (r.title == "Value not accepted") texts.push_back(r.message);
        return texts;
    }

    enum class Tunnelling { AsItIs, On };

    // Opens the absorber in the layer editor, switches tunnelling in the layer on when asked (the
    // tunnelling masses' fields take input only then), lets `edit` work on it, then accepts the layer
    // and the cell.
    static void EditTheAbsorber(std::function<void()> edit) { EditTheAbsorber(Tunnelling::AsItIs, std::move(edit)); }
    static void EditTheAbsorber(Tunnelling tunnelling, std::function<void()> edit)
    {
        Hand hand;
        hand.then("open the absorber", [] { return Usable(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
        if (tunnelling == Tunnelling::On)
            hand.then("switch tunnelling in the layer on",
                      [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_TUNNELLING); }, [] {
                          auto* box = Field<QAbstractButton>(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_TUNNELLING);
                          if (box && !box->isChecked()) Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_TUNNELLING);
                      });
        hand.then("edit the absorber", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
                  edit);
        hand.then("accept the layer", [] { return Usable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
        hand.then("accept the cell",
                  [] { return !Shown(PanelHandle(PanelId::layerdef)) && Usable(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); },
                  [] { Click(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
        Click(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM);
        Settle();
        ASSERT_TRUE(hand.left().empty()) << hand.left().front() << " was never possible";
    }
};
