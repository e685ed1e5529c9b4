// The "math" command: arithmetic on the six script vectors, their scalars and their indexes,
// reductions, fills and respacings, and operations on sampled curves.
//
// Every length a result is to take is known, and checked against the capacity of a script vector,
// before any storage is touched; a length test between operands comes before any result is
// written, so a refused operation leaves every script variable as it was.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/curves.h"
#include "model/errors.h"
#include "platform/analysis.h"
#include "results/ivparameters_panel.h"
#include "script/script.h"
#include "script/script_internal.h"

using namespace script_detail;

namespace {

// Results of an operation. The length codes lie between these values: the operand positions in use
// give numbers from -12 to -45, which cannot be mistaken for -2 or -1000.
constexpr int kDone = 1;
constexpr int kNotRecognised = 0;
constexpr int kMathError = -2;
// A length failure is -(10 a + b) for the operands at positions a and b; this code says that a
// result vector would outgrow its capacity, which the capacity check has reported already.
constexpr int kRefused = -1000;

// Positions count from 0, the place of the first letter. Positions 2 and 1 give -21, which
// ProcessMathCommand takes apart again to name the two vectors.
int LengthCode(int first, int second) { return -(10 * first + second); }

// With one word, the operand text is the letters alone. With more, the first word holds the
// letters and the others are numbers, which become P1, P2 and P3.
struct ClassRow {
    std::vector<const char*> keywords;
    int letters;
    int words;
};

// Step 1: the class of an operation fixes how many letters and words its operand text holds.
const std::vector<ClassRow>& ClassTable()
{
    // Keywords match as beginnings, so av also admits averageofsq and sum admits sumofsq. The
    // first row with a match decides. A new operation needs an entry here as well as a branch in
    // Dispatch, since an operation without a row never gets that far.
    static const std::vector<ClassRow> table = {
        {{"parallel"}, 6, 4},
        {{"series"}, 6, 2},
        {{"Chi_sq"}, 5, 1},
        {{"interpolate", "extract"}, 4, 1},
        {{"add", "multiply", "subtract", "divide", "power", "push", "vectoradd", "vectormultiply", "vectorsubtract",
          "vectordivide", "vectorpower", "scalaradd", "scalarmultiply", "scalarsubtract", "scalardivide",
          "scalarpower", "integrate", "differentiate", "closestindex", "constant", "characteristic"},
         3, 1},
        {{"exp", "log", "vectorexp", "vectorlog", "scalarexp", "scalarlog", "vectorreciproque", "vectorabs",
          "vectorchange_sign", "min", "max", "abs", "reciproque", "change_sign", "scalarabs", "scalarreciproque",
          "scalarchange_sign", "sum", "product", "av", "median", "geometricaverage", "linear"},
         2, 1},
        {{"rangeLin", "rangeLog", "increment", "decrement"}, 1, 1},
        {{"filllinear", "filllogarithmic", "filllogarithmicperdecade"}, 1, 4},
        {{"fillconstant", "force_in_range"}, 1, 3},
    };
    return table;
}

bool BeginsAny(const std::string& text, std::initializer_list<const char*> keywords)
{
    for (const char* k : keywords)
        if (Begins(text, k)) return true;
    return false;
}

// The keyword occurs in the text at a place other than its first character.
bool ContainsAfterStart(const std::string& text, const char* keyword)
{
    // The length test ensures that something is left to search once the first character has been
    // taken off.
    return text.size() > 1 && ContainsNoCase(std::string_view(text).substr(1), keyword);
}

// Gives an operation its operands by position: letter k leads through L[k] to a vector, its
// length, a scalar and an index. Only as many places of L are filled as the class has letters; the
// others stay 0, so an operation must not use a position beyond those of its class.
struct MathContext {
    ScriptVariables& s;
    std::array<int, 6> L{};   // letters as vector numbers
    double P1 = 0.0, P2 = 0.0, P3 = 0.0;
    std::string commandLine;   // how a capacity refusal quotes the command

    // A reference into the script variables, not a copy. The same letter may stand in several
    // positions, so a write through position 0 can change an operand; operations therefore finish
    // reading before they write.
    std::vector<double>& vec(int k) { return s.svector[static_cast<std::size_t>(L[k])]; }
    int len(int k) const { return s.dimension[static_cast<std::size_t>(L[k])]; }
    double& val(int k) { return s.value[static_cast<std::size_t>(L[k])]; }
    int& idx(int k) { return s.index[static_cast<std::size_t>(L[k])]; }

    // Gives the vector of letter k its new length; false (reported) when it would outgrow its capacity.
    bool resize(int k, double n)
    {
        // Written with a negation so that not-a-number is refused too; it is then reported as an
        // infinite length. What passes is small enough to convert to int.
        if (!(n <= SCRIPT_VECTOR_CAPACITY)) {
            VectorLengthAllowed(L[k], std::isnan(n) ? HUGE_VAL : n, commandLine);
            return false;
        }
        return ResizeScriptVector(s, L[k], static_cast<int>(std::max(0.0, n)));
    }
    // Sets the vector of letter k to the given elements.
    bool assign(int k, const std::vector<double>& elements)
    {
        // The vector is resized before the copy, so elements must not be a reference to that same
        // vector.
        if (!resize(k, static_cast<double>(elements.size()))) return false;
        std::copy(elements.begin(), elements.end(), vec(k).begin());
        return true;
    }
};

// A count from a number: its integer part, at least `least`; not finite stays not finite so that
// the capacity check refuses it.
double Count(double number, double least)
{
    // Count(7.9, 2) gives 7 and Count(1, 2) gives 2.
    if (!std::isfinite(number)) return number;
    return std::max(least, std::trunc(number));
}

// Element-wise operation on two vectors of equal length into L1.
template <class Op>
int Elementwise(MathContext& c, Op op)
{
    // On a mismatch this returns before anything is written.
    if (c.len(1) != c.len(2)) return LengthCode(2, 1);
    // Copies, together with the separate result r, let the target letter also be an operand, as in
    // adding y to x and keeping the sum in x.
    const std::vector<double> a = c.vec(1), b = c.vec(2);
    std::vector<double> r(a.size());
    int code = kDone;
    // The operation can set code through its reference, yet the loop runs on and the result is
    // stored. Dividing {6, 4} by {3, 0} stores {2, not-a-number} and still returns kMathError.
    for (std::size_t k = 0; k < a.size(); ++k) r[k] = op(a[k], b[k], code);
    return c.assign(0, r) ? code : kRefused;
}

// One vector mapped element by element into L1.
template <class Op>
int Map(MathContext& c, Op op)
{
    // Position 1 is copied and worked on in place, so the result may go back into the same letter.
    std::vector<double> r = c.vec(1);
    for (double& e : r) e = op(e);
    return c.assign(0, r) ? kDone : kRefused;
}

// ---------------------------------------------------------------------------------------------
// Fills and ranges

void PullBack(std::vector<double>& r, double start, double stop)
{
    // Trims a last point that a whole number of steps has carried past the stop, in either
    // direction. The vector must not be empty.
    double& last = r.back();
    if ((start < stop && last > stop) || (start >= stop && last < stop)) last = stop;
}

int RangeLin(MathContext& c)
{
    std::vector<double>& v = c.vec(0);
    const int n = c.len(0);
    // The two ends stay and the points between them are respaced evenly: {0, 5, 1, 9} becomes {0,
    // 3, 6, 9}. With fewer than three elements the loop does not run, so there is neither a
    // division by zero nor a read from an empty vector.
    for (int k = 1; k <= n - 2; ++k) v[k] = v[0] + k * ((v[n - 1] - v[0]) / (n - 1));
    return kDone;
}

int RangeLog(MathContext& c)
{
    std::vector<double>& v = c.vec(0);
    const int n = c.len(0);
    // Needed because the next line reads the first and last elements directly.
    if (n == 0) return kDone;
    if (v[0] <= 0.0 || v[n - 1] <= 0.0) return kMathError;
    // Neighbours keep a constant ratio: {1, 7, 100} becomes {1, 10, 100}.
    for (int k = 1; k <= n - 2; ++k) v[k] = v[0] * std::pow(v[n - 1] / v[0], static_cast<double>(k) / (n - 1));
    return kDone;
}

int FillConstant(MathContext& c)
{
    // P1 is the value and P2 the number of elements, at least two: 5 and 3 give {5, 5, 5}.
    const double count = Count(c.P2, 2);
    if (!c.resize(0, count)) return kRefused;
    std::fill(c.vec(0).begin(), c.vec(0).end(), c.P1);
    return kDone;
}

int ForceInRange(MathContext& c)
{
    double lo = c.P1, hi = c.P2;
    // The bounds may be given in either order. A scalar of 12 with bounds 10 and 0 becomes 10.
    if (hi < lo) std::swap(lo, hi);
    double& v = c.val(0);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return kDone;
}

int FillLinearCount(MathContext& c)
{
    // P3 is the number of points. The minimum of two keeps n - 1 in the division below from
    // becoming zero. From 0 to 1 with 5 points gives 0, 0.25, 0.5, 0.75, 1.
    const double count = Count(c.P3, 2);
    if (!c.resize(0, count)) return kRefused;
    std::vector<double>& v = c.vec(0);
    const int n = c.len(0);
    for (int k = 0; k < n; ++k) v[k] = c.P1 + (k * (c.P2 - c.P1)) / (n - 1);
    return kDone;
}

int FillLinearStep(MathContext& c)
{
    // Rounds the number of steps up and adds the starting point. From 0 to 10 by 3 takes
    // ceil(3.33) + 1 = 5 points: 0, 3, 6, 9, 12, and PullBack turns the 12 into 10. The size of
    // the quotient sets the count, but the step is added with its own sign, so a descending fill
    // needs a negative step. A zero step between different ends makes the count infinite and is
    // refused; equal ends skip the division.
    const double count = c.P1 == c.P2 ? 2.0 : Count(std::ceil(std::fabs((c.P2 - c.P1) / c.P3)) + 1, 2);
    if (!c.resize(0, count)) return kRefused;
    std::vector<double>& v = c.vec(0);
    for (int k = 0; k < c.len(0); ++k) v[k] = c.P1 + k * c.P3;
    PullBack(v, c.P1, c.P2);
    return kDone;
}

int FillLogCount(MathContext& c)
{
    const double count = Count(c.P3, 2);
    if (!c.resize(0, count)) return kRefused;
    if (c.P1 <= 0.0 || c.P2 <= 0.0) return kMathError;
    std::vector<double>& v = c.vec(0);
    const int n = c.len(0);
    // Evenly spaced exponents: from 1 to 1000 with 4 points gives 1, 10, 100, 1000.
    for (int k = 0; k < n; ++k) v[k] = c.P1 * std::pow(c.P2 / c.P1, static_cast<double>(k) / (n - 1));
    return kDone;
}

int FillLogFactor(MathContext& c)
{
    if (c.P1 <= 0.0 || c.P2 <= 0.0) return kMathError;
    // The number of multiplications is the ratio of the logarithms, rounded up. From 1 to 1000 by
    // a factor of 4 gives ceil(4.98) + 1 = 6 points: 1, 4, 16, 64, 256, 1024, the last pulled back
    // to 1000. A descending fill takes a factor below 1: both logarithms are then negative and
    // their ratio positive.
    const double count = c.P1 == c.P2 ? 2.0 : Count(std::ceil(std::log(c.P2 / c.P1) / std::log(c.P3)) + 1, 2);
    if (!c.resize(0, count)) return kRefused;
    std::vector<double>& v = c.vec(0);
    for (int k = 0; k < c.len(0); ++k) v[k] = c.P1 * std::pow(c.P3, k);
    PullBack(v, c.P1, c.P2);
    return kDone;
}

int FillLogPerDecade(MathContext& c)
{
    const double K = Count(c.P3, 2);
    if (c.P1 <= 0.0 || c.P2 <= 0.0) return kMathError;
    double p1 = c.P1, p2 = c.P2;
    // The ends are put in rising order, so the result rises even when the larger end was given
    // first.
    if (p2 < p1) std::swap(p1, p2);
    // The grid is laid over whole decades around the range and cut to the range afterwards. This
    // keeps its points at the same places whatever the ends are. From 2 to 50 the decades run from
    // 1 to 100, so D is 2.
    const double lowDecade = std::floor(std::log10(p1)), highDecade = std::ceil(std::log10(p2));
    const double lo = std::pow(10.0, lowDecade), hi = std::pow(10.0, highDecade);
    const double D = highDecade - lowDecade;
    // Room for D * K + 1 grid points and two more for the outer ends. With D = 2 and K = 3 the
    // table has 9 places. A K that is not finite is kept as it is, so that the test below refuses
    // it before the conversion to int.
    const double tableSize = std::isfinite(K) ? std::trunc(D * K + 3) : K;
    // The table is no longer than the vector it gives, less its two ends.
    if (!(tableSize - 2 <= SCRIPT_VECTOR_CAPACITY)) {
        VectorLengthAllowed(c.L[0], tableSize - 2, c.commandLine);
        return kRefused;
    }
    const int M = static_cast<int>(tableSize);
    std::vector<double> t(static_cast<std::size_t>(M));
    t[0] = lo;
    // Fills places 1 to M - 2 with the whole grid, both decade ends included. Those two ends are
    // then overwritten by p1 and p2, because lo and hi already stand in places 0 and M - 1.
    for (int i = 1; i <= M - 2; ++i) t[i] = lo * std::pow(hi / lo, static_cast<double>(i - 1) / (M - 3));
    t[1] = p1;
    t[M - 2] = p2;
    t[M - 1] = hi;
    // Sorting moves p1 and p2 to their places among the grid points. For 2 to 50 with K = 3 this
    // gives about 1, 2, 2.15, 4.64, 10, 21.5, 46.4, 50, 100.
    std::sort(t.begin(), t.end());
    // The start s moves to the first entry not below p1, then on to the last of several equal to
    // p1. An end that coincides with a grid point is thus kept once. In the example s becomes 1.
    int s = 0;
    while (s < M && t[s] < p1) ++s;
    while (s + 1 < M && t[s] == p1 && t[s + 1] == p1) ++s;
    // The same from the other side: e stops at the first of several entries equal to p2. In the
    // example e becomes 7, which leaves the seven points from 2 to 50.
    int e = M - 1;
    while (e >= 0 && t[e] > p2) --e;
    while (e - 1 >= 0 && t[e] == p2 && t[e - 1] == p2) --e;
    // With p1 equal to p2 the two searches pass each other. Exchanging them keeps the equal
    // entries, so 5 to 5 gives {5, 5}.
    if (s >= e) std::swap(s, e);
    return c.assign(0, std::vector<double>(t.begin() + s, t.begin() + e + 1)) ? kDone : kRefused;
}

// ---------------------------------------------------------------------------------------------
// Curves

int Interpolate(MathContext& c, double (*f)(const double*, double, const double*, int))
{
    // Position 1 holds the abscissas, position 3 the ordinates and the scalar of position 2 the
    // point sought; f decides which axes are treated logarithmically.
    if (c.len(1) != c.len(3)) return LengthCode(3, 1);
    // An empty grid has no value to give.
    if (c.len(1) == 0) {
        c.val(0) = NotANumber();
        return kMathError;
    }
    c.val(0) = f(c.vec(1).data(), c.val(2), c.vec(3).data(), c.len(1));
    return kDone;
}

int IntegrateOrDifferentiate(MathContext& c, bool integrate)
{
    if (c.len(1) != c.len(2)) return LengthCode(2, 1);
    const std::vector<double> x = c.vec(1), y = c.vec(2);
    // The result is built apart from the operands and stored last, so the target letter may be one
    // of them.
    std::vector<double> r(x.size());
    if (integrate) MathIntegrate(r.data(), x.data(), y.data(), static_cast<int>(x.size()));
    else MathDifferentiate(r.data(), x.data(), y.data(), static_cast<int>(x.size()));
    return c.assign(0, r) ? kDone : kRefused;
}

int Extract(MathContext& c)
{
    // The range comes from the indexes of positions 2 and 3, in either order and with both ends
    // included. On a vector of 5 elements, indexes 3 and 1 give elements 1 to 3, while 7 and 9 are
    // bounded to 7 and 4 and give nothing.
    int lower = c.idx(2), upper = c.idx(3);
    if (upper < lower) std::swap(lower, upper);
    lower = std::max(lower, 0);
    upper = std::min(upper, c.len(1) - 1);
    // A range that is empty once bounded gives an empty vector.
    const int count = std::max(0, upper - lower + 1);
    const std::vector<double>& src = c.vec(1);
    // When count is 0 both iterators are the beginning, so a lower bound past the end of the
    // vector is never added to it.
    std::vector<double> r(src.begin() + (count > 0 ? lower : 0), src.begin() + (count > 0 ? lower + count : 0));
    return c.assign(0, r) ? kDone : kRefused;
}

int ChiSquare(MathContext& c, const std::string& operation)
{
    // Two curves are compared, held in positions 1 and 2 and in positions 3 and 4. The lengths
    // must agree within a curve, not between the two.
    if (c.len(1) != c.len(2)) return LengthCode(2, 1);
    if (c.len(3) != c.len(4)) return LengthCode(4, 3);
    const bool logarithmic = Begins(operation, "Chi_sq_log") || Begins(operation, "Chi_sqare_log");
    auto* f = logarithmic ? Chi_square_log : Chi_square;
    c.val(0) = f(c.vec(1).data(), c.vec(2).data(), c.len(1), c.vec(3).data(), c.vec(4).data(), c.len(3));
    return kDone;
}

int Characteristics(MathContext& c, const std::string& operation)
{
    if (c.len(1) != c.len(2)) return LengthCode(1, 2);
    SolarCellParameters p{};
    // A quantity that IVParameters leaves unset reaches the script as 0.
    p.Voc = p.Jsc = p.FF = p.eta = p.Vmpp = p.Jmpp = 0.0;
    IVParameters(c.vec(1).data(), c.vec(2).data(), c.len(1), IVPARAMETERS_CALCULATION, &p);
    if (Begins(operation, "characteristics.all")) {
        // Scripts pick the parameters out by element number, so this order must stay: Voc is
        // element 0 and Jmpp element 5.
        if (!c.assign(0, {p.Voc, p.Jsc, p.FF, p.eta, p.Vmpp, p.Jmpp})) return kRefused;
        c.s.name[static_cast<std::size_t>(c.L[0])] = "cell parameters";
    } else if (Begins(operation, "characteristics.eta")) {
        c.val(0) = p.eta;
    } else if (Begins(operation, "characteristics.jsc")) {
        c.val(0) = p.Jsc;
    } else if (Begins(operation, "characteristics.voc")) {
        c.val(0) = p.Voc;
    } else if (Begins(operation, "characteristics.ff")) {
        c.val(0) = p.FF;
    } else if (Begins(operation, "characteristics.vmpp")) {
        c.val(0) = p.Vmpp;
    } else if (Begins(operation, "characteristics.jmpp")) {
        c.val(0) = p.Jmpp;
    }
    return kDone;
}

int Connect(MathContext& c, bool parallel)
{
    // Positions 0 and 1 receive the result, 2 and 3 hold the first curve, 4 and 5 the second. If
    // both pairs are unequal, the second one is reported.
    int code = kDone;
    if (c.len(2) != c.len(3)) code = LengthCode(2, 3);
    if (c.len(4) != c.len(5)) code = LengthCode(4, 5);
    if (code != kDone) return code;
    double m = std::trunc(c.P1);
    // Too small a count means the default of 101 points, and the negated tests send not-a-number
    // the same way. The limit differs: a count of 2 becomes 101 for parallel but stays 2 for
    // series, where 0 and 1 are raised to 2 below.
    if (parallel ? !(c.P1 >= 3) : !(c.P1 >= 0)) m = 101;
    // Even spacing needs two points.
    m = std::max(m, 2.0);
    if (!(m <= SCRIPT_VECTOR_CAPACITY)) {
        VectorLengthAllowed(c.L[0], m, c.commandLine);
        return kRefused;
    }
    const int n = static_cast<int>(m);
    // Both result curves are complete before either is stored, so a result letter may also be an
    // operand letter.
    std::vector<double> v(static_cast<std::size_t>(n)), j(static_cast<std::size_t>(n));
    if (parallel)
        MathParallel(v.data(), j.data(), n, c.vec(2).data(), c.vec(3).data(), c.len(2), c.vec(4).data(),
                     c.vec(5).data(), c.len(4), c.P2, c.P3);
    else
        MathSeries(v.data(), j.data(), n, c.vec(2).data(), c.vec(3).data(), c.len(2), c.vec(4).data(),
                   c.vec(5).data(), c.len(4));
    if (!c.assign(0, v) || !c.assign(1, j)) return kRefused;
    c.s.name[static_cast<std::size_t>(c.L[0])] = parallel ? "Vpar (V)" : "Vseries (V)";
    c.s.name[static_cast<std::size_t>(c.L[1])] = parallel ? "Jpar (mA/cm²)" : "Jseries (mA/cm²)";
    return kDone;
}

int StepIndex(MathContext& c, const std::string& operand, int step)
{
    // Accepts the letter alone, or the letter followed directly by ind, as in "x" and "xindex".
    if (operand.size() == 1 || FindNoCase(operand, "ind") == 1) c.idx(0) += step;
    return kDone;
}

// ---------------------------------------------------------------------------------------------
// Reductions

double Sum(const std::vector<double>& v, bool squares)
{
    double s = 0.0;
    for (double e : v) s += squares ? e * e : e;
    return s;
}

// Step 3: the operation itself.
int Dispatch(MathContext& c, const std::string& op, const std::string& operand)
{
    // Shared by the vector and the scalar division. The code is set through a reference so that
    // the caller can store the not-a-number and still report the error.
    auto div = [](double a, double b, int& code) {
        if (b == 0.0) {
            code = kMathError;
            return NotANumber();
        }
        return a / b;
    };
    // The tests run from top to bottom on the beginning of the name and the first match wins. A
    // longer name must therefore come before a shorter one that begins it, as interpolate.linlog
    // does before interpolate, or the shorter one must exclude it, as sum does.
    if (BeginsAny(op, {"add", "vectoradd"}))
        return Elementwise(c, [](double a, double b, int&) { return a + b; });
    if (Begins(op, "scalaradd")) { c.val(0) = c.val(1) + c.val(2); return kDone; }
    if (BeginsAny(op, {"multiply", "vectormultiply"}))
        return Elementwise(c, [](double a, double b, int&) { return a * b; });
    if (Begins(op, "scalarmultiply")) { c.val(0) = c.val(1) * c.val(2); return kDone; }
    if (BeginsAny(op, {"subtract", "vectorsubtract"}))
        return Elementwise(c, [](double a, double b, int&) { return a - b; });
    if (Begins(op, "scalarsubtract")) { c.val(0) = c.val(1) - c.val(2); return kDone; }
    if (BeginsAny(op, {"divide", "vectordivide"})) return Elementwise(c, div);
    if (Begins(op, "scalardivide")) {
        int code = kDone;
        c.val(0) = div(c.val(1), c.val(2), code);
        return code;
    }
    if (Begins(op, "push")) {
        // The joined length is tested before any element is copied. Adding as doubles avoids an
        // int overflow.
        if (!(static_cast<double>(c.len(1)) + c.len(2) <= SCRIPT_VECTOR_CAPACITY)) {
            VectorLengthAllowed(c.L[0], static_cast<double>(c.len(1)) + c.len(2), c.commandLine);
            return kRefused;
        }
        std::vector<double> r = c.vec(1);
        r.insert(r.end(), c.vec(2).begin(), c.vec(2).end());
        return c.assign(0, r) ? kDone : kRefused;
    }
    if (BeginsAny(op, {"power", "vectorpower"})) {
        // The exponent is the scalar of position 2, not its vector, and is read before the result
        // is stored: {2, 3} with exponent 2 gives {4, 9}.
        const double e = c.val(2);
        return Map(c, [e](double a) { return std::pow(a, e); });
    }
    if (Begins(op, "scalarpower")) { c.val(0) = std::pow(c.val(1), c.val(2)); return kDone; }
    // The vector of position 1 supplies the length alone; the value is the scalar of position 2.
    if (Begins(op, "constant")) {
        const double e = c.val(2);
        return Map(c, [e](double) { return e; });
    }
    if (Begins(op, "linear")) {
        // Here too the operand matters for its length alone: three elements give {0, 1, 2}.
        std::vector<double> r(c.vec(1).size());
        for (std::size_t k = 0; k < r.size(); ++k) r[k] = static_cast<double>(k);
        return c.assign(0, r) ? kDone : kRefused;
    }
    if (Begins(op, "rangeLin")) return RangeLin(c);
    if (Begins(op, "rangeLog")) return RangeLog(c);
    if (Begins(op, "fillConstant")) return FillConstant(c);
    if (Begins(op, "force")) return ForceInRange(c);
    if (Begins(op, "fillLinear")) {
        // The bare name and the forms with num take a number of points, a form with incr takes a
        // step. Any other suffix falls through the remaining tests and ends as not recognised.
        if (!ContainsNoCase(op, "fillLinear.") || Begins(op, "fillLinear.fixednumberofpoints") ||
            ContainsAfterStart(op, "num"))
            return FillLinearCount(c);
        if (ContainsAfterStart(op, "incr")) return FillLinearStep(c);
    }
    if (Begins(op, "fillLogarithmic")) {
        // Sorted in the same way: the bare name and num mean a number of points, mul a factor, and
        // dec or the spelling with perd a number of points per decade.
        if ((!ContainsNoCase(op, "fillLogarithmicp") && !ContainsNoCase(op, "fillLogarithmic.")) ||
            ContainsAfterStart(op, "num"))
            return FillLogCount(c);
        if (ContainsAfterStart(op, "mul")) return FillLogFactor(c);
        if (ContainsAfterStart(op, "dec") || Begins(op, "fillLogarithmicperd")) return FillLogPerDecade(c);
    }
    if (BeginsAny(op, {"exp", "vectorexp"})) return Map(c, [](double a) { return std::exp(a); });
    if (Begins(op, "scalarexp")) { c.val(0) = std::exp(c.val(1)); return kDone; }
    if (BeginsAny(op, {"log", "vectorlog"})) return Map(c, [](double a) { return std::log(a); });
    if (Begins(op, "scalarlog")) { c.val(0) = std::log(c.val(1)); return kDone; }
    if (Begins(op, "interpolate.linlog")) return Interpolate(c, MathInterpolate_linlog);
    if (Begins(op, "interpolate.loglin")) return Interpolate(c, MathInterpolate_loglin);
    if (Begins(op, "interpolate.loglog")) return Interpolate(c, MathInterpolate_loglog);
    if (Begins(op, "interpolate")) return Interpolate(c, MathInterpolate);
    if (Begins(op, "characteristics")) return Characteristics(c, op);
    if (Begins(op, "series")) return Connect(c, false);
    if (Begins(op, "parallel")) return Connect(c, true);
    if (Begins(op, "closestindex")) {
        c.idx(0) = MathClosestIndex(c.val(1), c.vec(2).data(), c.len(2));
        return kDone;
    }
    if (Begins(op, "increment")) return StepIndex(c, operand, 1);
    if (Begins(op, "decrement")) return StepIndex(c, operand, -1);
    if (Begins(op, "scalarabs")) { c.val(0) = std::fabs(c.val(1)); return kDone; }
    if (Begins(op, "scalarchange_sign")) { c.val(0) = -c.val(1); return kDone; }
    if (BeginsAny(op, {"vectorabs", "abs"})) return Map(c, [](double a) { return std::fabs(a); });
    if (BeginsAny(op, {"vectorchange_sign", "change_sign"})) return Map(c, [](double a) { return -a; });
    if (Begins(op, "scalarreciproque")) {
        // Unlike scalardivide, a zero here gives not-a-number without an error code.
        c.val(0) = c.val(1) == 0.0 ? NotANumber() : 1.0 / c.val(1);
        return kDone;
    }
    if (BeginsAny(op, {"vectorreciproque", "reciproque"}))
        return Map(c, [](double a) { return a == 0.0 ? NotANumber() : 1.0 / a; });
    if (Begins(op, "min")) {
        // The starting value also serves as the answer for an empty vector. Not-a-number elements
        // are passed over, since no comparison with them is true. The search for the maximum
        // mirrors this from -1e60.
        double m = 1e60;
        for (double e : c.vec(1)) if (e < m) m = e;
        c.val(0) = m;
        return kDone;
    }
    if (Begins(op, "max")) {
        double m = -1e60;
        for (double e : c.vec(1)) if (e > m) m = e;
        c.val(0) = m;
        return kDone;
    }
    // The exclusion lets sumofsq go on to the next test.
    if (Begins(op, "sum") && !ContainsNoCase(op, "sumo")) { c.val(0) = Sum(c.vec(1), false); return kDone; }
    if (Begins(op, "sumofsq")) { c.val(0) = Sum(c.vec(1), true); return kDone; }
    if (Begins(op, "Chi_sq")) return ChiSquare(c, op);
    if (Begins(op, "product")) {
        double p = 1.0;
        for (double e : c.vec(1)) p *= e;
        c.val(0) = p;
        return kDone;
    }
    // Accepts any name that begins with av, but leaves averageofsq to its own branch below. An
    // empty vector divides 0 by 0 and gives not-a-number.
    if (Begins(op, "av") && !ContainsNoCase(op, "averageofsq")) {
        c.val(0) = Sum(c.vec(1), false) / c.len(1);
        return kDone;
    }
    if (Begins(op, "median")) {
        double m = NotANumber();
        // No elements have no median: the scalar becomes not-a-number.
        if (c.len(1) == 0 || Median(c.vec(1), m) < 0) m = NotANumber();
        c.val(0) = m;
        return kDone;
    }
    if (Begins(op, "averageofsq")) {
        c.val(0) = Sum(c.vec(1), true) / c.len(1);
        return kDone;
    }
    if (Begins(op, "geometricav")) {
        // The n-th root of the product: {2, 8} gives the square root of 16, which is 4.
        double p = 1.0;
        for (double e : c.vec(1)) p *= e;
        c.val(0) = std::pow(p, 1.0 / c.len(1));
        return kDone;
    }
    if (Begins(op, "integrate")) return IntegrateOrDifferentiate(c, true);
    if (Begins(op, "differentiate")) return IntegrateOrDifferentiate(c, false);
    if (Begins(op, "extract")) return Extract(c);
    return kNotRecognised;
}

char DefaultLetter(int vector) { return SCRname[static_cast<std::size_t>(vector)][0]; }

}  // namespace

int checkMathValue(const std::string& text, int count, int* letters)
{
    // Text beyond count is accepted and ignored, which lets "xindex" pass as one letter. Too short
    // a text returns 0 without writing to letters.
    if (count < 0 || static_cast<int>(text.size()) < count) return 0;
    int ok = 1;
    for (int k = 0; k < count; ++k) {
        // A character that is no vector letter leaves a negative number here, so the array may be
        // used only when the result is 1.
        letters[k] = GetSCRmode(text[static_cast<std::size_t>(k)]);
        if (letters[k] < 0) ok = 0;
    }
    return ok;
}

void ProcessMathCommand(const std::string& operation, const std::string& operand, ScriptVariables& script,
                        const std::string& line)
{
    MathContext c{script, {}, 0.0, 0.0, 0.0, "Script command: " + line};
    int code = kNotRecognised;
    const ClassRow* row = nullptr;
    // Stops at the first class with a matching keyword, so the order of the table's rows settles a
    // name that fits more than one.
    for (const ClassRow& r : ClassTable()) {
        for (const char* k : r.keywords)
            if (Begins(operation, k)) row = &r;
        if (row) break;
    }
    if (row) {
        // Six places, the largest number of letters a class in the table asks for.
        int letters[6] = {0, 0, 0, 0, 0, 0};
        int ok = 0;
        if (row->words == 1) {
            ok = checkMathValue(operand, row->letters, letters);
        } else {
            std::string w1, w2, w3, w4;
            // For filllinear with the operand "x 0 10 5" the first word is x, and P1, P2 and P3
            // become 0, 10 and 5.
            SplitInWords(row->words, operand, w1, w2, w3, w4);
            c.P1 = ScriptValueToNumerical(w2, script, line);
            if (row->words >= 3) c.P2 = ScriptValueToNumerical(w3, script, line);
            if (row->words >= 4) c.P3 = ScriptValueToNumerical(w4, script, line);
            ok = checkMathValue(w1, row->letters, letters);
        }
        if (ok) {
            for (int k = 0; k < row->letters; ++k) c.L[static_cast<std::size_t>(k)] = letters[k];
            // If the letters are not valid, Dispatch is not reached; code keeps its first value
            // and the command is reported as not recognised.
            code = Dispatch(c, operation, operand);
        }
    }
    // A refusal has already been reported by the capacity check, so a second message is avoided.
    if (code == kDone || code == kRefused) return;

    std::string message = "math " + operation + " " + operand + "\n";
    if (code == kMathError) {
        message += "Mathematical error\n(e.g. divide by zero, log of non-positive value ...)";
    } else if (code == kNotRecognised) {
        message += "Command not recognised";
    } else {
        // Undoes LengthCode: -21 gives positions 2 and 1, and L turns these into the vectors whose
        // letters the message shows.
        const int first = -code / 10, second = -code % 10;
        message += std::string("Vectors ") + DefaultLetter(c.L[static_cast<std::size_t>(first)]) + " and " +
                   DefaultLetter(c.L[static_cast<std::size_t>(second)]) + " don't have equal length";
    }
    ReportCommandFailure("Error whilst processing math command in script:", message + "\n" + ScriptPlace());
}
