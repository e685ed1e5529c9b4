// The grading editor driven from the law rings of the layer and defect panels: every law for
// every gradable quantity is stored as chosen, the panel reads the profile back at the layer's
// ends as the law's formula gives it, values outside a law's domain are refused with the reason,
// nested editors get their own panel back, and the implicit changes of a pure composition are
// asked for first.
#include "editor_fixture.h"

#include <cmath>
#include <algorithm>
#include <fstream>
#include <functional>

#include "editors/defecteditor.h"
#include "editors/gradingeditor.h"
#include "platform/fmtio.h"

namespace {

// Each test queues user actions with Then and plays them with RunCellDialog, which runs the real
// dialog loops. A step that opens another panel ends there, and the next queued step acts on the
// panel that has opened. The popups raised on the way are answered by the responder installed in
// SetUp.
class GradingEditor : public EditorShell {
protected:
    // Result given to every Confirm popup: 0 answers no and 1 answers yes. A test may switch it
    // between two steps, because the responder reads the member at the moment the popup appears.
    int confirmAnswer = 0;
    // Path of a valid grading file written by SetUp; SetLawOnPanel offers it when law 12 is
    // chosen.
    std::string gradingFile;

    // The base class goes first, because the steps below build on the shell it sets up.
    void SetUp() override
    {
        EditorShell::SetUp();
        // Every request is recorded before it is answered, so a test can look up popups whatever
        // the answer was. A file dialog gets a path only while fileToChoose is filled; otherwise
        // it receives the default answer, like the other kinds of popup.
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::Confirm) a.result = confirmAnswer;
            if (r.kind == PopupKind::FileSelect && !fileToChoose.empty()) {
                a.result = VAL_EXISTING_FILE_SELECTED;
                a.paths = {fileToChoose};
            }
            return a;
        });
        Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
        // The expected graph titles contain the name CdTe, so another layer at this place would
        // make them fail for the wrong reason. An assertion that fails here also keeps the test
        // body from running.
        ASSERT_EQ(zonnecel.layer[0].name, "CdTe");
        gradingFile = (dir / "flat.grd").string();
        // One line of text, then four points whose first column rises, as law 12 demands, each
        // with the value 1. The stream is a temporary, so the file is flushed and closed at the
        // end of this statement, before an editor can read it.
        std::ofstream(gradingFile) << "VORNA grading file\n0\t1\n0.5\t1\n1\t1\n10\t1\n";
    }

    // The value is put in first, so that the handlers of both events find it on the panel. T
    // follows from the argument, so literals have to match the control: 2 for a law ring, 2.0 for
    // a numeric parameter.
    template <class T>
    static void Change(int panel, int control, T value)
    {
        SetCtrlVal(panel, control, value);
        SimulateEvent(panel, control, EVENT_VAL_CHANGED);
        SimulateCommit(panel, control);
    }
    // Commits the ring with the value it already shows, which opens the grading editor without
    // choosing another law.
    static void Reopen(int panel, int ring) { Change(panel, ring, I(panel, ring)); }
    // Searches from the newest request backwards and gives null when no popup had this title, so
    // callers assert on the pointer first. It points into popups: use it before another request is
    // recorded.
    const PopupRequest* LastPopup(const std::string& title) const
    {
        for (auto it = popups.rbegin(); it != popups.rend(); ++it)
            if (it->title == title) return &*it;
        return nullptr;
    }
    // Collects the ring's values, not its indices, in the order of the list. Comparing the result
    // with a vector therefore checks the order of the laws as well as which ones are there.
    static std::vector<int> OfferedLaws()
    {
        int n = 0;
        GetNumListItems(PanelHandle(PanelId::grading), PANEL_GRADING_LAW, &n);
        std::vector<int> laws;
        for (int k = 0; k < n; ++k) {
            int v = 0;
            GetValueFromIndex(PanelHandle(PanelId::grading), PANEL_GRADING_LAW, k, &v);
            laws.push_back(v);
        }
        return laws;
    }
    // Parameters inside every law's domain.
    void SetLawOnPanel(int law)
    {
        const int g = PanelHandle(PanelId::grading);
        // The path is in place only during the change to law 12, when the file is asked for. It is
        // emptied right after, so that a later file dialog does not get this file by accident.
        if (law == 12) fileToChoose = gradingFile;
        Change(g, PANEL_GRADING_LAW, law);
        fileToChoose.clear();
        // The parameters follow the law they belong to. Laws 4 and 5 need both of theirs above
        // zero, or OK would be refused and the steps queued after it would meet the wrong panel.
        // Laws without a case keep the parameters the panel holds.
        switch (law) {
        case 2: Change(g, PANEL_GRADING_PAR1, 0.1), Change(g, PANEL_GRADING_PAR2, 0.0); break;
        case 4: Change(g, PANEL_GRADING_PAR2, 0.3), Change(g, PANEL_GRADING_PAR3, 0.3); break;
        case 5: Change(g, PANEL_GRADING_PAR1, 2.0), Change(g, PANEL_GRADING_PAR2, 3.0); break;
        case 8: Change(g, PANEL_GRADING_PAR1, 2.0); break;
        case 9: Change(g, PANEL_GRADING_PAR1, 0.5); break;
        default: break;
        }
    }
};

// Ties a law ring of the layer panel to the number by which LayerProfileOf finds the stored
// profile; the name only serves failure messages.
struct LayerQuantity {
    const char* name;
    int ring;
    int quantity;
};

// Composition (0) and absorption are left out, because their lists of laws differ and the test
// handles them separately. The numbers run from 10 to 26 without 21.
const LayerQuantity kLayerQuantities[] = {
    {"Eg", PANEL_LAYERDEF_EGLAW, 10},      {"chi", PANEL_LAYERDEF_CHILAW, 11},   {"eps", PANEL_LAYERDEF_EPSLAW, 12},
    {"NC", PANEL_LAYERDEF_NCLAW, 13},      {"NV", PANEL_LAYERDEF_NVLAW, 14},     {"vth_n", PANEL_LAYERDEF_VTHNLAW, 15},
    {"vth_p", PANEL_LAYERDEF_VTHPLAW, 16}, {"mu_n", PANEL_LAYERDEF_MUNLAW, 17},  {"mu_p", PANEL_LAYERDEF_MUPLAW, 18},
    {"ND", PANEL_LAYERDEF_NDLAW, 19},      {"NA", PANEL_LAYERDEF_NALAW, 20},     {"K", PANEL_LAYERDEF_KRADLAW, 22},
    {"c_n", PANEL_LAYERDEF_AUGNLAW, 23},   {"c_p", PANEL_LAYERDEF_AUGPLAW, 24},  {"m_e", PANEL_LAYERDEF_MELAW, 25},
    {"m_h", PANEL_LAYERDEF_MHLAW, 26},
};

// The result refers into L, so L has to outlive it. A number without a case of its own ends at the
// absorption profile, so a new quantity needs its case here before it goes into the table.
const Profile& LayerProfileOf(const LayerParameters& L, int quantity)
{
    const MaterialParameters& m = L.material;
    switch (quantity) {
    case 0: return L.composition;
    case 10: return m.Eg;
    case 11: return m.chi;
    case 12: return m.eps;
    case 13: return m.Nc;
    case 14: return m.Nv;
    case 15: return m.v_th_n;
    case 16: return m.v_th_p;
    case 17: return m.mu_n;
    case 18: return m.mu_p;
    case 19: return m.Nd;
    case 20: return m.Na;
    case 22: return m.K_rad;
    case 23: return m.c_n_auger;
    case 24: return m.c_p_auger;
    case 25: return m.m_e;
    case 26: return m.m_h;
    default: return m.absorption.profile;
    }
}

TEST_F(GradingEditor, EveryLawOfEveryQuantityIsStoredAsChosen)
{
    // A graded composition first, so that every quantity may follow it.
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    // Choosing linear on the ring opens the grading panel, which is why the next step already
    // works there.
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 1); });
    Then([] {
        // The composition has two entries that the quantities further down lack, 10 for pure B and
        // 11 for a uniform mixture, and it has no law 6.
        EXPECT_EQ(OfferedLaws(), (std::vector<int>{0, 10, 11, 1, 2, 9, 3, 4, 5, 8, 12}));
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_VALUEA, 0.2);
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_VALUEB, 0.6);
        Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
    });
    // Linear is already set, so starting at 2 makes every round a real change. It comes last so
    // that the quantities below are graded over a linear composition again.
    for (int law : {2, 9, 3, 4, 5, 8, 12, 1}) {
        Then([] { Reopen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW); });
        // The law is captured by value: the step runs inside RunCellDialog, when this loop
        // variable no longer exists.
        Then([this, law] {
            SetLawOnPanel(law);
            Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
        });
        // Checked in a step of its own, after OK has closed the grading editor and written the
        // profile to current_layer, the layer editor's working copy.
        Then([law] { EXPECT_EQ(current_layer.composition.law, law) << "composition"; });
    }
    // Positive values at both ends, so that every law (the logarithmic one too) can take them.
    Then([] {
        const int l = PanelHandle(PanelId::layerdef);
        // Only boxes at or below zero are replaced; the others keep what the loaded cell gives
        // them.
        for (int c : {PANEL_LAYERDEF_EGA, PANEL_LAYERDEF_EGB, PANEL_LAYERDEF_CHIA, PANEL_LAYERDEF_CHIB,
                      PANEL_LAYERDEF_EPSA, PANEL_LAYERDEF_EPSB, PANEL_LAYERDEF_NCA, PANEL_LAYERDEF_NCB,
                      PANEL_LAYERDEF_NVA, PANEL_LAYERDEF_NVB, PANEL_LAYERDEF_VTHNA, PANEL_LAYERDEF_VTHNB,
                      PANEL_LAYERDEF_VTHPA, PANEL_LAYERDEF_VTHPB, PANEL_LAYERDEF_MUNA, PANEL_LAYERDEF_MUNB,
                      PANEL_LAYERDEF_MUPA, PANEL_LAYERDEF_MUPB, PANEL_LAYERDEF_NDA, PANEL_LAYERDEF_NDB,
                      PANEL_LAYERDEF_NAA, PANEL_LAYERDEF_NAB, PANEL_LAYERDEF_KRADA, PANEL_LAYERDEF_KRADB,
                      PANEL_LAYERDEF_AUGNA, PANEL_LAYERDEF_AUGNB, PANEL_LAYERDEF_AUGPA, PANEL_LAYERDEF_AUGPB,
                      PANEL_LAYERDEF_MEA, PANEL_LAYERDEF_MEB, PANEL_LAYERDEF_MHA, PANEL_LAYERDEF_MHB})
            if (D(l, c) <= 0.0) SetCtrlVal(l, c, 1e-3);
        // A uniform doping has no law to choose (its ring is hidden): grade both on the composition.
        Change(l, PANEL_LAYERDEF_NDGRADEDON, 0);
        // On this selector 0 grades on the composition and 1 on the position. A profile with
        // gradedOn 2 is uniform.
        Change(l, PANEL_LAYERDEF_NAGRADEDON, 0);
        // The tunnelling masses are edited only with band-to-band tunnelling on.
        Change(l, PANEL_LAYERDEF_TUNNELLING, 1);
    });
    // The steps of one quantity are queued together. With 16 quantities, 9 laws and 3 steps for
    // each pair, the inner loop alone queues 432 steps.
    for (const LayerQuantity& q : kLayerQuantities) {
        Then([q] { Reopen(PanelHandle(PanelId::layerdef), q.ring); });
        Then([q] {
            std::vector<int> laws = OfferedLaws();
            // Uniform (0) may be listed for one quantity and not for another, depending on the
            // loaded values, so it is taken out. The erase keeps the order of the rest, which is
            // then compared exactly.
            laws.erase(std::remove(laws.begin(), laws.end(), 0), laws.end());
            EXPECT_EQ(laws, (std::vector<int>{1, 2, 9, 3, 4, 5, 6, 8, 12})) << q.name;
            Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
        });
        for (int law : {1, 2, 9, 3, 4, 5, 6, 8, 12}) {
            Then([q] { Reopen(PanelHandle(PanelId::layerdef), q.ring); });
            Then([this, law] {
                SetLawOnPanel(law);
                Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
            });
            Then([q, law] {
                // The profile is looked up when the step runs, so it is the one the preceding OK
                // has just stored.
                const Profile& p = LayerProfileOf(current_layer, q.quantity);
                EXPECT_EQ(p.law, law) << q.name;
                EXPECT_EQ(I(PanelHandle(PanelId::layerdef), q.ring), law) << q.name << ": the ring shows the stored law";
                if (law == 12) {
                    // Only the file's name is looked for, which leaves open in what form the path
                    // before it is stored.
                    EXPECT_EQ(p.gradingFile.find("flat.grd") != std::string::npos, true) << q.name;
                }
            });
        }
    }
    // The absorption follows the composition by alpha interpolation only.
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ABSORPTIONLAW, 7); });
    // Law 7 is the single entry here, so the parameters can be typed without choosing a law first.
    Then([] {
        EXPECT_EQ(OfferedLaws(), std::vector<int>{7});
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_PAR1, 300.0);
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_PAR2, 420.0);
        Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
    });
    Then([] {
        EXPECT_EQ(current_layer.material.absorption.profile.law, 7);
        EXPECT_DOUBLE_EQ(current_layer.material.absorption.profile.par2, 420.0);
        // Cancelling drops everything the steps above stored in current_layer; the last
        // expectation of the test depends on it.
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
    });
    // This copy is taken while steps are still being queued, before the dialog runs, so it holds
    // the cell as loaded.
    const CellParameters committed = zonnecel;
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    // An empty queue shows that every step was played. Expectations inside a step that was not
    // reached would otherwise go unnoticed.
    EXPECT_EQ(PendingUserActions(), 0u);
    // The number is 1 in a grading editor above the layer panel and 2 in one nested on top of
    // that; once all editors are closed it is back at -1.
    EXPECT_EQ(editorSession.servicenumber, -1);
    EXPECT_TRUE(zonnecel.layer[0] == committed.layer[0]) << "the layer editor was cancelled: nothing arrives";
}

// What the grading panel shows for each quantity of the layer panel: the property in the graph's
// title and on its axis with the unit, the four values' labels and the form of its numbers.
struct ShownQuantity {
    int ring;
    const char* property;
    const char* unit;
    // Scientific numbers go with a precision of 3 and floating ones with 4 throughout the table.
    bool scientific;
    int precision;
    // In the order pure A, pure B, left end, right end, which has to match the array of controls
    // in the test. The texts are compared exactly, down to the double blank after "left:".
    const char* labels[4];
};
// Covers the same sixteen rings as kLayerQuantities, in another order, which does no harm because
// each row names its ring. In the rows for K the hex escapes end at the slash, which is no hex
// digit; a unit continuing with a digit or a letter from a to f would be swallowed by the escape.
const ShownQuantity kShownQuantities[] = {
    {PANEL_LAYERDEF_EGLAW, "band gap Eg", "eV", false, 4,
     {"Eg of pure A material: Eg(y=0), [eV]", "Eg of pure B material: Eg(y=1), [eV]", "Eg left:  Eg(x=0), [eV]",
      "Eg right: Eg(x=d), [eV]"}},
    {PANEL_LAYERDEF_CHILAW, "electron affinity", "eV", false, 4,
     {"Chi of pure A material: Chi(y=0), [eV]", "Chi of pure B material: Chi(y=1), [eV]", "Chi left:  Chi(x=0), [eV]",
      "Chi right: Chi(x=d), [eV]"}},
    {PANEL_LAYERDEF_EPSLAW, "epsilon", "-", false, 4,
     {"epsilon of pure A material: epsilon(y=0)", "epsilon of pure B material: epsilon(y=1)",
      "epsilon left:  epsilon(x=0)", "epsilon right: epsilon(x=d)"}},
    {PANEL_LAYERDEF_NCLAW, "eff density of states NC", "1/cm3", true, 3,
     {"NC of pure A material: NC(y=0), [1/cm3]", "NC of pure B material: NC(y=1), [1/cm3]",
      "NC left:  NC(x=0), [1/cm3]", "NC right: NC(x=d), [1/cm3]"}},
    {PANEL_LAYERDEF_NVLAW, "eff density of states NV", "1/cm3", true, 3,
     {"NV of pure A material: NV(y=0), [1/cm3]", "NV of pure B material: NV(y=1), [1/cm3]",
      "NV left:  NV(x=0), [1/cm3]", "NV right: NV(x=d), [1/cm3]"}},
    {PANEL_LAYERDEF_VTHNLAW, "thermal velocity vth_n", "cm/s", true, 3,
     {"v_th_n of pure A material: v_th_n(y=0), [cm/s]", "v_th_n of pure B material: v_th_n(y=1), [cm/s]",
      "v_th_n left:  v_th_n(x=0), [cm/s]", "v_th_n right: v_th_n(x=d), [cm/s]"}},
    {PANEL_LAYERDEF_VTHPLAW, "thermal velocity vth_p", "cm/s", true, 3,
     {"v_th_p of pure A material: v_th_p(y=0), [cm/s]", "v_th_p of pure B material: v_th_p(y=1), [cm/s]",
      "v_th_p left:  v_th_p(x=0), [cm/s]", "v_th_p right: v_th_p(x=d), [cm/s]"}},
    {PANEL_LAYERDEF_MUNLAW, "electron mobility", "cm2/Vs", false, 4,
     {"mu_n of pure A material: mu_n(y=0), [cm2/Vs]", "mu_n of pure B material: mu_n(y=1), [cm2/Vs]",
      "mu_n left:  mu_n(x=0), [cm2/Vs]", "mu_n right: mu_n(x=d), [cm2/Vs]"}},
    {PANEL_LAYERDEF_MUPLAW, "hole mobility", "cm2/Vs", false, 4,
     {"mu_p of pure A material: mu_p(y=0), [cm2/Vs]", "mu_p of pure B material: mu_p(y=1), [cm2/Vs]",
      "mu_p left:  mu_p(x=0), [cm2/Vs]", "mu_p right: mu_p(x=d), [cm2/Vs]"}},
    {PANEL_LAYERDEF_MELAW, "relative electrons mass", "-", true, 3,
     {"mass_n of pure A material: mass_n(y=0), [-]", "mass_n of pure B material: mass_n(y=1), [-]",
      "mass_n left:  mass_n(x=0), [-]", "mass_n right: mass_n(x=d), [-]"}},
    {PANEL_LAYERDEF_MHLAW, "relative holes mass", "-", true, 3,
     {"mass_p of pure A material: mass_p(y=0), [-]", "mass_p of pure B material: mass_p(y=1), [-]",
      "mass_p left:  mass_p(x=0), [-]", "mass_p right: mass_p(x=d), [-]"}},
    {PANEL_LAYERDEF_KRADLAW, "radiative recombination coefficient", "cm\xc2\xb3/s", true, 3,
     {"K of pure A material: K(y=0), [cm\xc2\xb3/s]", "K of pure B material: K(y=1), [cm\xc2\xb3/s]",
      "K left:  K(x=0), [cm\xc2\xb3/s]", "K right: K(x=d), [cm\xc2\xb3/s]"}},
    {PANEL_LAYERDEF_AUGNLAW, "Auger capture coefficient for electrons", "cm^6/s", true, 3,
     {"c_n(Auger) of pure A material: c_n(y=0), [cm^6/s]", "c_n(Auger) of pure B material: c_n(y=1), [cm^6/s]",
      "c_n(Auger) left:  c_n(x=0), [cm^6/s]", "c_n(Auger) right: c_n(x=d), [cm^6/s]"}},
    {PANEL_LAYERDEF_AUGPLAW, "Auger capture coefficient for holes", "cm^6/s", true, 3,
     {"c_p(Auger) of pure A material: c_p(y=0), [cm^6/s]", "c_p(Auger) of pure B material: c_p(y=1), [cm^6/s]",
      "c_p(Auger) left:  c_p(x=0), [cm^6/s]", "c_p(Auger) right: c_p(x=d), [cm^6/s]"}},
    {PANEL_LAYERDEF_NDLAW, "shallow doping ND", "1/cm3", true, 3,
     {"ND of pure A material: ND(y=0), [1/cm3]", "ND of pure B material: ND(y=1), [1/cm3]",
      "ND left:  ND(x=0), [1/cm3]", "ND right: ND(x=d), [1/cm3]"}},
    {PANEL_LAYERDEF_NALAW, "shallow doping NA", "1/cm3", true, 3,
     {"NA of pure A material: NA(y=0), [1/cm3]", "NA of pure B material: NA(y=1), [1/cm3]",
      "NA left:  NA(x=0), [1/cm3]", "NA right: NA(x=d), [1/cm3]"}},
};

// The composition is made graded and both dopings are set to follow it first, since the expected
// titles all read "as a function of composition y" and the labels speak of pure A and pure B.
TEST_F(GradingEditor, EveryQuantityIsShownWithItsOwnNamesUnitsAndLabels)
{
    // Same order as the labels in the table, because both are walked with one index. The lambdas
    // copy the whole array.
    const int values[4] = {PANEL_GRADING_VALUEA, PANEL_GRADING_VALUEB, PANEL_GRADING_LEFTVALUE,
                           PANEL_GRADING_RIGHTVALUE};
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 1); });
    Then([] { Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK); });
    Then([] {
        const int l = PanelHandle(PanelId::layerdef);
        Change(l, PANEL_LAYERDEF_NDGRADEDON, 0);
        Change(l, PANEL_LAYERDEF_NAGRADEDON, 0);
        Change(l, PANEL_LAYERDEF_TUNNELLING, 1);
    });
    for (const ShownQuantity& q : kShownQuantities) {
        Then([q] { Reopen(PanelHandle(PanelId::layerdef), q.ring); });
        Then([q, values] {
            SCOPED_TRACE(q.property);
            const int g = PanelHandle(PanelId::grading);
            EXPECT_EQ(Label(g, PANEL_GRADING_GRADINGGRAPH),
                      std::string("Layer \"CdTe\" : setting the property ") + q.property +
                          "(y) as a function of composition y");
            std::string axis;
            GetCtrlAttribute(g, PANEL_GRADING_GRADINGGRAPH, CtrlAttr::YName, &axis);
            const std::string full = std::string(q.property) + " [" + q.unit + "]";
            // A text longer than 29 characters must be cut there. "band gap Eg [eV]" has 16
            // characters, so the axis only has to begin with it. "Auger capture coefficient for
            // electrons [cm^6/s]" has 48, so the axis has to be exactly its first 29, "Auger
            // capture coefficient for".
            EXPECT_EQ(axis.substr(0, full.size()), full.substr(0, 29));
            for (int k = 0; k < 4; ++k) EXPECT_EQ(Label(g, values[k]), q.labels[k]) << k;
            int format = -1, precision = -1;
            GetCtrlAttribute(g, PANEL_GRADING_VALUEA, CtrlAttr::Format, &format);
            GetCtrlAttribute(g, PANEL_GRADING_VALUEA, CtrlAttr::Precision, &precision);
            EXPECT_EQ(format, q.scientific ? FMT_SCIENTIFIC : FMT_FLOATING);
            EXPECT_EQ(precision, q.precision);
            // The editor must be closed before the next ring is opened; left open, the next one
            // would be nested above it.
            Press(g, PANEL_GRADING_OK);
        });
    }
    // The doping graded on position names its values at the layer's sides.
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDGRADEDON, 1); });
    Then([] { Reopen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDLAW); });
    Then([values] {
        const int g = PanelHandle(PanelId::grading);
        EXPECT_EQ(Label(g, PANEL_GRADING_GRADINGGRAPH),
                  "Layer \"CdTe\" : setting the property shallow doping ND(x) as a function of position x");
        // Only the first two labels differ from those of the doping graded on composition: the
        // typed values now belong to the sides of the layer instead of to the pure materials.
        const char* labels[4] = {"ND at left  side of layer: ND(x=0), [1/cm3]",
                                 "ND at right side of layer: ND(x=d), [1/cm3]", "ND left:  ND(x=0), [1/cm3]",
                                 "ND right: ND(x=d), [1/cm3]"};
        for (int k = 0; k < 4; ++k) EXPECT_EQ(Label(g, values[k]), labels[k]) << k;
        Press(g, PANEL_GRADING_OK);
    });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL); });
    RunCellDialog();
}

TEST_F(GradingEditor, PanelReadsTheProfileAtTheLayersEndsAsTheLawGivesIt)
{
    // A layer from y = 0.25 to 0.75 and a band gap from 1.0 (pure A) to 2.0 eV (pure B): at the
    // ends the laws give the values of their formulas.
    const double yL = 0.25, yR = 0.75, A = 1.0, B = 2.0;
    // Worked out for the left and right ends: linear gives 1.25 and 1.75, the logarithmic law 3
    // gives about 1.189 and 1.682, the parabolic law 2 takes 0.4 * 0.1875 = 0.075 off the linear
    // values, leaving 1.175 and 1.675, and law 8 with exponent 2 interpolates the square roots and
    // gives about 1.218 and 1.718.
    struct Case {
        int law;
        // The bowing in law 2 and the exponent in law 8. The other two formulas do not use it, so
        // it stays at zero there.
        double par1;
        double left, right;
    } cases[] = {
        {1, 0.0, A + (B - A) * yL, A + (B - A) * yR},
        {3, 0.0, std::pow(A, 1 - yL) * std::pow(B, yL), std::pow(A, 1 - yR) * std::pow(B, yR)},
        {2, 0.4, A + (B - A) * yL - 0.4 * yL * (1 - yL), A + (B - A) * yR - 0.4 * yR * (1 - yR)},
        {8, 2.0, std::pow(std::sqrt(A) * (1 - yL) + std::sqrt(B) * yL, 2), std::pow(std::sqrt(A) * (1 - yR) + std::sqrt(B) * yR, 2)},
    };
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    // The ring of the composition is changed last, because that opens the grading panel and the
    // values of the band gap have to be in place by then.
    Then([=] {
        const int l = PanelHandle(PanelId::layerdef);
        Change(l, PANEL_LAYERDEF_EGA, A);
        Change(l, PANEL_LAYERDEF_EGB, B);
        Change(l, PANEL_LAYERDEF_COMPOSITIONLAW, 1);
    });
    Then([=] {
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_VALUEA, yL);
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_VALUEB, yR);
        Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
    });
    Then([] { Reopen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_EGLAW); });
    // Taking the cases by reference is fine here, since RunCellDialog plays the step before the
    // test function returns.
    Then([&cases] {
        const int g = PanelHandle(PanelId::grading);
        EXPECT_EQ(Label(g, PANEL_GRADING_VALUEA), "Eg of pure A material: Eg(y=0), [eV]");
        EXPECT_EQ(Label(g, PANEL_GRADING_LEFTVALUE), "Eg left:  Eg(x=0), [eV]");
        // All laws are tried in one open panel: the values at the ends are recomputed at each
        // change, and nothing is stored until OK.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.law);
            Change(g, PANEL_GRADING_LAW, c.law);
            Change(g, PANEL_GRADING_PAR1, c.par1);
            EXPECT_NEAR(D(g, PANEL_GRADING_LEFTVALUE), c.left, 1e-9);
            EXPECT_NEAR(D(g, PANEL_GRADING_RIGHTVALUE), c.right, 1e-9);
        }
        // Back to linear and kept: the layer's band gap follows it at both ends.
        Change(g, PANEL_GRADING_LAW, 1);
        Press(g, PANEL_GRADING_OK);
    });
    Then([] { Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    const LayerParameters& L = zonnecel.layer[0];
    EXPECT_EQ(L.material.Eg.law, 1);
    EXPECT_EQ(L.composition.law, 1);
    EXPECT_NEAR(L.material.Eg.left, A + (B - A) * yL, 1e-9) << "OK and the layer's accept bring it to the device";
    EXPECT_NEAR(L.material.Eg.right, A + (B - A) * yR, 1e-9);
    // The absorption edge follows the band gaps: lambda = hc / Eg.
    EXPECT_NEAR(L.material.absorption.profile.valueA, 1239.977 / A, 1e-6);
    // For B = 2.0 eV this is 619.9885. These two values belong to the pure materials, so they
    // follow from A and B and not from the gaps at the ends of the layer.
    EXPECT_NEAR(L.material.absorption.profile.valueB, 1239.977 / B, 1e-6);
}

// Each bad input has to show its reason in the legend and be turned down at OK. A valid profile
// entered in the same panel afterwards is then accepted, which shows that a refusal leaves the
// editor usable.
TEST_F(GradingEditor, ValuesOutsideALawsDomainAreRefusedNeverStored)
{
    const std::string unsorted = (dir / "unsorted.grd").string(), empty = (dir / "empty.grd").string();
    // The third position, 0.5, comes after 1, so the column does not rise.
    std::ofstream(unsorted) << "0\t1e22\n1\t2e22\n0.5\t3e22\n";
    // The file exists and can be read but contains no number, which is a different refusal from a
    // file that is not there.
    std::ofstream(empty) << "only words here\n";
    // Only the path is made up; no file is written to it.
    const std::string missing = (dir / "missing.grd").string();
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] {
        Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDGRADEDON, 1);
        Reopen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDLAW);
    });
    // Copied before the dialog runs, to be compared after everything has been cancelled.
    const Profile before = zonnecel.layer[0].material.Nd;
    Then([this, unsorted, empty, missing] {
        const int g = PanelHandle(PanelId::grading);
        // The entries run in order on the same panel, so each one starts from what the one before
        // it left behind and has to undo whatever would hide its own reason. The reason may be
        // just a part of the message.
        struct Refusal {
            std::function<void()> set;
            std::string reason;
        } refusals[] = {
            {[g] {
                 // One bad length is enough: -0.2 is refused although the other, 0.3, is valid.
                 Change(g, PANEL_GRADING_LAW, 4);
                 Change(g, PANEL_GRADING_PAR2, -0.2);
                 Change(g, PANEL_GRADING_PAR3, 0.3);
             },
             "The characteristic lengths of the exponential law must be positive."},
            {[g] {
                 // Zero itself is already outside the domain; the second parameter is valid.
                 Change(g, PANEL_GRADING_LAW, 5);
                 Change(g, PANEL_GRADING_PAR1, 0.0);
                 Change(g, PANEL_GRADING_PAR2, 1.0);
             },
             "The parameters a and b of the Beta function must be positive."},
            {[g] {
                 // Going back to linear removes the complaint about the Beta function, so the
                 // negative density is what gets reported.
                 Change(g, PANEL_GRADING_LAW, 1);
                 Change(g, PANEL_GRADING_VALUEA, -1e16);
             },
             "A density cannot be negative."},
            {[g, unsorted] {
                 // Restores a positive density first, so that the file is the only thing wrong.
                 // The path has to be in its box before law 12 is chosen, because this test names
                 // no file for the dialog.
                 Change(g, PANEL_GRADING_LAW, 1);
                 Change(g, PANEL_GRADING_VALUEA, 1e16);
                 SetCtrlVal(g, PANEL_GRADING_GRADINGFILE, unsorted);
                 Change(g, PANEL_GRADING_LAW, 12);
             },
             "do not rise"},
            {[g, empty] {
                 // Replaces the path left by the case before.
                 ResetTextBox(g, PANEL_GRADING_GRADINGFILE, empty);
                 Change(g, PANEL_GRADING_LAW, 12);
             },
             "holds no data point"},
            {[g, missing] {
                 ResetTextBox(g, PANEL_GRADING_GRADINGFILE, missing);
                 Change(g, PANEL_GRADING_LAW, 12);
             },
             "not found"},
        };
        for (const Refusal& r : refusals) {
            SCOPED_TRACE(r.reason);
            const std::size_t asked = popups.size();
            r.set();
            std::string legend;
            GetCtrlVal(g, PANEL_GRADING_LEGEND, &legend);
            // The legend may hold more than the reason, so a part of it is enough.
            EXPECT_NE(legend.find(r.reason), std::string::npos) << "the panel says why instead of drawing";
            Press(g, PANEL_GRADING_OK);
            (void)asked;
        }
    });
    // Each OK above was refused in its turn; the panel is still open. A valid profile is taken.
    for (int k = 0; k < 6; ++k)
        Then([this, k] {
            const PopupRequest* p = LastPopup("Grading not accepted");
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(editorSession.servicenumber, 1) << "the grading editor stays open";
            // Six steps are queued, one for each refused OK. The first five only check that the
            // refusal was announced and the editor is still open; the last one goes on to enter a
            // valid profile.
            if (k < 5) return;
            const int g = PanelHandle(PanelId::grading);
            // Clears the path of the missing file, so that nothing of the file cases is left when
            // the exponential law is chosen.
            ResetTextBox(g, PANEL_GRADING_GRADINGFILE, "");
            Change(g, PANEL_GRADING_LAW, 4);
            Change(g, PANEL_GRADING_VALUEA, 1e17);
            Change(g, PANEL_GRADING_VALUEB, 1e15);
            Change(g, PANEL_GRADING_PAR2, 0.2);
            Change(g, PANEL_GRADING_PAR3, 0.2);
            Press(g, PANEL_GRADING_OK);
        });
    Then([] {
        const Profile& nd = current_layer.material.Nd;
        EXPECT_EQ(nd.law, 4);
        EXPECT_EQ(nd.gradedOn, 1);
        // Graded on position, the first typed value is the one at x = 0, so the left end has to be
        // exactly 1e17.
        EXPECT_DOUBLE_EQ(nd.left, 1e17);
        EXPECT_DOUBLE_EQ(nd.par2, 0.2);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    RunCellDialog();
    // Both the layer and the cell were cancelled, so not even the accepted exponential profile
    // arrives in the device.
    EXPECT_TRUE(zonnecel.layer[0].material.Nd == before);
}

// All grading editors share one panel. An inner editor takes it over, so on closing it must put
// back the outer one's quantity, law and parameters, including those not yet confirmed with OK.
TEST_F(GradingEditor, NestedEditorGivesTheOuterItsPanelBack)
{
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 1); });
    Then([] { Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK); });
    Then([] { Reopen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_EGLAW); });
    Then([] {
        // Law and parameter are changed without pressing OK: this unconfirmed state is what has to
        // survive the inner editor.
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_LAW, 2);
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_PAR1, 0.35);
        // The layer panel stays usable: the electron affinity's ring opens an editor on top.
        Reopen(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CHILAW);
    });
    Then([] {
        EXPECT_EQ(Label(PanelHandle(PanelId::grading), PANEL_GRADING_VALUEA), "Chi of pure A material: Chi(y=0), [eV]");
        EXPECT_EQ(editorSession.servicenumber, 2);
        // This OK ends only the inner editor, and the affinity is stored while the band gap is
        // still being edited.
        Change(PanelHandle(PanelId::grading), PANEL_GRADING_LAW, 3);
        Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK);
    });
    Then([] {
        // Back on the band gap's editor, as it was left.
        const int g = PanelHandle(PanelId::grading);
        EXPECT_EQ(Label(g, PANEL_GRADING_VALUEA), "Eg of pure A material: Eg(y=0), [eV]");
        EXPECT_EQ(I(g, PANEL_GRADING_LAW), 2);
        EXPECT_DOUBLE_EQ(D(g, PANEL_GRADING_PAR1), 0.35);
        EXPECT_EQ(current_layer.material.chi.law, 3);
        // The outer OK has to store the band gap and leave the affinity's law 3 alone; the next
        // step checks both.
        Press(g, PANEL_GRADING_OK);
    });
    Then([] {
        EXPECT_EQ(current_layer.material.Eg.law, 2);
        EXPECT_DOUBLE_EQ(current_layer.material.Eg.par1, 0.35);
        EXPECT_EQ(current_layer.material.chi.law, 3);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(zonnecel.layer[0].material.Eg.law, 2);
    EXPECT_EQ(zonnecel.layer[0].material.chi.law, 3);
}

TEST_F(GradingEditor, PureCompositionAsksBeforeItMakesGradedDopingUniform)
{
    Then([] { Click(PanelHandle(PanelId::cell), layercontrol(0)); });
    Then([] { Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 1); });
    Then([] { Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK); });
    Then([] {
        const int l = PanelHandle(PanelId::layerdef);
        Change(l, PANEL_LAYERDEF_NAGRADEDON, 0);
        Change(l, PANEL_LAYERDEF_NAA, 1e14);
        Change(l, PANEL_LAYERDEF_NAB, 3e14);
        EXPECT_EQ(current_layer.material.Na.gradedOn, 0);
        // The two values are also written straight into the edit buffer and copied to the layer,
        // so the doping is certainly graded from 1e14 to 3e14 before the composition is made pure.
        gradedEdit.Na.valueA = 1e14;
        gradedEdit.Na.valueB = 3e14;
        current_layer.material.Na = gradedEdit.Na;
    });
    Then([this] {
        confirmAnswer = 0;
        // The value 10 is pure B. The responder answers the question during this call, so the
        // popup is already on record in the next line.
        Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 10);
        const PopupRequest* c = LastPopup("Caution!");
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->message, "This action will lead to implicit changes in the grading setting of defects/doping which "
                              "cannot be undone.\nAre you sure you want to continue?");
    });
    // After a no the grading panel opens on the composition that was kept, and has to be closed
    // before the layer panel is checked.
    Then([] { Press(PanelHandle(PanelId::grading), PANEL_GRADING_OK); });
    Then([this] {
        EXPECT_EQ(current_layer.composition.law, 1) << "no: the composition stays graded";
        EXPECT_EQ(I(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW), 1);
        EXPECT_EQ(current_layer.material.Na.gradedOn, 0);
        // The same choice again, now answered with yes. No panel opens this time, so the results
        // can be checked in the same step.
        confirmAnswer = 1;
        Change(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 10);
        EXPECT_EQ(current_layer.composition.law, 10) << "yes: pure B, and no grading panel opens";
        const Profile& na = current_layer.material.Na;
        EXPECT_EQ(na.gradedOn, 2);
        EXPECT_EQ(na.law, 0);
        // At y = 1 a doping graded on composition has the value of pure B, so 3e14 is kept and
        // 1e14 is dropped.
        EXPECT_DOUBLE_EQ(na.left, 3e14) << "the doping of pure B";
        EXPECT_DOUBLE_EQ(current_layer.composition.left, 1.0);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
}

// Calls the callback directly, without running a dialog. That works because it acts on the
// prepared layer panel and the shared edit buffer gradedEdit.
TEST_F(GradingEditor, UniformIsOfferedOnlyWhileTheTwoValuesAreEqual)
{
    current_layer = zonnecel.layer[0];
    prepare_layerdef_panel(current_layer, 0);
    const int l = PanelHandle(PanelId::layerdef);
    gradedEdit.chi = current_layer.material.chi;
    gradedEdit.chi.law = 0;
    // Counts the entries with value 0 instead of stopping at the first, so that an entry added
    // twice shows up as 2.
    const auto uniformItems = [l] {
        int n = 0, found = 0;
        GetNumListItems(l, PANEL_LAYERDEF_CHILAW, &n);
        for (int k = 0; k < n; ++k) {
            int v = -1;
            GetValueFromIndex(l, PANEL_LAYERDEF_CHILAW, k, &v);
            found += v == 0;
        }
        return found;
    };
    SetCtrlVal(l, PANEL_LAYERDEF_CHIA, 4.2);
    SetCtrlVal(l, PANEL_LAYERDEF_CHIB, 4.5);
    AllowUniform(l, PANEL_LAYERDEF_CHIB, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(uniformItems(), 0);
    EXPECT_EQ(gradedEdit.chi.law, 1) << "a uniform law with unequal ends becomes linear";
    EXPECT_EQ(I(l, PANEL_LAYERDEF_CHILAW), 1);
    SetCtrlVal(l, PANEL_LAYERDEF_CHIB, 4.2);
    // Called twice on purpose: adding the entry at every commit would give two of them.
    for (int k = 0; k < 2; ++k) AllowUniform(l, PANEL_LAYERDEF_CHIB, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(uniformItems(), 1) << "added once, at the top";
    std::string first;
    GetLabelFromIndex(l, PANEL_LAYERDEF_CHILAW, 0, &first);
    EXPECT_EQ(first, "uniform");
    // Both boxes still show 4.2 here, so it is the law alone that takes the entry off the list.
    gradedEdit.chi.law = 12;
    AllowUniform(l, PANEL_LAYERDEF_CHIA, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(uniformItems(), 0) << "a grading file never counts as uniform";
    EXPECT_EQ(gradedEdit.chi.law, 12);
}

// Opening a layer starts every quantity's edit buffer from the layer and offers "uniform" on a
// law ring only where the quantity's two values are equal, whatever the previous layer left.
TEST_F(GradingEditor, OpeningALayerOffersUniformOnlyForEqualValues)
{
    const int l = PanelHandle(PanelId::layerdef);
    const auto offersUniform = [l](int ring) {
        int n = 0, found = 0;
        GetNumListItems(l, ring, &n);
        for (int k = 0; k < n; ++k) {
            int v = -1;
            GetValueFromIndex(l, ring, k, &v);
            found += v == 0;
        }
        return found;
    };
    // In graded the affinity runs from 4.0 to 4.4 while epsilon is 9.0 at both ends; flat differs
    // only in having 4.0 at both ends for the affinity. Epsilon is thus the control that must
    // offer uniform every time.
    LayerParameters graded = zonnecel.layer[0];
    graded.material.chi.law = 1;
    graded.material.chi.valueA = 4.0;
    graded.material.chi.valueB = 4.4;
    graded.material.eps.law = 0;
    graded.material.eps.valueA = graded.material.eps.valueB = 9.0;
    LayerParameters flat = graded;
    flat.material.chi.law = 0;
    flat.material.chi.valueB = flat.material.chi.valueA;
    // The order graded, flat, graded covers both transitions: the entry has to appear after a
    // graded layer and disappear again after a flat one.
    for (const LayerParameters* layer : {&graded, &flat, &graded}) {
        current_layer = *layer;
        prepare_layerdef_panel(current_layer, 0);
        // Compares addresses, which is enough because the list holds pointers to these two
        // objects.
        const bool chiGraded = layer == &graded;
        EXPECT_EQ(offersUniform(PANEL_LAYERDEF_CHILAW), chiGraded ? 0 : 1);
        EXPECT_EQ(offersUniform(PANEL_LAYERDEF_EPSLAW), 1);
        EXPECT_EQ(I(l, PANEL_LAYERDEF_CHILAW), chiGraded ? 1 : 0);
        EXPECT_EQ(gradedEdit.chi, current_layer.material.chi);
        EXPECT_EQ(gradedEdit.eps, current_layer.material.eps);
    }
}

TEST_F(GradingEditor, AbsorptionRangeAndUniformCompositionAreIdentified)
{
    current_layer = zonnecel.layer[0];
    current_layer.material.Eg.valueA = 1.2;
    current_layer.material.Eg.valueB = 2.4;
    current_layer.material.absorption.profile.par1 = 300;
    current_layer.material.absorption.profile.par2 = 420;
    prepare_layerdef_panel(current_layer, 0);
    GradingInfo a = IdentifyGradedVariable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ABSORPTIONLAW, current_layer);
    EXPECT_EQ(a.quantity, 30);
    // That is about 1033.3, worked out from the band gap of pure A.
    EXPECT_NEAR(a.profile.valueA, 1239.977 / 1.2, 1e-9);
    EXPECT_DOUBLE_EQ(a.xmin, 300.0);
    // The range reaches past the absorption edge at about 1033.3 and does not stop at the second
    // parameter, 420.
    EXPECT_DOUBLE_EQ(a.xmax, 1050.0);
    current_layer.material.absorption.profile.par1 = 120;
    current_layer.material.absorption.profile.par2 = 90;
    a = IdentifyGradedVariable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ABSORPTIONLAW, current_layer);
    // Both parameters, 120 and 90, lie below 150, and the range starts at 150 rather than at
    // either of them.
    EXPECT_DOUBLE_EQ(a.xmin, 150.0);

    current_layer.composition.left = 0.2;
    current_layer.composition.right = 0.6;
    SetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, 11);
    const GradingInfo y = IdentifyGradedVariable(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_COMPOSITIONLAW, current_layer);
    // A uniform composition takes the mean of the two ends, (0.2 + 0.6) / 2 = 0.4, and has it on
    // both sides.
    EXPECT_DOUBLE_EQ(y.profile.left, 0.4);
    EXPECT_DOUBLE_EQ(y.profile.right, 0.4);
}

}  // namespace
