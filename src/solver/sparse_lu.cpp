// VORNA - one-dimensional thin-film device simulator
#include "solver/sparse_lu.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/calcrecords.h"
#include "solver/poisson_system.h"

namespace {

constexpr const char* kName = "bereken_delta_u_of_v_Gummel_Sparse";

bool bad_pivot(double d) { return d == 0.0 || std::isnan(d); }

// At least n entries; what is there is kept, and storage is only ever added.
template <typename T>
T* at_least(std::vector<T>& v, std::size_t n)
{
    if (v.size() < n) v.resize(n);
    return v.data();
}

// Per unknown j, the first row of L and column of U the envelope holds: the band's j - 1 (0 for
// the first), or further back where a far element (p, q) reaches: one below the band opens row p
// back to q and, by the mirror, column p; one above it opens column q and row q back to p. With
// `reversed`, for the unknowns taken in the opposite order.
void envelope_starts(int N, const int* pairs, int n, bool reversed, int* first)
{
    for (int j = 0; j < N; ++j) first[j] = std::max(j - 1, 0);
    for (int k = 0; k < n; ++k) {
        int p = pairs[2 * k], q = pairs[2 * k + 1];
        if (reversed) {
            p = N - 1 - p;
            q = N - 1 - q;
        }
        const int row = std::max(p, q);
        first[row] = std::min(first[row], std::min(p, q));
    }
}

// The entries the envelope of the far elements' pattern stores below the band (as many again
// above it), with the unknowns in their order or, `reversed`, in the opposite one.
long envelope_size(int N, const int* pairs, int n, bool reversed, EnvelopeWork& work)
{
    int* first = at_least(work.first, N);
    envelope_starts(N, pairs, n, reversed, first);
    long size = 0;
    for (int j = 0; j < N; ++j) size += j - first[j];
    return size;
}

int factor_and_solve(int N, const double* a, const double* b, const double* c, const double* r,
                     const double* values, const int* pairs, int n, double* delta, EnvelopeWork& work)
{
    // Envelope: row j of L and column j of U run from first[j] to j - 1 (envelope_starts).
    int* first = at_least(work.first, N);
    int* offset = at_least(work.offset, std::size_t(N) + 1);
    envelope_starts(N, pairs, n, false, first);
    offset[0] = 0;
    for (int j = 0; j < N; ++j) offset[j + 1] = offset[j] + (j - first[j]);
    // The fill-in of the elimination is formed in place: the used part of the factors starts
    // from zero. Every pivot and every entry of the forward sweep is written before it is read.
    const std::size_t stored = std::size_t(offset[N]);
    double* L = at_least(work.L, stored);
    double* U = at_least(work.U, stored);
    std::fill_n(L, stored, 0.0);
    std::fill_n(U, stored, 0.0);
    double* d = at_least(work.d, N);
    double* y = at_least(work.y, N);
    auto Lr = [&](int j, int s) -> double& { return L[offset[j] + (s - first[j])]; };  // L(j, s), s < j
    auto Uc = [&](int s, int j) -> double& { return U[offset[j] + (s - first[j])]; };  // U(s, j), s < j

    for (int j = 0; j < N; ++j) {
        d[j] = b[j];
        if (j > 0) {
            Lr(j, j - 1) = a[j];
            Uc(j - 1, j) = c[j - 1];
        }
    }
    for (int k = 0; k < n; ++k) {
        const int p = pairs[2 * k], q = pairs[2 * k + 1];
        if (q < p) Lr(p, q) += values[k];
        else if (q > p) Uc(p, q) += values[k];
        else d[p] += values[k];
    }

    // Doolittle elimination by bordering: column j of U and row j of L from the rows and columns
    // before them. Each sum takes the band product first and then the envelope products in
    // increasing order.
    for (int j = 0; j < N; ++j) {
        const int fj = first[j];
        for (int i = fj; i < j; ++i) {
            const int lo = std::max(fj, first[i]);
            double su = 0.0, sl = 0.0;
            if (i - 1 >= lo) {
                su = Lr(i, i - 1) * Uc(i - 1, j);
                sl = Lr(j, i - 1) * Uc(i - 1, i);
            }
            for (int s = lo; s <= i - 2; ++s) {
                su += Lr(i, s) * Uc(s, j);
                sl += Lr(j, s) * Uc(s, i);
            }
            Uc(i, j) -= su;
            Lr(j, i) = (Lr(j, i) - sl) / d[i];
        }
        double sd = 0.0;
        if (j >= 1) sd = Lr(j, j - 1) * Uc(j - 1, j);
        for (int s = fj; s <= j - 2; ++s) sd += Lr(j, s) * Uc(s, j);
        d[j] -= sd;
        // Every pivot but the last divides a later row of L; the last is tested when used.
        if (j < N - 1 && bad_pivot(d[j])) return LUDecompositionError(kName);
    }

    // Forward substitution with the unit lower factor.
    for (int j = 0; j < N; ++j) {
        double t = r[j];
        if (j >= 1) t -= Lr(j, j - 1) * y[j - 1];
        for (int s = first[j]; s <= j - 2; ++s) t -= Lr(j, s) * y[s];
        y[j] = t;
    }
    if (bad_pivot(d[N - 1])) return LUDecompositionError(kName);
    // Back substitution, column by column of U.
    for (int j = N - 1; j >= 0; --j) {
        const double x = y[j] / d[j];
        delta[j] = x;
        for (int s = first[j]; s < j; ++s) y[s] -= Uc(s, j) * x;
    }
    return 0;
}

}  // namespace

int SparseEnvelopeSolve(int N, const double* a, const double* b, const double* c, const double* r,
                        const double* values, const int* pairs, int n, double* delta, EnvelopeWork& work)
{
    if (N <= 0) return LUDecompositionError(kName);
    n = std::max(n, 0);
    for (int k = 0; k < n; ++k) {
        const int p = pairs[2 * k], q = pairs[2 * k + 1];
        if (p < 0 || p >= N || q < 0 || q >= N) return LUDecompositionError(kName);
    }
    // Tunnelling to a contact couples the contact's row and column to every point the carriers
    // tunnel from: an arrow. Eliminated from its head (the contact first), each of those rows
    // fills in back to the contact and the work grows with the square of their number; from its
    // tail (the contact last) only the contact's own row and column are filled. The unknowns are
    // taken in the opposite order where that stores the smaller envelope: the same system, solved
    // with another rounding.
    if (n == 0 || envelope_size(N, pairs, n, true, work) >= envelope_size(N, pairs, n, false, work))
        return factor_and_solve(N, a, b, c, r, values, pairs, n, delta, work);
    // Row j becomes row N - 1 - j: its coefficient of j - 1 becomes that of the next unknown.
    double* ra = at_least(work.ra, N);
    double* rb = at_least(work.rb, N);
    double* rc = at_least(work.rc, N);
    double* rr = at_least(work.rr, N);
    double* rdelta = at_least(work.rdelta, N);
    for (int j = 0; j < N; ++j) {
        const int i = N - 1 - j;
        ra[i] = c[j];
        rb[i] = b[j];
        rc[i] = a[j];
        rr[i] = r[j];
    }
    int* rpairs = at_least(work.rpairs, 2 * std::size_t(n));
    for (std::size_t k = 0; k < 2 * std::size_t(n); ++k) rpairs[k] = N - 1 - pairs[k];
    const int solved = factor_and_solve(N, ra, rb, rc, rr, values, rpairs, n, rdelta, work);
    if (solved != 0) return solved;
    for (int j = 0; j < N; ++j) delta[j] = rdelta[N - 1 - j];
    return 0;
}

int SparseEnvelopeSolve(int N, const double* a, const double* b, const double* c, const double* r,
                        const double* values, const int* pairs, int n, double* delta)
{
    EnvelopeWork work;
    return SparseEnvelopeSolve(N, a, b, c, r, values, pairs, n, delta, work);
}

int bereken_delta_u_of_v_Gummel_sparse(const CalculationVariables& cv, const TriMatrix& jac, const double* r,
                                       const double* values, const int* pairs, int n, double* delta,
                                       EnvelopeWork& work)
{
    const int N = cv.mesh.n_points;
    if (N <= 0 || int(jac.rows()) < N) return LUDecompositionError(kName);
    double* a = at_least(work.a, N);
    double* b = at_least(work.b, N);
    double* c = at_least(work.c, N);
    for (int j = 0; j < N; ++j) {
        a[j] = jac[j][0];
        b[j] = jac[j][1];
        c[j] = jac[j][2];
    }
    return SparseEnvelopeSolve(N, a, b, c, r, values, pairs, n, delta, work);
}
