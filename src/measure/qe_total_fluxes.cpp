// VORNA - one-dimensional thin-film device simulator
#include "measure/qe_total_fluxes.h"

#include <algorithm>
#include <cstring>

#include "model/generation_record.h"
#include "model/samebits.h"
#include "solver/calcvars.h"

// A count of 50 with 40 listed wavelengths gives 40, and a negative count gives 0, so the result
// can index the list.
std::size_t WavelengthCount(const GenerationParameters& g)
{
    return static_cast<std::size_t>(
        std::max(0, std::min<int>(g.numberOfWavelengths, static_cast<int>(g.wavelengths.size()))));
}

// Chooses between a full update and one of single rows, and leaves the choice in full_ and
// changed_. generation() reads both, so it has to be called after this.
void TotalFluxes::bringUpToDate(CalculationVariables& cv, GenerationParameters& total, int fromFile,
                         const GenerationParameters& bias)
{
    const int N = cv.mesh.n_points;
    const std::size_t nw = WavelengthCount(total);
    // The size tests guard the indexing of last_ below and catch a flux array laid out for another
    // number of points or wavelengths.
    const bool sameRows =
        keyHolds(cv, total) && total.flux.size() == nw * static_cast<std::size_t>(N) && last_.size() == nw;
    const bool subgap = cv.cp->settings.subgapLight == 1;
    changed_.clear();
    full_ = !sameRows || subgap || fromFile != 0;
    if (!full_) {
        // The rows whose incoming flux changed; last_ holds what each row is formed of.
        for (std::size_t a = 0; a < nw; ++a) {
            if (total.incomingFlux_us[a] == last_[a]) continue;
            changed_.push_back(static_cast<int>(a));
            // A row that returns to an earlier flux is restored. Otherwise the old row is copied
            // before CalculateFluxesEverywhere forms it again. If row 3 goes from flux B to B + P
            // and back to B, the first change copies the B row and the second puts it back.
            if (!putBack(cv, total, static_cast<int>(a))) {
                copyRow(cv, total, static_cast<int>(a));
                CalculateFluxesEverywhere(cv, total, static_cast<int>(a), 0);
            }
            // Updated last, because copyRow takes last_[a] as the flux the old row was formed
            // with.
            last_[a] = total.incomingFlux_us[a];
        }
        return;
    }
    // Every row is formed anew, so the partial sum kept for CalculateGenerationRows is marked as
    // belonging to no row.
    partial_.row = -1;
    CalculateFluxes(cv, total, fromFile, &bias);
    takeKey(cv, total);
    last_.assign(total.incomingFlux_us.begin(), total.incomingFlux_us.begin() + static_cast<std::ptrdiff_t>(nw));
}

void TotalFluxes::generation(CalculationVariables& cv, GenerationParameters& total)
{
    if (full_) CalculateGeneration(cv, total);
    else CalculateGenerationRows(cv, total, changed_, &partial_);
}

namespace {

// The rows of the record that its rows on the mesh of cv are formed from: the points', and the
// intervals' middles and halves.
template <typename F>
bool EveryRow(const CalculationVariables& cv, const GenerationParameters& total, F&& same)
{
    // N points have N - 1 intervals. Kind 0 is a point's row, 1 a middle and 2 the halves,
    // matching the order of the `kept` arrays in keyHolds and takeKey. The walk stops at the first
    // row for which `same` returns false.
    const int N = cv.mesh.n_points;
    for (int k = 0; k < N; ++k)
        if (!same(0, k, total.alfa[k])) return false;
    for (int k = 0; k + 1 < N; ++k)
        if (!same(1, k, total.alfaMid[k].row) || !same(2, k, total.alfaMid[k].halves)) return false;
    return true;
}

// The same numbers to the bit (memcmp compares the bits, as SameBits does one number).
bool SameNumbers(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.size()) == 0);
}

}  // namespace

bool TotalFluxes::keyHolds(const CalculationVariables& cv, const GenerationParameters& total) const
{
    const TotalRowsKey& k = key_;
    // keyed_ comes first: before the first full update there is no key to compare with.
    if (!keyed_ || !SameMesh(k.mesh, cv.mesh) || !SameBits(k.frontReflection, cv.cp->settings.frontReflection) ||
        k.side != total.illuminationSide || !SameNumbers(k.leftFilter, total.leftFilter) ||
        !SameNumbers(k.rightFilter, total.rightFilter))
        return false;
    for (int L = 0; L < MAX_LAYERS; ++L)
        if (!SameBits(k.density[L], cv.cp->scales.density[L])) return false;
    const std::vector<AbsorptionRow>* kept[] = {&k.point, &k.middle, &k.halves};
    return EveryRow(cv, total, [&](int kind, int i, const AbsorptionRow& row) {
        // The size is tested before the index, since the kept rows were sized for the mesh of the
        // last full update.
        return static_cast<std::size_t>(i) < kept[kind]->size() && (*kept[kind])[i].SameRowAs(row);
    });
}

void TotalFluxes::takeKey(const CalculationVariables& cv, const GenerationParameters& total)
{
    TotalRowsKey& k = key_;
    const int N = cv.mesh.n_points;
    k.mesh = cv.mesh;
    k.frontReflection = cv.cp->settings.frontReflection;
    k.side = total.illuminationSide;
    k.leftFilter = total.leftFilter;
    k.rightFilter = total.rightFilter;
    for (int L = 0; L < MAX_LAYERS; ++L) k.density[L] = cv.cp->scales.density[L];
    // The three lists are sized before EveryRow writes into them by index; the lower bound of 0
    // keeps an empty mesh from asking for a negative size.
    k.point.resize(static_cast<std::size_t>(std::max(N, 0)));
    k.middle.resize(static_cast<std::size_t>(std::max(N - 1, 0)));
    k.halves.resize(k.middle.size());
    std::vector<AbsorptionRow>* kept[] = {&k.point, &k.middle, &k.halves};
    EveryRow(cv, total, [&](int kind, int i, const AbsorptionRow& row) {
        (*kept[kind])[i] = row;
        // Returning true keeps EveryRow going, so the whole key is copied.
        return true;
    });
    keyed_ = true;
    // Copies taken under the old key must not be put back under the new one; row -1 marks a place
    // as empty.
    for (Kept& c : kept_) c.copy.row = -1;
}

bool TotalFluxes::putBack(CalculationVariables& cv, GenerationParameters& total, int a)
{
    for (Kept& k : kept_) {
        // Both the row and the exact flux must match, as a copy of the same wavelength may be of
        // another flux.
        if (k.copy.row != a || !SameBits(k.incoming, total.incomingFlux_us[a])) continue;
        const bool restored = RestoreFluxRow(cv, total, k.copy);
        // The copy is used up and its place is free again. If the restore fails, false makes the
        // caller form the row afresh.
        k.copy.row = -1;
        return restored;
    }
    return false;
}

void TotalFluxes::copyRow(CalculationVariables& cv, const GenerationParameters& total, int a)
{
    // The place named by next_ is the fallback when no place is empty or already holds row a. The
    // loop does not stop at a match, so the later of two matches is taken.
    Kept* room = &kept_[next_];
    for (Kept& k : kept_)
        if (k.copy.row == a || k.copy.row < 0) room = &k;
    // The turn passes on only when the place named by next_ was used: with next_ = 0, filling
    // place 0 makes it 1, while filling place 1 leaves it at 0.
    if (room == &kept_[next_]) next_ = (next_ + 1) % kept_.size();
    room->incoming = last_[static_cast<std::size_t>(a)];
    CopyFluxRow(cv, total, a, room->copy);
}
