// The bulk recombination loops of src/physics/recombination_loops_body.h built a second time, with
// vectorisation off (tests/CMakeLists.txt): the scalar reference the program's vectorised build is
// compared with.
#pragma once

#include <cstdint>

#include "physics/recombination_loops.h"

namespace recombination_loops_scalar {

// Declares the scalar loops in a namespace of their own, so that they can be linked into one
// program beside the vectorised ones. The definitions come from the shared body, which the
// matching .cpp includes inside this namespace. The argument types are those of the program's
// header, so both builds can be given the same inputs. A parameter list that differs from the
// body's declares another overload, and a call to it fails at link time.
std::int64_t SingleLevelClosedForms(TermsUse use, bool charged, const SingleLevelInputs& in, const CarrierFactors& cf,
                                    int i0, int first, int last, double weight, const SingleLevelOutputs& out);
void SingleLevelHolds(bool charged, const SingleLevelInputs& in, const CarrierFactors& cf, int i0, int first,
                      int last, double* holds);
// f is writable here but const in the two functions above, which read factors that must already be
// filled in.
void CarrierFactorsRange(const double* Fn, const double* Fp, const double* expPsi, const double* expMinPsi,
                         const double* u, const double* v, double u0, double v0, int first, int last,
                         CarrierFactors& f);
void RadiativeRange(const double* K, const double* Fn, const double* Fp, const double* u, const double* v, double u0,
                    double v0, int first, int last, double* R, double* R_u, double* R_v);
void AugerRange(const double* Cn, const double* Cp, const double* Fn, const double* Fp, const double* expPsi,
                const double* expMinPsi, const double* u, const double* v, double u0, double v0, int first, int last,
                double* R, double* R_psi, double* R_u, double* R_v);
void AddBandToBand(double* total, const double* srh, const double* rad, const double* auger, int count);
void AddNoBandToBand(RecDCTerms& total, const RecDCTerms& srh, int count);
bool AnyNonZero(const double* a, const double* b, const double* c, int count);
bool AddTrapCurrents(const double* jn, const double* jp, double* Jn, double* Jp, int count);

}  // namespace recombination_loops_scalar
