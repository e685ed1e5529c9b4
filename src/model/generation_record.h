// The record of one illumination of the device: the settings copied from a working point, the
// probe-light settings of the quantum-efficiency sweep, the spectrum, the contact filters, the
// incoming fluxes, the absorption on the mesh and the photon fluxes and generation rates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "model/limits.h"
#include "model/records.h"
#include "platform/large_arrays.h"

// The allocator of arrays that every calculation writes whole before it reads them: an array grown
// to a larger mesh is not first filled with zeros that are written over at once.
template <typename T>
struct UninitialisedAllocator : std::allocator<T> {
    using value_type = T;
    template <typename U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <typename U>
    UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept
    {
    }
    // An element made without a value is left as the memory holds it; one made from a value is copied.
    template <typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    // A table of a wavelength per mesh point is megabytes, filled fresh on a larger mesh: its room
    // is aligned so that the part in use can be put in huge pages (AdviseHugePages).
    T* allocate(std::size_t n)
    {
        if (n > kLargeArrayBytes / sizeof(T)) return static_cast<T*>(AllocateLargeArray(n * sizeof(T)));
        return std::allocator<T>::allocate(n);
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        if (n > kLargeArrayBytes / sizeof(T)) FreeLargeArray(p);
        else std::allocator<T>::deallocate(p, n);
    }
};
using WrittenWholeArray = std::vector<double, UninitialisedAllocator<double>>;

// The spectrum a mesh point's absorption rows were copied from: the table's spectrum, the number
// of its mixing (MixedSpectrum::mixing, which names its numbers) and the length scale of the
// normalised row. A new mesh copies only the rows whose source changed.
struct AbsorptionRowSource {
    const std::vector<double>* spectrum = nullptr;
    long mixing = -1;
    double lengthScale = 0.0;
    bool operator==(const AbsorptionRowSource&) const = default;
};

// One mesh point's absorption row, one value per wavelength. Points whose rows come from the same
// source refer to one row: a copy of a row refers to the same numbers, so a re-mesh or a restore
// moves references rather than rows. Reading goes through the const members; a writer that wants
// numbers of its own takes them with Edit(), which first copies a row that others refer to, so a
// write never reaches another point's row.
class AbsorptionRow {
public:
    AbsorptionRow() = default;
    AbsorptionRow(std::vector<double> values) : row_(std::make_shared<Numbers>(std::move(values))) {}
    AbsorptionRow(std::initializer_list<double> values) : AbsorptionRow(std::vector<double>(values)) {}

    const std::vector<double>& values() const { return row_ ? row_->values : none_; }
    operator const std::vector<double>&() const { return values(); }
    std::size_t size() const { return values().size(); }
    bool empty() const { return values().empty(); }
    const double* data() const { return values().data(); }
    const double& operator[](std::size_t i) const { return values()[i]; }
    std::vector<double>::const_iterator begin() const { return values().begin(); }
    std::vector<double>::const_iterator end() const { return values().end(); }
    // Whether the two refer to the very same numbers (not merely equal ones).
    bool SharesWith(const AbsorptionRow& other) const { return row_ && row_ == other.row_; }
    // Whether the two hold the very same numbers or are both without a row: a row kept beside
    // something formed from it is never written again (Edit copies it first), so a later row that
    // is the same row holds the same numbers.
    bool SameRowAs(const AbsorptionRow& other) const { return row_ == other.row_; }
    // Whether the point has a row at all (one without reads no values).
    bool HoldsRow() const { return row_ != nullptr; }

    // Of the first n numbers (n at most the row's length): one past the last that is not +0, and
    // whether every one before that is finite and not negative. What the optics read of every
    // point's row on every mesh; kept with the numbers for the n last asked.
    struct Reach {
        int end = 0;
        bool plain = true;
    };
    Reach ReachWithin(int n) const;

    // The numbers of this point alone, to be written (before the row is read again).
    std::vector<double>& Edit()
    {
        if (!row_) row_ = std::make_shared<Numbers>(std::vector<double>{});
        else if (row_.use_count() > 1) row_ = std::make_shared<Numbers>(row_->values);
        row_->reachOf = -1;
        return row_->values;
    }
    void clear() { row_.reset(); }

private:
    struct Numbers {
        explicit Numbers(std::vector<double> v) : values(std::move(v)) {}
        std::vector<double> values;
        int reachOf = -1;   // the n of `reach`; -1: none kept
        Reach reach;
    };
    std::shared_ptr<Numbers> row_;
    std::vector<double> none_;   // what a point without a row reads: no values
};

// What the mean absorption over the halves of a graded layer's intervals is formed from, beside
// the interval's own ends and compositions: the layer's pure tables (the build that made them) and
// the record's wavelengths (the setting of them that stands), the layer's ends (um), the grading of
// its composition and the length scale. The spectra at the interval's points and middle follow from
// its compositions while these stand.
struct GradedHalvesLayerKey {
    long tables = -1;          // AbsorptionTables::tablesBuilt when the layer's tables were built
    long wavelengths = -1;     // AbsorptionTables::wavelengthsSet when the wavelengths were set
    double layerStart = 0.0, layerEnd = 0.0, lengthScale = 0.0;
    Profile composition;
};
// Everything one interval's halves are formed from: the layer's key, the bits of the interval's
// ends (um) and its compositions at 0, 1/4, 1/2, 3/4 and 1 of it. The end of the layer's last
// interval holds the next layer's spectrum, which the layer's tables do not follow: its source
// (which names its numbers) is part of that interval's key, `end` (none for every other interval).
struct GradedHalvesKey {
    GradedHalvesLayerKey layer;
    double from = 0.0, to = 0.0;
    std::array<double, 5> y{};
    AbsorptionRowSource end;
};
// The halves of the last mesh's intervals of a graded layer, kept across re-meshes so that a
// re-mesh takes those of the intervals it keeps and integrates only its new ones: all formed under
// `layer`, each by the bits of its interval's ends with the compositions it was formed at.
struct KeptGradedHalves {
    struct Row {
        std::array<double, 5> y{};
        AbsorptionRowSource end;
        AbsorptionRow halves;
    };
    GradedHalvesLayerKey layer;
    std::map<std::pair<std::uint64_t, std::uint64_t>, Row> byEnds;
};

// A spectrum on the record's wavelengths (per metre) at one composition, with the number of its
// mixing: every spectrum a record mixes takes a number of its own (the record's count of mixings,
// which never goes back), and a spectrum is never mixed again in place, so the number with the
// spectrum's place names these numbers wherever they are held or copied. A row copied
// from them (AbsorptionRowSource) thus serves wherever this spectrum with this number is asked for,
// however many spectra were mixed since.
//
// The numbers are never written once mixed, so tables copied to another record (a QE sweep's total
// light takes the bias light's) refer to the same numbers rather than holding a copy of each
// spectrum: a copy of a record's tables costs no room of its own. Within either record the place
// and number still name the numbers: a spectrum the other mixes after the copy lies elsewhere.
struct MixedSpectrum {
    std::shared_ptr<const std::vector<double>> numbers;
    long mixing = -1;
    // The spectrum's numbers; none before it is mixed.
    const std::vector<double>& values() const { return numbers ? *numbers : kNone; }

private:
    static constexpr std::vector<double> kNone{};
};

// The absorption of one layer as the optics computed it, with what it was computed from. The
// pure materials' tables do not depend on the mesh; the spectrum on the record's wavelengths
// depends on the mesh point only through the composition there, so one spectrum serves every
// point of the same composition (every point of an ungraded layer).
struct LayerAbsorption {
    bool built = false;
    long build = -1;   // AbsorptionTables::tablesBuilt just after these tables were built
    // The inputs: the layer's absorption model, its band-gap profile and composition settings.
    Absorption absorption;
    Profile Eg;
    int compositionLaw = 0;
    int compositionMode = 0;
    // The pure materials' spectra on their own wavelengths, nA and nB entries in use.
    std::vector<double> lambdaA, alphaA, lambdaB, alphaB;
    int nA = 0, nB = 0;
    // The spectrum on the record's wavelengths (per metre) at each composition met, keyed by the
    // bits of the composition.
    std::map<std::uint64_t, MixedSpectrum> byComposition;
    // The mean absorption over the halves of the last mesh's intervals across which the
    // composition changes (MidAbsorption::halves).
    KeptGradedHalves halves;
};

// The absorption tables of a record, kept while their inputs stay: the device they were computed
// for, the record's wavelengths and each layer's inputs. A new calculation starts them afresh
// (so that absorption files are read again); the counters tell how often tables were built and
// spectra mixed, which a re-mesh does not repeat.
struct AbsorptionTables {
    const CellParameters* device = nullptr;
    std::vector<double> wavelengths;
    std::array<LayerAbsorption, MAX_LAYERS> layer;
    long tablesBuilt = 0;
    long spectraMixed = 0;
    long wavelengthsSet = 0;   // counts the settings of `wavelengths`
};

// The absorption at the middle of one interval of a layer, as the layer's grading gives it there
// (times the length scale), with what it was formed beside: the rows of the interval's two points
// and the middle's position (/ L). It serves only an interval between those very rows at that
// position; any other takes the mean of its points' rows.
//
// Where the composition changes across the interval, the absorption bends within it wherever a
// wavelength passes one of a pure table's own: `halves` then holds the mean absorption over each
// half of the interval as the grading gives it along the half (times the length scale; the half
// at its first point's at wavelength a, the other's at the row's length + a), with what it was
// formed from. It serves an interval between the positions it was formed for; elsewhere the
// interval's three values do.
struct HalvesSource {
    long spectraMixed = -1;
    double lengthScale = 0.0, from = 0.0, to = 0.0;   // the interval's ends (/ L)
    std::array<double, 5> y{};                        // compositions at 0, 1/4, 1/2, 3/4 and 1 of it
    bool operator==(const HalvesSource&) const = default;
};
struct MidAbsorption {
    AbsorptionRow row, left, right;
    AbsorptionRowSource source;   // the spectrum the row was copied from (default: a point's row)
    double x = -1.0;
    AbsorptionRow halves;
    HalvesSource halvesSource;
};

// Fluxes kept with the numbers they were formed from. A flux that no light from the far contact
// reaches is h x scale x exp(-depth) x repetitions: a function of its row's entering flux h and
// repetitions, its point's scale and its depth from the entrance alone. A later calculation takes
// a kept flux only where those four numbers are the same bits as the kept ones, so it gets the
// very number the exponential would give, whatever else changed; it never needs to be told that
// something did. The positions only say where on a new mesh to look.
struct FluxMemo {
    int points = 0;   // 0: nothing kept
    int rows = 0;     // depths per point
    std::vector<double> x, scale;                 // per point
    std::vector<unsigned char> kept;              // per row below `rows`: whether its fluxes are kept
    std::vector<double> entering, repeated;       // per row below `rows`
    WrittenWholeArray depth;                      // point j, row a at j * rows + a
    WrittenWholeArray flux;                       // row a, point j at a * points + j
};

// Points first .. first + count - 1 of a mesh whose depths equal, at every row, those of the kept
// points from, from + 1, ...
struct FluxMemoRun {
    int first = 0, count = 0, from = 0;
};

// The losses of the half intervals of a mesh (1 - exp(-the half's optical depth), see
// HalfIntervalLosses) at every wavelength below `rows`, kept with what they are formed from: per
// point its position (/ L) and absorption row, per interval its width and the absorption row at
// its middle (none where the mean of its points' serves). The losses depend on nothing else, and
// a row kept here is never written again, so an interval of a later mesh between the same
// positions, of the same width, with the same rows at its points and middle has the same losses:
// a re-mesh forms only those of its new intervals. Interval k's first half's loss at wavelength a
// is element 2 k rows + a, its second half's 2 k rows + rows + a. Per interval too the row of its
// halves' mean absorption (none where its three values serve). The wavelengths of the rows are
// kept too: another record's interval with the same numbers at a wavelength both have has the
// same losses there.
struct BoxLossMemo {
    int points = 0;   // 0: nothing kept
    int rows = 0;
    std::vector<double> wavelengths;   // nm, of the rows
    std::vector<double> x, width;
    std::vector<AbsorptionRow> point, middle, halves;
    WrittenWholeArray loss;
};

// The working space of a record's flux calculation, kept with the record so that its room is
// taken once and a re-mesh only reuses it. Nothing in it but the kept fluxes and losses outlives one
// calculation: every call forms what it reads here before reading it (the kept losses of the
// half intervals are read only where what they were formed from is the same).
struct OpticsWorkspace {
    // Per point: the absorption of one wavelength, its optical depths from the left and from the
    // right end, the ratio of density scales; and where each run of equal ratios begins, with one
    // past the last run's end.
    std::vector<double> alpha, depthLeft, depthRight, scale;
    std::vector<int> scaleRuns;
    // Per point: the part of one wavelength's flux that came back from the far contact, the flux
    // travelling away from it, the band-to-band absorption (beside sub-gap light), and the
    // photons each box absorbs of that wavelength where the record keeps only their sum.
    std::vector<double> returned, onward, band, boxWork;
    // Per interval, the row of the absorption at its middle that serves it (null: none does; the
    // mean of its points' then) and whether the mean absorption over its halves serves it
    // (MidAbsorption::halves); per point one wavelength's absorption there; and per interval the
    // losses of its two halves at that wavelength.
    std::vector<const double*> middleRow;
    std::vector<unsigned char> halvesServe;
    std::vector<double> pointAlpha, halfLoss;
    // The half intervals' losses of the mesh of a whole-spectrum calculation on prepared depths,
    // kept for the next one; `boxLossesServe` while they are those of the mesh being calculated,
    // whose rows then mark in boxPending that their boxes' photons are to be formed from them.
    BoxLossMemo boxLosses;
    bool boxLossesServe = false;
    std::vector<unsigned char> boxPending;
    // Per wavelength of a group formed together: its beams' factors (BeamFactors), what crosses
    // the device, the beam on its way; and the group's boxes, point k's at wavelength a at
    // k * (the group's size) + a.
    std::vector<double> rowEntering, rowReturned, rowAcross, rowBeam, groupBoxes;
    // Per interval of the present mesh whether its losses are to be formed (1) or are kept ones,
    // and the runs of intervals that take kept ones.
    std::vector<unsigned char> lossFormed;
    std::vector<FluxMemoRun> lossRuns;
    // Without sub-gap light, the optical depths of every wavelength up to the last one some point
    // absorbs, point by point: wavelength a at point k is element k * depthRows + a, from the left
    // end and from the right end. Only the entrance's are formed where no light returns from the
    // far contact (the other end's serve nothing but the repetitions of the round trip, exactly 1
    // then). And per wavelength whether its absorption is zero at every point.
    WrittenWholeArray depthsFromLeft, depthsFromRight;
    int depthRows = 0;
    bool depthsBothEnds = true;
    std::vector<unsigned char> alphaRowZero;
    // The fluxes that the last whole-spectrum calculation on prepared depths formed without light
    // from the far contact, with the numbers each was formed from (see FluxMemo), and the room the
    // next one keeps its own in (the two are then exchanged), which holds until then the fluxes of
    // the calculation before the last.
    FluxMemo memo, fresh;
    // Whether the calculation under way keeps its fluxes in `memo` over the ones it takes from there,
    // each row read before it is written: one back on the mesh of the calculation before the last
    // (a re-mesh that moves the points to and fro between two meshes, a state taken back onto the
    // mesh it was kept on) takes that one's fluxes (the two exchanged first), where the last one's
    // serve only before the first point that moved, and leaves the last one's where they are.
    bool keepInPlace = false;
    // Per point of the present mesh the point of `memo` at its position with its scale (-1: none),
    // and the runs of such points whose depths are the memo's at every row.
    std::vector<int> memoPoint;
    std::vector<FluxMemoRun> memoRuns;
};

// What is known of whole flux and spectral-generation rows without reading them, per wavelength:
// whether every flux of the row is finite and not negative (so that a zero absorption times it is
// +0), and whether every spectral generation of the row is +0. Each holds for the mesh of the
// point count beside it; a row not known so is 0. A spectral-generation row marked +0 is not
// held as numbers: its elements are left as they lie and its readers take it as +0.
struct FluxRowFacts {
    int fluxPoints = -1;
    std::vector<unsigned char> fluxPlain;
    int generationPoints = -1;
    std::vector<unsigned char> generationZero;
    // Whether the photons the boxes absorb are known for every row on the mesh of boxPoints points
    // (formed with the fluxes), and per row whether they are numbers (0: the row absorbs nothing,
    // its elements are left as they lie). With boxRowsKept they are held row by row; else only
    // their sum over the rows is, formed as the rows were.
    int boxPoints = -1;
    std::vector<unsigned char> boxHeld;
    bool boxRowsKept = false;
};

struct GenerationParameters {
    int numberOfWavelengths = 0;
    double intensity = 1.0;
    int illuminationSide = 1;     // +1 through the right contact, -1 through the left
    int cutoffOn = 0;
    double cutoffShort = 200.0;   // nm
    double cutoffLong = 2000.0;   // nm
    int qeMode = 1;               // 0 constant power qePower, 1 constant photon flux qePhotons
    double qePower = 1.0;         // W/m^2
    double qePhotons = 3e22;      // per m^2 per s
    std::vector<double> rightFilter;
    std::vector<double> leftFilter;
    std::vector<double> wavelengths;
    std::vector<double> power;
    std::vector<double> incomingFlux_us;
    std::array<double, MAX_MESH_POINTS> lambdaGap{};
    std::array<double, MAX_MESH_POINTS> totalGeneration{};
    // The generation the continuity rows take: per point, the photons its box absorbs (from the
    // middle of the interval before it to the middle of the one after it) over the box's width,
    // summed over the spectrum. Formed with totalGeneration from the spectrum, for a mesh of
    // boxGenerationPoints points; 0 when not formed (a generation file, a profile carried to a
    // new mesh): the rows then take the rates at the points.
    std::array<double, MAX_MESH_POINTS> boxGeneration{};
    int boxGenerationPoints = 0;
    double idealLightCurrent = 0.0;   // mA/cm2: q times the integral of the generation
    // Wavelength i at mesh point k is element i * N + k, N the mesh points of the calculation.
    WrittenWholeArray flux;
    WrittenWholeArray spectralGeneration;
    // Wavelength i: the photons the box of mesh point k absorbs, at i * N + k (see BoxAbsorption);
    // held only where the record keeps them (keepSpectralBoxRows). Else spectralBoxSum holds,
    // per box, their sum over the wavelengths in order (the rows that absorb nothing left out).
    WrittenWholeArray spectralBoxAbsorption;
    std::array<double, MAX_MESH_POINTS> spectralBoxSum{};
    // Whether the flux calculation keeps every wavelength's row of the boxes' photons: a light
    // whose rows are formed a few at a time and summed anew (a QE sweep's) keeps them; any other
    // keeps only their sum. A light with sub-gap absorption keeps them too, its rows being formed
    // again with the states of the levels.
    bool keepSpectralBoxRows = false;
    // Per mesh point, one value per wavelength (per metre, and times the length scale); empty
    // outside the device's layers. Points of one source refer to one row.
    std::array<AbsorptionRow, MAX_MESH_POINTS> alfa_us;
    std::array<AbsorptionRow, MAX_MESH_POINTS> alfa;
    // Per interval k (from point k to k + 1) of a layer: the absorption at its middle, with which the
    // photons each box absorbs are formed where the absorption changes across an interval.
    std::array<MidAbsorption, MAX_MESH_POINTS> alfaMid;
    // Where each point's rows came from: points with the same source refer to the same rows. A row
    // written other than from a layer's spectrum gets the default source (none known).
    std::array<AbsorptionRowSource, MAX_MESH_POINTS> alfaSource{};
    // What alfa_us and alfa are formed from.
    AbsorptionTables absorptionTables;
    FluxRowFacts rowFacts;
    OpticsWorkspace work;
};

// Empties the record; the eight illumination settings come from the source when given, else
// from the generation defaults of DefaultParameters.
GenerationParameters& InitialiseGenerationParameters(GenerationParameters& record,
                                                     const GenerationParameters* source);
GenerationParameters& FreeGenerationParameters(GenerationParameters& record);
