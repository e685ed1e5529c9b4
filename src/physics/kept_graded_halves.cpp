// VORNA - one-dimensional thin-film device simulator
#include "physics/kept_graded_halves.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#include "model/samebits.h"

namespace {

// Ends are looked up by their bits, so 0.0 and -0.0 are different ends.
std::pair<std::uint64_t, std::uint64_t> EndsOf(const GradedHalvesKey& key)
{
    return {std::bit_cast<std::uint64_t>(key.from), std::bit_cast<std::uint64_t>(key.to)};
}

bool SameLayerKey(const GradedHalvesLayerKey& a, const GradedHalvesLayerKey& b)
{
    return a.tables == b.tables && a.wavelengths == b.wavelengths && SameBits(a.layerStart, b.layerStart) &&
           SameBits(a.layerEnd, b.layerEnd) && SameBits(a.lengthScale, b.lengthScale) &&
           a.composition == b.composition;
}

}  // namespace

const AbsorptionRow* ServedGradedHalves(const KeptGradedHalves& kept, const GradedHalvesKey& key, std::size_t rows)
{
    if (!SameLayerKey(kept.layer, key.layer)) return nullptr;
    const auto it = kept.byEnds.find(EndsOf(key));
    if (it == kept.byEnds.end() || it->second.halves.size() != rows || !(it->second.end == key.end)) return nullptr;
    const std::array<double, 5>& y = it->second.y;
    if (!std::equal(y.begin(), y.end(), key.y.begin(), [](double p, double q) { return SameBits(p, q); }))
        return nullptr;
    // The row stays owned by its map entry; the pointer is good only until that entry is cleared.
    return &it->second.halves;
}

void KeepGradedHalves(KeptGradedHalves& next, const GradedHalvesKey& key, const AbsorptionRow& halves)
{
    // The first row sets the layer key; later rows are not checked against it, so all must share
    // one.
    if (next.byEnds.empty()) next.layer = key.layer;
    next.byEnds[EndsOf(key)] = {key.y, key.end, halves};
}

void KeepEarlierGradedHalves(KeptGradedHalves& next, KeptGradedHalves& earlier, std::size_t most)
{
    if (next.byEnds.empty() || !SameLayerKey(next.layer, earlier.layer)) return;
    // Ends held by both count twice: with `most` 100, 60 and 50 rows are refused even if 20
    // coincide.
    if (next.byEnds.size() + earlier.byEnds.size() > most) return;
    // Moves the entries without copying; where both hold the same ends, the row in `next` stays
    // and the older remains in `earlier`.
    next.byEnds.merge(earlier.byEnds);
}

void ForgetGradedHalves(KeptGradedHalves& kept)
{
    kept.byEnds.clear();
    kept.layer = GradedHalvesLayerKey{};
}
