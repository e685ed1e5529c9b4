// VORNA - one-dimensional thin-film device simulator
#pragma once

// Complex numbers and 3x3 complex blocks of the small-signal system. A block row of the system
// holds the three equations of one mesh point (Poisson, electron and hole continuity) and a
// block column the three unknowns of one point (potential, electron and hole quasi-Fermi level
// changes), so every block is a 3x3 complex matrix and every unknown a complex 3-vector.
//
// The inverse is formed from the cofactors (adjugate over the determinant). A block whose
// determinant is zero or not a finite number is singular: comkering3x3 then reports false and
// leaves its result untouched, so that a caller can fail the solve instead of carrying on with
// a made-up inverse.

#include <array>
#include <complex>

using Complex = std::complex<double>;
using ComplexVector3 = std::array<Complex, 3>;
using ComplexMatrix3 = std::array<ComplexVector3, 3>;

// Complex scalar helpers under their conventional names.
inline Complex cplus(Complex a, Complex b) { return a + b; }
inline Complex cproduct(Complex a, Complex b) { return a * b; }
inline Complex cdeling(Complex a, Complex b) { return a / b; }
inline double c_norm(Complex a) { return std::norm(a); }  // |a|^2

ComplexMatrix3 nul3x3();
ComplexMatrix3 identity3x3();
ComplexMatrix3 cplus3x3(const ComplexMatrix3& a, const ComplexMatrix3& b);
ComplexMatrix3 cmin3x3(const ComplexMatrix3& a, const ComplexMatrix3& b);
ComplexMatrix3 cproduct3x3(const ComplexMatrix3& a, const ComplexMatrix3& b);
ComplexVector3 cproduct3x1(const ComplexMatrix3& a, const ComplexVector3& x);
ComplexVector3 cplus3x1(const ComplexVector3& a, const ComplexVector3& b);
ComplexVector3 cmin3x1(const ComplexVector3& a, const ComplexVector3& b);

// inv = a^-1 when a is regular (returns true); false, with inv untouched, when a is singular.
bool comkering3x3(const ComplexMatrix3& a, ComplexMatrix3& inv);
