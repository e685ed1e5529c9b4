// The structure editors driven the way a user drives them: clicks and typed values on the panels,
// each taken while an editor waits for the user. A device built on the panels alone is committed,
// saved and read back unchanged; cancelling at any level commits nothing.
#include "editor_fixture.h"

#include <cmath>

#include "editors/structureops.h"
#include "model/conversion.h"
#include "model/errors.h"

namespace {

// The first difference between two devices, named; empty when they are equal. The absorption
// edge is derived from the band gap and kept by the file to its hundredth of a nm.
std::string FirstDifference(const CellParameters& a, const CellParameters& given)
{
    // The tolerated differences are removed from a copy of the second device, so the exact
    // comparisons below can stay plain equality and the caller's device is untouched. In each
    // message that prints a pair, the first device's value stands before the slash.
    CellParameters b = given;
    // The loop runs over all slots, not just the layers in use, because the whole-device
    // comparison at the end may look at slots beyond the count as well.
    for (int i = 0; i < MAX_LAYERS; ++i) {
        Profile &u = b.layer[i].material.absorption.profile;
        const Profile& v = a.layer[i].material.absorption.profile;
        // Half of the file's last digit is the limit: 826.652 against 826.65 differs by 0.002 and
        // is taken over, 826.66 against 826.65 differs by 0.01 and stays to be reported. The
        // replacement is one-sided, so a larger difference is never hidden.
        if (std::fabs(u.valueA - v.valueA) <= 0.005) u.valueA = v.valueA;
        if (std::fabs(u.valueB - v.valueB) <= 0.005) u.valueB = v.valueB;
        if (std::fabs(u.left - v.left) <= 0.005) u.left = v.left;
        if (std::fabs(u.right - v.right) <= 0.005) u.right = v.right;
        // The display unit of the thickness is the editor's, not the file's: it is chosen again
        // from the thickness.
        b.layer[i].material.thicknessUnit = a.layer[i].material.thicknessUnit;
        // Whether a layer is being added is the editor's state, which device copies leave alone.
        b.layer[i].newLayer = a.layer[i].newLayer;
    }
    // The count has to agree before the layers are walked, since the loops below index both
    // devices up to the first one's count.
    if (a.numberOfLayers != b.numberOfLayers) return "number of layers";
    if (!(a.leftContact == b.leftContact)) return "left contact";
    if (!(a.rightContact == b.rightContact)) return "right contact";
    for (int i = 0; i < a.numberOfLayers; ++i) {
        const LayerParameters &x = a.layer[i], &y = b.layer[i];
        const std::string at = "layer " + std::to_string(i + 1) + ": ";
        if (x.name != y.name) return at + "name";
        // Once the materials differ, some branch inside this block returns. The checks go from the
        // named quantities to a catch-all, so the message names the first differing member in this
        // order and says nothing about later ones.
        if (!(x.material == y.material)) {
            if (x.material.thickness != y.material.thickness) return at + "thickness";
            if (!(x.material.Eg == y.material.Eg)) return at + "Eg";
            // The numbers are printed with std::to_string, six digits after the point. Two values
            // such as 1e-14 and 2e-14 therefore both read 0.000000 in the message, although the
            // comparison that led here was exact.
            const auto describe = [](const Profile& u, const Profile& v) {
                return std::to_string(u.valueA) + "/" + std::to_string(v.valueA) + " " + std::to_string(u.valueB) +
                       "/" + std::to_string(v.valueB) + " law " + std::to_string(u.law) + "/" + std::to_string(v.law) +
                       " on " + std::to_string(u.gradedOn) + "/" + std::to_string(v.gradedOn) + " lr " +
                       std::to_string(u.left) + "/" + std::to_string(v.left) + " " + std::to_string(u.right) + "/" +
                       std::to_string(v.right) + " p " + std::to_string(u.par1) + "/" + std::to_string(v.par1) + " " +
                       std::to_string(u.par2) + "/" + std::to_string(v.par2) + " sc " + std::to_string(u.par1Scales) +
                       "/" + std::to_string(v.par1Scales) + " th " + std::to_string(u.thickness) + "/" +
                       std::to_string(v.thickness);
            };
            if (!(x.material.Nd == y.material.Nd)) return at + "Nd " + describe(x.material.Nd, y.material.Nd);
            if (!(x.material.Na == y.material.Na)) return at + "Na " + describe(x.material.Na, y.material.Na);
            if (!(x.material.absorption == y.material.absorption)) {
                const Profile &u = x.material.absorption.profile, &v = y.material.absorption.profile;
                return at + "absorption " + std::to_string(u.valueA) + "/" + std::to_string(v.valueA) + " " +
                       std::to_string(u.left) + "/" + std::to_string(v.left) + " " + std::to_string(u.law) + "/" +
                       std::to_string(v.law) + " " + std::to_string(u.gradedOn) + "/" + std::to_string(v.gradedOn) +
                       " " + std::to_string(u.par1) + "/" + std::to_string(v.par1) + " " +
                       std::to_string(x.material.absorption.A_pureA) + "/" + std::to_string(y.material.absorption.A_pureA);
            }
            const MaterialParameters &m = x.material, &n = y.material;
            // The profiles without a check of their own are held as pointers to members, so one
            // loop compares and prints them all. A further profile needs just a row here to be
            // reported by name instead of falling to the catch-all below.
            const std::pair<const char*, Profile MaterialParameters::*> profiles[] = {
                {"chi", &MaterialParameters::chi},     {"eps", &MaterialParameters::eps},
                {"Nc", &MaterialParameters::Nc},       {"Nv", &MaterialParameters::Nv},
                {"mu_n", &MaterialParameters::mu_n},   {"mu_p", &MaterialParameters::mu_p},
                {"m_e", &MaterialParameters::m_e},     {"m_h", &MaterialParameters::m_h},
                {"v_th_n", &MaterialParameters::v_th_n}, {"v_th_p", &MaterialParameters::v_th_p},
                {"K_rad", &MaterialParameters::K_rad}, {"c_n", &MaterialParameters::c_n_auger},
                {"c_p", &MaterialParameters::c_p_auger}};
            for (const auto& [label, member] : profiles) {
                const Profile &u = m.*member, &v = n.*member;
                if (!(u == v))
                    return at + label + " " + std::to_string(u.valueA) + "/" + std::to_string(v.valueA) + " " +
                           std::to_string(u.valueB) + "/" + std::to_string(v.valueB) + " law " +
                           std::to_string(u.law) + "/" + std::to_string(v.law) + " on " + std::to_string(u.gradedOn) +
                           "/" + std::to_string(v.gradedOn) + " left " + std::to_string(u.left) + "/" +
                           std::to_string(v.left) + " thickness " + std::to_string(u.thickness) + "/" +
                           std::to_string(v.thickness) + " layer " + std::to_string(u.layer) + "/" +
                           std::to_string(v.layer) + " p " + std::to_string(u.par1) + "/" + std::to_string(v.par1);
            }
            // Reached when the materials are unequal but none of the members tested above is. If
            // all the pairs printed here agree too, the difference lies in a material field that
            // this function does not name.
            return at + "material: name/mode/unit/tunnelling " + m.name + "/" + n.name + " " +
                   std::to_string(m.compositionMode) + "/" + std::to_string(n.compositionMode) + " " +
                   std::to_string(m.thicknessUnit) + "/" + std::to_string(n.thicknessUnit) + " " +
                   std::to_string(m.tunnelingInLayer) + "/" + std::to_string(n.tunnelingInLayer);
        }
        if (!(x.composition == y.composition)) {
            const Profile &u = x.composition, &v = y.composition;
            return at + "composition on " + std::to_string(u.gradedOn) + "/" + std::to_string(v.gradedOn) + " q " +
                   std::to_string(u.quantity) + "/" + std::to_string(v.quantity) + " rel " +
                   std::to_string(u.relativePositions) + "/" + std::to_string(v.relativePositions) + " fs " +
                   std::to_string(u.fileState) + "/" + std::to_string(v.fileState) + " scales " +
                   std::to_string(u.par1Scales) + "/" + std::to_string(v.par1Scales) + " p " +
                   std::to_string(u.par1) + "/" + std::to_string(v.par1) + " " + std::to_string(u.par2) + "/" +
                   std::to_string(v.par2) + " " + std::to_string(u.par3) + "/" + std::to_string(v.par3) + " log " +
                   std::to_string(u.logInterpolation) + "/" + std::to_string(v.logInterpolation) + " lr " +
                   std::to_string(u.left) + "/" + std::to_string(v.left) + " " + std::to_string(u.right) + "/" +
                   std::to_string(v.right) + " ab " + std::to_string(u.valueA) + "/" + std::to_string(v.valueA) + " " +
                   std::to_string(u.valueB) + "/" + std::to_string(v.valueB);
        }
        // The defect counts go before the defect table: with unequal counts the table would differ
        // as well, and the slot named would hide the simpler cause.
        if (x.srhteller != y.srhteller) return at + "defects";
        if (x.srh != y.srh) {
            // For the first unequal level, "nt" and "energy" are followed by the result of a
            // comparison, not by a value: 1 means that part agrees and 0 that it is what differs.
            for (int d = 0; d < MAX_BULK_DEFECTS; ++d)
                for (int k = 0; k < MAX_DEFECT_LEVELS; ++k)
                    if (!(x.srh[d][k] == y.srh[d][k]))
                        return at + "defect slot " + std::to_string(d) + " level " + std::to_string(k) + " nt " +
                               std::to_string(x.srh[d][k].Nt == y.srh[d][k].Nt) + " energy " +
                               std::to_string(x.srh[d][k].energy == y.srh[d][k].energy) + " layer " +
                               std::to_string(x.srh[d][k].layernumber) + "/" + std::to_string(y.srh[d][k].layernumber);
        }
        if (x.metadefect != y.metadefect) return at + "metastable";
        // Catch-all for the layer: its own equality covers more than the parts taken one by one
        // above, so the remaining editor and grading fields are printed side by side.
        if (!(x == y))
            return at + "other fields " + std::to_string(x.compositionMode) + "/" + std::to_string(y.compositionMode) +
                   " " + std::to_string(x.gradingTarget) + "/" + std::to_string(y.gradingTarget) + " " +
                   std::to_string(x.gradingOnPosition) + "/" + std::to_string(y.gradingOnPosition) + " " +
                   std::to_string(x.layerOption) + "/" + std::to_string(y.layerOption) + " " +
                   std::to_string(x.newLayer) + "/" + std::to_string(y.newLayer) + " " +
                   std::to_string(x.layerFunction) + "/" + std::to_string(y.layerFunction) + " " +
                   std::to_string(x.layernumber) + "/" + std::to_string(y.layernumber);
    }
    // A device of n layers has n - 1 interfaces between them, so three layers compare interfaces 0
    // and 1. The message counts them from 1, as the panel does.
    for (int k = 0; k + 1 < a.numberOfLayers; ++k)
        if (!(a.interface[k] == b.interface[k]))
            return "interface " + std::to_string(k + 1) + " '" + a.interface[k].interfacename + "'/'" +
                   b.interface[k].interfacename + "' " + std::to_string(a.interface[k].numberOfDefects) + "/" +
                   std::to_string(b.interface[k].numberOfDefects);
    // Last resort for whatever the device's equality covers beyond the parts above. Without it a
    // difference there would be returned as the empty string, which the tests read as equal.
    if (!(a == b)) return "other fields";
    return "";
}

// A definition file without the lines that date it.
std::string Undated(const std::string& text)
{
    // The text is rebuilt line by line with a newline after each kept line, so two files that
    // differ just in a missing final newline come out the same.
    std::string out;
    std::istringstream in(text);
    // The match is on any part of a line: a line with "date" inside a longer word is dropped as
    // well, and a difference on it does not show in the comparison.
    for (std::string line; std::getline(in, line);)
        if (line.find("last saved") == std::string::npos && line.find("date") == std::string::npos) out += line + "\n";
    return out;
}

// The part of a definition file that describes the device: from its first contact on (the
// remarks and the numerical settings before it are not the device's).
std::string DevicePart(const std::string& text)
{
    // The cut is at the first occurrence of the marker. A text without it comes back whole with
    // its dated lines still in it, so a comparison of two such texts takes in everything.
    const std::size_t at = text.find("back contact");
    return at == std::string::npos ? text : Undated(text.substr(at));
}

// What a user types into a new layer's editor.
struct LayerInput {
    const char* name;
    double unit;        // um per displayed unit
    double thickness;   // in that unit
    // These go to the panel without conversion, so the committed layer can be compared with them
    // directly; the thickness alone has to be multiplied by its unit.
    double Eg, chi, Nd, Na;
};

// Expects the layer editor to be open, so it is called from inside a queued step. It leaves the
// editor open: the caller decides with Accept or Cancel what becomes of the values.
void FillLayer(const LayerInput& in)
{
    const int p = PanelHandle(PanelId::layerdef);
    EditorShell::Type(p, PANEL_LAYERDEF_NAME, std::string(in.name));
    // The unit goes before the thickness. Choosing a unit re-expresses the thickness already
    // shown, so 50 typed first would count in the unit shown at that moment and not in nm.
    EditorShell::Type(p, PANEL_LAYERDEF_THICKNESSUNIT, in.unit);
    EditorShell::Type(p, PANEL_LAYERDEF_THICKNESS, in.thickness);
    EditorShell::Type(p, PANEL_LAYERDEF_EGA, in.Eg);
    EditorShell::Type(p, PANEL_LAYERDEF_CHIA, in.chi);
    EditorShell::Type(p, PANEL_LAYERDEF_NDA, in.Nd);
    EditorShell::Type(p, PANEL_LAYERDEF_NAA, in.Na);
    // The same three values serve each layer, so they are not part of LayerInput. They replace the
    // new layer's defaults; the electron mobility is compared again after the file is read back.
    EditorShell::Type(p, PANEL_LAYERDEF_EPSA, 9.4);
    EditorShell::Type(p, PANEL_LAYERDEF_MUNA, 320.0);
    EditorShell::Type(p, PANEL_LAYERDEF_MUPA, 40.0);
}

// The order is that of the device from left to right, and the index is the layer's number. The
// tests lean on two facts: the last layer is p-type, which fixes the range of the flat-band work
// function at the right contact, and its 2.5 um are the total in the split dialog's figures.
const LayerInput kLayers[] = {
    {"window", 0.001, 50.0, 3.6, 4.5, 1e18, 0.0},        // 50 nm
    {"buffer", 0.001, 100.0, 2.4, 4.2, 1e17, 0.0},       // 100 nm
    {"absorber", 1.0, 2.5, 1.5, 3.9, 0.0, 2e14},         // 2.5 um
};

// The tests queue their steps with Then and start them with RunCellDialog. A queued step runs
// later than the line it stands on, while an editor waits, so checks on the edit copy belong
// inside a step and checks on the committed device after the dialog has returned.
class CellEditor : public EditorShell {
protected:
    // Adds layer n (from 0) through the "add layer" button.
    static void AddLayer(int n, const LayerInput& in)
    {
        // Two steps, because the click opens the layer editor and the second step is taken while
        // that editor waits. The captures are by value: n is gone by the time the step runs, as
        // AddLayer has returned long before.
        Then([n] { Click(PanelHandle(PanelId::cell), layercontrol(n)); });
        Then([in] {
            FillLayer(in);
            Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT);
        });
    }
};

TEST_F(CellEditor, ADeviceBuiltOnThePanelsIsSavedAndReadBackFieldForField)
{
    // Starts from an empty device, so whatever is found in the committed one later was either
    // typed here or is a default of the editors.
    CreateNewProblem(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(zonnecel.numberOfLayers, 0);
    EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1), "add layer");
    // With no layer present the second button is dimmed, so the first layer can be added at the
    // first position alone.
    EXPECT_EQ(Dimmed(PanelHandle(PanelId::cell), PANEL_CELL_LAYER2), 1);

    // This queues six steps, two for each layer. The steps for the interface and the contacts are
    // queued after them, since an interface needs its two neighbours and the right contact's flat
    // band depends on the last layer.
    for (int n = 0; n < 3; ++n) AddLayer(n, kLayers[n]);
    // The interface between window and buffer, with one defect.
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1); });
    Then([] { Click(PanelHandle(PanelId::ifac), PANEL_IF_EDITDEFECT1); });
    Then([] {
        // The label "add" shows that the editor was opened on an empty defect slot; the interface
        // has no defects yet.
        EXPECT_EQ(Label(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_ACCEPT), "add");
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_TYPE, 1);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_SIGMAN, 1e-14);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_SIGMAP, 2e-13);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_ET, 0.45);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_NTOTAL, 3e11);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_NPEAK, 3e11);
        Press(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_ACCEPT);
    });
    Then([] {
        // This step is taken back in the interface editor, after the defect editor has closed on
        // Accept. Tunnelling is expected to be off for a new interface.
        EXPECT_EQ(I(PanelHandle(PanelId::ifac), PANEL_IF_TUNNELLING), 0);
        Type(PanelHandle(PanelId::ifac), PANEL_IF_NAME, std::string("window/buffer"));
        Press(PanelHandle(PanelId::ifac), PANEL_IF_ACCEPT);
    });
    // Both contacts: a given work function on the left, flat band with a filter on the right.
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT); });
    Then([] {
        // Flat band is switched off before the work function is typed, because with flat band on
        // the work function is found from the adjoining layer, as the right contact shows.
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_FLATBAND, 0);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_WORKFUNCTION, 4.3);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_SN, 1e7);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_SP, 1e3);
        Press(PanelHandle(PanelId::contact), PANEL_CONTACT_OK);
    });
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_RIGHTCONTACT); });
    // Flat band is left alone here: the check for 1 after the commit relies on it being the
    // default of a new contact.
    Then([] {
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_SN, 1e2);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_SP, 1e6);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTER, 1);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERFROMVALUE, 1);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERVALUE, 0.9);
        Press(PanelHandle(PanelId::contact), PANEL_CONTACT_OK);
    });
    // This press carries the edit copy into the committed device. The accepts of the inner editors
    // reach no further than the edit copy.
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    // A step left over would mean that the dialog closed before the script was through, and the
    // checks below would then judge a half-built device.
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(editorSession.servicenumber, -1) << "every editor closed";

    // The committed device is what was typed, in the units it was typed in.
    ASSERT_EQ(zonnecel.numberOfLayers, 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kLayers[i].name);
        const LayerParameters& L = zonnecel.layer[i];
        EXPECT_EQ(L.name, kLayers[i].name);
        // The device keeps um, so 50 typed at 0.001 um per unit must arrive as 0.05 and 2.5 at 1.0
        // as 2.5. The small tolerance is for the rounding of that product.
        EXPECT_NEAR(L.material.thickness, kLayers[i].thickness * kLayers[i].unit, 1e-12);
        EXPECT_DOUBLE_EQ(L.material.Eg.valueA, kLayers[i].Eg);
        EXPECT_DOUBLE_EQ(L.material.chi.valueA, kLayers[i].chi);
        EXPECT_DOUBLE_EQ(L.material.Nd.valueA, kLayers[i].Nd);
        EXPECT_DOUBLE_EQ(L.material.Na.valueA, kLayers[i].Na);
        EXPECT_EQ(L.layernumber, i);
    }
    const InterfaceParameters& f = zonnecel.interface[0];
    EXPECT_EQ(f.interfacename, "window/buffer");
    ASSERT_EQ(f.numberOfDefects, 1);
    EXPECT_EQ(f.ifdefect[0].type, 1);
    // The panel takes one cross section per carrier and the defect stores one per side: the single
    // 1e-14 typed has to reach both the left and the right field.
    EXPECT_DOUBLE_EQ(f.ifdefect[0].sigma_nleft, 1e-14);
    EXPECT_DOUBLE_EQ(f.ifdefect[0].sigma_nright, 1e-14);
    EXPECT_DOUBLE_EQ(f.ifdefect[0].sigma_pleft, 2e-13);
    EXPECT_DOUBLE_EQ(f.ifdefect[0].Ntot, 3e11);
    EXPECT_EQ(zonnecel.interface[1].numberOfDefects, 0);
    EXPECT_TRUE(zonnecel.interface[1].interfacename.empty()) << "an interface not in use has no name";
    EXPECT_EQ(zonnecel.leftContact.flatband, 0);
    EXPECT_DOUBLE_EQ(zonnecel.leftContact.Fi_m, 4.3);
    EXPECT_DOUBLE_EQ(zonnecel.leftContact.Sn, 1e7);
    EXPECT_EQ(zonnecel.rightContact.flatband, 1);
    EXPECT_EQ(zonnecel.rightContact.filterOn, 1);
    EXPECT_DOUBLE_EQ(zonnecel.rightContact.filterValue, 0.9);
    // Flat band on the p-type absorber: the work function sits at its Fermi level, above
    // chi + Eg/2 (the intrinsic level, equal band densities aside).
    EXPECT_GT(zonnecel.rightContact.Fi_m, 3.9 + 0.75);
    // The upper bound is the valence band edge, chi + Eg = 5.4 eV. With the lower bound at 3.9 +
    // 0.75 = 4.65 eV, the work function has to lie in the lower half of the gap, as it does for a
    // p-type layer.
    EXPECT_LT(zonnecel.rightContact.Fi_m, 3.9 + 1.5);

    // The copy has to be taken before the next new problem empties the committed device; it is
    // what the device read back is compared with.
    const CellParameters built = zonnecel;
    const std::string first = Save("built.def");
    // The device is emptied between saving and loading. Otherwise a field that the loader skips
    // would still hold its old value and the comparison would pass without it having been read.
    CreateNewProblem(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(zonnecel.numberOfLayers, 0);
    Load(first);
    // Every field the file carries comes back: saved again, the file is the same, and the
    // values typed are there to the last digit the unit conversion keeps.
    const std::string again = DevicePart(Text(Save("again.def")));
    EXPECT_EQ(again, DevicePart(Text(first)));
    // Makes sure that the text just compared does contain the layers, since two texts cut down to
    // nothing would be equal too.
    EXPECT_NE(again.find("name : absorber"), std::string::npos);
    ASSERT_EQ(zonnecel.numberOfLayers, 3);
    for (int i = 0; i < 3; ++i) {
        const MaterialParameters &m = zonnecel.layer[i].material, &b = built.layer[i].material;
        EXPECT_EQ(zonnecel.layer[i].name, built.layer[i].name);
        // The tolerance is relative to the value built. For a value of 0, such as the window's Na,
        // it shrinks to 0 and the value read back has to be exactly 0.
        for (auto [x, y] : {std::pair{m.thickness, b.thickness}, {m.Eg.valueA, b.Eg.valueA}, {m.chi.valueA, b.chi.valueA},
                            {m.Nd.valueA, b.Nd.valueA}, {m.Na.valueA, b.Na.valueA}, {m.mu_n.valueA, b.mu_n.valueA}})
            EXPECT_NEAR(x, y, 1e-14 * std::fabs(y)) << built.layer[i].name;
    }
    EXPECT_TRUE(zonnecel.interface[0].ifdefect[0].type == built.interface[0].ifdefect[0].type);
    EXPECT_NEAR(zonnecel.interface[0].ifdefect[0].sigma_pright, 2e-13, 1e-27);
    EXPECT_NEAR(zonnecel.leftContact.Fi_m, 4.3, 1e-12);
    EXPECT_EQ(zonnecel.rightContact.filterOn, 1);
    // Loading alone has to refresh the labels of the cell panel, as no dialog has been opened
    // since.
    EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER3), "absorber");
    EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1), "window/buffer");
}

TEST_F(CellEditor, CancelAtEveryLevelLeavesTheCommittedDeviceAsItWas)
{
    Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_EQ(zonnecel.numberOfLayers, 3);
    // A copy, not a reference, because the dialogs below write to the committed device if a
    // cancelled change slips through.
    const CellParameters committed = zonnecel;
    const int interfaceDefects = zonnecel.interface[0].numberOfDefects;

    // Inner editors cancelled, then the cell dialog accepted: nothing of theirs arrives.
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    Then([] {
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAME, std::string("changed"));
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, 99.0);
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NDA, 1e10);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
    });
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1); });
    Then([] { Click(PanelHandle(PanelId::ifac), PANEL_IF_EDITDEFECT1); });
    Then([] {
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_SIGMAN, 1e-10);
        Press(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_CANCEL);
    });
    Then([] {
        Type(PanelHandle(PanelId::ifac), PANEL_IF_NAME, std::string("renamed"));
        Press(PanelHandle(PanelId::ifac), PANEL_IF_CANCEL);
    });
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT); });
    Then([] {
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_FLATBAND, 0);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_WORKFUNCTION, 3.1);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_SN, 5.0);
        Press(PanelHandle(PanelId::contact), PANEL_CONTACT_CANCEL);
    });
    // Accept is essential here: a cancelled cell dialog would throw away a change that had leaked
    // out of an inner editor, and the test would not see it.
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(FirstDifference(zonnecel, committed), "");
    EXPECT_EQ(zonnecel.interface[0].numberOfDefects, interfaceDefects);

    // Structure changed on the panel, then the dialog cancelled.
    Then([] { RightClick(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    // Call the committed layers 1, 2, 3. Removing the first leaves 2, 3; duplicating the new first
    // gives 2, 2, 3; inverting gives 3, 2, 2. So the edit copy has three layers again, and its
    // first carries the name of the committed third.
    Then([] { Press(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_REMOVE); });
    Then([] { RightClick(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    Then([] { Press(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_DUPLICATE); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_INVERT); });
    Then([] {
        EXPECT_EQ(current_cell.numberOfLayers, 3);
        EXPECT_EQ(current_cell.layer[0].name, zonnecel.layer[2].name) << "the edit copy changed";
        Press(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL);
    });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(FirstDifference(zonnecel, committed), "");
    // Opening the dialog again shows the committed device.
    Then([] {
        EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1), zonnecel.layer[0].name);
        Press(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL);
    });
    RunCellDialog();
}

// Values typed outside their quantity's range (a band gap of -1 eV, a permittivity of 0, a
// negative mobility) are refused as they are typed, each with a message naming its range, and the
// layer keeps its values; the value within range typed beside them is taken.
TEST_F(CellEditor, ValuesOutsideTheirRangeAreRefusedAndTheLayerKeepsItsValues)
{
    Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    const MaterialParameters before = zonnecel.layer[0].material;
    // The count runs on over the whole program, so it is compared with its value at the start of
    // the test. It must not grow here: the values are turned down while typed, before Accept can
    // meet them.
    const int refusals = InputRefusals();
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    Then([] {
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_EGA, -1.0);
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_EPSA, 0.0);
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_MUNA, -320.0);
        Type(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CHIA, 4.2);
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    const MaterialParameters& after = zonnecel.layer[0].material;
    EXPECT_EQ(after.Eg.valueA, before.Eg.valueA);
    EXPECT_EQ(after.eps.valueA, before.eps.valueA);
    EXPECT_EQ(after.mu_n.valueA, before.mu_n.valueA);
    EXPECT_DOUBLE_EQ(after.chi.valueA, 4.2);
    EXPECT_EQ(InputRefusals(), refusals) << "a refused value reached Accept";
    std::vector<std::string> refused;
    // The message starts with the quantity's label, followed by a colon and the rest, so the cut
    // leaves "Eg (pure A)". The expected list is in the order of typing, and chi must be missing
    // from it because 4.2 is within range.
    for (const PopupRequest& r : popups)
        if (r.title == "Value not accepted") refused.push_back(r.message.substr(0, r.message.find(':')));
    EXPECT_EQ(refused, (std::vector<std::string>{"Eg (pure A)", "eps (pure A)", "mu_n (pure A)"}));
}

TEST_F(CellEditor, ContactValuesOutsideTheirRangeAreRefusedAndTheContactKeepsThem)
{
    Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    const ContactParameters before = zonnecel.leftContact;
    const int refusals = InputRefusals();
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LEFTCONTACT); });
    Then([] {
        // The panel takes a mass of 0; the tunnelling mass of the quantity table must be more.
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_TUNNELLING, 1);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_ELECTRONMASS, 0.0);
        Type(PanelHandle(PanelId::contact), PANEL_CONTACT_SP, 2.5e4);
        Press(PanelHandle(PanelId::contact), PANEL_CONTACT_OK);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    EXPECT_EQ(zonnecel.leftContact.relativeElectronMass, before.relativeElectronMass);
    EXPECT_DOUBLE_EQ(zonnecel.leftContact.Sp, 2.5e4);
    // One more than before, unlike in the layer test: the mass of 0 passes the panel and is
    // refused when the contact is accepted. The recombination velocity typed with it is still
    // taken.
    EXPECT_EQ(InputRefusals(), refusals + 1);
}

// The interface defect panel takes a tunnelling mass of 0, which the quantity's row refuses: the
// defect keeps its mass and the mass typed beside it is taken.
TEST_F(CellEditor, InterfaceDefectValuesOutsideTheirRangeAreRefusedAndTheDefectKeepsThem)
{
    Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    const InterfaceParameters& f = zonnecel.interface[0];
    // The value is copied now because f refers to the committed device, which the dialog changes.
    // If the interface has no defect yet, the click adds one, and its mass is expected to be the
    // default of 1.0.
    const double before = f.numberOfDefects > 0 ? f.ifdefect[0].relativeElectronMass : 1.0;
    const int refusals = InputRefusals();
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_INTERFACE1); });
    Then([] { Click(PanelHandle(PanelId::ifac), PANEL_IF_EDITDEFECT1); });
    Then([] {
        // Ticking the box changes its value before it commits: the masses come undimmed.
        SetCtrlVal(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_TUNNELLING, 1);
        SimulateEvent(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_TUNNELLING, EVENT_VAL_CHANGED);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_TUNNELLING, 1);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_ELECTRONMASS, 0.0);
        Type(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_HOLEMASS, 0.4);
        Press(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_ACCEPT);
    });
    Then([] { Press(PanelHandle(PanelId::ifac), PANEL_IF_ACCEPT); });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    EXPECT_EQ(PendingUserActions(), 0u);
    const InterfaceRecombinationParameters& x = zonnecel.interface[0].ifdefect[0];
    EXPECT_EQ(x.relativeElectronMass, before);
    EXPECT_DOUBLE_EQ(x.relativeHoleMass, 0.4);
    EXPECT_EQ(InputRefusals(), refusals + 1);
}

TEST_F(CellEditor, InvertingTwiceSavesTheSameFile)
{
    Load(std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def");
    // Some grading so that the mirror has something to mirror.
    zonnecel.layer[2].material.Na.gradedOn = 1;
    zonnecel.layer[2].material.Na.law = 1;
    zonnecel.layer[2].material.Na.left = 1e14;
    zonnecel.layer[2].material.Na.right = 3e15;
    // The grading was written straight into the committed device, past the editors, so the cell
    // panel is prepared again from it before the dialog is used.
    prepare_celldef_panel(zonnecel);
    const std::string before = Text(Save("before.def"));
    const std::string name = zonnecel.layer[0].name;

    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_INVERT); });
    // After one inversion the third layer is the first and its profile is mirrored: Na ran from
    // 1e14 to 3e15, so its left value is now 3e15. Checking halfway matters, as an Invert that did
    // nothing would also give the same file twice.
    Then([name] {
        EXPECT_EQ(current_cell.layer[2].name, name);
        EXPECT_EQ(current_cell.layer[0].material.Na.left, 3e15);
        Press(PanelHandle(PanelId::cell), PANEL_CELL_INVERT);
    });
    Then([] { Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT); });
    RunCellDialog();
    const std::string after = Text(Save("after.def"));
    // The whole file is compared apart from its dated lines, so the remarks and numerical settings
    // must survive the two inversions too.
    EXPECT_EQ(Undated(after), Undated(before));
    // Guards against two empty or nearly empty files counting as equal.
    ASSERT_GT(before.size(), 1000u);
}

TEST_F(CellEditor, LayerMenuRefusesInPlainWordsAndSplitsThroughItsDialog)
{
    CreateNewProblem(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
    AddLayer(0, kLayers[2]);
    Then([] { RightClick(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1); });
    Then([] {
        // The menu entry itself gives the reason for the refusal and is dimmed. Splitting is still
        // offered, since it needs no second layer.
        EXPECT_EQ(Label(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_REMOVE), "cannot delete unique layer");
        EXPECT_EQ(Dimmed(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_REMOVE), 1);
        EXPECT_EQ(Dimmed(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_SPLIT), 0);
        Press(PanelHandle(PanelId::editmenu), PANEL_EDITMENU_SPLIT);
    });
    Then([] {
        // The split dialog: a left part of 0.5 um of 2.5 um.
        EXPECT_DOUBLE_EQ(D(PanelHandle(PanelId::split), PANEL_SPLIT_TOTAL), 2.5);
        // Typing one field updates the others: of 2.5 um, a left part of 0.5 um leaves 2.0 um on
        // the right, is 500 nm, and makes the right fraction 2.0 / 2.5 = 0.8.
        Type(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTUM, 0.5);
        EXPECT_DOUBLE_EQ(D(PanelHandle(PanelId::split), PANEL_SPLIT_RIGHTUM), 2.0);
        EXPECT_DOUBLE_EQ(D(PanelHandle(PanelId::split), PANEL_SPLIT_LEFTNM), 500.0);
        EXPECT_DOUBLE_EQ(D(PanelHandle(PanelId::split), PANEL_SPLIT_RIGHTFRACTION), 0.8);
        Press(PanelHandle(PanelId::split), PANEL_SPLIT_OK);
    });
    Then([] {
        // Back in the cell dialog the split is in the edit copy alone. Two layers are present, so
        // the third button is now the one that adds a layer.
        EXPECT_EQ(current_cell.numberOfLayers, 2);
        EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER1), "absorber left");
        EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER3), "add layer");
        Press(PanelHandle(PanelId::cell), PANEL_CELL_ACCEPT);
    });
    RunCellDialog();
    ASSERT_EQ(zonnecel.numberOfLayers, 2);
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.thickness, 0.5);
    EXPECT_DOUBLE_EQ(zonnecel.layer[1].material.thickness, 2.0);

    // A new layer cancelled leaves the count and the "add layer" button.
    Then([] { Click(PanelHandle(PanelId::cell), PANEL_CELL_LAYER3); });
    Then([] {
        EXPECT_EQ(Label(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_ACCEPT), "Add");
        std::string name;
        GetCtrlVal(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_NAME, &name);
        // The proposed name counts from 1: with two layers present the new one is "layer 3",
        // although its index is 2.
        EXPECT_EQ(name, "layer 3");
        Press(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_CANCEL);
    });
    Then([] {
        EXPECT_EQ(current_cell.numberOfLayers, 2);
        EXPECT_EQ(Label(PanelHandle(PanelId::cell), PANEL_CELL_LAYER3), "add layer");
        Press(PanelHandle(PanelId::cell), PANEL_CELL_CANCEL);
    });
    RunCellDialog();
}

TEST_F(CellEditor, ThicknessIsShownInAUnitThatSuitsIt)
{
    struct Case {
        double thickness, unit;   // um; unit chosen by the user, 0 for the automatic one
        // factor is the um per shown unit, so shown times factor gives the thickness back: 5.0 *
        // 0.001 = 0.005 um.
        double shown, factor;
        // precision is the number of decimals displayed; magenta is 1 when the unit is not the um,
        // which the colour of the number points out to the user.
        int precision, magenta;
    };
    const Case cases[] = {
        {0.005, 0, 5.0, 0.001, 2, 1},
        {2.0, 0, 2.0, 1.0, 3, 0},
        {2000.0, 0, 2.0, 1000.0, 3, 1},
        {0.005, 1e-4, 50.0, 1e-4, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.thickness);
        // The layer is made anew for each case, so that a unit chosen in one case cannot carry
        // over to the next.
        FreshLayer(current_layer, 0);
        current_layer.material.thickness = c.thickness;
        prepare_layerdef_panel(current_layer, 0);
        // Preparing the panel picks the automatic unit, so the user's choice has to come after it.
        // In the last case this turns 5 nm into 50 units of 1e-4 um.
        if (c.unit > 0) SimulateCommit(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESSUNIT, c.unit);
        EXPECT_NEAR(D(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS), c.shown, 1e-9 * c.shown);
        EXPECT_DOUBLE_EQ(D(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESSUNIT), c.factor);
        int precision = 0, colour = 0;
        GetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, CtrlAttr::Precision, &precision);
        GetCtrlAttribute(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, CtrlAttr::TextColor, &colour);
        EXPECT_EQ(precision, c.precision);
        EXPECT_EQ(colour, c.magenta ? 0xFF00FF : 0);
        double back = 0;
        // Reads the number and the unit back from the panel and multiplies them again, so
        // whichever unit is displayed, the result has to be the thickness in um that went in.
        GetThicknessFromInterface(PanelHandle(PanelId::layerdef), PANEL_LAYERDEF_THICKNESS, PANEL_LAYERDEF_THICKNESSUNIT, &back);
        EXPECT_NEAR(back, c.thickness, 1e-12 * c.thickness);
    }
}

}  // namespace
