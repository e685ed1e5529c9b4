/*
 * Tells the user which graph and curve was clicked and the coordinates of the point, in an info
 * panel placed beside the graph. A commit on a graph leads to UpdateMarker, which takes the plot
 * and point index from the graph cursor, has the graph named first and the curve second, and fills
 * the text boxes. Profile curves are recognised by comparing the clicked plot handle with the
 * handles stored when the curves were drawn; the other result panels are passed to FindCurveData.
 * One global switch, mirrored on the panels by SetCurveInfo, decides whether clicks are answered
 * at all.
 */
#include "results/curveinfo.h"

#include "results/acprofiles.h"

#include <algorithm>
#include <vector>

#include "model/calcrecords.h"
#include "model/defects.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/acprofiles.h"
#include "results/curvesources.h"
#include "results/findcurvedata.h"
#include "results/occupation.h"
#include "results/panelhandles.h"
#include "results/plotrecords.h"
#include "results/refresh.h"
#include "results/scaling.h"

// Only the value 1 means on: the graph callback and the info panel's close event both do nothing
// otherwise. SetCurveInfo keeps it equal to the controls on the panels.
int CurveInformation = 0;

namespace {

constexpr int kRed = 0xFF0000;
constexpr int kBlack = 0x000000;
constexpr int kGap = 8;   // pixels between a graph and the info panel beside it

// v starts at 0, so a read that does not write it counts as a switch that is off.
int IntCtrl(int panel, int control) {
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// Holds the panel's id and not its handle, so that the table can be constant; the handle is looked
// up each time the switches are updated.
struct Switch {
    PanelId panel;
    int control;
};
// In the order in which SetCurveInfo updates them.
const Switch kCurveInfoSwitches[] = {
    {PanelId::eb, PANEL_EB_CURVEINFO},           {PanelId::iv, PANEL_IV_CURVEINFO},
    {PanelId::cv, PANEL_CV_CURVEINFO},           {PanelId::cf, PANEL_CF_CURVEINFO},
    {PanelId::qe, PANEL_QE_CURVEINFO},           {PanelId::ac, PANEL_AC_CURVEINFO},
    {PanelId::generation, PANEL_GENERATION_CURVEINFO}, {PanelId::recresult, PANEL_RECRESULT_CURVEINFO},
    {PanelId::AS, PANEL_AS_CURVEINFO},           {PanelId::scriptplot, PANEL_SCRIPTPLOT_CURVEINFO},
    {PanelId::curvefitplot, PANEL_CURVEFITPLOT_CURVEINFO},
};

// ---- graph titles -----------------------------------------------------------------------------------

std::string Suffix1(int panel, int control, const char* on, const char* off) {
    return IntCtrl(panel, control) == 1 ? on : off;
}
// The text names the ordinate's scale first, whereas the first switch belongs to the abscissa. For
// C(V) with only the voltage switch set, a is true and b false, which gives "lin-log": linear C
// against logarithmic V.
std::string Suffix2(int panel, int first, int second) {
    const bool a = IntCtrl(panel, first) == 1, b = IntCtrl(panel, second) == 1;
    if (a && b) return "\n(log-log plot)";
    if (a) return "\n(lin-log plot)";
    if (b) return "\n(log-lin plot)";
    return "\n(lin-lin plot)";
}

// Modes other than 1 and 2 fall through to the plain, unscaled title.
std::string JVTitle() {
    const int mode = IntCtrl(PanelHandle(PanelId::iv), PANEL_IV_CURRENTMODE);
    const bool absolute = IntCtrl(PanelHandle(PanelId::iv), PANEL_IV_ABSOLUTEJ) == 1;
    if (mode == 1) return absolute ? "|J|-V curve, scaled to Jsc: J(V)/Jsc" : "J-V curve, scaled to Jsc: J(V)/Jsc";
    if (mode == 2) return absolute ? "|J|-V curve, shifted over Jsc: J(V)+Jsc" : "J-V curve, shifted over Jsc: J(V)+Jsc";
    return absolute ? "|J|-V curve: J(V)" : "J-V curve: J(V)";
}

// The bars of the absolute value are put around the quantity in two steps, before and after the
// switch. Quantity 2 with the absolute switch on and abscissa 0 starts as "Quantum efficiency:
// |hv*QE|(photon energy)".
std::string QETitle() {
    const bool absolute = IntCtrl(PanelHandle(PanelId::qe), PANEL_QE_ABSOLUTE) != 0;
    std::string t = "Quantum efficiency: ";
    if (absolute) t += "|";
    switch (IntCtrl(PanelHandle(PanelId::qe), PANEL_QE_QUANTITY)) {
    // \xB2 is the superscript two as a single Latin-1 byte. A hexadecimal escape takes in every
    // hex digit that follows, so text added behind it needs a string literal of its own.
    case 1: t += "QE\xB2"; break;
    case 2: t += "hv*QE"; break;
    case 3: t += "(hv*QE)\xB2"; break;
    case 6: t += "normalised QE"; break;
    default: t += "QE"; break;
    }
    if (absolute) t += "|";
    t += IntCtrl(PanelHandle(PanelId::qe), PANEL_QE_ABSCISSA) == 0 ? "(photon energy)" : "(lambda)";
    t += absolute ? "\n(absolue value)" : "\n(algebraic value)";
    return t;
}

// The title of a graph of a known panel; false when the graph is not one of the panel's.
bool GraphTitle(int panel, int graph, std::string& t) {
    // Each branch decides on false before it assigns t, so a caller that gets false still has its
    // own text. A graph added to a panel needs a title here, or it is reported as unidentified.
    if (panel == PanelHandle(PanelId::eb)) {
        if (graph == PANEL_EB_BANDGRAPH) t = "Energy bands\n(EC, EV, EFn and EFp versus position x)";
        else if (graph == PANEL_EB_DENSITYGRAPH) t = "Carrier densities\n(n, p and |rho| versus position x)";
        else if (graph == PANEL_EB_CURRENTGRAPH) t = "Current densities\n(Jn, Jp and Jtotal versus position x)";
        else if (graph == PANEL_EB_FTGRAPH) t = "Occupation of traps\n(ft versus position x)";
        else return false;
    } else if (panel == PanelHandle(PanelId::iv)) {
        if (graph == PANEL_IV_JVGRAPH)
            t = JVTitle() + Suffix1(panel, PANEL_IV_LOGJ, "\n(log-lin plot)", "\n(lin-lin plot)");
        else if (graph == PANEL_IV_IVGRAPH)
            t = "Recombination currents vs. voltage\n(for last simulated I-V curve)" +
                Suffix1(panel, PANEL_IV_LOGREC, "\n(log-lin plot)", "\n(lin-lin plot)");
        else return false;
    } else if (panel == PanelHandle(PanelId::cv)) {
        if (graph == PANEL_CV_CAPACITANCEGRAPH)
            t = "Capacitance-voltage curve: C(V)" + Suffix2(panel, PANEL_CV_LOGVC, PANEL_CV_LOGC);
        else if (graph == PANEL_CV_CONDUCTANCEGRAPH)
            t = "Conductance-voltage curve: G(V)" + Suffix2(panel, PANEL_CV_LOGVG, PANEL_CV_LOGG);
        else if (graph == PANEL_CV_MOTTSCHOTTKYGRAPH) t = "Mott-Schottky plot: 1/C^2 (V)";
        else if (graph == PANEL_CV_DOPINGGRAPH)
            t = "Apparent doping profile N(W)\n(from the local slope of the Mott-Schottky plot)" +
                Suffix1(panel, PANEL_CV_LOGN, "\n(log-lin plot)", "\n(lin-lin plot)");
        else return false;
    } else if (panel == PanelHandle(PanelId::cf)) {
        if (graph == PANEL_CF_CAPACITANCEGRAPH)
            t = "Capacitance-frequency curve: C(f)" + Suffix1(panel, PANEL_CF_LOGC, "\n(log-log plot)", "\n(lin-log plot)");
        else if (graph == PANEL_CF_NYQUISTGRAPH) t = "Nyquist plot of impedance: Im(Z) vs. Re(Z)";
        else if (graph == PANEL_CF_CONDUCTANCEGRAPH)
            t = "Conductance-frequency curve: G(f)" + Suffix1(panel, PANEL_CF_LOGG, "\n(log-log plot)", "\n(lin-log plot)");
        else if (graph == PANEL_CF_GOVERFGRAPH)
            t = "Conductance in G/omega vs. f plot" + Suffix1(panel, PANEL_CF_LOGC, "\n(log-log plot)", "\n(lin-log plot)");
        else return false;
    } else if (panel == PanelHandle(PanelId::qe)) {
        if (graph != PANEL_QE_QEGRAPH) return false;
        t = QETitle();
    } else if (panel == PanelHandle(PanelId::ac)) {
        if (graph == PANEL_AC_CURRENTAMPLITUDEGRAPH)
            t = "AC currents (jn, jp, jd and jtot vs. position x)\n(amplitude of complex j-phasors)\n"
                "(normalised to AC excitation = 1 kT/q)";
        else if (graph == PANEL_AC_CURRENTPHASEGRAPH)
            t = "AC currents (jn, jp, jd and jtot vs. position x)\n(phase of complex j-phasors)";
        else if (graph == PANEL_AC_POTENTIALAMPLITUDEGRAPH)
            t = "AC energy levels (EFn, EFp and Phi vs. x)\n(amplitude of complex phasors)\n"
                "(normalised to AC excitation = 1 kT/q)";
        else if (graph == PANEL_AC_POTENTIALPHASEGRAPH)
            t = "AC energy levels (EFn, EFp and Phi vs. x)\n(phase of complex phasors)";
        else return false;
    } else if (panel == PanelHandle(PanelId::generation)) {
        if (graph == PANEL_GENERATION_PROFILEGRAPH)
            t = "Generation-recombination profiles\n(various G and R functions versus position x)";
        else if (graph == PANEL_GENERATION_FTGRAPH) t = "Occupation of traps\n(ft versus position x)";
        else return false;
    } else if (panel == PanelHandle(PanelId::recresult)) {
        if (graph != PANEL_RECRESULT_RESULTSGRAPH) return false;
        // The labels come from hooks that may not be set; each is tested before the call, and an
        // unset one leaves its part of the title empty.
        const std::string item = curveSourceHooks.recordingItemLabel ? curveSourceHooks.recordingItemLabel() : "";
        const std::string axis = curveSourceHooks.recordingAbscissaLabel ? curveSourceHooks.recordingAbscissaLabel() : "";
        t = "Results of batch-recording\n" + item + "\nx-axis: " + axis;
    } else if (panel == PanelHandle(PanelId::scriptplot)) {
        if (graph != PANEL_SCRIPTPLOT_RESULTSGRAPH) return false;
        t = "Visualisation of script variables\n" +
            (curveSourceHooks.scriptItemLabel ? curveSourceHooks.scriptItemLabel() : std::string());
    } else if (panel == PanelHandle(PanelId::AS)) {
        if (graph != PANEL_AS_RESULTSGRAPH) return false;
        t = "Results of Admittance Spectroscopy";
    } else if (panel == PanelHandle(PanelId::curvefitplot)) {
        // A duplicated fit graph is refused here because UpdateMarker has by then replaced it by
        // the panel and control it was copied from.
        if (graph != PANEL_CURVEFITPLOT_RESULTSGRAPH || fitGraphCopy.duplicated) return false;
        // The fit graph has no fixed title of its own in this table, so the label it currently
        // shows is taken over.
        GetCtrlAttribute(panel, graph, CtrlAttr::LabelText, &t);
    } else {
        return false;
    }
    return true;
}

// The test p > 0 keeps a panel without a valid handle from matching: two handles that are both 0
// or negative would otherwise compare equal.
bool KnownPanel(int panel) {
    for (int p : {PanelHandle(PanelId::eb), PanelHandle(PanelId::iv), PanelHandle(PanelId::cv), PanelHandle(PanelId::cf), PanelHandle(PanelId::qe), PanelHandle(PanelId::ac),
                  PanelHandle(PanelId::generation), PanelHandle(PanelId::recresult), PanelHandle(PanelId::scriptplot), PanelHandle(PanelId::AS),
                  PanelHandle(PanelId::curvefitplot)})
        if (p > 0 && panel == p) return true;
    return false;
}

// ---- curves of the profile panels ---------------------------------------------------------------------

// The clicked point as the graph holds it; 0 beyond the curve.
void DrawnPoint(int panel, int graph, int plot, int p, double* x, double* y) {
    std::vector<double> xs, ys;
    *x = *y = 0.0;
    // A failed read returns with the point at (0, 0), the same answer as an index beyond the
    // curve.
    if (GetPlotData(panel, graph, plot, &xs, &ys) < 0) return;
    // The index is checked against both arrays, since each is read with it.
    if (p >= 0 && p < static_cast<int>(xs.size()) && p < static_cast<int>(ys.size())) {
        *x = xs[static_cast<std::size_t>(p)];
        *y = ys[static_cast<std::size_t>(p)];
    }
}

// One lookup: what was clicked, and the answer once a curve matches. The searches hand it from one
// test to the next, and their loops end on found, so the first match wins and later tests change
// nothing.
struct Search {
    int panel, graph, plot, p;
    bool found = false;
    // Points at the caller's string, which must outlive the search; it is written only on a match.
    std::string* curveText;
    double x = 0.0, y = 0.0;

    // A curve test: the graph and the handle must both match.
    bool Try(int curveGraph, int handle, const std::string& label) {
        // A plot of 0 or less is refused, so table entries still at 0, for curves without a plot,
        // can never match.
        if (found || plot <= 0 || graph != curveGraph || handle != plot) return false;
        found = true;
        *curveText = label;
        DrawnPoint(panel, graph, plot, p, &x, &y);
        return true;
    }
};

// Counts of the solved device, bounded by the tables that hold its curves.
int Layers() {
    // Without calculation parameters the count is 0 and the loops over layers do not run at all.
    const CalculationParameters* cp = currentCalcVars.cp;
    return cp ? std::clamp(cp->number_of_layers, 0, MAX_LAYERS) : 0;
}
int Defects(int L) {
    const CalculationParameters* cp = currentCalcVars.cp;
    // L is used as an index without a check of its own; callers take it from a loop bounded by
    // Layers().
    return cp ? std::clamp(cp->srhteller[L], 0, MAX_BULK_DEFECTS) : 0;
}
int Levels(int L, int D) {
    const CalculationParameters* cp = currentCalcVars.cp;
    // At least one level is searched for each defect, even when its record gives 0, so the entry
    // at level 0 is always looked at.
    return cp ? std::clamp(cp->srh[L][D][0].numberOfLevels, 1, MAX_DEFECT_LEVELS) : 0;
}
std::string LayerName(int L) { return L >= 0 && L < MAX_LAYERS ? zonnecel.layer[L].name : std::string(); }

// An index outside the table gives an empty text, so an unexpected type code leaves a gap in the
// label instead of reading past the end.
const char* Named(const auto& table, int i) {
    return i >= 0 && i < static_cast<int>(table.size()) ? table[static_cast<std::size_t>(i)] : "";
}
const char* DefectTypeText(const BandDiagram& b, int L, int D) { return Named(defectTypeStrings, b.defect_type[L][D]); }
const char* LevelTypeText(const BandDiagram& b, int L, int D, int k) {
    return Named(deflevTypeStrings, b.level_aard[L][D][k]);
}
const char* OpticalText(const BandDiagram& b, int L, int D, int k) {
    return b.level_optical[L][D][k] == 1 ? "optically active" : "not optically active";
}
// The long form suits the band graph, where one line stands for a whole distribution and the text
// must say which level it shows. The short form goes with labels that describe the curve further
// themselves.
const char* DistributionText(const BandDiagram& b, int L, int D, bool longForm) {
    static const char* const kLong[] = {"single level", "uniform band (central level shown)",
                                        "Gaussian band (central level shown)",
                                        "conduction band tail (edge level shown)",
                                        "valence band tail (edge level shown)"};
    static const char* const kShort[] = {"single level", "uniform band", "Gaussian band", "conduction band tail",
                                         "valence band tail"};
    const int d = b.defect_distribution[L][D];
    // Both tables have five entries, for the codes 0 to 4. A new distribution needs an entry in
    // each of them and a wider limit here.
    if (d < 0 || d > 4) return "";
    return longForm ? kLong[d] : kShort[d];
}
// The sign belongs to the text because energies count downwards from EC but upwards from Ei and
// EV: an energy of 0.3 with reference 2 reads "EC - 0.3 eV". Codes other than 1 and 2 are shown
// relative to EV.
const char* ReferenceText(const BandDiagram& b, int L, int D) {
    const int r = b.defect_reference[L][D];
    return r == 1 ? "Ei + " : r == 2 ? "EC - " : "EV + ";
}

// The label is formatted for every candidate before Try compares its handle. Indices start at 0 in
// the tables and are printed from 1, so L = 0, D = 1, k = 0 reads layer 1, trap #2, level #1.
void SearchTrapLevels(Search& s, const BandDiagram& b) {
    for (int L = 0; L < Layers() && !s.found; ++L) {
        for (int D = 0; D < Defects(L) && !s.found; ++D)
            for (int k = 0; k < Levels(L, D) && !s.found; ++k)
                s.Try(PANEL_EB_BANDGRAPH, EBplots.levelplot[L][D][k],
                      Fmt("trap level Et(x): layer %i, trap #%i, level #%i {%s}\nlayer = %s\n%s type; %s\n %s", L + 1,
                          D + 1, k + 1, LevelTypeText(b, L, D, k), LayerName(L), DefectTypeText(b, L, D), OpticalText(b, L, D, k),
                          DistributionText(b, L, D, true)));
        // No count of transitions is consulted: all slots are tried, and those without the clicked
        // handle are simply refused by Try.
        for (int t = 0; t < MAX_METASTABLE && !s.found; ++t)
            s.Try(PANEL_EB_BANDGRAPH, EBplots.metalevelplot[L][t],
                  Fmt("metastable defect transition energy E_TR(x): layer %i; transition %i, \nlayer = %s", L + 1, t + 1,
                      LayerName(L)));
    }
}

// The occupation curves of one of the two occupation graphs, with that graph's handle tables.
template <class Plots>
void SearchOccupations(Search& s, int graph, const Plots& plots, const BandDiagram& b) {
    // Both switches are read from the energy-band panel even when the clicked graph is the one on
    // the generation panel, so the two occupation graphs are described by the same settings.
    const int display = IntCtrl(PanelHandle(PanelId::eb), PANEL_EB_FTMODE);
    const bool electrons = IntCtrl(PanelHandle(PanelId::eb), PANEL_EB_FTELECTRONS) != 0;
    for (int L = 0; L < Layers() && !s.found; ++L) {
        for (int D = 0; D < Defects(L) && !s.found; ++D) {
            const DefectOccupation& t = ftTables.defects[L][D];
            const int n = std::clamp(t.levels, 0, MAX_DEFECT_LEVELS);
            const int S = std::clamp(t.sublevels, 0, MAX_ENERGY_POINTS);
            // k runs up to n inclusive because a defect with n levels has n + 1 charge states; the
            // second bound keeps it inside the handle table.
            for (int k = 0; k <= n && k < MAX_CHARGE_SLOTS && !s.found; ++k) {
                for (int e = 0; e < S && !s.found; ++e) {
                    // Makes the same test as Try, but before the label is formatted. The loops run
                    // over layers, defects, charge slots and sub-levels, and building a text for
                    // each of them would be wasted work. Past this line the call of Try below is
                    // certain to match.
                    if (s.plot <= 0 || plots.ftplot[L][D][k][e] != s.plot || s.graph != graph) continue;
                    // Level descriptors have one slot per level: the extra charge slot reads the last level's.
                    const int kl = std::min(k, std::max(n - 1, 0));
                    // A single level is reported as one sub-level whatever the table's count is; a
                    // distribution shows the full count, as in "sub-level 3/7".
                    const int count = b.defect_distribution[L][D] == 0 ? 1 : S;
                    std::string label;
                    if (display == 2) {
                        const int first = b.level_aard[L][D][0];
                        // Each further slot lies one unit of charge lower. With first = 4 the
                        // slots k = 0, 1, 2 give the charges 1, 0 and -1; a first code of 0 gives
                        // charge 0 throughout.
                        const int charge = first == 0 ? 0 : first - 3 - k;
                        // A charge state is bounded by the levels on either side of it. With n =
                        // 2, slot 0 shows level 0, slot 1 shows the pair of levels 0 and 1, and
                        // slot 2 shows level 1. Slot 0 must be tested first: with n = 0 the second
                        // branch would ask for level -1.
                        std::string energy;
                        if (k == 0) energy = Fmt("%f[w7p4]", ft_Et(L, D, 0, e));
                        else if (k >= n) energy = Fmt("%f[w7p4]", ft_Et(L, D, n - 1, e));
                        else energy = Fmt("(%f[w7p4]; %f[w7p4])", ft_Et(L, D, k - 1, e), ft_Et(L, D, k, e));
                        label = Fmt("%s\n\tLayer %i = %s, trap #%i, charge: %i\n%s type; %s\n(sub-level %i/%i at %s%s eV)",
                                    "occupation probability of traps:\n charge distribution", L + 1, LayerName(L), D + 1,
                                    charge, DefectTypeText(b, L, D), DistributionText(b, L, D, false), e + 1, count,
                                    ReferenceText(b, L, D), energy);
                    } else {
                        const char* title = electrons
                                                ? "occupation probability of traps: electron occupation\n [VORNA 2.8 and earlier]"
                                                : "occupation probability of traps: hole occupation";
                        label = Fmt("%s\n\tLayer %i = %s, trap #%i, level #%i {%s}\n%s type; %s; %s\n(sub-level %i/%i at %s%f[w7p4] eV)",
                                    title, L + 1, LayerName(L), D + 1, k + 1, LevelTypeText(b, L, D, kl), DefectTypeText(b, L, D),
                                    DistributionText(b, L, D, false), OpticalText(b, L, D, kl), e + 1, count,
                                    ReferenceText(b, L, D), ft_Et(L, D, kl, e));
                    }
                    s.Try(graph, s.plot, label);
                }
            }
        }
        // The metastable curves belong to the layer and not to a defect, so they are tried after
        // the layer's defects, over all slots of the table.
        for (int m = 0; m < MAX_METASTABLE && !s.found; ++m) {
            const char* title = electrons ? "fraction of metastable defects in acceptor configuration"
                                          : "fraction of metastable defects in donor configuration";
            s.Try(graph, plots.ftmetaplot[L][m], Fmt("%s\n\tLayer %i = %s; transition %i", title, L + 1, LayerName(L), m + 1));
        }
    }
}

// Curves with a handle of their own come first, as each costs only a comparison. The tables of
// trap levels and occupations are searched only when none of these matched and the clicked graph
// is the one that holds them.
void SearchEnergyBands(Search& s, const BandDiagram& b) {
    s.Try(PANEL_EB_BANDGRAPH, EBplots.ecplot, "Conduction band: EC(x)");
    s.Try(PANEL_EB_BANDGRAPH, EBplots.evplot, "Valence band: EV(x)");
    s.Try(PANEL_EB_BANDGRAPH, EBplots.fnplot, "Electron Fermi level: EFn(x)");
    s.Try(PANEL_EB_BANDGRAPH, EBplots.fpplot, "Hole Fermi level: EFp(x)");
    s.Try(PANEL_EB_DENSITYGRAPH, EBplots.nplot, "Electron density: n(x)");
    s.Try(PANEL_EB_DENSITYGRAPH, EBplots.pplot, "Hole density p(x)");
    s.Try(PANEL_EB_DENSITYGRAPH, EBplots.rhoplot, "Total charge density: rho(x)");
    s.Try(PANEL_EB_CURRENTGRAPH, EBplots.jnplot, "Electron current density: Jn(x)");
    s.Try(PANEL_EB_CURRENTGRAPH, EBplots.jpplot, "Hole current density: Jp(x)");
    s.Try(PANEL_EB_CURRENTGRAPH, EBplots.jtotplot, "Total current density: Jtot(x)");
    s.Try(PANEL_EB_CURRENTGRAPH, EBplots.jptunnelplot, "Hole tunnelcurrent density: Jp(x) [tunnel]");
    s.Try(PANEL_EB_CURRENTGRAPH, EBplots.jntunnelplot, "Electron tunnelcurrent density: Jn(x) [tunnel]");
    if (!s.found && s.graph == PANEL_EB_BANDGRAPH) SearchTrapLevels(s, b);
    if (!s.found && s.graph == PANEL_EB_FTGRAPH) SearchOccupations(s, PANEL_EB_FTGRAPH, EBplots, b);
}

void SearchGeneration(Search& s, const BandDiagram& b) {
    const int g = PANEL_GENERATION_PROFILEGRAPH;
    s.Try(g, Genplots.Gplot,
          "generation of electron/hole pairs: Geh(x)\nNet effect of direct band-to-band excitation\n and IPV excitation");
    s.Try(g, Genplots.Rtotplot,
          "total recombination rate: U_tot (x)\nSum of radiative rec., Auger rec. and of all SRH rec. mechanisms");
    s.Try(g, Genplots.Rradplot, "radiative (band-to-band) recombination rate: U_rad (x)");
    s.Try(g, Genplots.Raugerplot, "Auger recombination rate: U_A(x)");
    s.Try(g, Genplots.RSRHplot, "total SRH recombination rate: U_SRH (x)\nSum of all SRH rec. mechanisms");
    if (!s.found && s.graph == g) {
        // The view setting changes what the curves show, so the word is read at the time of the
        // click and put in front of the labels that depend on it.
        const char* gross = IntCtrl(PanelHandle(PanelId::generation), PANEL_GENERATION_IPVVIEW) == 1 ? "gross" : "net";
        using Table = Grid3<int, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_DEFECT_LEVELS>;
        // Joins a table of handles to the text of its curves. grossFirst must be true exactly when
        // the format begins with the extra %s for "gross" or "net"; otherwise all later arguments
        // would move to the wrong placeholder.
        struct Kind {
            const Table* handles;
            const char* format;
            bool grossFirst;
        };
        const Kind kinds[] = {
            {&Genplots.IPVGnplots,
             "%s IPV generation of electrons: Gnopt(x)\n(optically from defect to Conduction Band)\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             true},
            {&Genplots.netGnplots,
             "%s generation of electrons: net Gn(x)\n( G_n(IPV) + Gen_n(therm) - Rec_n(therm) )\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             true},
            {&Genplots.IPVGpplots,
             "%s IPV generation of holes: Gpopt(x)\n(optically from defect to Valence Band)\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             true},
            {&Genplots.netGpplots,
             "%s generation of holes: net Gp(x)\n( G_p(IPV) + Gen_p(therm) - Rec_p(therm) )\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             true},
            {&Genplots.Gnthplots,
             "thermal generation of electrons: Gnth(x)\n(thermal emission from defect to Conduction Band)\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             false},
            {&Genplots.Rnthplots,
             "thermal recombination of electrons: Rnth(x)\n(capture from Conduction Band to defect)\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             false},
            {&Genplots.Gpthplots,
             "thermal generation of holes: Gpth(x)\n(thermal emission from defect to Valence Band)\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             false},
            {&Genplots.Rpthplots,
             "thermal recombination of holes: Rpth(x)\n(capture from Valence Band to defect)\n\tLayer %i = %s, trap #%i, level #%i\n%s type; %s; %s",
             false},
        };
        for (int L = 0; L < Layers() && !s.found; ++L)
            for (int D = 0; D < Defects(L) && !s.found; ++D)
                for (int k = 0; k < Levels(L, D) && !s.found; ++k)
                    for (const Kind& kind : kinds) {
                        const int handle = (*kind.handles)[L][D][k];
                        // The handle is compared before any text is built, so only the clicked
                        // curve's label is formatted.
                        if (s.plot <= 0 || handle != s.plot) continue;
                        const std::string label =
                            kind.grossFirst
                                ? Fmt(kind.format, gross, L + 1, LayerName(L), D + 1, k + 1, DefectTypeText(b, L, D),
                                      DistributionText(b, L, D, false), OpticalText(b, L, D, k))
                                : Fmt(kind.format, L + 1, LayerName(L), D + 1, k + 1, DefectTypeText(b, L, D),
                                      DistributionText(b, L, D, false), OpticalText(b, L, D, k));
                        s.Try(g, handle, label);
                        // Leaves the loop over kinds only. The three outer loops stop because Try
                        // has just set found.
                        break;
                    }
    }
    if (!s.found && s.graph == PANEL_GENERATION_FTGRAPH) SearchOccupations(s, PANEL_GENERATION_FTGRAPH, Genplots, b);
}

}  // namespace

// Besides naming the graph, this moves the info panel to its place. The axis names returned here
// are needed by IdentifyCurve for the coordinates, so this call has to come first.
void IdentifyGraph(int panel, int graph, std::string& title, std::string& xname, std::string& yname) {
    int panelTop = 0, panelLeft = 0;
    GetPanelAttribute(panel, PanelAttr::Top, &panelTop);
    GetPanelAttribute(panel, PanelAttr::Left, &panelLeft);
    xname.clear();
    yname.clear();
    GetAxisName(panel, graph, Axis::X, &xname);
    GetAxisName(panel, graph, Axis::Y, &yname);

    // Offsets from the panel's own corner. They stay 0 for a panel or graph that is not
    // identified, which puts the info panel on that corner.
    int top = 0, left = 0;
    if (!KnownPanel(panel)) {
        // Appended to the caller's title, whereas an unknown graph on a known panel replaces it.
        title += "\nUnidentified panel";
    } else if (!GraphTitle(panel, graph, title)) {
        title = "Unidentified graph";
    } else if (panel == PanelHandle(PanelId::curvefitplot)) {
        // On the bottom edge of the panel, from half-way across.
        int height = 0, width = 0, infoHeight = 0;
        GetPanelAttribute(panel, PanelAttr::Height, &height);
        GetPanelAttribute(panel, PanelAttr::Width, &width);
        GetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Height, &infoHeight);
        // The two bottom edges coincide: a panel 600 high and an info panel 150 high give top =
        // 450, to which the panel's own position is added below.
        top = height - infoHeight;
        left = width / 2;
    } else {
        // Beside the graph, level with its top: the graph stays in view.
        int graphTop = 0, graphLeft = 0, graphWidth = 0;
        GetCtrlAttribute(panel, graph, CtrlAttr::Top, &graphTop);
        GetCtrlAttribute(panel, graph, CtrlAttr::Left, &graphLeft);
        GetCtrlAttribute(panel, graph, CtrlAttr::Width, &graphWidth);
        // A graph at left 20 with width 400 gives left = 20 + 400 + 8 = 428; on a panel at 100 the
        // info panel then starts at 528.
        top = graphTop;
        left = graphLeft + graphWidth + kGap;
    }
    // A panel the screen centres has no place of its own to go beside: the info panel is centred too.
    const bool centred = panelTop == VAL_AUTO_CENTER || panelLeft == VAL_AUTO_CENTER;
    // VAL_AUTO_CENTER is a marker and not a number of pixels, so no offset may be added to it. One
    // centred coordinate is enough to centre both.
    SetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Top, centred ? VAL_AUTO_CENTER : panelTop + top);
    SetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Left, centred ? VAL_AUTO_CENTER : panelLeft + left);
}

// The panel decides the route. For the energy-band, small-signal and generation panels the search
// here finds the handle and the drawn point; for the curve panels FindCurveData supplies the texts
// and the status itself.
void IdentifyCurve(int panel, int graph, int plot, std::string& curveText, const std::string& xname,
                   const std::string& yname, std::string& pointText, int p) {
    int status = CURVE_UNTRIED;
    bool panelMatched = true;
    // Filled by position, so the order of the fields in Search must not change without this line.
    // The coordinates keep their default of 0.
    Search s{panel, graph, plot, p, false, &curveText};
    if (panel == PanelHandle(PanelId::eb)) {
        SearchEnergyBands(s, ebBands);
        // The 11 only has to be a status that CurveFound accepts; otherwise the label just found
        // would be overwritten further down.
        status = s.found ? 11 : CURVE_NOT_FOUND;
    } else if (panel == PanelHandle(PanelId::iv) || panel == PanelHandle(PanelId::cv) || panel == PanelHandle(PanelId::cf) || panel == PanelHandle(PanelId::qe) ||
               panel == PanelHandle(PanelId::recresult) || panel == PanelHandle(PanelId::AS) || panel == PanelHandle(PanelId::scriptplot) ||
               panel == PanelHandle(PanelId::curvefitplot)) {
        // s is not used on this route and found stays false, so the block that writes the point
        // text below is skipped and does not add a second set of coordinates.
        status = FindCurveData(panel, graph, plot, p, curveText, xname, yname, pointText);
    } else if (panel == PanelHandle(PanelId::ac)) {
        // The curves of the last small-signal solution, by their plot handles.
        for (int k = 0; k < ACPlots::kCurves && !s.found; ++k)
            s.Try(ACCurveGraph(k), ACplots.handles[k],
                  Fmt("%s<small-signal profile: %s\nsolution at f = %f[p3e2] Hz, V = %f[p3] Volt", ACCurveName(k),
                      ACplots.frequency, ACplots.voltage));
        status = s.found ? 11 : CURVE_NOT_FOUND;
    } else if (panel == PanelHandle(PanelId::generation)) {
        SearchGeneration(s, ebBands);
        status = s.found ? 11 : CURVE_NOT_FOUND;
    } else {
        panelMatched = false;
    }
    // The coordinates are those Try read from the graph, in the units of its axes, hence the axis
    // names behind them.
    if (s.found) {
        pointText += Fmt("point # %i", p);
        pointText += Fmt("\n%f[w13p4e2] %s", s.x, xname);
        pointText += Fmt("\n%f[w13p4e2] %s", s.y, yname);
    }
    // Replaces whatever curve text there was. The message for an unknown panel is appended after
    // it and would be lost if the two steps changed places.
    if (!CurveFound(status)) curveText = "curve not identified:\nplothandle not found";
    if (!panelMatched) {
        curveText += "\nUnidentified panel/graph/curve";
        pointText += Fmt("coordinates of point # %i could not be identified", p);
    }
}

// Serves every switch in the table: the value of the control that was operated becomes the global
// setting and is then copied to the other panels, so they all agree whichever one was used.
int SetCurveInfo(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    GetCtrlVal(panel, control, &CurveInformation);
    const int colour = CurveInformation == 1 ? kRed : kBlack;
    // Switching off also removes an info panel still on the screen, as no later click would update
    // it.
    if (CurveInformation != 1) HidePanel(PanelHandle(PanelId::curveinfo));
    for (const Switch& sw : kCurveInfoSwitches) {
        // Panels without a valid handle have no control to set and are passed over.
        if (PanelHandle(sw.panel) <= 0) continue;
        SetCtrlVal(PanelHandle(sw.panel), sw.control, CurveInformation);
        SetCtrlAttribute(PanelHandle(sw.panel), sw.control, CtrlAttr::LabelColor, colour);
    }
    return 0;
}

// Shared by all graphs. With the switch off a click on a graph has no effect here.
int UpdateMarker(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT || CurveInformation != 1) return 0;
    // Both start at -1, so a cursor that is not on a curve is caught by the same test as a failed
    // call.
    int plot = -1, index = -1;
    if (GetGraphCursorIndex(panel, control, 1, &plot, &index) < 0 || plot < 0 || index < 0) return 0;
    std::string graphText, curveText, pointText, xname, yname;
    // A copy of a graph on the fit panel is traced back to its source, so that the title, axes and
    // curve are looked up where they are known. This must precede both identifications.
    if (panel == PanelHandle(PanelId::curvefitplot) && fitGraphCopy.duplicated) {
        panel = fitGraphCopy.originalPanel;
        control = fitGraphCopy.originalControl;
    }
    IdentifyGraph(panel, control, graphText, xname, yname);
    IdentifyCurve(panel, control, plot, curveText, xname, yname, pointText, index);
    ResetTextBox(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_GRAPHTEXT, graphText);
    ResetTextBox(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_CURVETEXT, curveText);
    ResetTextBox(PanelHandle(PanelId::curveinfo), PANEL_CURVEINFO_POINTTEXT, pointText);
    // The information follows the cursor on the graph: it stays in front while the user clicks there.
    SetPanelAttribute(PanelHandle(PanelId::curveinfo), PanelAttr::Floating, 1);
    // Shown last, when place and texts are already set, so the user does not see the previous
    // point's information.
    DisplayPanel(PanelHandle(PanelId::curveinfo));
    return 0;
}

// Closing the info panel means switching the function off on all panels, so this goes through
// SetCurveInfo as if the user had operated the switch himself.
int CurveInfoPanelCallBack(int, int event, void*, int, int) {
    if (event != EVENT_CLOSE || CurveInformation != 1) return 0;
    CurveInformation = 0;
    // The control must be cleared before the call, because SetCurveInfo reads its value back into
    // CurveInformation; a control still at 1 would switch everything on again.
    SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_CURVEINFO, 0);
    SetCurveInfo(PanelHandle(PanelId::eb), PANEL_EB_CURVEINFO, EVENT_COMMIT, nullptr, 0, 0);
    return 0;
}

// Ties the graphs to UpdateMarker. A new graph needs an entry here to react to clicks, a title in
// GraphTitle and a search that knows its handles.
void InstallResultDisplayCallbacks() {
    struct Graph {
        PanelId panel;
        int control;
    };
    const Graph graphs[] = {
        {PanelId::eb, PANEL_EB_BANDGRAPH},
        {PanelId::eb, PANEL_EB_DENSITYGRAPH},
        {PanelId::eb, PANEL_EB_CURRENTGRAPH},
        {PanelId::eb, PANEL_EB_FTGRAPH},
        {PanelId::iv, PANEL_IV_JVGRAPH},
        {PanelId::iv, PANEL_IV_IVGRAPH},
        {PanelId::cv, PANEL_CV_CAPACITANCEGRAPH},
        {PanelId::cv, PANEL_CV_CONDUCTANCEGRAPH},
        {PanelId::cv, PANEL_CV_MOTTSCHOTTKYGRAPH},
        {PanelId::cv, PANEL_CV_DOPINGGRAPH},
        {PanelId::cf, PANEL_CF_CAPACITANCEGRAPH},
        {PanelId::cf, PANEL_CF_CONDUCTANCEGRAPH},
        {PanelId::cf, PANEL_CF_GOVERFGRAPH},
        {PanelId::cf, PANEL_CF_NYQUISTGRAPH},
        {PanelId::qe, PANEL_QE_QEGRAPH},
        {PanelId::ac, PANEL_AC_CURRENTAMPLITUDEGRAPH},
        {PanelId::ac, PANEL_AC_CURRENTPHASEGRAPH},
        {PanelId::ac, PANEL_AC_POTENTIALAMPLITUDEGRAPH},
        {PanelId::ac, PANEL_AC_POTENTIALPHASEGRAPH},
        {PanelId::generation, PANEL_GENERATION_PROFILEGRAPH},
        {PanelId::generation, PANEL_GENERATION_FTGRAPH},
        {PanelId::recresult, PANEL_RECRESULT_RESULTSGRAPH},
        {PanelId::AS, PANEL_AS_RESULTSGRAPH},
        {PanelId::scriptplot, PANEL_SCRIPTPLOT_RESULTSGRAPH},
        {PanelId::curvefitplot, PANEL_CURVEFITPLOT_RESULTSGRAPH},
    };
    // Installed as the panels' controls are built (see LoadPanel).
    auto install = [](int panel, int control, CtrlCallback callback) {
        if (panel > 0)
            WhenControlsBuilt(panel, [=] { InstallCtrlCallback(panel, control, callback, nullptr); });
    };
    for (const Graph& g : graphs) install(PanelHandle(g.panel), g.control, UpdateMarker);
    // Not a graph: this control of the current-voltage panel has a callback of its own but is
    // installed in the same deferred way.
    install(PanelHandle(PanelId::iv), PANEL_IV_MODEWARNING, I_ModeWarning);
}
