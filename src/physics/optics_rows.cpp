// VORNA - one-dimensional thin-film device simulator
// The optical rows of a record: the photon flux of every wavelength through the mesh and the
// photons each box absorbs of it, formed a whole spectrum at a time or row by row, and a row copied
// to be put back.
#include "physics/optics_rows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "model/samebits.h"
#include "physics/generation.h"
#include "physics/kept_losses.h"
#include "physics/optical_flux.h"
#include "physics/optics_loops.h"

namespace optics_rows {

// Per point of the mesh of cv, one past its last absorption that is not +0 (0 outside every
// layer); returns the largest, from which on no point absorbs. With plain given, it tells whether
// every absorption before those ends is finite and not negative.
int AbsorptionEnds(const CalculationVariables& cv, const GenerationParameters& gp, int nw,
                   const std::array<bool, MAX_MESH_POINTS>& inLayer, std::array<int, MAX_MESH_POINTS>& ends,
                   bool* plain)
{
    const int N = MeshPoints(cv);
    int largest = 0;
    if (plain) *plain = true;
    for (int k = 0; k < N; ++k) {
        // A row copied from the same spectrum as the one before ends its absorption where that one does.
        if (CopyOfRowBefore(gp, inLayer, k)) {
            ends[k] = ends[k - 1];
            continue;
        }
        // A row's reach is kept with its numbers: a point keeping its row on a new mesh reads it.
        const AbsorptionRow::Reach reach = inLayer[k] ? gp.alfa[k].ReachWithin(nw) : AbsorptionRow::Reach{};
        ends[k] = reach.end;
        largest = std::max(largest, reach.end);
        if (plain) *plain = *plain && reach.plain;
    }
    return largest;
}

}  // namespace optics_rows

using namespace optics_rows;

namespace {

using optics_loops::AddInterval;
using optics_loops::AddRow;

// Fills the depths and alphaRowZero of w for the nw wavelengths on the mesh of cv. The long
// wavelengths that no layer absorbs are zero at the end of every point's row: the rows beyond the
// last absorption of every point are marked zero and get no depths (a zero row's depths are never
// read); a row with a zero inside has its depths as any other. Each depth is the same sum, in the
// same order, as a row's own OpticalDepths forms: only the loops are exchanged.
void PrepareDepths(const CalculationVariables& cv, const GenerationParameters& gp, int nw, OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    ForEachLayerPoint(cv, [&](int, int k) { inLayer[k] = true; });
    // Per point, one past its last absorbing wavelength; the rows from the largest of them on are zero.
    std::array<int, MAX_MESH_POINTS> absorbing{};
    bool plain = true;
    const int rows = AbsorptionEnds(cv, gp, nw, inLayer, absorbing, &plain);
    w.alphaRowZero.assign(nw, 1);
    std::fill_n(w.alphaRowZero.begin(), rows, 0);
    w.depthRows = rows;
    const double* width = cv.mesh.h.data();
    // One end's depths suffice when no light returns from the far contact (R = 0) and every depth
    // is a finite sum of terms that are not negative: then R Rfront exp(-round trip) is 0 whatever
    // the round trip, and the repetitions 1 / (1 - 0) are exactly 1.
    const int side = gp.illuminationSide == -1 ? -1 : 1;
    const std::vector<double>& far = side == -1 ? gp.rightFilter : gp.leftFilter;
    bool oneEnd = plain && std::isfinite(cv.cp->settings.frontReflection);
    for (int k = 0; k + 1 < N && oneEnd; ++k) oneEnd = width[k] >= 0.0 && width[k] <= std::numeric_limits<double>::max();
    for (int a = 0; a < rows && oneEnd; ++a) oneEnd = At(far, a, 0.0) == 0.0;
    w.depthsBothEnds = !oneEnd;
    if (N <= 0 || rows <= 0) return;
    if (w.depthsBothEnds || side == -1) {
        GrowTo(w.depthsFromLeft, rows, N);
        double* D = w.depthsFromLeft.data();
        std::fill_n(D, rows, 0.0);
        for (int k = 1; k < N; ++k)
            AddInterval(D + static_cast<size_t>(k - 1) * rows, gp.alfa[k - 1].data(), absorbing[k - 1], rows,
                        width[k - 1], D + static_cast<size_t>(k) * rows);
    }
    if (w.depthsBothEnds || side == 1) {
        GrowTo(w.depthsFromRight, rows, N);
        double* E = w.depthsFromRight.data();
        std::fill_n(E + static_cast<size_t>(N - 1) * rows, rows, 0.0);
        for (int k = N - 2; k >= 0; --k)
            AddInterval(E + static_cast<size_t>(k + 1) * rows, gp.alfa[k + 1].data(), absorbing[k + 1], rows, width[k],
                        E + static_cast<size_t>(k) * rows);
    }
}

// The parts of the flux rows that do not depend on the wavelength: the ratio of density scales at
// every point (an interface point takes its second layer's), where each run of equal ratios begins,
// and no absorption outside every layer.
void PrepareFluxRows(const CalculationVariables& cv, OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    w.alpha.assign(N, 0.0);
    w.scale.assign(N, 1.0);
    w.depthLeft.resize(N);
    w.depthRight.resize(N);
    w.returned.resize(N);
    w.onward.resize(N);
    w.band.resize(N);
    w.boxWork.resize(N);
    for (int L = 0; L < Layers(cv); ++L) {
        const int first = cv.mesh.first_point[L], last = std::min(cv.mesh.last_point[L], N - 1);
        const double s = DensityScale(cv, 0) / DensityScale(cv, L);
        for (int k = std::max(first, 0); k <= last; ++k) w.scale[k] = s;
    }
    w.scaleRuns.clear();
    for (int k = 0; k < N; ++k)
        if (k == 0 || !(w.scale[k] == w.scale[k - 1])) w.scaleRuns.push_back(k);
    w.scaleRuns.push_back(N);
}

// The rows of the absorption at the middles of the intervals that serve the mesh of cv: those
// formed beside the very rows its points hold, at its middles; and where the composition changes
// across an interval, the mean absorption over its halves formed between its very ends.
void PrepareMiddles(const CalculationVariables& cv, const GenerationParameters& gp, OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    w.middleRow.assign(N, nullptr);
    w.halvesServe.assign(N, 0);
    w.pointAlpha.resize(N);
    w.halfLoss.resize(2 * static_cast<size_t>(N));
    const double* x = cv.mesh.x.data();
    for (int k = 0; k + 1 < N; ++k) {
        const MidAbsorption& m = gp.alfaMid[k];
        if (!(m.left.SharesWith(gp.alfa[k]) && m.right.SharesWith(gp.alfa[k + 1]) && m.x == 0.5 * (x[k] + x[k + 1])))
            continue;
        w.middleRow[k] = m.row.data();
        w.halvesServe[k] = !m.halves.empty() && m.halves.size() == 2 * m.row.size() && m.halvesSource.from == x[k] &&
                           m.halvesSource.to == x[k + 1];
    }
}

// The flux entering at wavelength a, in the normalised units of the rows.
double EnteringFlux(const CalculationVariables& cv, const GenerationParameters& gp, int a)
{
    return At(gp.incomingFlux_us, a, 0.0) * cv.cp->scales.length /
           ((cv.cp->scales.diffusion > 0.0 ? cv.cp->scales.diffusion : 1.0) * DensityScale(cv, 0));
}

// Finds the points of the mesh of cv that the record's kept fluxes may serve (rows prepared by
// PrepareFluxRows, depths by PrepareDepths): per point the kept point at its position with the
// same scale, and the runs of such points whose depths from the entrance, at every row both hold,
// are the kept point's to the bit. Which point is looked at decides only how much is found: a kept
// flux is taken only where its numbers are the same bits.
void MatchKeptPoints(const CalculationVariables& cv, OpticsWorkspace& w, int side)
{
    const int N = MeshPoints(cv);
    const FluxMemo& m = w.memo;
    w.memoPoint.assign(N, -1);
    w.memoRuns.clear();
    if (m.points <= 0) return;
    const double* x = cv.mesh.x.data();
    for (int k = 0, j = 0; k < N; ++k) {
        while (j < m.points && m.x[j] < x[k]) ++j;
        if (j < m.points && m.x[j] == x[k]) {
            if (SameBits(m.scale[j], w.scale[k])) w.memoPoint[k] = j;
            ++j;
        }
    }
    const int rows = std::min(w.depthRows, m.rows);
    if (rows <= 0) return;
    const double* depths = (side == -1 ? w.depthsFromLeft : w.depthsFromRight).data();
    const size_t bytes = sizeof(double) * static_cast<size_t>(rows);
    for (int k = 0; k < N; ++k) {
        const int j = w.memoPoint[k];
        if (j < 0 || std::memcmp(depths + static_cast<size_t>(k) * w.depthRows,
                                 m.depth.data() + static_cast<size_t>(j) * m.rows, bytes) != 0)
            continue;
        if (!w.memoRuns.empty() && w.memoRuns.back().first + w.memoRuns.back().count == k &&
            w.memoRuns.back().from + w.memoRuns.back().count == j)
            ++w.memoRuns.back().count;
        else
            w.memoRuns.push_back({k, 1, j});
    }
}

// Whether m holds fluxes kept on the very mesh of cv: the same positions, to the bit.
bool OfMesh(const CalculationVariables& cv, const FluxMemo& m)
{
    const int N = MeshPoints(cv);
    return N > 0 && m.points == N && m.x.size() == static_cast<size_t>(N) &&
           std::memcmp(m.x.data(), cv.mesh.x.data(), sizeof(double) * N) == 0;
}

// The fluxes the calculation under way keeps its own in.
FluxMemo& Keeping(OpticsWorkspace& w) { return w.keepInPlace ? w.memo : w.fresh; }

// Starts the fluxes the calculation on the mesh of cv keeps: its points' positions and scales, no
// row kept yet (kept over the memo's, each row is marked as it is formed).
void BeginKeeping(const CalculationVariables& cv, OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    FluxMemo& f = Keeping(w);
    f.points = N;
    f.rows = w.depthRows;
    f.x.assign(cv.mesh.x.begin(), cv.mesh.x.begin() + N);
    f.scale.assign(w.scale.begin(), w.scale.begin() + N);
    if (!w.keepInPlace) f.kept.assign(f.rows, 0);
    f.entering.resize(f.rows);
    f.repeated.resize(f.rows);
    ResizeToWrite(f.flux, f.rows, N);
}

// The absorption of wavelength a at the middle of interval k, between a0 and a1 at its points:
// the middle's row where one serves the interval, else their mean.
double MiddleAlpha(const GenerationParameters& gp, const OpticsWorkspace& w, int k, int a, double a0, double a1)
{
    const double* m = w.middleRow[k];
    return m != nullptr && gp.alfaMid[k].row.size() > static_cast<size_t>(a) ? 0.0 + m[a] : 0.5 * (a0 + a1);
}

// The losses of the two halves of interval k at wavelength a (a0 and a1 its points' absorption):
// from the mean absorption over its halves where that serves, else from its three values.
HalfLosses IntervalLosses(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w,
                          int k, int a, double a0, double a1)
{
    const double h = cv.mesh.h[k];
    if (!w.halvesServe[k]) return HalfIntervalLosses(a0, MiddleAlpha(gp, w, k, a, a0, a1), a1, h);
    const AbsorptionRow& halves = gp.alfaMid[k].halves;
    const size_t n = halves.size() / 2;
    if (static_cast<size_t>(a) >= n) return HalfIntervalLossesFromMeans(0.0, 0.0, h);
    return HalfIntervalLossesFromMeans(0.0 + halves[a], 0.0 + halves[n + a], h);
}

// The photons every box absorbs of wavelength a into the record's box table, or added to their
// sum where the record keeps only that (the whole calculation forms the rows in order): nothing is
// written when the boxes' photons are not being formed on this mesh. They follow the absorption
// across each interval, from its halves' losses (IntervalLosses), so that a graded absorber
// gives every mesh the photons its grading absorbs. Beside sub-gap light (not prepared), w.alpha
// holds the defects' absorption too, known at the points alone: then the boxes take the losses of
// the flux row (`flux`) and the part of it that came back from the far contact (`returned`, null
// where none did), and only the band-to-band share of what each box absorbs generates.
void BoxRow(const CalculationVariables& cv, GenerationParameters& gp, int a, bool prepared, const double* flux,
            const double* returned)
{
    const int N = MeshPoints(cv);
    FluxRowFacts& facts = gp.rowFacts;
    const size_t row = static_cast<size_t>(a) * N;
    if (facts.boxPoints != N || a < 0 || a >= static_cast<int>(facts.boxHeld.size()) ||
        (facts.boxRowsKept && gp.spectralBoxAbsorption.size() < row + N))
        return;
    OpticsWorkspace& w = gp.work;
    // Beside sub-gap light the band-to-band share of what the light loses generates.
    const bool subgap = !prepared && cv.cp->settings.subgapLight == 1;
    double* band = w.band.data();
    if (subgap) {
        std::fill_n(band, N, 0.0);
        ForEachLayerPoint(cv, [&](int, int k) { band[k] = 0.0 + At(gp.alfa[k], a, 0.0); });
    }
    const bool fromLeft = gp.illuminationSide == -1;
    double* box = facts.boxRowsKept ? gp.spectralBoxAbsorption.data() + row : w.boxWork.data();
    if (!subgap) {
        // The light decays across each interval with the absorption as the grading gives it there:
        // from the half intervals' losses the calculation prepared for its mesh, with its other
        // rows (BoxRowsOfMesh), else from losses formed for this row alone (the same numbers).
        if (w.boxLossesServe && w.boxLosses.points == N && a < w.boxLosses.rows &&
            a < static_cast<int>(w.boxPending.size())) {
            w.boxPending[a] = 1;
            return;
        }
        const double R = fromLeft ? At(gp.rightFilter, a, 0.0) : At(gp.leftFilter, a, 0.0);
        const double h = EnteringFlux(cv, gp, a);
        const BoxLossMemo& m = w.boxLosses;
        if (a < m.rows && KeptLossesServeMesh(cv, gp, w)) {
            // A row formed again on the mesh the kept losses are of (a QE probe's) reads them.
            BoxPhotonsFromLosses(N, cv.mesh.h.data(), m.loss.data() + a, 2 * static_cast<size_t>(m.rows), m.rows, h,
                                 w.scale.data(), fromLeft ? -1 : 1, R, cv.cp->settings.frontReflection, box);
            if (!facts.boxRowsKept) AddRow(gp.spectralBoxSum.data(), box, N);
            facts.boxHeld[a] = 1;
            return;
        }
        double* alpha = w.pointAlpha.data();
        double* loss = w.halfLoss.data();
        for (int k = 0; k < N; ++k) alpha[k] = 0.0 + At(gp.alfa[k], a, 0.0);
        // One row laid out as a table of rows is: interval k's halves at 2 k and 2 k + 1.
        for (int k = 0; k + 1 < N; ++k) {
            const HalfLosses l = IntervalLosses(cv, gp, w, k, a, alpha[k], alpha[k + 1]);
            loss[2 * k] = l.first;
            loss[2 * k + 1] = l.second;
        }
        BoxPhotonsFromLosses(N, cv.mesh.h.data(), loss, 2, 1, h, w.scale.data(), fromLeft ? -1 : 1, R,
                             cv.cp->settings.frontReflection, box);
        if (!facts.boxRowsKept) AddRow(gp.spectralBoxSum.data(), box, N);
        facts.boxHeld[a] = 1;
        return;
    }
    const double* alpha = w.alpha.data();
    // The beam travelling away from the entrance and the one coming back.
    const double* onward = flux;
    if (returned) {
        for (int k = 0; k < N; ++k) w.onward[k] = flux[k] - returned[k];
        onward = w.onward.data();
    }
    BoxAbsorption(N, cv.mesh.h.data(), alpha, subgap ? band : nullptr, fromLeft ? onward : returned,
                  fromLeft ? returned : onward, box);
    if (!facts.boxRowsKept) AddRow(gp.spectralBoxSum.data(), box, N);
    facts.boxHeld[a] = 1;
}

// The row of wavelength a absorbs nothing in any box.
void NoBoxRow(GenerationParameters& gp, int a)
{
    FluxRowFacts& facts = gp.rowFacts;
    if (a >= 0 && a < static_cast<int>(facts.boxHeld.size())) facts.boxHeld[a] = 0;
}

// The photons every box absorbs of the rows marked pending, formed together from the half
// intervals' losses prepared for the mesh of cv, a group of wavelengths at a time, and held as
// BoxRow holds each (row by row, or added to their sum in row order).
void BoxRowsOfMesh(const CalculationVariables& cv, GenerationParameters& gp)
{
    const int N = MeshPoints(cv);
    OpticsWorkspace& w = gp.work;
    FluxRowFacts& facts = gp.rowFacts;
    const BoxLossMemo& m = w.boxLosses;
    if (!w.boxLossesServe || m.points != N || N <= 0) return;
    const int rows = std::min(m.rows, static_cast<int>(w.boxPending.size()));
    if (facts.boxPoints != N || static_cast<int>(facts.boxHeld.size()) < rows ||
        (facts.boxRowsKept && gp.spectralBoxAbsorption.size() < static_cast<size_t>(rows) * N))
        return;
    constexpr int kGroup = 64;
    w.rowEntering.resize(kGroup);
    w.rowReturned.resize(kGroup);
    w.rowAcross.resize(kGroup);
    w.rowBeam.resize(kGroup);
    w.groupBoxes.resize(static_cast<size_t>(kGroup) * N);
    const bool fromLeft = gp.illuminationSide == -1;
    const double Rfront = cv.cp->settings.frontReflection;
    const size_t block = 2 * static_cast<size_t>(m.rows);
    const double* width = cv.mesh.h.data();
    for (int first = 0; first < rows; first += kGroup) {
        const int n = std::min(kGroup, rows - first);
        bool any = false, back = false;
        for (int i = 0; i < n; ++i) {
            any = any || w.boxPending[first + i] != 0;
            const int a = first + i;
            back = back || (fromLeft ? At(gp.rightFilter, a, 0.0) : At(gp.leftFilter, a, 0.0)) != 0.0;
        }
        if (!any) continue;
        const double* loss = m.loss.data() + first;
        if (back) optics_loops::Transmissions(N, loss, block, m.rows, n, w.rowAcross.data());
        for (int i = 0; i < n; ++i) {
            const int a = first + i;
            const double R = fromLeft ? At(gp.rightFilter, a, 0.0) : At(gp.leftFilter, a, 0.0);
            const BeamFactors f = BoxBeamFactors(EnteringFlux(cv, gp, a), R, Rfront, back ? w.rowAcross[i] : 1.0);
            w.rowEntering[i] = f.entering;
            w.rowReturned[i] = f.returned;
        }
        double* boxes = w.groupBoxes.data();
        optics_loops::BoxesOfRows(N, width, w.scale.data(), loss, block, m.rows, n, w.rowEntering.data(),
                                  w.rowReturned.data(), back, fromLeft ? -1 : 1, w.rowBeam.data(), boxes);
        const unsigned char* pending = w.boxPending.data() + first;
        for (int i = 0; i < n; ++i) {
            if (pending[i] == 0) continue;
            facts.boxHeld[first + i] = 1;
            if (!facts.boxRowsKept) continue;
            double* row = gp.spectralBoxAbsorption.data() + static_cast<size_t>(first + i) * N;
            for (int k = 0; k < N; ++k) row[k] = boxes[static_cast<size_t>(k) * n + i];
        }
        if (facts.boxRowsKept) continue;
        // Each box's sum takes the rows in order, as BoxRow adds them one by one.
        double* sum = gp.spectralBoxSum.data();
        const bool all = std::all_of(pending, pending + n, [](unsigned char p) { return p != 0; });
        for (int k = 0; k < N; ++k) {
            const double* b = boxes + static_cast<size_t>(k) * n;
            double s = sum[k];
            if (all) {
                // Two at a time, in row order all the same: the sum's bits are those of one at a
                // time, in fewer steps (this loop runs over every row of every box).
                int i = 0;
                for (; i + 1 < n; i += 2) {
                    s += b[i];
                    s += b[i + 1];
                }
                if (i < n) s += b[i];
            } else {
                for (int i = 0; i < n; ++i)
                    if (pending[i] != 0) s += b[i];
            }
            sum[k] = s;
        }
    }
}

// One wavelength's flux row on rows prepared by PrepareFluxRows. In a whole-spectrum calculation
// (whole), a row that no light returns to is formed from the depths from the entrance alone.
// With the depths prepared (no sub-gap light), the row's are read from them, and a row without
// absorption has zero depths everywhere without summing them; such a row formed from the depths
// takes the record's kept fluxes where their numbers are the same bits (MatchKeptPoints found
// where to look), and is kept in turn.
void FluxRow(CalculationVariables& cv, GenerationParameters& gp, int a, int mode, bool prepared, bool whole)
{
    const int N = MeshPoints(cv);
    const size_t row = static_cast<size_t>(a) * N;
    if (a < 0 || gp.flux.size() < row + N) return;
    OpticsWorkspace& w = gp.work;
    double* out = gp.flux.data() + row;
    FluxRowFacts& facts = gp.rowFacts;
    unsigned char* plain = facts.fluxPoints == N && a < static_cast<int>(facts.fluxPlain.size()) ? &facts.fluxPlain[a]
                                                                                                : nullptr;
    if (plain) *plain = 0;
    // Whether the memo keeps this row, read before a calculation keeping its rows over the memo's
    // marks it as not kept until it is.
    const bool wasKept = prepared && a < w.memo.rows && w.memo.kept[a] != 0;
    if (prepared && w.keepInPlace && a < w.memo.rows) w.memo.kept[a] = 0;
    const double h = EnteringFlux(cv, gp, a);
    if (h == 0.0 || mode == 1) {
        SetPlusZero(out, N);
        if (plain) *plain = 1;
        NoBoxRow(gp, a);
        return;
    }
    const CalculationParameters& cp = *cv.cp;
    const bool subgap = cp.settings.subgapLight == 1;
    const bool zeroRow = prepared && w.alphaRowZero[a] != 0;

    for (int L = 0; L < Layers(cv) && !prepared; ++L) {
        const int first = cv.mesh.first_point[L], last = std::min(cv.mesh.last_point[L], N - 1);
        if (!subgap) {
            for (int k = std::max(first, 0); k <= last; ++k) w.alpha[k] = 0.0 + At(gp.alfa[k], a, 0.0);
            continue;
        }
        for (int k = std::max(first, 0); k <= last; ++k) {
            double alpha = 0.0;
            if (k != last) {
                const int j = k - first;
                for (int d = 0; d < std::clamp(cp.srhteller[L], 0, MAX_BULK_DEFECTS); ++d) {
                    const BulkRecombinationParameters& level0 = cp.srh[L][d][0];
                    const int levels = std::clamp(level0.numberOfLevels, 0, MAX_DEFECT_LEVELS);
                    const int points = level0.energy.distribution != 0 ? cp.defectdiscretisations : 1;
                    for (int lev = 0; lev < levels; ++lev) {
                        const std::vector<RecData>& rds = cv.rdata[L][d][lev];
                        const int m = std::min<int>(points, static_cast<int>(rds.size()));
                        for (int e = 0; e < m; ++e) {
                            const RecData& rd = rds[e];
                            if (Covers(rd.optcapt_n, a))
                                alpha += rd.Nt[k] * At(rd.een_min_f_t, j, 0.0) *
                                         rd.optcapt_n->sigmas[a - rd.optcapt_n->startIndex];
                            if (Covers(rd.optcapt_p, a))
                                alpha += rd.Nt[k] * At(rd.f_t, j, 0.0) *
                                         rd.optcapt_p->sigmas[a - rd.optcapt_p->startIndex];
                        }
                    }
                }
            }
            w.alpha[k] = alpha + At(gp.alfa[k], a, 0.0);
        }
    }
    const int side = gp.illuminationSide == -1 ? -1 : 1;
    const double R = side == -1 ? At(gp.rightFilter, a, 0.0) : At(gp.leftFilter, a, 0.0);
    if (zeroRow) {
        // No point absorbs: zero times a finite width adds +0 to +0 at every step, so every depth
        // is +0 and the flux at a point depends on it only through its scale factor, which is the
        // same along a layer. A one-point row of zero depths has the same round trip, return and
        // repetitions as the whole row, so one point of each run of equal scales is formed that
        // way and copied along the run.
        const double zero = 0.0;
        bool finite = true;
        // Where nothing comes back from the far contact, that one-point row's flux is the flux
        // without return at depth +0, with the repetitions formed from a round trip of +0, whose
        // exponential is exactly 1: the same for every run, so formed once for the row.
        const double Rfront = cp.settings.frontReflection;
        const double repeated = 1.0 / std::max(1.0 - R * Rfront * 1.0, 1e-12);
        for (size_t r = 0; r + 1 < w.scaleRuns.size(); ++r) {
            const int k = w.scaleRuns[r];
            if (R == 0.0) out[k] = FluxWithoutReturn(h, w.scale[k], 0.0, repeated);
            else FluxFromDepths(1, &zero, &zero, h, w.scale.data() + k, side, R, Rfront, out + k);
            finite = finite && std::isfinite(out[k]) && !std::signbit(out[k]);
            optics_loops::Fill(out + k + 1, w.scaleRuns[r + 1] - k - 1, out[k]);
        }
        if (plain) *plain = finite ? 1 : 0;
        NoBoxRow(gp, a);
        return;
    }
    // The row's depths from the left and from the right end, element k at k * stride.
    const double* left = w.depthLeft.data();
    const double* right = w.depthRight.data();
    size_t stride = 1;
    if (prepared) {
        left = w.depthsFromLeft.data() + a;
        right = w.depthsFromRight.data() + a;
        stride = static_cast<size_t>(w.depthRows);
    } else {
        OpticalDepths(N, w.alpha.data(), cv.mesh.h.data(), w.depthLeft.data(), w.depthRight.data());
    }
    if (!whole || R != 0.0 || N <= 0) {
        if (prepared) {
            for (int k = 0; k < N; ++k) {
                w.depthLeft[k] = left[k * stride];
                w.depthRight[k] = right[k * stride];
            }
        }
        double* returned = R != 0.0 ? w.returned.data() : nullptr;
        FluxFromDepths(N, w.depthLeft.data(), w.depthRight.data(), h, w.scale.data(), side, R,
                       cp.settings.frontReflection, out, returned);
        BoxRow(cv, gp, a, prepared, out, returned);
        return;
    }
    const double* inward = side == -1 ? left : right;
    // As FluxFromDepths forms them; exactly 1 where only the entrance's depths were formed.
    double repeated = 1.0;
    if (!prepared || w.depthsBothEnds) {
        const double roundTrip = left[(N - 1) * stride] + right[0];
        repeated = 1.0 / std::max(1.0 - R * cp.settings.frontReflection * std::exp(-roundTrip), 1e-12);
    }
    const FluxMemo& m = w.memo;
    const bool recall = wasKept && SameBits(m.entering[a], h) && SameBits(m.repeated[a], repeated);
    if (!recall) {
        for (int k = 0; k < N; ++k) out[k] = FluxWithoutReturn(h, w.scale[k], inward[k * stride], repeated);
    } else {
        // The memo's point at this one's position has its scale; with its depth too, its flux is this one's.
        const double* keptDepth = m.depth.data() + a;
        const size_t keptStride = static_cast<size_t>(m.rows);
        const double* keptFlux = m.flux.data() + static_cast<size_t>(a) * m.points;
        const int* from = w.memoPoint.data();
        const auto form = [&](int k) {
            const double d = inward[k * stride];
            const int j = from[k];
            out[k] = j >= 0 && SameBits(keptDepth[j * keptStride], d) ? keptFlux[j]
                                                                       : FluxWithoutReturn(h, w.scale[k], d, repeated);
        };
        int k = 0;
        for (const FluxMemoRun& run : w.memoRuns) {
            for (; k < run.first; ++k) form(k);
            std::copy_n(keptFlux + run.from, run.count, out + run.first);
            k = run.first + run.count;
        }
        for (; k < N; ++k) form(k);
    }
    BoxRow(cv, gp, a, prepared, out, nullptr);
    FluxMemo& f = Keeping(w);
    if (prepared && a < f.rows && f.points == N) {
        std::copy_n(out, N, f.flux.data() + static_cast<size_t>(a) * N);
        f.entering[a] = h;
        f.repeated[a] = repeated;
        f.kept[a] = 1;
    }
}

} // namespace

void CalculateIncomingFluxes(CalculationVariables& cv, GenerationParameters& gp, double factor, int mode)
{
    const int n = std::min<int>(gp.numberOfWavelengths, static_cast<int>(gp.wavelengths.size()));
    const double* w = gp.wavelengths.data();
    const double I = (mode == 0) ? gp.intensity : (mode == 1) ? 1.0 : 0.0;
    // The first n are written below; only those beyond are filled (a QE sweep forms the probe's
    // incoming fluxes anew at every wavelength).
    const std::size_t count = static_cast<std::size_t>(std::max(gp.numberOfWavelengths, 0));
    gp.incomingFlux_us.resize(count);
    std::fill(gp.incomingFlux_us.begin() + std::clamp<std::ptrdiff_t>(n, 0, static_cast<std::ptrdiff_t>(count)),
              gp.incomingFlux_us.end(), 0.0);
    if (n <= 0) return;
    const std::vector<double>& F = (gp.illuminationSide == -1) ? gp.leftFilter : gp.rightFilter;

    const bool weighted = gp.cutoffOn == 1 && mode == 0;
    const double cs = gp.cutoffShort, cl = gp.cutoffLong;
    const bool allIn = cs < w[0] && cl > w[n - 1];
    const bool allOut = cs >= w[n - 1] || cl <= w[0];

    for (int i = 0; i < n; ++i) {
        double W = 1.0;
        if (weighted && n == 1) {
            W = allOut ? 0.0 : 1.0;
        } else if (weighted && allOut) {
            W = 0.0;
        } else if (weighted && !allIn) {
            // The parts of the point's bin above cs and below cl; bins end at the
            // midpoints between neighbours, with half bins at both ends.
            double WS = 1.0, WL = 1.0;
            if (cs >= w[0]) {
                if (i == n - 1) WS = 2.0 * (w[i] - cs) / (w[i] - w[i - 1]);
                else if (i == 0) WS = (w[0] + w[1] - 2.0 * cs) / (w[1] - w[0]);
                else WS = (w[i + 1] + w[i] - 2.0 * cs) / (w[i + 1] - w[i - 1]);
                WS = std::clamp(WS, 0.0, 1.0);
            }
            if (cl <= w[n - 1]) {
                if (i == n - 1) WL = (2.0 * cl - w[i] - w[i - 1]) / (w[i] - w[i - 1]);
                else if (i == 0) WL = 2.0 * (cl - w[0]) / (w[1] - w[0]);
                else WL = (2.0 * cl - w[i] - w[i - 1]) / (w[i + 1] - w[i - 1]);
                WL = std::clamp(WL, 0.0, 1.0);
            }
            W = std::max(0.0, std::min(1.0, WS + WL - 1.0));
        }
        gp.incomingFlux_us[i] = W * I * factor * At(gp.power, i, 0.0) * w[i] * At(F, i, 1.0);
    }
}

void CalculateFluxes(CalculationVariables& cv, GenerationParameters& gp, int fromFile, const GenerationParameters* alike)
{
    const int N = MeshPoints(cv);
    const int nw = std::max(gp.numberOfWavelengths, 0);
    FluxRowFacts& facts = gp.rowFacts;
    PrepareFluxRows(cv, gp.work);
    PrepareMiddles(cv, gp, gp.work);
    // Without sub-gap light every wavelength's depths come from the absorption rows alone, and
    // are summed for all wavelengths at once.
    const bool prepared = cv.cp->settings.subgapLight != 1 && fromFile != 1;
    if (prepared) PrepareDepths(cv, gp, nw, gp.work);
    // The fluxes this calculation forms from the depths are kept (with what they are formed from)
    // for the next one, which takes them where those numbers are the same.
    const int side = gp.illuminationSide == -1 ? -1 : 1;
    OpticsWorkspace& w = gp.work;
    // Back on the mesh of the calculation before the last, whose fluxes `fresh` still holds: those
    // serve, and this calculation's are kept over them (OpticsWorkspace::keepInPlace).
    w.keepInPlace = prepared && !OfMesh(cv, w.memo) && OfMesh(cv, w.fresh) && w.fresh.rows == w.depthRows &&
                    w.fresh.kept.size() == static_cast<size_t>(w.depthRows);
    if (w.keepInPlace) std::swap(w.memo, w.fresh);
    if (prepared) {
        MatchKeptPoints(cv, w, side);
        BeginKeeping(cv, w);
        PrepareBoxLosses(cv, gp, w, alike != nullptr ? &alike->work.boxLosses : nullptr);
    }
    ResizeToWrite(gp.flux, nw, N);
    facts.fluxPoints = N;
    facts.fluxPlain.assign(nw, 0);
    // The rows' photons are summed as they are formed, in row order as CalculateGeneration sums
    // held rows: the same numbers to the bit, without the room of a row per wavelength.
    facts.boxRowsKept = KeepsBoxRows(cv, gp);
    if (facts.boxRowsKept) ResizeToWrite(gp.spectralBoxAbsorption, nw, N);
    else std::fill_n(gp.spectralBoxSum.data(), N, 0.0);
    facts.boxPoints = N;
    facts.boxHeld.assign(nw, 0);
    w.boxPending.assign(nw, 0);
    for (int a = 0; a < nw; ++a) FluxRow(cv, gp, a, fromFile, prepared, true);
    BoxRowsOfMesh(cv, gp);
    w.boxLossesServe = false;
    if (prepared) {
        // The depths from the entrance become the kept ones as they stand; the next calculation
        // prepares its own in the room of the kept ones before.
        std::swap(Keeping(w).depth, side == -1 ? w.depthsFromLeft : w.depthsFromRight);
        if (!w.keepInPlace) std::swap(w.memo, w.fresh);
    }
    w.keepInPlace = false;
}

void ForgetSpectralRows(GenerationParameters& gp)
{
    gp.flux.clear();
    gp.spectralGeneration.clear();
    gp.spectralBoxAbsorption.clear();
    gp.rowFacts = FluxRowFacts{};
    gp.boxGenerationPoints = 0;
}

void CalculateFluxesEverywhere(CalculationVariables& cv, GenerationParameters& gp, int a, int mode)
{
    // A record holding only the sum of the boxes' photons over the rows cannot take one row's
    // anew: it keeps every row from now on, formed again as the whole calculation forms them.
    const FluxRowFacts& facts = gp.rowFacts;
    if (facts.boxPoints == MeshPoints(cv) && !facts.boxRowsKept) {
        gp.keepSpectralBoxRows = true;
        CalculateFluxes(cv, gp, mode);
        return;
    }
    PrepareFluxRows(cv, gp.work);
    PrepareMiddles(cv, gp, gp.work);
    FluxRow(cv, gp, a, mode, false, false);
}

namespace {

// Whether the record holds row a whole on the mesh of cv: its fluxes, what is known of them and
// the photons of its boxes row by row.
bool HoldsWholeRow(const CalculationVariables& cv, const GenerationParameters& gp, int a)
{
    const int N = MeshPoints(cv);
    const FluxRowFacts& facts = gp.rowFacts;
    const size_t end = (static_cast<size_t>(a) + 1) * N;
    return N > 0 && a >= 0 && gp.flux.size() >= end && facts.fluxPoints == N &&
           static_cast<size_t>(a) < facts.fluxPlain.size() && facts.boxPoints == N && facts.boxRowsKept &&
           static_cast<size_t>(a) < facts.boxHeld.size() && gp.spectralBoxAbsorption.size() >= end;
}

}  // namespace

bool CopyFluxRow(const CalculationVariables& cv, const GenerationParameters& gp, int a, FluxRowCopy& copy)
{
    copy.row = -1;
    if (!HoldsWholeRow(cv, gp, a)) return false;
    const int N = MeshPoints(cv);
    const size_t row = static_cast<size_t>(a) * N;
    const FluxRowFacts& facts = gp.rowFacts;
    copy.flux.assign(gp.flux.begin() + row, gp.flux.begin() + row + N);
    copy.boxHeld = facts.boxHeld[a];
    // A row whose boxes absorb nothing holds no numbers there.
    if (copy.boxHeld != 0)
        copy.box.assign(gp.spectralBoxAbsorption.begin() + row, gp.spectralBoxAbsorption.begin() + row + N);
    copy.plain = facts.fluxPlain[a];
    copy.points = N;
    copy.row = a;
    return true;
}

bool RestoreFluxRow(const CalculationVariables& cv, GenerationParameters& gp, const FluxRowCopy& copy)
{
    const int N = MeshPoints(cv);
    if (copy.row < 0 || copy.points != N || !HoldsWholeRow(cv, gp, copy.row)) return false;
    const size_t row = static_cast<size_t>(copy.row) * N;
    FluxRowFacts& facts = gp.rowFacts;
    std::copy_n(copy.flux.data(), N, gp.flux.data() + row);
    if (copy.boxHeld != 0) std::copy_n(copy.box.data(), N, gp.spectralBoxAbsorption.data() + row);
    facts.boxHeld[copy.row] = copy.boxHeld;
    facts.fluxPlain[copy.row] = copy.plain;
    return true;
}
