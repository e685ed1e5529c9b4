// The math command: operand reading, the arithmetic, reductions, fills, ranges and curve operations
// on the script variables, and its failures, run as script lines.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// Marks an element that must be not-a-number; ExpectVector looks for it with isnan, as NaN does
// not compare equal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Resizing first keeps the dimension equal to the number of elements, which ExpectVector checks.
// The assertion leaves just this helper when it fails, so the calling test carries on.
void Set(int l, const std::vector<double>& v)
{
    ASSERT_TRUE(ResizeScriptVector(theScript, l, static_cast<int>(v.size())));
    theScript.svector[static_cast<std::size_t>(l)] = v;
}

// Returns the live vector, not a copy, so a later script line changes what a held reference shows.
const std::vector<double>& Vec(int l) { return theScript.svector[static_cast<std::size_t>(l)]; }

// The tolerance is absolute for values up to 1 and relative above that: with tol 1e-9 an expected
// 1000 may be off by 1e-6. The length checks come first and end the helper on failure, since the
// loop indexes both vectors by the same k.
void ExpectVector(int l, const std::vector<double>& expected, double tol = 1e-12)
{
    const std::vector<double>& v = Vec(l);
    ASSERT_EQ(theScript.dimension[static_cast<std::size_t>(l)], static_cast<int>(v.size()));
    ASSERT_EQ(v.size(), expected.size());
    for (std::size_t k = 0; k < v.size(); ++k) {
        if (std::isnan(expected[k])) {
            EXPECT_TRUE(std::isnan(v[k])) << "element " << k;
        }
        else EXPECT_NEAR(v[k], expected[k], tol * std::max(1.0, std::fabs(expected[k]))) << "element " << k;
    }
}

// A letter has the same position in every script store these tests use, so X selects svector[0],
// value[0], index[0], dimension[0] and name[0].
constexpr int X = 0, Y = 1, Z = 2, U = 3, V = 4, W = 5;

}  // namespace

// Every fill, range and bounding example with the vector it must leave.
TEST_F(ScriptTest, MathFillsAndRangesGiveTheirWorkedExamples)
{
    struct Case {
        const char* line;
        std::vector<double> before;   // x before the line (empty: the default)
        std::vector<double> expected;
        bool mathError;
    };
    // The step factor for two points per decade: the square root of 10, so that two steps make one
    // decade.
    const double r10 = std::sqrt(10.0);
    // A fill by increment or multiplier closes with the end value when the steps do not hit it:
    // 0.3 gives 0, 0.3, 0.6, 0.9, 1. An increment pointing away from the end still yields five
    // points, from 1 up to 2.2. Without the dot, fillLinearincrement takes its number as a count.
    // Points per decade lie on powers of ten, not on multiples of the start, and their ends may
    // come reversed. A constant fill has at least two elements. The ranges keep length and ends:
    // 0, 5, 5, 9 becomes 0, 3, 6, 9.
    const std::vector<Case> cases = {
        {"math fillLinear x 0 1 11", {}, {0, .1, .2, .3, .4, .5, .6, .7, .8, .9, 1}, false},
        {"math fillLinear x 0 1", {}, {0, 1}, false},
        {"math fillLinear x 1 0 3", {}, {1, .5, 0}, false},
        {"math fillLinear.increment x 0 1 0.3", {}, {0, .3, .6, .9, 1}, false},
        {"math fillLinear.increment x 1 0 -0.3", {}, {1, .7, .4, .1, 0}, false},
        {"math fillLinear.increment x 1 0 0.3", {}, {1, 1.3, 1.6, 1.9, 2.2}, false},
        {"math fillLinearincrement x 0 1 5", {}, {0, .25, .5, .75, 1}, false},
        {"math fillLinear.fixednumberofpoints x 0 2 3", {}, {0, 1, 2}, false},
        {"math fillLogarithmic x 1 1000 4", {}, {1, 10, 100, 1000}, false},
        {"math fillLogarithmic.multiplier x 1 100 3", {}, {1, 3, 9, 27, 81, 100}, false},
        {"math fillLogarithmicperdecade x 1 100 2", {}, {1, r10, 10, 10 * r10, 100}, false},
        {"math fillLogarithmic.perdecade x 2 50 3",
         {},
         {2, std::pow(10, 1.0 / 3), std::pow(10, 2.0 / 3), 10, std::pow(10, 4.0 / 3), std::pow(10, 5.0 / 3), 50},
         false},
        {"math fillLogarithmicperdecade x 50 2 3",
         {},
         {2, std::pow(10, 1.0 / 3), std::pow(10, 2.0 / 3), 10, std::pow(10, 4.0 / 3), std::pow(10, 5.0 / 3), 50},
         false},
        {"math fillConstant x 7 1", {}, {7, 7}, false},
        {"math fillConstant x 7 3", {}, {7, 7, 7}, false},
        {"math rangeLin x", {0, 5, 5, 9}, {0, 3, 6, 9}, false},
        {"math rangeLin x", {4, 5}, {4, 5}, false},
        {"math rangeLog x", {1, 0, 0, 1000}, {1, 10, 100, 1000}, false},
        {"math rangeLog x", {0, 1, 2, 3}, {0, 1, 2, 3}, true},
        {"math fillLogarithmic.multiplier x 0 100 3", {5}, {5}, true},
        {"math fillLogarithmicperdecade x -1 100 3", {5}, {5}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitialiseScriptVariables(theScript);
        // An empty list stands for the default x of three zeros, not for a vector of length 0.
        if (!c.before.empty()) Set(X, c.before);
        reports.clear();
        run(std::string(c.line) + "\n");
        ExpectVector(X, c.expected, 1e-9);
        // Compared in both directions: the error must appear where it is expected and must be
        // absent elsewhere.
        EXPECT_EQ(reported("Mathematical error"), c.mathError) << allReports();
        if (!c.mathError) {
            EXPECT_TRUE(reports.empty()) << allReports();
        }
    }

    // A logarithmic fill by count with a non-positive end takes its new length but is not filled.
    InitialiseScriptVariables(theScript);
    reports.clear();
    run("math fillLogarithmic x 0 10 5\n");
    EXPECT_EQ(theScript.dimension[X], 5);
    EXPECT_TRUE(reported("Mathematical error")) << allReports();

    // Fill texts that match no dispatch row.
    for (const char* line : {"math fillLinear.step x 0 1 2\n", "math fillLogarithmicpoints x 1 10 2\n"}) {
        // Both words begin with the name of a fill that exists, yet that is not enough to be
        // recognised, and x keeps its default zeros.
        InitialiseScriptVariables(theScript);
        reports.clear();
        run(line);
        EXPECT_TRUE(reported("Command not recognised")) << line;
        ExpectVector(X, {0, 0, 0});
    }

    // Bounding of a scalar; the bounds come in either order.
    for (const auto& [before, after] : std::vector<std::pair<double, double>>{{7, 5}, {0, 1}, {3, 3}}) {
        theScript.value[X] = before;
        // The upper bound is given first here, so the two must be put in order before use: 7 comes
        // down to 5 and 0 goes up to 1.
        run("math force_in_range x 5 1\n");
        EXPECT_DOUBLE_EQ(theScript.value[X], after);
    }
    reports.clear();
    run("math force x 5 1\n");
    EXPECT_TRUE(reported("Command not recognised"));
}

// Counts that no script vector can hold are refused before any storage is taken, and the vector
// stays as it was.
TEST_F(ScriptTest, MathRefusesLengthsBeyondAVectorsCapacity)
{
    // The lengths come out too large in different ways: as a count such as 1e300 that no int can
    // hold, as an increment of 0 or a multiplier of 1 that never reaches the end, and as 300
    // decades of 1e9 points. The limit therefore has to be tested before the length is converted
    // to an int or used to resize.
    for (const char* line :
         {"math fillLinear x 0 1 1e12\n", "math fillConstant x 1 1e300\n", "math fillLinear.increment x 0 1 0\n",
          "math fillLogarithmic.multiplier x 1 10 1\n", "math fillLogarithmicperdecade x 1 1e300 1e9\n",
          "math series xyzuvw 1e10\n"}) {
        SCOPED_TRACE(line);
        InitialiseScriptVariables(theScript);
        Set(X, {4, 5, 6});
        reports.clear();
        run(line);
        ExpectVector(X, {4, 5, 6});
        EXPECT_TRUE(reported("holds at most")) << allReports();
        EXPECT_TRUE(reported("line 1")) << allReports();
    }
    // Two vectors pushed together may not outgrow it either.
    InitialiseScriptVariables(theScript);
    // The y vector is filled to the limit, so the two elements of z push the joined length over
    // it, and x must keep its three default zeros.
    Set(Y, std::vector<double>(SCRIPT_VECTOR_CAPACITY, 1.0));
    Set(Z, {1, 2});
    reports.clear();
    run("math push xyz\n");
    ExpectVector(X, {0, 0, 0});
    EXPECT_TRUE(reported("holds at most"));
}

TEST_F(ScriptTest, MathArithmeticAndOperandReading)
{
    Set(Y, {1, 2, 3});
    Set(Z, {10, 20, 30});
    // Case does not matter in the operation or in the letters, addition is another word for
    // vectoradd, and a fourth letter is ignored.
    for (const char* line : {"math vectoradd xyz\n", "math VECTORADD XYZ\n", "math addition xyz\n",
                             "math vectoradd xyzw\n"}) {
        InitialiseScriptVariables(theScript);
        Set(Y, {1, 2, 3});
        Set(Z, {10, 20, 30});
        reports.clear();
        run(line);
        ExpectVector(X, {11, 22, 33});
        EXPECT_TRUE(reports.empty()) << line << allReports();
    }
    // The first letter names the result and the next two the operands in the order written: uzy is
    // u = z - y, so 10 - 1 gives 9.
    run("math vectorsubtract uzy\nmath multiply vyz\n");
    ExpectVector(U, {9, 18, 27});
    ExpectVector(V, {10, 40, 90});
    // In place: x = x + y.
    run("math vectoradd xxy\n");
    ExpectVector(X, {12, 24, 36});

    theScript.value[Y] = 2;
    run("math vectorpower wys\n");   // s is no letter: not recognised
    EXPECT_TRUE(reported("Command not recognised"));
    // The power takes the elements of vector y and the scalar of z as exponent: 1, 2, 3 to the
    // power 3 give 1, 8, 27. The scalar 2 stored under y plays no part in it.
    theScript.value[Z] = 3;
    run("math vectorpower wyz\nmath constant uyz\nmath linear vz\n");
    ExpectVector(W, {1, 8, 27});
    ExpectVector(U, {3, 3, 3});
    ExpectVector(V, {0, 1, 2});

    reports.clear();
    theScript.value[Y] = 6;
    theScript.value[Z] = 4;
    run("math scalaradd xyz\nmath scalarsubtract uyz\nmath scalarmultiply vyz\nmath scalardivide wyz\n");
    EXPECT_DOUBLE_EQ(theScript.value[X], 10);
    EXPECT_DOUBLE_EQ(theScript.value[U], 2);
    EXPECT_DOUBLE_EQ(theScript.value[V], 24);
    EXPECT_DOUBLE_EQ(theScript.value[W], 1.5);
    // The scalar, the vector and the index of a letter are separate stores.
    ExpectVector(X, {12, 24, 36});
    // With the scalars y = 6 and z = 4 still in place, the power is 6 to the 4th, 1296; the other
    // three lines take z alone.
    run("math scalarpower xyz\nmath scalarexp uz\nmath scalarlog vz\nmath scalarabs wz\n");
    EXPECT_DOUBLE_EQ(theScript.value[X], 1296);
    EXPECT_DOUBLE_EQ(theScript.value[U], std::exp(4.0));
    EXPECT_DOUBLE_EQ(theScript.value[V], std::log(4.0));
    EXPECT_DOUBLE_EQ(theScript.value[W], 4);
    run("math scalarchange_sign xz\nmath scalarreciproque uz\n");
    EXPECT_DOUBLE_EQ(theScript.value[X], -4);
    EXPECT_DOUBLE_EQ(theScript.value[U], 0.25);
    EXPECT_TRUE(reports.empty()) << allReports();

    Set(Y, {-1, 0, 2});
    // The names change_sign and log, without the word vector or scalar in front, work on vectors.
    run("math vectorabs xy\nmath change_sign uy\nmath vectorexp vy\nmath log wy\n");
    ExpectVector(X, {1, 0, 2});
    ExpectVector(U, {1, 0, -2});
    ExpectVector(V, {std::exp(-1.0), 1, std::exp(2.0)});
    // The logarithm of -1 is stored as not-a-number and that of 0 as minus infinity. Unlike a
    // division by zero, neither gives a report.
    EXPECT_TRUE(std::isnan(Vec(W)[0]));
    EXPECT_TRUE(std::isinf(Vec(W)[1]) && Vec(W)[1] < 0);
    EXPECT_TRUE(reports.empty()) << "a logarithm is not checked: " << allReports();

    // Division by zero: every element computed, not-a-number at the zero divisor, one report.
    Set(Y, {4, 5, 6});
    Set(Z, {1, 0, 2});
    run("math vectordivide xyz\n");
    // Plain floating-point division of 5 by 0 would give infinity; the script stores not-a-number
    // instead and still computes the elements on both sides of it.
    ExpectVector(X, {4, kNaN, 3});
    EXPECT_TRUE(reported("Mathematical error"));
    EXPECT_TRUE(reported("(e.g. divide by zero, log of non-positive value ...)"));
    reports.clear();
    theScript.value[Z] = 0;
    run("math scalardivide xyz\n");
    EXPECT_TRUE(std::isnan(theScript.value[X]));
    EXPECT_TRUE(reported("Mathematical error"));
    reports.clear();
    run("math vectorreciproque uz\nmath scalarreciproque vz\n");
    ExpectVector(U, {1, kNaN, 0.5});
    EXPECT_TRUE(std::isnan(theScript.value[V]));
    EXPECT_TRUE(reports.empty()) << "a reciprocal of 0 is not reported: " << allReports();

    Set(Y, {1, 2});
    Set(Z, {3, 4, 5});
    run("math push xyz\n");
    ExpectVector(X, {1, 2, 3, 4, 5});
    // The vector is both sources and the result, so its old elements must be read before it is
    // overwritten: 1, 2 becomes 1, 2, 1, 2.
    run("math push yyy\n");
    ExpectVector(Y, {1, 2, 1, 2});
}

// Unequal lengths, unknown operations and bad letters leave everything as it was.
TEST_F(ScriptTest, MathFailuresNameTheVectorsAndChangeNothing)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // The message names the pair whose lengths were compared, in the order of the comparison,
    // which differs between operations. The letters must form one word, so x y z is refused.
    // Shortened names such as geometricav and characteristic are not accepted, and increment needs
    // one of the script letters, not loopcounter.
    const std::vector<Case> cases = {
        {"math vectoradd xyz", "Vectors z and y don't have equal length"},
        {"math integrate xyz", "Vectors z and y don't have equal length"},
        {"math interpolate xyzu", "Vectors u and y don't have equal length"},
        {"math characteristics.voc xyz", "Vectors y and z don't have equal length"},
        {"math series xyzuvw", "Vectors z and u don't have equal length"},
        {"math Chi_sq xyzuv", "Vectors z and y don't have equal length"},
        {"math vectoradd x y z", "Command not recognised"},
        {"math vectoradd", "Command not recognised"},
        {"math foo xyz", "Command not recognised"},
        {"math geometricav xy", "Command not recognised"},
        {"math characteristic xyz", "Command not recognised"},
        {"math increment loopcounter", "Command not recognised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        InitialiseScriptVariables(theScript);
        // Lengths 2, 3, 4 and 2 make the pairs under test unequal, while v and w keep their
        // default length of 3.
        Set(X, {7, 8});
        Set(Y, {1, 2, 3});
        Set(Z, {1, 2, 3, 4});
        Set(U, {1, 2});
        theScript.value[X] = 5;
        reports.clear();
        run(std::string(c.line) + "\n");
        EXPECT_TRUE(reported(c.message)) << allReports();
        EXPECT_TRUE(reported("Error whilst processing math command in script:"));
        // The report must quote the command and give its place in the script, so that the user can
        // find the failing line.
        EXPECT_TRUE(reported(std::string(c.line)));   // the command as written
        EXPECT_TRUE(reported("test.script, line 1"));
        ExpectVector(X, {7, 8});
        ExpectVector(Y, {1, 2, 3});
        EXPECT_DOUBLE_EQ(theScript.value[X], 5);
    }
    // Both pairs of a series connection are tested; the second failure is the one reported.
    Set(Y, {1});
    // From the last case z still has 4 elements and u has 2, and v has its default 3, so 4
    // elements in w make the second pair fail as well.
    Set(W, {1, 2, 3, 4});
    reports.clear();
    run("math series xyzuvw\n");
    EXPECT_TRUE(reported("Vectors v and w don't have equal length")) << allReports();
}

TEST_F(ScriptTest, MathReductionsAndIndexes)
{
    Set(Y, {1, 2, 3, 4});
    struct Case {
        const char* op;
        double expected;
    };
    // The word sumsquares gives the plain sum, 10; the sum of squares, 30, needs sumofsq. With
    // four elements the median is the mean of the middle two, (2 + 3) / 2, and the geometric
    // average is the fourth root of the product 24.
    for (const Case& c : std::vector<Case>{{"sum", 10},
                                           {"sumofsq", 30},
                                           {"sumsquares", 10},
                                           {"product", 24},
                                           {"average", 2.5},
                                           {"averageofsq", 7.5},
                                           {"median", 2.5},
                                           {"geometricaverage", std::pow(24.0, 0.25)},
                                           {"min", 1},
                                           {"max", 4}}) {
        run(std::string("math ") + c.op + " xy\n");
        EXPECT_NEAR(theScript.value[X], c.expected, 1e-12) << c.op;
    }
    // A vector without elements.
    ResizeScriptVector(theScript, Z, 0);
    // With no elements to visit, the result is the value the search or the accumulation starts
    // from: 1e60 for the minimum, -1e60 for the maximum, 0 for a sum and 1 for a product.
    for (const Case& c : std::vector<Case>{{"min", 1e60}, {"max", -1e60}, {"sum", 0}, {"product", 1}}) {
        run(std::string("math ") + c.op + " xz\n");
        EXPECT_DOUBLE_EQ(theScript.value[X], c.expected) << c.op;
    }
    // Averages and the median have no meaning without elements and give not-a-number instead of a
    // number that looks valid.
    run("math av xz\nmath averageofsq uz\nmath median vz\n");
    EXPECT_TRUE(std::isnan(theScript.value[X]));
    EXPECT_TRUE(std::isnan(theScript.value[U]));
    EXPECT_TRUE(std::isnan(theScript.value[V]));

    reports.clear();
    // Three lines increment something named with x, but the index of x moves by two. The index of
    // y goes from 0 to -1, so decrement does not stop at zero.
    run("math increment x\nmath increment xindex\nmath decrement yindex\nmath increment xvalue\n");
    EXPECT_EQ(theScript.index[X], 2);
    EXPECT_EQ(theScript.index[Y], -1);
    EXPECT_TRUE(reports.empty()) << allReports();

    Set(Z, {1, 2, 2, 3});
    theScript.value[Y] = 2.2;
    run("math closestindex xyz\n");
    // The scalar 2.2 is as close to element 1 as to element 2, both holding 2; the first of equals
    // wins.
    EXPECT_EQ(theScript.index[X], 1);

    // Extract: ends exchanged and bounded; in place it shortens the vector.
    Set(Y, {10, 11, 12, 13});
    theScript.index[Z] = 5;
    theScript.index[U] = 2;
    // The positions run from z to u and include both ends. Index 5 is brought back to the last
    // element, 3, and then exchanged with 2, so elements 2 and 3 are copied: 12 and 13.
    run("math extract xyzu\n");
    ExpectVector(X, {12, 13});
    theScript.index[Z] = 1;
    run("math extract yyzu\n");
    ExpectVector(Y, {11, 12});
    // A range beyond the vector gives an empty vector.
    theScript.index[Z] = 7;
    // After the extraction in place y has two elements, so 7 to 9 lies wholly outside it. Such a
    // range is not pulled back to the last element as the single end 5 was.
    theScript.index[U] = 9;
    run("math extract xyzu\n");
    EXPECT_EQ(theScript.dimension[X], 0);
}

// Curves: interpolation at the grid and outside it, running integral and derivative against
// their analytic forms, relative chi-square of a curve with itself.
TEST_F(ScriptTest, MathCurveOperations)
{
    Set(U, {0, 1, 2});
    Set(Y, {0, 10, 20});
    // The result is the curve y over u, read at the scalar z. Outside the grid the end values are
    // held and not extrapolated: 20 at 3 and 0 at -1. The plain word interpolate means the linear
    // form.
    for (const auto& [at, expected] : std::vector<std::pair<double, double>>{{1.5, 15}, {3, 20}, {-1, 0}}) {
        theScript.value[Z] = at;
        run("math interpolate xyzu\nmath interpolate.linear vyzu\n");
        EXPECT_DOUBLE_EQ(theScript.value[X], expected) << at;
        EXPECT_DOUBLE_EQ(theScript.value[V], expected) << at;
    }
    // Logarithmic interpolation is exact on a power law y = x^2 and on y = e^x.
    Set(U, {1, 10, 100});
    Set(Y, {1, 100, 1e4});
    theScript.value[Z] = std::sqrt(10.0);
    // The form loglog takes logarithms on both axes, where a power law is a straight line: at the
    // square root of 10 the square is 10. The loglin form below takes the logarithm of the
    // ordinate alone.
    run("math interpolate.loglog xyzu\n");
    EXPECT_NEAR(theScript.value[X], 10.0, 1e-9);
    Set(U, {0, 1, 2});
    Set(Y, {1, std::exp(1.0), std::exp(2.0)});
    theScript.value[Z] = 0.5;
    run("math interpolate.loglin xyzu\n");
    EXPECT_NEAR(theScript.value[X], std::exp(0.5), 1e-12);

    // Parabolas through three points integrate and differentiate a quadratic exactly.
    run("math fillLinear y 0 2 9\n");
    std::vector<double> sq;
    // For 3x² + 1 the running integral, which starts at 0 in the first point, is x³ + x, and the
    // derivative is 6x. At the last point, x = 2, they must be 10 and 12, so the ends of the grid
    // are held to the same tolerance as its middle.
    for (double x : Vec(Y)) sq.push_back(3 * x * x + 1);
    Set(Z, sq);
    run("math integrate xyz\nmath differentiate uyz\n");
    std::vector<double> F, D;
    for (double x : Vec(Y)) {
        F.push_back(x * x * x + x);
        D.push_back(6 * x);
    }
    ExpectVector(X, F, 1e-12);
    ExpectVector(U, D, 1e-12);

    Set(U, {0, 1, 2, 3});
    Set(V, {1, 2, 3, 4});
    run("math Chi_sq xuvuv\nmath Chi_sq_log yuvuv\n");
    EXPECT_DOUBLE_EQ(theScript.value[X], 0.0);
    EXPECT_DOUBLE_EQ(theScript.value[Y], 0.0);
}

// Series and parallel connection of two ideal diodes: in series the voltages at one current add,
// in parallel the currents at one voltage add with their weights.
TEST_F(ScriptTest, MathSeriesAndParallelConnectionOfDiodes)
{
    const double Vt = 0.02585, J0 = 1e-9, JL = 20.0;
    // Current counts as negative when the cell delivers power: at 0 V the diode gives -JL, and it
    // crosses zero at the open-circuit voltage.
    auto diode = [&](double v) { return J0 * std::expm1(v / Vt) - JL; };
    std::vector<double> v, j;
    // 401 points from -0.2 V to 0.8 V in steps of 2.5 mV.
    for (int k = 0; k <= 400; ++k) {
        v.push_back(-0.2 + 0.0025 * k);
        j.push_back(diode(v.back()));
    }
    Set(Z, v);
    Set(U, j);
    Set(V, v);
    Set(W, j);
    run("math series xyzuvw\n");
    // No number of points is given on the line, so the result has 101.
    ASSERT_EQ(theScript.dimension[X], 101);
    ASSERT_EQ(theScript.dimension[Y], 101);
    EXPECT_EQ(theScript.name[X], "Vseries (V)");
    EXPECT_EQ(theScript.name[Y], "Jseries (mA/cm²)");
    // Ten points at each end are not compared. Close to -JL the current hardly changes with
    // voltage, so a tiny difference in current means a large one in voltage.
    for (int k = 10; k < 91; ++k) {
        const double J = Vec(Y)[k];
        // The diode equation solved for the voltage: log1p undoes the expm1 in the function above.
        const double single = Vt * std::log1p((J + JL) / J0);   // V of one diode at J
        EXPECT_NEAR(Vec(X)[k], 2 * single, 2e-3) << "J = " << J;
    }
    run("math parallel xyzuvw 2\n");
    // With the single argument 2 the result has 101 points and both curves count in full, so the
    // current is twice that of one diode.
    EXPECT_EQ(theScript.dimension[X], 101);
    EXPECT_EQ(theScript.name[X], "Vpar (V)");
    EXPECT_EQ(theScript.name[Y], "Jpar (mA/cm²)");
    // The small absolute part of the tolerance is needed where the current passes through zero, as
    // the relative part vanishes there.
    for (int k = 0; k < 101; ++k) EXPECT_NEAR(Vec(Y)[k], 2 * diode(Vec(X)[k]), 2e-3 * std::fabs(diode(Vec(X)[k])) + 1e-6);
    // Weights 0.3 and 0.7 of two equal curves give the curve itself.
    run("math parallel xyzuvw 51 0.3\n");
    EXPECT_EQ(theScript.dimension[X], 51);
    for (int k = 0; k < 51; ++k) EXPECT_NEAR(Vec(Y)[k], diode(Vec(X)[k]), 1e-3 * std::fabs(diode(Vec(X)[k])) + 1e-6);
}

// The characteristics of an ideal illuminated diode: Voc = Vt ln(JL/J0 + 1), and the efficiency
// is the largest power density over the incident power.
TEST_F(ScriptTest, MathCharacteristicsOfAnIdealDiode)
{
    Set(Y, {0, 0.1});
    Set(Z, {0, 1});
    wp.dark = 1;
    // For a cell in the dark the open-circuit voltage is 0 whatever the curve, while the full set
    // still yields a vector of six.
    run("math characteristics.voc xyz\n");
    EXPECT_DOUBLE_EQ(theScript.value[X], 0.0);
    run("math characteristics.all xyz\n");
    EXPECT_EQ(theScript.dimension[X], 6);
    EXPECT_EQ(theScript.name[X], "cell parameters");
    // A marker value: the next line has to leave the scalar alone, and without a report.
    theScript.value[X] = 42;
    reports.clear();
    run("math characteristics.pmax xyz\n");
    EXPECT_DOUBLE_EQ(theScript.value[X], 42);
    EXPECT_TRUE(reports.empty()) << allReports();

    const double Vt = 0.025852, J0 = 1e-10, JL = 30.0, Pin = 1000.0;   // mA/cm2, W/m2
    wp.dark = 0;
    wp.generationFromFile = 0;
    wp.powerInCell = Pin;
    std::vector<double> v, j;
    // The voltages run from 0 to 0.8 V, past the open-circuit voltage of about 0.683 V, so the
    // curve does cross zero current.
    for (int k = 0; k <= 800; ++k) {
        v.push_back(0.001 * k);
        j.push_back(J0 * std::expm1(v.back() / Vt) - JL);
    }
    Set(Y, v);
    Set(Z, j);
    run("math characteristics.voc xyz\nmath characteristics.eta uyz\nmath characteristics.all wyz\n");
    const double voc = Vt * std::log1p(JL / J0);
    EXPECT_NEAR(theScript.value[X], voc, 1e-4);
    double pmax = 0;   // mW/cm2
    // An independent reference: the power is evaluated at 100001 voltages between 0 and Voc. The
    // minus sign makes delivered power positive, as the current is negative in that range.
    for (int k = 0; k <= 100000; ++k) {
        const double vv = voc * k / 100000.0;
        pmax = std::max(pmax, -vv * (J0 * std::expm1(vv / Vt) - JL));
    }
    // 10 W/m² is 1 mW/cm², hence the division by 10: 1000 W/m² becomes 100 mW/cm², and the
    // efficiency in percent is then equal to pmax as a number. The tolerance leaves room for the
    // coarser 1 mV grid of the script vectors.
    EXPECT_NEAR(theScript.value[U], 100.0 * pmax / (Pin / 10.0), 0.02);
    ASSERT_EQ(theScript.dimension[W], 6);
    EXPECT_NEAR(Vec(W)[0], voc, 1e-4);
    // The short-circuit current is given as a positive number, although the curve holds -30 at 0
    // V.
    EXPECT_NEAR(Vec(W)[1], JL, 1e-3);
    // Element 3 must agree with the result of characteristics.eta, so both forms give one and the
    // same efficiency.
    EXPECT_NEAR(Vec(W)[3], theScript.value[U], 1e-12);
}
