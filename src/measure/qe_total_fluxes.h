// VORNA - one-dimensional thin-film device simulator
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "model/limits.h"
#include "model/calcrecords.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"

struct CalculationVariables;
struct GenerationParameters;

// The wavelengths a record holds: its count, within what its wavelength list holds.
std::size_t WavelengthCount(const GenerationParameters& g);

// Everything the total record's rows are formed from but each row's own incoming flux: the mesh,
// the absorption rows of its points and the rows at its intervals' middles and of their halves'
// means (the very rows: a row is never written again once formed), both contacts' filters, the
// front reflectance, the side the light enters and the layers' density scales.
struct TotalRowsKey {
    Mesh mesh;
    std::vector<AbsorptionRow> point, middle, halves;
    std::vector<double> leftFilter, rightFilter;
    double frontReflection = 0.0;
    int side = 0;
    std::array<double, MAX_LAYERS> density{};
};

// The fluxes of the total record. Without sub-gap light each wavelength's row depends only on its
// own incoming flux and what TotalRowsKey names, so only the rows whose incoming flux changed
// since the last call are formed again (all of them after any change of the key); with sub-gap light
// the rows depend on the state as well and all are formed. A row formed again is copied first,
// with the incoming flux it was of: the probe moves on to the next wavelength and its row returns
// to the bias light alone, whose numbers the copy holds (the same mesh, absorption and incoming
// flux), so it is put back rather than formed a second time. A calculation of every row takes the
// half intervals' losses the bias light keeps, at the wavelengths the two share.
// The generation of the total record is formed the same way: in full after a full update of the
// fluxes, else only the changed rows (the totals are summed again from every row, to the bit as
// a full pass sums them).
class TotalFluxes {
public:
    // The rows of `total` brought up to its incoming fluxes on the mesh of cv; `bias` lends the
    // half intervals' losses it keeps to a calculation of every row.
    void bringUpToDate(CalculationVariables& cv, GenerationParameters& total, int fromFile,
                       const GenerationParameters& bias);

    // A sweep up the spectrum changes rows further along each time: the sum of the rows before the
    // last changed row is kept for the next update, which changes no row before it.
    void generation(CalculationVariables& cv, GenerationParameters& total);

private:
    // Whether the rows held were formed under what the record and cv hold now (the key of the
    // last full update, to the bit): the one test of whether a held row, or a copy of one, serves.
    bool keyHolds(const CalculationVariables& cv, const GenerationParameters& total) const;
    // The key of cv and the record now, taken by a full update; the copies of before are dropped
    // (the one place that empties them).
    void takeKey(const CalculationVariables& cv, const GenerationParameters& total);

    // A copy of a row as it was before it was formed again, with the incoming flux it is of.
    struct Kept {
        FluxRowCopy copy;
        double incoming = 0.0;
    };

    // Row a takes back a copy of the incoming flux it has now, to the bit.
    bool putBack(CalculationVariables& cv, GenerationParameters& total, int a);
    // Row a as it stands, of the incoming flux of the last call: in the room of an earlier copy of
    // it, else of the copy held longest.
    void copyRow(CalculationVariables& cv, const GenerationParameters& total, int a);

    TotalRowsKey key_;   // of the last full update
    bool keyed_ = false;
    std::vector<double> last_;
    // Two copies: the probe's row leaves the bias light's copy while the one it had before is
    // put back.
    std::array<Kept, 2> kept_;
    std::size_t next_ = 0;
    std::vector<int> changed_;
    bool full_ = true;
    GenerationPartialSum partial_;
};
