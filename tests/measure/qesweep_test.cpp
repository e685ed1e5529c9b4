// VORNA - one-dimensional thin-film device simulator
// The quantum-efficiency sweep.
//   - The spectrum operations: the union grid holds every wavelength once (equality to the bit), a
//     probe line at a bias wavelength shares its entry, the power goes to exactly one entry.
//   - Physics on the shipped cells: q times the integral of QE times the AM1.5G photon flux is the
//     short-circuit current of the same cell under the same spectrum (each photon that QE counts
//     is one electron of the photocurrent, and superposition holds in the linear regime); QE
//     vanishes below the band gap; constant power and constant photon flux give one QE; a filter of
//     transmission T on the illuminated contact scales QE by T (QE counts the photons before the
//     filter); no more carriers are collected than the probe generates (100 T % at most, less
//     what the layers in front absorb without collecting).
//   - A probe line on a line of the spectrum and one between two lines count the same photons.
//   - Failures: a convergence failure keeps the points before it with the texts that name the
//     wavelengths; the generation links of the state are restored on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../solver/shipped_cdte.h"
#include "measure/qesweep.h"
#include "model/actionsweeps.h"
#include "model/curves.h"
#include "model/errors.h"
#include "model/numerical_settings.h"
#include "model/samebits.h"
#include "platform/ui.h"
#include "solver/calcvars.h"
#include "solver/currents.h"
#include "solver/dc_driver.h"
#include "solver/steady_state.h"
#include "solver/sweep_mesh.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/spectrum.h"

namespace {

constexpr double kQ = 1.602e-19;   // C, as the sweep counts electrons

// ---- spectrum operations ------------------------------------------------------------------------

GenerationParameters Lines(std::vector<double> w, std::vector<double> p = {})
{
    GenerationParameters g;
    g.numberOfWavelengths = int(w.size());
    if (p.empty()) p.assign(w.size(), 0.0);
    g.wavelengths = std::move(w);
    g.power = std::move(p);
    g.incomingFlux_us.assign(g.wavelengths.size(), 0.0);
    return g;
}

TEST(QESpectra, TheUnionHoldsEveryWavelengthOnceInAscendingOrder)
{
    const double w = 500.0;
    const double nextUp = std::nextafter(w, 1e9);
    struct Case {
        const char* name;
        std::vector<double> a, b, expected;
    } cases[] = {
        {"disjoint", {300, 700}, {400, 800}, {300, 400, 700, 800}},
        {"shared line", {300, w, 700}, {w}, {300, w, 700}},
        {"last bit differs", {w}, {nextUp}, {w, nextUp}},
        {"descending probe", {600}, {900, 700, 500}, {500, 600, 700, 900}},
        {"repeated probe", {}, {w, w, w}, {w}},
    };
    for (const Case& c : cases) {
        GenerationParameters total;
        AddSpectra(Lines(c.a), Lines(c.b), total);
        EXPECT_EQ(total.numberOfWavelengths, int(c.expected.size())) << c.name;
        EXPECT_EQ(total.wavelengths, c.expected) << c.name;
        EXPECT_EQ(total.power.size(), c.expected.size()) << c.name;
        EXPECT_EQ(total.incomingFlux_us.size(), c.expected.size()) << c.name;
    }
}

TEST(QESpectra, TwoEmptyRecordsGiveAnEmptyTotalWithDefaultSettings)
{
    GenerationParameters total = Lines({400, 500});
    total.intensity = 0.25;
    AddSpectra(Lines({}), Lines({}), total);
    EXPECT_EQ(total.numberOfWavelengths, 0);
    EXPECT_TRUE(total.wavelengths.empty());
    EXPECT_EQ(total.intensity, GenerationParameters{}.intensity);
}

TEST(QESpectra, PowerGoesToTheFirstEntryOfExactlyThatWavelengthOnly)
{
    GenerationParameters g = Lines({400, 500, 500, 600});
    AddPower(g, 500.0, 2.0);
    EXPECT_EQ(g.power, (std::vector<double>{0, 2, 0, 0}));
    AddPower(g, std::nextafter(500.0, 0.0), 7.0);   // not on the grid
    AddPower(g, 550.0, 7.0);
    EXPECT_EQ(g.power, (std::vector<double>{0, 2, 0, 0}));
    AddPower(g, 500.0, -2.0);
    EXPECT_EQ(g.power, (std::vector<double>{0, 0, 0, 0}));
}

TEST(QESpectra, TheTotalFluxOfAWavelengthIsTheSumOfEveryProbeAndBiasEntryThere)
{
    GenerationParameters bias = Lines({400, 500, 600});
    bias.incomingFlux_us = {1, 2, 3};
    GenerationParameters probe = Lines({500, 500, 700});
    probe.incomingFlux_us = {10, 20, 40};
    GenerationParameters total;
    AddSpectra(bias, probe, total);
    auto cv = std::make_unique<CalculationVariables>();
    AddIncomingFluxes(*cv, probe, bias, total);
    EXPECT_EQ(total.wavelengths, (std::vector<double>{400, 500, 600, 700}));
    EXPECT_EQ(total.incomingFlux_us, (std::vector<double>{1, 32, 3, 40}));
}

// ---- the sweep on the shipped cells ---------------------------------------------------------------

// The terminal current (mA/cm2, internal sign) of a solved state.
double CurrentOf(const CalculationVariables& state)
{
    static CurrentProfiles profiles;
    ExtractCurrentProfiles(state, profiles);
    return profiles.current;
}

// The current of `state` under gp's spectrum at the given intensity, solved coupled on the state's
// own mesh until the steps are far below anything the current shows; nan where that does not
// converge. The convergence settings and gp's intensity are as they were afterwards.
double TightCurrent(CalculationVariables& state, GenerationParameters& gp, CalculationParameters& set3, double intensity)
{
    state.gp = state.gp_bias = &gp;
    gp.intensity = intensity;
    shippedcdte::illuminate(state, gp);
    ConvergenceParameters& c = set3.convergence;
    const ConvergenceParameters saved = c;
    c.termination_psi = c.termination_Fn = c.termination_Fp = 1e-10;
    c.iterationMethod = ITERATION_COUPLED;
    bool converged = false;
    {
        const SolveHoldScope held(&set3.holds, SolveHold::FixedMesh);
        converged = onder_belichting(state).converged();
    }
    c = saved;
    gp.intensity = 1.0;
    return converged ? CurrentOf(state) : std::nan("");
}

// A shipped cell solved in equilibrium and at short circuit under AM1.5G, in records of its own.
struct SolvedCell {
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> eq = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    double Jsc = 0.0;   // mA/cm2, internal sign
    bool ok = false;

    // On a fixed mesh, or on the mesh the file's settings make (remesh -1).
    explicit SolvedCell(const std::string& file, int remesh = 0)
    {
        if (!shippedcdte::load(p, *gp, remesh, file)) return;
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
        if (!equilibrium(*cv).converged()) return;
        CopyCalculationVariables(*eq, *cv);
        if (!onder_belichting(*cv).converged()) return;
        Jsc = Current(*cv);
        CopyCalculationVariables(*sc, *cv);
        ok = true;
    }
    static double Current(const CalculationVariables& state) { return CurrentOf(state); }
    int sign() const { return Jsc < 0.0 ? 1 : -1; }
    // The short-circuit current (mA/cm2, internal sign) under the spectrum at the given intensity,
    // on the short circuit's mesh, solved until the steps are far below anything the current shows.
    double currentAt(double intensity)
    {
        auto state = std::make_unique<CalculationVariables>();
        CopyCalculationVariables(*state, *sc);
        const double current = TightCurrent(*state, *gp, *p.set3, intensity);
        shippedcdte::illuminate(*state, *gp);   // the light of the cell's states again
        return current;
    }
    // The smallest band gap on the mesh (eV).
    double gap() const
    {
        double Eg = 1e30;
        for (int k = 0; k < cv->mesh.n_points; ++k) Eg = std::min(Eg, cv->mat.Eg_x[k]);
        return Eg;
    }
    // A QE sweep from `from` (a solved state of this cell) with a probe of constant power P
    // (mode 0) or constant photon flux N (mode 1).
    QESweepResult sweep(const CalculationVariables& from, double start, double stop, int n, int mode, double strength)
    {
        CopyCalculationVariables(*cv, from);
        cv->gp = cv->gp_bias = gp.get();
        gp->qeMode = mode;
        (mode == 0 ? gp->qePower : gp->qePhotons) = strength;
        SweepAction a;
        a.on = 1;
        a.start = start;
        a.stop = stop;
        a.pointsRequested = n;
        QESweepSetup setup;
        setup.sign = sign();
        setup.workPoint = &from;
        setup.set1 = p.set1.get();
        SweepControl quiet;
        QESweepResult result;
        EXPECT_EQ(calcqe(*cv, a, setup, quiet, result), 1);
        EXPECT_EQ(cv->gp, gp.get());
        EXPECT_EQ(cv->gp_qe, nullptr);
        return result;
    }
};

// Carriers generated per photon of a line of wavelength lambda entering the cell (before the
// filter of the illuminated contact): q int G dx / (q N), the trapezoid sum of every layer. The
// sampled generation may exceed 1 by a little on a coarse mesh; no collection exceeds it.
double GeneratedPerPhoton(SolvedCell& cell, double lambda)
{
    auto line = std::make_unique<GenerationParameters>();
    InitialiseGenerationParameters(*line, cell.gp.get());
    line->numberOfWavelengths = 1;
    line->wavelengths = {lambda};
    line->power = {1.0};
    line->intensity = 1.0;
    BerekenFilterSpectra(*line, *cell.p.set1);
    auto cv = std::make_unique<CalculationVariables>();
    CopyCalculationVariables(*cv, *cell.sc);
    shippedcdte::illuminate(*cv, *line);
    const Mesh& m = cv->mesh;
    const NormalisationScales& s = cell.p.set3->scales;
    double sum = 0.0;   // m^-2 s^-1
    for (int L = 0; L < m.n_layers; ++L)
        for (int k = m.first_point[L]; k < m.last_point[L]; ++k)
            sum += 0.5 * (line->totalGeneration[k] + line->totalGeneration[k + 1]) * m.h[k] * s.length *
                   s.density[L] / s.time;
    return sum / (lambda * kPhotonsPerJouleNm);
}

// A probe of 5 W/m^2 moves the current by about 1 % of the short-circuit current: the linear regime.
constexpr double kProbePower = 5.0;

class QEOnShippedCells : public ::testing::TestWithParam<const char*> {};

TEST_P(QEOnShippedCells, TheChargeOfEveryCountedPhotonAddsUpToTheShortCircuitCurrent)
{
    SolvedCell cell(GetParam());
    ASSERT_TRUE(cell.ok);
    const double edge = kHcOverQ / cell.gap();   // nm
    const double start = 300.0, stop = std::ceil((edge + 60.0) / 10.0) * 10.0;
    const int n = int((stop - start) / 5.0) + 1;
    const QESweepResult r = cell.sweep(*cell.sc, start, stop, n, 0, kProbePower);
    ASSERT_EQ(r.failed, 0) << r.failure;
    ASSERT_EQ(r.nc, n);

    // q sum QE(lambda_j) Phi_j over the spectrum's lines, QE taken linearly between sweep points
    // (held at the ends: the spectrum holds little light below 300 nm, and none is counted
    // beyond the gap).
    const GenerationParameters& g = *cell.gp;
    double J = 0.0;   // A/m2
    for (int j = 0; j < g.numberOfWavelengths; ++j) {
        const double lambda = g.wavelengths[j];
        const double qe = lambda > stop ? 0.0 : MathInterpolate(r.qe.data(), lambda, r.lambda.data(), n);
        J += kQ * qe / 100.0 * g.power[j] * lambda * kPhotonsPerJouleNm * g.intensity;
    }
    EXPECT_NEAR(0.1 * J, std::fabs(cell.Jsc), 0.01 * std::fabs(cell.Jsc));

    for (int i = 0; i < n; ++i) {
        if (i % 20 == 0) {
            EXPECT_LE(r.qe[i], 100.0 * GeneratedPerPhoton(cell, r.lambda[i]) + 0.05) << r.lambda[i] << " nm";
        }
        EXPECT_GE(r.qe[i], -0.01) << r.lambda[i] << " nm";
        if (r.lambda[i] > edge + 40.0) {
            EXPECT_LT(r.qe[i], 0.1) << "below the gap, at " << r.lambda[i] << " nm";
        }
        EXPECT_NEAR(r.hv[i] * r.lambda[i], kHcOverQ, 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(DefinitionFiles, QEOnShippedCells,
                         ::testing::Values("CdTe_SnO2_CdS_CdTe.def", "CIGS_ZnO_CdS_CIGS.def"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.substr(0, name.find('_'));
                         });

// The quantum efficiency summed over the spectrum. Under the bias light the QE is the current a
// little more light adds, per photon, so q sum_j QE(lambda_j) Phi_j is the differential
// collection dJ/dI at one sun (I the intensity), on every cell; the short-circuit current is its
// integral from the dark to one sun. So the sum is the short-circuit current where the collection
// does not change with the light near one sun (the CdTe cell); where it grows with the light (the
// cells with a CdS buffer or a silicon junction: dJ/dI lies 0.05 to 0.11 % above J/I at one sun)
// the short-circuit current lies between the collection of a faint light, J(I)/I at I = 1e-3,
// and the sum. The sum is an integral only where the QE is read at the spectrum's own lines: the
// sweep runs over them (0.5 nm steps below 400 nm, 1 nm above) from the first up to the last
// line that some point of the cell absorbs, beyond which neither the QE nor the current has any
// photon; the probe is the guide's (0.1 mW/cm2), the cell on the mesh its file's settings make.
struct SumCase {
    const char* file;
    bool sumIsJsc;   // the collection the same near one sun: the sum is the short-circuit current
};

void PrintTo(const SumCase& c, std::ostream* os) { *os << c.file; }

class QESpectrumSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(QESpectrumSum, TheQEOverTheSpectrumsLinesIsTheCurrentTheSpectrumAdds)
{
    SolvedCell cell(GetParam().file, -1);
    ASSERT_TRUE(cell.ok);
    const GenerationParameters& g = *cell.gp;
    const int lines = g.numberOfWavelengths;
    int last = -1;   // the last line some point absorbs
    for (int k = 0; k < cell.sc->mesh.n_points; ++k) {
        const std::vector<double>& row = g.alfa_us[k].values();
        for (int j = lines - 1; j > last; --j)
            if (j < int(row.size()) && row[j] > 0.0) last = j;
    }
    ASSERT_GT(last, 0);
    // The lines up to `last` in runs of one step, each run one sweep.
    double counted = 0.0;   // A/m2
    int swept = 0;
    for (int first = 0; first <= last;) {
        ASSERT_LT(first, last) << "a run of one line";
        const double step = g.wavelengths[first + 1] - g.wavelengths[first];
        int end = first + 1;
        while (end < last && std::fabs(g.wavelengths[end + 1] - g.wavelengths[end] - step) < 1e-9 * step) ++end;
        const int n = end - first + 1;
        const QESweepResult r = cell.sweep(*cell.sc, g.wavelengths[first], g.wavelengths[end], n, 0, 1.0);
        ASSERT_EQ(r.failed, 0) << r.failure;
        ASSERT_EQ(r.nc, n);
        for (int i = 0; i < n; ++i) {
            const int j = first + i;
            ASSERT_NEAR(r.lambda[i], g.wavelengths[j], 1e-9);
            counted += kQ * r.qe[i] / 100.0 * g.power[j] * g.wavelengths[j] * kPhotonsPerJouleNm * g.intensity;
        }
        swept += n;
        first = end + 1;
    }
    EXPECT_EQ(swept, last + 1);
    counted *= 0.1;   // mA/cm2

    constexpr double kAgreement = 2e-4;
    const double Jsc = std::fabs(cell.Jsc);
    const double brighter = std::fabs(cell.currentAt(1.01)), dimmer = std::fabs(cell.currentAt(0.99));
    const double faint = std::fabs(cell.currentAt(1e-3)) / 1e-3;
    ASSERT_TRUE(std::isfinite(brighter) && std::isfinite(dimmer) && std::isfinite(faint));
    const double collected = (brighter - dimmer) / 0.02;
    EXPECT_NEAR(counted, collected, kAgreement * collected)
        << swept << " lines to " << g.wavelengths[last] << " nm, " << cell.sc->mesh.n_points << " points";
    EXPECT_GT((Jsc - faint) * (counted - Jsc), 0.0)
        << "faint light " << faint << ", one sun " << Jsc << ", summed " << counted << " mA/cm2";
    if (GetParam().sumIsJsc) {
        EXPECT_NEAR(counted, Jsc, kAgreement * Jsc);
    }
}

INSTANTIATE_TEST_SUITE_P(Cells, QESpectrumSum,
                         ::testing::Values(SumCase{"CdTe_SnO2_CdS_CdTe.def", true},
                                           SumCase{"CIGS_ZnO_CdS_CIGS.def", false},
                                           SumCase{"Si_pn_homojunction.def", false},
                                           SumCase{"../../tests/data/def/graded_cigs.def", false}),
                         [](const auto& info) {
                             const std::string name = info.param.file;
                             if (name.find("graded_cigs") != std::string::npos) return std::string("GradedByComposition");
                             return name.substr(0, name.find('_'));
                         });

// Below the smallest band gap nothing absorbs the probe, so the cell with the probe is the cell
// without it and the quantum efficiency is 0, with the probe the guide recommends (0.1 mW/cm2):
// on a cell graded to a notch (1.20 -> 1.05 -> 1.25 eV; its sub-gap points once read +-0.09 %,
// each wavelength starting from the defect occupations the one before it left) and on the
// ungraded CdTe cell. The sweep starts above the gap, so that the wavelengths before the sub-gap
// ones are absorbed and solved to states of their own.
class SubGapQE : public ::testing::TestWithParam<const char*> {};

TEST_P(SubGapQE, IsZeroWhereNothingAbsorbsTheProbe)
{
    SolvedCell cell(GetParam());
    ASSERT_TRUE(cell.ok);
    constexpr double kGuideProbe = 1.0;   // W/m^2, 0.1 mW/cm2
    constexpr double kZero = 0.005;       // QE points
    const double edge = kHcOverQ / cell.gap();   // nm
    const double start = std::floor(edge / 5.0) * 5.0 - 30.0, stop = start + 150.0;
    const int n = 31;
    const QESweepResult r = cell.sweep(*cell.sc, start, stop, n, 0, kGuideProbe);
    ASSERT_EQ(r.failed, 0) << r.failure;
    ASSERT_EQ(r.nc, n);
    EXPECT_GT(r.qe[0], 1.0) << "above the gap, at " << r.lambda[0] << " nm";
    int below = 0;
    for (int i = 0; i < n; ++i) {
        if (r.lambda[i] <= edge + 1.0) continue;
        ++below;
        EXPECT_NEAR(r.qe[i], 0.0, kZero) << "below the gap, at " << r.lambda[i] << " nm";
    }
    EXPECT_GE(below, 20);
}

INSTANTIATE_TEST_SUITE_P(GradedAndUngraded, SubGapQE,
                         ::testing::Values("../../tests/data/def/cigs_notch.def", "CdTe_SnO2_CdS_CdTe.def"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.find("notch") != std::string::npos ? std::string("Notch") : std::string("CdTe");
                         });

TEST(QEOnCdTe, ConstantPowerAndConstantPhotonFluxGiveOneQuantumEfficiency)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const QESweepResult power = cell.sweep(*cell.sc, 450.0, 750.0, 4, 0, kProbePower);
    const QESweepResult photons = cell.sweep(*cell.sc, 450.0, 750.0, 4, 1, 1.5e19);
    ASSERT_EQ(power.nc, 4);
    ASSERT_EQ(photons.nc, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GT(power.qe[i], 20.0) << power.lambda[i];
        EXPECT_NEAR(photons.qe[i], power.qe[i], 0.005 * power.qe[i]) << power.lambda[i] << " nm";
    }
}

TEST(QEOnCdTe, AFilterOfTransmissionTOnTheIlluminatedContactScalesQuantumEfficiencyByT)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    // In the dark at 0 V (the equilibrium state) nothing but the probe shines: the response is
    // that of the probe photons alone, and the filter is the only change.
    std::fill(cell.gp->power.begin(), cell.gp->power.end(), 0.0);
    shippedcdte::illuminate(*cell.cv, *cell.gp);
    const QESweepResult open = cell.sweep(*cell.eq, 450.0, 810.0, 5, 0, kProbePower);
    ContactParameters& front = cell.gp->illuminationSide == -1 ? cell.p.set1->cellParas.leftContact
                                                               : cell.p.set1->cellParas.rightContact;
    constexpr double T = 0.4;
    front.filterOn = 1;
    front.wavelengthIndependent = 1;
    front.filterTransmission = 1;
    front.filterValue = T;
    const QESweepResult filtered = cell.sweep(*cell.eq, 450.0, 810.0, 5, 0, kProbePower);
    ASSERT_EQ(open.nc, 5);
    ASSERT_EQ(filtered.nc, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_GT(open.qe[i], 20.0) << open.lambda[i];
        EXPECT_NEAR(filtered.qe[i], T * open.qe[i], 0.003 * open.qe[i]) << open.lambda[i] << " nm";
        EXPECT_LE(filtered.qe[i], 100.0 * GeneratedPerPhoton(cell, open.lambda[i]) + 0.05);   // T included
    }
}

// The probe's line joins the spectrum's where the spectrum has a line at its wavelength, and gets
// one of its own between two lines: either way the cell sees the same photons, and the quantum
// efficiency, smooth away from the gap, is the same at neighbouring wavelengths. A line lost or
// counted twice on the way into the sweep's light would show as a QE of 0 or twice the other.
TEST(QEOnCdTe, AProbeLineOnOrBetweenTheSpectrumsLinesCountsItsPhotonsOnce)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const double on = 600.0, between = 600.25;   // the spectrum has lines every nm here
    ASSERT_EQ(std::count(cell.gp->wavelengths.begin(), cell.gp->wavelengths.end(), on), 1);
    ASSERT_EQ(std::count(cell.gp->wavelengths.begin(), cell.gp->wavelengths.end(), between), 0);
    const QESweepResult onLines = cell.sweep(*cell.sc, on, on + 100.0, 2, 0, kProbePower);
    const QESweepResult betweenLines = cell.sweep(*cell.sc, between, between + 100.0, 2, 0, kProbePower);
    ASSERT_EQ(onLines.nc, 2);
    ASSERT_EQ(betweenLines.nc, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_GT(onLines.qe[i], 20.0) << onLines.lambda[i];
        EXPECT_NEAR(betweenLines.qe[i], onLines.qe[i], 0.005 * onLines.qe[i]) << onLines.lambda[i] << " nm";
    }
}

// Each wavelength of a lit sweep depends on its own light alone: the rows of the sweep's light that
// the probe left are the bias light's again (put back as they were, not formed anew), so each row
// of a sweep is, to the bit, the QE of a sweep of that one wavelength, and a sweep down the
// spectrum gives the rows of a sweep up it.
TEST(QEOnCdTe, EachWavelengthOfALitSweepIsThatWavelengthSweptAlone)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const QESweepResult up = cell.sweep(*cell.sc, 500.0, 800.0, 4, 0, kProbePower);
    const QESweepResult down = cell.sweep(*cell.sc, 800.0, 500.0, 4, 0, kProbePower);
    ASSERT_EQ(up.nc, 4) << up.failure;
    ASSERT_EQ(down.nc, 4) << down.failure;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << up.lambda[i] << " nm");
        const QESweepResult alone = cell.sweep(*cell.sc, up.lambda[i], up.lambda[i], 2, 0, kProbePower);
        ASSERT_EQ(alone.nc, 2) << alone.failure;
        EXPECT_GT(alone.qe[0], 20.0);
        EXPECT_EQ(alone.qe[1], alone.qe[0]);
        EXPECT_EQ(up.qe[i], alone.qe[0]);
        EXPECT_EQ(down.lambda[3 - i], up.lambda[i]);
        EXPECT_EQ(down.qe[3 - i], up.qe[i]);
    }
}

// ---- failures ---------------------------------------------------------------------------------------

// The wavelength of the probe's line in the state being solved; 0 for the bias light alone (the
// reference).
double ProbeWavelength(const CalculationVariables& cv)
{
    const GenerationParameters* probe = cv.gp_qe;
    if (probe == nullptr) return 0.0;
    for (std::size_t j = 0; j < probe->power.size() && j < probe->wavelengths.size(); ++j)
        if (probe->power[j] != 0.0) return probe->wavelengths[j];
    return 0.0;
}

// A stand-in solve that leaves the state as it is and fails from a wavelength on (0: the
// reference too); it notes the wavelengths it was asked to solve, each once.
double failFrom = 1e30;
std::vector<double> solvedAt;
SolveReport FailsFrom(CalculationVariables& cv)
{
    SolveReport r;
    const double lambda = ProbeWavelength(cv);
    if (lambda >= failFrom) {
        r.outcome = SolveOutcome::IterationLimit;
        return r;
    }
    if (solvedAt.empty() || solvedAt.back() != lambda) solvedAt.push_back(lambda);
    return r;
}

TEST(QEOnCdTe, AConvergenceFailureKeepsThePointsBeforeItAndNamesTheWavelengths)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    std::vector<PopupRequest> popups;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        return PopupAnswer{};
    });
    struct Case {
        double failFrom;
        int computed;
        const char* text;
    } cases[] = {
        {700.0, 3, "Convergence failure at lambda = 700.00 nm.\nQE calculation cut at lambda = 600.00 nm."},
        {400.0, 0, "Convergence failure at lambda = 400.00 nm.\nNo QE calculation was done"},
        {0.0, 0, "Convergence failure of the working point under the bias light alone.\nNo QE calculation was done"},
    };
    for (const Case& c : cases) {
        popups.clear();
        CopyCalculationVariables(*cell.cv, *cell.sc);
        cell.cv->gp = cell.cv->gp_bias = cell.gp.get();
        SweepAction a{1, 400.0, 900.0, 6, 0};
        QESweepSetup setup;
        setup.workPoint = cell.sc.get();
        setup.set1 = cell.p.set1.get();
        setup.solve = FailsFrom;
        failFrom = c.failFrom;
        SweepControl quiet;
        QESweepResult r;
        ASSERT_EQ(calcqe(*cell.cv, a, setup, quiet, r), 1);
        EXPECT_EQ(r.failed, 1);
        EXPECT_EQ(r.nc, c.computed);
        EXPECT_EQ(a.pointsComputed, c.computed);
        ASSERT_EQ(r.qe.size(), 6u);
        for (int i = c.computed; i < 6; ++i) EXPECT_EQ(r.lambda[i], 0.0);
        for (int i = 0; i < c.computed; ++i) EXPECT_EQ(r.lambda[i], 400.0 + 100.0 * i);
        ASSERT_EQ(popups.size(), 1u);
        EXPECT_EQ(popups[0].title, "While calculating QE...");
        // Where the sweep is cut, then (a probe's failure) how its solve ended.
        EXPECT_EQ(popups[0].message.rfind(c.text, 0), 0u) << popups[0].message;
        if (c.failFrom > 0.0)
            EXPECT_NE(popups[0].message.find(SolveOutcomeText(SolveOutcome::IterationLimit)), std::string::npos)
                << popups[0].message;
        EXPECT_EQ(cell.cv->gp, cell.gp.get());
        EXPECT_EQ(cell.cv->gp_qe, nullptr);
    }
    SetPopupResponder({});
    ErrorMessageMode = savedMode;
}

TEST(QEOnCdTe, AStateMarkedFailedOrABadPointCountSolvesNothing)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    solvedAt.clear();
    failFrom = 1e30;
    QESweepSetup setup;
    setup.workPoint = cell.sc.get();
    setup.set1 = cell.p.set1.get();
    setup.solve = FailsFrom;
    SweepControl quiet;
    QESweepResult r;

    CopyCalculationVariables(*cell.cv, *cell.sc);
    cell.cv->iter_total = -1;
    SweepAction failedStart{1, 400.0, 800.0, 5, 0};
    ASSERT_EQ(calcqe(*cell.cv, failedStart, setup, quiet, r), 1);
    EXPECT_EQ(r.nc, 0);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.qe, std::vector<double>(5, 0.0));
    EXPECT_TRUE(solvedAt.empty());

    CopyCalculationVariables(*cell.cv, *cell.sc);
    for (int points : {1, MAX_SWEEP_POINTS + 1}) {
        SweepAction a{1, 400.0, 800.0, points, 7};
        EXPECT_EQ(calcqe(*cell.cv, a, setup, quiet, r), 0) << points;
        EXPECT_EQ(a.pointsComputed, 0);
    }
    EXPECT_TRUE(solvedAt.empty());
    SetPopupResponder({});
    ErrorMessageMode = savedMode;
}

// A probe that changes nothing (below the gap, and a solve that leaves the working point as it is)
// has a QE of +0 whichever way the cell's current runs: a result file writes it "0.000000e+00",
// never "-0.000000e+00".
TEST(QEOnCdTe, AProbeThatChangesNothingReadsPlusZero)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    for (int sign : {1, -1}) {
        solvedAt.clear();
        failFrom = 1e30;
        CopyCalculationVariables(*cell.cv, *cell.sc);
        cell.cv->gp = cell.cv->gp_bias = cell.gp.get();
        SweepAction a{1, 900.0, 1000.0, 3, 0};
        QESweepSetup setup;
        setup.sign = sign;
        setup.workPoint = cell.sc.get();
        setup.set1 = cell.p.set1.get();
        setup.solve = FailsFrom;
        SweepControl quiet;
        QESweepResult r;
        ASSERT_EQ(calcqe(*cell.cv, a, setup, quiet, r), 1);
        ASSERT_EQ(r.nc, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(r.qe[i], 0.0) << r.lambda[i] << " nm, sign " << sign;
            EXPECT_FALSE(std::signbit(r.qe[i])) << r.lambda[i] << " nm, sign " << sign;
        }
    }
}

}  // namespace

// The control asked before every wavelength but the first: a stop after two wavelengths ends the sweep
// there (0, stopped, the two points kept in the count), a quit ends it with 2; the generation links come
// back either way.
TEST(QEOnCdTe, TheControlStopsOrQuitsBetweenWavelengths)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    struct StopsAfter : SweepControl {
        int answer = 0, asked = 0, goOn = 0;
        int beforePoint() override { return ++asked <= goOn ? 1 : answer; }
    };
    for (int answer : {0, 2}) {
        CopyCalculationVariables(*cell.cv, *cell.sc);
        cell.cv->gp = cell.cv->gp_bias = cell.gp.get();
        solvedAt.clear();
        failFrom = 1e30;
        SweepAction a{1, 400.0, 900.0, 6, 0};
        QESweepSetup setup;
        setup.workPoint = cell.sc.get();
        setup.set1 = cell.p.set1.get();
        setup.solve = FailsFrom;
        StopsAfter control;
        control.answer = answer;
        control.goOn = 1;   // the second wavelength goes on, the third is stopped
        QESweepResult r;
        EXPECT_EQ(calcqe(*cell.cv, a, setup, control, r), answer) << answer;
        EXPECT_TRUE(r.stopped);
        EXPECT_EQ(control.asked, 2);
        EXPECT_EQ(solvedAt, (std::vector<double>{0.0, 400.0, 500.0})) << "the reference and two wavelengths solved";
        EXPECT_EQ(a.pointsComputed, 2);
        EXPECT_EQ(r.nc, 2);
        EXPECT_EQ(cell.cv->gp, cell.gp.get());
        EXPECT_EQ(cell.cv->gp_qe, nullptr);
    }
}

// The sweep forms the optics of its total light (bias and probe) beside the bias light's: the bias
// light's own kept optics are of its wavelengths still after the sweep, so that its generation on
// the sweep's last mesh is, to the bit, what a record that kept nothing forms there.
TEST(QEOnCdTe, TheBiasLightsGenerationAfterASweepIsAFreshOnes)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def", -1);
    ASSERT_TRUE(cell.ok);
    CopyCalculationVariables(*cell.cv, *cell.sc);
    cell.cv->gp = cell.cv->gp_bias = cell.gp.get();
    SweepAction a{1, 500.0, 840.0, 3, 0};
    QESweepSetup setup;
    setup.sign = cell.sign();
    setup.workPoint = cell.sc.get();
    setup.set1 = cell.p.set1.get();
    SweepControl quiet;
    QESweepResult r;
    ASSERT_EQ(calcqe(*cell.cv, a, setup, quiet, r), 1);
    ASSERT_EQ(r.nc, 3);
    ASSERT_EQ(cell.cv->gp, cell.gp.get());

    auto fresh = std::make_unique<GenerationParameters>(*cell.gp);
    fresh->work = OpticsWorkspace{};
    fresh->rowFacts = FluxRowFacts{};
    const int N = cell.cv->mesh.n_points;
    for (GenerationParameters* g : {cell.gp.get(), fresh.get()}) {
        CalculateFluxes(*cell.cv, *g, 0);
        CalculateGeneration(*cell.cv, *g);
    }
    EXPECT_GT(cell.gp->totalGeneration[N / 2], 0.0);
    for (int k = 0; k < N; ++k) {
        EXPECT_TRUE(SameBits(cell.gp->totalGeneration[k], fresh->totalGeneration[k])) << "point " << k;
        EXPECT_TRUE(SameBits(cell.gp->boxGeneration[k], fresh->boxGeneration[k])) << "point " << k;
    }
}

// ---- the two routes to one quantum efficiency -----------------------------------------------------

namespace {

// A window heterojunction (tests/data/def/heterojunction_window.def) solved in the dark at 0 V: a
// QE sweep from that working point, and the same cell solved at 0 V under one spectral line of
// the probe's photon flux, starting from the same working point.
struct DarkHeterojunction {
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> dark = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> workPoint = std::make_unique<CalculationVariables>();
    bool ok = false;

    explicit DarkHeterojunction(const std::string& file = "heterojunction_window.def")
    {
        InputParameters& set1 = *p.set1;
        if (LoadProblemDefinition(std::string(VORNA_TEST_DATA) + "/def/" + file, set1) !=
            DEFFILE_READ_OK)
            return;
        testdevice::update_contacts(set1);
        SolveSettings& settings = p.set3->settings;
        settings = SolveSettings{};
        settings.workPoint.dark = 1;
        settings.workPoint.temperature = 300.0;
        InitialiseGenerationParameters(*dark, nullptr);
        dark->numberOfWavelengths = bepaal_spectrum(settings.workPoint, dark->wavelengths, dark->power);
        BerekenFilterSpectra(*dark, set1);
        parameterset1_to_3(set1, *p.set3, 300.0, dark->wavelengths.data(), dark->numberOfWavelengths);
        CreateCalculationVariables(*cv, dark.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *dark);
        if (!equilibrium(*cv).converged()) return;
        CopyCalculationVariables(*workPoint, *cv);
        ok = true;
    }

    // The QE sweep from the dark working point with a probe of N photons / m^2 s.
    QESweepResult sweep(double start, double stop, int n, double N, SweepControl* watch = nullptr)
    {
        CopyCalculationVariables(*cv, *workPoint);
        cv->gp = cv->gp_bias = dark.get();
        dark->qeMode = 1;
        dark->qePhotons = N;
        SweepAction a;
        a.on = 1;
        a.start = start;
        a.stop = stop;
        a.pointsRequested = n;
        QESweepSetup setup;
        setup.sign = 1;
        setup.workPoint = workPoint.get();
        setup.set1 = p.set1.get();
        SweepControl quiet;
        QESweepResult result;
        EXPECT_EQ(calcqe(*cv, a, setup, watch ? *watch : quiet, result), 1);
        return result;
    }

    // The photocurrent at 0 V under one line of N photons / m^2 s, per photon, in percent: the
    // line's power is the one that carries N photons as the program counts them.
    double lineQE(double lambda, double N)
    {
        auto line = std::make_unique<GenerationParameters>();
        InitialiseGenerationParameters(*line, dark.get());
        line->numberOfWavelengths = 1;
        line->wavelengths = {lambda};
        line->power = {N / (kPhotonsPerJouleNm * lambda)};
        line->intensity = 1.0;
        BerekenFilterSpectra(*line, *p.set1);
        CopyCalculationVariables(*cv, *workPoint);
        p.set3->settings.workPoint.dark = 0;
        shippedcdte::illuminate(*cv, *line);
        const bool converged = onder_belichting(*cv).converged();
        p.set3->settings.workPoint.dark = 1;
        cv->gp = dark.get();
        if (!converged) return -1.0;
        const double J = SolvedCell::Current(*cv) - SolvedCell::Current(*workPoint);
        return -J * 1000.0 / (kElementaryCharge * N);
    }
};

}  // namespace

// The sweep and the photocurrent of one line of the probe's photon flux at 0 V count the same
// photons through the same cell, both from the dark working point: they agree to 0.01 points at
// every wavelength, deep absorption (800 nm, near the absorber's gap) included, and a wavelength
// reads the same whichever wavelengths the sweep solved before it.
TEST(QEOnAHeterojunction, TheSweepReadsThePhotocurrentOfOneLineOfTheProbesFlux)
{
    DarkHeterojunction cell;
    ASSERT_TRUE(cell.ok);
    constexpr double kFlux = 1e19;   // photons / m^2 s, 1e15 / cm^2 s
    constexpr double kAgreement = 0.01;   // QE points
    const QESweepResult up = cell.sweep(500.0, 800.0, 4, kFlux);
    ASSERT_EQ(up.nc, 4);
    for (int i = 0; i < 4; ++i) {
        const double line = cell.lineQE(up.lambda[i], kFlux);
        EXPECT_GT(line, 50.0) << up.lambda[i] << " nm";
        EXPECT_NEAR(up.qe[i], line, kAgreement) << up.lambda[i] << " nm";
    }
    const QESweepResult down = cell.sweep(800.0, 700.0, 2, kFlux);
    ASSERT_EQ(down.nc, 2);
    EXPECT_NEAR(down.qe[0], up.qe[3], kAgreement) << "800 nm";
    EXPECT_NEAR(down.qe[1], up.qe[2], kAgreement) << "700 nm";
}

namespace {

// Notes the mesh every wavelength of a sweep was solved on.
struct MeshWatch : SweepControl {
    std::vector<std::vector<double>> meshes;
    void pointSolved(CalculationVariables& cv) override
    {
        meshes.emplace_back(cv.mesh.x.begin(), cv.mesh.x.begin() + cv.mesh.n_points);
    }
};

}  // namespace

// In the dark the probe is the only light, and the re-mesh adapts the mesh to the probe's state:
// on a bowed grading (tests/data/def/cigs_bowed_grading.def, the absorption changing from point to
// point) each wavelength is solved on a mesh of its own, and the next one starts from the working
// point on the working point's mesh again, with the absorption of that mesh. A row of such a
// sweep is the QE of a sweep of that one wavelength (twice in a row): it depends on its own light
// alone, not on the mesh the wavelength before it left. Absorption held per mesh point and left
// from another mesh moves the QE by some 0.01 points.
TEST(QEInTheDark, ARowOfASweepWhoseProbesMoveTheMeshIsTheSweepOfThatOneWavelength)
{
    DarkHeterojunction cell("cigs_bowed_grading.def");
    ASSERT_TRUE(cell.ok);
    constexpr double kFlux = 1e19;           // photons / m^2 s
    constexpr double kSameQE = 2e-3;         // QE points
    MeshWatch watch;
    const QESweepResult sweep = cell.sweep(500.0, 1100.0, 4, kFlux, &watch);
    ASSERT_EQ(sweep.failed, 0) << sweep.failure;
    ASSERT_EQ(sweep.nc, 4);
    ASSERT_EQ(watch.meshes.size(), 4u);
    const Mesh& working = cell.workPoint->mesh;
    const std::vector<double> workingMesh(working.x.begin(), working.x.begin() + working.n_points);
    int moved = 0;
    for (const std::vector<double>& m : watch.meshes) moved += m != workingMesh ? 1 : 0;
    ASSERT_GE(moved, 2) << "the probes should move the mesh";
    EXPECT_NE(watch.meshes[0], watch.meshes[1]);
    for (int i = 0; i < 4; ++i) {
        const QESweepResult alone = cell.sweep(sweep.lambda[i], sweep.lambda[i], 2, kFlux);
        ASSERT_EQ(alone.nc, 2) << alone.failure;
        EXPECT_GT(alone.qe[0], 10.0) << sweep.lambda[i] << " nm";
        EXPECT_NEAR(sweep.qe[i], alone.qe[0], kSameQE) << sweep.lambda[i] << " nm";
        EXPECT_NEAR(alone.qe[1], alone.qe[0], kSameQE) << sweep.lambda[i] << " nm";
    }
}

// ---- the sum rule and the accuracy of a wavelength ----------------------------------------------

namespace {

// A graded cell under a coarse flat spectrum (a line of 20 W/m^2 every 20 nm from 300 to 1280 nm),
// solved at short circuit, so that a QE sweep over the same grid hits every line of its spectrum.
struct CoarselyLitCell {
    static constexpr int kLines = 50;
    static constexpr double kFirst = 300.0, kStep = 20.0, kLinePower = 20.0;   // nm, nm, W/m^2
    shippedcdte::Parameters p;
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    std::unique_ptr<CalculationVariables> sc = std::make_unique<CalculationVariables>();
    bool ok = false;

    explicit CoarselyLitCell(const std::string& file)
    {
        if (!shippedcdte::load(p, *gp, -1, file)) return;
        gp->wavelengths.clear();
        gp->power.clear();
        for (int j = 0; j < kLines; ++j) {
            gp->wavelengths.push_back(kFirst + kStep * j);
            gp->power.push_back(kLinePower);
        }
        gp->numberOfWavelengths = kLines;
        BerekenFilterSpectra(*gp, *p.set1);
        parameterset1_to_3(*p.set1, *p.set3, 300.0, gp->wavelengths.data(), gp->numberOfWavelengths);
        CreateCalculationVariables(*cv, gp.get(), p.set3.get(), 1, 0);
        shippedcdte::illuminate(*cv, *gp);
        if (!equilibrium(*cv).converged() || !onder_belichting(*cv).converged()) return;
        CopyCalculationVariables(*sc, *cv);
        ok = true;
    }

    // The short-circuit current (mA/cm2) under the spectrum at the given intensity, on the mesh of
    // the short circuit, solved until the steps are far below anything the current shows.
    double current(double intensity)
    {
        CopyCalculationVariables(*cv, *sc);
        return TightCurrent(*cv, *gp, *p.set3, intensity);
    }

    QESweepResult sweep(double photons)
    {
        CopyCalculationVariables(*cv, *sc);
        cv->gp = cv->gp_bias = gp.get();
        gp->qeMode = 1;
        gp->qePhotons = photons;
        SweepAction a{1, kFirst, kFirst + kStep * (kLines - 1), kLines, 0};
        QESweepSetup setup;
        setup.sign = SolvedCell::Current(*sc) < 0.0 ? 1 : -1;
        setup.workPoint = sc.get();
        setup.set1 = p.set1.get();
        SweepControl quiet;
        QESweepResult result;
        EXPECT_EQ(calcqe(*cv, a, setup, quiet, result), 1);
        return result;
    }
};

}  // namespace

// The sum rule of the quantum efficiency: each photon of the spectrum that the QE counts is one
// electron of the photocurrent it adds, so q sum_j QE(lambda_j) Phi_j over every line of the
// spectrum is the differential collection (J(1 sun) - J(0.99 sun)) / 0.01. It holds to the probe's
// accuracy only when each probe and the reference it is subtracted from are solved on one mesh and
// their difference is known far below the probe's current: on a straight grading, a notch and a
// bowed grading, whose absorption edges move through the absorber.
class QESumRule : public ::testing::TestWithParam<const char*> {};

TEST_P(QESumRule, TheQEOfEveryLineOfTheSpectrumAddsUpToTheDifferentialCollection)
{
    CoarselyLitCell cell(GetParam());
    ASSERT_TRUE(cell.ok);
    constexpr double kProbe = 1e18;        // photons / m^2 s: some 5e-4 of the spectrum's
    constexpr double kAgreement = 5e-4;    // of the differential collection
    constexpr double kStep = 0.01;         // of the intensity
    const QESweepResult r = cell.sweep(kProbe);
    ASSERT_EQ(r.failed, 0) << r.failure;
    ASSERT_EQ(r.nc, CoarselyLitCell::kLines);
    const GenerationParameters& g = *cell.gp;
    double counted = 0.0;   // A/m2
    for (int j = 0; j < g.numberOfWavelengths; ++j) {
        ASSERT_EQ(r.lambda[j], g.wavelengths[j]);
        counted += kQ * r.qe[j] / 100.0 * g.power[j] * g.wavelengths[j] * kPhotonsPerJouleNm;
    }
    const double full = cell.current(1.0), dimmed = cell.current(1.0 - kStep);
    ASSERT_TRUE(std::isfinite(full) && std::isfinite(dimmed));
    const double collected = std::fabs(full - dimmed) / kStep;   // mA/cm2
    EXPECT_NEAR(0.1 * counted, collected, kAgreement * collected);
}

INSTANTIATE_TEST_SUITE_P(GradedAbsorbers, QESumRule,
                         ::testing::Values("../../tests/data/def/cigs_graded_interface.def",
                                           "../../tests/data/def/cigs_notch.def",
                                           "../../tests/data/def/cigs_bowed_grading.def"),
                         [](const auto& info) {
                             const std::string name = info.param;
                             return name.find("notch") != std::string::npos    ? std::string("Notch")
                                    : name.find("bowed") != std::string::npos ? std::string("Bowed")
                                                                              : std::string("Straight");
                         });

namespace {

// A stand-in solve whose state never settles once a probe shines: each call moves the electrons by
// a thousandth of themselves, one way and then back, so that no two successive currents agree.
int unsettledCalls = 0;
SolveReport NeverSettles(CalculationVariables& cv)
{
    if (ProbeWavelength(cv) > 0.0) {
        const double f = ++unsettledCalls % 2 ? 1.001 : 1.0 / 1.001;
        for (int k = 0; k < cv.mesh.n_points; ++k) cv.u[k] *= f;
    }
    return SolveReport{};
}

}  // namespace

// A wavelength whose current difference is not known to 1e-4 of the probe's photon current even at
// the finest termination is a convergence failure that says so; the calculation's numerical settings
// and its mesh are its own again after the sweep.
TEST(QEOnCdTe, AWavelengthWhoseDifferenceIsNotKnownIsAConvergenceFailure)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    std::vector<PopupRequest> popups;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        return PopupAnswer{};
    });
    const ConvergenceParameters before = cell.p.set3->convergence;
    CopyCalculationVariables(*cell.cv, *cell.sc);
    cell.cv->gp = cell.cv->gp_bias = cell.gp.get();
    cell.gp->qeMode = 0;
    cell.gp->qePower = kProbePower;
    SweepAction a{1, 500.0, 600.0, 2, 0};
    QESweepSetup setup;
    setup.workPoint = cell.sc.get();
    setup.set1 = cell.p.set1.get();
    setup.solve = NeverSettles;
    SweepControl quiet;
    QESweepResult r;
    ASSERT_EQ(calcqe(*cell.cv, a, setup, quiet, r), 1);
    EXPECT_EQ(r.failed, 1);
    EXPECT_EQ(r.nc, 0);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].title, "While calculating QE...");
    EXPECT_EQ(popups[0].message.rfind("Convergence failure at lambda = 500.00 nm.\nNo QE calculation was done\n"
                                      "Its current difference is not known to 1e-4 of the probe's photon current",
                                      0),
              0u)
        << popups[0].message;
    EXPECT_TRUE(SameConvergenceSettings(cell.p.set3->convergence, before));
    EXPECT_EQ(cell.p.set3->convergence.iterationMethod, before.iterationMethod);
    EXPECT_FALSE(cell.p.set3->holds.on(SolveHold::FixedMesh));
    SetPopupResponder({});
    ErrorMessageMode = savedMode;
}

// A probe of constant power carries fewer photons the shorter its wavelength: a sweep down to where
// the least power the settings take carries fewer photons than they take is refused whole, with the
// words of the photons' setting; from where it carries enough the sweep runs.
TEST(QEOnCdTe, APowerProbeWithTooFewPhotonsAtAWavelengthIsRefusedWithTheWordsOfItsSetting)
{
    SolvedCell cell("CdTe_SnO2_CdS_CdTe.def");
    ASSERT_TRUE(cell.ok);
    const int savedMode = ErrorMessageMode;
    ErrorMessageMode = ERROR_MODE_SCREEN;
    std::vector<PopupRequest> popups;
    SetPopupResponder([&](const PopupRequest& r) {
        popups.push_back(r);
        return PopupAnswer{};
    });
    cell.gp->qeMode = 0;
    cell.gp->qePower = kLeastQEPower;
    QESweepSetup setup;
    setup.workPoint = cell.sc.get();
    setup.set1 = cell.p.set1.get();
    solvedAt.clear();
    failFrom = 1e30;
    setup.solve = FailsFrom;
    SweepControl quiet;
    QESweepResult r;
    CopyCalculationVariables(*cell.cv, *cell.sc);
    cell.cv->gp = cell.cv->gp_bias = cell.gp.get();
    SweepAction tooShort{1, 100.0, 400.0, 4, 0};
    EXPECT_EQ(calcqe(*cell.cv, tooShort, setup, quiet, r), 0);
    EXPECT_TRUE(solvedAt.empty());
    ASSERT_EQ(popups.size(), 1u);
    const double photons = kLeastQEPower * kPhotonsPerJouleNm * 100.0;
    EXPECT_NE(popups[0].message.find("At lambda = 100.00 nm the " +
                                     *NumericalRefusal(NumericalField::QEPhotons, photons)),
              std::string::npos)
        << popups[0].message;
    SweepAction longEnough{1, 200.0, 400.0, 3, 0};
    // From 200 nm on the setting's check takes the photons: the sweep runs. Its probe lies at the bottom
    // of the range, where the cell's current may not resolve it: then the sweep says so.
    EXPECT_EQ(calcqe(*cell.cv, longEnough, setup, quiet, r), 1);
    if (r.nc != 3) {
        ASSERT_EQ(popups.size(), 2u);
        EXPECT_NE(popups[1].message.find("the cell's current does not resolve so small a probe"), std::string::npos)
            << popups[1].message;
    }
    SetPopupResponder({});
    ErrorMessageMode = savedMode;
}
