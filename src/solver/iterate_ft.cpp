// VORNA - one-dimensional thin-film device simulator
#include "solver/iterate_ft.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/recombination_bulk.h"
#include "model/recombination_terms.h"
#include "model/calcrecords.h"

namespace {

// Relative change of a value, or its absolute change when the new value is 0.
double change_of(double old_value, double new_value)
{
    const double diff = std::fabs(old_value - new_value);
    return new_value != 0.0 ? diff / std::fabs(new_value) : diff;
}

// Visits every energy-point record of every level in the order layer, defect, level, energy
// point, with the number of energy points the first level of its defect gives.
template <class F>
void for_each_record(CalculationVariables& cv, F&& f)
{
    const CalculationParameters& cp = *cv.cp;
    const int layers = std::clamp(cp.number_of_layers, 0, MAX_LAYERS);
    for (int l = 0; l < layers; ++l) {
        const int defects = std::clamp(cp.srhteller[l], 0, MAX_BULK_DEFECTS);
        for (int D = 0; D < defects; ++D) {
            const BulkRecombinationParameters& first_level = cp.srh[l][D][0];
            const int levels = std::clamp(first_level.numberOfLevels, 0, MAX_DEFECT_LEVELS);
            const int energies = first_level.energy.distribution == 0 ? 1 : cp.defectdiscretisations;
            for (int lev = 0; lev < levels; ++lev) {
                std::vector<RecData>& records = cv.rdata[l][D][lev];
                const int count = std::min(std::max(energies, 0), int(records.size()));
                for (int e = 0; e < count; ++e) f(l, D, e, records[e]);
            }
        }
    }
}

int layer_points(const CalculationVariables& cv, const RecData& r)
{
    const int l = std::clamp(r.layer, 0, MAX_LAYERS - 1);
    int n = cv.mesh.layer_points[l];
    // The occupations hold one value per point of the layer; never walk past them.
    n = std::min<int>(n, int(r.f_t.size()));
    n = std::min<int>(n, int(r.een_min_f_t.size()));
    n = std::min<int>(n, int(r.g_n_max.size()));
    n = std::min<int>(n, int(r.g_p_max.size()));
    return std::max(n, 0);
}

// Points whose previous values are held (the emission rates may be resized by their refresh).
int held_points(const CalculationVariables& cv, const RecData& r)
{
    return std::min(layer_points(cv, r), int(r.f_tOld.size()));
}

}  // namespace

int IterateFt(CalculationVariables& cv)
{
    if (!cv.cp || cv.cp->settings.generationMode != 0 || cv.cp->settings.subgapLight != 1 || !cv.gp) {
        cv.iter_Ft = 0;
        return 1;
    }
    const ConvergenceParameters& conv = cv.cp->convergence;
    const int maxiter = conv.ipvMaxiter;
    const double tolerance = conv.ipvTolerance;
    GenerationParameters& gp = *cv.gp;

    // Only the wavelengths that some level absorbs are followed.
    int first = gp.numberOfWavelengths - 1, last = 0;
    for_each_record(cv, [&](int, int, int, RecData& r) {
        const int n = layer_points(cv, r);
        r.f_tOld.assign(n, 0.0);
        r.een_min_f_tOld.assign(n, 0.0);
        r.g_p_maxOld.assign(n, 0.0);
        r.g_n_maxOld.assign(n, 0.0);
        for (const OpticalCaptureProperties* o : {r.optcapt_n, r.optcapt_p}) {
            if (!o) continue;
            first = std::min(first, o->startIndex);
            last = std::max(last, o->startIndex + o->numberOfPoints - 1);
        }
    });
    // Never recompute a flux outside the spectrum (a device without levels and without a
    // spectrum would otherwise start the window before the first wavelength).
    first = std::max(first, 0);
    last = std::min(last, gp.numberOfWavelengths - 1);
    const int nlam = std::max(last - first + 1, 0);

    auto scratch = std::make_unique<RecDCTerms>();
    double change = 1.0;
    int count = 0;
    while (count < maxiter && change > tolerance) {
        for_each_record(cv, [&](int l, int D, int e, RecData& r) {
            const int n = held_points(cv, r);
            std::copy_n(r.f_t.begin(), n, r.f_tOld.begin());
            std::copy_n(r.een_min_f_t.begin(), n, r.een_min_f_tOld.begin());
            std::copy_n(r.g_p_max.begin(), n, r.g_p_maxOld.begin());
            std::copy_n(r.g_n_max.begin(), n, r.g_n_maxOld.begin());
            rdcbijdrage_een_niveau_multilevel(cv, l, D, e, *scratch);
        });
        for (int j = 0; j < nlam; ++j) CalculateFluxesEverywhere(cv, gp, first + j, 0);
        change = 0.0;
        for_each_record(cv, [&](int, int, int, RecData& r) {
            CalculateGnpMax(cv, nlam, first, r);
            const int n = held_points(cv, r);
            for (int k = 0; k < n; ++k) {
                r.f_tOld[k] = change_of(r.f_tOld[k], r.f_t[k]);
                r.een_min_f_tOld[k] = change_of(r.een_min_f_tOld[k], r.een_min_f_t[k]);
                r.g_n_maxOld[k] = change_of(r.g_n_maxOld[k], r.g_n_max[k]);
                r.g_p_maxOld[k] = change_of(r.g_p_maxOld[k], r.g_p_max[k]);
                change = std::max({change, r.f_tOld[k], r.een_min_f_tOld[k], r.g_n_maxOld[k], r.g_p_maxOld[k]});
            }
        });
        ++count;
    }
    CalculateGeneration(cv, gp);
    for_each_record(cv, [&](int, int, int, RecData& r) {
        r.f_tOld.clear();
        r.een_min_f_tOld.clear();
        r.g_p_maxOld.clear();
        r.g_n_maxOld.clear();
        r.f_tOld.shrink_to_fit();
        r.een_min_f_tOld.shrink_to_fit();
        r.g_p_maxOld.shrink_to_fit();
        r.g_n_maxOld.shrink_to_fit();
    });
    cv.iter_Ft = count;
    return count < maxiter ? 1 : 0;
}
