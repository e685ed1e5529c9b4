// Line search and simplex on the normalised fitted parameters.
#include <cmath>
#include <utility>
#include <vector>

#include "fitting/fitsearch.h"

namespace {

// Proposes the parameter set for each fitting step and judges its chi-square: a bracketing and
// golden-section line search for one independent parameter, a downhill simplex for more.
// NewCurveFittingParameterSet fills set s, the chi-square of that set must then be in
// ChiSqTotal[s], and CF_AlgorithmChecks decides the next move from it. Both return a code without
// storing it, and each reads st.code, so the result of one has to be put there before the other
// runs. The simplex member of the state holds step numbers, not coordinates; positions are looked
// up through them and normalised so that a range spans 0 to 1.
constexpr double kGolden = 1.61803399;          // extrapolation ratio of the bracketing
// The two weights add up to 1, so a weighted pair of positions always lies between them.
constexpr double kGoldenNear = 0.61803399;      // golden-section weights
constexpr double kGoldenFar = 0.38196601;
constexpr double kParabolaGuard = 1e-15;        // smallest denominator of the parabolic step
constexpr double kEndTolerance = 1e-7;          // a point this close to a range end is at the end

// Position of step s on the line: the normalised value of parameter 0, clamped into its range.
double LinePosition(const CurveFitter& f, int s)
{
    return NormaliseCFParameter(f, 0, ConstrainCFParameterInRange(f, 0, f.running.parameter[0][s]));
}

// The product of the two distances is negative when x lies between p and q, whichever of them is
// larger, and zero at an end. Within counts the ends as inside, StrictlyBetween does not.
bool Within(double x, double p, double q) { return (x - p) * (x - q) <= 0.0; }
bool StrictlyBetween(double x, double p, double q) { return (x - p) * (x - q) < 0.0; }

// Row j holds the vertex at place j of the simplex, column k the k-th independent parameter.
// Normalising keeps a parameter with a wide range from dominating the geometry.
std::vector<std::vector<double>> Vertices(const CurveFitter& f, const std::vector<int>& simplex, int n)
{
    std::vector<std::vector<double>> x(static_cast<std::size_t>(n + 1), std::vector<double>(n));
    for (int j = 0; j <= n; ++j)
        for (int k = 0; k < n; ++k) {
            const int i = f.independent[k];
            x[j][k] = NormaliseCFParameter(f, i, f.running.parameter[i][simplex[j]]);
        }
    return x;
}

// Judges the step before s, as set s has no chi-square yet. When several criteria are met,
// chi-square is reported first; with maxSteps = 100, steps 0 to 99 are carried out.
int StopRule(const CurveFitter& f, int s)
{
    if (s >= 1 && f.running.ChiSqTotal[s - 1] <= f.chiSquareCriterion) return FIT_STOP_CHISQUARE;
    if (s >= 1 && f.stepCriterion >= f.running.stepSize) return FIT_STOP_STEPSIZE;
    if (s >= f.maxSteps) return FIT_STOP_STEPS;
    return 0;
}

int ProposeLine(CurveFitter& f, const Batch& batch, int s, FitSearchState& st)
{
    std::vector<int>& sp = st.simplex;
    const double xa = LinePosition(f, sp[0]), xb = LinePosition(f, sp[1]);
    const double fa = f.running.ChiSqTotal[sp[0]], fb = f.running.ChiSqTotal[sp[1]];
    double xc = 0.0, fc = 0.0;
    // At step 2 the third place of the simplex names the very set now being proposed, so there is
    // no third position or chi-square to read.
    if (s > 2) {
        xc = LinePosition(f, sp[2]);
        fc = f.running.ChiSqTotal[sp[2]];
    }
    double x = 0.0;
    int label = FIT_LINE_EXTRAPOLATED;
    switch (st.code) {
    // CF_AlgorithmChecks has no case for this code, so it must arrive here as step 1 returned it.
    // The new point goes beyond the better of the two: from 0.3 and 0.4 it is 0.5618 if 0.4 is
    // better, else 0.1382.
    case FIT_LINE_SECOND:
        if (fa > fb) {
            x = xb + kGolden * (xb - xa);
            sp = {0, 1, 2};
        } else {
            x = xa + kGolden * (xa - xb);
            sp = {2, 0, 1};
        }
        break;
    case FIT_LINE_EXTRAPOLATED:
    case FIT_LINE_EXTRAPOLATE:
        // Goes on past the outer point with the lower chi-square, by 1.618 times its distance from
        // the middle one.
        x = fc > fa ? xa + kGolden * (xa - xb) : xc + kGolden * (xc - xb);
        break;
    case FIT_LINE_PARABOLA:
        x = ParabolicMinimum(xa, xb, xc, fa, fb, fc);
        if (fb < fa && fc > fb) label = (x >= 0.0 && x <= 1.0) ? FIT_LINE_GOLDEN : FIT_LINE_EXTRAPOLATED;
        break;
    case FIT_LINE_GOLDEN:
    case FIT_LINE_GOLDEN_POINT:
        // Divides the larger of the two intervals beside the middle point. With a = 0.2, b = 0.4
        // and c = 0.9 it is the right one, and the new point is 0.618 * 0.4 + 0.382 * 0.9 = 0.591.
        x = std::fabs(xb - xa) < std::fabs(xc - xb) ? kGoldenNear * xb + kGoldenFar * xc
                                                    : kGoldenNear * xb + kGoldenFar * xa;
        label = FIT_LINE_GOLDEN_POINT;
        break;
    default: return FIT_UNKNOWN;
    }
    // A step past an end lands exactly on it, where CF_AlgorithmChecks recognises it by
    // kEndTolerance.
    if (x < 0.0) x = 0.0;
    if (x > 1.0) x = 1.0;
    const double v = ConstrainCFParameterInRange(f, 0, DeNormaliseCFParameter(f, 0, x));
    ReplaceCFRunningParameterAndAllItsSlaves(f, batch, 0, s, v);
    return label;
}

int ProposeSimplex(CurveFitter& f, const Batch& batch, int s, FitSearchState& st)
{
    const int n = f.numberOfIndependentParameters;
    std::vector<int>& sp = st.simplex;
    std::vector<double> fv(static_cast<std::size_t>(n + 1));
    for (int j = 0; j <= n; ++j) fv[j] = f.running.ChiSqTotal[sp[j]];
    std::vector<std::vector<double>> x = Vertices(f, sp, n);
    // A shrink must keep the order of the preceding sort: shrinkCounter counts places in it and
    // the last place holds the best vertex, so sorting between two shrink steps would move the
    // wrong vertices.
    if (st.code != FIT_SHRINK) {
        // Worst first, best last; equal totals keep their order.
        for (int j = 0; j < n; ++j)
            for (int m = j + 1; m <= n; ++m)
                if (fv[m] > fv[j]) {
                    std::swap(sp[j], sp[m]);
                    std::swap(fv[j], fv[m]);
                    std::swap(x[j], x[m]);
                }
    }
    std::vector<double> newpar(static_cast<std::size_t>(n));
    int label = FIT_UNKNOWN;
    switch (st.code) {
    case FIT_REFLECT: ExpandSimplex(newpar, x, n, -1.0); label = FIT_REFLECTED; break;
    case FIT_EXPAND: ExpandSimplex(newpar, x, n, -2.0); label = FIT_EXPANDED; break;
    case FIT_CONTRACT: ExpandSimplex(newpar, x, n, 0.5); label = FIT_CONTRACTED; break;
    case FIT_SHRINK:
        ContractSimplexAlongAnEdge(newpar, x, n, st.shrinkCounter, 0.5);
        // The shrunk vertex takes its place at once, whereas the other moves enter the simplex
        // only after CF_AlgorithmChecks has seen their chi-square.
        sp[st.shrinkCounter] = s;
        ++st.shrinkCounter;
        label = FIT_SHRUNK;
        break;
    default: return FIT_UNKNOWN;
    }
    for (int k = 0; k < n; ++k) {
        const int i = f.independent[k];
        const double v = ConstrainCFParameterInRange(f, i, DeNormaliseCFParameter(f, i, newpar[k]));
        ReplaceCFRunningParameterAndAllItsSlaves(f, batch, i, s, v);
    }
    return label;
}

}  // namespace

// Must run before the first step. Place j starts as step j, because the first steps, 0 to n,
// supply the starting vertices.
void StartFitSearch(FitSearchState& st, const CurveFitter& f)
{
    const int n = f.numberOfIndependentParameters;
    st.method = n == 1 ? FIT_METHOD_LINE : FIT_METHOD_SIMPLEX;
    st.simplex.resize(static_cast<std::size_t>(st.method == FIT_METHOD_LINE ? 3 : n + 1));
    for (std::size_t j = 0; j < st.simplex.size(); ++j) st.simplex[j] = static_cast<int>(j);
    st.code = FIT_START;
    st.bestReflection = 0.0;
    st.bestReflectionStep = 0;
    st.shrinkCounter = 0;
}

int NewCurveFittingParameterSet(CurveFitter& f, const Batch& batch, int s, FitSearchState& st)
{
    if (const int stop = StopRule(f, s)) return stop;
    if (s == 0) return FIT_START;
    const int P = f.numberOfParameters, n = f.numberOfIndependentParameters;
    if (s <= n) {
        // The start set with one independent parameter moved by the largest step. A move that would
        // leave the parameter's range goes the other way: a value outside the range the user gave may
        // not be physical (a composition above 1, a negative thickness).
        const int moved = f.independent[s - 1];
        for (int i = 0; i < P; ++i) {
            double d = 0.0;
            if (i == moved) {
                const double t = NormaliseCFParameter(f, i, f.running.parameter[i][0]);
                // With a step of 0.1, a start at 0.95 would reach 1.05 and moves to 0.85 instead.
                // When neither direction fits, the step stays positive.
                d = t + f.maxStepSize > 1.0 && t - f.maxStepSize >= 0.0 ? -f.maxStepSize : f.maxStepSize;
            }
            IncrementIndependentParameterWithItsSlaves(f, batch, i, 0, d, s);
        }
        if (s == n) return n == 1 ? FIT_LINE_SECOND : FIT_SIMPLEX_LAST;
        return FIT_SIMPLEX_START;
    }
    if (st.method == FIT_METHOD_LINE) return ProposeLine(f, batch, s, st);
    if (st.method == FIT_METHOD_SIMPLEX) return ProposeSimplex(f, batch, s, st);
    return FIT_UNKNOWN;
}

// Takes the set just calculated, s, into the simplex or leaves it out, and returns the move to
// make next. A code it does not know gives FIT_UNKNOWN.
int CF_AlgorithmChecks(const CurveFitter& f, int s, FitSearchState& st)
{
    const double fn = f.running.ChiSqTotal[s];
    std::vector<int>& sp = st.simplex;
    const int label = st.code;
    if (st.method == FIT_METHOD_LINE) {
        const double xn = LinePosition(f, s);
        int a = sp[0], b = sp[1], c = sp[2];
        auto pos = [&](int k) { return LinePosition(f, k); };
        // Three exchanges put the points in order of position, which the interval tests below and
        // the next ProposeLine take for granted.
        if (pos(a) > pos(b)) std::swap(a, b);
        if (pos(a) > pos(c)) std::swap(a, c);
        if (pos(b) > pos(c)) std::swap(b, c);
        sp = {a, b, c};
        const double xa = pos(a), xb = pos(b), xc = pos(c);
        const double fa = f.running.ChiSqTotal[a], fb = f.running.ChiSqTotal[b], fc = f.running.ChiSqTotal[c];
        switch (label) {
        case FIT_LINE_EXTRAPOLATED:
            if (s == 2) return (fb < fa && fc > fb) ? FIT_LINE_GOLDEN : FIT_LINE_PARABOLA;
            if (Within(xn, xb, xc)) {
                // The aim is a triple whose middle point is the lowest. If the new point is no
                // higher than b and c, it becomes the middle; if b is still lowest, the new point
                // becomes the right end. Otherwise the search goes on outwards.
                if (fb >= fn && fc >= fn) { sp = {b, s, c}; return FIT_LINE_GOLDEN; }
                if (fa >= fb && fn >= fb) { sp = {a, b, s}; return FIT_LINE_GOLDEN; }
                sp = {b, s, c};
                return FIT_LINE_EXTRAPOLATE;
            }
            if (Within(xn, xa, xb)) {
                if (fa >= fn && fb >= fn) { sp = {a, s, b}; return FIT_LINE_GOLDEN; }
                if (fn >= fb && fc >= fb) { sp = {s, b, c}; return FIT_LINE_GOLDEN; }
                sp = {a, s, b};
                return FIT_LINE_EXTRAPOLATE;
            }
            if (StrictlyBetween(xn, xc, 1.0)) {
                // Chi-square still falls beyond c, so the triple moves along with it and drops a;
                // once it stops falling, the old triple is kept for a parabola.
                if (fc > fn) { sp = {b, c, s}; return FIT_LINE_EXTRAPOLATE; }
                return FIT_LINE_PARABOLA;
            }
            if (StrictlyBetween(xn, 0.0, xa)) {
                if (fa > fn) { sp = {s, a, b}; return FIT_LINE_EXTRAPOLATE; }
                return FIT_LINE_PARABOLA;
            }
            if (std::fabs(xn - 1.0) <= kEndTolerance) { sp = {b, c, s}; return FIT_LINE_PARABOLA; }
            if (std::fabs(xn) <= kEndTolerance) { sp = {s, a, b}; return FIT_LINE_PARABOLA; }
            return FIT_LINE_EXTRAPOLATE;
        case FIT_LINE_GOLDEN: return FIT_LINE_GOLDEN_POINT;
        case FIT_LINE_GOLDEN_POINT:
            if (StrictlyBetween(xn, xa, xb))
                sp = fb >= fn ? std::vector<int>{a, s, b} : std::vector<int>{s, b, c};
            else if (StrictlyBetween(xn, xb, xc))
                sp = fb >= fn ? std::vector<int>{b, s, c} : std::vector<int>{a, b, s};
            return FIT_LINE_GOLDEN_POINT;
        default: return FIT_UNKNOWN;
        }
    }
    const int n = f.numberOfIndependentParameters;
    std::vector<double> fv(static_cast<std::size_t>(n + 1));
    // Place 0 is the worst vertex and place n the best, as ProposeSimplex left them when it sorted
    // this same vector.
    for (int j = 0; j <= n; ++j) fv[j] = f.running.ChiSqTotal[sp[j]];
    switch (label) {
    case FIT_SIMPLEX_LAST: return FIT_REFLECT;
    case FIT_REFLECTED:
        // With totals 9, 5 and 3, a reflection of 2 beats the best and is tried further out, 4
        // beats the second worst and replaces the 9, and 7 leads to a contraction. The simplex is
        // unchanged before an expansion, so that starts from the same worst vertex.
        if (fn < fv[n]) {
            st.bestReflection = fn;
            st.bestReflectionStep = s;
            return FIT_EXPAND;
        }
        if (fn < fv[1]) {
            sp[0] = s;
            return FIT_REFLECT;
        }
        return FIT_CONTRACT;
    case FIT_EXPANDED:
        sp[0] = fn < st.bestReflection ? s : st.bestReflectionStep;
        return FIT_REFLECT;
    case FIT_CONTRACTED:
        if (fn < fv[0]) {
            sp[0] = s;
            return FIT_REFLECT;
        }
        st.shrinkCounter = 0;
        return FIT_SHRINK;
    case FIT_SHRUNK: return st.shrinkCounter < n - 1 ? FIT_SHRINK : FIT_REFLECT;
    default: return FIT_UNKNOWN;
    }
}

// Places the vertex of the parabola through three points: for 0, 1 and 3 with values 4, 1 and 1, r
// = 0 and q = 6, giving 1 + 1 = 2. Points on a straight line would divide by zero; the guard gives
// a far-off position instead, which ProposeLine clamps.
double ParabolicMinimum(double a, double b, double c, double fa, double fb, double fc)
{
    const double r = (b - a) * (fb - fc);
    const double q = (b - c) * (fb - fa);
    double d = r - q;
    if (std::fabs(d) < kParabolaGuard) d = r > q ? kParabolaGuard : -kParabolaGuard;
    return b - 0.5 * ((b - a) * r - (b - c) * q) / d;
}

// Moves the worst vertex, row 0, along the line through the centroid of the others. From 0.2 with
// a centroid of 0.7, the coefficient -1 gives 1.2, -2 gives 1.7 and 0.5 gives 0.45; the caller
// brings values outside the range back into it.
void ExpandSimplex(std::vector<double>& newpar, const std::vector<std::vector<double>>& x, int n, double coef)
{
    for (int k = 0; k < n; ++k) {
        double centroid = 0.0;
        for (int j = 1; j <= n; ++j) centroid += x[j][k];
        newpar[k] = coef * x[0][k] + (1.0 - coef) * centroid / n;
    }
}

// Draws one vertex towards the best, row n: with a coefficient of 0.5, a vertex at 0.2 and the
// best at 0.8 give 0.5.
void ContractSimplexAlongAnEdge(std::vector<double>& newpar, const std::vector<std::vector<double>>& x, int n, int row,
                                double coef)
{
    for (int k = 0; k < n; ++k) newpar[k] = x[n][k] + coef * (x[row][k] - x[n][k]);
}
