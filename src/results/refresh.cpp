/*
 * Completes a solved state with occupations, recombination sums and tunnelling, converts it to
 * band energies, carrier densities and currents, and draws these on the energy-band panel.
 * update_eb_panel does the whole path, while CompleteSolvedState and DrawSolvedState split it into
 * a computing and a drawing half, to be called in that order for the same state. The results pass
 * through ebBands and ebCurrents, which are shared and hold the last state extracted, and the plot
 * handles go to EBplots. The callbacks at the end work on currentCalcVars.
 */
#include "results/legend.h"
#include "results/refresh.h"

#include <algorithm>
#include <cmath>

#include "results/panelhandles.h"
#include "model/defects.h"
#include "model/physical_constants.h"
#include "model/remarks.h"
#include "physics/generation.h"
#include "physics/recombination_bulk.h"
#include "physics/recombination_interface.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/axisscaling.h"
#include "results/currents.h"
#include "results/header.h"
#include "results/occupation.h"
#include "results/plotrecords.h"
#include "solver/calcvars.h"
#include "solver/iterate_ft.h"
#include "solver/tunnelling.h"
#include "model/globals.h"
#include "panel_ids.h"

// Overwritten by each drawing. Its per-point arrays have a fixed size, so entries beyond the
// present number of mesh points keep values of an earlier state.
BandDiagram ebBands;

namespace {

// The escape code sets the text back to black, so the separator does not take the colour of the
// name before it. The literal is split after \x1b because the f that follows is a hexadecimal
// digit and would be read as part of the escape; the other coloured texts here are split for the
// same reason.
constexpr const char* kSeparator = "\x1b" "fg000000; ";

// The separator is put in front of every name but the first, so an empty text gets none.
void Append(std::string& text, const std::string& name) {
    if (!text.empty()) text += kSeparator;
    text += name;
}

// Fills the list with empty items until the index exists. For index 1 in an empty list, items 0
// and 1 are inserted and the second is then replaced. The value of an item equals its index.
void ReplaceItem(int panel, int control, int index, const std::string& text) {
    int count = 0;
    GetNumListItems(panel, control, &count);
    while (count <= index) InsertListItem(panel, control, -1, "", count++);
    ReplaceListItem(panel, control, index, text, index);
}

// Clamped so that loops over the mesh stay inside the fixed-size arrays even when the count is
// negative or too large.
int MeshPoints(const CalculationVariables& cv) { return std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS); }

}  // namespace

namespace {

// The solver's completions of a solved state: occupations, recombination sums and tunnelling.
void CompleteState(CalculationVariables& cv) {
    InitialiseTunnelCurrent(cv, 0);
    IterateFt(cv);
    totale_rdcbijdrage_multilevel(cv);
    totale_ifrdcbijdrage(cv);
    IntrabandTunneling(cv, 1);
    IntrabandTunneling(cv, 0);
    // The signs -1 and 1 are each combined with the flags 1 and 0, so the four calls cover every
    // combination.
    tunnelingToContacts(cv, -1, 1, nullptr);
    tunnelingToContacts(cv, 1, 1, nullptr);
    tunnelingToContacts(cv, -1, 0, nullptr);
    tunnelingToContacts(cv, 1, 0, nullptr);
    BandToBandTunneling(cv);
}

// A plot handle of -1 removes all plots of a graph. The delayed mode leaves the repainting until
// the new curves are in place. On the generation panel the occupation graph alone is emptied; its
// profile graph is left as it is.
void ClearGraphs() {
    for (int g : {PANEL_EB_BANDGRAPH, PANEL_EB_CURRENTGRAPH, PANEL_EB_DENSITYGRAPH, PANEL_EB_FTGRAPH})
        DeleteGraphPlot(PanelHandle(PanelId::eb), g, -1, VAL_DELAYED_DRAW);
    DeleteGraphPlot(PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH, -1, VAL_DELAYED_DRAW);
}

// The text goes both to the global date string and to the remarks on the panel. Numbers are
// written without leading zeros: 9 hours, 4 minutes and 7 seconds become 9:4:7.
void StampSimulationDate() {
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(hours, minutes, seconds);
    FmtInto(LastWorkPointSimulationDate, "%s[w80]<%i-%i-%i at %i:%i:%i", day, month, year, hours, minutes, seconds);
    ChangeTextBoxLine(PanelHandle(PanelId::eb), PANEL_EB_REMARKS, 2,
                      Fmt("%s[w80]<simulation done on: %s", LastWorkPointSimulationDate));
}

}  // namespace

// A null state is ignored entirely. A state without parameters or mesh points is neither computed
// nor drawn, yet the date is still stamped.
void update_eb_panel(CalculationVariables* cvp, int redrawAll) {
    if (!cvp) return;
    CalculationVariables& cv = *cvp;
    if (cv.cp && MeshPoints(cv) > 0) {
        CompleteState(cv);
        if (redrawAll) {
            // The graphs are emptied first because the extraction functions add plots and do not
            // remove the old ones.
            ClearGraphs();
            extraheer_bandenschema(&cv, ebBands);
            extraheer_concentraties(&cv, ebBands);
            extraheer_veld(&cv);
        }
        // Runs with either value of redrawAll, so the currents are extracted even when the bands
        // and densities are not drawn again.
        extraheer_stroom(&cv, redrawAll);
    }
    ProcessDrawEvents();
    StampSimulationDate();
}

// Leaves the graphs uncleared and the bands and densities unextracted, which spares that work for
// states that are not shown. DrawSolvedState can follow later.
void CompleteSolvedState(CalculationVariables& cv) {
    if (cv.cp && MeshPoints(cv) > 0) {
        CompleteState(cv);
        // The occupation axes are formatted over every state drawn since start-up.
        TrackOccupationRange(cv);
        extraheer_stroom(&cv, 0);
    }
    ProcessDrawEvents();
    StampSimulationDate();
}

// Computes no physics: the currents are drawn from ebCurrents as they stand, so the state must
// have been completed just before. Drawing a different state here would put its bands beside the
// currents of another one.
void DrawSolvedState(CalculationVariables& cv) {
    if (!cv.cp || MeshPoints(cv) <= 0) return;
    ClearGraphs();
    extraheer_bandenschema(&cv, ebBands);
    extraheer_concentraties(&cv, ebBands);
    extraheer_veld(&cv);
    DrawCurrentProfiles(ebCurrents, cv.mesh.x_um.data(), MeshPoints(cv), cv.tunnelling);
    ProcessDrawEvents();
}

// The label stays on the graph until the next call, since the drawing functions here do not reset
// it.
void NameDrawnState(const std::string& what)
{
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, CtrlAttr::LabelText, "Energy bands: " + what);
}

// Fills the band edges and quasi-Fermi levels first, because the defect levels and metastable
// transitions further down are placed relative to them.
void extraheer_bandenschema(CalculationVariables* cvp, BandDiagram& bands) {
    if (!cvp || !cvp->cp) return;
    CalculationVariables& cv = *cvp;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = MeshPoints(cv);
    for (int i = 0; i < N; ++i) {
        bands.x[i] = m.x_um[i];
        // The potential is in units of kT, so it is multiplied by kT before it is subtracted. With
        // Fi_m_left = 4.4, chi = 4.0, kT = 0.025 and a potential of 4, Ec is 0.4 - 0.1 = 0.3; a
        // gap of 1.1 then puts Ev at -0.8.
        bands.Ec[i] = cp.Fi_m_left - cv.mat.chi_x[i] - cp.kT * LeftReferencedPotential(cv, i);
        bands.Ev[i] = bands.Ec[i] - cv.mat.Eg_x[i];
        bands.Fn[i] = cp.kT * LeftReferencedElectronLevel(cv, i);
        bands.Fp[i] = cp.kT * LeftReferencedHoleLevel(cv, i);
    }
    EBplots.ecplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, bands.x.data(), bands.Ec.data(), N, 5, 0, 0, VAL_BLACK);
    EBplots.fnplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, bands.x.data(), bands.Fn.data(), N, 5, 0, 0, VAL_BLUE);
    EBplots.fpplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, bands.x.data(), bands.Fp.data(), N, 5, 0, 0, VAL_RED);
    EBplots.evplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, bands.x.data(), bands.Ev.data(), N, 5, 0, 0, VAL_BLACK);
    // Both band edges are black, so one entry in the colour key serves for the two curves.
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, EBplots.ecplot, "EC, EV");
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, EBplots.fnplot, "EFn");
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, EBplots.fpplot, "EFp");

    bool defectPresent[NDEFECTTYPE] = {}, levelPresent[NDEFLEVTYPE] = {};
    bool metaPresent = false;
    int colourSwitch = 0;
    // The smaller of the two counts is taken, so a layer known only to the parameters or only to
    // the mesh is not read.
    const int layers = std::clamp(std::min(cp.number_of_layers, m.n_layers), 0, MAX_LAYERS);
    for (int L = 0; L < layers; ++L) {
        const int first = m.first_point[L];
        // Both end points belong to the layer: first 10 and last 14 give 5 points. A last point
        // before the first gives 0 or fewer, which the clamp turns into an empty curve.
        const int points = std::clamp(m.last_point[L] - first + 1, 0, MAX_MESH_POINTS);
        for (int D = 0; D < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++D) {
            // Level 0 speaks for the whole defect: it supplies the number of levels, the energy
            // reference and the distribution, while each level brings its own energy, type and
            // kind.
            const BulkRecombinationParameters& lead = cp.srh[L][D][0];
            for (int k = 0; k < std::clamp(lead.numberOfLevels, 0, MAX_DEFECT_LEVELS); ++k) {
                const BulkRecombinationParameters& level = cp.srh[L][D][k];
                std::vector<double>& xs = bands.level_x[L][D][k];
                std::vector<double>& ys = bands.level_E[L][D][k];
                xs.assign(points, 0.0);
                ys.assign(points, 0.0);
                const double Et = level.energy.Et;
                for (int j = 0; j < points; ++j) {
                    const int i = first + j;
                    // With Ev = -0.8, Ec = 0.3 and Et = 0.2, reference 0 gives -0.6, measured up
                    // from the valence band, and reference 2 gives 0.1, measured down from the
                    // conduction band. Reference 1 measures from the intrinsic level and gives
                    // -0.05 when Nv equals Nc.
                    switch (lead.energy.energyReference) {
                    case 0: ys[j] = bands.Ev[i] + Et; break;
                    case 1:
                        // The intrinsic level is the middle of the gap shifted by half of kT
                        // ln(Nv/Nc). When Nc is larger than Nv the logarithm is negative and the
                        // level lies nearer to the valence band.
                        ys[j] = bands.Ev[i] + 0.5 * cv.mat.Eg_x[i] + 0.5 * cp.kT * std::log(cv.mat.Nv_x[i] / cv.mat.Nc_x[i]) + Et;
                        break;
                    case 2: ys[j] = bands.Ec[i] - Et; break;
                    default: ys[j] = 0.0; break;
                    }
                    xs[j] = m.x_um[i];
                }
                // The legend at the end uses the value read here. Without a defect level the
                // switch keeps its initial 0 and the legend is made up by defect type.
                GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_TRAPCOLOURS, &colourSwitch);
                const int colour = bepaalKleur(level, -1, colourSwitch);
                // Type and kind are used as indices into the presence flags, so values outside the
                // arrays are left out of the legend; the level itself is still drawn.
                if (level.type >= 0 && level.type < NDEFECTTYPE) defectPresent[level.type] = true;
                if (level.aard >= 0 && level.aard < NDEFLEVTYPE) levelPresent[level.aard] = true;
                bands.level_aard[L][D][k] = level.aard;
                bands.defect_type[L][D] = lead.type;
                bands.defect_distribution[L][D] = lead.energy.distribution;
                bands.defect_reference[L][D] = lead.energy.energyReference;
                // Set for every level drawn, so that a level no longer optical is not still named so.
                bands.level_optical[L][D][k] =
                    IPV_Mode == 1 && (level.optCaptElectrons.enabled || level.optCaptHoles.enabled) ? 1 : 0;
                EBplots.levelplot[L][D][k] =
                    PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, xs.data(), ys.data(), points, 0, 0, 0, colour);
            }
        }
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            const MetaRecData& meta = cv.mrdata[L][t];
            // Inactive slots are skipped, so their handles and curves in the shared data keep what
            // an earlier drawing left there.
            if (!meta.active) continue;
            metaPresent = true;
            std::vector<double>& xs = bands.meta_x[L][t];
            std::vector<double>& ys = bands.meta_E[L][t];
            xs.assign(points, 0.0);
            ys.assign(points, 0.0);
            // A transition whose record was never formed on this mesh has no energies: 0 above Ev.
            const int formed = int(meta.Eact_TR.size());
            for (int j = 0; j < points; ++j) {
                xs[j] = m.x_um[first + j];
                ys[j] = bands.Ev[first + j] + (first + j < formed ? meta.Eact_TR[first + j] : 0.0);
            }
            EBplots.metalevelplot[L][t] =
                PlotXY(PanelHandle(PanelId::eb), PANEL_EB_BANDGRAPH, xs.data(), ys.data(), points, 0, 0, 0, VAL_DK_GREEN);
        }
    }

    std::string text0, text1;
    // By defect type, the legend takes two lines: the first three types and the metastable entry
    // on the first, the remaining types on the second. By level kind everything fits on the first
    // line and text1 stays empty.
    if (colourSwitch == 0) {
        for (int d = 0; d <= 2; ++d) if (defectPresent[d]) Append(text0, defectTypeStringsColouring[d]);
        if (metaPresent) Append(text0, "\x1b" "fg008000metastable");
        for (int d = 3; d < NDEFECTTYPE; ++d) if (defectPresent[d]) Append(text1, defectTypeStringsColouring[d]);
    } else {
        for (int a = 0; a < NDEFLEVTYPE; ++a) if (levelPresent[a]) Append(text0, deflevTypeStringsColouring[a]);
        if (metaPresent) Append(text0, "\x1b" "fg008000metastable");
    }
    // Both lines are written even when empty, which removes the names left by the previous state.
    ReplaceItem(PanelHandle(PanelId::eb), PANEL_EB_TRAPLEGEND, 0, text0);
    ReplaceItem(PanelHandle(PanelId::eb), PANEL_EB_TRAPLEGEND, 1, text1);
}

void extraheer_concentraties(CalculationVariables* cvp, BandDiagram& bands) {
    if (!cvp || !cvp->cp) return;
    CalculationVariables& cv = *cvp;
    const Mesh& m = cv.mesh;
    const int N = MeshPoints(cv);
    for (int L = 0; L < std::clamp(m.n_layers, 0, MAX_LAYERS); ++L) {
        // The limits are kept within the mesh. If the last point falls before the first, none of
        // the loops below runs for this layer.
        const int f = std::max(m.first_point[L], 0), k = std::min(m.last_point[L], N - 1);
        const double NL = cv.cp->scales.density[L];
        for (int i = f; i <= k; ++i) {
            // The stored variables are scaled: u and v get their offsets u0 and v0 back, the
            // potential enters through its exponential, and NL restores the density per cubic
            // metre before the conversion to cubic centimetres. Electrons use exp_psi and holes
            // exp_min_psi.
            bands.n[i] = kPerCubicMetreToPerCubicCentimetre * NL * cv.mat.n_coef_x[i] * cv.exp_psi[i] * (cv.u[i] + cv.u0);
            bands.p[i] = kPerCubicMetreToPerCubicCentimetre * NL * cv.mat.p_coef_x[i] * cv.exp_min_psi[i] * (cv.v[i] + cv.v0);
        }
        // Needs n and p of the whole layer from the loop above. The sum is formed per cubic metre:
        // p = 1e16 and n = 3e16 per cubic centimetre with a fixed charge of 1e22 per cubic metre
        // give 1e22 - 3e22 + 1e22 = -1e22, shown as 1e16.
        for (int i = f + 1; i <= k - 1; ++i)
            bands.rho[i] = kPerCubicMetreToPerCubicCentimetre * std::fabs(kPerCubicCentimetreToPerCubicMetre * bands.p[i] - kPerCubicCentimetreToPerCubicMetre * bands.n[i] + (cv.rec_total.Q[i] + cv.mat.doping_x[i]) * NL);
        // With at least one inner point, the two end points take the value of their nearest inner
        // neighbour: for points 10 to 12, point 11 supplies both.
        if (k - f >= 2) {
            bands.rho[f] = bands.rho[f + 1];
            bands.rho[k] = bands.rho[k - 1];
        } else {
            // a layer without inner points: its own charge at both points
            for (int i = f; i <= k; ++i)
                bands.rho[i] = kPerCubicMetreToPerCubicCentimetre * std::fabs(kPerCubicCentimetreToPerCubicMetre * bands.p[i] - kPerCubicCentimetreToPerCubicMetre * bands.n[i] + (cv.rec_total.Q[i] + cv.mat.doping_x[i]) * NL);
        }
    }
    const double* x = m.x_um.data();
    EBplots.nplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, x, bands.n.data(), N, 5, 0, 0, VAL_BLUE);
    EBplots.pplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, x, bands.p.data(), N, 5, 0, 0, VAL_RED);
    EBplots.rhoplot = PlotXY(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, x, bands.rho.data(), N, 5, 0, 0, VAL_BLACK);
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, EBplots.nplot, "n");
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, EBplots.pplot, "p");
    // The key says |rho|/q because the array holds a number density without its sign and without
    // the elementary charge.
    NameInColourKey(PanelHandle(PanelId::eb), PANEL_EB_DENSITYGRAPH, EBplots.rhoplot, "|rho|/q");
}

// A redraw also completes the state again, so the occupations and tunnel currents are recomputed
// and not merely repainted.
int Redraw_EB(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    update_eb_panel(&currentCalcVars, 1);
    return 0;
}

// Copies the changed setting to the matching control on the other panel before the redraw, so the
// occupation graphs of both panels follow the same choice whichever panel it was made on.
int Redraw_ft(int panel, int control, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    int value = 0;
    GetCtrlVal(panel, control, &value);
    // Control numbers are unique only within their own panel, so the panel has to be identified
    // before the control is compared.
    if (panel == PanelHandle(PanelId::eb)) {
        if (control == PANEL_EB_FTELECTRONS) SetCtrlVal(PanelHandle(PanelId::generation), PANEL_GENERATION_FTELECTRONS, value);
        if (control == PANEL_EB_FTMODE) SetCtrlVal(PanelHandle(PanelId::generation), PANEL_GENERATION_FTMODE, value);
        if (control == PANEL_EB_ALLSUBLEVELS) SetCtrlVal(PanelHandle(PanelId::generation), PANEL_GENERATION_ALLSUBLEVELS, value);
    } else if (panel == PanelHandle(PanelId::generation)) {
        if (control == PANEL_GENERATION_FTELECTRONS) SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTELECTRONS, value);
        if (control == PANEL_GENERATION_FTMODE) SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTMODE, value);
        if (control == PANEL_GENERATION_ALLSUBLEVELS) SetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_ALLSUBLEVELS, value);
    }
    update_eb_panel(&currentCalcVars, 1);
    return 0;
}

// Redraws the current graph alone, from the profiles already in ebCurrents. The solved state is
// not completed again, unlike in the two callbacks above.
int AbsoluteJx(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    const CalculationVariables& cv = currentCalcVars;
    const int N = MeshPoints(cv);
    DeleteGraphPlot(PanelHandle(PanelId::eb), PANEL_EB_CURRENTGRAPH, -1, VAL_DELAYED_DRAW);
    DrawCurrentProfiles(ebCurrents, cv.mesh.x_um.data(), N, cv.tunnelling);
    ProcessDrawEvents();
    return 0;
}
