// VORNA - one-dimensional thin-film device simulator
#pragma once

// The halves of a graded layer's intervals kept from mesh to mesh (KeptGradedHalves): what a kept
// row was formed from (GradedHalvesKey), whether it may serve an interval of the present mesh, and
// the one place that empties them. Integrating an interval's halves along the grading costs far
// more than the rest of the absorption on a mesh; a re-mesh keeps most intervals.

#include <cstddef>

#include "model/generation_record.h"

// The kept row whose numbers forming the interval of `key` again would give: one formed under the
// same layer key, between the same ends, at the same compositions (all to the bit) and with the
// same spectrum at the end of a layer's last interval, of `rows` numbers (two halves of every
// wavelength); null where none may serve.
const AbsorptionRow* ServedGradedHalves(const KeptGradedHalves& kept, const GradedHalvesKey& key, std::size_t rows);

// Keeps `halves`, formed from `key`, in `next`, the kept rows of the mesh being formed (under
// key.layer).
void KeepGradedHalves(KeptGradedHalves& next, const GradedHalvesKey& key, const AbsorptionRow& halves);

// Adds to `next` (the kept rows of the mesh just formed) those of `earlier` (the meshes' before)
// between ends it holds none between, where both were kept under one layer key and together they
// are no more than `most` rows: a re-mesh that takes points out and puts them back, or a return to
// an earlier mesh, then finds the rows formed there. Else `next` keeps only its own.
void KeepEarlierGradedHalves(KeptGradedHalves& next, KeptGradedHalves& earlier, std::size_t most);

// Empties the kept rows: a layer whose composition no longer changes across any interval keeps none.
void ForgetGradedHalves(KeptGradedHalves& kept);
