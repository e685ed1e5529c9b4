// The interface editor's panel and the interface-defect editor: add, edit, duplicate and remove
// the defects of an interface, with their summaries.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/sweepcounts.h"
#include "editors/defecteditor.h"
#include "editors/editors.h"
#include "editors/navigation.h"
#include "editors/structureops.h"
#include "model/conversion.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/globals.h"
#include "model/quantities.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/panelhandles.h"
#include "app/numpanels.h"

namespace {

// The defect that a control of the interface panel stands for (its summary or its button), or -1.
int DefectOfControl(int control)
{
    switch (control) {
    case PANEL_IF_DEFECT1:
    case PANEL_IF_EDITDEFECT1: return 0;
    case PANEL_IF_DEFECT2:
    case PANEL_IF_EDITDEFECT2: return 1;
    case PANEL_IF_DEFECT3:
    case PANEL_IF_EDITDEFECT3: return 2;
    default: return -1;
    }
}

// Expects a defect number from 0 to 2. Anything other than 0 or 1 yields the third button, so a
// caller has to rule out other numbers first.
int EditButton(int defect)
{
    return defect == 0 ? PANEL_IF_EDITDEFECT1 : defect == 1 ? PANEL_IF_EDITDEFECT2 : PANEL_IF_EDITDEFECT3;
}

// Codes 4 to 9 have their own wording; every other code, also one that is not known here, reads as
// "above highest EV".
const char* ReferenceText(int reference)
{
    switch (reference) {
    case 4: return "below lowest EC";
    case 5: return "above Ei left";
    case 6: return "above Ei right";
    case 7: return "above EV left";
    case 8: return "above EV right";
    case 9: return "above middle of IF gap";
    default: return "above highest EV";
    }
}

// Reads an integer control of the open defect editor. The zero start value is what the caller gets
// if the read stores nothing.
int I(int control)
{
    int v = 0;
    GetCtrlVal(PanelHandle(PanelId::defectdef2), control, &v);
    return v;
}

double D(int control)
{
    double v = 0.0;
    GetCtrlVal(PanelHandle(PanelId::defectdef2), control, &v);
    return v;
}

// Runs a nested event loop until one of the three menu buttons is used; other events are passed
// over. A negative result from GetUserEvent ends the wait with 0, which the caller treats as
// neither duplicate nor remove.
int WaitForMenu2()
{
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p == PanelHandle(PanelId::editmenu2) &&
            (c == PANEL_EDITMENU2_CLOSE || c == PANEL_EDITMENU2_DUPLICATE || c == PANEL_EDITMENU2_REMOVE))
            return c;
    }
}

// Same kind of loop for the defect editor. On a negative event result it returns 0, which is not
// the accept button, so the caller still releases the panel but takes over none of the typed
// values.
int WaitForIFDefectEnd()
{
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p == PanelHandle(PanelId::defectdef2) && (c == PANEL_DEFECTDEF2_ACCEPT || c == PANEL_DEFECTDEF2_CANCEL)) return c;
    }
}

// A number outside the range of its quantity is refused: the defect keeps the value it had. The
// left-side cross sections are typed in the same field as the right-side ones, whose rows report.
void KeepValuesInRange(InterfaceRecombinationParameters& x, const InterfaceRecombinationParameters& before)
{
    // Each quantity is judged on its own: if only the typed Et is refused, Et goes back to its old
    // value and the other typed numbers stay.
    for (const DeviceQuantity& q : DeviceQuantities()) {
        double* v = QuantityNumber(x, q);
        // A null pointer means this quantity has no number in an interface defect, so there is
        // nothing to check.
        if (v == nullptr) continue;
        const std::optional<std::string> refusal = QuantityRefusal(q, *v, x.energy);
        if (!refusal) continue;
        // A quantity without a script key is put back without a message; this is how a left-side
        // cross section avoids reporting the same typed number twice.
        if (q.scriptKey != nullptr)
            ReportInputRefused("Interface defect parameters", *refusal + ": the defect keeps its value.");
        *v = *QuantityNumber(before, q);
        // A width refused for a distribution keeps the distribution it had, which suits it.
        if (q.widthOfDistribution) x.energy.distribution = before.energy.distribution;
    }
}

}  // namespace

// Also called directly by prepare_interfacedef_panel, so it must take its state from the panel and
// not from its arguments. The masses can be edited only while tunnelling is on.
int SwitchIntrabandTunneling(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || PanelHandle(PanelId::ifac) <= 0) return 0;
    int on = 0;
    GetCtrlVal(PanelHandle(PanelId::ifac), PANEL_IF_TUNNELLING, &on);
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_ELECTRONMASS, CtrlAttr::Dimmed, on ? 0 : 1);
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_HOLEMASS, CtrlAttr::Dimmed, on ? 0 : 1);
    ConvergenceParameters& c = parameterset1.conv;
    if (on) {
        // Switching on grants the global permission as well; switching off leaves that permission
        // as it is, since other interfaces share it. In applyTunnelPaths, on turns 1 into 2 and
        // off turns 0 into 2; the other values stay, so 2 is never changed here.
        c.Tunnelintraband_allowed = 1;
        if (c.applyTunnelPaths == 1) c.applyTunnelPaths = 2;
    } else if (c.applyTunnelPaths == 0) {
        c.applyTunnelPaths = 2;
    }
    DimUndimAllowedTunnelPaths(c.applyTunnelPaths);
    return 0;
}

// The counterpart of SwitchIntrabandTunneling for tunnelling to the defect, with its own
// permission flag but the same applyTunnelPaths. It reacts to a value change and not to a commit,
// so a direct call has to pass EVENT_VAL_CHANGED or nothing happens.
int IFTunnelingToTraps(int, int, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED || PanelHandle(PanelId::defectdef2) <= 0) return 0;
    const int on = I(PANEL_DEFECTDEF2_TUNNELLING);
    SetCtrlAttribute(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_ELECTRONMASS, CtrlAttr::Dimmed, on ? 0 : 1);
    SetCtrlAttribute(PanelHandle(PanelId::defectdef2), PANEL_DEFECTDEF2_HOLEMASS, CtrlAttr::Dimmed, on ? 0 : 1);
    ConvergenceParameters& c = parameterset1.conv;
    if (on) {
        c.Tunneliface_allowed = 1;
        if (c.applyTunnelPaths == 1) c.applyTunnelPaths = 2;
    } else if (c.applyTunnelPaths == 0) {
        c.applyTunnelPaths = 2;
    }
    DimUndimAllowedTunnelPaths(c.applyTunnelPaths);
    return 0;
}

// A single level has no characteristic energy and no separate peak density, so Ekar is dimmed and
// the peak field hidden.
int IFEnergyDistrCallBack(int, int, int event, void*, int, int)
{
    if (event != EVENT_VAL_CHANGED || PanelHandle(PanelId::defectdef2) <= 0) return 0;
    const int p = PanelHandle(PanelId::defectdef2);
    const int single = I(PANEL_DEFECTDEF2_DISTRIBUTION) == ENERGYDISTR_SINGLE ? 1 : 0;
    SetCtrlAttribute(p, PANEL_DEFECTDEF2_EKAR, CtrlAttr::Dimmed, single);
    SetCtrlAttribute(p, PANEL_DEFECTDEF2_NPEAK, CtrlAttr::Visible, single ? 0 : 1);
    // Naming the total as the changed field keeps the total and recomputes the peak for the new
    // distribution.
    NiPeak_Total(p, PANEL_DEFECTDEF2_NTOTAL, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

// Keeps peak = total * ratio, where the ratio follows from the distribution and Ekar on the panel.
// With a ratio of 5, a total of 1e10 gives a peak of 5e10, and typing a peak of 5e10 gives back
// 1e10. Only an edit of the peak changes the total; a new Ekar keeps the total and moves the peak.
int NiPeak_Total(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || PanelHandle(PanelId::defectdef2) <= 0) return 0;
    const int p = PanelHandle(PanelId::defectdef2);
    // This callback takes the place of the one that the panel file binds to the density fields, so
    // the arrow step has to be called from here. Ekar needs no such step.
    if (control == PANEL_DEFECTDEF2_NTOTAL || control == PANEL_DEFECTDEF2_NPEAK)
        LogarithmicIncrement(panel, control, EVENT_COMMIT, nullptr, 0, 0);
    const double ratio = PeakToTotal(I(PANEL_DEFECTDEF2_DISTRIBUTION), D(PANEL_DEFECTDEF2_EKAR));
    if (control == PANEL_DEFECTDEF2_NPEAK) SetCtrlVal(p, PANEL_DEFECTDEF2_NTOTAL, D(PANEL_DEFECTDEF2_NPEAK) / ratio);
    else SetCtrlVal(p, PANEL_DEFECTDEF2_NPEAK, D(PANEL_DEFECTDEF2_NTOTAL) * ratio);
    return 0;
}

// Writes the summary of slot d of interface k and sets its edit button. Slots fill without gaps,
// so only the first empty one can be added to: with one defect, slot 0 shows its data, slot 1
// offers "add defect 2 ..." and slot 2 is dimmed.
void update_interface_defect_text(const InterfaceParameters& f, int d, int k, int panel)
{
    const int box = interface_defect_control(d);
    if (box < 0 || panel <= 0) return;
    const int n = std::clamp(f.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
    // Nonzero while this defect is already being edited; it then dims both the box and the button,
    // so that the same defect is not opened twice.
    const int open = isInterfaceDefectOnStack(d, k);
    if (d >= n) {
        ResetTextBox(panel, box, Fmt("Defect %i\n\nnone", d + 1));
        SetCtrlAttribute(panel, box, CtrlAttr::Dimmed, d > n ? 1 : open);
        SetCtrlAttribute(panel, EditButton(d), CtrlAttr::Dimmed, d > n ? 1 : open);
        SetCtrlAttribute(panel, EditButton(d), CtrlAttr::LabelText, Fmt("add defect %i ...", d + 1));
        return;
    }
    const InterfaceRecombinationParameters& x = f.ifdefect[static_cast<std::size_t>(d)];
    // The type and the distribution index string tables below, so they are held inside the tables
    // even if the record contains another number.
    const int type = std::clamp(x.type, 0, NDEFECTTYPE - 1);
    const int distr = std::clamp(x.energy.distribution, 0, NENERGYDISTRTYPE - 1);
    std::string text = Fmt("Defect %i\n", d + 1);
    text += Fmt("\nchargetype: %s", defectTypeStrings[static_cast<std::size_t>(type)]);
    text += "\nconcentration: " + (distr == ENERGYDISTR_SINGLE
                                       ? Fmt("N = %f[w8p2e2] /cm^2", x.N)
                                       : Fmt("N(total) = %f[w8p2e2] /cm^2 eV, N(peak) = %f[w8p2e2] /cm^2 eV", x.Ntot, x.N));
    text += "\nenergydistribution: " + std::string(energyDistrTypeStrings[static_cast<std::size_t>(distr)]) + "; " +
            (distr == ENERGYDISTR_SINGLE
                 ? Fmt("Et = %f[w4p2] eV %s", x.energy.Et, ReferenceText(x.energy.energyReference))
                 : Fmt("Et = %f[w4p2] eV %s; Ekar = %f[w4p2] eV", x.energy.Et, ReferenceText(x.energy.energyReference),
                       x.energy.Ekar));
    // Capture velocities of this defect alone, with the thermal velocities of the layers on each side.
    double vnLeftLayer = 0.0, vnRightLayer = 0.0, vpLeftLayer = 0.0, vpRightLayer = 0.0;
    // Interface k lies between layers k and k + 1. If either is outside the layer array, the
    // velocities stay 0 and the summary shows capture velocities of 0.
    if (k >= 0 && k + 1 < MAX_LAYERS) {
        vnLeftLayer = zonnecel.layer[k].material.v_th_n.valueB;
        vpLeftLayer = zonnecel.layer[k].material.v_th_p.valueB;
        vnRightLayer = zonnecel.layer[k + 1].material.v_th_n.valueA;
        vpRightLayer = zonnecel.layer[k + 1].material.v_th_p.valueA;
    }
    // Velocity is density times cross section times thermal velocity: 1e10 /cm^2 * 1e-15 cm^2 *
    // 1e7 cm/s gives 100 cm/s. The total density is used and not the peak, so a distributed defect
    // counts in full.
    const double Nt = x.Ntot;
    text += "\nthis defect only, if active: " + Fmt("Sn(right) = %f[w8p1e2] cm/s", Nt * x.sigma_nright * vnLeftLayer) +
            ", " + Fmt("Sn(left) = %f[w8p1e2] cm/s", Nt * x.sigma_nleft * vnRightLayer);
    text += "\nthis defect only, if active: " + Fmt("Sp(right) = %f[w8p1e2] cm/s", Nt * x.sigma_pright * vpLeftLayer) +
            ", " + Fmt("Sp(left) = %f[w8p1e2] cm/s", Nt * x.sigma_pleft * vpRightLayer);
    ResetTextBox(panel, box, text);
    SetCtrlAttribute(panel, box, CtrlAttr::Dimmed, open);
    SetCtrlAttribute(panel, EditButton(d), CtrlAttr::Dimmed, open);
    SetCtrlAttribute(panel, EditButton(d), CtrlAttr::LabelText, Fmt("edit defect %i ...", d + 1));
}

// Fills the panel from two sources: the name and the defects come from f, the tunnelling settings
// from current_interface. The caller must have both describe the same interface.
void prepare_interfacedef_panel(InterfaceParameters& f, int index)
{
    if (PanelHandle(PanelId::ifac) <= 0) return;
    const int p = PanelHandle(PanelId::ifac);
    SetCtrlVal(p, PANEL_IF_NAME, f.interfacename);
    // Index 0 gives "INTERFACE 1/2". DefInterfaceDefect reads the first number back from this
    // title to learn which interface is shown, so no other digits may come before it.
    SetCtrlVal(p, PANEL_IF_TITLE, Fmt("INTERFACE %i/%i", index + 1, index + 2));
    SetCtrlAttribute(p, PANEL_IF_TITLE, CtrlAttr::LabelText, Fmt("INTERFACE %i/%i", index + 1, index + 2));
    // Must come before the call of SwitchIntrabandTunneling below: that call grants the permission
    // whenever the box is on, so a leftover 1 would undo a global setting of 0.
    if (parameterset1.conv.Tunnelintraband_allowed == 0) current_interface.intrabandTunneling = 0;
    SetCtrlVal(p, PANEL_IF_TUNNELLING, current_interface.intrabandTunneling);
    SetCtrlVal(p, PANEL_IF_ELECTRONMASS, current_interface.relativeElectronMass);
    SetCtrlVal(p, PANEL_IF_HOLEMASS, current_interface.relativeHoleMass);
    SwitchIntrabandTunneling(p, PANEL_IF_TUNNELLING, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlAttribute(p, PANEL_IF_ACCEPT, CtrlAttr::LabelText, f.numberOfDefects == 0 ? "add" : "accept");
    // Empty slots are refreshed too, because their buttons have to change between "add" and "edit"
    // and may need dimming.
    for (int k = 0; k < MAX_INTERFACE_DEFECTS; ++k) update_interface_defect_text(f, k, index, p);
}

void prepare_ifrdef_panel(InterfaceRecombinationParameters& x)
{
    if (PanelHandle(PanelId::defectdef2) <= 0) return;
    const int p = PanelHandle(PanelId::defectdef2);
    SetCtrlVal(p, PANEL_DEFECTDEF2_TYPE, x.type);
    SetCtrlVal(p, PANEL_DEFECTDEF2_SIGMAN, x.sigma_nright);
    SetCtrlVal(p, PANEL_DEFECTDEF2_SIGMAP, x.sigma_pright);
    SetCtrlVal(p, PANEL_DEFECTDEF2_DISTRIBUTION, x.energy.distribution);
    SetCtrlVal(p, PANEL_DEFECTDEF2_REFERENCE, x.energy.energyReference);
    SetCtrlVal(p, PANEL_DEFECTDEF2_ET, x.energy.Et);
    SetCtrlVal(p, PANEL_DEFECTDEF2_EKAR, x.energy.Ekar);
    SetCtrlVal(p, PANEL_DEFECTDEF2_NTOTAL, x.Ntot);
    SetCtrlVal(p, PANEL_DEFECTDEF2_NPEAK, x.N);
    // Cleared before IFTunnelingToTraps runs, since with the box on it would set
    // Tunneliface_allowed back to 1.
    if (parameterset1.conv.Tunneliface_allowed == 0) x.tunnelingToTrap = 0;
    SetCtrlVal(p, PANEL_DEFECTDEF2_TUNNELLING, x.tunnelingToTrap);
    SetCtrlVal(p, PANEL_DEFECTDEF2_ELECTRONMASS, x.relativeElectronMass);
    SetCtrlVal(p, PANEL_DEFECTDEF2_HOLEMASS, x.relativeHoleMass);
    IFTunnelingToTraps(p, PANEL_DEFECTDEF2_TUNNELLING, EVENT_VAL_CHANGED, nullptr, 0, 0);
    // The density fields keep peak and total in step; the panel file binds them to the arrow step only.
    InstallCtrlCallback(p, PANEL_DEFECTDEF2_DISTRIBUTION, IFEnergyDistrCallBack, nullptr);
    for (int c : {PANEL_DEFECTDEF2_EKAR, PANEL_DEFECTDEF2_NTOTAL, PANEL_DEFECTDEF2_NPEAK})
        InstallCtrlCallback(p, c, NiPeak_Total, nullptr);
    // Called by hand to bring dimming and visibility in line with the loaded distribution. It goes
    // on to NiPeak_Total, so the peak finally shown is derived from the total and replaces the
    // stored N written above.
    IFEnergyDistrCallBack(p, PANEL_DEFECTDEF2_DISTRIBUTION, EVENT_VAL_CHANGED, nullptr, 0, 0);
    std::string title = Fmt("Defect %i of %s interface", x.defectnumber + 1, current_interface.interfacename);
    if (title.size() > 65) title.resize(65);
    SetCtrlVal(p, PANEL_DEFECTDEF2_TITLE, title);
    SetCtrlAttribute(p, PANEL_DEFECTDEF2_TITLE, CtrlAttr::LabelText, title);
    // A number below the defect count is an existing defect; one equal to the count is the free
    // slot of a new defect. Thus with two defects, number 1 shows "accept" and number 2 shows
    // "add".
    if (x.defectnumber < current_interface.numberOfDefects) {
        SetCtrlAttribute(p, PANEL_DEFECTDEF2_ACCEPT, CtrlAttr::LabelText, "accept");
    } else {
        SetCtrlAttribute(p, PANEL_DEFECTDEF2_ACCEPT, CtrlAttr::LabelText, "add");
        InitialiseInterfaceRecombinationParameters(editBuffers.current_ifdefect, x.interfacenumber, x.defectnumber);
        InterfaceRecombinationParameters1_to_2(editBuffers.current_ifdefect);
    }
}

int DefInterfaceDefect(int panel, int control, int event, void*, int, int)
{
    if (panel != PanelHandle(PanelId::ifac)) return 1;
    if (event != EVENT_LEFT_CLICK && event != EVENT_RIGHT_CLICK && event != EVENT_COMMIT) return 1;
    // The front end delivers a click on a button as its commit: a commit acts as a left click.
    const bool right = event == EVENT_RIGHT_CLICK;
    // Clicks on other controls of the panel are left alone.
    const int d = DefectOfControl(control);
    if (d < 0) return 1;
    // Both numbers index fixed arrays further down, so they are clamped before use.
    int k = std::clamp(current_interface.interfacenumber, 0, MAX_INTERFACES - 1);
    const int n = std::clamp(current_interface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
    // The editor works on this copy. Its interface and defect numbers are set from the click,
    // because they are read back after the wait to find the slot the result belongs to.
    editBuffers.current_ifdefect = current_interface.ifdefect[static_cast<std::size_t>(d)];
    editBuffers.current_ifdefect.interfacenumber = k;
    editBuffers.current_ifdefect.defectnumber = d;

    // A right click opens the menu only on an existing defect; on an empty slot it just refreshes
    // the summaries.
    if (right && d < n) {
        SetCtrlAttribute(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_REMOVE, CtrlAttr::LabelText,
                         Fmt("Remove IF defect %i[w2]", d + 1));
        // Duplicating needs a free slot, so a full interface gets a dimmed entry whose label gives
        // the reason.
        const bool room = n < MAX_INTERFACE_DEFECTS;
        SetCtrlAttribute(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_DUPLICATE, CtrlAttr::LabelText,
                         room ? Fmt("Duplicate IF defect %i[w2]", d + 1) : std::string("No space for duplicating a defect"));
        // Moving defects under an open defect editor would let it accept into the wrong slot.
        const bool editorOpen = editorSession.bluebuttoninterface == 1;
        SetCtrlAttribute(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_DUPLICATE, CtrlAttr::Dimmed, room && !editorOpen ? 0 : 1);
        SetCtrlAttribute(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_REMOVE, CtrlAttr::Dimmed, editorOpen ? 1 : 0);
        InstallPopup(PanelHandle(PanelId::editmenu2));
        const int choice = WaitForMenu2();
        RemovePopup(PanelHandle(PanelId::editmenu2));
        // The menu panel outlives this popup, so the dimming set for an open editor is taken off
        // again.
        SetCtrlAttribute(PanelHandle(PanelId::editmenu2), PANEL_EDITMENU2_REMOVE, CtrlAttr::Dimmed, 0);
        if (choice == PANEL_EDITMENU2_DUPLICATE)
            duplicate_defect_in_interface(current_interface, d, &editBuffers.current_ifdefects);
        if (choice == PANEL_EDITMENU2_REMOVE)
            remove_defect_from_interface(current_interface, d, &editBuffers.current_ifdefects);
        // The working copy goes back into the list of interfaces only if the menu changed it;
        // closing the menu stores nothing.
        if (choice == PANEL_EDITMENU2_DUPLICATE || choice == PANEL_EDITMENU2_REMOVE)
            current_interfaces[static_cast<std::size_t>(k)] = current_interface;
    } else if (!right && d <= n) {
        AssignActiveIFDefectPanel(k, d);
        const int ending = WaitForIFDefectEnd();
        // Other events can be handled during the wait, so interface and slot are taken from the
        // edit buffer and not from the values found before it. The clamps keep both usable as
        // array indices.
        k = std::clamp(editBuffers.current_ifdefect.interfacenumber, 0, MAX_INTERFACES - 1);
        const int slot = std::clamp(editBuffers.current_ifdefect.defectnumber, 0, MAX_INTERFACE_DEFECTS - 1);
        InterfaceRecombinationParameters& x = current_interface.ifdefect[static_cast<std::size_t>(slot)];
        // Starting from the buffer gives every field without a control on the panel its buffered
        // value; the controls overwrite the rest on accept.
        x = editBuffers.current_ifdefect;
        UnAssignActiveIFDefectPanel(k, slot);
        if (ending == PANEL_DEFECTDEF2_ACCEPT) {
            x.type = I(PANEL_DEFECTDEF2_TYPE);
            // The panel has one cross section per carrier, so the typed number goes to both the
            // right and the left side.
            x.sigma_nright = x.sigma_nleft = D(PANEL_DEFECTDEF2_SIGMAN);
            x.sigma_pright = x.sigma_pleft = D(PANEL_DEFECTDEF2_SIGMAP);
            x.energy.distribution = I(PANEL_DEFECTDEF2_DISTRIBUTION);
            x.energy.energyReference = I(PANEL_DEFECTDEF2_REFERENCE);
            x.energy.Et = D(PANEL_DEFECTDEF2_ET);
            x.energy.Ekar = D(PANEL_DEFECTDEF2_EKAR);
            x.Ntot = D(PANEL_DEFECTDEF2_NTOTAL);
            x.N = D(PANEL_DEFECTDEF2_NPEAK);
            x.tunnelingToTrap = I(PANEL_DEFECTDEF2_TUNNELLING);
            x.relativeElectronMass = D(PANEL_DEFECTDEF2_ELECTRONMASS);
            x.relativeHoleMass = D(PANEL_DEFECTDEF2_HOLEMASS);
            // Runs after all fields are read, because the check of a number also looks at the
            // energy settings. The edit buffer still holds the values from before the accept and
            // serves as the fallback.
            KeepValuesInRange(x, editBuffers.current_ifdefect);
            // True only for a newly added defect: with one defect, accepting slot 1 makes the
            // count 2, while accepting slot 0 leaves it at 1. A cancelled addition does not get
            // here, so it is not counted.
            if (slot == current_interface.numberOfDefects) ++current_interface.numberOfDefects;
            current_interfaces[static_cast<std::size_t>(k)] = current_interface;
        }
    }
    std::string title;
    GetCtrlVal(PanelHandle(PanelId::ifac), PANEL_IF_TITLE, &title);
    // The interface the live panel shows: the first number of its title.
    int shown = 0;
    // For "INTERFACE 2/3" atoi stops at the slash and yields 2, which stands for interface index
    // 1. Without a digit, shown stays 0 and matches no index, so nothing is redrawn.
    const std::size_t digit = title.find_first_of("0123456789");
    if (digit != std::string::npos) shown = std::atoi(title.c_str() + digit);
    for (int m = 0; m < MAX_INTERFACE_DEFECTS; ++m) {
        // Redraws only if the panel still shows interface k; otherwise the summaries would
        // describe another interface than the title.
        if (shown - 1 == k) update_interface_defect_text(current_interface, m, k, PanelHandle(PanelId::ifac));
    }
    // The count may have changed through the menu or the editor, so the button label is set again.
    SetCtrlAttribute(PanelHandle(PanelId::ifac), PANEL_IF_ACCEPT, CtrlAttr::LabelText,
                     current_interface.numberOfDefects == 0 ? "add" : "accept");
    editorSession.activeinputpanelhandle = SetActiveInputPanel(0, 0);
    return 1;
}
