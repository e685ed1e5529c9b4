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

// What the beams of `rows` wavelengths cross, over the whole mesh: T[a] the product over the
// intervals of (1 - the first half's loss) (1 - the second half's), interval k's losses of row a
// at loss[k * block + a] and loss[k * block + second + a].
__attribute__((target_clones("avx2", "default"))) void Transmissions(int N, const double* __restrict loss,
                                                                     std::size_t block, std::size_t second, int rows,
                                                                     double* __restrict T)
{
    for (int a = 0; a < rows; ++a) T[a] = 1.0;
    for (int k = 0; k + 1 < N; ++k) {
        const double* l1 = loss + k * block;
        const double* l2 = l1 + second;
        for (int a = 0; a < rows; ++a) T[a] = T[a] * (1.0 - l1[a]) * (1.0 - l2[a]);
    }
}

// One beam's part of the boxes' photons for `rows` wavelengths: it enters the interval k'th half
// nearer `from` with flux F[a] and loses there F[a] times the half's loss, which the box of that
// half's point takes times H = G[a] scale[k] (nothing across an interval of no width). The beam
// crosses the intervals from the left end to the right one (rightward) or back; F is left as it
// leaves the mesh. box[k * rows + a] is point k's at wavelength a, added to; on the `first` beam
// only the entrance's point holds a number before, the others are written.
[[gnu::always_inline]] inline void BeamOfRows(int N, const double* __restrict width, const double* __restrict scale,
                                              const double* __restrict loss, std::size_t block, std::size_t second,
                                              int rows, const double* __restrict G, bool rightward, bool first,
                                              double* __restrict F, double* __restrict box)
{
    for (int i = 0; i + 1 < N; ++i) {
        const int k = rightward ? i : N - 2 - i;
        // The half the beam meets first, and the second one.
        const double* l1 = loss + k * block + (rightward ? 0 : second);
        const double* l2 = loss + k * block + (rightward ? second : 0);
        double* b1 = box + static_cast<std::size_t>(rightward ? k : k + 1) * rows;
        double* b2 = box + static_cast<std::size_t>(rightward ? k + 1 : k) * rows;
        // The box of the half met second has had nothing yet on the first crossing: it starts at
        // +0 there (0 + its part), as an added part would make it.
        if (!(width[k] > 0.0)) {
            for (int a = 0; a < rows; ++a) {
                F[a] = F[a] * (1.0 - l1[a]) * (1.0 - l2[a]);
                if (first) b2[a] = 0.0;
            }
            continue;
        }
        const double s = scale[k];
        for (int a = 0; a < rows; ++a) {
            const double f = F[a], m = f * (1.0 - l1[a]), H = G[a] * s;
            b1[a] += H * f * l1[a];
            b2[a] = (first ? 0.0 : b2[a]) + H * m * l2[a];
            F[a] = m * (1.0 - l2[a]);
        }
    }
}

// The photons every box absorbs of `rows` wavelengths, from the losses of the half intervals
// (see Transmissions): the light enters through the left end (side -1) or the right one, G[a]
// its entering flux times the repetitions of its passes, and the far contact returns Back[a] of it
// (its reflectance times what crossed the device; with `back` unset, none at all). F and B are
// room for `rows` numbers. box[k * rows + a] is point k's at wavelength a.
[[gnu::always_inline]] inline void BoxesOfRowsOf(int N, const double* __restrict width, const double* __restrict scale,
                                                 const double* __restrict loss, std::size_t block, std::size_t second,
                                                 int rows, const double* __restrict G, const double* __restrict Back,
                                                 bool back, int side, double* __restrict F, double* __restrict box)
{
    if (N <= 0) return;
    const bool fromLeft = side == -1;
    double* entrance = box + (fromLeft || N < 2 ? 0 : static_cast<std::size_t>(N - 1) * rows);
    for (int a = 0; a < rows; ++a) entrance[a] = 0.0;
    if (N < 2) return;
    for (int a = 0; a < rows; ++a) F[a] = 1.0;
    BeamOfRows(N, width, scale, loss, block, second, rows, G, fromLeft, true, F, box);
    if (!back) return;
    for (int a = 0; a < rows; ++a) F[a] = Back[a];
    BeamOfRows(N, width, scale, loss, block, second, rows, G, !fromLeft, false, F, box);
}

// A single row (a probe's, formed again at every wavelength of a QE sweep) takes the loops with
// the count of rows known: the same operations in the same order, without a group's overhead.
__attribute__((target_clones("avx2", "default"))) void BoxesOfRows(int N, const double* __restrict width,
                                                                   const double* __restrict scale,
                                                                   const double* __restrict loss, std::size_t block,
                                                                   std::size_t second, int rows,
                                                                   const double* __restrict G,
                                                                   const double* __restrict Back, bool back, int side,
                                                                   double* __restrict F, double* __restrict box)
{
    if (rows == 1) BoxesOfRowsOf(N, width, scale, loss, block, second, 1, G, Back, back, side, F, box);
    else BoxesOfRowsOf(N, width, scale, loss, block, second, rows, G, Back, back, side, F, box);
}
