// The search of a curve fit on analytic functions (bowls and the Rosenbrock valley), its worked
// steps, the normalisation and the master and slave parameters, and the run's stop rules.
#include <cmath>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "fitting/fitrun.h"
#include "fitting/fitsearch.h"

namespace {

// A fitter of independent parameters with the given ranges and start values, one measurement, and
// a batch of as many plain rows.
struct Problem {
    // Holds the fit's settings and, in f.running, its progress: parameter[i][s] is the value of
    // parameter i in set s, and ChiSqTotal[s] is that set's total.
    CurveFitter f;
    Batch batch;
    std::vector<double> x;   // the values applied last
    // Counted by Run's evaluator only; tests that pass their own FitEvaluator to RunCurveFit leave
    // it at 0.
    int evaluations = 0;

    // lo, hi and start need equal lengths, since lo alone sets the number of parameters. log
    // applies to every parameter; a test that mixes scales changes f.logarithmic afterwards.
    Problem(const std::vector<double>& lo, const std::vector<double>& hi, const std::vector<double>& start,
            int steps, int log = 0)
    {
        InitialiseCurveFitterDefaults(f);
        InitialiseBatch(batch);
        const int P = static_cast<int>(lo.size());
        f.numberOfParameters = P;
        batch.nbp = P;
        for (int i = 0; i < P; ++i) {
            f.minimum[i] = lo[i];
            f.maximum[i] = hi[i];
            f.startValue[i] = start[i];
            f.logarithmic[i] = log;
            // Parameter i is fitted to batch row i. The grouping test overwrites this mapping to
            // leave rows unfitted.
            f.batchIndex[i] = i;
        }
        f.numberOfMeasurements = 1;
        f.maxSteps = steps;
        x.assign(P, 0.0);
        // Comes after the counts and batch indices, because the master and slave states are
        // derived from them. A test that changes rows or indices later has to call it again.
        SetSimultaneousPropertiesOfCurvefitParameters(f, batch);
        ResetCurveFitRunTime(f);
    }

    // The objective sees the applied values but not the measurement number, so each measurement of
    // a set gets the same value. The callbacks capture this object and the objective by reference
    // and are valid only during the call.
    int Run(const std::function<double(const std::vector<double>&)>& objective, std::function<bool()> stop = {})
    {
        FitEvaluator ev;
        // Returning true tells the run that the value was taken; false marks the set as refused.
        ev.apply = [this](int i, double v) {
            x[i] = v;
            return true;
        };
        ev.evaluate = [&, this](int) {
            ++evaluations;
            return objective(x);
        };
        ev.stop = std::move(stop);
        return RunCurveFit(f, batch, ev);
    }

    std::vector<double> Best() const
    {
        // The index is -1 when no set was completed, so with one or more parameters this may be
        // called only after a run that completed a set.
        const int s = BestParameterSet(f);
        std::vector<double> v;
        for (int i = 0; i < f.numberOfParameters; ++i) v.push_back(f.running.parameter[i][s]);
        return v;
    }
};

// The squared distance to the centre, which is 0 there, so a fit can get below any positive
// chi-square criterion. centre needs at least as many entries as x.
double Bowl(const std::vector<double>& x, const std::vector<double>& centre)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) sum += (x[i] - centre[i]) * (x[i] - centre[i]);
    return sum;
}

double Rosenbrock(const std::vector<double>& x)
{
    // The minimum is 0 at (1, 1), at the end of a curved valley along x1 = x0^2. At (-1.2, 1) the
    // value is 4.84 + 19.36 = 24.2.
    return (1 - x[0]) * (1 - x[0]) + 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]);
}

}  // namespace

TEST(FitNormalisation, LinearAndLogarithmicRanges)
{
    Problem p({1.0, 1e14}, {3.0, 1e18}, {2.0, 1e16}, 5);
    p.f.logarithmic[1] = 1;
    EXPECT_DOUBLE_EQ(NormaliseCFParameter(p.f, 0, 2.0), 0.5);
    EXPECT_DOUBLE_EQ(DeNormaliseCFParameter(p.f, 0, 0.5), 2.0);
    EXPECT_DOUBLE_EQ(NormaliseCFParameter(p.f, 0, 4.0), 1.5);   // no clamping
    EXPECT_DOUBLE_EQ(DeNormaliseCFParameter(p.f, 0, 1.5), 4.0);
    EXPECT_DOUBLE_EQ(ConstrainCFParameterInRange(p.f, 0, 4.0), 3.0);
    // Logarithmic ranges are normalised in decades: (16 - 14) / (18 - 14) = 0.5. Back from 0.25
    // the exponent is 14 + 0.25 * 4 = 15.
    EXPECT_NEAR(NormaliseCFParameter(p.f, 1, 1e16), 0.5, 1e-15);
    EXPECT_NEAR(DeNormaliseCFParameter(p.f, 1, 0.25), 1e15, 1e3);
}

TEST(FitNormalisation, SlavesFollowTheirMasterOnTheScalesOfTheirRows)
{
    Problem p({1.0, 10.0}, {3.0, 1000.0}, {1.0, 10.0}, 5);
    p.batch.bp[0].numberOfSteps = 3;
    p.batch.bp[0].startvalue = 1.0;
    p.batch.bp[0].stopvalue = 3.0;
    p.batch.bp[1].numberOfSteps = 3;
    p.batch.bp[1].startvalue = 10.0;
    p.batch.bp[1].stopvalue = 1000.0;
    p.batch.bp[1].logarithmic = 1;
    // Ties row 1 to the row above it, so the states have to be derived anew before they are
    // checked.
    p.batch.bp[1].simultaneous = 1;
    SetSimultaneousPropertiesOfCurvefitParameters(p.f, p.batch);
    EXPECT_EQ(p.f.simultaneousStatus[0], 2);
    EXPECT_EQ(p.f.simultaneousStatus[1], 1);
    EXPECT_EQ(p.f.numberOfIndependentParameters, 1);
    // The slave takes the same fraction of its own scale. Master 2 is halfway from 1 to 3, giving
    // 10^(1 + 0.5 * 2) = 100; master 1.5 is a quarter of the way, giving 10^1.5, the root of 1000.
    // Master 5 lies past the end, so the slave stops at its end value.
    EXPECT_NEAR(AdaptSlaveParameterValueToMasterParameterValue(p.f, p.batch, 1, 0, 2.0), 100.0, 1e-9);
    EXPECT_NEAR(AdaptSlaveParameterValueToMasterParameterValue(p.f, p.batch, 1, 0, 1.5), std::sqrt(1000.0), 1e-9);
    EXPECT_NEAR(AdaptSlaveParameterValueToMasterParameterValue(p.f, p.batch, 1, 0, 5.0), 1000.0, 1e-9);
    // Rows with different numbers of steps cannot be matched step by step; the result is then 0.
    p.batch.bp[1].numberOfSteps = 4;
    EXPECT_EQ(AdaptSlaveParameterValueToMasterParameterValue(p.f, p.batch, 1, 0, 2.0), 0.0);
}

TEST(FitNormalisation, GroupsAreRunsOfFittedParametersOfOneSimultaneousGroup)
{
    struct Case {
        std::vector<int> simultaneous;   // per batch row
        std::vector<int> fittedRows;     // batch rows of the fitted parameters
        std::vector<int> status;         // expected: 0 alone, 1 slave, 2 master
        int independent;
    };
    // A flag of 1 joins a row to the group of the row above. In the second case row 2 still
    // follows row 0 although row 1, between them, is not fitted. The independent count is the
    // fitted parameters less the slaves: in the fifth case 3 - 1 = 2.
    const Case cases[] = {
        {{0, 1, 1}, {0, 1, 2}, {2, 1, 1}, 1},
        {{0, 1, 1}, {0, 2}, {2, 1}, 1},
        {{0, 1, 1}, {1}, {0}, 1},
        {{1, 0}, {0, 1}, {0, 0}, 2},       // row 0 heads a group without followers
        {{0, 0, 1}, {0, 1, 2}, {0, 2, 1}, 2},
        {{0, 1, 0}, {1, 2}, {0, 0}, 2},    // the fitted member of the group is alone
    };
    for (const Case& c : cases) {
        Problem p(std::vector<double>(c.fittedRows.size(), 1.0), std::vector<double>(c.fittedRows.size(), 2.0),
                  std::vector<double>(c.fittedRows.size(), 1.5), 3);
        // The constructor assumed one batch row per fitted parameter; here a group may hold rows
        // that are not fitted.
        p.batch.nbp = static_cast<int>(c.simultaneous.size());
        for (std::size_t r = 0; r < c.simultaneous.size(); ++r) p.batch.bp[r].simultaneous = c.simultaneous[r];
        for (std::size_t i = 0; i < c.fittedRows.size(); ++i) p.f.batchIndex[i] = c.fittedRows[i];
        SetSimultaneousPropertiesOfCurvefitParameters(p.f, p.batch);
        for (std::size_t i = 0; i < c.status.size(); ++i) EXPECT_EQ(p.f.simultaneousStatus[i], c.status[i]) << i;
        EXPECT_EQ(p.f.numberOfIndependentParameters, c.independent);
        for (std::size_t i = 0; i < c.status.size(); ++i)
            if (c.status[i] == 1) {
                EXPECT_GE(p.f.master[i], 0) << "a slave always has a master";
            }
    }
}

TEST(LineSearch, WorkedFirstSteps)
{
    // Start at normalised 0.5 with a step of 0.1: the second point is 0.6; the third lies beyond the
    // better of the two by the golden ratio.
    for (const bool secondBetter : {true, false}) {
        // Three steps end the run right after the point under test: set 0 is the start, set 1 the
        // first step, set 2 the golden-ratio step.
        Problem p({0.0}, {1.0}, {0.5}, 3);
        p.Run([&](const std::vector<double>& x) { return secondBetter ? 1.0 - x[0] : x[0]; });
        EXPECT_NEAR(p.f.running.parameter[0][1], 0.6, 1e-12);
        // With 1 - x the second point is better: 0.6 + 1.618034 * 0.1 = 0.7618. With x the start
        // is better, so the search turns round: 0.5 - 0.1618 = 0.3382.
        EXPECT_NEAR(p.f.running.parameter[0][2], secondBetter ? 0.761803399 : 0.338196601, 1e-9);
    }
    // A start near the end of the range takes its first step into the range.
    Problem q({0.0}, {1.0}, {0.95}, 2);
    q.Run([](const std::vector<double>& x) { return x[0]; });
    // A step up would reach 1.05, outside the range, so the step of 0.1 is taken downwards.
    EXPECT_NEAR(q.f.running.parameter[0][1], 0.85, 1e-12);
}

TEST(LineSearch, ParabolicMinimumIsTheVertex)
{
    // f = 3 (x - 0.7)^2 + 2 through three unevenly spaced points.
    auto f = [](double x) { return 3 * (x - 0.7) * (x - 0.7) + 2; };
    EXPECT_NEAR(ParabolicMinimum(0.1, 0.4, 1.3, f(0.1), f(0.4), f(1.3)), 0.7, 1e-12);
    // The points may come in descending order too.
    EXPECT_NEAR(ParabolicMinimum(1.3, 0.2, -2.0, f(1.3), f(0.2), f(-2.0)), 0.7, 1e-12);
    // Equal values give a parabola without curvature, which has no vertex to return.
    EXPECT_DOUBLE_EQ(ParabolicMinimum(0.1, 0.4, 0.9, 5, 5, 5), 0.4);   // flat: the middle point
}

TEST(LineSearch, FindsTheMinimumOfAParabolaOnLinearAndLogarithmicScales)
{
    Problem lin({0.0}, {10.0}, {2.0}, 60);
    lin.Run([](const std::vector<double>& x) { return (x[0] - 6.3) * (x[0] - 6.3); });
    // The objective is the squared distance, so a total within the criterion puts x within its
    // square root of 6.3; the factor 1.01 leaves room for rounding.
    EXPECT_NEAR(lin.Best()[0], 6.3, std::sqrt(lin.f.chiSquareCriterion) * 1.01);
    EXPECT_LE(lin.f.running.ChiSqTotal[BestParameterSet(lin.f)], lin.f.chiSquareCriterion);
    // step counts from 0, so 59 would be the last of the 60 allowed steps.
    EXPECT_LT(lin.f.running.step, 59);   // ended by a criterion, not by the step limit

    Problem log({1e14}, {1e18}, {1e15}, 60, 1);
    // A parabola in the exponent, hence also in the normalised coordinate, where the start lies at
    // 0.25 and the minimum at 2.5 / 4 = 0.625.
    log.Run([](const std::vector<double>& x) { return std::pow(std::log10(x[0]) - 16.5, 2); });
    EXPECT_NEAR(std::log10(log.Best()[0]), 16.5, 1e-3);
}

TEST(Simplex, ReachesTheCentreOfQuadraticBowls)
{
    for (const int dimension : {2, 3, 5}) {
        std::vector<double> lo(dimension, -1.0), hi(dimension, 2.0), start(dimension, 0.0), centre;
        // The centres run from 0.3 up to 1.3 in five dimensions, inside the range of -1 to 2, so
        // no bound hides the minimum.
        for (int i = 0; i < dimension; ++i) centre.push_back(0.3 + 0.25 * i);
        Problem p(lo, hi, start, 2000);
        p.Run([&](const std::vector<double>& x) { return Bowl(x, centre); });
        const int best = BestParameterSet(p.f);
        // Fatal, because the lines below index the totals with it.
        ASSERT_GE(best, 0);
        EXPECT_LE(p.f.running.ChiSqTotal[best], p.f.chiSquareCriterion) << dimension;
        const std::vector<double> x = p.Best();
        for (int i = 0; i < dimension; ++i) EXPECT_NEAR(x[i], centre[i], 1e-3) << dimension << " " << i;
        EXPECT_LT(p.f.running.step, 1999) << "ended by a criterion, not the step limit";
        EXPECT_EQ(p.evaluations, p.f.running.completedSteps);   // one evaluation per step
    }
}

TEST(Simplex, FollowsTheRosenbrockValley)
{
    Problem p({-2.0, -1.0}, {2.0, 3.0}, {-1.2, 1.0}, 3000);
    p.f.maxStepSize = 0.05;
    p.Run(Rosenbrock);
    const std::vector<double> x = p.Best();
    EXPECT_LT(Rosenbrock(x), 1e-6);
    EXPECT_NEAR(x[0], 1.0, 2e-3);
    // Wider than for x0, because along the valley x1 = x0^2 changes about twice as fast near 1. A
    // value below 1e-6 already holds x0 within 1e-3 of 1.
    EXPECT_NEAR(x[1], 1.0, 4e-3);
}

TEST(FitRun, StopsOnItsStepLimitAndKeepsTheBestSet)
{
    Problem p({0.0, 0.0}, {1.0, 1.0}, {0.1, 0.1}, 7);
    p.Run([](const std::vector<double>& x) { return Bowl(x, {0.8, 0.6}); });
    // step is the index of the last completed set, completedSteps their number, so after a full
    // run they differ by one.
    EXPECT_EQ(p.f.running.step, 6);
    EXPECT_EQ(p.f.running.completedSteps, 7);
    EXPECT_EQ(p.evaluations, 7);
    const int best = BestParameterSet(p.f);
    for (int s = 0; s < 7; ++s) EXPECT_LE(p.f.running.ChiSqTotal[best], p.f.running.ChiSqTotal[s]);
    // The values stay in their ranges at every step.
    for (int i = 0; i < 2; ++i)
        for (int s = 0; s < 7; ++s) {
            EXPECT_GE(p.f.running.parameter[i][s], 0.0);
            EXPECT_LE(p.f.running.parameter[i][s], 1.0);
        }
}

TEST(FitRun, StopDuringASetLeavesItOut)
{
    Problem p({0.0, 0.0}, {1.0, 1.0}, {0.1, 0.1}, 50);
    p.f.numberOfMeasurements = 2;
    // The number of measurements has changed since the constructor prepared the run-time data.
    ResetCurveFitRunTime(p.f);
    int calls = 0;
    // Two calculations per set make eight for sets 0 to 3, so the ninth query ends the run; the
    // return value -1 reports the stop.
    const int r = p.Run([](const std::vector<double>& x) { return Bowl(x, {0.5, 0.5}); }, [&] { return ++calls == 9; });
    EXPECT_EQ(r, -1);
    // The ninth calculation is the first of set 4: sets 0..3 are complete, set 4 is not.
    EXPECT_EQ(p.f.running.step, 3);
    EXPECT_EQ(p.f.running.completedSteps, 4);
    EXPECT_EQ(p.f.running.ChiSqTotal[4], 0.0);
    // The unfinished set keeps a total of 0, lower than a real fit would give, so the choice of
    // the best set must look at completed sets only.
    EXPECT_LE(BestParameterSet(p.f), 3);
}

TEST(FitRun, TotalsAreWeightedMeansAndFailuresCountAsTheWorstFit)
{
    Problem p({0.0}, {1.0}, {0.5}, 1);
    p.f.numberOfMeasurements = 2;
    p.f.measurement[0].weight = 3.0;
    p.f.measurement[1].weight = 1.0;
    ResetCurveFitRunTime(p.f);
    FitEvaluator ev;
    ev.apply = [](int, double) { return true; };
    // Weights 3 and 1 give (3 * 0.02 + 1 * 0.06) / 4 = 0.03; an unweighted mean would be 0.04.
    ev.evaluate = [](int j) { return j == 0 ? 0.02 : 0.06; };
    RunCurveFit(p.f, p.batch, ev);
    EXPECT_NEAR(p.f.running.ChiSqTotal[0], 0.03, 1e-15);

    Problem q({0.0}, {1.0}, {0.5}, 6);
    FitEvaluator failing;
    failing.apply = [&](int, double v) {
        q.x[0] = v;
        return true;
    };
    // Every set but the start set fails: the start set stays the best.
    failing.evaluate = [&](int) { return q.x[0] == 0.5 ? 0.5 : std::nan(""); };
    RunCurveFit(q.f, q.batch, failing);
    EXPECT_EQ(BestParameterSet(q.f), 0);
    // Indexed by measurement, then set. The NaN is replaced by a number, since comparisons with
    // NaN are false and could not rank the sets.
    EXPECT_EQ(q.f.running.ChiSq[0][1], FIT_FAILED_CHI_SQUARE);

    // A set the device refuses is never simulated (the device would still hold the last set) and
    // counts as the worst fit; the best set is one the device took.
    Problem r({0.0}, {1.0}, {0.5}, 8);
    FitEvaluator refusing;
    bool refused = false;
    int simulatedRefused = 0;
    refusing.apply = [&](int, double v) {
        // The bowl's centre at 0.9 draws the search past this limit, and the first step from 0.5
        // to 0.6 is already refused. r.x keeps the last accepted value, as a device would.
        refused = v > 0.55;
        if (!refused) r.x[0] = v;
        return !refused;
    };
    refusing.evaluate = [&](int) {
        if (refused) ++simulatedRefused;
        return Bowl(r.x, {0.9});
    };
    RunCurveFit(r.f, r.batch, refusing);
    EXPECT_EQ(simulatedRefused, 0);
    int refusedSets = 0;
    for (int s = 0; s < r.f.running.completedSteps; ++s)
        if (r.f.running.parameter[0][s] > 0.55) {
            ++refusedSets;
            EXPECT_EQ(r.f.running.ChiSqTotal[s], FIT_FAILED_CHI_SQUARE) << s;
        }
    // Without a refused set the checks in the loop above would pass without testing anything.
    EXPECT_GT(refusedSets, 0);
    EXPECT_LE(r.f.running.parameter[0][BestParameterSet(r.f)], 0.55);
}

TEST(FitRun, NothingToFitAndAStartThatFitsAlready)
{
    Problem none({}, {}, {}, 5);
    // Without parameters the run returns 0 before it evaluates anything, and no set exists to be
    // the best.
    EXPECT_EQ(none.Run([](const std::vector<double>&) { return 1.0; }), 0);
    EXPECT_EQ(none.evaluations, 0);
    EXPECT_EQ(BestParameterSet(none.f), -1);

    Problem good({0.0}, {1.0}, {0.5}, 25);
    // The start set already meets the chi-square criterion, so one evaluation ends the run at step
    // 0.
    good.Run([](const std::vector<double>&) { return 1e-9; });
    EXPECT_EQ(good.evaluations, 1);
    EXPECT_EQ(good.f.running.step, 0);

    Problem noMeasurement({0.0}, {1.0}, {0.5}, 25);
    noMeasurement.f.numberOfMeasurements = 0;
    ResetCurveFitRunTime(noMeasurement.f);
    noMeasurement.Run([](const std::vector<double>&) { return 1.0; });
    // The objective belongs to a measurement, so without measurements it is not called, even
    // though there is a parameter to fit.
    EXPECT_EQ(noMeasurement.evaluations, 0);
    EXPECT_EQ(noMeasurement.f.running.step, 0);
}
