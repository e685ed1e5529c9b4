// The contact editor: a popup on a copy of one contact of the edit copy, with the flat-band
// work function, surface recombination, tunnelling to the contact and an optical filter.
#include <algorithm>
#include <string>

#include "editors/editors.h"
#include "editors/navigation.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/quantities.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "problemfile/contactupdate.h"
#include "problemfile/editgrading.h"
#include "problemfile/profileline.h"
#include "problemfile/sectionwords.h"
#include "results/panelhandles.h"
#include "app/numpanels.h"

namespace {

// Reads an integer control of the contact popup. The result starts at 0, so a read that stores
// nothing gives 0, which the callbacks below take as switched off.
int I(int control)
{
    int v = 0;
    GetCtrlVal(PanelHandle(PanelId::contact), control, &v);
    return v;
}

double D(int control)
{
    double v = 0.0;
    GetCtrlVal(PanelHandle(PanelId::contact), control, &v);
    return v;
}

// The contact the popup edits: set where it opens, read by its callbacks (its title only says it).
bool editsLeftContact = true;

// Runs the popup as a modal loop: events from other panels or controls are dropped until OK or
// Cancel arrives. A negative answer from GetUserEvent gives 0, and since EditContact accepts
// PANEL_CONTACT_OK alone, that ends like a cancel.
int WaitForContactEnd()
{
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) return 0;
        if (p == PanelHandle(PanelId::contact) && (c == PANEL_CONTACT_OK || c == PANEL_CONTACT_CANCEL)) return c;
    }
}

}  // namespace

// Runs as the callback of the tunnelling switch and is also called directly by EditContact to lay
// out a freshly filled popup. It reads the switch from the panel, so the control must be set
// before the call.
int SwitchContactTunneling(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT || PanelHandle(PanelId::contact) <= 0) return 0;
    const int on = I(PANEL_CONTACT_TUNNELLING);
    SetCtrlAttribute(PanelHandle(PanelId::contact), PANEL_CONTACT_HOLEMASS, CtrlAttr::Dimmed, on ? 0 : 1);
    SetCtrlAttribute(PanelHandle(PanelId::contact), PANEL_CONTACT_ELECTRONMASS, CtrlAttr::Dimmed, on ? 0 : 1);
    // These are the global convergence settings, not the contact. Switched on, applyTunnelPaths
    // goes from 1 to 2 while 0 and 2 stay; switched off, it goes from 0 to 2 while 1 and 2 stay.
    ConvergenceParameters& c = parameterset1.conv;
    if (on) {
        c.Tunnelcontact_allowed = 1;
        if (c.applyTunnelPaths == 1) c.applyTunnelPaths = 2;
    } else if (c.applyTunnelPaths == 0) {
        c.applyTunnelPaths = 2;
    }
    DimUndimAllowedTunnelPaths(c.applyTunnelPaths);
    return 0;
}

// Passes the popup's flat-band fields through the check against the adjacent layer and shows the
// outcome. It works straight on the contact in current_cell, not on EditContact's local copy,
// which is why EditContact keeps an original to put back on cancel.
int Toggleflatband(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int n = std::clamp(current_cell.numberOfLayers, 0, MAX_LAYERS);
    if (n == 0) return 0;
    const bool left = editsLeftContact;
    ContactParameters& contact = left ? current_cell.leftContact : current_cell.rightContact;
    // The left contact touches layer 0 and the right one the last layer, index n - 1: with 3
    // layers that is layer 2. The return above for n == 0 keeps this index from becoming -1.
    LayerParameters& layer = left ? current_cell.layer[0] : current_cell.layer[n - 1];
    contact.flatband = I(PANEL_CONTACT_FLATBAND);
    contact.Fi_m = D(PANEL_CONTACT_WORKFUNCTION);
    contact.barrier = D(PANEL_CONTACT_BANDBARRIER);
    contact.bandbending = D(PANEL_CONTACT_FERMIBARRIER);
    // The side goes in as -1 for left and +1 for right. The contact must already hold the panel's
    // numbers here, because the three fields are written back from it below.
    CheckContactsWithActualLayerParameters(left ? -1 : +1, contact, layer, control);
    // With flat band on, the three energies are not typed by the user, so their fields are dimmed
    // and the recalculate switch appears. Otherwise the fields are open and that switch is hidden.
    const int flat = contact.flatband != 0;
    for (int c : {PANEL_CONTACT_WORKFUNCTION, PANEL_CONTACT_BANDBARRIER, PANEL_CONTACT_FERMIBARRIER})
        SetCtrlAttribute(PanelHandle(PanelId::contact), c, CtrlAttr::Dimmed, flat ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::contact), PANEL_CONTACT_RECALCULATE, CtrlAttr::Visible, flat ? 1 : 0);
    SetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_WORKFUNCTION, contact.Fi_m);
    SetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_BANDBARRIER, contact.barrier);
    SetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_FERMIBARRIER, contact.bandbending);
    return 0;
}

// Derives the dimming of six controls from two switches. Filter on with a fixed value opens the
// value and its complement and dims the file and browse controls; filter on with a file does the
// reverse; filter off dims all six.
int Togglefilter(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const bool on = I(PANEL_CONTACT_FILTER) != 0;
    const bool byValue = I(PANEL_CONTACT_FILTERFROMVALUE) != 0;
    const auto dim = [](int c, bool d) { SetCtrlAttribute(PanelHandle(PanelId::contact), c, CtrlAttr::Dimmed, d ? 1 : 0); };
    dim(PANEL_CONTACT_FILTERTRANSMISSION, !on);
    dim(PANEL_CONTACT_FILTERFROMVALUE, !on);
    dim(PANEL_CONTACT_FILTERBROWSE, !on || byValue);
    dim(PANEL_CONTACT_FILTERFILE, !on || byValue);
    dim(PANEL_CONTACT_FILTERVALUE, !on || !byValue);
    dim(PANEL_CONTACT_FILTERCOMPLEMENT, !on || !byValue);
    return 0;
}

// Keeps the filter value and its complement adding up to 1, whichever of the two was typed: a
// value of 0.1 puts 0.9 in the other field, and the reverse.
int ChangeReflectionAtContact(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    if (control == PANEL_CONTACT_FILTERVALUE)
        SetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERCOMPLEMENT, 1.0 - D(PANEL_CONTACT_FILTERVALUE));
    else if (control == PANEL_CONTACT_FILTERCOMPLEMENT)
        SetCtrlVal(PanelHandle(PanelId::contact), PANEL_CONTACT_FILTERVALUE, 1.0 - D(PANEL_CONTACT_FILTERCOMPLEMENT));
    return 0;
}

int EditContact(int, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    // Under an editor opened from a layer or interface editor the contacts wait, as the layer buttons do,
    // however the click came.
    if (!CellContactButtonsTakeClicks()) return 0;
    const int n = std::clamp(current_cell.numberOfLayers, 0, MAX_LAYERS);
    if (n == 0) {
        MessagePopup("Warning", "Please define first at least one layer before defining a contact");
        return 0;
    }
    const bool right = control == PANEL_CELL_RIGHTCONTACT;
    // Has to be set before Toggleflatband is called further down, since that callback picks the
    // contact and the layer from it.
    editsLeftContact = !right;
    ContactParameters& target = right ? current_cell.rightContact : current_cell.leftContact;
    // Three views of one contact: target refers into current_cell, original is what a cancel or a
    // refused number goes back to, and copy collects the accepted values until they are stored in
    // one go.
    const ContactParameters original = target;
    ContactParameters copy = target;
    // The illuminated side decides which contact is the front: with illuminatedFrom equal to 1 the
    // right contact is titled Front and the left one Back.
    const bool lightRight = wp.illuminatedFrom == 1;
    SetPanelAttribute(PanelHandle(PanelId::contact), PanelAttr::Title,
                      right ? (lightRight ? "Right Contact (Front)" : "Right Contact (Back)")
                            : (lightRight ? "Left Contact (Back)" : "Left Contact (Front)"));
    // Must come before the switch is shown: SwitchContactTunneling sets Tunnelcontact_allowed to 1
    // when it finds the switch on, so a leftover flag in the contact would turn the setting on
    // again.
    if (parameterset1.conv.Tunnelcontact_allowed == 0) copy.tunnelingToContact = 0;
    const int p = PanelHandle(PanelId::contact);
    SetCtrlVal(p, PANEL_CONTACT_SN, copy.Sn);
    SetCtrlVal(p, PANEL_CONTACT_SP, copy.Sp);
    SetCtrlVal(p, PANEL_CONTACT_TUNNELLING, copy.tunnelingToContact);
    SetCtrlVal(p, PANEL_CONTACT_ELECTRONMASS, copy.relativeElectronMass);
    SetCtrlVal(p, PANEL_CONTACT_HOLEMASS, copy.relativeHoleMass);
    SwitchContactTunneling(p, PANEL_CONTACT_TUNNELLING, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(p, PANEL_CONTACT_FLATBAND, copy.flatband);
    SetCtrlVal(p, PANEL_CONTACT_RECALCULATE, copy.recalculate);
    SetCtrlVal(p, PANEL_CONTACT_WORKFUNCTION, copy.Fi_m);
    SetCtrlVal(p, PANEL_CONTACT_BANDBARRIER, copy.barrier);
    SetCtrlVal(p, PANEL_CONTACT_FERMIBARRIER, copy.bandbending);
    // The layer's left and right values are brought up to date first, because the flat-band check
    // that follows works from this layer.
    RecalculateLeftRightValues(right ? current_cell.layer[n - 1] : current_cell.layer[0], -1);
    // Called only after the flat-band switch and its three numbers are on the panel: it reads them
    // back from there and writes them into target.
    Toggleflatband(p, PANEL_CONTACT_FLATBAND, EVENT_COMMIT, nullptr, 0, 0);
    SetCtrlVal(p, PANEL_CONTACT_FILTER, copy.filterOn);
    SetCtrlVal(p, PANEL_CONTACT_FILTERFROMVALUE, copy.wavelengthIndependent);
    SetCtrlVal(p, PANEL_CONTACT_FILTERVALUE, copy.filterValue);
    SetCtrlVal(p, PANEL_CONTACT_FILTERCOMPLEMENT, 1.0 - copy.filterValue);
    SetCtrlVal(p, PANEL_CONTACT_FILTERTRANSMISSION, copy.filterTransmission);
    SetCtrlVal(p, PANEL_CONTACT_FILTERFILE, copy.filterfile);
    Togglefilter(p, PANEL_CONTACT_FILTER, EVENT_COMMIT, nullptr, 0, 0);

    InstallPopup(p);
    // Blocks until the popup ends, and the callbacks above run meanwhile. The controls are still
    // read after RemovePopup, so the panel must stay loaded.
    const int ending = WaitForContactEnd();
    RemovePopup(p);
    if (ending != PANEL_CONTACT_OK) {
        // The flat-band callback wrote into the edit copy while the popup was open: a cancelled
        // popup leaves the contact exactly as it was.
        target = original;
        return 0;
    }
    copy.Sn = D(PANEL_CONTACT_SN);
    copy.Sp = D(PANEL_CONTACT_SP);
    copy.flatband = I(PANEL_CONTACT_FLATBAND);
    copy.recalculate = I(PANEL_CONTACT_RECALCULATE);
    copy.Fi_m = D(PANEL_CONTACT_WORKFUNCTION);
    copy.barrier = D(PANEL_CONTACT_BANDBARRIER);
    copy.bandbending = D(PANEL_CONTACT_FERMIBARRIER);
    copy.filterOn = I(PANEL_CONTACT_FILTER);
    copy.tunnelingToContact = I(PANEL_CONTACT_TUNNELLING);
    copy.relativeElectronMass = D(PANEL_CONTACT_ELECTRONMASS);
    copy.relativeHoleMass = D(PANEL_CONTACT_HOLEMASS);
    // A number outside the range of its quantity is refused: the contact keeps its value.
    for (const DeviceQuantity& q : DeviceQuantities()) {
        // A null pointer means that this quantity has no number in a contact record, so it is
        // passed over. A refused number is replaced on its own; the other edits of the popup
        // survive.
        double* x = QuantityNumber(copy, q);
        if (x == nullptr) continue;
        if (const std::optional<std::string> refusal = QuantityRefusal(q, *x)) {
            ReportInputRefused("Contact parameters", *refusal + ": the contact keeps its value.");
            *x = *QuantityNumber(original, q);
        }
    }
    // The filter fields are taken from the panel only with the filter on. Switched off, the
    // contact keeps its file, value and mode, so they are there when the filter is switched on
    // again.
    if (copy.filterOn) {
        copy.filterTransmission = I(PANEL_CONTACT_FILTERTRANSMISSION);
        GetCtrlVal(p, PANEL_CONTACT_FILTERFILE, &copy.filterfile);
        copy.wavelengthIndependent = I(PANEL_CONTACT_FILTERFROMVALUE);
        copy.filterValue = D(PANEL_CONTACT_FILTERVALUE);
        // Only a filter read from a file needs a name. An empty or overlong one turns the filter
        // off and falls back to the wavelength-independent mode; the length is tested first, so
        // MakeFullPath is not called for a name that is already too long.
        if (copy.wavelengthIndependent == 0) {
            if (copy.filterfile.empty()) {
                MessagePopup("Error !", "No filter file selected: optical filter disabled !");
                copy.filterOn = 0;
                copy.wavelengthIndependent = 1;
            } else if (copy.filterfile.size() > static_cast<std::size_t>(MAX_PATH_LENGTH) ||
                       MakeFullPath(copy.filterfile, FILEKIND_FILTER) != 0) {
                MessagePopup("Error !", "The filter file name is too long: optical filter disabled !");
                copy.filterfile.clear();
                copy.filterOn = 0;
                copy.wavelengthIndependent = 1;
            }
        }
        // A filter file whose name the definition file would not give back is refused: the contact keeps
        // the filter it had.
        if (const auto fault = NameReadBackFault(FileNamePart(copy.filterfile), FilterFileSlot(right), "The filter file name")) {
            ReportInputRefused("Contact parameters", *fault + "\nThe contact keeps its filter.");
            copy.filterOn = original.filterOn;
            copy.filterTransmission = original.filterTransmission;
            copy.filterfile = original.filterfile;
            copy.wavelengthIndependent = original.wavelengthIndependent;
            copy.filterValue = original.filterValue;
        }
    }
    // Storing the whole record also replaces what Toggleflatband wrote into target while the popup
    // was open.
    target = copy;
    SetCtrlAttribute(PanelHandle(PanelId::cell), right ? PANEL_CELL_RIGHTCONTACT : PANEL_CELL_LEFTCONTACT, CtrlAttr::Dimmed, 0);
    SideIllumination(PanelHandle(PanelId::cell), PANEL_CELL_ILLUMINATIONSIDE, EVENT_COMMIT, nullptr, 0, -1);
    return 0;
}
