/*
 * Copies the defect occupations of a calculated state into ftTables, draws them on the energy-band
 * and generation graphs, and serves them to readers by index. extraheer_veld does the storing and
 * drawing; TrackOccupationRange follows the same loops but takes in the value range alone. That
 * range grows from one call to the next until ClearOccupationRange resets it, and it sets the axis
 * format. The defect tree built by FillDefectTree decides through its marks which level curves
 * reach the generation graph, so the tree and the drawing must number levels alike.
 */
#include "results/occupation.h"

#include <algorithm>
#include <string>

#include "results/panelhandles.h"
#include "model/defects.h"
#include "model/parameters.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/axisscaling.h"
#include "results/plotrecords.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "panel_ids.h"

OccupationTables ftTables;

// Goes back to the start values 1e30 and -1e30, so that the next tracked value becomes both ends.
// The stored occupations stay.
void ClearOccupationRange() {
    ftTables.min = OccupationTables{}.min;
    ftTables.max = OccupationTables{}.max;
}

namespace {

constexpr int kDefectColour[NDEFECTTYPE] = {0x00FF00, 0x0000FF, 0xFF0000, 0x00FFFF, 0xFF00FF, 0x808000, 0xC0C0C0};
constexpr int kLevelColour[NDEFLEVTYPE] = {0x00FF00, 0x000080, 0x00FFFF, 0x0000FF, 0xFF0000, 0xFF00FF, 0x800000};
constexpr int kChargeColour[NCHARGETYPE] = {0x000080, 0x00FFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0xFF00FF, 0x800000};

const DefectOccupation* Table(int L, int D) {
    if (L < 0 || L >= MAX_LAYERS || D < 0 || D >= MAX_BULK_DEFECTS) return nullptr;
    return &ftTables.defects[L][D];
}

// Reads 0 past the end, so records that are absent or shorter than the mesh count as zero
// occupation.
double Get(const std::vector<double>& v, std::size_t index) { return index < v.size() ? v[index] : 0.0; }

void Track(double value) {
    ftTables.min = std::min(ftTables.min, value);
    ftTables.max = std::max(ftTables.max, value);
}

// Track(Get(v, j)) for j < points, in one pass.
void TrackAll(const std::vector<double>& v, int points) {
    const std::size_t count = std::min(static_cast<std::size_t>(points), v.size());
    double lo = ftTables.min, hi = ftTables.max;
    for (std::size_t j = 0; j < count; ++j) {
        lo = std::min(lo, v[j]);
        hi = std::max(hi, v[j]);
    }
    ftTables.min = lo;
    ftTables.max = hi;
    // The points beyond the vector would read 0, and one zero stands for them all: with 40 points
    // and 30 stored values this call covers the last 10.
    if (count < static_cast<std::size_t>(points)) Track(0.0);
}

void ReplaceLegend(int panel, int control, int index, const std::string& text) {
    int count = 0;
    GetNumListItems(panel, control, &count);
    while (count <= index) InsertListItem(panel, control, -1, "", count++);
    ReplaceListItem(panel, control, index, text, index);
}

// The escape is a literal of its own because f is a hex digit and would be drawn into it. The
// black colour code keeps the semicolon from taking the colour of the name before it.
constexpr const char* kSeparator = "\x1b" "fg000000; ";
constexpr const char* kMetastable = "\x1b" "fg008000metastable";

void Append(std::string& text, const std::string& name) {
    if (!text.empty()) text += kSeparator;
    text += name;
}

}  // namespace

// Flat index of [k][e][j]: with 5 sub-levels and 40 points, k = 1, e = 2, j = 3 gives (1 * 5 + 2)
// * 40 + 3 = 283. The indices are checked one by one because an e or j that is too large could
// still fall inside the vector, on another sub-level or level.
double ft_electrons(int j, int L, int D, int k, int e) {
    const DefectOccupation* t = Table(L, D);
    if (!t || j < 0 || j >= t->points || k < 0 || k >= t->levels || e < 0 || e >= t->sublevels) return 0.0;
    return Get(t->electrons, (static_cast<std::size_t>(k) * t->sublevels + e) * t->points + j);
}
double ft_holes(int j, int L, int D, int s, int e) {
    const DefectOccupation* t = Table(L, D);
    // s may equal levels: holes has one slot more than there are levels, filled from the f_t of
    // the last level.
    if (!t || j < 0 || j >= t->points || s < 0 || s > t->levels || e < 0 || e >= t->sublevels) return 0.0;
    return Get(t->holes, (static_cast<std::size_t>(s) * t->sublevels + e) * t->points + j);
}
double ft_x(int j, int L, int D, int e) {
    const DefectOccupation* t = Table(L, D);
    if (!t || j < 0 || j >= t->points || e < 0 || e >= t->sublevels) return 0.0;
    return Get(t->x, static_cast<std::size_t>(e) * t->points + j);
}
double ft_Et(int L, int D, int k, int e) {
    const DefectOccupation* t = Table(L, D);
    if (!t || k < 0 || k >= MAX_DEFECT_LEVELS || e < 0 || e >= MAX_ENERGY_POINTS) return 0.0;
    return t->Et[k][e];
}
static const MetaOccupation* Meta(int L, int m) {
    if (L < 0 || L >= MAX_LAYERS || m < 0 || m >= MAX_METASTABLE) return nullptr;
    return &ftTables.meta[L][m];
}
double ftmeta_x(int j, int L, int m) { auto t = Meta(L, m); return t && j >= 0 ? Get(t->x, j) : 0.0; }
double ftmeta_acceptor(int j, int L, int m) { auto t = Meta(L, m); return t && j >= 0 ? Get(t->acceptor, j) : 0.0; }
double ftmeta_donor(int j, int L, int m) { auto t = Meta(L, m); return t && j >= 0 ? Get(t->donor, j) : 0.0; }

int bepaalKleur(const BulkRecombinationParameters& level, int lower, int mode) {
    switch (mode) {
    case 0: return level.type >= 0 && level.type < NDEFECTTYPE ? kDefectColour[level.type] : 0xFFFFFF;
    case 1: return level.aard >= 0 && level.aard < NDEFLEVTYPE ? kLevelColour[level.aard] : 0xFFFFFF;
    case 2:
        if (level.aard == DEFLEVTYPE_NEUTRAL) return VAL_TRANSPARENT;
        if (level.aard < 0 || level.aard >= NDEFLEVTYPE) return 0xFFFFFF;
        // A level of kind a joins the charge states a - 1 and a. An aard of 3 gives
        // kChargeColour[2] for the lower state and kChargeColour[3] for the upper one.
        return lower ? kChargeColour[level.aard - 1] : kChargeColour[level.aard];
    default: return 0xFFFFFF;
    }
}

int SubLevelCount(const CalculationVariables& cv, int L, int D) {
    if (!cv.cp) return 1;
    if (cv.cp->srh[L][D][0].energy.distribution == ENERGYDISTR_SINGLE) return 1;
    // The upper limit keeps sub-level indices inside the rows of Et, which have MAX_ENERGY_POINTS
    // entries.
    return std::clamp(cv.cp->defectdiscretisations, 1, MAX_ENERGY_POINTS);
}

int IsTreeValueChecked(int panel, int control, int value) {
    int count = 0;
    // extraheer_veld tests the result for != 0, so the -1 of an empty tree admits all curves.
    if (GetNumListItems(panel, control, &count) < 0 || count <= 0) return -1;
    for (int i = 0; i < count; ++i) {
        int v = 0, checked = 0;
        GetValueFromIndex(panel, control, i, &v);
        IsListItemChecked(panel, control, i, &checked);
        if (v == value && checked) return 1;
    }
    return 0;
}

void NormaliseDefectTree(int panel, int control) {
    int count = 0;
    if (GetNumListItems(panel, control, &count) < 0) return;
    std::vector<int> hasChildren(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        int parent = -1;
        GetTreeItemParent(panel, control, i, &parent);
        // A mark travels down the whole tree in this one pass as long as a parent stands above its
        // children: a marked layer marks its defects, and these mark their levels when the loop
        // reaches them.
        if (parent >= 0 && parent < count) {
            hasChildren[static_cast<std::size_t>(parent)] = 1;
            int checked = 0;
            IsListItemChecked(panel, control, parent, &checked);
            if (checked) CheckListItem(panel, control, i, 1);
        }
    }
    // A second loop, because clearing a parent earlier would hide its mark from the children still
    // to come. Afterwards marks remain only on items without children.
    for (int i = 0; i < count; ++i)
        if (hasChildren[static_cast<std::size_t>(i)]) CheckListItem(panel, control, i, 0);
}

// Marks set by the user go with the old items. Levels start marked, layers and defects unmarked,
// which is also the form NormaliseDefectTree leaves.
int FillDefectTree() {
    const int panel = PanelHandle(PanelId::generation);
    const int tree = PANEL_GENERATION_DEFECTTREE;
    ClearListCtrl(panel, tree);
    const CellParameters& cell = parameterset1.cellParas;
    for (int L = 0; L < std::clamp(cell.numberOfLayers, 0, MAX_LAYERS); ++L) {
        const LayerParameters& layer = cell.layer[L];
        // Item values are 36 L for a layer, 36 L + 5 D + 1 for a defect and one more for its first
        // level: L = 1, D = 2, k = 1 gives 36, 47 and 49. The steps leave room for seven defects
        // of four levels per layer; larger limits need other factors both here and in
        // DefectTreeValue.
        const int layerItem = InsertTreeItem(panel, tree, VAL_SIBLING, -1, VAL_LAST, layer.name, 36 * L);
        if (layerItem < 0) continue;
        for (int D = 0; D < std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS); ++D) {
            const BulkRecombinationParameters& first = layer.srh[D][0];
            const int type = std::clamp(first.type, 0, NDEFECTTYPE - 1);
            const int defectItem = InsertTreeItem(panel, tree, VAL_CHILD, layerItem, VAL_LAST,
                                                  Fmt("defect %i [%s]", D + 1, defectTypeStrings[type]),
                                                  36 * L + 5 * D + 1);
            if (defectItem < 0) continue;
            for (int k = 0; k < std::clamp(first.numberOfLevels, 0, MAX_DEFECT_LEVELS); ++k) {
                const int aard = std::clamp(layer.srh[D][k].aard, 0, NDEFLEVTYPE - 1);
                const int levelItem = InsertTreeItem(panel, tree, VAL_CHILD, defectItem, VAL_LAST,
                                                     Fmt("level %i [%s]", k + 1, deflevTypeStrings[aard]),
                                                     DefectTreeValue(L, D, k));
                if (levelItem >= 0) CheckListItem(panel, tree, levelItem, 1);
            }
        }
    }
    return 0;
}

// Uses the loops and limits of extraheer_veld. A change to them there must be made here too, or
// the axis range would depend on which of the two ran.
void TrackOccupationRange(const CalculationVariables& cv) {
    if (!cv.cp) return;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& mesh = cv.mesh;
    int mode = 0;
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTMODE, &mode);
    const int layers = std::clamp(cp.number_of_layers, 0, std::min(MAX_LAYERS, mesh.n_layers));
    for (int L = 0; L < layers; ++L) {
        const int first = mesh.first_point[L];
        // last_point is inclusive: points 10 to 49 make 40.
        const int points = std::clamp(mesh.last_point[L] - first + 1, 0, MAX_MESH_POINTS);
        for (int D = 0; D < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++D) {
            const int n = std::clamp(cp.srh[L][D][0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
            const int N = SubLevelCount(cv, L, D);
            // The charge-state slot after the last level reads that level's f_t again: nothing new.
            for (int k = 0; k < n; ++k) {
                const auto& records = cv.rdata[L][D][k];
                for (int e = 0; e < N; ++e) {
                    if (e < static_cast<int>(records.size())) {
                        TrackAll(records[e].een_min_f_t, points);
                        TrackAll(records[e].f_t, points);
                    } else if (points > 0) {
                        Track(0.0);
                    }
                }
            }
        }
        for (int m = 0; m < MAX_METASTABLE; ++m) {
            const MetaRecData& meta = cv.mrdata[L][m];
            if (!meta.active || mode == 2) continue;
            for (int j = 0; j < points; ++j) {
                Track(Get(meta.fraction_donor, j));
                Track(Get(meta.fraction_acceptor, j));
            }
        }
    }
}

// Reads the display settings, stores and draws the level curves and then the metastable ones layer
// by layer, and ends with legends, axes and switches. Level occupations are stored and tracked
// whether or not their curve is drawn, so the readers also give values of hidden curves.
void extraheer_veld(CalculationVariables* cvp) {
    if (!cvp || !cvp->cp) return;
    CalculationVariables& cv = *cvp;
    const CalculationParameters& cp = *cv.cp;
    const Mesh& mesh = cv.mesh;
    bool seenDefect[NDEFECTTYPE] = {}, seenLevel[NDEFLEVTYPE] = {};
    bool metaDrawn = false, manySubLevels = false;

    int mode = 0, electrons = 0;
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTMODE, &mode);
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_FTELECTRONS, &electrons);
    std::string title, yname;
    // The charge view has no electron or hole choice: the switch is hidden on both panels and
    // electrons is forced to 0, on which the colours chosen later rely.
    const int visible = mode == 2 ? 0 : 1;
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_FTELECTRONS, CtrlAttr::Visible, visible);
    SetCtrlAttribute(PanelHandle(PanelId::generation), PANEL_GENERATION_FTELECTRONS, CtrlAttr::Visible, visible);
    if (mode == 2) {
        electrons = 0;
        title = "Occupation probability of deep defects:\n Charge distribution";
        yname = "f_t (charge state)";
    } else if (electrons) {
        title = "Occupation probability of deep defects for electrons\n [VORNA 2.8 and earlier]";
        yname = "f_t (electrons)";
    } else {
        title = "Occupation probability of deep defects for holes";
        yname = "f_t (holes)";
    }
    for (auto [panel, graph] :
         {std::pair{PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH}, std::pair{PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH}}) {
        SetCtrlAttribute(panel, graph, CtrlAttr::LabelText, title);
        SetAxisName(panel, graph, Axis::Y, yname);
    }

    int all = 0;
    GetCtrlVal(PanelHandle(PanelId::eb), PANEL_EB_ALLSUBLEVELS, &all);
    const int disc = cp.defectdiscretisations;
    // Up to 7 sub-levels are all drawn, whatever the switch says.
    if (disc <= 7) all = 1;
    std::array<bool, MAX_ENERGY_POINTS> shown{};
    shown.fill(all != 0);
    if (!all && disc > 0) {
        const int n = std::min(disc, MAX_ENERGY_POINTS);
        // Picks both ends, the middle and the quarter points, mirrored about the centre. For n =
        // 20 these are 0, 19, 10, 5 and 14, and the next line adds 9, the other middle one; for n
        // = 21 they are 0, 20, 10, 5 and 15.
        for (int e : {0, n - 1, n / 2, n / 4, n - n / 4 - 1}) if (e >= 0 && e < n) shown[e] = true;
        if (n % 2 == 0 && n / 2 - 1 >= 0) shown[n / 2 - 1] = true;
    }

    std::array<double, MAX_MESH_POINTS> xs{}, ys{};
    const int layers = std::clamp(cp.number_of_layers, 0, std::min(MAX_LAYERS, mesh.n_layers));
    for (int L = 0; L < layers; ++L) {
        const int first = mesh.first_point[L];
        const int points = std::clamp(mesh.last_point[L] - first + 1, 0, MAX_MESH_POINTS);
        for (int D = 0; D < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++D) {
            const BulkRecombinationParameters& lead = cp.srh[L][D][0];
            const int n = std::clamp(lead.numberOfLevels, 1, MAX_DEFECT_LEVELS);
            const int N = SubLevelCount(cv, L, D);
            if (lead.energy.distribution != ENERGYDISTR_SINGLE && N > 7) manySubLevels = true;
            DefectOccupation& t = ftTables.defects[L][D];
            t.points = points;
            t.levels = n;
            t.sublevels = N;
            t.x.assign(static_cast<std::size_t>(N) * points, 0.0);
            t.electrons.assign(static_cast<std::size_t>(n) * N * points, 0.0);
            t.holes.assign(static_cast<std::size_t>(n + 1) * N * points, 0.0);
            // n levels give n + 1 charge states, hence the extra pass. Pass k below n takes
            // een_min_f_t of level k; the last one takes f_t of the last level, is stored in all
            // modes but drawn only in mode 2.
            for (int k = 0; k <= n; ++k) {
                bool admitted = true;
                // In the charge view the tree is ignored, as a curve there stands for a charge
                // state and not for a level.
                if (mode != 2)
                    admitted = IsTreeValueChecked(PanelHandle(PanelId::generation), PANEL_GENERATION_DEFECTTREE,
                                                  DefectTreeValue(L, D, k)) != 0;
                const int kl = k < n ? k : n - 1;   // the level whose records the pass reads
                const BulkRecombinationParameters& level = cp.srh[L][D][kl];
                const auto& records = cv.rdata[L][D][kl];
                for (int e = 0; e < N; ++e) {
                    // The extra pass has no level of its own, and with n at its maximum row n
                    // would lie outside Et.
                    if (k < n) {
                        t.Et[k][e] = cp.srh_energy_axis[L][D][k].E[e];
                        if (level.type >= 0 && level.type < NDEFECTTYPE) seenDefect[level.type] = true;
                        if (level.aard >= 0 && level.aard < NDEFLEVTYPE) seenLevel[level.aard] = true;
                    }
                    const RecData* rd = e < static_cast<int>(records.size()) ? &records[e] : nullptr;
                    for (int j = 0; j < points; ++j) {
                        const double x = mesh.x_um[first + j];
                        const double ft = rd ? Get(rd->f_t, j) : 0.0;
                        const double y = k < n ? (rd ? Get(rd->een_min_f_t, j) : 0.0) : ft;
                        t.x[static_cast<std::size_t>(e) * points + j] = x;
                        t.holes[(static_cast<std::size_t>(k) * N + e) * points + j] = y;
                        Track(y);
                        if (k < n) {
                            t.electrons[(static_cast<std::size_t>(k) * N + e) * points + j] = ft;
                            Track(ft);
                        }
                        xs[j] = x;
                        ys[j] = k < n && electrons ? ft : y;
                    }
                    // Outside mode 2 the second argument has no effect. In mode 2 electrons is 0,
                    // so the level passes take the upper charge state and the extra pass the lower
                    // one: levels with aard 3 and 2 give the charge colours 3, 2 and 1.
                    const int colour = k < n ? bepaalKleur(level, electrons, mode) : bepaalKleur(level, !electrons, mode);
                    if (!(mode == 2 || k < n)) continue;
                    // The first and last sub-level bypass the selection and get a plot style of
                    // their own. A single level has N = 1 and is therefore always an edge.
                    const bool edge = e == 0 || e == N - 1;
                    if (!edge && !shown[e]) continue;
                    const int style = edge ? 5 : 0;
                    EBplots.ftplot[L][D][k][e] =
                        PlotXY(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, xs.data(), ys.data(), points, style, 0, 0, colour);
                    // The tree filters the generation graph alone; the energy-band graph has
                    // already received the curve.
                    if (admitted)
                        Genplots.ftplot[L][D][k][e] = PlotXY(PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH, xs.data(),
                                                             ys.data(), points, style, 0, 0, colour);
                }
            }
        }
        for (int m = 0; m < MAX_METASTABLE; ++m) {
            const MetaRecData& meta = cv.mrdata[L][m];
            if (!meta.active || mode == 2) continue;
            metaDrawn = true;
            MetaOccupation& t = ftTables.meta[L][m];
            t.x.assign(points, 0.0);
            t.acceptor.assign(points, 0.0);
            t.donor.assign(points, 0.0);
            for (int j = 0; j < points; ++j) {
                t.x[j] = mesh.x_um[first + j];
                t.donor[j] = Get(meta.fraction_donor, j);
                t.acceptor[j] = Get(meta.fraction_acceptor, j);
                Track(t.donor[j]);
                Track(t.acceptor[j]);
                xs[j] = t.x[j];
                // The electron view draws the acceptor fraction, the other view the donor
                // fraction; both are stored and tracked.
                ys[j] = electrons ? t.acceptor[j] : t.donor[j];
            }
            EBplots.ftmetaplot[L][m] =
                PlotXY(PanelHandle(PanelId::eb), PANEL_EB_FTGRAPH, xs.data(), ys.data(), points, 5, 0, 0, VAL_DK_GREEN);
            Genplots.ftmetaplot[L][m] = PlotXY(PanelHandle(PanelId::generation), PANEL_GENERATION_FTGRAPH, xs.data(), ys.data(),
                                               points, 5, 0, 0, VAL_DK_GREEN);
        }
    }

    std::string line1, line2;
    if (mode == 0) {
        for (int d = 0; d <= 2; ++d) if (seenDefect[d]) Append(line1, defectTypeStringsColouring[d]);
        if (metaDrawn) Append(line1, kMetastable);
        for (int d = 3; d < NDEFECTTYPE; ++d) if (seenDefect[d]) Append(line2, defectTypeStringsColouring[d]);
    } else if (mode == 1) {
        for (int a = 0; a < NDEFLEVTYPE; ++a) if (seenLevel[a]) Append(line1, deflevTypeStringsColouring[a]);
        if (metaDrawn) Append(line1, kMetastable);
    } else if (mode == 2) {
        // A level kind a that was seen stands for two charge states, so kind 3 lists charges 2 and
        // 3. The loop starts at 1 because a - 1 must not be negative.
        bool charge[NCHARGETYPE] = {};
        for (int a = 1; a < NDEFLEVTYPE; ++a)
            if (seenLevel[a]) charge[a - 1] = charge[a] = true;
        for (int c = 0; c < NCHARGETYPE; ++c) if (charge[c]) Append(line1, chargeTypeStringsColouring[c]);
        line2 = "Watch out! Neutral defects don't change charge and are not plotted";
    }
    for (auto [panel, list] :
         {std::pair{PanelHandle(PanelId::eb), PANEL_EB_FTLEGEND}, std::pair{PanelHandle(PanelId::generation), PANEL_GENERATION_FTLEGEND}}) {
        ReplaceLegend(panel, list, 0, line1);
        // Written even when empty, so that the second line of another mode does not stay.
        ReplaceLegend(panel, list, 1, line2);
    }
    // The range may reach back over earlier extractions, so the axis can be wider than the present
    // curves need.
    SetftAxisFormat(ftTables.min, ftTables.max);
    SetCtrlAttribute(PanelHandle(PanelId::eb), PANEL_EB_ALLSUBLEVELS, CtrlAttr::Visible, manySubLevels ? 1 : 0);
    SetCtrlAttribute(PanelHandle(PanelId::generation), PANEL_GENERATION_ALLSUBLEVELS, CtrlAttr::Visible, manySubLevels ? 1 : 0);
}
