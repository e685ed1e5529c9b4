/*
 * Builds the optical cross-section tables of bulk defect levels and moves a table onto the
 * wavelengths of a spectrum. Building empties the whole output first, then copies each enabled
 * record into its table and fills that table in place, from a formula or a file. Interpolation
 * overwrites its table with spectrum points, so the source points are gone afterwards and another
 * spectrum needs a freshly built table.
 */
#include "physics/optcapture.h"

#include <algorithm>
#include <cmath>

#include "model/datafiles.h"
#include "model/filekinds.h"
#include "model/interpolation.h"
#include "model/physical_constants.h"
#include "model/workpoint.h"
#include "physics/absorption_model.h"
#include "physics/generation.h"

namespace {
constexpr int kModelPoints = 50;
constexpr double kModelPrefactor = 9.3e-21; // m^2 eV
}

bool ReadOpticalCaptureParametersFromFile(OpticalCaptureProperties& record)
{
    // Without a file name the count is 0 and the empty table is a success; a named file without
    // lines leaves the same empty table but returns false.
    int count = record.filename.empty() ? 0 : tel_lijnen_in_file(record.filename, FILEKIND_OPTCAPT);
    if (count < 0) count = 0;
    AllocateOpticalCaptureProperties(record, count);
    if (count == 0) return record.filename.empty();
    const int read = lees_file(record.filename, record.wavelengths.data(), record.sigmas.data(), FILEKIND_OPTCAPT, count);
    AllocateOpticalCaptureProperties(record, std::max(read, 0));
    return read > 0;
}

void ReadOpticalCaptureParametersFromModel(double Eth, OpticalCaptureProperties& record)
{
    const double lambdaMin = kHcOverQ / record.Emax;
    const double lambdaT = kHcOverQ / Eth;
    // Eth is tested by itself because at 0 lambdaT is infinite and would pass the comparison.
    const int count = (Eth > 0.0 && lambdaT >= lambdaMin) ? kModelPoints : 0;
    AllocateOpticalCaptureProperties(record, count);
    if (count == 0) return;
    const double prefactor =
        kModelPrefactor * record.EeffRatio * record.EeffRatio / (record.n * record.mRatio * Eth);
    for (int i = 0; i < kModelPoints; ++i) {
        const double lambda = (lambdaMin * (kModelPoints - 1 - i) + lambdaT * i) / (kModelPoints - 1);
        // Rounding can put the last point just below the threshold; without the floor of 1, pow
        // would raise a negative number to 1.5 and give NaN.
        const double x = std::max(kHcOverQ / lambda / Eth, 1.0);
        record.wavelengths[i] = lambda;
        // Zero at the threshold (x = 1) and largest at twice its energy, where x = 2 gives 1/8 of
        // the prefactor.
        record.sigmas[i] = prefactor * std::pow(x - 1.0, 1.5) / (x * x * x);
    }
}

bool ReadOpticalCaptureParameters(const InputParameters& set1, double T, int subgapLight, OpticalCaptureTables& out)
{
    bool read = true;
    for (auto& layer : out)
        for (auto& defect : layer)
            for (LevelOpticalCapture& level : defect) {
                FreeOpticalCaptureProperties(level.electrons);
                FreeOpticalCaptureProperties(level.holes);
            }
    if (subgapLight != 1) return true;
    const CellParameters& cell = set1.cellParas;
    for (int L = 0; L < std::clamp(cell.numberOfLayers, 0, MAX_LAYERS); ++L) {
        const LayerParameters& layer = cell.layer[L];
        const double Eg = layer.material.Eg.left;
        const double Nc = layer.material.Nc.left, Nv = layer.material.Nv.left;
        for (int d = 0; d < std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS); ++d) {
            for (int lev = 0; lev < MAX_DEFECT_LEVELS; ++lev) {
                const BulkRecombinationParameters& level = layer.srh[d][lev];
                // With Eg = 1.2 and Et = 0.3, reference 2 gives Eth = 0.9, and the hole record
                // below takes the rest of the gap, 0.3.
                double Eth = level.energy.Et;
                if (level.energy.energyReference == 1)
                    Eth = 0.5 * Eg + 0.5 * kThermalEnergy300 * (T / 300.0) * std::log(Nv / Nc) + level.energy.Et;
                else if (level.energy.energyReference == 2)
                    Eth = Eg - level.energy.Et;
                // The table takes the record's settings (file, model constants) and then its own
                // wavelengths and cross sections.
                auto fill = [&read](const OpticalCaptureProperties& record, double threshold,
                                    OpticalCaptureProperties& table) {
                    if (record.enabled != 1) return;
                    // The copy must come first: both fillers read their inputs (Emax, the file
                    // name) from the table itself.
                    CopyOpticalCaptureProperties(table, record);
                    if (record.fromModel == 1) ReadOpticalCaptureParametersFromModel(threshold, table);
                    else if (!ReadOpticalCaptureParametersFromFile(table)) read = false;
                };
                fill(level.optCaptElectrons, Eth, out[L][d][lev].electrons);
                fill(level.optCaptHoles, Eg - Eth, out[L][d][lev].holes);
            }
        }
    }
    return read;
}

void InterpolateOpticalCaptureProperties(OpticalCaptureProperties& record, const double* w, int count)
{
    if (record.numberOfPoints <= 0) {
        FreeOpticalCaptureProperties(record);
        return;
    }
    // A copy, because the record's own arrays are resized and overwritten below while the
    // interpolation still reads the old points.
    const OpticalCaptureProperties table = record;
    const int m = std::min<int>({table.numberOfPoints, static_cast<int>(table.wavelengths.size()),
                                 static_cast<int>(table.sigmas.size())});
    if (m <= 0) {
        FreeOpticalCaptureProperties(record);
        return;
    }
    const double lo = table.wavelengths[0], hi = table.wavelengths[m - 1];
    int kept = 0;
    // Nothing is extrapolated: a table from 400 to 900 keeps 500 and 700 of the spectrum 300, 500,
    // 700, 1000, and startIndex becomes 1. The filling loop repeats this test, so it writes
    // exactly the number of points allocated.
    for (int i = 0; i < count; ++i)
        if (w[i] >= lo && w[i] <= hi) ++kept;
    AllocateOpticalCaptureProperties(record, kept);
    int j = 0;
    std::string remark;
    for (int i = 0; i < count; ++i) {
        if (!(w[i] >= lo && w[i] <= hi)) continue;
        record.wavelengths[j] = w[i];
        double v = 0.0;
        LogInterp(table.wavelengths.data(), table.sigmas.data(), m, w[i], v, remark);
        record.sigmas[j] = v;
        ++j;
    }
    // Stays 0 when nothing was kept, so 0 alone does not show that the table starts with the
    // spectrum.
    record.startIndex = 0;
    if (kept > 0)
        for (int s = 0; s < count; ++s)
            if (w[s] == record.wavelengths[0]) {
                record.startIndex = s;
                break;
            }
}
