// VORNA - one-dimensional thin-film device simulator
#include "solver/complex_blocks.h"

#include <cmath>

// Small dense arithmetic for the 3x3 complex blocks and 3-vectors. The sums, differences and
// products build a new value and return it, so a result may be assigned back to one of its
// operands. Only the inverse writes through a reference and can fail.
ComplexMatrix3 nul3x3()
{
    return ComplexMatrix3{};
}

ComplexMatrix3 identity3x3()
{
    ComplexMatrix3 m{};
    for (int i = 0; i < 3; ++i) m[i][i] = 1.0;
    return m;
}

ComplexMatrix3 cplus3x3(const ComplexMatrix3& a, const ComplexMatrix3& b)
{
    ComplexMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][j] + b[i][j];
    return r;
}

ComplexMatrix3 cmin3x3(const ComplexMatrix3& a, const ComplexMatrix3& b)
{
    ComplexMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][j] - b[i][j];
    return r;
}

// Row times column with a on the left; swapping the operands gives a different block.
ComplexMatrix3 cproduct3x3(const ComplexMatrix3& a, const ComplexMatrix3& b)
{
    ComplexMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

ComplexVector3 cproduct3x1(const ComplexMatrix3& a, const ComplexVector3& x)
{
    ComplexVector3 r;
    for (int i = 0; i < 3; ++i) r[i] = a[i][0] * x[0] + a[i][1] * x[1] + a[i][2] * x[2];
    return r;
}

ComplexVector3 cplus3x1(const ComplexVector3& a, const ComplexVector3& b)
{
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

ComplexVector3 cmin3x1(const ComplexVector3& a, const ComplexVector3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

// inv must not be the same object as a, because entries of a are still read after the first ones
// of inv are written.
bool comkering3x3(const ComplexMatrix3& a, ComplexMatrix3& inv)
{
    // Cofactors of the first row give the determinant (rule of Sarrus).
    const Complex c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    // The minus sign of this cofactor is already in the operand order, so the determinant is a
    // plain sum.
    const Complex c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const Complex c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const Complex det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // Negated so that a NaN magnitude fails too. The test has no relative threshold: a diagonal of
    // 1e-120 gives 1e-360, which underflows to zero and counts as singular.
    if (!(std::abs(det) > 0.0) || !std::isfinite(det.real()) || !std::isfinite(det.imag())) return false;
    const Complex s = 1.0 / det;
    // The first row's cofactors fill the first column, since the adjugate is transposed.
    inv[0][0] = c00 * s;
    inv[1][0] = c01 * s;
    inv[2][0] = c02 * s;
    inv[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * s;
    inv[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * s;
    inv[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * s;
    inv[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * s;
    inv[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * s;
    inv[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * s;
    return true;
}
