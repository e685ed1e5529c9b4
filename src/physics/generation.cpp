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
#include "model/position_resolution.h"
#include "model/run_reports.h"
#include "model/samebits.h"
#include "model/workpoint.h"
#include "physics/half_box.h"
#include "physics/optical_flux.h"
#include "physics/optics_loops.h"
#include "physics/optics_rows.h"
#include "platform/util.h"

using namespace optics_rows;
using optics_loops::AddRow;

namespace {

// Calls f(b, other) for each half box of the mesh, the box of a point next to a contact or an
// interface: b its point and other the other point of b's interval.
template <class F>
void ForEachHalfBox(const CalculationVariables& cv, F&& f)
{
    const int N = MeshPoints(cv);
    const auto half = [&](int b, int other) {
        if (b >= 0 && b < N && other >= 0 && other < N) f(b, other);
    };
    half(0, 1);
    half(N - 1, N - 2);
    const int L = Layers(cv);
    for (int l = 0; l < L; ++l) {
        if (l >= 1) half(cv.mesh.first_point[l], cv.mesh.first_point[l] + 1);
        if (l <= L - 2) half(cv.mesh.last_point[l], cv.mesh.last_point[l] - 1);
    }
}

// Whether point k of a layer holds an absorption row of its own: no copy of the one before or
// after it (an ungraded layer's points hold copies of one).
bool HoldsOwnRow(const CalculationVariables& cv, const GenerationParameters& gp,
                 const std::array<bool, MAX_MESH_POINTS>& inLayer, int k)
{
    const int N = MeshPoints(cv);
    return k < N && inLayer[k] && !CopyOfRowBefore(gp, inLayer, k) && !(k + 1 < N && CopyOfRowBefore(gp, inLayer, k + 1));
}

// The spectral generation and its total, over the wavelengths below `from`, of the points from k0
// on that each hold an absorption row of their own (the points of a graded layer); returns the
// first point after them. Each point's total adds its products in wavelength order, as a point
// summed on its own does; the points are only taken together.
int AddGenerationOfOwnRows(const CalculationVariables& cv, GenerationParameters& gp,
                           const std::array<bool, MAX_MESH_POINTS>& inLayer, int from, int k0)
{
    const int N = MeshPoints(cv);
    const int nw = std::max(gp.numberOfWavelengths, 0);
    int k1 = k0 + 1;
    while (HoldsOwnRow(cv, gp, inLayer, k1)) ++k1;
    const int count = k1 - k0;
    std::array<const double*, MAX_MESH_POINTS> alpha;
    std::array<int, MAX_MESH_POINTS> known;
    for (int j = 0; j < count; ++j) {
        alpha[j] = gp.alfa[k0 + j].data();
        known[j] = std::min(nw, static_cast<int>(gp.alfa[k0 + j].size()));
    }
    double* total = gp.totalGeneration.data() + k0;
    std::fill_n(total, count, 0.0);
    // A few points at a time over every wavelength: their rows are read front to back and stay in
    // the cache from one wavelength to the next, which the rows of every point of a layer do not.
    constexpr int kPointsTogether = 8;
    for (int j0 = 0; j0 < count; j0 += kPointsTogether) {
        const int j1 = std::min(count, j0 + kPointsTogether);
        for (int i = 0; i < from; ++i) {
            const size_t row = static_cast<size_t>(i) * N + k0;
            const double* f = gp.flux.data() + row;
            double* g = gp.spectralGeneration.data() + row;
            for (int j = j0; j < j1; ++j) {
                const double a = i < known[j] ? alpha[j][i] : 0.0;
                g[j] = a * f[j];
                total[j] += g[j];
            }
        }
    }
    return k1;
}

}  // namespace

void BoxesOfPointRates(const CalculationVariables& cv, const double* G, double* boxes)
{
    const int N = MeshPoints(cv);
    std::copy_n(G, N, boxes);
    if (N < 2) return;
    // In a half box the rate changes linearly to the interval's other point, whose quarter it takes
    // there.
    ForEachHalfBox(cv, [&](int b, int other) { boxes[b] = HalfBoxMean(G[b], G[other]); });
}

void PointRatesOfBoxes(const CalculationVariables& cv, const double* boxes, double* G)
{
    const int N = MeshPoints(cv);
    std::copy_n(boxes, N, G);
    if (N < 2) return;
    // The half-box points and the interval's other point of each.
    std::array<int, MAX_MESH_POINTS> other;
    other.fill(-1);
    ForEachHalfBox(cv, [&](int b, int o) { other[b] = o; });
    // The mean over a half box, m = 2 (w G_b + v G_o) (HalfBoxMean), solved for G_b; where the other
    // point is a half-box point too (a layer of two points), for both at once.
    const double w = 2.0 * kHalfBoxOwnWeight, v = 2.0 * kHalfBoxOtherWeight;
    for (int b = 0; b < N; ++b) {
        const int o = other[b];
        if (o < 0) continue;
        if (other[o] == b)
            G[b] = (w * boxes[b] - v * boxes[o]) / (w * w - v * v);
        else
            G[b] = (boxes[b] - v * boxes[o]) / w;
        G[b] = std::max(G[b], 0.0);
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
        if (inLayer[k0] && k1 == k0 + 1) {
            // A point of a graded layer holds a row of its own: it and the like points after it
            // are summed together.
            k0 = AddGenerationOfOwnRows(cv, gp, inLayer, from, k0);
            continue;
        }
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
    // The data lines are counted first: a file of more points than a profile takes is refused whole,
    // with the number it holds, rather than read up to the limit. The points are then read, and not
    // again while the file's bytes stay those read: every re-mesh puts the profile on its new mesh.
    const int lines = tel_lijnen_in_file(name, FILEKIND_GENERATION);
    if (lines > MAX_GENERATION_POINTS) {
        VORNAErrorMessage(kGenerationReadTitle, fmt::format("The generation file '{}' contains too many {}(>{}) points.",
                                                            name, lines, MAX_GENERATION_POINTS));
        return -1;
    }
    count = lines < 1 ? lines : lees_getelde_file(name, FILEKIND_GENERATION, position, generation);
    if (count < 1) {
        VORNAErrorMessage(kGenerationReadTitle, fmt::format("The generation file '{}' contains no points", name));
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
// it: the resolution of the positions in the files the program writes.
constexpr double kInterfaceMatch = kWrittenPositionResolution;   // m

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

// A file gives no generation outside its first and last positions, and the calculation takes none
// there: a file cut short (or made for a thinner cell) leaves part of the cell dark. Said once in the
// run for each file and cell, since every re-mesh puts the profile on the mesh again.
void TellUncoveredCell(const CalculationVariables& cv, const std::string& file, double first, double last)
{
    const int N = MeshPoints(cv);
    if (N < 2) return;
    const double left = cv.mesh.x_m[0], right = cv.mesh.x_m[N - 1];
    std::string dark;
    auto part = [&](double from, double to) {
        if (!dark.empty()) dark += " and ";
        dark += fmt::format("from {:g} um to {:g} um", kMetreToMicrometre * from, kMetreToMicrometre * to);
    };
    if (first > left + kInterfaceMatch) part(left, std::min(first, right));
    if (last < right - kInterfaceMatch) part(std::max(last, left), right);
    if (dark.empty()) return;
    const std::string text = fmt::format(
        "The generation file '{}' gives G(x) from {:g} um to {:g} um, and the cell reaches from {:g} um to {:g} um: "
        "{} the calculation takes no generation (0), as a file gives none outside its first and last positions.",
        file, kMetreToMicrometre * first, kMetreToMicrometre * last, kMetreToMicrometre * left,
        kMetreToMicrometre * right, dark);
    if (ReportOnceInRun(std::string(kGenerationReadTitle) + "\n" + text)) VORNAErrorMessage(kGenerationReadTitle, text);
    else RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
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
    TellUncoveredCell(cv, file, X[0], X[n - 1]);
    // Positions outside the file's range get no generation; nothing is extrapolated.
    // A point that the file lists, to half the resolution of the positions the program writes,
    // takes the listed rate: the line to the neighbour would add the rounding of the position (and a
    // file saved and read again would drift from save to save), and a contact whose position rounds
    // to just inside the device would fall outside the file's range.
    constexpr double listed = 0.5 * kInterfaceMatch;
    auto valueAt = [&](double x) {
        if (std::fabs(x - X[0]) <= listed) return G[0];
        if (std::fabs(x - X[n - 1]) <= listed) return G[n - 1];
        if (x < X[0] || x > X[n - 1]) return 0.0;
        int j = 0;
        while (j + 1 < n - 1 && X[j + 1] < x) ++j;
        if (x - X[j] <= listed) return G[j];
        if (X[j + 1] - x <= listed) return G[j + 1];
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
