// VORNA - one-dimensional thin-film device simulator
// The definitions of continuity_loops.h, included inside a namespace by each build of them:
// continuity_loops.cpp (the program's, vectorised) and the scalar build of the tests. It includes
// nothing itself: its includer has <bit>, <cmath>, <cstdint>, continuity_loops.h and
// solver/wide_product.h in place. Each
// loop's arrays are __restrict parameters: with that many arrays the compiler gives up on run-time
// overlap checks and leaves the loop as it is.

// a where c holds, else b, chosen by their bits: `c ? a : b` may be compiled as a branch with the
// work that forms a moved behind it, which keeps a loop from being vectorised.
[[gnu::always_inline]] inline double chosen(bool c, double a, double b)
{
    const std::uint64_t fromA = std::uint64_t{0} - std::uint64_t{c};
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & fromA) |
                                 (std::bit_cast<std::uint64_t>(b) & ~fromA));
}

// One row inside a layer: its residual and its derivatives by the own variable (dF_j by the
// variable at j-1, j, j+1) with the excess. The flux coefficients cL, cR weigh the two intervals by
// their diffusion constants against the layer's mean Dbar; the row is scaled by H e / Dbar.
// `size` is the sum of the magnitudes of the row's terms (the solution check divides the residual
// by it): the generation, the recombination, both tunnel currents, both band-to-band rates and the
// two fluxes, each flux counted with what the carrier variables at its ends resolve
// (`resolution` times their densities Ul + Uj, Uj + Ur), so that rounding is never a departure.
// `wide` forms the products of the row factor boltz / coef with the rates wide where their plain
// form is not finite (FiniteOrWide): where the carrier is scarce the factor alone exceeds the
// largest double, while its products with the rates, which scale with the carrier's density, do
// not. That form is a library call a product, so the loops take it only for the rows the plain
// one lost.
template <bool wide = false>
[[gnu::always_inline]] inline void InteriorRow(double hl, double hr, double Dl, double Dj, double Dr, double boltz,
                                               double coef, double g, double R, double Jtl, double Jtj,
                                               double btb_add, double btb_sub, double Bl, double Br, double R_own,
                                               double dl, double dr, double Dbar, double& F, double& own0,
                                               double& own1, double& own2, double& excess, double Ul = 0.0,
                                               double Uj = 0.0, double Ur = 0.0, double resolution = 0.0,
                                               double* size = nullptr, double rate_resolution = 0.0)
{
    const double H = 0.5 * (hl + hr);
    const double e = boltz / coef;
    const double cL = 0.25 * ((Dl + Dj) / Dbar) * ((hl + hr) / hl);
    const double cR = 0.25 * ((Dj + Dr) / Dbar) * ((hl + hr) / hr);
    const double source = H * (g - R) - (Jtj - Jtl) + (btb_add - btb_sub);
    const double a = H * e / Dbar;
    double source_term = a * source, rate_term = a * H * R_own;
    if constexpr (wide) {
        source_term = FiniteOrWide(source_term, {H, boltz, source}, {coef, Dbar});
        rate_term = FiniteOrWide(rate_term, {H, H, boltz, R_own}, {coef, Dbar});
    }
    F = source_term + cL * Bl * dl + cR * Br * dr;
    own0 = cL * Bl;
    own2 = cR * Br;
    own1 = -own0 - own2 - rate_term;
    excess = rate_term;
    if (size) {
        const double sources = H * (std::fabs(g) + std::fabs(R) + rate_resolution) + std::fabs(Jtj) + std::fabs(Jtl) +
                               std::fabs(btb_add) + std::fabs(btb_sub);
        double sources_size = std::fabs(a) * sources;
        if constexpr (wide) sources_size = FiniteOrWide(sources_size, {H, boltz, sources}, {coef, Dbar});
        *size = sources_size + std::fabs(own0) * (std::fabs(dl) + resolution * (std::fabs(Ul) + std::fabs(Uj))) +
                std::fabs(own2) * (std::fabs(dr) + resolution * (std::fabs(Uj) + std::fabs(Ur)));
    }
}

// Whether x is a finite number, by its magnitude (a form the loops vectorise).
[[gnu::always_inline]] inline bool Finite(double x)
{
    return std::fabs(x) <= 1.7976931348623157e308;
}

// The rows as InteriorRowsOf forms them; how many of them are not all finite.
template <bool generation, bool residual>
__attribute__((target_clones("avx2", "default"))) std::int64_t InteriorRowsOf(
    const InteriorRowInputs& in, int first, int last, double* __restrict F, double* __restrict J,
    double* __restrict excess)
{
    std::int64_t lost = 0;
    const double *__restrict h = in.h, *__restrict D = in.D, *__restrict boltz = in.boltz,
                 *__restrict coef = in.coef, *__restrict G = in.G, *__restrict R = in.R, *__restrict Jt = in.Jt,
                 *__restrict btb_add = in.btb_add, *__restrict btb_sub = in.btb_sub, *__restrict Bl = in.Bl,
                 *__restrict Br = in.Br, *__restrict R_own = in.R_own, *__restrict dl = in.dl,
                 *__restrict dr = in.dr;
    const double Dbar = in.Dbar;
    for (int j = first; j <= last; ++j) {
        double f, own0, own1, own2, x;
        InteriorRow(h[j - 1], h[j], D[j - 1], D[j], D[j + 1], boltz[j], coef[j], generation ? G[j] : 0.0, R[j],
                    Jt[j - 1], Jt[j], btb_add[j], btb_sub[j], Bl[j], Br[j + 1], R_own[j], dl[j], dr[j], Dbar, f,
                    own0, own1, own2, x);
        if constexpr (residual) F[j] = f;
        J[3 * j] = -own0;
        J[3 * j + 1] = -own1;
        J[3 * j + 2] = -own2;
        excess[j] = x;
        // What the rate products can lose: a sum that is not finite where either is not (a sum
        // that overflows on its own only sends the rows to be looked at once more).
        lost += Finite(residual ? f + x : x) ? 0 : 1;
    }
    return lost;
}

// What the carrier variables at point j resolve of its rate (InteriorRowSizes).
[[gnu::always_inline]] inline double RateResolution(const InteriorRowInputs& in, int j)
{
    return in.resolution * (std::fabs(in.R_own[j]) * (std::fabs(in.off) + std::fabs(in.var[j])) +
                            std::fabs(in.R_oth[j]) * (std::fabs(in.other_off) + std::fabs(in.other[j])));
}

// Row j of the inputs with its rate products wide (InteriorRow); with `size`, the sum of the
// magnitudes of its terms too (InteriorRowSizes: the inputs then hold what that reads).
inline void WideInteriorRow(const InteriorRowInputs& in, int j, double& F, double& own0, double& own1, double& own2,
                            double& excess, double* size = nullptr)
{
    const double off = std::fabs(in.off);
    InteriorRow<true>(in.h[j - 1], in.h[j], in.D[j - 1], in.D[j], in.D[j + 1], in.boltz[j], in.coef[j],
                      in.G ? in.G[j] : 0.0, in.R[j], in.Jt[j - 1], in.Jt[j], in.btb_add[j], in.btb_sub[j], in.Bl[j],
                      in.Br[j + 1], in.R_own[j], in.dl[j], in.dr[j], in.Dbar, F, own0, own1, own2, excess,
                      size ? off + std::fabs(in.var[j - 1]) : 0.0, size ? off + std::fabs(in.var[j]) : 0.0,
                      size ? off + std::fabs(in.var[j + 1]) : 0.0, in.resolution, size,
                      size ? RateResolution(in, j) : 0.0);
}

// The rows of first..last that InteriorRowsOf lost (a residual, main entry or excess not finite)
// formed again with the rate products wide; F may be null.
void WidenLostRows(const InteriorRowInputs& in, int first, int last, double* F, double* J, double* excess)
{
    for (int j = first; j <= last; ++j) {
        if ((!F || Finite(F[j])) && Finite(J[3 * j + 1]) && Finite(excess[j])) continue;
        double f, own0, own1, own2, x;
        WideInteriorRow(in, j, f, own0, own1, own2, x);
        if (F) F[j] = f;
        J[3 * j] = -own0;
        J[3 * j + 1] = -own1;
        J[3 * j + 2] = -own2;
        excess[j] = x;
    }
}

void InteriorRowsToMatrix(const InteriorRowInputs& in, int first, int last, double* F, double* J, double* excess)
{
    std::int64_t lost = 0;
    if (in.G) {
        if (F) lost = InteriorRowsOf<true, true>(in, first, last, F, J, excess);
        else lost = InteriorRowsOf<true, false>(in, first, last, F, J, excess);
    } else {
        if (F) lost = InteriorRowsOf<false, true>(in, first, last, F, J, excess);
        else lost = InteriorRowsOf<false, false>(in, first, last, F, J, excess);
    }
    if (lost > 0) WidenLostRows(in, first, last, F, J, excess);
}

// The row sizes as InteriorRowSizes forms them; how many rows' residual or size is not finite.
template <bool generation>
__attribute__((target_clones("avx2", "default"))) std::int64_t InteriorRowSizesOf(const InteriorRowInputs& in,
                                                                                  int first, int last,
                                                                                  double* __restrict F,
                                                                                  double* __restrict M)
{
    std::int64_t lost = 0;
    const double *__restrict h = in.h, *__restrict D = in.D, *__restrict boltz = in.boltz,
                 *__restrict coef = in.coef, *__restrict G = in.G, *__restrict R = in.R, *__restrict Jt = in.Jt,
                 *__restrict btb_add = in.btb_add, *__restrict btb_sub = in.btb_sub, *__restrict Bl = in.Bl,
                 *__restrict Br = in.Br, *__restrict R_own = in.R_own, *__restrict dl = in.dl,
                 *__restrict dr = in.dr, *__restrict x = in.var, *__restrict R_oth = in.R_oth,
                 *__restrict y = in.other;
    const double Dbar = in.Dbar, off = in.off, resolution = in.resolution, other_off = in.other_off;
    for (int j = first; j <= last; ++j) {
        double f, own0, own1, own2, excess, size;
        const double rate = resolution * (std::fabs(R_own[j]) * (std::fabs(off) + std::fabs(x[j])) +
                                          std::fabs(R_oth[j]) * (std::fabs(other_off) + std::fabs(y[j])));
        InteriorRow(h[j - 1], h[j], D[j - 1], D[j], D[j + 1], boltz[j], coef[j], generation ? G[j] : 0.0, R[j],
                    Jt[j - 1], Jt[j], btb_add[j], btb_sub[j], Bl[j], Br[j + 1], R_own[j], dl[j], dr[j], Dbar, f,
                    own0, own1, own2, excess, std::fabs(off) + std::fabs(x[j - 1]),
                    std::fabs(off) + std::fabs(x[j]), std::fabs(off) + std::fabs(x[j + 1]), resolution, &size, rate);
        F[j] = f;
        M[j] = size;
        lost += Finite(f + size) ? 0 : 1;
    }
    return lost;
}

void InteriorRowSizes(const InteriorRowInputs& in, int first, int last, double* F, double* M)
{
    const std::int64_t lost =
        in.G ? InteriorRowSizesOf<true>(in, first, last, F, M) : InteriorRowSizesOf<false>(in, first, last, F, M);
    if (lost == 0) return;
    // The rows lost formed again with the rate products wide (InteriorRow).
    for (int j = first; j <= last; ++j) {
        if (Finite(F[j]) && Finite(M[j])) continue;
        double own0, own1, own2, excess;
        WideInteriorRow(in, j, F[j], own0, own1, own2, excess, &M[j]);
    }
}

// One row's scale: its largest entry (F included) in size, std::max's way (a NaN met after the
// first entry is passed over), and the factor that scales the row, 1 where that largest entry is
// zero or not finite (a product with 1 is exact, so such a row stays as it is).
[[gnu::always_inline]] inline double RowFactor(double a, double b, double c, double f)
{
    const double abs_b = std::fabs(b), abs_c = std::fabs(c), abs_f = std::fabs(f);
    double sc = std::fabs(a);
    sc = chosen(sc < abs_b, abs_b, sc);
    sc = chosen(sc < abs_c, abs_c, sc);
    sc = chosen(sc < abs_f, abs_f, sc);
    const double inv = 1.0 / sc;
    return chosen((sc != 0.0) & std::isfinite(sc), inv, 1.0);
}

// Whether a row is in the excess form (see ScaleRows).
[[gnu::always_inline]] inline bool ExcessForm(double a, double b, double c, double x)
{
    const double rebuilt = x - a - c;
    const double abs_b = std::fabs(b), abs_rebuilt = std::fabs(rebuilt);
    const double larger = chosen(abs_b < abs_rebuilt, abs_rebuilt, abs_b);
    return (a <= 0.0) & (c <= 0.0) & std::isfinite(b) & std::isfinite(x) & !(x < -1e-12 * abs_b) &
           !(std::fabs(rebuilt - b) > 1e-12 * larger);
}

// The count of rows not in the excess form is as wide as a double, so that a vector of counts
// matches one of rows.
template <bool withExcess>
__attribute__((target_clones("avx2", "default"))) std::int64_t ScaleRowsOf(double* __restrict J,
                                                                           double* __restrict F,
                                                                           const double* __restrict excess,
                                                                           double* __restrict s, int n)
{
    std::int64_t outside = 0;
    for (int i = 0; i < n; ++i) {
        const double a = J[3 * i], b = J[3 * i + 1], c = J[3 * i + 2], f = F[i];
        const double inv = RowFactor(a, b, c, f);
        J[3 * i] = a * inv;
        J[3 * i + 1] = b * inv;
        J[3 * i + 2] = c * inv;
        F[i] = f * inv;
        if constexpr (withExcess) {
            const double x = excess[i];
            outside += ExcessForm(a, b, c, x) ? 0 : 1;
            s[i] = x * inv;
        }
    }
    return outside;
}

bool ScaleRows(double* J, double* F, const double* excess, double* s, int n)
{
    if (excess) return ScaleRowsOf<true>(J, F, excess, s, n) == 0;
    ScaleRowsOf<false>(J, F, excess, s, n);
    return true;
}

// What the hyperbolic form of an interval's difference takes the root of, from its two variables
// and their product P = a b: P where both are positive and P is a normal number; -1 where both are
// positive but the product left the normal range (the variables of points some 355 kT of bias
// apart, a contact's e^355 and more, multiply past the largest double though each is far from it),
// so that the root is taken of each; 0 where the form does not apply. Formed in the loop the
// compiler vectorises, so that the loop of library calls tests one number.
[[gnu::always_inline]] inline double RootArgument(double a, double b, double P)
{
    const double normal = P <= 1.7976931348623157e308 && P >= 2.2250738585072014e-308 ? P : -1.0;
    return (a > 0.0) & (b > 0.0) ? normal : 0.0;
}

// The differences of intervals first..last-1 (see IntervalDifferences): first the plain differences
// and what the hyperbolic form needs, all at once; then that form where it applies, a library call
// each; then the differences asked the other way round.
template <bool electrons>
__attribute__((target_clones("avx2", "default"))) std::int64_t IntervalDifferencesOf(
    const double* __restrict x, const double* __restrict level, double off, int first, int last,
    double* __restrict right, double* __restrict left, double* __restrict product, double* __restrict step)
{
    for (int k = first; k < last; ++k) {
        const double a = off + x[k + 1];
        const double b = off + x[k];
        product[k] = RootArgument(a, b, a * b);
        step[k] = electrons ? level[k + 1] - level[k] : level[k] - level[k + 1];
        right[k] = x[k + 1] - x[k];
    }
    for (int k = first; k < last; ++k) {
        const double P = product[k], d = step[k];
        if (P != 0.0 && std::fabs(d) > 1e-4) {
            const double root = P > 0.0 ? std::sqrt(P) : std::sqrt(off + x[k + 1]) * std::sqrt(off + x[k]);
            right[k] = 2.0 * root * std::sinh(d / 2.0);
        }
    }
    std::int64_t afresh = 0;
    for (int k = first; k < last; ++k) {
        const double r = right[k];
        left[k + 1] = -r;
        afresh += (r < 0.0) | (r > 0.0) ? 0 : 1;
    }
    return afresh;
}

std::int64_t IntervalDifferences(bool electrons, const double* x, const double* level, double off, int first,
                                 int last, double* right, double* left, double* product, double* step)
{
    if (electrons) return IntervalDifferencesOf<true>(x, level, off, first, last, right, left, product, step);
    return IntervalDifferencesOf<false>(x, level, off, first, last, right, left, product, step);
}

__attribute__((target_clones("avx2", "default"))) std::int64_t CountUnusable(const double* __restrict values,
                                                                             int first, int last)
{
    std::int64_t unusable = 0;
    for (int i = first; i <= last; ++i) {
        const double size = std::fabs(values[i]);
        unusable += (size > 0.0) & (size <= 1.7976931348623157e308) ? 0 : 1;
    }
    return unusable;
}

__attribute__((target_clones("avx2", "default"))) std::int64_t DampSteps(double* __restrict delta, double damping,
                                                                         int n)
{
    std::int64_t notFinite = 0;
    for (int i = 0; i < n; ++i) {
        const double x = delta[i] * damping;
        delta[i] = x;
        notFinite += std::fabs(x) <= 1.7976931348623157e308 ? 0 : 1;
    }
    return notFinite;
}
