// VORNA - one-dimensional thin-film device simulator
#pragma once

// The losses of the half intervals that a whole-spectrum calculation keeps for the next one
// (OpticsWorkspace::boxLosses): what an interval's losses are formed from (IntervalLossKey), the
// one rule by which kept losses serve an interval of the present mesh, and the preparation of a
// mesh's losses, which takes the kept ones where they serve. The kept losses are replaced whole by
// each preparation and emptied only with the record's workspace.

#include "model/calcrecords.h"
#include "model/generation_record.h"
#include "model/samebits.h"

// Everything the losses of one interval's two halves are formed from: its ends (/ L) and its
// width, the absorption rows at its points, and the rows at its middle and of its halves' means
// where those serve it (null: none does). Rows count as the very rows: a kept row is never written
// again, so the same row holds the same numbers.
struct IntervalLossKey {
    double from = 0.0, to = 0.0, width = 0.0;
    const AbsorptionRow* left = nullptr;
    const AbsorptionRow* right = nullptr;
    const AbsorptionRow* middle = nullptr;
    const AbsorptionRow* halves = nullptr;
};

// The key of interval k of the mesh of cv, with the middles w holds for it (PrepareMiddles).
inline IntervalLossKey IntervalLossKeyOf(const CalculationVariables& cv, const GenerationParameters& gp,
                                  const OpticsWorkspace& w, int k)
{
    const MidAbsorption& m = gp.alfaMid[k];
    return {cv.mesh.x[k],
            cv.mesh.x[k + 1],
            cv.mesh.h[k],
            &gp.alfa[k],
            &gp.alfa[k + 1],
            w.middleRow[k] != nullptr ? &m.row : nullptr,
            w.halvesServe[k] ? &m.halves : nullptr};
}

// Whether kept interval j lies between the ends of `key` and has its width (to the bit): where
// another record's kept losses are looked for too.
inline bool KeptIntervalBetween(const BoxLossMemo& m, int j, const IntervalLossKey& key)
{
    return j >= 0 && j + 1 < m.points && SameBits(m.x[j], key.from) && SameBits(m.x[j + 1], key.to) &&
           SameBits(m.width[j], key.width);
}

// Whether the kept losses of interval j serve the interval of `key`: formed from the very same
// numbers. Positions are compared as bits, which the losses are formed from: where only == would
// hold (+0 and -0), the losses are formed again, to the same numbers.
inline bool KeptLossesServe(const BoxLossMemo& m, int j, const IntervalLossKey& key)
{
    // A row the key does not name serves only where none was kept either.
    const auto same = [](const AbsorptionRow& kept, const AbsorptionRow* row) {
        return row != nullptr ? kept.SameRowAs(*row) : !kept.HoldsRow();
    };
    return KeptIntervalBetween(m, j, key) && m.point[j].SameRowAs(*key.left) && m.point[j + 1].SameRowAs(*key.right) &&
           same(m.middle[j], key.middle) && same(m.halves[j], key.halves);
}

// Whether the kept losses are those of every interval of the mesh of cv (KeptLossesServe of each):
// a row formed again on that mesh (a QE probe's) reads them.
bool KeptLossesServeMesh(const CalculationVariables& cv, const GenerationParameters& gp, const OpticsWorkspace& w);

// The losses of the half intervals of the mesh of cv at every wavelength below the prepared
// depths' rows, into the kept losses: an interval the kept ones serve takes them (moved to its
// place in the table), one that another record's kept ones serve (`alike`, may be null) takes
// theirs at the wavelengths both have, any other has them formed; the table then holds this
// mesh's, with what they are formed from, and serves the calculation's rows.
void PrepareBoxLosses(const CalculationVariables& cv, const GenerationParameters& gp, OpticsWorkspace& w,
                      const BoxLossMemo* alike);
