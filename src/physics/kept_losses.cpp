// VORNA - one-dimensional thin-film device simulator
#include "physics/kept_losses.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "model/samebits.h"
#include "physics/optical_flux.h"
#include "physics/optics_rows.h"
#include "platform/large_arrays.h"

using namespace optics_rows;

namespace {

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

}  // namespace

bool KeptLossesServeMesh(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w)
{
    const int N = MeshPoints(cv);
    const BoxLossMemo& m = w.boxLosses;
    if (m.points != N || m.rows <= 0) return false;
    for (int k = 0; k + 1 < N; ++k)
        if (!KeptLossesServe(m, k, IntervalLossKeyOf(cv, gp, w, k))) return false;
    return true;
}

namespace {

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
        if (!KeptLossesServe(m, j, IntervalLossKeyOf(cv, gp, w, k))) continue;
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
    bool lend(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w, int k,
              double* first, double* second)
    {
        if (memo_ == nullptr) return false;
        const BoxLossMemo& m = *memo_;
        const double* x = cv.mesh.x.data();
        const IntervalLossKey key = IntervalLossKeyOf(cv, gp, w, k);
        while (j_ + 1 < m.points && m.x[j_] < x[k]) ++j_;
        // Both points of a double point lie at one position: the interval from the second is the
        // one that ends further on.
        int j = j_;
        while (j + 1 < m.points && m.x[j] == x[k] && !KeptIntervalBetween(m, j, key)) ++j;
        if (!KeptIntervalBetween(m, j, key)) return false;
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
            const HalfLosses l = HalfIntervalLosses(a0, am, a1, key.width);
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

}  // namespace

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
        AdviseHugePages(m.loss.data(), sizeof(double) * m.loss.size());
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
        if (other.lend(cv, gp, w, k, first, first + rows)) continue;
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
