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

// The flux at the middle of an interval whose ends a beam crosses with fluxes a and b: it decays
// exponentially within it, so the geometric mean of the two, kept between them where rounding
// would take it outside.
inline double MiddleFlux(double a, double b)
{
    // std::clamp, std::min and std::max, written out on values so that the loops stay branch-free.
    const double low = b < a ? b : a, high = a < b ? b : a;
    const double mean = std::sqrt(a) * std::sqrt(b);
    const double upper = high < mean ? high : mean;
    return mean < low ? low : upper;
}

// The share of interval k's loss that its boxes keep: none across a double point (no width);
// beside the band-to-band absorption band, its part band / alpha of the absorption alpha it decays
// with (band and alpha then held per interval; none where alpha is not positive).
template <bool Banded>
inline double IntervalShare(const double* width, const double* alpha, const double* band, int k)
{
    const double share = width[k] > 0.0 ? 1.0 : 0.0;
    if constexpr (!Banded) return share;
    // Divided whatever alpha is, so that the choice below is a select: the quotient is taken only
    // where alpha is positive, and is then the same number.
    const double ratio = band[k] / alpha[k];
    return alpha[k] > 0.0 ? share * ratio : 0.0;
}

// What interval k gives the box of its first point and that of its second: each half loses the
// difference of its end fluxes.
template <bool Banded>
inline double FirstHalfLoss(const double* B, const double* width, const double* alpha, const double* band, int k)
{
    return IntervalShare<Banded>(width, alpha, band, k) * std::fabs(B[k] - MiddleFlux(B[k], B[k + 1]));
}
template <bool Banded>
inline double SecondHalfLoss(const double* B, const double* width, const double* alpha, const double* band, int k)
{
    return IntervalShare<Banded>(width, alpha, band, k) * std::fabs(MiddleFlux(B[k], B[k + 1]) - B[k + 1]);
}

template <bool Banded, bool Add>
[[gnu::always_inline]] inline void BeamIntoBoxesOf(int N, const double* __restrict width, const double* __restrict alpha,
                            const double* __restrict band, const double* __restrict B, double* __restrict box)
{
    const auto put = [&](int k, double own) { box[k] = Add ? box[k] + own : own; };
    if (N == 1) put(0, 0.0);
    if (N < 2) return;
    put(0, 0.0 + FirstHalfLoss<Banded>(B, width, alpha, band, 0));
    // Every interval's middle is formed for each of its two boxes: the points are then independent.
    for (int k = 1; k + 1 < N; ++k)
        put(k, SecondHalfLoss<Banded>(B, width, alpha, band, k - 1) + FirstHalfLoss<Banded>(B, width, alpha, band, k));
    put(N - 1, SecondHalfLoss<Banded>(B, width, alpha, band, N - 2));
}

// One beam's part of the N boxes (added to box[k] where add is set): B its flux at the points,
// width[k] the interval from point k to k + 1; alpha and band (null: all of the loss is kept) the
// absorptions each interval k decays with, at alpha[k] and band[k] (see IntervalShare).
__attribute__((target_clones("avx2", "default"))) void BeamIntoBoxes(int N, const double* __restrict width,
                                                                     const double* __restrict alpha,
                                                                     const double* __restrict band,
                                                                     const double* __restrict B, bool add,
                                                                     double* __restrict box)
{
    if (band != nullptr) {
        if (add) BeamIntoBoxesOf<true, true>(N, width, alpha, band, B, box);
        else BeamIntoBoxesOf<true, false>(N, width, alpha, band, B, box);
    } else {
        if (add) BeamIntoBoxesOf<false, true>(N, width, alpha, band, B, box);
        else BeamIntoBoxesOf<false, false>(N, width, alpha, band, B, box);
    }
}

// x[i] = x[i] * factor for the n elements.
__attribute__((target_clones("avx2", "default"))) void Scale(double* __restrict x, int n, double factor)
{
    for (int i = 0; i < n; ++i) x[i] = x[i] * factor;
}
