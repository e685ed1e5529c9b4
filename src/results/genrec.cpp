/*
 * Turns a solved state into optical generation, recombination and defect exchange rates in
 * physical units, and sends them where the mode asks: the panel graph, a text output or a
 * recorder's function. One pass serves the three: G and the recombination come first, then a loop
 * over layers, defects and levels sums the contributions of the energy records. Genplots is the
 * shared store for profiles and plot handles, so a later pass overwrites what an earlier one left
 * there. The generation panel's callbacks lead into that pass, while the I-V components are drawn
 * from stored curves without it.
 */
#include "results/legend.h"
#include "results/genrec.h"
#include "results/resultpanels.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/ctrlvalues.h"
#include "results/panelhandles.h"
#include "model/datalist.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "physics/generation.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/currents.h"
#include "results/occupation.h"
#include "results/plotrecords.h"
#include "results/refresh.h"
#include "results/resultout.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"

// While this is null the panel is drawn without a picture; the call at the end of Calc_Generation
// tests it first.
StructurePictureFunction structurePictureHook = nullptr;

namespace {

// An index outside the vector reads as 0, so an array that is empty or shorter than the mesh
// contributes nothing to a rate instead of being read past its end.
double At(const std::vector<double>& v, int i) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[static_cast<std::size_t>(i)] : 0.0;
}

// Magnitudes when the absolute-value switch is on.
std::vector<double> Shown(const double* values, int count, bool absolute) {
    // Works on a copy, so the profiles in Genplots keep their sign whatever the switch says. The
    // callers pass the temporary's data() straight to PlotXY, which is valid until that call
    // returns.
    std::vector<double> out(values, values + count);
    if (absolute)
        for (double& v : out) v = std::fabs(v);
    return out;
}

// The rates a generation file holds (per cm3 and s, as G): read back on this mesh, where each
// point's box takes its rate (BoxesOfPointRates), they give every box the photons it absorbs in
// this state. Where those are known (light from the spectrum) they are written rather than the
// rates at the points: an absorption length shorter than a box (blue light in a front box) makes
// the rate at the point another number than the box's mean. Elsewhere (a generation read from a
// file) the rates at the points are what the boxes take already.
template <class Factor, class LayerOf>
std::vector<double> FileRates(const CalculationVariables& cv, const std::vector<double>& G, Factor factor,
                              LayerOf layerOf)
{
    const int N = static_cast<int>(G.size());
    const GenerationParameters* gp = cv.gp;
    // Box values are used only when they were made for exactly this number of points. A different
    // count means they do not belong to this mesh, and the point rates go out unchanged.
    if (gp == nullptr || N == 0 || gp->boxGenerationPoints != N) return G;
    std::vector<double> boxes(G.size()), rates(G.size());
    // The box generation is in the solver's scaled units; the layer's factor turns it into a rate
    // per cm3 and s, the unit G already has.
    for (int j = 0; j < N; ++j) boxes[j] = gp->boxGeneration[j] * factor(layerOf(j));
    PointRatesOfBoxes(cv, boxes.data(), rates.data());
    // The floor the rates at the points have where there is light at all.
    if (std::any_of(G.begin(), G.end(), [](double g) { return g >= 1e-20; }))
        for (double& g : rates) g = std::max(g, 1e-20);
    return rates;
}

// Pointers into Genplots for one defect level, owning nothing. The position in p is the meaning of
// the profile, so the initialiser and the references taken from it in Calc_Generation must keep
// the order given here.
struct LevelProfiles {
    std::vector<double>* p[8];   // IPVGn, netGn, IPVGp, netGp, Gnth, Rnth, Gpth, Rpth
};

}  // namespace

// The mode selects the outlet, but the level rates are computed by the same code for each of them.
// The generation file is the exception: it returns before the level loop. A missing state or
// missing parameters end the call silently, whereas a recording call without a record reports an
// error.
void Calc_Generation(CalculationVariables* cvp, int mode, RecordResults* record, int kind, GenRecordFunction store) {
    if (!cvp || !cvp->cp) return;
    if (mode < 0 && !record) {
        VORNAErrorMessage("Function Calc_Generation", "No recording to store the generation-recombination profiles in.");
        return;
    }
    CalculationVariables& cv = *cvp;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& m = cv.mesh;
    const int N = std::clamp(m.n_points, 0, MAX_MESH_POINTS);
    const int gp_ = PanelHandle(PanelId::generation);
    const int profiles = PANEL_GENERATION_PROFILEGRAPH;   // the graph of the generation and recombination
    // The device description and the mesh each have their own layer count; the smaller one keeps
    // the loops inside both, and the clamp keeps them inside the fixed arrays.
    const int layers = std::clamp(std::min(cp.number_of_layers, m.n_layers), 0, MAX_LAYERS);
    bool absolute = false;
    int showG = 0, showGn = 0, showGp = 0, showGnth = 0, showGpth = 0, showRnth = 0, showRpth = 0, showRtot = 0,
        showRsrh = 0, showRrad = 0, showRauger = 0, ipvView = 0;

    if (mode == 0) {
        // Plot handle -1 addresses all plots of the graph, so the curves of the previous pass go
        // before new ones are added. The delayed draw leaves the screen update to
        // ProcessDrawEvents at the end.
        DeleteGraphPlot(gp_, profiles, -1, VAL_DELAYED_DRAW);
        absolute = CtrlInt(gp_, PANEL_GENERATION_ABSOLUTE) == 1;
        ipvView = CtrlInt(gp_, PANEL_GENERATION_IPVVIEW);
        // The labels have to agree with the curve choice in the level loop: view 1 draws the
        // optical emission alone, view 0 the net rate.
        if (ipvView == 1) {
            SetCtrlAttribute(gp_, PANEL_GENERATION_GP, CtrlAttr::LabelText, "gross generation\n of holes\n (IPV only)");
            SetCtrlAttribute(gp_, PANEL_GENERATION_GN, CtrlAttr::LabelText,
                             "gross generation\n of electrons\n (IPV only)");
        } else {
            SetCtrlAttribute(gp_, PANEL_GENERATION_GP, CtrlAttr::LabelText,
                             "net generation\n of holes\n (thermal+IPV)");
            SetCtrlAttribute(gp_, PANEL_GENERATION_GN, CtrlAttr::LabelText,
                             "net generation\n of electrons\n (thermal+IPV)");
        }
        showG = CtrlInt(gp_, PANEL_GENERATION_GOPT);
        showGn = CtrlInt(gp_, PANEL_GENERATION_GN);
        showGp = CtrlInt(gp_, PANEL_GENERATION_GP);
        showGnth = CtrlInt(gp_, PANEL_GENERATION_GNTH);
        showGpth = CtrlInt(gp_, PANEL_GENERATION_GPTH);
        showRnth = CtrlInt(gp_, PANEL_GENERATION_RNTH);
        showRpth = CtrlInt(gp_, PANEL_GENERATION_RPTH);
        showRtot = CtrlInt(gp_, PANEL_GENERATION_RTOT);
        showRsrh = CtrlInt(gp_, PANEL_GENERATION_RSRH);
        showRrad = CtrlInt(gp_, PANEL_GENERATION_RRAD);
        showRauger = CtrlInt(gp_, PANEL_GENERATION_RAUGER);
        NormaliseDefectTree(gp_, PANEL_GENERATION_DEFECTTREE);
        SetAxisMapMode(gp_, profiles, Axis::Y, CtrlInt(gp_, PANEL_GENERATION_PROFILELOG));
        // Three decimals would show a power of 0.0004 W/m2 as 0.000, so values up to 0.001 are
        // printed with an exponent instead.
        const double P = wp.powerInCell;
        std::string text = "Generation profile G(x)\nProblem definition file:\n   " + wp.problemname +
                           Fmt("\nActual voltage: %f V", cv.V * zonnecel.voltageSign) + "\nIllumination: spectrum:\n   " +
                           wp.spectrumFile + "\n" +
                           (P > 0.001 ? Fmt("at %f[p3] W/m2 incoming power", P) : Fmt("at %f[p2e2] W/m2 incoming power", P));
        ResetTextBox(gp_, PANEL_GENERATION_STRUCTURETEXT, text);
    }

    // Generation, with its floor when there is light at all.
    std::vector<double> G;
    ExtractGeneration(&cv, cv.gp, &G, kPerCubicMetreToPerCubicCentimetre);
    // One point at or above 1e-20 is enough to lift every lower point to that value, which keeps
    // zeros off a logarithmic axis. With G below it everywhere nothing is changed, and the same
    // test further down then leaves the curve out.
    if (std::any_of(G.begin(), G.end(), [](double g) { return g >= 1e-20; }))
        for (double& g : G) g = std::max(g, 1e-20);

    const double Ls = cv.cp->scales.length, D = cv.cp->scales.diffusion;
    // Factor from scaled to physical rates: diffusion times density over length squared gives a
    // rate per m3 and s, then per cm3. With 1e-4 m2/s, 1e24 per m3 and 1e-6 m this is 1e32 per m3
    // and s, or 1e26 per cm3 and s. The density scale differs per layer, hence the argument. A
    // length scale that is not positive gives 0 rather than a division by zero.
    auto F = [&](int L) { return Ls > 0.0 ? D * cv.cp->scales.density[L] / (Ls * Ls) * kPerCubicMetreToPerCubicCentimetre : 0.0; };
    // Takes the first layer whose last point is not before j. With last points 10 and 25, point 10
    // is in layer 0 and point 11 in layer 1. A point beyond them falls to the last layer, and
    // without layers the index is 0, never negative.
    auto layerOf = [&](int j) {
        for (int L = 0; L < layers; ++L) if (m.last_point[L] >= j) return L;
        return std::max(layers - 1, 0);
    };
    // Writes into Genplots rather than returning anything; the plots, the table columns and a
    // recorder's function pick the four profiles up from there.
    auto computeRecombination = [&]() {
        for (int j = 0; j < N; ++j) {
            const double f = F(layerOf(j));
            Genplots.Rtot[j] = cv.rec_total.R[j] * f;
            Genplots.RSRH[j] = cv.rec_srh.R[j] * f;
            Genplots.Rrad[j] = cv.rec_rad.R[j] * f;
            Genplots.Rauger[j] = cv.rec_auger.R[j] * f;
        }
    };

    std::vector<std::string> titles;
    std::vector<std::vector<double>> columns;
    if (mode == 0) {
        const double* x = m.x_um.data();
        if (showG && std::any_of(G.begin(), G.end(), [](double g) { return g >= 1e-20; }))
        {
            Genplots.Gplot = PlotXY(gp_, profiles, x, Shown(G.data(), N, absolute).data(), N, 5, 0, 0, VAL_GREEN);
            NameInColourKey(gp_, profiles, Genplots.Gplot, "G");
        }
        std::copy(m.x_um.begin(), m.x_um.begin() + N, Genplots.gen_as.begin());
        // The two texts belong to the curve read from a file. They are hidden here and come back
        // at the end of the pass only if that file is read successfully.
        if (showG) {
            SetCtrlAttribute(gp_, PANEL_GENERATION_GFILETEXT2, CtrlAttr::Visible, 0);
            SetCtrlAttribute(gp_, PANEL_GENERATION_GFILETEXT1, CtrlAttr::Visible, 0);
            std::copy(G.begin(), G.end(), Genplots.Gprofile.begin());
        }
        // The four profiles are computed together as soon as one of them is wanted; if none is
        // ticked, Genplots keeps those of an earlier pass.
        if (showRtot || showRsrh || showRrad || showRauger) {
            computeRecombination();
            if (showRtot) Genplots.Rtotplot = PlotXY(gp_, profiles, x, Shown(Genplots.Rtot.data(), N, absolute).data(), N, 5, 0, 0, 0x000000);
            if (showRsrh) Genplots.RSRHplot = PlotXY(gp_, profiles, x, Shown(Genplots.RSRH.data(), N, absolute).data(), N, 5, 0, 0, 0x808000);
            if (showRrad) Genplots.Rradplot = PlotXY(gp_, profiles, x, Shown(Genplots.Rrad.data(), N, absolute).data(), N, 5, 0, 0, 0x008000);
            if (showRauger) Genplots.Raugerplot = PlotXY(gp_, profiles, x, Shown(Genplots.Rauger.data(), N, absolute).data(), N, 5, 0, 0, 0x800000);
            if (showRtot) NameInColourKey(gp_, profiles, Genplots.Rtotplot, "R total");
            if (showRsrh) NameInColourKey(gp_, profiles, Genplots.RSRHplot, "R SRH");
            if (showRrad) NameInColourKey(gp_, profiles, Genplots.Rradplot, "R radiative");
            if (showRauger) NameInColourKey(gp_, profiles, Genplots.Raugerplot, "R Auger");
        }
    } else if (mode > 0 && kind == GEN_KIND_GFILE) {
        // The file holds rates per m3 and s, so the values per cm3 are converted back when
        // written: 1e20 becomes 1e26. The text begins with a line break and ends without one.
        const std::vector<double> rates = FileRates(cv, G, F, layerOf);
        std::string text = "\nx (\xB5m)\tGeh (#/m3.s)";
        for (int j = 0; j < N; ++j)
            text += "\n" + ResultNumber("%f[w14p6]", m.x_um[j]) + "\t" + ResultNumber("%f[w13p6e2]", rates[j] * kPerCubicCentimetreToPerCubicMetre);
        ResultWriteText(mode, text);
        return;
    } else if (mode > 0) {
        computeRecombination();
        // Titles and columns grow side by side and are matched by position alone. Each defect
        // level later adds eight of both, so two levels give 6 + 16 = 22 columns.
        titles = {"x (\xB5m)", "Geh (#/cm3.s)", "Total recombination (#/cm3.s)", "SRH recombination (#/cm3.s)",
                  "Radiative recombination (#/cm3.s)", "Auger recombination (#/cm3.s)"};
        columns.emplace_back(m.x_um.begin(), m.x_um.begin() + N);
        columns.push_back(G);
        for (auto* a : {&Genplots.Rtot, &Genplots.RSRH, &Genplots.Rrad, &Genplots.Rauger})
            columns.emplace_back(a->begin(), a->begin() + N);
    } else {
        // A recording needs the recombination in Genplots before its store function is called; no
        // titles or columns are built for it.
        computeRecombination();
    }

    for (int L = 0; L < layers; ++L) {
        const int first = m.first_point[L];
        // Both end points count: a layer from point 11 to point 25 has 15. A last point before the
        // first gives 0, and the profiles become empty.
        const int points = std::clamp(m.last_point[L] - first + 1, 0, MAX_MESH_POINTS);
        Genplots.layer_as[L].assign(m.x_um.begin() + first, m.x_um.begin() + first + points);
        for (int d = 0; d < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++d) {
            // The number of levels is kept in the defect's first level entry and holds for the
            // whole defect.
            const int nlevels = std::clamp(cp.srh[L][d][0].numberOfLevels, 0, MAX_DEFECT_LEVELS);
            for (int l = 0; l < nlevels; ++l) {
                // On the panel an unticked level is skipped altogether, so its profiles in
                // Genplots stay as an earlier pass left them. The table and a recording take every
                // level.
                if (mode == 0 && IsTreeValueChecked(gp_, PANEL_GENERATION_DEFECTTREE, DefectTreeValue(L, d, l)) != 1)
                    continue;
                LevelProfiles lp{{&Genplots.IPVGn[L][d][l], &Genplots.netGn[L][d][l], &Genplots.IPVGp[L][d][l],
                                  &Genplots.netGp[L][d][l], &Genplots.Gnth[L][d][l], &Genplots.Rnth[L][d][l],
                                  &Genplots.Gpth[L][d][l], &Genplots.Rpth[L][d][l]}};
                // The loops below add to these vectors, so they must start at zero and have the
                // length of this layer.
                for (auto* p : lp.p) p->assign(points, 0.0);
                auto& IPVGn = *lp.p[0]; auto& netGn = *lp.p[1]; auto& IPVGp = *lp.p[2]; auto& netGp = *lp.p[3];
                auto& Gnth = *lp.p[4]; auto& Rnth = *lp.p[5]; auto& Gpth = *lp.p[6]; auto& Rpth = *lp.p[7];
                const auto& records = cv.rdata[L][d][l];
                // Distribution 0 is treated as a single energy and uses one record; others are
                // summed over the discretisation. The number of records present limits both, so a
                // level without records keeps zero profiles.
                const int energies = std::min(cp.srh[L][d][l].energy.distribution == 0 ? 1 : cp.defectdiscretisations,
                                              static_cast<int>(records.size()));
                bool optN = false, optP = false;
                // The first record decides for the whole level whether optical emission to either
                // band counts.
                if (!records.empty()) {
                    optN = records[0].optcapt_n && records[0].optcapt_n->enabled;
                    optP = records[0].optcapt_p && records[0].optcapt_p->enabled;
                }
                for (int e = 0; e < energies; ++e) {
                    const RecData& rd = records[static_cast<std::size_t>(e)];
                    for (int jj = 0; jj < points; ++jj) {
                        // Two indices run together: j counts over the whole mesh, jj within the
                        // layer. The occupation and the optical rates are stored per layer and
                        // take jj; Nt, the thermal coefficients and the carrier quantities take j.
                        const int j = first + jj;
                        // The carrier densities are rebuilt from the solver's variables, in the
                        // same scaled units as the rates. The offsets u0 and v0 have to be added
                        // before the potential factor is applied.
                        const double n = (cv.u[j] + cv.u0) * cv.exp_psi[j] * cv.mat.n_coef_x[j];
                        const double p = (cv.v[j] + cv.v0) * cv.exp_min_psi[j] * cv.mat.p_coef_x[j];
                        // The empty fraction is read from its own array instead of being formed as
                        // 1 - ft. When it is 1e-20, ft rounds to 1 and the subtraction would give
                        // 0.
                        const double ft = At(rd.f_t, jj), ft1 = At(rd.een_min_f_t, jj);
                        // Electrons leave from filled states, so optical and thermal emission go
                        // with ft, while electron capture needs an empty state and goes with ft1.
                        const double ipvn = IPV_Mode == 1 && optN ? rd.Nt[j] * At(rd.g_n_max, jj) * ft : 0.0;
                        const double gnth = rd.Nt[j] * rd.e_n[j] * ft;
                        const double rnth = rd.Nt[j] * rd.c_n[j] * n * ft1;
                        // For holes the roles are reversed: emission needs an empty state and
                        // capture a filled one.
                        const double ipvp = IPV_Mode == 1 && optP ? rd.Nt[j] * At(rd.g_p_max, jj) * ft1 : 0.0;
                        const double gpth = rd.Nt[j] * rd.e_p[j] * ft1;
                        const double rpth = rd.Nt[j] * rd.c_p[j] * p * ft;
                        // The net rate is optical plus thermal emission minus capture: 3, 2 and 4
                        // give 1. A negative value means that the level takes up more electrons
                        // than it releases.
                        IPVGn[jj] += ipvn; Gnth[jj] += gnth; Rnth[jj] += rnth; netGn[jj] += ipvn + gnth - rnth;
                        IPVGp[jj] += ipvp; Gpth[jj] += gpth; Rpth[jj] += rpth; netGp[jj] += ipvp + gpth - rpth;
                    }
                }
                // The factor depends on the layer alone, so the sums are scaled once here instead
                // of at each energy.
                for (auto* prof : lp.p)
                    for (double& v : *prof) v *= F(L);

                if (mode == 0) {
                    const double* x = Genplots.layer_as[L].data();
                    auto draw = [&](const std::vector<double>& prof, int pointStyle, int colour) {
                        return PlotXY(gp_, profiles, x, Shown(prof.data(), points, absolute).data(), points, 5, pointStyle, 2, colour);
                    };
                    // In view 1 a level without optical electron emission gets no curve at all;
                    // the net rate does not take its place, since that branch asks for view 0. The
                    // hole curves follow the same rule.
                    if (ipvView == 1 && IPV_Mode == 1 && optN && showGn) Genplots.IPVGnplots[L][d][l] = draw(IPVGn, 10, 0x0000FF);
                    else if (ipvView == 0 && showGn) Genplots.netGnplots[L][d][l] = draw(netGn, 10, 0x0000FF);
                    if (showGnth) Genplots.Gnthplots[L][d][l] = draw(Gnth, 24, 0x00FFFF);
                    if (showRnth) Genplots.Rnthplots[L][d][l] = draw(Rnth, 10, 0x000080);
                    if (ipvView == 1 && IPV_Mode == 1 && optP && showGp) Genplots.IPVGpplots[L][d][l] = draw(IPVGp, 10, 0xFF0000);
                    else if (ipvView == 0 && showGp) Genplots.netGpplots[L][d][l] = draw(netGp, 10, 0xFF0000);
                    if (showGpth) Genplots.Gpthplots[L][d][l] = draw(Gpth, 10, 0xFF00FF);
                    if (showRpth) Genplots.Rpthplots[L][d][l] = draw(Rpth, 10, 0x800080);
                } else if (mode > 0) {
                    // The names and the pointers below must stay in step. The written order puts
                    // the net rate first, unlike the order in LevelProfiles.
                    const char* names[8] = {"net Gn", "IPV Gn", "Gnth", "Rnth", "net Gp", "IPV Gp", "Gpth", "Rpth"};
                    const std::vector<double>* order[8] = {&netGn, &IPVGn, &Gnth, &Rnth, &netGp, &IPVGp, &Gpth, &Rpth};
                    for (int c = 0; c < 8; ++c) {
                        // Layer, defect and level are numbered from 1 in the title: indices 0, 1,
                        // 0 give "net Gn1,2,1".
                        titles.push_back(Fmt("%s%i,%i,%i (#/cm3.s)", names[c], L + 1, d + 1, l + 1));
                        // The profile covers one layer but a table row covers one mesh point, so
                        // the column has full mesh length with zeros outside the layer.
                        std::vector<double> column(static_cast<std::size_t>(N), 0.0);
                        for (int jj = 0; jj < points; ++jj) column[static_cast<std::size_t>(first + jj)] = (*order[c])[jj];
                        columns.push_back(std::move(column));
                    }
                }
            }
        }
    }

    if (mode > 0) {
        std::string line;
        for (const std::string& t : titles) line += t.substr(0, 65) + "\t";
        ResultWriteLine(mode, line);
        for (int j = 0; j < N; ++j) {
            line.clear();
            for (const auto& column : columns) line += ResultNumber("%f[w16p8e2]", column[static_cast<std::size_t>(j)]) + "\t";
            ResultWriteLine(mode, line);
        }
    } else if (mode < 0) {
        // Called after the level loop, when Genplots holds the profiles of every level. G is
        // passed along because Gprofile is filled on the panel path only.
        if (store) store(cv, G, record);
    } else {
        if (wp.generationFromFile == 1 && showG) {
            std::vector<double> position, generation;
            int count = 0;
            if (GetGenerationFromFile(wp, position, generation, count) == 0) {
                // The reported count is held to the length of both vectors before they are
                // indexed.
                count = std::min({count, static_cast<int>(position.size()), static_cast<int>(generation.size())});
                for (int i = 0; i < count; ++i) {
                    // The file's values arrive in metres and per m3, the graph uses micrometres
                    // and per cm3: 3e-7 m is drawn at 0.3. They are plotted at the file's own
                    // positions, next to G on the mesh.
                    position[i] *= kMetreToMicrometre;
                    generation[i] *= kPerCubicMetreToPerCubicCentimetre;
                    if (absolute) generation[i] = std::fabs(generation[i]);
                }
                Genplots.Gfileplot = PlotXY(gp_, profiles, position.data(), generation.data(), count, 2, 18, 2, VAL_GREEN);
                NameInColourKey(gp_, profiles, Genplots.Gfileplot, "G from the file");
                SetCtrlAttribute(gp_, PANEL_GENERATION_GFILETEXT2, CtrlAttr::Visible, 1);
                SetCtrlAttribute(gp_, PANEL_GENERATION_GFILETEXT1, CtrlAttr::Visible, 1);
            }
        }
        ProcessDrawEvents();
        if (structurePictureHook) structurePictureHook(gp_, PANEL_GENERATION_STRUCTUREPICTURE);
    }
}

int RedrawGeneration(int panel, int control, int event, void* callbackData, int eventData1, int eventData2) {
    if (event != EVENT_COMMIT) return 0;
    Calc_Generation(&currentCalcVars, 0, nullptr, GEN_KIND_TABLE);
    // The ticks in the defect tree also matter to the occupation graph, so a change there is
    // passed on; other controls redraw the rates alone.
    if (panel == PanelHandle(PanelId::generation) && control == PANEL_GENERATION_DEFECTTREE)
        Redraw_ft(panel, control, EVENT_COMMIT, callbackData, eventData1, eventData2);
    return 0;
}

int SwitchStructureTextbox(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT && event != EVENT_VAL_CHANGED) return 0;
    // Value 0 shows the text, any other the picture, so exactly one of the two is visible.
    const int v = CtrlInt(PanelHandle(PanelId::generation), PANEL_GENERATION_PICTUREORTEXT);
    SetCtrlAttribute(PanelHandle(PanelId::generation), PANEL_GENERATION_STRUCTUREPICTURE, CtrlAttr::Visible, v != 0 ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::generation), PANEL_GENERATION_STRUCTURETEXT, CtrlAttr::Visible, v == 0 ? 1 : 0);
    return 0;
}

int show_gen_panel(int panel, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    // The option is set and the tree filled before the calculation, because that reads both to
    // decide what to draw. The panel is displayed once its contents are ready.
    SetCtrlVal(PanelHandle(PanelId::generation), PANEL_GENERATION_GOPT, 1);
    FillDefectTree();
    Calc_Generation(&currentCalcVars, 0, nullptr, GEN_KIND_TABLE);
    Redraw_ft(PanelHandle(PanelId::generation), PANEL_GENERATION_DEFECTTREE, EVENT_COMMIT, nullptr, 0, 0);
    if (UserInputBusy()) userSwitchedPanelsDuringRun = 1;
    HidePanel(panel);
    DisplayPanel(PanelHandle(PanelId::generation));
    return 0;
}

int RedrawRecombination(int, int, int event, void*, int, int) {
    if (event != EVENT_COMMIT) return 0;
    DataListElement* e = pointer_naar_huidige;
    if (!e) return 0;
    // The voltages set the length of the curves; without any point the graph and the stored
    // handles are left alone.
    const int n = std::min(e->nrecpoints, static_cast<int>(e->rec_v_as.size()));
    if (n <= 0) return 0;
    const bool absolute = CtrlInt(PanelHandle(PanelId::iv), PANEL_IV_RECABSOLUTE) == 1;
    struct Component {
        std::vector<double>* values;
        int checkbox;
        double factor;
        int colour;
    };
    // The factor brings a stored component to the scale of the graph: 50 is drawn as 5 with 0.1
    // and as 50 with 1.0. The position in this table also selects the entry in recplothandles.
    const Component components[9] = {
        {&e->ivbulk, PANEL_IV_RECBULK, 0.1, 0x00FF00},
        {&e->recSRH, PANEL_IV_RECSRH, 0.1, 0x808000},
        {&e->recRadiative, PANEL_IV_RECRAD, 0.1, 0x008000},
        {&e->recAuger, PANEL_IV_RECAUGER, 0.1, 0x800000},
        {&e->ivleftcontact, PANEL_IV_RECLEFT, 1.0, 0xFF0000},
        {&e->ivrightcontact, PANEL_IV_RECRIGHT, 1.0, 0x0000FF},
        {&e->ivifr, PANEL_IV_RECIFR, 0.1, 0xFF00FF},
        {&e->TotalRec, PANEL_IV_RECTOTAL, 1.0, 0x000000},
        {&e->TotalGen, PANEL_IV_GENTOTAL, 1.0, 0x00FFFF},
    };
    for (int c = 0; c < 9; ++c) {
        // A reference, so the new state is stored in the curve element itself. The old plot is
        // removed first, and -2 then marks "not drawn": if the box is unticked, the next redraw
        // finds no positive handle to delete.
        int& handle = e->recplothandles[c];
        if (handle > 0) DeleteGraphPlot(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, handle, VAL_DELAYED_DRAW);
        handle = -2;
        if (CtrlInt(PanelHandle(PanelId::iv), components[c].checkbox) != 1) continue;
        std::vector<double> y(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            // A component with fewer values than there are voltages continues as 0.
            const double v = components[c].factor * At(*components[c].values, i);
            y[static_cast<std::size_t>(i)] = absolute ? std::fabs(v) : v;
        }
        handle =
            PlotXY(PanelHandle(PanelId::iv), PANEL_IV_IVGRAPH, e->rec_v_as.data(), y.data(), n, 5, 0, 0, components[c].colour);
    }
    ProcessDrawEvents();
    return 0;
}
