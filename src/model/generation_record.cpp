/*
 * Finds how far an absorption row reaches and returns an illumination record to its starting
 * state. The reach is stored beside the shared numbers, so points that refer to one row share one
 * scan until Edit discards it. Initialising empties the flux and spectrum vectors but keeps their
 * room for the next calculation. Freeing gives that room back first, then runs the same
 * initialisation with the defaults.
 */
#include "model/generation_record.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "model/parameters.h"
#include "model/globals.h"

AbsorptionRow::Reach AbsorptionRow::ReachWithin(int n) const
{
    if (!row_) return {};
    n = std::clamp(n, 0, static_cast<int>(row_->values.size()));
    // Edit sets reachOf to -1, which a clamped n can't equal, so an edited row is scanned afresh.
    // One n is kept at a time: alternating between two lengths rescans on each call.
    if (row_->reachOf == n) return row_->reach;
    const std::vector<double>& v = row_->values;
    Reach r;
    // For {2, 0, 5, 0} and n = 4 the end becomes 3: the inner zero stays. The test is on bits, so
    // a trailing -0 also stops the trimming.
    r.end = n;
    while (r.end > 0 && std::bit_cast<std::uint64_t>(v[r.end - 1]) == 0) --r.end;
    // NaN fails the first comparison and infinity the second; -0 passes both.
    for (int a = 0; a < r.end && r.plain; ++a) r.plain = v[a] >= 0.0 && v[a] <= std::numeric_limits<double>::max();
    row_->reach = r;
    row_->reachOf = n;
    return r;
}

int IPV_Mode = 0;
int Generation_Mode = 0;
double Rfront = 0.0;
GenerationParameters generatieparameters;
GenerationParameters secondgeneratieparameters;

GenerationParameters& InitialiseGenerationParameters(GenerationParameters& record,
                                                     const GenerationParameters* source)
{
    if (source != nullptr) {
        // Read the settings before anything is emptied: the source may be the record itself.
        const double intensity = source->intensity;
        const int illuminationSide = source->illuminationSide;
        const int cutoffOn = source->cutoffOn;
        const double cutoffShort = source->cutoffShort;
        const double cutoffLong = source->cutoffLong;
        const int qeMode = source->qeMode;
        const double qePower = source->qePower;
        const double qePhotons = source->qePhotons;
        record.intensity = intensity;
        record.illuminationSide = illuminationSide;
        record.cutoffOn = cutoffOn;
        record.cutoffShort = cutoffShort;
        record.cutoffLong = cutoffLong;
        record.qeMode = qeMode;
        record.qePower = qePower;
        record.qePhotons = qePhotons;
    } else {
        record.intensity = DefaultParameters.intensity;
        record.illuminationSide = DefaultParameters.illuminationSide;
        record.cutoffOn = DefaultParameters.cutoffOn;
        record.cutoffShort = DefaultParameters.cutoffShort;
        record.cutoffLong = DefaultParameters.cutoffLong;
        record.qeMode = DefaultParameters.qeMode;
        record.qePower = DefaultParameters.qePower;
        record.qePhotons = DefaultParameters.qePhotons;
    }
    // Arrays are value members: emptying them here cannot leak, so the record is left without
    // arrays whatever it held.
    record.rightFilter.clear();
    record.leftFilter.clear();
    record.wavelengths.clear();
    record.power.clear();
    record.incomingFlux_us.clear();
    record.flux.clear();
    // The point counts return to -1, so the old numbers left in spectralBoxSum no longer count as
    // known.
    record.rowFacts = FluxRowFacts{};
    record.spectralGeneration.clear();
    record.spectralBoxAbsorption.clear();
    record.keepSpectralBoxRows = false;
    record.boxGenerationPoints = 0;
    for (int k = 0; k < MAX_MESH_POINTS; ++k) {
        record.alfa_us[k].clear();
        record.alfa[k].clear();
        record.lambdaGap[k] = 0.0;
        record.totalGeneration[k] = 0.0;
        record.boxGeneration[k] = 0.0;
    }
    // The mixing count restarts with the tables, so the row sources must be reset too: an old one
    // could match a new spectrum with the same address and number.
    record.absorptionTables = AbsorptionTables{};
    record.alfaSource.fill(AbsorptionRowSource{});
    record.alfaMid.fill(MidAbsorption{});
    record.numberOfWavelengths = 0;
    return record;
}

GenerationParameters& FreeGenerationParameters(GenerationParameters& record)
{
    // Swapping with a temporary releases the memory, which clear() would keep.
    std::vector<double>().swap(record.incomingFlux_us);
    WrittenWholeArray().swap(record.flux);
    record.rowFacts = FluxRowFacts{};
    // Initialisation leaves the workspace alone, so it is dropped here, along with the references
    // its kept losses hold to absorption rows.
    record.work = OpticsWorkspace{};
    std::vector<double>().swap(record.wavelengths);
    std::vector<double>().swap(record.power);
    std::vector<double>().swap(record.leftFilter);
    std::vector<double>().swap(record.rightFilter);
    WrittenWholeArray().swap(record.spectralGeneration);
    WrittenWholeArray().swap(record.spectralBoxAbsorption);
    for (int k = 0; k < MAX_MESH_POINTS; ++k) {
        record.alfa_us[k].clear();
        record.alfa[k].clear();
    }
    // The null source also replaces the record's illumination settings with the defaults.
    return InitialiseGenerationParameters(record, nullptr);
}
