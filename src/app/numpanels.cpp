// The numerical settings panel and the "more numerical settings" panel.
//
// Parameter set 1 holds the numerical settings (the numerical record); the panels show it and edit it, and
// nothing that calculates reads their controls. Filling a panel reads the record; OK writes the record, Cancel
// leaves it. Seven settings are shown on both panels: the more numerical panel hands them back to the
// numerical panel's controls, and they reach the record when that panel is confirmed.
#include "app/numpanels.h"
#include "app/workpoint_panels.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "app/records_panels.h"
#include "platform/ctrlvalues.h"
#include "app/panels.h"
#include "app/startup.h"
#include "model/errors.h"
#include "model/nwsettings.h"
#include "model/numerical_settings.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "solver/solver_settings.h"
#include "model/globals.h"

namespace {

// SetI and SetD fix the type handed to SetCtrlVal, whatever type the caller's expression has, so a
// whole-number control gets an int and a real one a double.
void SetI(int panel, int control, int v) { SetCtrlVal(panel, control, v); }
void SetD(int panel, int control, double v) { SetCtrlVal(panel, control, v); }
void Dim(int panel, int control, int dimmed) { SetCtrlAttribute(panel, control, CtrlAttr::Dimmed, dimmed ? 1 : 0); }
void Show(int panel, int control, int visible)
{
    SetCtrlAttribute(panel, control, CtrlAttr::Visible, visible ? 1 : 0);
}
int Visible(int panel, int control)
{
    // Starts at 0, so a query that fills in nothing reads as hidden.
    int v = 0;
    GetCtrlAttribute(panel, control, CtrlAttr::Visible, &v);
    return v;
}

// Reuses the button's callback with a commit event; that callback ignores its panel, control and
// data arguments, so only the event matters here.
void MarkChanged() { DimSetToVORNADefaultsButton(PanelHandle(PanelId::numerical), PANEL_NUMERICAL_SETDEFAULTS, EVENT_COMMIT, nullptr, 0, 0); }

// Installs the panel as a modal popup and waits for its OK or Cancel; true for OK. A wait that nothing can
// answer ends like a Cancel.
bool RunModal(int panel, int ok, int cancel)
{
    // The panel stays installed when this returns, whichever button ended the wait. The caller has
    // to call RemovePopup, and does so after it has read the controls and shown any warnings.
    InstallPopup(panel);
    bool accepted = false;
    for (;;) {
        int p = 0, c = 0;
        if (GetUserEvent(1, &p, &c) < 0) break;
        // Events of other panels, and events of this panel's other controls, do not end the wait;
        // only the two given controls do.
        if (p != panel) continue;
        if (c == ok) {
            accepted = true;
            break;
        }
        if (c == cancel) break;
    }
    return accepted;
}

// ---- numerical panel controls ----
namespace num {
// Short names for the control ids of the numerical panel. Several of them (MAXITER, CLAMPPSI, OK
// and others) also exist in namespace more with a different control behind them, and all are plain
// ints, so the compiler does not notice an id used with the wrong panel.
constexpr int MAXITER = PANEL_NUMERICAL_MAXITER, CLAMPPSI = PANEL_NUMERICAL_CLAMPPSI, CLAMPN = PANEL_NUMERICAL_CLAMPN,
              CLAMPP = PANEL_NUMERICAL_CLAMPP, TERMPSI = PANEL_NUMERICAL_TERMPSI, TERMFN = PANEL_NUMERICAL_TERMFN,
              TERMFP = PANEL_NUMERICAL_TERMFP, TERMMETA = PANEL_NUMERICAL_TERMMETA,
              MAXMETAITER = PANEL_NUMERICAL_MAXMETAITER, USEMETACLAMPING = PANEL_NUMERICAL_USEMETACLAMPING,
              CLAMPMETA = PANEL_NUMERICAL_CLAMPMETA, DISCRETISATIONS = PANEL_NUMERICAL_DISCRETISATIONS,
              WIDTHTAIL = PANEL_NUMERICAL_WIDTHTAIL, WIDTHGAUSS = PANEL_NUMERICAL_WIDTHGAUSS,
              TUNNELMASS = PANEL_NUMERICAL_TUNNELMASS, TUNNELPATHS = PANEL_NUMERICAL_TUNNELPATHS,
              BTOB = PANEL_NUMERICAL_TUNNELBTOB, IFACE = PANEL_NUMERICAL_TUNNELIFACE,
              INTRABAND = PANEL_NUMERICAL_TUNNELINTRABAND, CONTACT = PANEL_NUMERICAL_TUNNELCONTACT,
              ENERGYLIMIT = PANEL_NUMERICAL_TUNNELENERGYLIMIT, BATCHWP = PANEL_NUMERICAL_BATCHWORKPOINT,
              RECORDVMAX = PANEL_NUMERICAL_RECORDVMAX, RECORDVSTEP = PANEL_NUMERICAL_RECORDVSTEP,
              REMESH = PANEL_NUMERICAL_RECALCULATEMESH, MESHCHANGES = PANEL_NUMERICAL_MAXMESHCHANGES,
              MAXRATIO = PANEL_NUMERICAL_MAXRATIO, MINRATIO = PANEL_NUMERICAL_MINRATIO,
              GENLIMIT = PANEL_NUMERICAL_GENERATIONLIMIT, RECLIMIT = PANEL_NUMERICAL_RECOMBINATIONLIMIT,
              QEMODE = PANEL_NUMERICAL_QEMODE, QEPHOTONS = PANEL_NUMERICAL_QEPHOTONS,
              QEPHOTONSUNIT = PANEL_NUMERICAL_QEPHOTONSUNIT, QEPOWER = PANEL_NUMERICAL_QEPOWER,
              QEPOWERUNIT = PANEL_NUMERICAL_QEPOWERUNIT, DEFAULTS = PANEL_NUMERICAL_SETDEFAULTS,
              OK = PANEL_NUMERICAL_OK, CANCEL = PANEL_NUMERICAL_CANCEL;
}  // namespace num

// ---- more numerical panel controls ----
namespace more {
// Functions that say `using namespace more` use these names bare and write num:: for the other
// panel. Keep that habit when adding a control, because equal names in the two namespaces mean
// different ids.
constexpr int SAME = PANEL_MORENUMERICAL_SAMEGUMMELPARAMETERS, SCHEME = PANEL_MORENUMERICAL_SCHEME,
              SCHEMETEXT = PANEL_MORENUMERICAL_SCHEMETEXT, MAXITER = PANEL_MORENUMERICAL_MAXITER,
              SWITCHITER = PANEL_MORENUMERICAL_SWITCHITERATION, LIMITALONE = PANEL_MORENUMERICAL_LIMITALONE,
              ACTIONCOUPLED = PANEL_MORENUMERICAL_ACTIONCOUPLED, TITLEPSI = PANEL_MORENUMERICAL_TITLEPSI,
              TITLEN = PANEL_MORENUMERICAL_TITLEN, TITLEP = PANEL_MORENUMERICAL_TITLEP,
              LIMITPSI = PANEL_MORENUMERICAL_LIMITPSI, LIMITN = PANEL_MORENUMERICAL_LIMITN,
              LIMITP = PANEL_MORENUMERICAL_LIMITP, CLAMPPSI = PANEL_MORENUMERICAL_CLAMPPSI,
              CLAMPN = PANEL_MORENUMERICAL_CLAMPN, CLAMPP = PANEL_MORENUMERICAL_CLAMPP,
              TERMPSI = PANEL_MORENUMERICAL_TERMPSI, TERMN = PANEL_MORENUMERICAL_TERMN,
              TERMP = PANEL_MORENUMERICAL_TERMP, DAMPPSI = PANEL_MORENUMERICAL_DAMPPSI,
              DAMPN = PANEL_MORENUMERICAL_DAMPN, DAMPP = PANEL_MORENUMERICAL_DAMPP,
              ACTIONPSI = PANEL_MORENUMERICAL_ACTIONPSI, ACTIONN = PANEL_MORENUMERICAL_ACTIONN,
              ACTIONP = PANEL_MORENUMERICAL_ACTIONP, SPARSEPSI = PANEL_MORENUMERICAL_SPARSEPSI,
              SPARSEN = PANEL_MORENUMERICAL_SPARSEN, SPARSEP = PANEL_MORENUMERICAL_SPARSEP,
              COPYDAMP = PANEL_MORENUMERICAL_COPYDAMPPSI, COPYCLAMP = PANEL_MORENUMERICAL_COPYCLAMPPSI,
              COPYTERM = PANEL_MORENUMERICAL_COPYTERMPSI, CLAMPINGMODE = PANEL_MORENUMERICAL_CLAMPINGMODE,
              CLAMPINITIAL = PANEL_MORENUMERICAL_CLAMPINITIAL, CLAMPRAMP = PANEL_MORENUMERICAL_CLAMPRAMP,
              IPVMAXITER = PANEL_MORENUMERICAL_IPVMAXITER, IPVTOL = PANEL_MORENUMERICAL_IPVTOLERANCE,
              CURABS = PANEL_MORENUMERICAL_CURRENTTOLABS, CURREL = PANEL_MORENUMERICAL_CURRENTTOLREL,
              EXTABS = PANEL_MORENUMERICAL_EXTRACTIONABS, EXTREL = PANEL_MORENUMERICAL_EXTRACTIONREL,
              BOXWEIGHTS = PANEL_MORENUMERICAL_BOXWEIGHTS, REFERENCES = PANEL_MORENUMERICAL_ALLOWREFERENCES,
              FLATBAND = PANEL_MORENUMERICAL_FLATBANDCHARGE, UVSUMMARY = PANEL_MORENUMERICAL_UVSUMMARY,
              OPENUV = PANEL_MORENUMERICAL_OPENUV, CLOSEUV = PANEL_MORENUMERICAL_CLOSEUV,
              UVTRADITIONAL = PANEL_MORENUMERICAL_UVTRADITIONAL, UVNEWSTYLE = PANEL_MORENUMERICAL_UVNEWSTYLE,
              UV = PANEL_MORENUMERICAL_UVDEFINITION, ALPHA = PANEL_MORENUMERICAL_ALPHA,
              BETA = PANEL_MORENUMERICAL_BETA, GAMMA = PANEL_MORENUMERICAL_GAMMA, OK = PANEL_MORENUMERICAL_OK,
              CANCEL = PANEL_MORENUMERICAL_CANCEL;
// Companions laid out with the scheme, the IPV block and the u and v group.
constexpr int PERGUMMELTEXT = PANEL_MORENUMERICAL_PERGUMMELTEXT, SWITCHTEXT = PANEL_MORENUMERICAL_SWITCHTEXT,
              SWITCHAFTERTEXT = PANEL_MORENUMERICAL_SWITCHAFTERTEXT,
              ENVELOPELIMITTEXT = PANEL_MORENUMERICAL_ENVELOPELIMITTEXT, ACTIONTEXT = PANEL_MORENUMERICAL_ACTIONTEXT,
              SPARSETEXT = PANEL_MORENUMERICAL_SPARSETEXT, LIMITTEXT = PANEL_MORENUMERICAL_LIMITTEXT,
              IPVTITLE = PANEL_MORENUMERICAL_IPVTITLE, IPVTEXT = PANEL_MORENUMERICAL_IPVTEXT;
// Shown and hidden as one by ShowEquation_an_ap. CLOSEUV belongs to the group on purpose: its
// visibility is what tells that function whether the group is open.
constexpr int kUVGroup[] = {CLOSEUV, PANEL_MORENUMERICAL_UVTITLE, PANEL_MORENUMERICAL_ANAPTEXT,
                            PANEL_MORENUMERICAL_VDEFINITIONTEXT, UVTRADITIONAL, UVNEWSTYLE, UV, ALPHA, BETA, GAMMA};
// The three column lists hold the same rows in the same order: title, damping, clamp, termination,
// limit, action, sparse handling. LayOutScheme shows or hides a whole column through them, so a
// control added to a column must be added here to follow the scheme.
constexpr int kPotentialColumn[] = {TITLEPSI, DAMPPSI, CLAMPPSI, TERMPSI, LIMITPSI, ACTIONPSI, SPARSEPSI};
constexpr int kElectronColumn[] = {TITLEN, DAMPN, CLAMPN, TERMN, LIMITN, ACTIONN, SPARSEN};
constexpr int kHoleColumn[] = {TITLEP, DAMPP, CLAMPP, TERMP, LIMITP, ACTIONP, SPARSEP};

// The rows of the column table: one setting of the potential, electron and hole loops.
struct Row {
    // The controls of one setting in the three columns; `real` says whether they hold a double or
    // an int, which decides how CopyControl moves the value.
    int psi, n, p;
    bool real;
};
// SameParametersForAllGummels walks this table to keep the columns equal. The titles are left out
// because they are texts and not settings.
constexpr Row kRows[] = {{DAMPPSI, DAMPN, DAMPP, true},     {CLAMPPSI, CLAMPN, CLAMPP, true},
                         {TERMPSI, TERMN, TERMP, true},     {LIMITPSI, LIMITN, LIMITP, false},
                         {ACTIONPSI, ACTIONN, ACTIONP, false}, {SPARSEPSI, SPARSEN, SPARSEP, false}};
}  // namespace more

// Copies within one panel and in the panel's own unit, so no factor is applied. `real` must match
// the type of both controls.
void CopyControl(int panel, int from, int to, bool real)
{
    if (real) SetD(panel, to, CtrlReal(panel, from));
    else SetI(panel, to, CtrlInt(panel, from));
}

// ---- controls and the record values they show ----
using Conv = ConvergenceParameters;

// The rows shown on both panels: the numerical panel's control holds the live value, which the more
// numerical settings panel shows and hands back.
bool Shared(const NumericalRow& r) { return r.control != 0 && r.moreControl != 0; }
// The rows only the more numerical settings panel shows.
bool MoreOnly(const NumericalRow& r) { return r.control == 0 && r.moreControl != 0; }

// The record and the panel may use different units: with a panelFactor of 100, a record value of
// 0.05 is shown as 5. A factor of exactly 1 passes the value through untouched.
double ToPanel(const NumericalRow& r, double v) { return r.panelFactor == 1.0 ? v : v * r.panelFactor; }
// Inverse of ToPanel: with a factor of 100, a typed 5 becomes 5 * 0.01 = 0.05. Multiplying by the
// reciprocal can differ from a division in the last bit, so changing the form can change stored
// values that are later compared with the defaults.
double FromPanel(const NumericalRow& r, double v) { return r.panelFactor == 1.0 ? v : v * (1.0 / r.panelFactor); }

// Record to control. The record value arrives as a double for every field; a whole-number row is
// cast to int and shown unscaled, and only a real row goes through its panel factor.
void ShowSetting(int panel, int control, const NumericalRow& r, const NumericalSettings& s)
{
    const double v = NumericalValue(s, r.field);
    if (r.whole) SetI(panel, control, static_cast<int>(v));
    else SetD(panel, control, ToPanel(r, v));
}

// Control to record, the counterpart of ShowSetting. It must treat whole rows the same way,
// without the factor, or a value would change merely by being shown and read back.
double TakeSetting(int panel, int control, const NumericalRow& r)
{
    return r.whole ? static_cast<double>(CtrlInt(panel, control)) : FromPanel(r, CtrlReal(panel, control));
}

// The settings the more numerical panel alone shows, but for the fields the record shows its own way
// (the potential-alone limit, the carrier loops' one sparse handling, the box weights).
bool ShownPlainlyOnMorePanel(const NumericalRow& r)
{
    return MoreOnly(r) && r.field != NumericalField::MaxIterPsiAlone;
}

// Fills the controls that only the more numerical panel has. With keepSparseAndBoxWeights the
// sparse handling and the box weights stay as the controls show them, which the defaults button
// needs; opening the panel passes false and shows everything from the record. The potential-alone
// limit is not filled here: the callers set LIMITALONE themselves.
void ShowMoreValues(int m, const NumericalSettings& s, bool keepSparseAndBoxWeights)
{
    for (const NumericalRow& r : NumericalRows()) {
        if (!ShownPlainlyOnMorePanel(r)) continue;
        if (keepSparseAndBoxWeights && (r.field == NumericalField::SparseUV || r.field == NumericalField::BoxWeights))
            continue;
        ShowSetting(m, r.moreControl, r, s);
    }
    // The hole column has its own control but no value of its own in the record, so it is filled
    // from the carrier loops' common setting.
    if (!keepSparseAndBoxWeights) SetI(m, more::SPARSEP, s.conv.sparseUV);
}

// Takes the values from a record, while CopyShared takes them from the other panel's controls,
// which may hold edits that have not been confirmed yet.
void ShowSharedOnMorePanel(const NumericalSettings& s)
{
    for (const NumericalRow& r : NumericalRows())
        if (Shared(r)) ShowSetting(PanelHandle(PanelId::morenumerical), r.moreControl, r, s);
}

// Copies the shared settings from the numerical panel to the more numerical panel, or back.
void CopyShared(bool toMorePanel)
{
    // Source and destination swap together with the control ids below; a row's `control` belongs
    // to the numerical panel and its `moreControl` to the other one.
    const int from = toMorePanel ? PanelHandle(PanelId::numerical) : PanelHandle(PanelId::morenumerical);
    const int to = toMorePanel ? PanelHandle(PanelId::morenumerical) : PanelHandle(PanelId::numerical);
    for (const NumericalRow& r : NumericalRows()) {
        if (!Shared(r)) continue;
        const int fromControl = toMorePanel ? r.control : r.moreControl;
        const int toControl = toMorePanel ? r.moreControl : r.control;
        // No unit conversion is needed, because both controls of a row show the value with the
        // same panelFactor.
        if (r.whole) SetI(to, toControl, CtrlInt(from, fromControl));
        else SetD(to, toControl, CtrlReal(from, fromControl));
    }
}

// Reports a record the panel's values would make and the check refuses; the record keeps its values.
bool Judged(const NumericalSettings& candidate)
{
    // The refusal text is empty when the settings are acceptable. Nothing is written here: the
    // caller stores the candidate only after a true result, so a refused set is dropped as a whole
    // and never stored in part.
    const auto why = NumericalSettingsRefusal(candidate);
    if (!why) return true;
    MessagePopup("Numerical settings", *why + ".\nThe settings keep their values.");
    return false;
}

void SetColumnTitle(int control, const char* text) { ResetTextBox(PanelHandle(PanelId::morenumerical), control, text); }

// The columns and texts of the more numerical panel for an iteration scheme.
void LayOutScheme(int scheme)
{
    using namespace more;
    const int m = PanelHandle(PanelId::morenumerical);
    // An unknown scheme is laid out as 11, the three separate loops, so the columns are defined
    // for every value the control or the record may hold.
    if (scheme != 12 && scheme != 13 && scheme != 14) scheme = 11;
    const char* three = "Enveloping iteration of the 3 Gummel iterations";
    const char* sameThree = "Use the same parameters for the 3 Gummel-iterations for psi, EFn and EFp";
    switch (scheme) {
    case 12:
        SetCtrlVal(m, SCHEMETEXT, "Enveloping iteration of the 2 Gummel iterations");
        SetCtrlAttribute(m, SAME, CtrlAttr::LabelText,
                         "Use the same parameters for the 2 Gummel-iterations for psi, and (EFn, EFp)");
        SetColumnTitle(TITLEPSI, "electrostatic potential");
        SetColumnTitle(TITLEN, "(EFn, EFp) coupled");
        break;
    // The fully coupled scheme needs no text for SAME and no titles for the other two columns,
    // since all of these are hidden below.
    case 13:
        SetCtrlVal(m, SCHEMETEXT, "Iteration of the fully coupled equations");
        SetColumnTitle(TITLEPSI, "(psi, EFn, EFp) coupled");
        break;
    default:
        SetCtrlVal(m, SCHEMETEXT, three);
        SetCtrlAttribute(m, SAME, CtrlAttr::LabelText, sameThree);
        SetColumnTitle(TITLEPSI, "electrostatic potential");
        SetColumnTitle(TITLEN, "electron Fermi level");
        SetColumnTitle(TITLEP, "hole Fermi level");
        break;
    }
    // Every control is set explicitly for every scheme, because the panel keeps the visibility the
    // previous scheme left. The result is three columns for 11 and 14, two for 12 and one for 13;
    // the switch-iteration controls appear with 14 only.
    for (int c : {SCHEMETEXT, ENVELOPELIMITTEXT, MAXITER}) Show(m, c, 1);
    for (int c : kPotentialColumn) Show(m, c, 1);
    for (int c : kElectronColumn) Show(m, c, scheme != 13);
    for (int c : kHoleColumn) Show(m, c, scheme == 11 || scheme == 14);
    for (int c : {SWITCHTEXT, SWITCHAFTERTEXT, SWITCHITER}) Show(m, c, scheme == 14);
    for (int c : {PERGUMMELTEXT, SAME}) Show(m, c, scheme != 13);
    // In the coupled scheme these stay visible but cannot be edited. GummelCouplingScheme and
    // SameParametersForAllGummels fill the limit and the action from the enveloping iteration's
    // controls instead.
    for (int c : {LIMITTEXT, ACTIONTEXT, SPARSETEXT, LIMITPSI, ACTIONPSI, SPARSEPSI}) Dim(m, c, scheme == 13);
}

}  // namespace

// ==== numerical settings panel ============================================================================

int DimSetToVORNADefaultsButton(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The flags are cleared without comparing anything, so typing a default value back still
    // counts as a change until CheckNumericalParametersWithDefaultValues runs again. The
    // Mott-Schottky flag is not touched.
    DefaultParameters.convergenceSettingsUnchanged = 0;
    DefaultParameters.numericalSettingsUnchanged = 0;
    Dim(PanelHandle(PanelId::numerical), num::DEFAULTS, 0);
    return 0;
}

int ConvergenceParametersEqual(const ConvergenceParameters& a, const ConvergenceParameters& b)
{
    return SameConvergenceSettings(a, b) ? 1 : 0;
}

int CheckNumericalParametersWithDefaultValues(const ConvergenceParameters* settings,
                                              const GenerationParameters* generation)
{
    DefaultParametersRecord& d = DefaultParameters;
    // All three flags start as unchanged and are cleared by the comparisons below. For example, if
    // only the NW settings differ, the convergence flag stays 1, the other two become 0, the
    // defaults button is dimmed and the result is 0.
    d.numericalSettingsUnchanged = 1;
    d.convergenceSettingsUnchanged = 1;
    d.mottSchottkySettingsUnchanged = 1;
    const bool convergenceSame =
        SameNumericalSettings(NumericalSettingsOf(*settings, *generation), DefaultNumericalSettings());
    if (convergenceSame) {
        Dim(PanelHandle(PanelId::numerical), num::DEFAULTS, 1);
    } else {
        d.convergenceSettingsUnchanged = 0;
        d.numericalSettingsUnchanged = 0;
        Dim(PanelHandle(PanelId::numerical), num::DEFAULTS, 0);
    }
    // This comparison does not affect the defaults button, which follows the numerical record
    // alone.
    if (!SameNWSettings(NW, d.nw)) {
        d.numericalSettingsUnchanged = 0;
        d.mottSchottkySettingsUnchanged = 0;
    }
    return d.numericalSettingsUnchanged;
}

void DimUndimAllowedTunnelPaths(int choice)
{
    // Only choice 1 dims the four switches; with 0 and 2 they remain available.
    for (int c : {num::CONTACT, num::BTOB, num::INTRABAND, num::IFACE}) Dim(PanelHandle(PanelId::numerical), c, choice == 1);
}

int ToggleQECalculationModel(int panel, int control, int event, void*, int, int)
{
    // The panel and control are checked as well as the event, so the call from
    // UpdateNumericalPanels has to pass the real panel handle and QEMODE.
    if (event != EVENT_COMMIT || panel != PanelHandle(PanelId::numerical) || control != num::QEMODE) return 0;
    MarkChanged();
    const int mode = CtrlInt(panel, control);
    if (mode != 0 && mode != 1) return 0;
    // Mode 0 leaves the power fields editable and dims the photon fields; mode 1 does the reverse.
    // Any other mode has returned above and leaves the dimming as it was.
    for (int c : {num::QEPOWER, num::QEPOWERUNIT}) Dim(panel, c, mode == 1);
    for (int c : {num::QEPHOTONS, num::QEPHOTONSUNIT}) Dim(panel, c, mode == 0);
    return 0;
}

void ShowRecalculateMesh(int panel, int control)
{
    // Also runs when the panel is merely being filled, which clears the unchanged flags;
    // UpdateNumericalPanels therefore ends with the comparison that sets them properly.
    MarkChanged();
    const int on = CtrlInt(panel, control);
    for (int c : {num::MESHCHANGES, num::MAXRATIO, num::MINRATIO, num::GENLIMIT, num::RECLIMIT})
        Dim(panel, c, on == 0);
}

int ToggleRecalculateMesh(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The user's switch acts at once; showing the record on the panel (ShowRecalculateMesh) never
    // writes it back.
    parameterset1.conv.recalculateMesh = CtrlInt(panel, control) != 0 ? 1 : 0;
    ShowRecalculateMesh(panel, control);
    return 0;
}

int dimundimmetaclamping(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MarkChanged();
    // The clamp value is editable only while the switch is on.
    Dim(panel, num::CLAMPMETA, CtrlInt(panel, control) == 0);
    return 0;
}

int SetNumberOfIterations(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MarkChanged();
    ConvergenceParameters& c = parameterset1.conv;
    // One limit drives all loops: entering 40 sets the enveloping iteration, the switch iteration
    // and every sub-loop limit to 40. The values go straight into the record, not into a copy that
    // waits for OK.
    const int limit = CtrlInt(PanelHandle(PanelId::numerical), num::MAXITER);
    c.maxiter = limit;
    c.switchIteration = limit;
    c.subLoopMaxiter.fill(limit);
    return 0;
}

int CheckTunnelingInAllLayers(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MarkChanged();
    const int p = PanelHandle(PanelId::numerical);
    // Choice 0 applies the four switches to the whole cell. Choice 2 clears the switches but
    // leaves the cell's own tunnelling settings alone. Any other choice clears the switches and
    // turns tunnelling off throughout the cell.
    const int choice = CtrlInt(p, num::TUNNELPATHS);
    int contact = 0, btob = 0, intraband = 0, iface = 0;
    if (choice == 0) {
        contact = CtrlInt(p, num::CONTACT);
        btob = CtrlInt(p, num::BTOB);
        intraband = CtrlInt(p, num::INTRABAND);
        iface = CtrlInt(p, num::IFACE);
    } else {
        for (int c : {num::CONTACT, num::BTOB, num::INTRABAND, num::IFACE}) SetI(p, c, 0);
    }
    if (choice != 2) {
        CellParameters& cell = current_cell;
        // The counts are limited to the array sizes before they are used as loop bounds, so a
        // count out of range cannot index past the arrays.
        const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
        for (int l = 0; l < layers; ++l) cell.layer[l].material.tunnelingInLayer = btob;
        // There is one interface fewer than there are layers: with 5 layers the loop handles
        // interfaces 0 to 3, and with 0 or 1 layer it handles none.
        for (int i = 0; i + 1 < layers && i < MAX_INTERFACES; ++i) {
            InterfaceParameters& f = cell.interface[i];
            f.intrabandTunneling = intraband;
            const int defects = std::clamp(f.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
            for (int k = 0; k < defects; ++k) f.ifdefect[k].tunnelingToTrap = iface;
        }
        cell.leftContact.tunnelingToContact = contact;
        cell.rightContact.tunnelingToContact = contact;
    }
    DimUndimAllowedTunnelPaths(choice);
    return 0;
}

int ErrorHandling(int panel, int, int event, void*, int, int)
{
    // Written directly into the global mode when the control is committed, so it applies at once
    // and does not wait for the panel's OK.
    if (event == EVENT_COMMIT) GetCtrlVal(panel, PANEL_NUMERICAL_ERRORHANDLING, &ErrorMessageMode);
    return 0;
}

int ActionList(int panel, int, int event, void*, int, int)
{
    if (event == EVENT_COMMIT) GetCtrlVal(panel, PANEL_NUMERICAL_ACTIONLIST, &ActionListMode);
    return 0;
}

int GovernMaxMinMesh(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    double maximum = CtrlReal(panel, num::MAXRATIO);
    double minimum = CtrlReal(panel, num::MINRATIO);
    // Ratios entered the wrong way round are exchanged and not refused: a maximum of 2 with a
    // minimum of 5 becomes a maximum of 5 and a minimum of 2. The swap comes before the clamping,
    // so that each value is held to the range of the row it ends up in.
    if (minimum > maximum) std::swap(minimum, maximum);
    const NumericalRow& high = NumericalRowOf(NumericalField::MaxNeighbourRatio);
    const NumericalRow& low = NumericalRowOf(NumericalField::MinNeighbourRatio);
    maximum = std::clamp(maximum, high.lowest, high.highest);
    minimum = std::clamp(minimum, low.lowest, low.highest);
    SetD(panel, num::MAXRATIO, maximum);
    SetD(panel, num::MINRATIO, minimum);
    return 0;
}

void ShowNumericalSetting(NumericalField field)
{
    // Shows one record value on whichever of the two panels has a control for it; a control id of
    // 0 means the panel has none. Dimming that depends on the value is not updated here.
    const NumericalRow& r = NumericalRowOf(field);
    const NumericalSettings s = NumericalSettingsOf(parameterset1.conv, generatieparameters);
    if (r.control != 0) ShowSetting(PanelHandle(PanelId::numerical), r.control, r, s);
    if (r.moreControl != 0) ShowSetting(PanelHandle(PanelId::morenumerical), r.moreControl, r, s);
}

void UpdateNumericalPanels()
{
    const int p = PanelHandle(PanelId::numerical);
    const NumericalSettings s = NumericalSettingsOf(parameterset1.conv, generatieparameters);
    for (const NumericalRow& r : NumericalRows())
        if (r.control != 0) ShowSetting(p, r.control, r, s);
    // The callbacks are called with a made-up commit to get their dimming. They read the controls,
    // so the loop above must have filled those first.
    ToggleQECalculationModel(p, num::QEMODE, EVENT_COMMIT, nullptr, 0, 0);
    // Only the dimming is wanted here. Calling CheckTunnelingInAllLayers instead would write the
    // switches into the cell's layers, interfaces and contacts each time the panel is shown.
    DimUndimAllowedTunnelPaths(s.conv.applyTunnelPaths);

    ShowRecalculateMesh(p, num::REMESH);
    dimundimmetaclamping(p, num::USEMETACLAMPING, EVENT_COMMIT, nullptr, 0, 0);
    // Last, so the flags that the toggles above cleared end up as the comparison finds them.
    CheckNumericalParametersWithDefaultValues(&parameterset1.conv, &generatieparameters);
}

int SetAllNumericalParametersToVORNADefaults(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Resets the record itself, so it has to come before UpdateNumericalPanels, which fills the
    // controls from the record.
    InitialiseConvergenceParameters(parameterset1.conv);
    ShowConvergenceDefaults();
    UpdateNumericalPanels();
    Dim(PanelHandle(PanelId::numerical), num::DEFAULTS, 1);
    return 0;
}

namespace {

void CommitNumericalPanel()
{
    const int p = PanelHandle(PanelId::numerical);
    const int m = PanelHandle(PanelId::morenumerical);
    // Starts from the present record, so fields that have no control on this panel keep their
    // values when the whole set is stored.
    NumericalSettings s = NumericalSettingsOf(parameterset1.conv, generatieparameters);
    for (const NumericalRow& r : NumericalRows())
        if (r.control != 0 && r.field != NumericalField::DefectDiscretisations)
            PutNumericalValue(s, r.field, TakeSetting(p, r.control, r));
    // Read apart from the other rows because a number of levels out of range is corrected with a
    // warning below. If it were left in the candidate as typed, the check could refuse all the
    // other settings with it.
    int levels = CtrlInt(p, num::DISCRETISATIONS);
    // The rule may clear the switches on the panel; the record keeps what was read above.
    CheckTunnelingInAllLayers(p, num::TUNNELPATHS, EVENT_COMMIT, nullptr, 0, 0);

    // The panel has a single iteration limit, so every sub-loop takes it, just as
    // SetNumberOfIterations does when that limit is edited.
    s.conv.subLoopMaxiter.fill(s.conv.maxiter);

    if (levels > DEFECT_DISCRETISATIONS_MAX) {
        MessagePopup("Warning",
                     Fmt("The maximum number of discretisationlevels for distributed defects is limited to %i levels.",
                         DEFECT_DISCRETISATIONS_MAX));
        levels = DEFECT_DISCRETISATIONS_MAX;
    } else if (levels < DEFECT_DISCRETISATIONS_MIN) {
        MessagePopup("Warning", "The number of discretisationlevels for distributed defects should higher than 1.");
        levels = DEFECT_DISCRETISATIONS_MIN;
    }
    s.conv.defectdiscretisations = levels;
    // The record is judged whole, as wherever else its values enter; a refused one keeps every value.
    if (Judged(s)) PutNumericalSettings(s, parameterset1.conv, generatieparameters);

    // Read from the record and not from `s`: after a refusal the other panel must show the values
    // that were kept, not the rejected ones.
    const ConvergenceParameters& c = parameterset1.conv;
    ShowSharedOnMorePanel(NumericalSettingsOf(c, generatieparameters));
    SetI(m, more::CLAMPINGMODE, c.clampingMode);
    SetD(m, more::CLAMPINITIAL, c.clampInitial);
    SetI(m, more::CLAMPRAMP, c.clampRamp);

    // Has to follow the tunnelling rule above, which marks the settings as changed; the comparison
    // then sets the flags and the button by the values actually stored.
    CheckNumericalParametersWithDefaultValues(&parameterset1.conv, &generatieparameters);
    if (startupServices.prepare_celldef_panel) startupServices.prepare_celldef_panel(current_cell, nullptr);
}

}  // namespace

int Set_Convergence_Parameters(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int p = PanelHandle(PanelId::numerical);
    if (p <= 0) return 0;
    // Edits left in the controls are overwritten here, so each opening starts from the record.
    UpdateNumericalPanels();
    if (RunModal(p, num::OK, num::CANCEL)) {
        CommitNumericalPanel();
    } else {
        // A Cancel leaves the record as it was: the panel shows it again.
        UpdateNumericalPanels();
    }
    // Removed only now, so the commit can still read the controls and show its warnings while the
    // panel is up.
    RemovePopup(p);
    return 0;
}

// ==== more numerical settings panel =======================================================================

void SetVisibilityChangeOfReferences(int visible)
{
    CellReferenceRecord().shown = visible ? 1 : 0;
    ShowCellReferences();
}

int AreAllGummelParametersTheSame(const ConvergenceParameters* s)
{
    const ConvergenceParameters& c = *s;
    // The sub-loop limits are compared with the enveloping limit as well as with each other: loops
    // at 20, 20 and 20 do not count as the same when maxiter is 50.
    const bool limits = maxiter_psi(c) == c.maxiter && maxiter_u(c) == c.maxiter && maxiter_v(c) == c.maxiter;
    const bool clamps = c.clamp_psi == c.clamp_n && c.clamp_n == c.clamp_p;
    const bool terminations = c.termination_psi == c.termination_Fn && c.termination_Fn == c.termination_Fp;
    const bool actions = message_mode_psi(c) == message_mode_u(c) && message_mode_u(c) == message_mode_v(c);
    // The electron and hole loops share one sparse-handling setting.
    return limits && clamps && terminations && actions ? 1 : 0;
}

int GummelCouplingScheme(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MarkChanged();
    const int m = PanelHandle(PanelId::morenumerical);
    const int scheme = CtrlInt(m, more::SCHEME);
    LayOutScheme(scheme);
    // With the coupled equations the limit, action and sparse controls are dimmed, so the user
    // cannot fill them. The first two follow the enveloping iteration's controls and the sparse
    // handling is set to 2.
    if (scheme == 13) {
        SetI(m, more::LIMITPSI, CtrlInt(m, more::MAXITER));
        SetI(m, more::ACTIONPSI, CtrlInt(m, more::ACTIONCOUPLED));
        SetI(m, more::SPARSEPSI, 2);
    }
    return 0;
}

int SameParametersForAllGummels(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MarkChanged();
    const int m = PanelHandle(PanelId::morenumerical);
    const int scheme = CtrlInt(m, more::SCHEME);
    const int same = CtrlInt(m, more::SAME);
    // Scheme 13 has one visible column, so there is nothing to keep equal; only the two dimmed
    // controls follow their enveloping counterparts, whatever the SAME box says.
    if (scheme == 13) {
        if (control == more::MAXITER) SetI(m, more::LIMITPSI, CtrlInt(m, more::MAXITER));
        if (control == more::ACTIONCOUPLED) SetI(m, more::ACTIONPSI, CtrlInt(m, more::ACTIONCOUPLED));
    } else if (same) {
        if (control == more::SAME) {
            // Switching the box on: the potential column leads, except for the sparse handling, where the
            // electron loop takes the hole loop's.
            for (const more::Row& r : more::kRows) {
                // Skipped here because this row has a different leader: the line after the loop
                // copies the hole column's value to the electron column and leaves the potential
                // column alone.
                if (r.psi == more::SPARSEPSI) continue;
                CopyControl(m, r.psi, r.p, r.real);
                CopyControl(m, r.psi, r.n, r.real);
            }
            CopyControl(m, more::SPARSEP, more::SPARSEN, false);
        } else {
            for (const more::Row& r : more::kRows) {
                // Only the row that holds the edited control is copied, and the edited control
                // leads. With the box on, typing 2 in CLAMPN puts 2 in CLAMPPSI and CLAMPP and
                // leaves the other rows unchanged.
                if (control != r.psi && control != r.n && control != r.p) continue;
                for (int to : {r.psi, r.n, r.p})
                    if (to != control) CopyControl(m, control, to, r.real);
            }
        }
    }
    if (control == more::LIMITPSI || control == more::LIMITALONE) {
        const int loop = CtrlInt(m, more::LIMITPSI);
        // Raises the potential-alone limit to the loop's limit but never lowers it: with LIMITPSI
        // at 50, a LIMITALONE of 30 becomes 50, while 80 stays.
        if (loop > CtrlInt(m, more::LIMITALONE)) SetI(m, more::LIMITALONE, loop);
    }
    // These three controls repeat the potential column's values, so they are refreshed last, after
    // any copying between the columns.
    SetD(m, more::COPYDAMP, CtrlReal(m, more::DAMPPSI));
    SetD(m, more::COPYCLAMP, CtrlReal(m, more::CLAMPPSI));
    SetD(m, more::COPYTERM, CtrlReal(m, more::TERMPSI));
    return 0;
}

namespace {

// The summary of the u and v choice as the panel's controls hold it.
void ShowUVSummary(int m)
{
    // Built from the controls, so it follows edits that have not been confirmed. Alpha and beta
    // are named only for the traditional choice; gamma appears in both texts.
    const std::string summary =
        CtrlInt(m, more::UV) != 0
            ? Fmt("%s<Choice of independent variables u and v:\n'traditional'\nalpha = %f[w8p4], beta = "
                  "%f[w8p4], gamma =%f[w8p4]",
                  CtrlReal(m, more::ALPHA), CtrlReal(m, more::BETA), CtrlReal(m, more::GAMMA))
            : Fmt("%s<Choice of independent variables u and v:\n'new style'\ngamma =%f[w8p4]",
                  CtrlReal(m, more::GAMMA));
    ResetTextBox(m, more::UVSUMMARY, summary);
}

}  // namespace

int SelectEquation_an_and_ap(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MarkChanged();
    const int m = PanelHandle(PanelId::morenumerical);
    const bool traditional = CtrlInt(m, more::UV) != 0;
    // Gamma is not in the list because it applies to both choices and stays editable.
    for (int c : {more::UVTRADITIONAL, more::ALPHA, more::BETA}) Dim(m, c, !traditional);
    Dim(m, more::UVNEWSTYLE, traditional);
    ShowUVSummary(m);
    return 0;
}

int ShowEquation_an_ap(int panel, int control, int event, void*, int, int)
{
    const int m = PanelHandle(PanelId::morenumerical);
    if (event != EVENT_COMMIT || panel != m) return 0;
    bool open = false;
    // OPENUV works as a toggle: if CLOSEUV is hidden the group opens, and if it is already visible
    // the group closes. CLOSEUV always leaves `open` false, and any other control is ignored.
    if (control == more::OPENUV) open = !Visible(m, more::CLOSEUV);
    else if (control != more::CLOSEUV) return 0;
    for (int c : more::kUVGroup) Show(m, c, open);
    // OK and Cancel are hidden while the group is open, so the group must be closed before the
    // panel can be left. Closing it also refreshes the summary on the next line.
    for (int c : {more::OPENUV, more::OK, more::CANCEL}) Show(m, c, !open);
    if (control == more::CLOSEUV) ShowUVSummary(m);
    return 0;
}

int SetNumericalParameters2ToDefault(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    using namespace more;
    const int m = PanelHandle(PanelId::morenumerical);
    // The defaults go into the controls only. The numerical record is not written here; it changes
    // when the panels are confirmed.
    const NumericalSettings defaults = DefaultNumericalSettings();
    const ConvergenceParameters& d = defaults.conv;
    // The sparse handling of the carrier loops and the box weights keep their values.
    ShowMoreValues(m, defaults, true);
    ShowSharedOnMorePanel(defaults);
    SetI(m, LIMITALONE, d.subLoopMaxiter[LOOP_PSI_EQUILIBRIUM]);
    // The order matters from here on: the controls hold the defaults already, the scheme callback
    // lays out the columns, the SAME callback then spreads the potential column's values, and the
    // last two bring the u and v group and its summary into line.
    SetI(m, SAME, 1);
    GummelCouplingScheme(m, SCHEME, EVENT_COMMIT, nullptr, 0, 0);
    SameParametersForAllGummels(m, SAME, EVENT_COMMIT, nullptr, 0, 0);
    SelectEquation_an_and_ap(m, UV, EVENT_COMMIT, nullptr, 0, 0);
    // Called as if the group's close button had been pressed, which also brings OK and Cancel back
    // if the group was open.
    ShowEquation_an_ap(m, CLOSEUV, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

int MoreConvergenceSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    using namespace more;
    const int np = PanelHandle(PanelId::numerical);
    const int m = PanelHandle(PanelId::morenumerical);
    if (m <= 0) return 0;
    // A reference and not a copy, so after PutNumericalSettings below `c` already holds the new
    // values.
    ConvergenceParameters& c = parameterset1.conv;

    // The settings shared with the numerical panel come from its controls as they stand.
    CopyShared(true);
    const int outer = CtrlInt(np, num::MAXITER);
    // The potential-alone limit is shown as at least the enveloping one: with 40 on the numerical
    // panel and 25 in the record it shows 40. LayOutScheme and the calls after it do not lower it
    // again.
    SetI(m, LIMITALONE, std::max(outer, c.subLoopMaxiter[LOOP_PSI_EQUILIBRIUM]));
    SetD(m, COPYCLAMP, CtrlReal(np, num::CLAMPPSI));
    SetD(m, COPYTERM, CtrlReal(np, num::TERMPSI));
    SetD(m, COPYDAMP, c.damping[DAMPING_PSI]);

    ShowMoreValues(m, NumericalSettingsOf(c, generatieparameters), false);
    // The summary box names the choice the record holds, not what an earlier opening left in it (or nothing,
    // before the group was first closed).
    ShowUVSummary(m);
    // The columns follow the scheme the record holds (a definition file may have brought another one).
    LayOutScheme(c.iterationMethod);

    // With the box off this call copies nothing between the columns, so differing settings of the
    // loops survive the opening; it does refresh the three COPY controls.
    SetI(m, SAME, 0);
    SameParametersForAllGummels(m, SAME, EVENT_COMMIT, nullptr, 0, 0);
    // The IPV settings are shown only while both conditions hold; otherwise their controls are
    // hidden but keep their values, which OK still reads.
    const int ipv = Generation_Mode == 0 && IPV_Mode == 1;
    for (int ctrl : {IPVTITLE, IPVTEXT, IPVMAXITER, IPVTOL}) Show(m, ctrl, ipv);

    if (RunModal(m, OK, CANCEL)) {
        // The shared settings go back to the numerical panel's controls before the check below, so
        // they are handed over even when the remaining settings are refused.
        CopyShared(false);
        // The record keeps one sparse handling for the electron and hole loops (the lumped loop reads the
        // electron column's), taken from the electron column's control; the potential-alone limit is a row
        // of its own.
        NumericalSettings s = NumericalSettingsOf(c, generatieparameters);
        for (const NumericalRow& r : NumericalRows())
            if (MoreOnly(r)) PutNumericalValue(s, r.field, TakeSetting(m, r.moreControl, r));
        // Reduces the control's value to 0 or 1 before the record is judged.
        s.conv.uvDefinition = CtrlInt(m, UV) == 1 ? 1 : 0;
        if (Judged(s)) PutNumericalSettings(s, c, generatieparameters);

        SetVisibilityChangeOfReferences(c.allowReferenceChange);
        // Tested on the record after the check, so a refused set acts on the old switch. When the
        // references may not be changed, the cell and the reference record are put back to the
        // same fixed pair of values; both must be set, or they would disagree.
        if (c.allowReferenceChange == 0) {
            current_cell.voltageAppliedTo = -1;
            current_cell.cellReference = 1;
            CellReferenceRecord().voltageAppliedTo = -1;
            CellReferenceRecord().cellReference = 1;
            ShowCellReferences();
        }
    }
    RemovePopup(m);
    return 0;
}

void InstallNumericalChecks()
{
    // A number typed into a setting's control is judged by its row, in the record's unit, so the panel
    // refuses what a file or a script is refused, with the same words.
    for (const NumericalRow& r : NumericalRows()) {
        // Field and factor are copied into the check, because it is stored with the control and
        // called long after this loop has ended.
        const NumericalField field = r.field;
        const double factor = r.panelFactor;
        const auto check = [field, factor](double v) {
            if (factor == 1.0) return NumericalRefusal(field, v);
            // Named in the panel's unit, as the panel shows it.
            char given[32];
            // Six significant digits are enough for the message: 0.1234567 is named as 0.123457.
            // Text in this format fits the buffer easily, and snprintf limits the length in any
            // case.
            std::snprintf(given, sizeof given, "%.6g", v);
            return NumericalGivenRefusal(NumericalRowOf(field), given, v);
        };
        // A shared setting gets the same check on both panels, so a number refused on one cannot
        // be typed on the other.
        if (r.control != 0) SetUserNumberCheck(PanelHandle(PanelId::numerical), r.control, check);
        if (r.moreControl != 0) SetUserNumberCheck(PanelHandle(PanelId::morenumerical), r.moreControl, check);
    }
    // The hole column shows the carrier loops' one sparse handling too.
    SetUserNumberCheck(PanelHandle(PanelId::morenumerical), PANEL_MORENUMERICAL_SPARSEP,
                       [](double v) { return NumericalRefusal(NumericalField::SparseUV, v); });
}
