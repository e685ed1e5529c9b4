// VORNA - one-dimensional thin-film device simulator
#pragma once

// A record's optical rows: the photon flux of each wavelength at every mesh point, with the
// photons each box absorbs. Below them, in namespace optics_rows, the small rules that the files
// forming the rows (optics_rows.cpp), their kept losses (kept_losses.cpp) and the generation
// (generation.cpp) share: the mesh's points and layers, how a row's arrays are sized and read, and
// what the record holds of the boxes' photons.

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "model/calcrecords.h"
#include "model/generation_record.h"
#include "model/limits.h"
#include "model/records.h"
#include "platform/large_arrays.h"

// Mode 0: the light of a working point (intensity and cut-off apply); mode 1: the
// probe light of the quantum-efficiency sweep; any other mode: no light.
void CalculateIncomingFluxes(CalculationVariables& cv, GenerationParameters& gp, double factor, int mode);

// Fills every row of flux; with fromFile = 1 the rows are zero. `alike`, where given, is another
// record on the same device (the bias light beside a probe's total light, say): the half
// intervals' losses it keeps serve this record's at the wavelengths both have, where they were
// formed from the same numbers, rather than being formed again.
void CalculateFluxes(CalculationVariables& cv, GenerationParameters& gp, int fromFile,
                     const GenerationParameters* alike = nullptr);

// The record holds no spectral rows (its light comes from a generation file): no fluxes, no
// spectral generation, nothing known of either. Readers of the fluxes take a missing row as no
// light; a later spectral calculation sizes them again.
void ForgetSpectralRows(GenerationParameters& gp);

// Row a of flux: the photon flux of wavelength index a at every mesh point, with
// the band-to-band absorption, the sub-gap absorption of defect levels (when
// IPV_Mode is 1) and the reflection at the far contact.
void CalculateFluxesEverywhere(CalculationVariables& cv, GenerationParameters& gp, int a, int mode);
// One wavelength's row as CalculateFluxesEverywhere leaves it on a mesh (its fluxes, the photons
// its boxes absorb and what is known of both), copied to be put back: a caller that forms a row
// again for another incoming flux, and later for the one it had, may put the copy back instead,
// which holds the numbers forming it again would give (the same mesh, absorption and incoming flux
// as when it was copied: the caller knows that).
struct FluxRowCopy {
    int row = -1;      // -1: nothing held
    int points = 0;    // of a mesh of this many points
    std::vector<double> flux, box;
    unsigned char plain = 0, boxHeld = 0;
};
// Copies row a of the record on the mesh of cv; holds nothing (false) where the record does not
// hold that row whole (the boxes' photons only summed over the rows, or rows of another mesh).
bool CopyFluxRow(const CalculationVariables& cv, const GenerationParameters& gp, int a, FluxRowCopy& copy);
// Puts the copy back as its row of the record; false (nothing written) where the record cannot
// take it whole: then the row is to be formed.
bool RestoreFluxRow(const CalculationVariables& cv, GenerationParameters& gp, const FluxRowCopy& copy);

namespace optics_rows {

inline int MeshPoints(const CalculationVariables& cv) { return std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS); }

inline int Layers(const CalculationVariables& cv)
{
    const CalculationParameters& cp = *cv.cp;
    return std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
}

// Visits every mesh point of every layer as (layer, point); interface points are
// visited once for each of their two layers.
template <typename F>
inline void ForEachLayerPoint(const CalculationVariables& cv, F&& visit)
{
    const int N = MeshPoints(cv);
    for (int L = 0; L < Layers(cv); ++L)
        for (int k = std::max(cv.mesh.first_point[L], 0); k <= cv.mesh.last_point[L] && k < N; ++k)
            visit(L, k);
}

inline double DensityScale(const CalculationVariables& cv, int L)
{
    const double s = cv.cp->scales.density[std::clamp(L, 0, MAX_LAYERS - 1)];
    return s > 0.0 ? s : 1.0;
}

// Whether a cross-section array, put onto the spectrum, covers wavelength index a.
inline bool Covers(const OpticalCaptureProperties* p, int a)
{
    if (p == nullptr) return false;
    const int i = a - p->startIndex;
    return i >= 0 && i < p->numberOfPoints && i < static_cast<int>(p->sigmas.size());
}

inline double At(const std::vector<double>& v, int i, double otherwise)
{
    return (i >= 0 && i < static_cast<int>(v.size())) ? v[i] : otherwise;
}

// Sizes v to `rows` rows of `points` points: the new elements of a std::vector are +0, those of a
// WrittenWholeArray are left unset, to be written. Its room is taken once, for the largest mesh: a
// re-mesh then never moves the array nor touches fresh memory again, and the pages of a mesh the
// calculation never reaches are never touched at all. The part in use of a large one is put in huge
// pages, so that writing it fresh takes few page faults.
template <typename Array>
inline void ResizeToWrite(Array& v, size_t rows, size_t points)
{
    const size_t n = rows * points;
    const size_t before = v.size();
    if (v.capacity() < n) v.reserve(std::max(n, rows * static_cast<size_t>(MAX_MESH_POINTS)));
    v.resize(n);
    // Asked again only as the part in use grows: the pages asked for before stay asked for.
    if (n > before && n * sizeof(v[0]) > kLargeArrayBytes) AdviseHugePages(v.data(), n * sizeof(v[0]));
}

// Makes v hold at least `rows` rows of `points` points; what it held is kept.
template <typename Array>
inline void GrowTo(Array& v, size_t rows, size_t points)
{
    if (v.size() < rows * points) ResizeToWrite(v, rows, points);
}

// Sets the n doubles from p to +0 (all bits zero).
inline void SetPlusZero(double* p, size_t n)
{
    if (n > 0) std::memset(p, 0, sizeof(double) * n);
}

inline bool IsPlusZero(double v) { return std::bit_cast<std::uint64_t>(v) == 0; }

// Whether point k of a layer holds a copy of the absorption row of point k - 1: the points of an
// ungraded layer hold copies of one spectrum.
inline bool CopyOfRowBefore(const GenerationParameters& gp, const std::array<bool, MAX_MESH_POINTS>& inLayer, int k)
{
    return k > 0 && inLayer[k] && inLayer[k - 1] && gp.alfaSource[k].spectrum != nullptr &&
           gp.alfaSource[k] == gp.alfaSource[k - 1] && gp.alfa[k].size() == gp.alfa[k - 1].size();
}

// Per point of the mesh of cv, one past its last absorption that is not +0 (0 outside every
// layer); returns the largest, from which on no point absorbs. With plain given, it tells whether
// every absorption before those ends is finite and not negative.
int AbsorptionEnds(const CalculationVariables& cv, const GenerationParameters& gp, int nw,
                   const std::array<bool, MAX_MESH_POINTS>& inLayer, std::array<int, MAX_MESH_POINTS>& ends,
                   bool* plain = nullptr);

// The width of point k's box: half of each interval beside it.
inline double BoxWidth(const CalculationVariables& cv, int k)
{
    const int N = MeshPoints(cv);
    const double* h = cv.mesh.h.data();
    return 0.5 * ((k > 0 ? h[k - 1] : 0.0) + (k + 1 < N ? h[k] : 0.0));
}

// Whether the record holds the boxes' absorption of every wavelength on the mesh of cv, row by
// row or summed.
inline bool BoxRowsHeld(const CalculationVariables& cv, const GenerationParameters& gp)
{
    const int N = MeshPoints(cv);
    const size_t nw = static_cast<size_t>(std::max(gp.numberOfWavelengths, 0));
    const FluxRowFacts& facts = gp.rowFacts;
    return N > 0 && facts.boxPoints == N && facts.boxHeld.size() == nw &&
           (!facts.boxRowsKept || gp.spectralBoxAbsorption.size() >= nw * static_cast<size_t>(N));
}

// Whether a calculation of every row keeps each row of the boxes' photons: where rows are formed
// again a few at a time (CalculateFluxesEverywhere) and summed anew.
inline bool KeepsBoxRows(const CalculationVariables& cv, const GenerationParameters& gp)
{
    return gp.keepSpectralBoxRows || cv.cp->settings.subgapLight == 1;
}

// The record's box generation from every box's photons summed over the spectrum; a box of no
// width takes the rate at its point.
inline void BoxGenerationFromSums(const CalculationVariables& cv, GenerationParameters& gp, const double* sums)
{
    const int N = MeshPoints(cv);
    for (int k = 0; k < N; ++k) {
        const double width = BoxWidth(cv, k);
        gp.boxGeneration[k] = width > 0.0 ? sums[k] / width : gp.totalGeneration[k];
    }
    gp.boxGenerationPoints = N;
}

}  // namespace optics_rows
