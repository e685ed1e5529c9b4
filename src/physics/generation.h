#pragma once

#include <array>
#include <vector>

// The optical generation profile from the photon fluxes through the device (optics_rows.h forms
// those), sub-gap absorption through defect levels with their optical emission rates, and the
// generation profile read from a file.

#include "model/generation_record.h"
#include "model/calcrecords.h"

struct WorkPoint;

// spectralGeneration = alfa x flux per wavelength, totalGeneration their sum; boxGeneration
// from the photons each box absorbs (held with the fluxes by CalculateFluxes).
void CalculateGeneration(CalculationVariables& cv, GenerationParameters& gp);
// The same after only the flux rows `rows` (wavelength indices) changed since the last full
// CalculateGeneration on this mesh: those rows' spectral generation is formed again and the
// totals are summed anew from the stored rows, in the same order as CalculateGeneration sums
// them, so that the result is the same to the bit.
//
// A caller that changes a few rows at a time, further and further along the spectrum, may keep
// `partial`: every point's sum of the rows before one row, as the summing in row order forms it
// on the way. When it holds the sum before a row no later than the first row changed, the sum
// goes on from there (the rows before are the same numbers as when it was kept, so the sums are
// the same to the bit); else it starts from the first row. It is then left holding the sum before
// the last row changed. The caller forgets it (row -1) when rows change other than through this
// function.
struct GenerationPartialSum {
    int row = -1;          // the sum of the rows before this one is held; -1: none
    int points = 0;        // on a mesh of this many points
    std::vector<double> total;
    std::vector<double> box;   // the same of the boxes' photons (empty where they are not held)
};
void CalculateGenerationRows(CalculationVariables& cv, GenerationParameters& gp, const std::vector<int>& rows,
                             GenerationPartialSum* partial = nullptr);
// Wavelength row `row`'s spectral generation at mesh point `point` of a mesh of `points` points: a
// row marked +0 everywhere reads +0 (its elements are not held).
double SpectralGenerationAt(const GenerationParameters& gp, int row, int point, int points);
// The generation each point's box takes in the continuity rows. The record's boxGeneration where
// it is formed for the mesh of cv (the photons each box absorbs, from the spectrum); else the
// rates at the points as a box takes them (BoxesOfPointRates), formed in scratch.
const double* RowGeneration(const CalculationVariables& cv, const GenerationParameters& gp,
                            std::array<double, MAX_MESH_POINTS>& scratch);
// Rates at the points G as boxes take them: a point inside a layer its own rate over its whole
// box; the half box of a contact or interface point the mean of the rate changing linearly over
// it (3/4 of its own and 1/4 of the interval's other point).
void BoxesOfPointRates(const CalculationVariables& cv, const double* G, double* boxes);
// Its inverse: the rates at the points (G) whose boxes, taken as BoxesOfPointRates takes them, hold
// `boxes`. A rate that would fall below 0 (a half box that generates less than a quarter of its
// neighbour's rate) is 0.
void PointRatesOfBoxes(const CalculationVariables& cv, const double* boxes, double* G);
// The total's generation the sum of the bias's and the probe's (also what the rows take); Remove
// takes the probe back out.
void AddQEGeneration(const CalculationVariables& cv, const GenerationParameters& bias, const GenerationParameters& probe,
                     GenerationParameters& total);
void RemoveQEGeneration(const CalculationVariables& cv, const GenerationParameters& bias, const GenerationParameters& probe,
                        GenerationParameters& total);


// Optical emission rates g_n_max and g_p_max of one energy point of one level,
// summed over the wavelengths first .. first + count - 1.
void CalculateGnpMax(CalculationVariables& cv, int count, int first, RecData& rd);

// Reads a working point's generation file: positions in m, rates per m^3 per s
// multiplied by attenuation / 100. 0 on success, -1 after a report naming the file; a file
// whose positions fall back or that holds a negative rate is refused.
int GetGenerationFromFile(WorkPoint workPoint, std::vector<double>& position,
                          std::vector<double>& generation, int& count);
// Puts the working point's generation file onto the mesh as totalGeneration
// (normalised), interpolating linearly between the file's positions. Two rows at
// the position of a layer interface are the step of the profile there: the first
// is the left layer's value, the second the right layer's, and each of the two
// mesh points of the interface takes its own layer's. Any other equal positions
// are refused with a report naming the file. 1 on success, 0 on failure (profile untouched).
int bereken_generatie_uit_file(CalculationVariables& cv, GenerationParameters& gp);
