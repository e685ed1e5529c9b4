// The layer editor finds the fields of every graded material quantity through the quantity's row: on
// Qt's offscreen platform with the shipped CdTe cell, each row's pure-A field shows the absorber's value
// of that quantity, a value typed there reaches that quantity and no other when the editor is accepted,
// and a value outside the row's range is refused there and leaves the layer's value. Every step is a
// click or keys on the widgets; the editors' modal waits are answered by a hand acting from a timer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "absorber_editor.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/panelhandles.h"

namespace {

// The value a row's pure-A field shows for a layer: the doping graded on position shows its left side.
double PureA(const LayerParameters& layer, const DeviceQuantity& q)
{
    const Profile& p = layer.material.*(q.profile);
    return q.layerEditor.mode != 0 && p.gradedOn == 1 ? p.left : p.valueA;
}

class LayerEditorFields : public AbsorberEditor {
protected:
    void SetUp() override
    {
        AbsorberEditor::SetUp();
        if (HasFatalFailure()) return;
        // The absorber's doping is graded on the composition, as the rows' fields show it.
        for (const DeviceQuantity* q : LayerEditorRows())
            ASSERT_NE((zonnecel.layer[0].material.*(q->profile)).gradedOn, 1) << q->name;
    }
};

// Each row's field shows that row's value, and a value typed into it (a distinct one per row, within
// every range) lands in that row's quantity: a row pointing at another quantity's field would show or
// take the wrong number.
TEST_F(LayerEditorFields, EachRowsFieldShowsAndTakesItsOwnQuantity)
{
    const LayerParameters before = zonnecel.layer[0];
    std::map<const DeviceQuantity*, double> shown, typed;
    int k = 0;
    for (const DeviceQuantity* q : LayerEditorRows()) typed[q] = 1.5 + 0.125 * k++;
    EditTheAbsorber(Tunnelling::On, [&] {
        for (const DeviceQuantity* q : LayerEditorRows()) {
            shown[q] = Showing(PanelHandle(PanelId::layerdef), q->layerEditor.pureA);
            Type(PanelHandle(PanelId::layerdef), q->layerEditor.pureA, QString::number(typed[q], 'g', 17));
        }
    });
    ASSERT_EQ(shown.size(), LayerEditorRows().size());
    for (const DeviceQuantity* q : LayerEditorRows()) {
        SCOPED_TRACE(q->name);
        EXPECT_DOUBLE_EQ(shown[q], PureA(before, *q));
        EXPECT_DOUBLE_EQ(PureA(zonnecel.layer[0], *q), typed[q]);
    }
}

// A value outside a row's range typed into its field is refused there ("Value not accepted", the field
// keeps what it showed) and the accepted layer keeps its value; a row whose range takes any number is
// left out.
TEST_F(LayerEditorFields, AValueOutsideARowsRangeIsRefusedInItsField)
{
    const LayerParameters before = zonnecel.layer[0];
    std::vector<const DeviceQuantity*> limited;
    for (const DeviceQuantity* q : LayerEditorRows())
        if (q->range != ValueRange::Any) limited.push_back(q);
    ASSERT_FALSE(limited.empty());
    std::map<const DeviceQuantity*, int> refusals;
    std::map<const DeviceQuantity*, std::pair<double, double>> field;   // before and after typing
    const auto refused = [this] {
        int n = 0;
        for (const PopupRequest& r : popups) n += r.title == "Value not accepted" ? 1 : 0;
        return n;
    };
    EditTheAbsorber(Tunnelling::On, [&] {
        for (const DeviceQuantity* q : limited) {
            const int n = refused();
            const double shown = Showing(PanelHandle(PanelId::layerdef), q->layerEditor.pureA);
            Type(PanelHandle(PanelId::layerdef), q->layerEditor.pureA, "-1");
            refusals[q] = refused() - n;
            field[q] = {shown, Showing(PanelHandle(PanelId::layerdef), q->layerEditor.pureA)};
        }
    });
    for (const DeviceQuantity* q : limited) {
        SCOPED_TRACE(q->name);
        EXPECT_EQ(refusals[q], 1);
        EXPECT_DOUBLE_EQ(field[q].second, field[q].first);
        EXPECT_DOUBLE_EQ(PureA(zonnecel.layer[0], *q), PureA(before, *q));
    }
}

}  // namespace
