#include "physics/absorption.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/parameters.h"
#include "model/physical_constants.h"
#include "model/quantities.h"
#include "model/samebits.h"
#include "physics/absorption_halves.h"
#include "physics/grading.h"
#include "physics/kept_graded_halves.h"
#include "physics/optics_loops.h"
#include "platform/fmtio.h"

namespace {

// Entries of a table in use: those before the first unused-wavelength marker.
int EntriesInUse(const std::vector<double>& w, int n)
{
    int i = 0;
    while (i < n && w[i] < UNUSED_WAVELENGTH_TEST) ++i;
    return i;
}

// Data lines of a pure material's file, or 100 for the model.
int TableLength(int source, const std::string& file)
{
    if (source != 1) return 100;
    return file.empty() ? -1 : tel_lijnen_in_file(file, FILEKIND_ABSORPTION);
}

} // namespace

int DetermineLayerAlpha(const Absorption& abs, double* w, double* a, int n, int which, int displayScaling)
{
    const bool pureB = which == 1;
    const double lambdaG = pureB ? abs.profile.valueB : abs.profile.valueA;
    const double A = pureB ? abs.A_pureB : abs.A_pureA;
    const double B = pureB ? abs.B_pureB : abs.B_pureA;
    const int source = pureB ? abs.sourcePureB : abs.sourcePureA;
    const std::string& file = pureB ? abs.filePureB : abs.filePureA;
    if (n <= 0) return 0;
    const bool automatic = w[0] > UNUSED_WAVELENGTH_TEST;

    if (source == 0) {
        if (automatic) AutomaticWavelengthGrid(lambdaG, w, n);
        AbsorptionModel(lambdaG, A, B, w, a, n);
        return n;
    }
    if (source != 1) return automatic ? 0 : n;

    const int lines = file.empty() ? -1 : tel_lijnen_in_file(file, FILEKIND_ABSORPTION);
    if (lines <= 0) return 0;
    std::vector<double> X, Y;
    const int m = lees_file(file, X, &Y, FILEKIND_ABSORPTION);
    if (m <= 0) return 0;
    // Light is only absorbed: a negative (or no finite) coefficient would generate negative
    // carriers. Such a file is refused whole and the stage that needs it stops.
    // The table is read, never written back, so its values are held to their sign only: a
    // coefficient far below what the quantity's own fields take (1e-150 /cm deep in the gap) is
    // still a coefficient.
    for (int i = 0; i < m && i < static_cast<int>(Y.size()); ++i) {
        if (std::isfinite(Y[i]) && Y[i] >= 0.0) continue;
        ReportInputRefused("Error whilst reading an absorption file",
                           fmt::format("File: {}\nline {} of the table: the absorption coefficient {:g} at {:g} nm lies "
                                       "outside its range (0 or more): the file is not used.",
                                       file, i + 1, Y[i], X[i]));
        return 0;
    }
    const double scale = displayScaling == 1 ? 0.01 : 1.0;
    if (!automatic) {
        for (int i = 0; i < n; ++i) a[i] = scale * LogInterpolateFromTable(w[i], X.data(), Y.data(), m);
        return n;
    }
    const int used = std::min(m, n);
    for (int i = 0; i < used; ++i) {
        w[i] = X[i];
        a[i] = scale * Y[i];
    }
    for (int i = used; i < n; ++i) {
        w[i] = UNUSED_WAVELENGTH;
        a[i] = 0.0;
    }
    return used;
}

AlphaMixing AlphaMixingAt(const MaterialParameters& material, int compositionLaw, const Absorption& abs, double y,
                          const GradingDevice& device)
{
    const Profile& Eg = material.Eg;
    const double EgA = (compositionLaw == GRADING_UNIFORM_B) ? Eg.valueB : Eg.valueA;
    AlphaMixing m{};
    m.lambdaGA = kHcOverQ / EgA;
    m.lambdaCA = abs.profile.par1;
    double EgB = EgA;
    if (Eg.law != 0 && compositionLaw != 0) {
        EgB = Eg.valueB;
        m.lambdaGB = kHcOverQ / EgB;
        m.lambdaCB = abs.profile.par2;
    } else {
        m.lambdaGB = m.lambdaGA;
        m.lambdaCB = m.lambdaCA;
    }
    m.lambdaCA = std::min(m.lambdaCA, m.lambdaGA - 10.0);
    m.lambdaCB = std::min(m.lambdaCB, m.lambdaGB - 10.0);

    // The gap of the mixture by the band-gap law, over the composition.
    Profile gap = Eg;
    gap.gradedOn = 0;
    gap.valueA = EgA;
    gap.valueB = EgB;
    const double at[3] = {0.0, y, 1.0};
    double values[3] = {EgA, EgA, EgB};
    interpolation(gap, at, values, 0, 3, device);
    m.lambdaG = kHcOverQ / values[1];
    m.y = y;
    m.lambdaC = (1.0 - y) * m.lambdaCA + y * m.lambdaCB;
    return m;
}

void InterpolateAlpha(const MaterialParameters& material, int compositionLaw, const Absorption& abs,
                      const double* w, double* out, int count, const double* wA, const double* aA, int nA,
                      const double* wB, const double* aB, int nB, double y, const GradingDevice& device)
{
    MixAlphaSpectra(AlphaMixingAt(material, compositionLaw, abs, y, device), w, out, count, wA, aA, nA, wB, aB, nB);
}

namespace {

// The absorption of a material as the calculation uses it: its gap wavelengths (the ends of the
// absorption's grading) always follow the band gaps, whatever the record carries.
Absorption AbsorptionAtGap(const MaterialParameters& mat)
{
    Absorption abs = mat.absorption;
    abs.profile.valueA = kHcOverQ / mat.Eg.valueA;
    abs.profile.valueB = kHcOverQ / mat.Eg.valueB;
    return abs;
}

// Whether the tables of a layer were built from the layer as it stands.
bool BuiltFrom(const LayerAbsorption& t, const LayerParameters& layer)
{
    return t.built && t.compositionMode == layer.compositionMode && t.compositionLaw == layer.composition.law &&
           t.absorption == AbsorptionAtGap(layer.material) && t.Eg == layer.material.Eg;
}

// The pure materials' tables of a layer, with the inputs they come from. A pure material whose
// file gives no data has an empty table.
void BuildLayerTables(LayerAbsorption& t, const LayerParameters& layer)
{
    const MaterialParameters& mat = layer.material;
    const Absorption abs = AbsorptionAtGap(mat);
    const bool pureB = layer.compositionMode == 20;
    const bool oneTable = mat.Eg.law == 0 || layer.compositionMode == 0;
    const int nA = pureB ? TableLength(abs.sourcePureB, abs.filePureB) : TableLength(abs.sourcePureA, abs.filePureA);
    const int nB = oneTable ? nA : TableLength(abs.sourcePureB, abs.filePureB);

    t.lambdaA.assign(std::max(nA, 1), UNUSED_WAVELENGTH);
    t.alphaA.assign(std::max(nA, 1), 0.0);
    t.lambdaB.assign(std::max(nB, 1), UNUSED_WAVELENGTH);
    t.alphaB.assign(std::max(nB, 1), 0.0);
    t.nA = t.nB = 0;
    if (nA > 0) {
        DetermineLayerAlpha(abs, t.lambdaA.data(), t.alphaA.data(), nA, pureB ? 1 : 0, 0);
        t.nA = EntriesInUse(t.lambdaA, nA);
    }
    if (oneTable) {
        t.lambdaB = t.lambdaA;
        t.alphaB = t.alphaA;
        t.nB = t.nA;
    } else if (nB > 0) {
        DetermineLayerAlpha(abs, t.lambdaB.data(), t.alphaB.data(), nB, 1, 0);
        t.nB = EntriesInUse(t.lambdaB, nB);
    }
    t.absorption = abs;
    t.Eg = mat.Eg;
    t.compositionLaw = layer.composition.law;
    t.compositionMode = layer.compositionMode;
    t.byComposition.clear();
    t.built = true;
}

std::uint64_t CompositionKey(double y) { return std::bit_cast<std::uint64_t>(y); }

// Per mesh point or interval, the spectrum it takes (null: none of its own).
using SpectraOfMesh = std::array<const MixedSpectrum*, MAX_MESH_POINTS>;

// The source of rows copied from `spectrum` and normalised by the length scale L.
AbsorptionRowSource SourceOf(const MixedSpectrum& spectrum, double L)
{
    return {&spectrum.values(), spectrum.mixing, L};
}

// What another record on the same device lends a record's absorption. A spectrum is mixed, and a
// half's mean absorption integrated, wavelength by wavelength, each from its own wavelength alone:
// where the other record holds the record's wavelengths, its spectra and halves at those, from
// tables built from the same layer inputs at the same compositions, are the numbers forming them
// here would give.
class AbsorptionLender {
public:
    // Lends nothing without another record, or where it has other tables' device or lacks a
    // wavelength of gp's first nw. What it lends by is found when first asked: most calls ask
    // nothing.
    AbsorptionLender(const GenerationParameters* other, const GenerationParameters& gp, const CellParameters& cell,
                     int layers, int nw)
        : asked_(other), gp_(gp), cell_(cell), layers_(layers), nw_(nw)
    {
    }

    // The other's spectrum of layer j at composition key into values (gp's nw wavelengths); false
    // where it holds none.
    bool spectrum(int j, std::uint64_t key, std::vector<double>& values) const
    {
        if (!lends() || !layer_[j]) return false;
        const auto& theirs = other_->absorptionTables.layer[j].byComposition;
        const auto it = theirs.find(key);
        if (it == theirs.end() || it->second.values().size() != rows_) return false;
        gather(it->second.values().data(), values.data());
        return true;
    }

    // The other's halves of interval k of layer j (from `source`'s ends at its compositions and
    // length scale; `endsLayer`: its end point takes the next layer's spectrum) into halves (2 nw);
    // false where it holds none of that interval.
    bool halves(int j, int k, const HalvesSource& source, bool endsLayer, std::vector<double>& halves) const
    {
        if (!lends() || !layer_[j] || (endsLayer && j + 1 < layers_ && !layer_[j + 1]) ||
            k >= int(other_->alfaMid.size()))
            return false;
        const MidAbsorption& m = other_->alfaMid[k];
        const HalvesSource& s = m.halvesSource;
        if (m.halves.size() != 2 * rows_ || !SameBits(s.lengthScale, source.lengthScale) ||
            !SameBits(s.from, source.from) || !SameBits(s.to, source.to) ||
            !std::equal(s.y.begin(), s.y.end(), source.y.begin(), SameBits))
            return false;
        const std::size_t nw = index_.size();
        gather(m.halves.data(), halves.data());
        gather(m.halves.data() + rows_, halves.data() + nw);
        return true;
    }

private:
    // Whether the other record lends at all; its wavelengths matched to gp's on the first call.
    bool lends() const
    {
        if (asked_ != nullptr) {
            const GenerationParameters* other = asked_;
            asked_ = nullptr;
            match(other);
        }
        return other_ != nullptr;
    }

    void match(const GenerationParameters* other) const
    {
        if (other == &gp_ || other->absorptionTables.device != &cell_) return;
        const std::vector<double>& theirs = other->absorptionTables.wavelengths;
        if (int(gp_.wavelengths.size()) < nw_) return;
        index_.resize(std::size_t(nw_));
        // A spectrum's wavelengths rise: each is found by bisection, the first of equal ones.
        if (std::is_sorted(theirs.begin(), theirs.end())) {
            for (int a = 0; a < nw_; ++a) {
                const double w = gp_.wavelengths[a];
                const auto it = std::lower_bound(theirs.begin(), theirs.end(), w);
                if (it == theirs.end() || !SameBits(*it, w)) return;
                index_[a] = int(it - theirs.begin());
            }
        } else {
            std::map<std::uint64_t, int> at;
            for (int i = 0; i < int(theirs.size()); ++i) at.try_emplace(std::bit_cast<std::uint64_t>(theirs[i]), i);
            for (int a = 0; a < nw_; ++a) {
                const auto it = at.find(std::bit_cast<std::uint64_t>(gp_.wavelengths[a]));
                if (it == at.end()) return;
                index_[a] = it->second;
            }
        }
        for (int j = 0; j < layers_; ++j) layer_[j] = BuiltFrom(other->absorptionTables.layer[j], cell_.layer[j]);
        rows_ = theirs.size();
        other_ = other;
    }

    void gather(const double* from, double* to) const
    {
        for (std::size_t a = 0; a < index_.size(); ++a) to[a] = from[index_[a]];
    }

    mutable const GenerationParameters* asked_;   // the other record, until matched
    const GenerationParameters& gp_;
    const CellParameters& cell_;
    int layers_;
    int nw_;
    mutable const GenerationParameters* other_ = nullptr;   // the other record, where it lends
    mutable std::vector<int> index_;
    mutable std::size_t rows_ = 0;
    mutable std::array<bool, MAX_LAYERS> layer_{};
};

// The rows some record entry refers to, by their source: a source names its numbers (the
// spectrum's mixing and the length scale), so a row found here under the source an entry asks
// for holds the numbers copying that spectrum again would give.
class RowsBySource {
public:
    void add(const AbsorptionRowSource& source, const AbsorptionRow& perMetre, const AbsorptionRow& scaled)
    {
        if (source.spectrum != nullptr) rows_.try_emplace(keyOf(source), Rows{perMetre, scaled});
    }
    const AbsorptionRow* scaled(const AbsorptionRowSource& source) const
    {
        const auto it = rows_.find(keyOf(source));
        return it != rows_.end() ? &it->second.scaled : nullptr;
    }
    const AbsorptionRow* perMetre(const AbsorptionRowSource& source) const
    {
        const auto it = rows_.find(keyOf(source));
        return it != rows_.end() ? &it->second.perMetre : nullptr;
    }

private:
    struct Rows {
        AbsorptionRow perMetre, scaled;
    };
    using Key = std::tuple<const std::vector<double>*, long, std::uint64_t>;
    static Key keyOf(const AbsorptionRowSource& source)
    {
        return {source.spectrum, source.mixing, std::bit_cast<std::uint64_t>(source.lengthScale)};
    }
    std::map<Key, Rows> rows_;
};

// Keeps a layer's spectra from growing without bound over many re-meshes of a graded layer:
// when they are well beyond the points of the layer and the middles of its intervals (middle[k]
// the composition at the middle of interval k), only those at the points and middles stay.
void PruneSpectra(LayerAbsorption& t, const CalculationVariables& cv, const MeshArray& middle, int first, int last)
{
    const std::size_t points = last >= first ? std::size_t(last - first + 1) : 0;
    if (t.byComposition.size() <= 4 * points + 8) return;
    std::map<std::uint64_t, MixedSpectrum> kept;
    const auto keepSpectrum = [&](double y) {
        auto it = t.byComposition.find(CompositionKey(y));
        if (it != t.byComposition.end()) kept.insert(t.byComposition.extract(it));
    };
    for (int k = first; k <= last; ++k) {
        keepSpectrum(cv.mesh.y[k]);
        if (k < last) keepSpectrum(middle[k]);
    }
    t.byComposition.swap(kept);
}

// The composition of layer j (its points first .. last) at the n positions `at`, rising and within
// the layer, into y: by the law that gives the points theirs, which spans a grading on position
// over the positions it is given from the first to the last, here the layer's ends.
void CompositionsWithin(CalculationVariables& cv, int j, int first, int last, const GradingDevice& device,
                        const double* at, int n, double* y)
{
    std::vector<double> x(n + 2), v(n + 2);
    x[0] = cv.mesh.x_um[first];
    std::copy_n(at, n, x.begin() + 1);
    x[n + 1] = cv.mesh.x_um[last];
    interpolation(cv.cp->composition_profile[j], x.data(), v.data(), 0, n + 2, device);
    std::copy_n(v.begin() + 1, n, y);
}

// The composition at the middle of every interval of layer j (interval k from point k to k + 1,
// first <= k < last), by the law that gives the points theirs.
void MiddleCompositions(CalculationVariables& cv, int j, int first, int last, const GradingDevice& device,
                        MeshArray& middle)
{
    if (last <= first) return;
    MeshArray at;
    const int n = last - first;
    for (int k = first; k < last; ++k) at[k - first] = 0.5 * (cv.mesh.x_um[k] + cv.mesh.x_um[k + 1]);
    CompositionsWithin(cv, j, first, last, device, at.data(), n, middle.data() + first);
}

// The rows of the absorption at the middles of intervals that the record holds (beyond the mesh's
// end too, from a larger mesh before), by their source.
RowsBySource MiddleRowsHeld(const GenerationParameters& gp, int nw)
{
    RowsBySource rows;
    for (const MidAbsorption& m : gp.alfaMid)
        if (m.row.size() == std::size_t(nw)) rows.add(m.source, AbsorptionRow{}, m.row);
    return rows;
}

// The record's absorption at the middle of every interval of a layer on the mesh of cv (middle[k]
// its composition, spectrum[k] the layer's spectrum there): an interval whose middle has the
// composition of one of its points refers to that point's row; any other takes the spectrum,
// times the length scale: the row the record held from the same source (`held`, at whichever
// interval it was), so that a re-mesh which moves intervals moves references rather than rows
// and a kept interval keeps its very row; else one formed.
void PutMiddleSpectra(GenerationParameters& gp, const CalculationVariables& cv, const MeshArray& middle,
                      const SpectraOfMesh& spectrum, const RowsBySource& held, int first, int last, int nw, double L)
{
    for (int k = first; k < last; ++k) {
        MidAbsorption& m = gp.alfaMid[k];
        m.left = gp.alfa[k];
        m.right = gp.alfa[k + 1];
        m.x = 0.5 * (cv.mesh.x[k] + cv.mesh.x[k + 1]);
        const std::uint64_t key = CompositionKey(middle[k]);
        if (key == CompositionKey(cv.mesh.y[k + 1]) && key != CompositionKey(cv.mesh.y[k])) {
            m.row = gp.alfa[k + 1];
            m.source = AbsorptionRowSource{};
        } else if (key == CompositionKey(cv.mesh.y[k]) || spectrum[k] == nullptr) {
            m.row = gp.alfa[k];
            m.source = AbsorptionRowSource{};
        } else {
            const AbsorptionRowSource source = SourceOf(*spectrum[k], L);
            if (m.source == source && m.row.size() == std::size_t(nw)) continue;
            if (const AbsorptionRow* row = held.scaled(source)) {
                m.row = *row;
            } else {
                const std::vector<double>& values = spectrum[k]->values();
                std::vector<double> scaled(values.begin(), values.begin() + nw);
                optics_loops::Scale(scaled.data(), nw, L);
                m.row = AbsorptionRow(std::move(scaled));
            }
            m.source = source;
        }
    }
}

// The spectrum of layer j (`layer`) at composition y on the record's nw wavelengths, per metre:
// the one its tables hold at that composition, else mixed (or lent) and held from now on. The
// spectrum depends on a position only through its composition.
const MixedSpectrum* SpectrumAt(GenerationParameters& gp, const LayerParameters& layer, int j, double y, int nw,
                                const GradingDevice& device, const AbsorptionLender& lender)
{
    AbsorptionTables& tables = gp.absorptionTables;
    const LayerAbsorption& t = tables.layer[j];
    MixedSpectrum& spectrum = tables.layer[j].byComposition[CompositionKey(y)];
    if (int(spectrum.values().size()) != nw) {
        // Mixed into numbers of its own: the ones it held may be another record's too.
        auto values = std::make_shared<std::vector<double>>(nw, 0.0);
        if (!lender.spectrum(j, CompositionKey(y), *values))
            InterpolateAlpha(layer.material, layer.composition.law, t.absorption, gp.wavelengths.data(),
                             values->data(), nw, t.lambdaA.data(), t.alphaA.data(), t.nA, t.lambdaB.data(),
                             t.alphaB.data(), t.nB, y, device);
        spectrum.numbers = std::move(values);
        // The record's count of mixings never goes back, so the number is the spectrum's own for as
        // long as the record lives.
        spectrum.mixing = ++tables.spectraMixed;
    }
    return &spectrum;
}

// The mean absorption over the halves of every interval of layer j on the mesh of cv across which
// its composition changes (at its ends, middle or quarters): the law the points' spectra are mixed
// by, integrated along each half (HalfMeanAbsorption), times the length scale. Kept across
// re-meshes too (LayerAbsorption::halves), served where formed from the same numbers
// (ServedGradedHalves); an interval of one composition has none (its three values serve).
// middle[k] is the composition at the middle of interval k, spectrum[k] the spectrum there (null:
// a point's, the one of the same composition).
void PutHalfMeans(GenerationParameters& gp, CalculationVariables& cv, int j, int first, int last,
                  const MeshArray& middle, const SpectraOfMesh& spectrum,
                  const GradingDevice& device, int nw, double L, const AbsorptionLender& lender)
{
    if (last <= first) return;
    const std::uint64_t uniform = CompositionKey(cv.mesh.y[first]);
    bool graded = false;
    for (int k = first; k <= last && !graded; ++k)
        graded = CompositionKey(cv.mesh.y[k]) != uniform || (k < last && CompositionKey(middle[k]) != uniform);
    LayerAbsorption& t = gp.absorptionTables.layer[j];
    if (!graded) {
        for (int k = first; k < last; ++k) gp.alfaMid[k].halves.clear();
        ForgetGradedHalves(t.halves);
        return;
    }
    const CellParameters& cell = *cv.cp->settings.device;
    const LayerParameters& layer = cell.layer[j];
    GradedHalvesKey key;
    key.layer = GradedHalvesLayerKey{t.build, gp.absorptionTables.wavelengthsSet, cv.mesh.x_um[first],
                                     cv.mesh.x_um[last], L, cv.cp->composition_profile[j]};
    KeptGradedHalves kept;
    const int n = last - first;
    std::vector<double> at(2 * n), quarter(2 * n);
    for (int k = first; k < last; ++k) {
        const double x0 = cv.mesh.x_um[k], x1 = cv.mesh.x_um[k + 1];
        at[2 * (k - first)] = x0 + 0.25 * (x1 - x0);
        at[2 * (k - first) + 1] = x0 + 0.75 * (x1 - x0);
    }
    CompositionsWithin(cv, j, first, last, device, at.data(), 2 * n, quarter.data());
    const GradedAbsorptionLaw law{&cv.cp->composition_profile[j], cv.mesh.x_um[first], cv.mesh.x_um[last], &device, &layer.material, layer.composition.law, &t,
                                  gp.wavelengths.data(), nw};
    HalfMeansWork work;
    const long mixed = gp.absorptionTables.spectraMixed;
    for (int k = first; k < last; ++k) {
        MidAbsorption& m = gp.alfaMid[k];
        const std::array<double, 5> y{cv.mesh.y[k], quarter[2 * (k - first)], middle[k], quarter[2 * (k - first) + 1],
                                      cv.mesh.y[k + 1]};
        const std::uint64_t start = CompositionKey(y[0]);
        if (std::all_of(y.begin(), y.end(), [&](double v) { return CompositionKey(v) == start; })) {
            m.halves.clear();
            continue;
        }
        const HalvesSource source{mixed, L, cv.mesh.x[k], cv.mesh.x[k + 1], y};
        key.from = cv.mesh.x_um[k];
        key.to = cv.mesh.x_um[k + 1];
        key.y = y;
        // The layer's last interval ends at the next layer's spectrum: its halves are kept only
        // where a source names that spectrum's numbers.
        const bool endsLayer = k + 1 == last;
        key.end = endsLayer ? gp.alfaSource[k + 1] : AbsorptionRowSource{};
        const bool keyed = !endsLayer || key.end.spectrum != nullptr;
        // An interval of the last mesh (kept by a re-mesh) whose halves were formed from these
        // very numbers.
        if (const AbsorptionRow* known = keyed ? ServedGradedHalves(t.halves, key, 2 * std::size_t(nw)) : nullptr) {
            m.halves = *known;
            m.halvesSource = source;
            KeepGradedHalves(kept, key, m.halves);
            continue;
        }
        // The spectra at the interval's ends and middle, per metre: the middle's is its point's
        // where it has that one's composition.
        const std::vector<double>& a0 = gp.alfa_us[k];
        const std::vector<double>& a1 = gp.alfa_us[k + 1];
        const std::vector<double>& am = spectrum[k] != nullptr ? spectrum[k]->values()
                                        : CompositionKey(middle[k]) == CompositionKey(y[4]) && CompositionKey(middle[k]) != start
                                            ? a1
                                            : a0;
        if (int(a0.size()) < nw || int(a1.size()) < nw || int(am.size()) < nw) {
            m.halves.clear();
            continue;
        }
        std::vector<double> halves(2 * std::size_t(nw));
        if (!lender.halves(j, k, source, endsLayer, halves)) {
            // The quarters' spectra are held with the layer's others: a re-mesh that halves this
            // interval puts the middles of the new ones here.
            const MixedSpectrum* q1 = SpectrumAt(gp, layer, j, y[1], nw, device, lender);
            const MixedSpectrum* q3 = SpectrumAt(gp, layer, j, y[3], nw, device, lender);
            HalfMeanAbsorption(law, cv.mesh.x_um[k], cv.mesh.x_um[k + 1], y.data(), a0.data(), q1->values().data(),
                               am.data(), q3->values().data(), a1.data(), work, halves.data(), halves.data() + nw);
            optics_loops::Scale(halves.data(), 2 * nw, L);
        }
        m.halves = AbsorptionRow(std::move(halves));
        m.halvesSource = source;
        if (keyed) KeepGradedHalves(kept, key, m.halves);
    }
    // As many as the layer's spectra (PruneSpectra): the intervals of a few meshes.
    KeepEarlierGradedHalves(kept, t.halves, 4 * std::size_t(n) + 8);
    t.halves = std::move(kept);
}

// The record's wavelengths in use, as the tables key them.
bool SameWavelengths(const AbsorptionTables& tables, const GenerationParameters& gp, int nw)
{
    const int n = std::min<int>(nw, int(gp.wavelengths.size()));
    return int(tables.wavelengths.size()) == n && std::equal(gp.wavelengths.begin(), gp.wavelengths.begin() + n,
                                                             tables.wavelengths.begin());
}

// Puts on every point k of the mesh that has one the spectrum needed[k], per metre and normalised.
// Every point of one source refers to one pair of rows: a pair is formed only for a source that no
// point of the record refers to yet (on the mesh, or beyond its end from a larger mesh before), so
// a re-mesh, which moves points between layers by their index, or a restore to a smaller or larger
// mesh moves references rather than rows. The same source holds the same numbers.
void PutSpectra(GenerationParameters& gp, const SpectraOfMesh& needed, int N, int nw, double L)
{
    const std::size_t n = std::size_t(nw);
    const auto holds = [&](int k, const AbsorptionRowSource& source) {
        return gp.alfaSource[k] == source && gp.alfa_us[k].size() == n && gp.alfa[k].size() == n;
    };
    RowsBySource rows;
    for (int j = 0; j < MAX_MESH_POINTS; ++j)
        if (holds(j, gp.alfaSource[j])) rows.add(gp.alfaSource[j], gp.alfa_us[j], gp.alfa[j]);
    for (int k = 0; k < N; ++k) {
        if (needed[k] == nullptr) continue;
        const AbsorptionRowSource source = SourceOf(*needed[k], L);
        if (holds(k, source)) continue;
        if (rows.scaled(source) == nullptr) {
            const std::vector<double>& spectrum = needed[k]->values();
            // Copied and scaled where it lies: the row is not first filled with zeros.
            std::vector<double> scaled(spectrum.begin(), spectrum.begin() + nw);
            optics_loops::Scale(scaled.data(), nw, L);
            rows.add(source, std::vector<double>(spectrum.begin(), spectrum.begin() + nw), std::move(scaled));
        }
        gp.alfa_us[k] = *rows.perMetre(source);
        gp.alfa[k] = *rows.scaled(source);
        gp.alfaSource[k] = source;
    }
}

} // namespace

void ForgetAbsorptionTables(GenerationParameters& gp)
{
    AbsorptionTables& tables = gp.absorptionTables;
    tables.device = nullptr;
    tables.wavelengths.clear();
    for (LayerAbsorption& t : tables.layer) t = LayerAbsorption{};
}

int bepaal_alfa(CalculationVariables& cv, GenerationParameters& gp, const GenerationParameters* alike)
{
    const int nw = std::max(gp.numberOfWavelengths, 0);
    if (cv.cp->settings.device == nullptr) {
        VORNAErrorMessage("Error in bepaal_alfa()", "No device is set for the absorption: nothing is computed.");
        return 0;
    }
    const CellParameters& cell = *cv.cp->settings.device;
    const GradingDevice device{&cell, kMetreToMicrometre, nullptr, &cv.cp->gradingFiles};
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    const double L = cv.cp->scales.length;
    int result = 1;

    // Tables of another device are of no use; spectra on other wavelengths neither.
    AbsorptionTables& tables = gp.absorptionTables;
    if (tables.device != &cell) ForgetAbsorptionTables(gp);
    if (!SameWavelengths(tables, gp, nw)) {
        for (LayerAbsorption& t : tables.layer) t.byComposition.clear();
        tables.wavelengths.assign(gp.wavelengths.begin(),
                                  gp.wavelengths.begin() + std::min<int>(nw, int(gp.wavelengths.size())));
        ++tables.wavelengthsSet;
    }
    tables.device = &cell;
    const AbsorptionLender lender(alike, gp, cell, layers, nw);

    // The spectrum of every point first (the second layer's at an interface point), then the rows;
    // and the spectrum at the middle of every interval of a layer, whose rows follow the points'.
    SpectraOfMesh needed{}, neededMiddle{};
    MeshArray middle{};
    for (int j = 0; j < layers; ++j) {
        const LayerParameters& layer = cell.layer[j];

        LayerAbsorption& t = tables.layer[j];
        if (!BuiltFrom(t, layer)) {
            BuildLayerTables(t, layer);
            t.build = ++tables.tablesBuilt;
        }
        // The stage is told on every call that a layer absorbs nothing.
        if (t.nA == 0 || t.nB == 0) result = 0;

        const int first = std::max(cv.mesh.first_point[j], 0);
        const int last = std::min(cv.mesh.last_point[j], N - 1);
        MiddleCompositions(cv, j, first, last, device, middle);
        PruneSpectra(t, cv, middle, first, last);
        const auto spectrumAt = [&](double y) { return SpectrumAt(gp, layer, j, y, nw, device, lender); };
        for (int k = first; k <= last; ++k) {
            gp.lambdaGap[k] = kHcOverQ / cv.mat.Eg_x[k];
            needed[k] = spectrumAt(cv.mesh.y[k]);
        }
        for (int k = first; k < last; ++k) {
            const std::uint64_t key = CompositionKey(middle[k]);
            const bool atPoint = key == CompositionKey(cv.mesh.y[k]) || key == CompositionKey(cv.mesh.y[k + 1]);
            neededMiddle[k] = atPoint ? nullptr : spectrumAt(middle[k]);
        }
    }
    PutSpectra(gp, needed, N, nw, L);
    // Halves are kept by the layers' tables; an interval outside every layer (between the end
    // points of two) has neither halves nor a middle of its own: the mean of its points' serves.
    const RowsBySource middleRows = MiddleRowsHeld(gp, nw);
    std::array<bool, MAX_MESH_POINTS> inLayer{};
    for (int j = 0; j < layers; ++j)
        for (int k = std::max(cv.mesh.first_point[j], 0); k < std::min(cv.mesh.last_point[j], N - 1); ++k)
            inLayer[k] = true;
    for (int k = 0; k + 1 < N; ++k) {
        gp.alfaMid[k].halves.clear();
        if (!inLayer[k]) gp.alfaMid[k] = MidAbsorption{};
    }
    for (int j = 0; j < layers; ++j) {
        const int first = std::max(cv.mesh.first_point[j], 0);
        const int last = std::min(cv.mesh.last_point[j], N - 1);
        PutMiddleSpectra(gp, cv, middle, neededMiddle, middleRows, first, last, nw, L);
        PutHalfMeans(gp, cv, j, first, last, middle, neededMiddle, device, nw, L, lender);
    }
    return result;
}

int CarryAbsorptionToMesh(CalculationVariables& cv, GenerationParameters& gp)
{
    const int nw = std::max(gp.numberOfWavelengths, 0);
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const AbsorptionTables& tables = gp.absorptionTables;
    const CellParameters* cell = cv.cp->settings.device;
    const bool usable = cell != nullptr && tables.device == cell && SameWavelengths(tables, gp, nw);
    const int layers = cell ? std::clamp(cell->numberOfLayers, 0, MAX_LAYERS) : 0;
    const double L = cv.cp->scales.length;
    SpectraOfMesh needed{};
    std::array<bool, MAX_MESH_POINTS> without{};
    for (int j = 0; j < layers; ++j) {
        const LayerAbsorption& t = tables.layer[j];
        const bool current = usable && BuiltFrom(t, cell->layer[j]);
        const int first = std::max(cv.mesh.first_point[j], 0);
        const int last = std::min(cv.mesh.last_point[j], N - 1);
        for (int k = first; k <= last; ++k) {
            gp.lambdaGap[k] = kHcOverQ / cv.mat.Eg_x[k];
            const auto it = current ? t.byComposition.find(CompositionKey(cv.mesh.y[k])) : t.byComposition.end();
            const bool known = it != t.byComposition.end() && int(it->second.values().size()) == nw;
            // A later layer's spectrum at an interface point is the one that stays.
            needed[k] = known ? &it->second : nullptr;
            without[k] = !known;
        }
    }
    PutSpectra(gp, needed, N, nw, L);
    // The points without a spectrum are emptied after the others took what they needed.
    int count = 0;
    for (int k = 0; k < N; ++k) {
        if (!without[k]) continue;
        gp.alfa_us[k].clear();
        gp.alfa[k].clear();
        gp.alfaSource[k] = AbsorptionRowSource{};
        ++count;
    }
    return count;
}

int WriteAbsorptionFile(const std::string& name, const double* w, const double* alphaPerMetre, int n,
                        const std::string& title)
{
    const int handle = OpenFile(name, FileAccess::Write);
    if (handle <= 0) {
        ReportFileNotWritten("Error writing an absorption file", name);
        return -1;
    }
    WriteLine(handle, title);
    WriteLine(handle, "lambda (nm)\talpha (1/m)");
    int lines = 0;
    for (int i = 0; i < n; ++i) {
        if (w[i] >= UNUSED_WAVELENGTH_TEST) continue;
        // Seventeen significant digits read back to the same doubles.
        WriteLine(handle, fmt::format("{:.17g}\t{:.17g}", w[i], alphaPerMetre[i]));
        ++lines;
    }
    if (CloseFile(handle) != 0) {
        ReportFileNotWritten("Error writing an absorption file", name);
        return -1;
    }
    return lines;
}
