// The law ring of a graded material quantity offers "uniform" only while the quantity's two values are equal,
// whichever of its two fields is typed into: worked on Qt's offscreen platform by keys in the layer editor of
// the shipped CdTe cell's absorber, given a graded composition so that both value columns are shown. A
// uniform quantity that gets two different values becomes linear, so the layer never keeps a uniform law
// with two different values.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <map>
#include <string>

#include "absorber_editor.h"
#include "gui/frontend_views.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "problemfile/editgrading.h"
#include "results/panelhandles.h"

namespace {

int L() { return PanelHandle(PanelId::layerdef); }

// What a law ring offers: its uniform entry (-1 when there is none), how many there are, the first
// entry's text and the law it shows.
struct Ring {
    int uniformAt = -1;
    int uniforms = 0;
    std::string first;
    int law = -1;
};

Ring RingOf(int ring)
{
    Ring r;
    int n = 0;
    GetNumListItems(L(), ring, &n);
    for (int k = 0; k < n; ++k) {
        int v = -1;
        GetValueFromIndex(L(), ring, k, &v);
        if (v != 0) continue;
        if (r.uniformAt < 0) r.uniformAt = k;
        ++r.uniforms;
    }
    GetLabelFromIndex(L(), ring, 0, &r.first);
    GetCtrlVal(L(), ring, &r.law);
    return r;
}

QString Text(double v) { return QString::number(v, 'g', 17); }

class LayerEditorLaws : public AbsorberEditor {
protected:
    static constexpr double kChiA = 4.3, kChiB = 4.5;

    void SetUp() override
    {
        AbsorberEditor::SetUp();
        if (HasFatalFailure()) return;
        // The absorber graded from pure A to pure B, its doping following the composition, and its electron
        // affinity graded; every other quantity stays uniform.
        LayerParameters& a = zonnecel.layer[0];
        a.composition.law = 1;
        a.composition.valueA = a.composition.left = 0.0;
        a.composition.valueB = a.composition.right = 1.0;
        a.compositionMode = a.material.compositionMode = 1;
        a.material.Na.gradedOn = a.material.Nd.gradedOn = 0;
        a.material.chi.law = 1;
        a.material.chi.valueA = kChiA;
        a.material.chi.valueB = kChiB;
        RecalculateLeftRightValues(a, -1);
        for (const DeviceQuantity* q : LayerEditorRows())
            if (q != &Quantity(QuantityRow::chi)) ASSERT_EQ((a.material.*(q->profile)).law, 0) << q->name;
    }
};

// On the graded electron affinity: typing into pure B the value pure A shows puts "uniform" at the top of the
// ring, once however often it is typed, and leaves the law linear; a different pure A takes it away again.
TEST_F(LayerEditorLaws, EqualValuesOfAGradedQuantityOfferUniformAndUnequalOnesWithdrawIt)
{
    std::map<std::string, Ring> seen;
    EditTheAbsorber(Tunnelling::On, [&] {
        seen["opened"] = RingOf(PANEL_LAYERDEF_CHILAW);
        ASSERT_TRUE(Usable(L(), PANEL_LAYERDEF_CHIB));
        Type(L(), PANEL_LAYERDEF_CHIB, Text(kChiA));
        seen["pure B equal"] = RingOf(PANEL_LAYERDEF_CHILAW);
        Type(L(), PANEL_LAYERDEF_CHIB, Text(kChiA));
        seen["pure B equal again"] = RingOf(PANEL_LAYERDEF_CHILAW);
        Type(L(), PANEL_LAYERDEF_CHIA, Text(4.1));
        seen["pure A different"] = RingOf(PANEL_LAYERDEF_CHILAW);
    });
    EXPECT_EQ(seen["opened"].uniformAt, -1) << "graded values: no uniform law";
    EXPECT_EQ(seen["opened"].law, 1);
    EXPECT_EQ(seen["pure B equal"].uniformAt, 0);
    EXPECT_EQ(seen["pure B equal"].first, "uniform");
    EXPECT_EQ(seen["pure B equal"].law, 1) << "offered, not chosen";
    EXPECT_EQ(seen["pure B equal again"].uniforms, 1);
    EXPECT_EQ(seen["pure A different"].uniformAt, -1);
    EXPECT_EQ(seen["pure A different"].law, 1);
    const Profile& chi = zonnecel.layer[0].material.chi;
    EXPECT_EQ(chi.law, 1);
    EXPECT_DOUBLE_EQ(chi.valueA, 4.1);
    EXPECT_DOUBLE_EQ(chi.valueB, kChiA);
}

// Every quantity, both fields, by keys: pure B typed equal to pure A offers "uniform"; a new pure A withdraws it
// and moves a uniform law to linear; pure B typed equal to the new pure A offers it again. The accepted layer
// holds what the rings showed: no quantity keeps the uniform law with two different values.
TEST_F(LayerEditorLaws, EveryValueFieldKeepsTheUniformLawToEqualValues)
{
    struct Seen {
        double a = 0, changed = 0;
        bool bothUsable = false;
        Ring equal, different, equalAgain;
    };
    std::map<const DeviceQuantity*, Seen> seen;
    EditTheAbsorber(Tunnelling::On, [&] {
        for (const DeviceQuantity* q : LayerEditorRows()) {
            const DeviceQuantity::LayerEditorControls& c = q->layerEditor;
            Seen& s = seen[q];
            s.bothUsable = Usable(L(), c.pureA) && Usable(L(), c.pureB);
            if (!s.bothUsable) continue;
            s.a = Showing(L(), c.pureA);
            s.changed = s.a > 0 ? 1.25 * s.a : 1.0;
            Type(L(), c.pureB, Text(s.a));
            s.equal = RingOf(c.law);
            Type(L(), c.pureA, Text(s.changed));
            s.different = RingOf(c.law);
            Type(L(), c.pureB, Text(s.changed));
            s.equalAgain = RingOf(c.law);
        }
    });
    ASSERT_EQ(seen.size(), 16u);
    for (const DeviceQuantity* q : LayerEditorRows()) {
        SCOPED_TRACE(q->name);
        const Seen& s = seen[q];
        ASSERT_TRUE(s.bothUsable) << "both values of a quantity take keys";
        EXPECT_EQ(s.equal.uniformAt, 0);
        EXPECT_EQ(s.different.uniformAt, -1);
        EXPECT_EQ(s.different.law, 1) << "uniform (or linear) becomes linear";
        EXPECT_EQ(s.equalAgain.uniformAt, 0);
        EXPECT_EQ(s.equalAgain.first, "uniform");
        EXPECT_EQ(s.equalAgain.uniforms, 1);
        const Profile& p = zonnecel.layer[0].material.*(q->profile);
        EXPECT_EQ(p.law, 1) << "the layer takes the law its ring showed";
        EXPECT_DOUBLE_EQ(p.valueA, s.changed);
        EXPECT_DOUBLE_EQ(p.valueB, s.changed);
    }
}

}  // namespace

// Doping graded on the position shows the grading-law rings of ND and NA in their rows; each keeps a gap to
// the fields beside it (the recombination constants' fields in the next column), so that no two visible
// fields of the editor touch or overlap.
TEST_F(LayerEditorLaws, TheDopingLawRingsKeepClearOfTheirNeighbours)
{
    std::vector<std::string> crowded;
    bool shown = false;
    EditTheAbsorber([&] {
        const int p = L();
        for (int ring : {PANEL_LAYERDEF_NDGRADEDON, PANEL_LAYERDEF_NAGRADEDON}) {
            auto* combo = Field<QComboBox>(p, ring);
            if (!combo) continue;
            // "position x" is the item above "uniform", the last one.
            combo->setFocus();
            QTest::keyClick(combo, Qt::Key_End);
            QTest::keyClick(combo, Qt::Key_Up);
            Settle();
        }
        QWidget* na = Field(p, PANEL_LAYERDEF_NALAW);
        QWidget* nd = Field(p, PANEL_LAYERDEF_NDLAW);
        shown = na && nd && na->isVisible() && nd->isVisible();
        QWidget* content = gui::PanelContentOf(p);
        std::vector<std::pair<int, QRect>> fields;
        for (int c : GetPanelControls(p)) {
            QWidget* f = Field(p, c);
            if (!f || !f->isVisible() || GetCtrlKind(p, c) == CtrlKind::Decoration) continue;
            fields.emplace_back(c, QRect(f->mapTo(content, QPoint(0, 0)), f->size()));
        }
        for (size_t i = 0; i < fields.size(); ++i)
            for (size_t j = i + 1; j < fields.size(); ++j)
                if (fields[i].second.adjusted(-1, -1, 1, 1).intersects(fields[j].second)) {
                    const QRect& a = fields[i].second;
                    const QRect& b = fields[j].second;
                    crowded.push_back(std::to_string(fields[i].first) + " (" + std::to_string(a.x()) + "," +
                                      std::to_string(a.y()) + " " + std::to_string(a.width()) + "x" +
                                      std::to_string(a.height()) + ") and " + std::to_string(fields[j].first) + " (" +
                                      std::to_string(b.x()) + "," + std::to_string(b.y()) + " " +
                                      std::to_string(b.width()) + "x" + std::to_string(b.height()) + ")");
                }
    });
    EXPECT_TRUE(shown) << "the doping law rings are hidden";
    for (const std::string& c : crowded) ADD_FAILURE() << "fields touch: " << c;
    EXPECT_EQ(zonnecel.layer[0].material.Na.gradedOn, 1);
    EXPECT_EQ(zonnecel.layer[0].material.Nd.gradedOn, 1);
}
