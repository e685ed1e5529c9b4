// VORNA - one-dimensional thin-film device simulator
// The loops of the bulk recombination over the points of a layer: plain `for` loops over arrays
// that call the one per-point kernel of recombination_point.h, and that the compiler vectorises
// (this file's build asks for it, for SSE2 and for AVX2 through target_clones). Under ISO C++
// rules (no contraction into fused multiply-adds, no reordered sums) every point gets exactly
// the bits the kernel gives it alone. The definitions live in recombination_loops_body.h, which
// tests/physics builds a second time with vectorisation off to compare the two bit for bit.
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "model/recombination_terms.h"

// How a layer loop hands on the terms of an energy point: stored, added with a weight, stored as
// the first weighted contribution (0 + weight times the terms) or not kept.
enum class TermsUse { Store, Add, Start, Discard };

// The carrier factors of a layer's points by mesh point (as CarrierFactorsKernel forms them) and
// the density factors Fn and Fp they come from: every level at a point reads the same. One record,
// so that a loop reaches all seven arrays from one address.
struct CarrierFactors {
    using PointArray = std::array<double, kRecTermPoints>;
    PointArray Fn, Fp, dn_du, dp_dv, n, p, w;  // only the points formed are read
};

// The arrays of a single level that its closed form reads: the coefficients and the density by mesh
// point, the optical emission by layer point (mesh point minus the layer's first point).
struct SingleLevelInputs {
    const double *c_n, *c_p, *e_n, *e_p, *Nt;
    const double *g_n, *g_p;
    double q0;  // charge of state 0
};

// Where the closed form puts its results: the occupations of the level by layer point (f of state
// 1, fbar of state 0) and the terms by mesh point (none for Discard).
struct SingleLevelOutputs {
    double *f_t, *fbar_t;
    RecDCTerms* terms;
};

// One energy point of a single-level defect for SingleLevelEnergyPoints: its inputs, its occupations
// by layer point and how its terms, times the weight, go into the terms (Store is not among them).
struct SingleLevelEnergyPoint {
    SingleLevelInputs in;
    double *f_t, *fbar_t;
    double weight;
    TermsUse use;
};

// Whether the density of a carrier per unit of its variable (dn/du, dp/dv) at point i of f is below
// the normal doubles, zero included, while its density factor is not zero: the carrier is scarce
// there, and its rates, which scale with that density, have lost their digits. A factor that is
// zero is a carrier the layer cannot hold at all, which no rate of its points can stand for.
inline bool ScarceCarrierPoint(const CarrierFactors& f, int i) {
    return (!(std::fabs(f.dn_du[i]) >= DBL_MIN) && f.Fn[i] != 0.0) ||
           (!(std::fabs(f.dp_dv[i]) >= DBL_MIN) && f.Fp[i] != 0.0);
}

namespace recombination_loops {

// The single-level closed form at mesh points first..last of a layer that starts at mesh point i0,
// from the carrier factors cf of those points. Where it holds, its occupations are stored and, for
// Add, weight times its terms added to the sums; where it does not, the occupations and sums are
// left as they are. Store and Start (0 + weight times the terms) write the terms at every point,
// Discard none: the caller puts the chain's where the closed form does not hold (SingleLevelHolds
// says where). Returns the number of points where it does not hold.
std::int64_t SingleLevelClosedForms(TermsUse use, bool charged, const SingleLevelInputs& in, const CarrierFactors& cf,
                                    int i0, int first, int last, double weight, const SingleLevelOutputs& out);

// SingleLevelClosedForms for points[begin], points[begin+1], ... in turn, up to and including the
// first where the closed form declines at some point: returns its index, or count when it held at
// every point of each.
int SingleLevelEnergyPoints(bool charged, const SingleLevelEnergyPoint* points, int begin, int count,
                            const CarrierFactors& cf, int i0, int first, int last, RecDCTerms* terms);

// Whether the closed form holds at mesh points first..last, as SingleLevelClosedForms finds it: 1 or
// 0 into holds[i - i0].
void SingleLevelHolds(bool charged, const SingleLevelInputs& in, const CarrierFactors& cf, int i0, int first,
                      int last, double* holds);

// The carrier factors of points first..last into f, as CarrierFactorsKernel forms them, with the
// density factors Fn and Fp.
void CarrierFactorsRange(const double* Fn, const double* Fp, const double* expPsi, const double* expMinPsi,
                         const double* u, const double* v, double u0, double v0, int first, int last,
                         CarrierFactors& f);

// The same for the points of a layer whose intrinsic density squared, Fn Fp, is below the normal
// doubles somewhere (PointMaterial::intrinsic_below_doubles). At a point where it is, while both
// carriers' densities per unit of their variables are normal numbers, the closed form's rate,
// taken from that product, has lost its digits: w is left no number there, so that the closed
// form declines at the point (its terms are no numbers) and the chain forms the rate from the
// densities. Returns how many points have a density per unit of its variable below the normal
// doubles (ScarceCarrierPoint): their rates are then taken as zero (the closed form's there may be
// formed from the product alone, with derivatives that are not its own).
std::int64_t CarrierFactorsRangeBelowDoubles(const double* Fn, const double* Fp, const double* expPsi,
                                             const double* expMinPsi, const double* u, const double* v, double u0,
                                             double v0, int first, int last, CarrierFactors& f);

// The radiative terms of points first..last, as RadiativeKernel gives them.
void RadiativeRange(const double* K, const double* Fn, const double* Fp, const double* u, const double* v, double u0,
                    double v0, int first, int last, double* R, double* R_u, double* R_v);

// The Auger terms of points first..last, as AugerKernel gives them.
void AugerRange(const double* Cn, const double* Cp, const double* Fn, const double* Fp, const double* expPsi,
                const double* expMinPsi, const double* u, const double* v, double u0, double v0, int first, int last,
                double* R, double* R_psi, double* R_u, double* R_v);

// Points 0..count-1 of one term: the total, (srh + rad) + auger.
void AddBandToBand(double* total, const double* srh, const double* rad, const double* auger, int count);

// Points 0..count-1 of every term of the total when rad and auger are known to be +0 at every
// point: (srh + 0) + 0 is srh + 0, bit for bit (a -0 becomes +0, every other value stays), without
// reading the zeros.
void AddNoBandToBand(RecDCTerms& total, const RecDCTerms& srh, int count);

// Whether any of a[0..count-1], b[0..count-1] and c[0..count-1] is not zero.
bool AnyNonZero(const double* a, const double* b, const double* c, int count);

// Intervals 0..count-1 of the trap-assisted tunnel currents added to the tunnel currents: Jn += jn,
// Jp += jp. Returns whether any of jn and jp is not zero.
bool AddTrapCurrents(const double* jn, const double* jp, double* Jn, double* Jp, int count);

}  // namespace recombination_loops
