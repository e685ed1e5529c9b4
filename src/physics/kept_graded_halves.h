// VORNA - one-dimensional thin-film device simulator
#pragma once

// The halves of a graded layer's intervals kept from mesh to mesh (KeptGradedHalves): what a kept
// row was formed from (GradedHalvesKey), whether it may serve an interval of the present mesh, and
// the one place that empties them. Integrating an interval's halves along the grading costs far
// more than the rest of the absorption on a mesh; a re-mesh keeps most intervals.

#include <cstddef>

#include "model/generation_record.h"

// The kept row whose numbers forming the interval of `key` again would give: one formed under the
// same layer key, between the same ends and at the same compositions (all to the bit), of `rows`
// numbers (two halves of every wavelength); null where none may serve, or `key` is the layer's
// last interval's.
const AbsorptionRow* ServedGradedHalves(const KeptGradedHalves& kept, const GradedHalvesKey& key, std::size_t rows);

// Keeps `halves`, formed from `key`, in `next`, the kept rows of the mesh being formed (under
// key.layer): the last interval of a layer is not kept.
void KeepGradedHalves(KeptGradedHalves& next, const GradedHalvesKey& key, const AbsorptionRow& halves);

// Empties the kept rows: a layer whose composition no longer changes across any interval keeps none.
void ForgetGradedHalves(KeptGradedHalves& kept);
