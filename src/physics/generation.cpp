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
#include "physics/lanes.h"
#include "physics/optical_flux.h"
#include "platform/util.h"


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

// Work arrays of the flux calculation, sized once for the largest mesh.
MeshArray alphaWork, depthLeft, depthRight, scaleWork;
// Where each run of equal scale factors in scaleWork begins, and one past the last run's end.
std::vector<int> scaleRuns;
// The history a full flux calculation writes while it reads the record's, then swaps in.
FluxHistory historyWork;
// For every point of the mesh, the point of the record's history at the same position in the same
// layer with the same scale factor, or -1.
std::vector<int> keptFrom;
// Runs of points, each kept from the point of the history one further than the point before,
// whose prepared depths from the entrance equal, to the bit, the history's at every wavelength
// both hold: in a row the history holds, these points take its fluxes as they stand.
struct KeptRun {
    int first = 0, count = 0, from = 0;
};
std::vector<KeptRun> keptRuns;
// Without sub-gap light, the optical depths of every wavelength up to the last one some point
// absorbs, as OpticalDepths forms them, point by point: wavelength a at point k is element
// k * depthRows + a, from the left end and from the right end. Formed for all wavelengths at once,
// straight from the points' absorption rows. And whether a wavelength's row is zero at every point.
std::vector<double> depthsFromLeft, depthsFromRight;
int depthRows = 0;
// Whether the depths from both ends were formed. When every absorbing row enters through one side
// and no light comes back from the far contact, only the depths from the entrance are: the other
// end's serve nothing but the repetitions of the round trip, and those are exactly 1 then.
bool depthsBothEnds = true;
std::vector<unsigned char> alphaRowZero;
// Per point, one past its last absorbing wavelength, as the last PrepareDepths found them.
std::vector<int> absorbingWork;
// The points whose depths from the entrance the last PrepareDepths took from the record's history
// (see KeptEntranceDepths): from the entrance end up to, not including, this point's index
// (side 1: the points above it; side -1: those below it), each from the point as far from the
// history's entrance end.
int entranceKeptTo = -1;

// Sizes v to `rows` rows of `points` points, the new elements +0. Its room is taken once, for the
// largest mesh: a re-mesh then never moves the array nor touches fresh memory again, and the pages
// of a mesh the calculation never reaches are never touched at all.
void ResizeToWrite(std::vector<double>& v, size_t rows, size_t points)
{
    const size_t n = rows * points;
    if (v.capacity() < n) v.reserve(std::max(n, rows * static_cast<size_t>(MAX_MESH_POINTS)));
    v.resize(n);
}

// Makes v hold at least `rows` rows of `points` points; what it held is kept.
void GrowTo(std::vector<double>& v, size_t rows, size_t points)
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

// total[k] += row[k] for the n points, two at a time.
void AddRow(double* total, const double* row, int n)
{
    int k = 0;
    for (; k + 2 <= n; k += 2) StoreLanes(total + k, LoadLanes<LanePair>(total + k) + LoadLanes<LanePair>(row + k));
    for (; k < n; ++k) total[k] += row[k];
}

// The depths one interval further from the end they are summed from: to[a] = from[a] + alpha[a] *
// width over the wavelengths, alpha the absorption row of the interval's point away from that end
// (as +0 where it is -0, and +0 from its end on).
void AddInterval(const double* from, const double* alpha, int end, int rows, double width, double* to)
{
    const LanePair w = {width, width};
    const LanePair zero = {0.0, 0.0};
    int a = 0;
    for (; a + 2 <= end; a += 2) StoreLanes(to + a, LoadLanes<LanePair>(from + a) + (zero + LoadLanes<LanePair>(alpha + a)) * w);
    for (; a < end; ++a) to[a] = from[a] + (0.0 + alpha[a]) * width;
    const double none = 0.0 * width;
    const LanePair nonePair = {none, none};
    for (; a + 2 <= rows; a += 2) StoreLanes(to + a, LoadLanes<LanePair>(from + a) + nonePair);
    for (; a < rows; ++a) to[a] = from[a] + none;
}

// The depths from the entrance of the points nearest it, taken from the record's history where
// they are the same sums of the same numbers: walking from the entrance end of both meshes, as
// long as each interval has the width to the bit and its far point (the one whose absorption row
// it adds) the same absorption row, from the same source in this record, absorbing to the same
// wavelength, the depths of the next point are the history's. D holds the depths being prepared
// (rows per point), the entrance end's row set. Returns how many points from the entrance end
// hold their depths (1 when none was taken).
int KeptEntranceDepths(const CalculationVariables& cv, const GenerationParameters& gp, int side, int rows,
                       const int* absorbing, double* D)
{
    const int N = MeshPoints(cv);
    const FluxHistory& old = gp.fluxHistory;
    const int M = old.n_points;
    if (!old.depthsPrepared || old.owner != &gp || old.side != side || old.inwardStride != rows || M < 2 || N < 2 ||
        old.width.size() + 1 < static_cast<size_t>(M) || old.source.size() < static_cast<size_t>(M) ||
        old.absorbing.size() < static_cast<size_t>(M) || old.inward.size() < static_cast<size_t>(M) * rows)
        return 1;
    const double* width = cv.mesh.h.data();
    int taken = 1;
    while (taken < N && taken < M) {
        // The interval between the point `taken` - 1 from the entrance and the next one, and that
        // next point's (side 1: the entrance is the right end).
        const int k = side == 1 ? N - 1 - taken : taken;
        const int j = side == 1 ? M - 1 - taken : taken;
        const int kFar = side == 1 ? k + 1 : k - 1, jFar = side == 1 ? j + 1 : j - 1;
        const int kInterval = side == 1 ? k : k - 1, jInterval = side == 1 ? j : j - 1;
        const AbsorptionRowSource& src = gp.alfaSource[kFar];
        if (!SameBits(width[kInterval], old.width[jInterval]) || src.spectrum == nullptr ||
            !(src == old.source[jFar]) || absorbing[kFar] != old.absorbing[jFar])
            break;
        std::copy_n(old.inward.data() + static_cast<size_t>(j) * rows, rows, D + static_cast<size_t>(k) * rows);
        ++taken;
    }
    return taken;
}

// Fills the depths and alphaRowZero for the nw wavelengths on the mesh of cv. The long wavelengths
// that no layer absorbs are zero at the end of every point's row: the rows beyond the last
// absorption of every point are marked zero and get no depths (a zero row's depths are never
// read); a row with a zero inside has its depths as any other. Each depth is the same sum, in the
// same order, as a row's own OpticalDepths forms: only the loops are exchanged.
void PrepareDepths(const CalculationVariables& cv, const GenerationParameters& gp, int nw)
{
    const int N = MeshPoints(cv);
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    ForEachLayerPoint(cv, [&](int, int k) { inLayer[k] = true; });
    // Per point, one past its last absorbing wavelength; the rows from the largest of them on are zero.
    std::array<int, MAX_MESH_POINTS> absorbing{};
    bool plain = true;
    const int rows = AbsorptionEnds(cv, gp, nw, inLayer, absorbing, &plain);
    alphaRowZero.assign(nw, 1);
    std::fill_n(alphaRowZero.begin(), rows, 0);
    depthRows = rows;
    absorbingWork.assign(absorbing.begin(), absorbing.begin() + std::max(N, 0));
    entranceKeptTo = -1;
    const double* width = cv.mesh.h.data();
    // One end's depths suffice when no light returns from the far contact (R = 0) and every depth
    // is a finite sum of terms that are not negative: then R Rfront exp(-round trip) is 0 whatever
    // the round trip, and the repetitions 1 / (1 - 0) are exactly 1.
    const int side = gp.illuminationSide == -1 ? -1 : 1;
    const std::vector<double>& far = side == -1 ? gp.rightFilter : gp.leftFilter;
    bool oneEnd = plain && std::isfinite(cv.cp->settings.frontReflection);
    for (int k = 0; k + 1 < N && oneEnd; ++k) oneEnd = width[k] >= 0.0 && width[k] <= std::numeric_limits<double>::max();
    for (int a = 0; a < rows && oneEnd; ++a) oneEnd = At(far, a, 0.0) == 0.0;
    depthsBothEnds = !oneEnd;
    if (N <= 0 || rows <= 0) return;
    if (depthsBothEnds || side == -1) {
        GrowTo(depthsFromLeft, rows, N);
        double* D = depthsFromLeft.data();
        std::fill_n(D, rows, 0.0);
        const int kept = side == -1 ? KeptEntranceDepths(cv, gp, side, rows, absorbing.data(), D) : 1;
        if (side == -1) entranceKeptTo = kept;
        for (int k = kept; k < N; ++k)
            AddInterval(D + static_cast<size_t>(k - 1) * rows, gp.alfa[k - 1].data(), absorbing[k - 1], rows,
                        width[k - 1], D + static_cast<size_t>(k) * rows);
    }
    if (depthsBothEnds || side == 1) {
        GrowTo(depthsFromRight, rows, N);
        double* E = depthsFromRight.data();
        std::fill_n(E + static_cast<size_t>(N - 1) * rows, rows, 0.0);
        const int kept = side == 1 ? KeptEntranceDepths(cv, gp, side, rows, absorbing.data(), E) : 1;
        if (side == 1) entranceKeptTo = N - kept;
        for (int k = N - 1 - kept; k >= 0; --k)
            AddInterval(E + static_cast<size_t>(k + 1) * rows, gp.alfa[k + 1].data(), absorbing[k + 1], rows, width[k],
                        E + static_cast<size_t>(k) * rows);
    }
}

// The parts of the flux rows that do not depend on the wavelength: the ratio of density scales at
// every point (an interface point takes its second layer's) and no absorption outside every layer.
void PrepareFluxRows(const CalculationVariables& cv)
{
    const int N = MeshPoints(cv);
    std::fill(alphaWork.begin(), alphaWork.begin() + N, 0.0);
    std::fill(scaleWork.begin(), scaleWork.begin() + N, 1.0);
    for (int L = 0; L < Layers(cv); ++L) {
        const int first = cv.mesh.first_point[L], last = std::min(cv.mesh.last_point[L], N - 1);
        const double s = DensityScale(cv, 0) / DensityScale(cv, L);
        for (int k = std::max(first, 0); k <= last; ++k) scaleWork[k] = s;
    }
    scaleRuns.clear();
    for (int k = 0; k < N; ++k)
        if (k == 0 || !(scaleWork[k] == scaleWork[k - 1])) scaleRuns.push_back(k);
    scaleRuns.push_back(N);
}

// Sets out[1 .. n) to out[0], eight at a time.
void SpreadFirst(double* out, int n)
{
    if (n <= 1) return;
    const double v = out[0];
    const LanePair v2 = {v, v};
    int k = 1;
    for (; k + 8 <= n; k += 8) {
        StoreLanes(out + k, v2);
        StoreLanes(out + k + 2, v2);
        StoreLanes(out + k + 4, v2);
        StoreLanes(out + k + 6, v2);
    }
    for (; k < n; ++k) out[k] = v;
}

// One wavelength's flux row on rows prepared by PrepareFluxRows. With a history to write, a row that
// no light returns to is recorded there, and a point whose depth, scale, entering flux and passes
// equal those of its kept point in the old history takes that point's flux: the same numbers give
// the same flux, without its exponential.
// With the depths prepared (no sub-gap light), the row's are read from them, and a row without
// absorption has zero depths everywhere without summing them.
void FluxRow(CalculationVariables& cv, GenerationParameters& gp, int a, int mode,
             const FluxHistory* old = nullptr, FluxHistory* fresh = nullptr, bool prepared = false)
{
    const int N = MeshPoints(cv);
    const size_t row = static_cast<size_t>(a) * N;
    if (a < 0 || gp.flux.size() < row + N) return;
    double* out = gp.flux.data() + row;
    FluxRowFacts& facts = gp.rowFacts;
    facts.fluxCalculation = 0;
    unsigned char* plain = facts.fluxPoints == N && a < static_cast<int>(facts.fluxPlain.size()) ? &facts.fluxPlain[a]
                                                                                                : nullptr;
    if (plain) *plain = 0;
    const double h = At(gp.incomingFlux_us, a, 0.0) * cv.cp->scales.length /
                     ((cv.cp->scales.diffusion > 0.0 ? cv.cp->scales.diffusion : 1.0) * DensityScale(cv, 0));
    if (h == 0.0 || mode == 1) {
        SetPlusZero(out, N);
        if (plain) *plain = 1;
        return;
    }
    const CalculationParameters& cp = *cv.cp;
    const bool subgap = cp.settings.subgapLight == 1;
    const bool zeroRow = prepared && alphaRowZero[a] != 0;

    for (int L = 0; L < Layers(cv) && !prepared; ++L) {
        const int first = cv.mesh.first_point[L], last = std::min(cv.mesh.last_point[L], N - 1);
        if (!subgap) {
            for (int k = std::max(first, 0); k <= last; ++k) alphaWork[k] = 0.0 + At(gp.alfa[k], a, 0.0);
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
            alphaWork[k] = alpha + At(gp.alfa[k], a, 0.0);
        }
    }
    const int side = gp.illuminationSide == -1 ? -1 : 1;
    const double R = side == -1 ? At(gp.rightFilter, a, 0.0) : At(gp.leftFilter, a, 0.0);
    if (zeroRow) {
        // No point absorbs: zero times a finite width adds +0 to +0 at every step, so every depth
        // is +0 and the flux at a point depends on it only through its scale factor, which is the
        // same along a layer. A one-point row of zero depths has the same round trip, return and
        // repetitions as the whole row, so one point of each run of equal scales is formed that
        // way and copied along the run. The history keeps nothing of the row: forming it again
        // costs no exponential.
        const double zero = 0.0;
        bool finite = true;
        // Where nothing comes back from the far contact, that one-point row's flux is the flux
        // without return at depth +0, with the repetitions formed from a round trip of +0, whose
        // exponential is exactly 1: the same for every run, so formed once for the row.
        const double Rfront = cp.settings.frontReflection;
        const double repeated = 1.0 / std::max(1.0 - R * Rfront * 1.0, 1e-12);
        for (size_t r = 0; r + 1 < scaleRuns.size(); ++r) {
            const int k = scaleRuns[r];
            if (R == 0.0) out[k] = FluxWithoutReturn(h, scaleWork[k], 0.0, repeated);
            else FluxFromDepths(1, &zero, &zero, h, scaleWork.data() + k, side, R, Rfront, out + k);
            finite = finite && std::isfinite(out[k]) && !std::signbit(out[k]);
            SpreadFirst(out + k, scaleRuns[r + 1] - k);
        }
        if (plain) *plain = finite ? 1 : 0;
        return;
    }
    // The row's depths from the left and from the right end, element k at k * stride.
    const double* left = depthLeft.data();
    const double* right = depthRight.data();
    size_t stride = 1;
    if (prepared) {
        left = depthsFromLeft.data() + a;
        right = depthsFromRight.data() + a;
        stride = static_cast<size_t>(depthRows);
    } else {
        OpticalDepths(N, alphaWork.data(), cv.mesh.h.data(), depthLeft.data(), depthRight.data());
    }
    if (fresh == nullptr || R != 0.0 || N <= 0) {
        if (prepared) {
            for (int k = 0; k < N; ++k) {
                depthLeft[k] = left[k * stride];
                depthRight[k] = right[k * stride];
            }
        }
        FluxFromDepths(N, depthLeft.data(), depthRight.data(), h, scaleWork.data(), side, R,
                       cp.settings.frontReflection, out);
        return;
    }
    const double* inward = side == -1 ? left : right;
    // As FluxFromDepths forms them; exactly 1 where only the entrance's depths were formed.
    double repeated = 1.0;
    if (!prepared || depthsBothEnds) {
        const double roundTrip = left[(N - 1) * stride] + right[0];
        repeated = 1.0 / std::max(1.0 - R * cp.settings.frontReflection * std::exp(-roundTrip), 1e-12);
    }
    const bool oldRow = old != nullptr && a < old->n_rows && a < old->inwardStride && old->rowHolds[a] != 0 &&
                        old->h[a] == h && old->repeated[a] == repeated;
    const double* oldInward = oldRow ? old->inward.data() + a : nullptr;
    const size_t oldStride = oldRow ? static_cast<size_t>(old->inwardStride) : 0;
    const double* oldFlux = oldRow ? old->flux.data() + static_cast<size_t>(a) * old->n_points : nullptr;
    if (oldRow) {
        // A point of a kept run would find its depth equal to its kept point's and take that flux.
        const auto fromOwnDepths = [&](int k) {
            const int j = keptFrom[k];
            const double in = inward[k * stride];
            out[k] = j >= 0 && oldInward[j * oldStride] == in ? oldFlux[j] : FluxWithoutReturn(h, scaleWork[k], in, repeated);
        };
        int k = 0;
        if (prepared) {
            for (const KeptRun& run : keptRuns) {
                for (; k < run.first; ++k) fromOwnDepths(k);
                std::copy_n(oldFlux + run.from, run.count, out + run.first);
                k = run.first + run.count;
            }
        }
        for (; k < N; ++k) fromOwnDepths(k);
    } else {
        for (int k = 0; k < N; ++k) out[k] = FluxWithoutReturn(h, scaleWork[k], inward[k * stride], repeated);
    }
    fresh->rowHolds[a] = 1;
    fresh->h[a] = h;
    fresh->repeated[a] = repeated;
    // Prepared depths become the history's as they are; a row's own are put in its column.
    if (!prepared) {
        double* kept = fresh->inward.data() + a;
        const size_t keptStride = static_cast<size_t>(fresh->inwardStride);
        for (int k = 0; k < N; ++k) kept[k * keptStride] = inward[k];
    }
    std::copy_n(out, N, fresh->flux.data() + static_cast<size_t>(a) * N);
}

// Starts a history of the mesh of cv with nw rows, none of them holding yet, and maps the points
// of cv's mesh onto those of old. Its depths are kept point by point, inwardStride wavelengths
// to a point: in room of its own (sized here) when the rows put theirs in, else the prepared
// depths are handed to it whole when the calculation ends.
void BeginFluxHistory(const CalculationVariables& cv, int nw, int inwardStride, bool ownDepths, const FluxHistory& old,
                      FluxHistory& fresh)
{
    const int N = MeshPoints(cv);
    const int layers = Layers(cv);
    fresh.n_points = N;
    fresh.n_rows = nw;
    fresh.layers = layers;
    fresh.first_point = cv.mesh.first_point;
    fresh.last_point = cv.mesh.last_point;
    fresh.x.assign(cv.mesh.x.begin(), cv.mesh.x.begin() + N);
    fresh.scale.assign(scaleWork.begin(), scaleWork.begin() + N);
    fresh.rowHolds.assign(nw, 0);
    fresh.h.assign(nw, 0.0);
    fresh.repeated.assign(nw, 0.0);
    fresh.inwardStride = inwardStride;
    if (ownDepths) GrowTo(fresh.inward, inwardStride, N);
    GrowTo(fresh.flux, nw, N);

    keptFrom.assign(N, -1);
    if (old.n_points <= 0 || old.layers != layers) return;
    for (int L = 0; L < layers; ++L) {
        const int lastOld = std::min(old.last_point[L], old.n_points - 1);
        int j = std::max(old.first_point[L], 0);
        for (int k = std::max(cv.mesh.first_point[L], 0); k <= std::min(cv.mesh.last_point[L], N - 1); ++k) {
            while (j <= lastOld && old.x[j] < cv.mesh.x[k]) ++j;
            if (j <= lastOld && old.x[j] == cv.mesh.x[k]) {
                if (old.scale[j] == scaleWork[k]) keptFrom[k] = j;
                ++j;
            }
        }
    }
}

// The kept runs of the prepared depths on the mesh of cv against the history old (begun with
// BeginFluxHistory): a point belongs to one when its depths from the entrance and its kept point's
// in old are the same bits at every wavelength below both histories' widths.
void FindKeptRuns(const CalculationVariables& cv, const GenerationParameters& gp, const FluxHistory& old)
{
    keptRuns.clear();
    const int N = MeshPoints(cv);
    const int compared = std::min(depthRows, old.inwardStride);
    if (compared <= 0 || old.n_points <= 0) return;
    const std::vector<double>& depths = gp.illuminationSide == -1 ? depthsFromLeft : depthsFromRight;
    const size_t bytes = sizeof(double) * static_cast<size_t>(compared);
    // The depths PrepareDepths took from this history are its own to the bit: a point among them
    // kept from the very point they were taken from needs no comparing.
    const bool side1 = gp.illuminationSide != -1;
    const auto copiedFrom = [&](int k) {
        if (entranceKeptTo < 0) return -1;
        if (side1) return k >= entranceKeptTo ? k + (old.n_points - N) : -1;
        return k < entranceKeptTo ? k : -1;
    };
    for (int k = 0; k < N; ++k) {
        const int j = keptFrom[k];
        if (j < 0) continue;
        if (j != copiedFrom(k) && std::memcmp(depths.data() + static_cast<size_t>(k) * depthRows,
                                              old.inward.data() + static_cast<size_t>(j) * old.inwardStride,
                                              bytes) != 0)
            continue;
        if (!keptRuns.empty() && keptRuns.back().first + keptRuns.back().count == k &&
            keptRuns.back().from + keptRuns.back().count == j)
            ++keptRuns.back().count;
        else
            keptRuns.push_back({k, 1, j});
    }
}

// The numbers a whole-spectrum flux calculation without sub-gap light reads, and the fluxes it gave:
// the mesh (interval widths, layer ranges and the scale factor of every point), the entering
// fluxes and their normalisation, the side the light enters, the far contact's reflectance and the
// front's, and the absorption of every point. The fluxes are a function of these numbers alone.
struct FluxSnapshot {
    bool held = false;
    int points = 0, rows = 0, layers = 0, side = 0;
    std::array<int, MAX_LAYERS> first{}, last{};
    double length = 0.0, diffusion = 0.0, density0 = 0.0, frontReflection = 0.0;
    std::vector<double> widths, scale, incoming, reflectance;
    // Per point the absorption row it holds (-1 outside every layer), each row stored once: the
    // points of an ungraded layer hold copies of one spectrum.
    std::vector<int> rowOf;
    std::vector<std::vector<double>> absorption;
    // The calculation's number, and the rows from which on no point absorbs.
    std::uint64_t calculation = 0;
    int absorbedRows = 0;
    // Kept only: the flux rows before those (the rows after them are formed again per layer,
    // which costs less than a copy) and what is known of every row.
    std::vector<double> flux;
    std::vector<unsigned char> fluxPlain;
};

// The inputs of the present calculation; the last calculation's; and one that came back, kept with
// its fluxes while others pass (a sweep returns to its working point's mesh between its points).
FluxSnapshot askedFluxes, lastFluxes, keptFluxes;
// The full flux calculations done; a record's fluxes tell which of them they are.
std::uint64_t fluxCalculations = 0;

template <typename T>
bool SameBits(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(T) * a.size()) == 0);
}

using ::SameBits;

// The inputs of a flux calculation on the rows prepared by PrepareFluxRows, into s (its results untouched).
void DescribeFluxInputs(const CalculationVariables& cv, const GenerationParameters& gp, int nw, FluxSnapshot& s)
{
    const int N = MeshPoints(cv);
    const CalculationParameters& cp = *cv.cp;
    s.points = N;
    s.rows = nw;
    s.layers = Layers(cv);
    s.first.fill(0);
    s.last.fill(0);
    for (int L = 0; L < s.layers; ++L) {
        s.first[L] = cv.mesh.first_point[L];
        s.last[L] = cv.mesh.last_point[L];
    }
    s.length = cp.scales.length;
    s.diffusion = cp.scales.diffusion;
    s.density0 = DensityScale(cv, 0);
    s.frontReflection = cp.settings.frontReflection;
    s.side = gp.illuminationSide == -1 ? -1 : 1;
    s.widths.assign(cv.mesh.h.begin(), cv.mesh.h.begin() + std::max(N - 1, 0));
    s.scale.assign(scaleWork.begin(), scaleWork.begin() + N);
    const std::vector<double>& filter = s.side == -1 ? gp.rightFilter : gp.leftFilter;
    s.incoming.resize(nw);
    s.reflectance.resize(nw);
    for (int a = 0; a < nw; ++a) {
        s.incoming[a] = At(gp.incomingFlux_us, a, 0.0);
        s.reflectance[a] = At(filter, a, 0.0);
    }
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    ForEachLayerPoint(cv, [&](int, int k) { inLayer[k] = true; });
    s.rowOf.assign(N, -1);
    size_t used = 0;
    for (int k = 0; k < N; ++k) {
        if (!inLayer[k]) continue;
        const std::vector<double>& row = gp.alfa[k];
        // Copies of one spectrum hold the same numbers (as the absorption rows' preparation relies on).
        if (k > 0 && inLayer[k - 1] && gp.alfaSource[k].spectrum != nullptr && gp.alfaSource[k] == gp.alfaSource[k - 1] &&
            row.size() == gp.alfa[k - 1].size()) {
            s.rowOf[k] = s.rowOf[k - 1];
            continue;
        }
        if (s.absorption.size() <= used) s.absorption.emplace_back();
        s.absorption[used].assign(row.begin(), row.begin() + std::min<size_t>(nw, row.size()));
        s.rowOf[k] = static_cast<int>(used++);
    }
    s.absorption.resize(used);
}

bool SameFluxInputs(const FluxSnapshot& a, const FluxSnapshot& b)
{
    if (!a.held || !b.held || a.points != b.points || a.rows != b.rows || a.layers != b.layers || a.side != b.side ||
        a.first != b.first || a.last != b.last || !SameBits(a.length, b.length) || !SameBits(a.diffusion, b.diffusion) ||
        !SameBits(a.density0, b.density0) || !SameBits(a.frontReflection, b.frontReflection) ||
        !SameBits(a.widths, b.widths) || !SameBits(a.scale, b.scale) || !SameBits(a.rowOf, b.rowOf) ||
        !SameBits(a.incoming, b.incoming) || !SameBits(a.reflectance, b.reflectance) ||
        a.absorption.size() != b.absorption.size())
        return false;
    for (size_t r = 0; r < a.absorption.size(); ++r)
        if (!SameBits(a.absorption[r], b.absorption[r])) return false;
    return true;
}

} // namespace

void CalculateIncomingFluxes(CalculationVariables& cv, GenerationParameters& gp, double factor, int mode)
{
    const int n = std::min<int>(gp.numberOfWavelengths, static_cast<int>(gp.wavelengths.size()));
    const double* w = gp.wavelengths.data();
    const double I = (mode == 0) ? gp.intensity : (mode == 1) ? 1.0 : 0.0;
    gp.incomingFlux_us.assign(std::max(gp.numberOfWavelengths, 0), 0.0);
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

void CalculateFluxes(CalculationVariables& cv, GenerationParameters& gp, int fromFile)
{
    const int N = MeshPoints(cv);
    const int nw = std::max(gp.numberOfWavelengths, 0);
    const size_t cells = static_cast<size_t>(nw) * N;
    FluxRowFacts& facts = gp.rowFacts;
    if (gp.flux.size() != cells) facts.fluxCalculation = 0;
    ResizeToWrite(gp.flux, nw, N);
    PrepareFluxRows(cv);
    const bool prepared = cv.cp->settings.subgapLight != 1 && fromFile != 1;
    if (prepared) {
        // A calculation on the numbers of one before, bit for bit, gives its fluxes again.
        DescribeFluxInputs(cv, gp, nw, askedFluxes);
        askedFluxes.held = true;
        if (SameFluxInputs(askedFluxes, lastFluxes) && facts.fluxCalculation == lastFluxes.calculation) {
            // The record holds them still. Kept, they serve a return to these numbers later.
            if (keptFluxes.calculation != lastFluxes.calculation) {
                keptFluxes = lastFluxes;
                keptFluxes.flux.assign(gp.flux.begin(), gp.flux.begin() + static_cast<size_t>(lastFluxes.absorbedRows) * N);
                keptFluxes.fluxPlain = facts.fluxPlain;
            }
            return;
        }
        if (SameFluxInputs(askedFluxes, keptFluxes)) {
            if (facts.fluxCalculation == keptFluxes.calculation) return;
            std::copy(keptFluxes.flux.begin(), keptFluxes.flux.end(), gp.flux.begin());
            facts.fluxPoints = N;
            facts.fluxPlain = keptFluxes.fluxPlain;
            alphaRowZero.assign(nw, 1);
            std::fill_n(alphaRowZero.begin(), keptFluxes.absorbedRows, 0);
            for (int a = keptFluxes.absorbedRows; a < nw; ++a) FluxRow(cv, gp, a, fromFile, nullptr, nullptr, true);
            facts.fluxCalculation = keptFluxes.calculation;
            return;
        }
    }
    facts.fluxPoints = N;
    facts.fluxPlain.assign(nw, 0);
    if (prepared) PrepareDepths(cv, gp, nw);
    BeginFluxHistory(cv, nw, prepared ? depthRows : nw, !prepared, gp.fluxHistory, historyWork);
    historyWork.depthsPrepared = prepared;
    historyWork.side = gp.illuminationSide == -1 ? -1 : 1;
    historyWork.owner = &gp;
    if (prepared) {
        historyWork.width.assign(cv.mesh.h.begin(), cv.mesh.h.begin() + std::max(N - 1, 0));
        historyWork.source.assign(gp.alfaSource.begin(), gp.alfaSource.begin() + N);
        historyWork.absorbing = absorbingWork;
    }
    if (prepared) FindKeptRuns(cv, gp, gp.fluxHistory);
    for (int a = 0; a < nw; ++a) FluxRow(cv, gp, a, fromFile, &gp.fluxHistory, &historyWork, prepared);
    if (prepared) std::swap(historyWork.inward, gp.illuminationSide == -1 ? depthsFromLeft : depthsFromRight);
    std::swap(gp.fluxHistory, historyWork);
    if (prepared) {
        std::swap(lastFluxes, askedFluxes);
        lastFluxes.calculation = facts.fluxCalculation = ++fluxCalculations;
        lastFluxes.absorbedRows = static_cast<int>(std::find(alphaRowZero.begin(), alphaRowZero.end(), 1) - alphaRowZero.begin());
    }
}

void CalculateGeneration(CalculationVariables& cv, GenerationParameters& gp)
{
    const int N = MeshPoints(cv);
    const int nw = std::max(gp.numberOfWavelengths, 0);
    const size_t cells = static_cast<size_t>(nw) * N;
    FluxRowFacts& facts = gp.rowFacts;
    const bool fluxKnown = facts.fluxPoints == N && facts.fluxPlain.size() == static_cast<size_t>(nw) &&
                           gp.flux.size() == cells;
    if (gp.flux.size() != cells) facts.fluxCalculation = 0;
    gp.flux.resize(cells, 0.0);
    // What is +0 already need not be set so again: the elements known +0 before, and those the
    // array grows by (as far as it still reaches).
    const size_t held = gp.spectralGeneration.size();
    ResizeToWrite(gp.spectralGeneration, nw, N);
    const size_t zeroFrom = std::min({facts.generationZeroFrom, held, cells});
    facts.generationPoints = N;
    facts.generationZero.assign(nw, 0);
    // Points outside every layer keep no generation.
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    ForEachLayerPoint(cv, [&](int, int k) { inLayer[k] = true; });
    std::array<int, MAX_MESH_POINTS> ends{};
    const int from = AbsorptionEnds(cv, gp, nw, inLayer, ends);
    // By runs of points that hold copies of one absorption row (an ungraded layer), or lie outside
    // every layer, over the wavelengths in order as ever, first those some point absorbs: every
    // point's total adds the same products in the same order as it would on its own, two points at
    // a time.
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
            const LanePair a2 = {a, a};
            int j = 0;
            for (; j + 2 <= count; j += 2) {
                const LanePair product = a2 * LoadLanes<LanePair>(f + j);
                StoreLanes(g + j, product);
                StoreLanes(total + k0 + j, LoadLanes<LanePair>(total + k0 + j) + product);
            }
            for (; j < count; ++j) total[k0 + j] += g[j] = a * f[j];
        }
        k0 = k1;
    }
    // Then the rows that no point absorbs, in order after them. A total starts at +0 and never
    // becomes -0, so adding +0 leaves it as it is: a row whose fluxes are all finite and not
    // negative generates +0 everywhere and is not summed.
    size_t written = static_cast<size_t>(from) * N;   // the elements formed end here, the rest is +0
    for (int i = from; i < nw; ++i) {
        const size_t row = static_cast<size_t>(i) * N;
        double* g = gp.spectralGeneration.data() + row;
        const double* flux = gp.flux.data() + row;
        if (fluxKnown && facts.fluxPlain[i] != 0) {
            if (row < zeroFrom) SetPlusZero(g, std::min(row + N, zeroFrom) - row);
            facts.generationZero[i] = 1;
            continue;
        }
        for (int k = 0; k < N; ++k) {
            const std::vector<double>& alpha = gp.alfa[k];
            const bool known = inLayer[k] && i < static_cast<int>(alpha.size());
            g[k] = known ? alpha[i] * flux[k] : inLayer[k] ? 0.0 * flux[k] : 0.0;
            gp.totalGeneration[k] += g[k];
        }
        written = row + N;
    }
    facts.generationZeroFrom = written;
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
        if (zeroKnown) facts.generationZero[i] = 0;
        facts.generationZeroFrom = std::max(facts.generationZeroFrom, static_cast<size_t>(i + 1) * N);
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
    const bool resume = partial != nullptr && partial->row >= 0 && partial->row <= first && partial->points == N &&
                        partial->total.size() >= static_cast<size_t>(N);
    int from = 0;
    if (resume) {
        std::copy_n(partial->total.data(), N, total);
        from = partial->row;
    } else {
        std::fill_n(total, N, 0.0);
    }
    // Where the next call will start: before the last row changed now (or where this one started).
    const int keep = partial == nullptr ? -1 : last >= 0 ? last : resume ? from : -1;
    if (partial != nullptr) partial->row = -1;
    for (int i = from; i < nw; ++i) {
        if (i == keep) {
            partial->total.assign(total, total + N);
            partial->points = N;
            partial->row = i;
        }
        if (zeroKnown && facts.generationZero[i] != 0) continue;
        AddRow(total, gp.spectralGeneration.data() + static_cast<size_t>(i) * N, N);
    }
}

void AddQEGeneration(const CalculationVariables& cv, const GenerationParameters& bias, const GenerationParameters& probe,
                     GenerationParameters& total)
{
    const int N = MeshPoints(cv);
    for (int k = 0; k < N; ++k) total.totalGeneration[k] = bias.totalGeneration[k] + probe.totalGeneration[k];
}

void RemoveQEGeneration(const CalculationVariables& cv, const GenerationParameters& bias, const GenerationParameters& probe,
                        GenerationParameters& total)
{
    // Takes the probe back out, leaving the bias generation in the total.
    const int N = MeshPoints(cv);
    for (int k = 0; k < N; ++k) total.totalGeneration[k] -= probe.totalGeneration[k];
}

void CalculateFluxesEverywhere(CalculationVariables& cv, GenerationParameters& gp, int a, int mode)
{
    PrepareFluxRows(cv);
    FluxRow(cv, gp, a, mode);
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
