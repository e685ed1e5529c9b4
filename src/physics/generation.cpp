#include "physics/generation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/physical_constants.h"
#include "model/samebits.h"
#include "model/workpoint.h"
#include "physics/optical_flux.h"
#include "physics/optics_loops.h"
#include "platform/util.h"
#include "physics/half_box.h"


namespace {

int MeshPoints(const CalculationVariables& cv) { return std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS); }

int Layers(const CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    return std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
}

// Visits every mesh point of every layer as (layer, point); interface points are
// visited once for each of their two layers.
template <typename F>
void ForEachLayerPoint(const CalculationVariables& cv, F&& visit)
{
    const int N = MeshPoints(cv);
    for (int L = 0; L < Layers(cv); ++L)
        for (int k = std::max(cv.mesh.first_point[L], 0); k <= cv.mesh.last_point[L] && k < N; ++k)
            visit(L, k);
}

double DensityScale(const CalculationVariables& cv, int L)
{
    const double s = cv.cp->scales.density[std::clamp(L, 0, MAX_LAYERS - 1)];
    return s > 0.0 ? s : 1.0;
}

// Whether a cross-section array, put onto the spectrum, covers wavelength index a.
bool Covers(const OpticalCaptureProperties* p, int a)
{
    if (p == nullptr) return false;
    const int i = a - p->startIndex;
    return i >= 0 && i < p->numberOfPoints && i < static_cast<int>(p->sigmas.size());
}

double At(const std::vector<double>& v, int i, double otherwise)
{
    return (i >= 0 && i < static_cast<int>(v.size())) ? v[i] : otherwise;
}

// Sizes v to `rows` rows of `points` points: the new elements of a std::vector are +0, those of a
// WrittenWholeArray are left unset, to be written. Its room is taken once, for the largest mesh: a
// re-mesh then never moves the array nor touches fresh memory again, and the pages of a mesh the
// calculation never reaches are never touched at all.
template <typename Array>
void ResizeToWrite(Array& v, size_t rows, size_t points)
{
    const size_t n = rows * points;
    if (v.capacity() < n) v.reserve(std::max(n, rows * static_cast<size_t>(MAX_MESH_POINTS)));
    v.resize(n);
}

// Makes v hold at least `rows` rows of `points` points; what it held is kept.
template <typename Array>
void GrowTo(Array& v, size_t rows, size_t points)
{
    if (v.size() < rows * points) ResizeToWrite(v, rows, points);
}

// Sets the n doubles from p to +0 (all bits zero).
void SetPlusZero(double* p, size_t n)
{
    if (n > 0) std::memset(p, 0, sizeof(double) * n);
}

bool IsPlusZero(double v) { return std::bit_cast<std::uint64_t>(v) == 0; }

// Whether point k of a layer holds a copy of the absorption row of point k - 1: the points of an
// ungraded layer hold copies of one spectrum.
bool CopyOfRowBefore(const GenerationParameters& gp, const std::array<bool, MAX_MESH_POINTS>& inLayer, int k)
{
    return k > 0 && inLayer[k] && inLayer[k - 1] && gp.alfaSource[k].spectrum != nullptr &&
           gp.alfaSource[k] == gp.alfaSource[k - 1] && gp.alfa[k].size() == gp.alfa[k - 1].size();
}

// Per point of the mesh of cv, one past its last absorption that is not +0 (0 outside every
// layer); returns the largest, from which on no point absorbs. With plain given, it tells whether
// every absorption before those ends is finite and not negative.
int AbsorptionEnds(const CalculationVariables& cv, const GenerationParameters& gp, int nw,
                   const std::array<bool, MAX_MESH_POINTS>& inLayer, std::array<int, MAX_MESH_POINTS>& ends,
                   bool* plain = nullptr)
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
        const std::vector<double>& row = gp.alfa[k];
        int end = inLayer[k] ? std::min(nw, static_cast<int>(row.size())) : 0;
        while (end > 0 && IsPlusZero(row[end - 1])) --end;
        ends[k] = end;
        largest = std::max(largest, end);
        if (plain)
            for (int a = 0; a < end && *plain; ++a) *plain = row[a] >= 0.0 && row[a] <= std::numeric_limits<double>::max();
    }
    return largest;
}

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

// Starts the fluxes the calculation on the mesh of cv keeps: its points' positions and scales, no
// row kept yet.
void BeginKeeping(const CalculationVariables& cv, OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    FluxMemo& f = w.fresh;
    f.points = N;
    f.rows = w.depthRows;
    f.x.assign(cv.mesh.x.begin(), cv.mesh.x.begin() + N);
    f.scale.assign(w.scale.begin(), w.scale.begin() + N);
    f.kept.assign(f.rows, 0);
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

// The row of the absorption at the middle of interval k that the losses are formed from: none
// where the mean of its points' serves.
AbsorptionRow MiddleRowOf(const GenerationParameters& gp, const OpticsWorkspace& w, int k)
{
    return w.middleRow[k] != nullptr ? gp.alfaMid[k].row : AbsorptionRow{};
}

// The row of the mean absorption over the halves of interval k that the losses are formed from:
// none where the interval's three values serve.
AbsorptionRow HalvesRowOf(const GenerationParameters& gp, const OpticsWorkspace& w, int k)
{
    return w.halvesServe[k] ? gp.alfaMid[k].halves : AbsorptionRow{};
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

// Whether the kept losses (BoxLossMemo) of interval j were formed from what interval k of the mesh
// of cv has: the same positions, width and absorption rows at its points, middle and halves.
bool KeptIntervalServes(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w,
                        int j, int k)
{
    const BoxLossMemo& m = w.boxLosses;
    const bool middle = w.middleRow[k] != nullptr ? m.middle[j].SameRowAs(gp.alfaMid[k].row)
                                                  : m.middle[j].SameRowAs(AbsorptionRow{});
    const bool halves = w.halvesServe[k] ? m.halves[j].SameRowAs(gp.alfaMid[k].halves)
                                         : m.halves[j].SameRowAs(AbsorptionRow{});
    return m.x[j] == cv.mesh.x[k] && m.x[j + 1] == cv.mesh.x[k + 1] && SameBits(m.width[j], cv.mesh.h[k]) &&
           m.point[j].SameRowAs(gp.alfa[k]) && m.point[j + 1].SameRowAs(gp.alfa[k + 1]) && middle && halves;
}

// Whether the kept losses are those of every interval of the mesh of cv: what KeptIntervalServes
// asks of each interval, asked of the whole mesh at once (a row formed again asks it every time).
// The positions are compared as bits, which the losses are formed from: where only == would hold
// (+0 and -0), the losses are formed again, to the same numbers.
bool KeptLossesServe(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    const BoxLossMemo& m = w.boxLosses;
    if (m.points != N || m.rows <= 0) return false;
    if (N < 2) return true;
    const size_t n = static_cast<size_t>(N);
    if (std::memcmp(m.x.data(), cv.mesh.x.data(), sizeof(double) * n) != 0 ||
        std::memcmp(m.width.data(), cv.mesh.h.data(), sizeof(double) * (n - 1)) != 0)
        return false;
    for (int k = 0; k < N; ++k)
        if (!m.point[k].SameRowAs(gp.alfa[k])) return false;
    static const AbsorptionRow none;
    for (int k = 0; k + 1 < N; ++k)
        if (!m.middle[k].SameRowAs(w.middleRow[k] != nullptr ? gp.alfaMid[k].row : none) ||
            !m.halves[k].SameRowAs(w.halvesServe[k] ? gp.alfaMid[k].halves : none))
            return false;
    return true;
}

// Finds the intervals of the mesh of cv whose losses the kept ones hold (BoxLossMemo): runs of
// intervals first.. that are the kept from.., each at most once and in order. Marks the others
// in w.lossFormed as to be formed.
void MatchKeptIntervals(const CalculationVariables& cv, const GenerationParameters& gp, OpticsWorkspace& w, int rows)
{
    const int N = MeshPoints(cv);
    const BoxLossMemo& m = w.boxLosses;
    const double* x = cv.mesh.x.data();
    w.lossRuns.clear();
    w.lossFormed.assign(std::max(N - 1, 0), 1);
    if (m.points < 2 || m.rows != rows) return;
    for (int k = 0, j = 0; k + 1 < N; ++k) {
        while (j + 1 < m.points && m.x[j] < x[k]) ++j;
        if (!(j + 1 < m.points && KeptIntervalServes(cv, gp, w, j, k))) continue;
        w.lossFormed[k] = 0;
        if (!w.lossRuns.empty() && w.lossRuns.back().first + w.lossRuns.back().count == k &&
            w.lossRuns.back().from + w.lossRuns.back().count == j)
            ++w.lossRuns.back().count;
        else
            w.lossRuns.push_back({k, 1, j});
        ++j;
    }
}

// Another record's kept losses (BoxLossMemo) as they serve the intervals of this record on the
// mesh of cv: an interval between the same positions, of the same width, whose absorption at its
// points and middle is the same number at each wavelength both records have, takes the other's
// losses at those wavelengths (formed from the same numbers, they are the same numbers); its
// losses at the other wavelengths are formed. An interval whose halves' means serve it in either
// record is formed whole.
class AlikeLosses {
public:
    AlikeLosses(const BoxLossMemo* memo, const GenerationParameters& gp, int rows) : rows_(rows)
    {
        if (memo == nullptr || memo->points < 2 || memo->rows <= 0 || rows <= 0) return;
        // Each of this record's rows at the other's row of its wavelength (-1: the other has none).
        const int n = std::min(memo->rows, static_cast<int>(memo->wavelengths.size()));
        std::vector<int> order;
        order.reserve(n);
        for (int b = 0; b < n; ++b)
            if (!std::isnan(memo->wavelengths[b])) order.push_back(b);
        const double* other = memo->wavelengths.data();
        std::stable_sort(order.begin(), order.end(), [&](int p, int q) { return other[p] < other[q]; });
        row_.assign(rows, -1);
        identity_ = true;
        bool any = false;
        for (int a = 0; a < rows; ++a) {
            const double lambda = a < static_cast<int>(gp.wavelengths.size()) ? gp.wavelengths[a] : std::nan("");
            const auto it = std::lower_bound(order.begin(), order.end(), lambda,
                                             [&](int b, double l) { return other[b] < l; });
            if (it != order.end() && other[*it] == lambda) row_[a] = *it;
            any = any || row_[a] >= 0;
            identity_ = identity_ && row_[a] == a;
        }
        if (any) memo_ = memo;
    }

    // Interval k's losses into first and second (rows_ numbers each) from the other record's; false
    // (nothing written) where no interval of the other's serves it. The intervals are asked in
    // rising order.
    bool take(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w, int k,
              double* first, double* second)
    {
        if (memo_ == nullptr) return false;
        const BoxLossMemo& m = *memo_;
        const double* x = cv.mesh.x.data();
        const double h = cv.mesh.h[k];
        while (j_ + 1 < m.points && m.x[j_] < x[k]) ++j_;
        // Both points of a double point lie at one position: the interval from the second is the
        // one that ends further on.
        int j = j_;
        while (j + 1 < m.points && m.x[j] == x[k] && !(m.x[j + 1] == x[k + 1] && SameBits(m.width[j], h))) ++j;
        if (!(j + 1 < m.points && m.x[j] == x[k] && m.x[j + 1] == x[k + 1] && SameBits(m.width[j], h))) return false;
        // Where the composition changes across the interval in either record, its halves' means
        // are this record's own: its losses are formed.
        if (w.halvesServe[k] || (static_cast<size_t>(j) < m.halves.size() && !m.halves[j].empty())) return false;
        const AbsorptionRow middle = MiddleRowOf(gp, w, k);
        if (!same(gp.alfa[k], m.point[j], false) || !same(gp.alfa[k + 1], m.point[j + 1], false) ||
            !same(middle, m.middle[j], true))
            return false;
        const double* from = m.loss.data() + static_cast<size_t>(j) * 2 * m.rows;
        if (identity_) {
            std::copy_n(from, rows_, first);
            std::copy_n(from + m.rows, rows_, second);
            return true;
        }
        const AbsorptionRow& r0 = gp.alfa[k];
        const AbsorptionRow& r1 = gp.alfa[k + 1];
        for (int a = 0; a < rows_; ++a) {
            const int b = row_[a];
            if (b >= 0) {
                first[a] = from[b];
                second[a] = from[m.rows + b];
                continue;
            }
            // As HalfIntervalLossRows forms the element.
            const double a0 = Element(r0, a), a1 = Element(r1, a);
            const double am = a < static_cast<int>(middle.size()) ? 0.0 + middle.data()[a] : 0.5 * (a0 + a1);
            const HalfLosses l = HalfIntervalLosses(a0, am, a1, h);
            first[a] = l.first;
            second[a] = l.second;
        }
        return true;
    }

private:
    // A point's absorption at row a as the losses are formed from it: +0 beyond its row.
    static double Element(const AbsorptionRow& r, int a)
    {
        return a < static_cast<int>(r.size()) ? 0.0 + r.data()[a] : 0.0;
    }

    // Whether this record's row `mine` and the other's row `theirs` give the losses the same
    // numbers at every wavelength both have. A middle's row must hold the wavelength in both or in
    // neither (where it holds none, the mean of the points' serves).
    bool same(const AbsorptionRow& mine, const AbsorptionRow& theirs, bool middle)
    {
        for (auto it = checked_.rbegin(); it != checked_.rend(); ++it)
            if (it->mine == mine.data() && it->theirs == theirs.data() && it->middle == middle &&
                it->mineSize == mine.size() && it->theirsSize == theirs.size())
                return it->same;
        bool same = true;
        const int nm = static_cast<int>(mine.size()), nt = static_cast<int>(theirs.size());
        for (int a = 0; a < rows_ && same; ++a) {
            const int b = row_[a];
            if (b < 0) continue;
            if (middle && (a < nm) != (b < nt)) same = false;
            else same = SameBits(Element(mine, a), Element(theirs, b));
        }
        checked_.push_back({mine.data(), theirs.data(), mine.size(), theirs.size(), middle, same});
        return same;
    }

    struct Checked {
        const double* mine;
        const double* theirs;
        size_t mineSize, theirsSize;
        bool middle, same;
    };
    const BoxLossMemo* memo_ = nullptr;
    int rows_ = 0;
    std::vector<int> row_;
    bool identity_ = false;
    int j_ = 0;
    std::vector<Checked> checked_;
};

// The losses of the half intervals of the mesh of cv at every wavelength below the prepared
// depths' rows, into the kept losses: an interval the kept ones hold takes them (moved to its
// place in the table), one that another record's kept ones serve (`alike`, may be null) takes
// theirs at the wavelengths both have, any other has them formed; the table then holds this
// mesh's, with what they are formed from, and serves the calculation's rows.
void PrepareBoxLosses(const CalculationVariables& cv, const GenerationParameters& gp, OpticsWorkspace& w,
                      const BoxLossMemo* alike)
{
    const int N = MeshPoints(cv);
    const int rows = w.depthRows;
    BoxLossMemo& m = w.boxLosses;
    MatchKeptIntervals(cv, gp, w, rows);
    const size_t block = 2 * static_cast<size_t>(std::max(rows, 0));
    const int intervals = std::max(N - 1, 0);
    const size_t blocks = static_cast<size_t>(std::max(intervals, m.rows == rows ? m.points - 1 : 0));
    if (m.loss.size() < blocks * block) {
        if (m.loss.capacity() < blocks * block) m.loss.reserve(block * MAX_MESH_POINTS);
        m.loss.resize(blocks * block);
    }
    double* loss = m.loss.data();
    // The runs keep their order, so a run moving towards the start never writes where a run not
    // yet moved lies when those are moved first from the start, and those moving towards the end
    // from the end.
    const auto move = [&](const FluxMemoRun& r) {
        if (block == 0) return;  // no wavelengths: the table is empty and has no storage
        std::memmove(loss + r.first * block, loss + r.from * block, sizeof(double) * r.count * block);
    };
    for (const FluxMemoRun& r : w.lossRuns)
        if (r.first < r.from) move(r);
    for (auto r = w.lossRuns.rbegin(); r != w.lossRuns.rend(); ++r)
        if (r->first > r->from) move(*r);
    const double* width = cv.mesh.h.data();
    AlikeLosses other(alike != &m ? alike : nullptr, gp, rows);
    for (int k = 0; k < intervals; ++k) {
        if (!w.lossFormed[k]) continue;
        double* first = loss + k * block;
        if (other.take(cv, gp, w, k, first, first + rows)) continue;
        const AbsorptionRow& r0 = gp.alfa[k];
        const AbsorptionRow& r1 = gp.alfa[k + 1];
        const auto size = [](const AbsorptionRow& r) { return static_cast<int>(r.size()); };
        if (w.halvesServe[k]) {
            const AbsorptionRow& halves = gp.alfaMid[k].halves;
            const int n = size(halves) / 2;
            HalfIntervalLossRowsFromMeans(halves.data(), halves.data() + n, n, width[k], rows, first, first + rows);
            continue;
        }
        const AbsorptionRow middle = MiddleRowOf(gp, w, k);
        HalfIntervalLossRows(r0.data(), size(r0), middle.data(), size(middle), r1.data(), size(r1), width[k], rows,
                             first, first + rows);
    }
    m.points = N;
    m.rows = rows;
    m.wavelengths.assign(gp.wavelengths.begin(),
                         gp.wavelengths.begin() + std::clamp(rows, 0, static_cast<int>(gp.wavelengths.size())));
    m.x.assign(cv.mesh.x.begin(), cv.mesh.x.begin() + N);
    m.width.assign(width, width + intervals);
    m.point.assign(gp.alfa.begin(), gp.alfa.begin() + N);
    m.middle.resize(intervals);
    m.halves.resize(intervals);
    for (int k = 0; k < intervals; ++k) {
        m.middle[k] = MiddleRowOf(gp, w, k);
        m.halves[k] = HalvesRowOf(gp, w, k);
    }
    w.boxLossesServe = true;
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
        if (a < m.rows && KeptLossesServe(cv, gp, w)) {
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
                for (int i = 0; i < n; ++i) s += b[i];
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
    const bool recall = prepared && a < m.rows && m.kept[a] != 0 && SameBits(m.entering[a], h) &&
                        SameBits(m.repeated[a], repeated);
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
    FluxMemo& f = w.fresh;
    if (prepared && a < f.rows && f.points == N) {
        std::copy_n(out, N, f.flux.data() + static_cast<size_t>(a) * N);
        f.entering[a] = h;
        f.repeated[a] = repeated;
        f.kept[a] = 1;
    }
}

// The width of point k's box: half of each interval beside it.
double BoxWidth(const CalculationVariables& cv, int k)
{
    const int N = MeshPoints(cv);
    const double* h = cv.mesh.h.data();
    return 0.5 * ((k > 0 ? h[k - 1] : 0.0) + (k + 1 < N ? h[k] : 0.0));
}

// Whether the record holds the boxes' absorption of every wavelength on the mesh of cv, row by
// row or summed.
bool BoxRowsHeld(const CalculationVariables& cv, const GenerationParameters& gp)
{
    const int N = MeshPoints(cv);
    const size_t nw = static_cast<size_t>(std::max(gp.numberOfWavelengths, 0));
    const FluxRowFacts& facts = gp.rowFacts;
    return N > 0 && facts.boxPoints == N && facts.boxHeld.size() == nw &&
           (!facts.boxRowsKept || gp.spectralBoxAbsorption.size() >= nw * static_cast<size_t>(N));
}

// Whether a calculation of every row keeps each row of the boxes' photons: where rows are formed
// again a few at a time (CalculateFluxesEverywhere) and summed anew.
bool KeepsBoxRows(const CalculationVariables& cv, const GenerationParameters& gp)
{
    return gp.keepSpectralBoxRows || cv.cp->settings.subgapLight == 1;
}

// The record's box generation from every box's photons summed over the spectrum; a box of no
// width takes the rate at its point.
void BoxGenerationFromSums(const CalculationVariables& cv, GenerationParameters& gp, const double* sums)
{
    const int N = MeshPoints(cv);
    for (int k = 0; k < N; ++k) {
        const double width = BoxWidth(cv, k);
        gp.boxGeneration[k] = width > 0.0 ? sums[k] / width : gp.totalGeneration[k];
    }
    gp.boxGenerationPoints = N;
}

} // namespace

void BoxesOfPointRates(const CalculationVariables& cv, const double* G, double* boxes)
{
    const int N = MeshPoints(cv);
    std::copy_n(G, N, boxes);
    if (N < 2) return;
    // The half box next to a contact or an interface: the rate changes linearly to the interval's
    // other point, whose quarter it takes there.
    const auto half = [&](int b, int other) {
        if (b >= 0 && b < N && other >= 0 && other < N) boxes[b] = HalfBoxMean(G[b], G[other]);
    };
    half(0, 1);
    half(N - 1, N - 2);
    const int L = Layers(cv);
    for (int l = 0; l < L; ++l) {
        if (l >= 1) half(cv.mesh.first_point[l], cv.mesh.first_point[l] + 1);
        if (l <= L - 2) half(cv.mesh.last_point[l], cv.mesh.last_point[l] - 1);
    }
}

const double* RowGeneration(const CalculationVariables& cv, const GenerationParameters& gp,
                            std::array<double, MAX_MESH_POINTS>& scratch)
{
    const int N = MeshPoints(cv);
    if (N > 0 && gp.boxGenerationPoints == N) return gp.boxGeneration.data();
    BoxesOfPointRates(cv, gp.totalGeneration.data(), scratch.data());
    return scratch.data();
}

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
        std::swap(w.fresh.depth, side == -1 ? w.depthsFromLeft : w.depthsFromRight);
        std::swap(w.memo, w.fresh);
    }
}

void ForgetSpectralRows(GenerationParameters& gp)
{
    gp.flux.clear();
    gp.spectralGeneration.clear();
    gp.spectralBoxAbsorption.clear();
    gp.rowFacts = FluxRowFacts{};
    gp.boxGenerationPoints = 0;
}

void CalculateGeneration(CalculationVariables& cv, GenerationParameters& gp)
{
    const int N = MeshPoints(cv);
    const int nw = std::max(gp.numberOfWavelengths, 0);
    const size_t cells = static_cast<size_t>(nw) * N;
    FluxRowFacts& facts = gp.rowFacts;
    const bool fluxKnown = facts.fluxPoints == N && facts.fluxPlain.size() == static_cast<size_t>(nw) &&
                           gp.flux.size() == cells;
    gp.flux.resize(cells, 0.0);
    // Only the rows some point may generate in are written; a row known to generate +0 everywhere
    // is marked so and left as it lies (its readers skip it), so the table grows without zeroing.
    ResizeToWrite(gp.spectralGeneration, nw, N);
    facts.generationPoints = N;
    facts.generationZero.assign(nw, 0);
    // Points outside every layer keep no generation.
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    ForEachLayerPoint(cv, [&](int, int k) { inLayer[k] = true; });
    std::array<int, MAX_MESH_POINTS> ends{};
    const int from = AbsorptionEnds(cv, gp, nw, inLayer, ends);
    // By runs of points that hold copies of one absorption row (an ungraded layer), or lie outside
    // every layer, over the wavelengths in order as ever, first those some point absorbs: every
    // point's total adds the same products in the same order as it would on its own.
    double* total = gp.totalGeneration.data();
    for (int k0 = 0; k0 < N;) {
        int k1 = k0 + 1;
        while (k1 < N && (inLayer[k0] ? CopyOfRowBefore(gp, inLayer, k1) : !inLayer[k1])) ++k1;
        const int count = k1 - k0;
        const std::vector<double>& alpha = gp.alfa[k0];
        const int known = inLayer[k0] ? std::min(nw, static_cast<int>(alpha.size())) : 0;
        std::fill_n(total + k0, count, 0.0);
        for (int i = 0; i < from; ++i) {
            const size_t row = static_cast<size_t>(i) * N + k0;
            const double* f = gp.flux.data() + row;
            double* g = gp.spectralGeneration.data() + row;
            // Outside every layer the point generates +0 whatever its flux.
            const double a = i < known ? alpha[i] : 0.0;
            const bool byFlux = i < known || inLayer[k0];
            if (!byFlux) {
                for (int j = 0; j < count; ++j) total[k0 + j] += g[j] = 0.0;
                continue;
            }
            optics_loops::AddGeneration(total + k0, g, f, a, count);
        }
        k0 = k1;
    }
    // Then the rows that no point absorbs, in order after them. A total starts at +0 and never
    // becomes -0, so adding +0 leaves it as it is: a row whose fluxes are all finite and not
    // negative generates +0 everywhere and is not summed.
    for (int i = from; i < nw; ++i) {
        const size_t row = static_cast<size_t>(i) * N;
        double* g = gp.spectralGeneration.data() + row;
        const double* flux = gp.flux.data() + row;
        if (fluxKnown && facts.fluxPlain[i] != 0) {
            facts.generationZero[i] = 1;
            continue;
        }
        for (int k = 0; k < N; ++k) {
            const std::vector<double>& alpha = gp.alfa[k];
            const bool known = inLayer[k] && i < static_cast<int>(alpha.size());
            g[k] = known ? alpha[i] * flux[k] : inLayer[k] ? 0.0 * flux[k] : 0.0;
            gp.totalGeneration[k] += g[k];
        }
    }
    // The generation of the boxes, from the photons each absorbs.
    if (!BoxRowsHeld(cv, gp)) {
        gp.boxGenerationPoints = 0;
        return;
    }
    if (!facts.boxRowsKept) {
        BoxGenerationFromSums(cv, gp, gp.spectralBoxSum.data());
        return;
    }
    std::array<double, MAX_MESH_POINTS> sums;
    std::fill_n(sums.data(), N, 0.0);
    for (int i = 0; i < nw; ++i)
        if (facts.boxHeld[i] != 0) AddRow(sums.data(), gp.spectralBoxAbsorption.data() + static_cast<size_t>(i) * N, N);
    BoxGenerationFromSums(cv, gp, sums.data());
}

double SpectralGenerationAt(const GenerationParameters& gp, int row, int point, int points)
{
    const FluxRowFacts& facts = gp.rowFacts;
    const bool marked = facts.generationPoints == points && row >= 0 &&
                        row < static_cast<int>(facts.generationZero.size()) && facts.generationZero[row] != 0;
    if (marked) return 0.0;
    return gp.spectralGeneration[static_cast<size_t>(row) * points + point];
}

void CalculateGenerationRows(CalculationVariables& cv, GenerationParameters& gp, const std::vector<int>& rows,
                             GenerationPartialSum* partial)
{
    const int N = MeshPoints(cv);
    const int nw = std::max(gp.numberOfWavelengths, 0);
    const size_t cells = static_cast<size_t>(nw) * N;
    if (gp.flux.size() < cells || gp.spectralGeneration.size() < cells) {
        if (partial != nullptr) partial->row = -1;
        CalculateGeneration(cv, gp);
        return;
    }
    FluxRowFacts& facts = gp.rowFacts;
    const bool zeroKnown = facts.generationPoints == N && facts.generationZero.size() == static_cast<size_t>(nw);
    // The rows marked +0 are not held as numbers: without those marks for this mesh the whole
    // generation is formed again; so it is where the boxes' photons are held only as their sum
    // (no row changed since it was formed: CalculateFluxesEverywhere keeps the rows first).
    if (!zeroKnown || (BoxRowsHeld(cv, gp) && !facts.boxRowsKept)) {
        if (partial != nullptr) partial->row = -1;
        CalculateGeneration(cv, gp);
        return;
    }
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    ForEachLayerPoint(cv, [&](int, int k) { inLayer[k] = true; });
    for (int i : rows) {
        if (i < 0 || i >= nw) continue;
        double* g = gp.spectralGeneration.data() + static_cast<size_t>(i) * N;
        const double* flux = gp.flux.data() + static_cast<size_t>(i) * N;
        for (int k = 0; k < N; ++k) {
            const std::vector<double>& alpha = gp.alfa[k];
            const bool known = inLayer[k] && i < static_cast<int>(alpha.size());
            g[k] = known ? alpha[i] * flux[k] : inLayer[k] ? 0.0 * flux[k] : 0.0;
        }
        facts.generationZero[i] = 0;
    }
    // Row by row: every point's total still adds its wavelengths in order, from 0 (or from the
    // partial sum before the first changed row); a row known to be +0 everywhere adds nothing to
    // a total that started at +0.
    int first = nw, last = -1;
    for (int i : rows)
        if (i >= 0 && i < nw) {
            first = std::min(first, i);
            last = std::max(last, i);
        }
    double* total = gp.totalGeneration.data();
    // The boxes' photons are summed alongside, the same way.
    const bool boxes = BoxRowsHeld(cv, gp);
    std::array<double, MAX_MESH_POINTS> sums;
    const bool resume = partial != nullptr && partial->row >= 0 && partial->row <= first && partial->points == N &&
                        partial->total.size() >= static_cast<size_t>(N) &&
                        (!boxes || partial->box.size() >= static_cast<size_t>(N));
    int from = 0;
    if (resume) {
        std::copy_n(partial->total.data(), N, total);
        if (boxes) std::copy_n(partial->box.data(), N, sums.data());
        from = partial->row;
    } else {
        std::fill_n(total, N, 0.0);
        std::fill_n(sums.data(), N, 0.0);
    }
    // Where the next call will start: before the last row changed now (or where this one started).
    const int keep = partial == nullptr ? -1 : last >= 0 ? last : resume ? from : -1;
    if (partial != nullptr) partial->row = -1;
    for (int i = from; i < nw; ++i) {
        if (i == keep) {
            partial->total.assign(total, total + N);
            if (boxes) partial->box.assign(sums.data(), sums.data() + N);
            else partial->box.clear();
            partial->points = N;
            partial->row = i;
        }
        if (boxes && facts.boxHeld[i] != 0)
            AddRow(sums.data(), gp.spectralBoxAbsorption.data() + static_cast<size_t>(i) * N, N);
        if (facts.generationZero[i] != 0) continue;
        AddRow(total, gp.spectralGeneration.data() + static_cast<size_t>(i) * N, N);
    }
    if (boxes) BoxGenerationFromSums(cv, gp, sums.data());
    else gp.boxGenerationPoints = 0;
}

void AddQEGeneration(const CalculationVariables& cv, const GenerationParameters& bias, const GenerationParameters& probe,
                     GenerationParameters& total)
{
    const int N = MeshPoints(cv);
    for (int k = 0; k < N; ++k) total.totalGeneration[k] = bias.totalGeneration[k] + probe.totalGeneration[k];
    // The rows take the sum of what each light's rows take; the bias's own (a generation file's
    // rates) then enter as they do without the probe, so that the probe alone makes the difference.
    if (bias.boxGenerationPoints != N && probe.boxGenerationPoints != N) {
        total.boxGenerationPoints = 0;
        return;
    }
    std::array<double, MAX_MESH_POINTS> biasScratch, probeScratch;
    const double* b = RowGeneration(cv, bias, biasScratch);
    const double* p = RowGeneration(cv, probe, probeScratch);
    for (int k = 0; k < N; ++k) total.boxGeneration[k] = b[k] + p[k];
    total.boxGenerationPoints = N;
}

void RemoveQEGeneration(const CalculationVariables& cv, const GenerationParameters& bias, const GenerationParameters& probe,
                        GenerationParameters& total)
{
    // Takes the probe back out, leaving the bias generation in the total.
    const int N = MeshPoints(cv);
    for (int k = 0; k < N; ++k) total.totalGeneration[k] -= probe.totalGeneration[k];
    // The rows take the bias's own again.
    total.boxGenerationPoints = bias.boxGenerationPoints == N ? N : 0;
    if (total.boxGenerationPoints == N) std::copy_n(bias.boxGeneration.data(), N, total.boxGeneration.data());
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

void CalculateGnpMax(CalculationVariables& cv, int count, int first, RecData& rd)
{
    const int L = std::clamp(rd.layer, 0, MAX_LAYERS - 1);
    const int N = MeshPoints(cv);
    const int f = cv.mesh.first_point[L];
    const int points = std::max(0, std::min(cv.mesh.last_point[L], N - 1) - f + 1);
    rd.g_n_max.assign(points, 0.0);
    rd.g_p_max.assign(points, 0.0);
    GenerationParameters* gp = cv.gp;
    if (gp == nullptr) return;
    for (int a = first; a < first + count; ++a) {
        const size_t row = static_cast<size_t>(a) * N;
        if (a < 0 || gp->flux.size() < row + N) continue;
        const bool electrons = Covers(rd.optcapt_n, a), holes = Covers(rd.optcapt_p, a);
        const double sn = electrons ? rd.optcapt_n->sigmas[a - rd.optcapt_n->startIndex] : 0.0;
        const double sp = holes ? rd.optcapt_p->sigmas[a - rd.optcapt_p->startIndex] : 0.0;
        for (int j = 0; j < points; ++j) {
            const double flux = gp->flux[row + f + j];
            if (electrons) rd.g_p_max[j] += sn * flux;
            if (holes) rd.g_n_max[j] += sp * flux;
        }
    }
}

// ---- generation profile from a file ---------------------------------------------------------

namespace {

constexpr const char* kGenerationReadTitle = "Error trying to read the generation file G(x)";
constexpr const char* kGenerationSizeTitle = "Error trying to get the filesize of the generation file G(x)";
// More points than a mesh can hold are refused.
constexpr int kMaxGenerationPoints = MAX_MESH_POINTS;

std::string FileStatusText(int status)
{
    switch (status) {
    case -1: return "File not found or directory in path not found";
    case -3: return "General I/O error occurred";
    case -4: return "Insufficient memory to complete the operation";
    case -5: return "Invalid path; for example, c:filename";
    case -6: return "Access denied";
    default: return {};
    }
}

} // namespace

int GetGenerationFromFile(WorkPoint workPoint, std::vector<double>& position, std::vector<double>& generation,
                          int& count)
{
    if (workPoint.generationFile.empty()) {
        VORNAErrorMessage(kGenerationReadTitle, "Path with the generation file not yet defined.\n"
                                                "First define an existing generation filename in the action panel");
        return -1;
    }
    // The size is asked of the name as the readers will open it: completed with
    // the generation folder when it is bare.
    std::string name = workPoint.generationFile;
    CheckVORNAPaths(&name, nullptr, name, FILEKIND_GENERATION);
    long long size = 0;
    const int status = GetFileSize(name, size);
    if (status < 0) {
        const std::string reason = FileStatusText(status);
        VORNAErrorMessage(kGenerationSizeTitle,
                          reason.empty()
                              ? fmt::format("Path of the generation file: {}\nReturn status from GetFileSize(): {}", name, status)
                              : fmt::format("Path of the generation file: {}\n{}", name, reason));
        return -1;
    }
    const int lines = tel_lijnen_in_file(name, FILEKIND_GENERATION);
    if (lines < 1) {
        VORNAErrorMessage(kGenerationReadTitle, fmt::format("The generation file '{}' contains no points", name));
        return -1;
    }
    count = lees_file(name, position, &generation, FILEKIND_GENERATION);
    if (count < 1) {
        VORNAErrorMessage(kGenerationReadTitle, fmt::format("The generation file '{}' contains no points", name));
        return -1;
    }
    if (count > kMaxGenerationPoints) {
        VORNAErrorMessage(kGenerationReadTitle, fmt::format("The generation file '{}' contains too many {}(>{}) points.",
                                                            name, count, kMaxGenerationPoints));
        return -1;
    }
    // The look-up walks a rising table, and light only generates: a row that falls back or a
    // negative rate is no profile the calculation can take (equal positions are checked against
    // the interfaces when the profile is put on a mesh).
    for (int j = 0; j < count; ++j) {
        std::string problem;
        if (j > 0 && position[j] < position[j - 1])
            problem = fmt::format("the position {:g} um follows {:g} um: the positions must rise", kMetreToMicrometre * position[j],
                                  kMetreToMicrometre * position[j - 1]);
        else if (generation[j] < 0.0)
            problem = fmt::format("the generation at {:g} um is negative ({:g})", kMetreToMicrometre * position[j], generation[j]);
        if (problem.empty()) continue;
        VORNAErrorMessage(kGenerationReadTitle, fmt::format("The generation file '{}' cannot be used: {}.", name, problem));
        return -1;
    }
    for (double& g : generation) g *= workPoint.attenuation / 100.0;
    return 0;
}

namespace {

// How close a position of a generation file must lie to an interface of the device to stand for
// it: the resolution (1e-6 um) of the positions in the files the program writes.
constexpr double kInterfaceMatch = 1e-12;   // m

// A generation profile has a step at each layer interface (the absorption changes there): a
// file gives it as two rows at the same position, the value on the left side first, as the
// program writes it from the two mesh points of the interface. Returns the index of the first
// row of each such pair; false (after the report) for equal positions that are no such step:
// three or more rows at one position, or a pair away from every interface.
bool FindInterfaceSteps(const CalculationVariables& cv, const std::string& file, const std::vector<double>& X, int n,
                        std::vector<int>& steps)
{
    const Mesh& m = cv.mesh;
    const int N = MeshPoints(cv);
    auto atInterface = [&](double x) {
        for (int L = 0; L + 1 < Layers(cv); ++L) {
            const int k = m.last_point[L];
            if (k >= 0 && k < N && std::fabs(m.x_m[k] - x) <= kInterfaceMatch) return true;
        }
        return false;
    };
    steps.clear();
    for (int j = 0; j + 1 < n; ++j) {
        if (X[j + 1] != X[j]) continue;
        const bool pair = (j + 2 >= n || X[j + 2] != X[j]) && (j == 0 || X[j - 1] != X[j]);
        if (!pair || !atInterface(X[j])) {
            VORNAErrorMessage("Error !", fmt::format("The generationfile contains 2 equal x-positions!\nFile: {}\n"
                                                     "Position: {:g} um",
                                                     file, kMetreToMicrometre * X[j]));
            return false;
        }
        steps.push_back(j);
    }
    return true;
}

} // namespace

int bereken_generatie_uit_file(CalculationVariables& cv, GenerationParameters& gp)
{
    const int N = MeshPoints(cv);
    const WorkPoint& wp = cv.cp->settings.workPoint;
    // A file gives rates at points: the rows take them there.
    gp.boxGenerationPoints = 0;
    if (wp.dark == 1) {
        for (int k = 0; k < N; ++k) gp.totalGeneration[k] = 0.0;
        return 1;
    }
    std::vector<double> X, G;
    int n = 0;
    if (GetGenerationFromFile(wp, X, G, n) != 0) return 0;
    std::vector<int> steps;
    std::string file = wp.generationFile;
    CheckVORNAPaths(&file, nullptr, file, FILEKIND_GENERATION);
    if (!FindInterfaceSteps(cv, file, X, n, steps)) return 0;
    // Positions outside the file's range get no generation; nothing is extrapolated.
    auto valueAt = [&](double x) {
        if (x < X[0] || x > X[n - 1]) return 0.0;
        if (x == X[0]) return G[0];
        if (x == X[n - 1]) return G[n - 1];
        int j = 0;
        while (j + 1 < n - 1 && X[j + 1] < x) ++j;
        return G[j] + (x - X[j]) / (X[j + 1] - X[j]) * (G[j + 1] - G[j]);
    };
    // The two mesh points of an interface each take their own layer's side of a step there.
    auto valueOfPoint = [&](int layer, int k) {
        const double x = cv.mesh.x_m[k];
        const bool first = k == cv.mesh.first_point[layer] && layer > 0;
        const bool last = k == cv.mesh.last_point[layer] && layer + 1 < Layers(cv);
        if (first || last)
            for (int j : steps)
                if (std::fabs(X[j] - x) <= kInterfaceMatch) return first ? G[j + 1] : G[j];
        return valueAt(x);
    };
    const double L = cv.cp->scales.length, D = cv.cp->scales.diffusion > 0.0 ? cv.cp->scales.diffusion : 1.0;
    for (int k = 0; k < N; ++k) gp.totalGeneration[k] = 0.0;
    ForEachLayerPoint(cv, [&](int layer, int k) {
        gp.totalGeneration[k] = valueOfPoint(layer, k) * L * L / (D * DensityScale(cv, layer));
    });
    return 1;
}
