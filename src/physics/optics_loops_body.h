// The element-wise loops of the optics: plain loops over arrays that the compiler vectorises, for
// SSE2 and, through target_clones, AVX2. Every element is formed on its own, by the same operations
// in the same order as a scalar loop forms it (no fused multiply-add, no reordered sums), so a
// vectorised build gives the bits of a scalar one. Included into a namespace by optics_loops.cpp
// and, built with vectorisation off, by the tests.

// out[0 .. n) = v.
__attribute__((target_clones("avx2", "default"))) void Fill(double* __restrict out, int n, double v)
{
#pragma GCC unroll 4
    for (int k = 0; k < n; ++k) out[k] = v;
}

// The depths one interval further from the end they are summed from: to[a] = from[a] + alpha[a] *
// width over the wavelengths, alpha the absorption row of the interval's point away from that end
// (as +0 where it is -0, and +0 from its end on).
__attribute__((target_clones("avx2", "default"))) void AddInterval(const double* __restrict from,
                                                                   const double* __restrict alpha, int end, int rows,
                                                                   double width, double* __restrict to)
{
    for (int a = 0; a < end; ++a) to[a] = from[a] + (0.0 + alpha[a]) * width;
    const double none = 0.0 * width;
    for (int a = end; a < rows; ++a) to[a] = from[a] + none;
}

// One wavelength's generation over n points of one absorption: g[j] = alpha * flux[j], added to
// total[j].
__attribute__((target_clones("avx2", "default"))) void AddGeneration(double* __restrict total, double* __restrict g,
                                                                     const double* __restrict flux, double alpha, int n)
{
    for (int j = 0; j < n; ++j) {
        g[j] = alpha * flux[j];
        total[j] += g[j];
    }
}

// total[k] += row[k] for the n points.
__attribute__((target_clones("avx2", "default"))) void AddRow(double* __restrict total, const double* __restrict row,
                                                              int n)
{
    for (int k = 0; k < n; ++k) total[k] += row[k];
}

// x[i] = x[i] * factor for the n elements.
__attribute__((target_clones("avx2", "default"))) void Scale(double* __restrict x, int n, double factor)
{
    for (int i = 0; i < n; ++i) x[i] = x[i] * factor;
}
