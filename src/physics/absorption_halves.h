#pragma once

// The optical depth of the halves of an interval across which a layer's composition changes.
//
// The mesh points' spectra are mixed from a layer's pure tables at the composition the grading
// gives there; a wavelength's absorption along a graded layer then bends wherever the wavelength
// it maps to in a pure table passes one of the table's own wavelengths. A rule from a few values
// across an interval misses those bends; the mean absorption over each half of the interval is
// here integrated with the absorption evaluated by the same law, as finely as it needs.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "model/generation_record.h"
#include "model/records.h"
#include "physics/absorption_model.h"
#include "physics/grading.h"

// What gives a layer's absorption at any position: the grading of its composition (positions in
// um) and its pure materials' tables, mixed at a composition as the mesh points' spectra are.
struct GradedAbsorptionLaw {
    // A law graded on position spans the positions it is given from the first to the last: a
    // position is evaluated between the layer's ends (um).
    Profile* composition = nullptr;
    double layerStart = 0.0, layerEnd = 0.0;
    const GradingDevice* device = nullptr;
    const MaterialParameters* material = nullptr;
    int compositionLaw = 0;
    const LayerAbsorption* tables = nullptr;
    const double* wavelengths = nullptr;   // nm
    int count = 0;
};

// The room the integration reuses from interval to interval: the mixing at the positions met
// within it.
struct HalfMeansWork {
    std::unordered_map<std::uint64_t, AlphaMixing> mixing;
    bool tablesRise = false;   // the layer's pure tables rise: a wavelength's searches start at its last
    MixingHints hints;         // the intervals of the wavelength being integrated
    std::vector<double> logA, logB;   // the logarithms of the pure tables' values (LogsOfTable)
};

// The mean absorption (per metre) over the two halves of the interval from x0 to x1 (um) at every
// wavelength of the law, first[a] over the half at x0 and second[a] over the other: the integral of
// the absorption as the law gives it along the half, over the half's width. a0, aq1, am, aq3 and a1
// are the spectra at 0, 1/4, 1/2, 3/4 and 1 of the interval (mixed by the law at its compositions
// there), y those compositions. A half is bisected until its rules agree to 1e-5 of its depth (1e-10 where that is smaller):
// the light a graded layer absorbs is then known, whatever the mesh, well within what
// AbsorbedLight (tests/measure/absorbed_light_test.cpp) holds it to.
void HalfMeanAbsorption(const GradedAbsorptionLaw& law, double x0, double x1, const double* y, const double* a0,
                        const double* aq1, const double* am, const double* aq3, const double* a1, HalfMeansWork& work,
                        double* first, double* second);
