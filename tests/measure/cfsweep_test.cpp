// VORNA - one-dimensional thin-film device simulator
// The C-f sweep on a model device whose admittance is known: a conductance G0 in parallel with a
// capacitance C0 (Y = G0 + j omega C0). The grid is logarithmic with both ends exact; C and G come
// back in display units whatever the frequency; a shunt adds to G only; a series resistance adds
// to Re Z only; the impedance of a positive C and G lies in the fourth quadrant; a conductance that
// is negative keeps its sign; a sweep that does not run to its end stores nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "measure/cfsweep.h"
#include "model/actionsweeps.h"
#include "model/calcrecords.h"
#include "model/errors.h"
#include "model/physical_constants.h"
#include "platform/ui.h"

namespace {

double G0 = 2.0;     // S/m2
double C0 = 1e-3;    // F/m2
int solves = 0;

int ParallelRC(CalculationVariables&, const SmallSignalSettings& s, SmallSignalResult& out)
{
    ++solves;
    out.admittance = {G0, kTwoPi * s.frequency * C0};
    return 0;
}

struct CfRun {
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    CfSweepSetup setup;
    CfRun() { setup.smallSignal = ParallelRC; }
    int run(SweepAction& a, CfSweepResult& r, SweepControl& c)
    {
        solves = 0;
        return calccf(*cv, a, setup, c, r);
    }
    int run(SweepAction& a, CfSweepResult& r)
    {
        SweepControl quiet;
        return run(a, r, quiet);
    }
};

TEST(CfSweep, TheGridIsLogarithmicWithExactEnds)
{
    struct Case {
        double fa, fb;
        int n;
    } cases[] = {{1e2, 1e8, 13}, {1e6, 1e2, 5}, {1e3, 1e3, 4}, {20.0, 3e5, 2}};
    for (const Case& c : cases) {
        CfRun m;
        SweepAction a{1, c.fa, c.fb, c.n, 0};
        CfSweepResult r;
        ASSERT_EQ(m.run(a, r), 1);
        ASSERT_EQ(int(r.f.size()), c.n);
        EXPECT_NEAR(r.f.front(), c.fa, 1e-12 * c.fa);
        EXPECT_NEAR(r.f.back(), c.fb, 1e-12 * c.fb);
        for (int i = 1; i < c.n; ++i)
            EXPECT_NEAR(std::log10(r.f[i] / r.f[i - 1]), std::log10(c.fb / c.fa) / (c.n - 1), 1e-12);
        EXPECT_EQ(a.pointsComputed, c.n);
        EXPECT_EQ(solves, c.n);
    }
}

TEST(CfSweep, ResistorAndCapacitorComeBackInDisplayUnitsWithTheCorrections)
{
    G0 = 2.0;
    C0 = 1e-3;
    struct Case {
        const char* name;
        int shuntOn, seriesOn;
        double Gsh, Rs;
    } cases[] = {{"bare", 0, 0, 0, 0}, {"shunt", 1, 0, 0.5, 0}, {"series", 0, 1, 0, 0.2}, {"both", 1, 1, 0.5, 0.2}};
    for (const Case& c : cases) {
        CfRun m;
        m.setup.shuntOn = c.shuntOn;
        m.setup.Gsh = c.Gsh;
        m.setup.seriesOn = c.seriesOn;
        m.setup.Rs = c.Rs;
        SweepAction a{1, 1e1, 1e5, 9, 0};
        CfSweepResult r;
        ASSERT_EQ(m.run(a, r), 1) << c.name;
        for (int i = 0; i < 9; ++i) {
            const double omega = kTwoPi * r.f[i];
            std::complex<double> Y(G0 + (c.shuntOn ? c.Gsh : 0.0), omega * C0);
            std::complex<double> Z = 1.0 / Y + (c.seriesOn ? c.Rs : 0.0);   // ohm m2
            const std::complex<double> Yt = 1.0 / Z;
            EXPECT_NEAR(r.G[i], 1e-4 * Yt.real(), 1e-9 * std::abs(Yt)) << c.name;
            EXPECT_NEAR(r.C[i], 1e5 * Yt.imag() / omega, 1e-9 * 1e5 * std::abs(Yt) / omega) << c.name;
            EXPECT_NEAR(r.Zre[i], 1e4 * Z.real(), 1e-9 * 1e4 * std::abs(Z)) << c.name;
            EXPECT_NEAR(r.Zim[i], 1e4 * Z.imag(), 1e-9 * 1e4 * std::abs(Z)) << c.name;
            EXPECT_NEAR(r.Zmagn[i], 1e4 * std::abs(Z), 1e-9 * 1e4 * std::abs(Z)) << c.name;
            EXPECT_LE(r.Zphase[i], 0.0) << c.name;
            EXPECT_GE(r.Zphase[i], -90.0) << c.name;
            EXPECT_NEAR(r.Zphase[i], std::arg(Z) * 57.29577951308232, 1e-9) << c.name;
        }
    }
}

TEST(CfSweep, ANegativeConductanceKeepsItsSign)
{
    G0 = -3e-9;
    C0 = 1e-4;
    CfRun m;
    SweepAction a{1, 1e2, 1e4, 3, 0};
    CfSweepResult r;
    ASSERT_EQ(m.run(a, r), 1);
    for (double g : r.G) EXPECT_NEAR(g, -3e-13, 1e-25);
    G0 = 2.0;
    C0 = 1e-3;
}

// Answers the pause before point `stopAt` with `answer`, every other with continue.
class PauseAt : public SweepControl {
public:
    PauseAt(int stopAt, int answer) : stopAt_(stopAt), answer_(answer) {}
    int beforePoint() override { return ++asked_ == stopAt_ ? answer_ : 1; }

private:
    int stopAt_, answer_, asked_ = 0;
};

TEST(CfSweep, AStopOrQuitInThePauseAndARefusalStoreNothing)
{
    struct Case {
        const char* name;
        int stopAt, answer, expected;
    } cases[] = {{"stop before the third", 2, 0, 0}, {"quit before the second", 1, 2, 2}};
    for (const Case& c : cases) {
        CfRun m;
        SweepAction a{1, 1e2, 1e6, 5, 0};
        CfSweepResult r;
        PauseAt control(c.stopAt, c.answer);
        EXPECT_EQ(m.run(a, r, control), c.expected) << c.name;
        EXPECT_EQ(a.pointsComputed, 0) << c.name;
        EXPECT_EQ(r.nc, 0) << c.name;
        EXPECT_TRUE(r.C.empty()) << c.name;
        EXPECT_EQ(solves, c.stopAt) << c.name;
    }

    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    CfRun failed;
    failed.cv->iter_total = -1;
    SweepAction a{1, 1e2, 1e6, 5, 3};
    CfSweepResult r;
    EXPECT_EQ(failed.run(a, r), 0);
    EXPECT_EQ(a.pointsComputed, 0);
    EXPECT_EQ(solves, 0);
    for (SweepAction bad : {SweepAction{1, 1e2, 1e6, 1, 0}, SweepAction{1, 0.0, 1e6, 5, 0},
                            SweepAction{1, 1e2, -1.0, 5, 0}, SweepAction{1, 1e2, 1e6, 2002, 0}}) {
        CfRun m;
        EXPECT_EQ(m.run(bad, r), 0);
        EXPECT_EQ(bad.pointsComputed, 0);
        EXPECT_EQ(solves, 0);
    }
    SetPopupResponder({});
    ErrorMessageMode = savedMode;
}

}  // namespace
