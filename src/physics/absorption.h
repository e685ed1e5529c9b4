#pragma once

// Absorption of every layer at every mesh point and spectrum wavelength.

#include <string>

#include "model/records.h"
#include "physics/absorption_model.h"
#include "physics/grading.h"
#include "model/generation_record.h"
#include "model/calcrecords.h"

// The absorption spectrum of pure A (which 0) or pure B (which 1) from the model
// or the material's absorption file. When w[0] > 1e30 the wavelengths are chosen
// here (the automatic grid, or the file's own wavelengths; unused entries get the
// 2e30 marker). With displayScaling 1 file values are multiplied by 0.01 (per m
// to per cm). Returns the number of entries in use; 0 when a file gave no data.
int DetermineLayerAlpha(const Absorption& absorption, double* w, double* a, int n, int which, int displayScaling);

// How the two pure tables mix at composition y: the gap and anchor wavelengths of the pure
// materials and of the mixture, as the band-gap law gives them.
AlphaMixing AlphaMixingAt(const MaterialParameters& material, int compositionLaw, const Absorption& absorption,
                          double y, const GradingDevice& device);

// The absorption at composition y for each of the count wavelengths, from the
// two pure tables (nA and nB entries in use).
void InterpolateAlpha(const MaterialParameters& material, int compositionLaw, const Absorption& absorption,
                      const double* w, double* out, int count, const double* wA, const double* aA, int nA,
                      const double* wB, const double* aB, int nB, double y, const GradingDevice& device);

// alfa_us, alfa and lambdaGap of the record for every layer of parameter set 1
// and every mesh point, at the record's wavelengths. Returns 1, or 0 when an
// absorption file gave no data (reported; that layer then absorbs nothing).
// The record keeps what it computed (gp.absorptionTables): the pure materials'
// tables are built again only when the layer's inputs or the device change, and a
// spectrum at a composition already met is not mixed again, so that a call on a
// new mesh of the same calculation does only the work that depends on the mesh.
// `alike`, where given, is another record whose absorption bepaal_alfa put on this very mesh and
// device last (the total light beside a probe of some of its wavelengths): its spectra and the
// halves of its graded intervals serve this record's at the wavelengths both have, where they were
// formed from the same layer tables and compositions, rather than being formed again.
int bepaal_alfa(CalculationVariables& cv, GenerationParameters& gp, const GenerationParameters* alike = nullptr);

// Starts the record's absorption tables afresh: the next bepaal_alfa reads the
// absorption files and mixes every spectrum again. A new calculation does this.
void ForgetAbsorptionTables(GenerationParameters& gp);

// alfa_us, alfa and lambdaGap on the mesh of cv from the spectra the record already
// holds, computing no absorption: for a generation profile read from a file, which
// does not use the absorption. A point whose layer holds no spectrum at its
// composition (a new point of a graded layer, or tables of other inputs) is left
// without absorption (an empty row). Returns the number of such points.
int CarryAbsorptionToMesh(CalculationVariables& cv, GenerationParameters& gp);

// Writes an absorption spectrum in the form the reader takes back unchanged: a
// title line, a column line, then the wavelength in nm and the absorption per
// metre. Entries marked unused are left out. Returns the lines of data written,
// or -1 after a report when the file cannot be written.
int WriteAbsorptionFile(const std::string& name, const double* w, const double* alphaPerMetre, int n,
                        const std::string& title);
