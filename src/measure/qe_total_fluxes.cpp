// VORNA - one-dimensional thin-film device simulator
#include "measure/qe_total_fluxes.h"

#include <algorithm>
#include <cstring>

#include "model/generation_record.h"
#include "model/samebits.h"
#include "solver/calcvars.h"

std::size_t WavelengthCount(const GenerationParameters& g)
{
    return static_cast<std::size_t>(
        std::max(0, std::min<int>(g.numberOfWavelengths, static_cast<int>(g.wavelengths.size()))));
}

void TotalFluxes::bringUpToDate(CalculationVariables& cv, GenerationParameters& total, int fromFile,
                         const GenerationParameters& bias)
{
    const int N = cv.mesh.n_points;
    const std::size_t nw = WavelengthCount(total);
    const bool sameMesh =
        SameMesh(mesh_, cv.mesh) && total.flux.size() == nw * static_cast<std::size_t>(N) && last_.size() == nw;
    const bool subgap = cv.cp->settings.subgapLight == 1;
    changed_.clear();
    full_ = !sameMesh || subgap || fromFile != 0;
    if (!full_) {
        // The rows whose incoming flux changed; last_ holds what each row is formed of.
        for (std::size_t a = 0; a < nw; ++a) {
            if (total.incomingFlux_us[a] == last_[a]) continue;
            changed_.push_back(static_cast<int>(a));
            if (!putBack(cv, total, static_cast<int>(a))) {
                copyRow(cv, total, static_cast<int>(a));
                CalculateFluxesEverywhere(cv, total, static_cast<int>(a), 0);
            }
            last_[a] = total.incomingFlux_us[a];
        }
        return;
    }
    partial_.row = -1;
    for (Kept& k : kept_) k.copy.row = -1;
    CalculateFluxes(cv, total, fromFile, &bias);
    mesh_ = cv.mesh;
    last_.assign(total.incomingFlux_us.begin(), total.incomingFlux_us.begin() + static_cast<std::ptrdiff_t>(nw));
}

void TotalFluxes::generation(CalculationVariables& cv, GenerationParameters& total)
{
    if (full_) CalculateGeneration(cv, total);
    else CalculateGenerationRows(cv, total, changed_, &partial_);
}

bool TotalFluxes::putBack(CalculationVariables& cv, GenerationParameters& total, int a)
{
    for (Kept& k : kept_) {
        if (k.copy.row != a || !SameBits(k.incoming, total.incomingFlux_us[a])) continue;
        const bool restored = RestoreFluxRow(cv, total, k.copy);
        k.copy.row = -1;
        return restored;
    }
    return false;
}

void TotalFluxes::copyRow(CalculationVariables& cv, const GenerationParameters& total, int a)
{
    Kept* room = &kept_[next_];
    for (Kept& k : kept_)
        if (k.copy.row == a || k.copy.row < 0) room = &k;
    if (room == &kept_[next_]) next_ = (next_ + 1) % kept_.size();
    room->incoming = last_[static_cast<std::size_t>(a)];
    CopyFluxRow(cv, total, a, room->copy);
}
