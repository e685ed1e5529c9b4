// Generation profile of a slab under light, against Beer-Lambert and the closed form
// with a reflecting back contact; generation from a file.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/workpoint.h"
#include "optics_fixture.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/optics_rows.h"
#include "physics/spectrum.h"
#include "model/globals.h"

namespace {

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Prepares the optics of a slab at the given wavelengths: filters, absorption,
// incoming fluxes, fluxes and generation.
void Illuminate(SlabDevice& dev)
{
    ASSERT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(dev.cv, dev.gp, 0);
    CalculateGeneration(dev.cv, dev.gp);
}

} // namespace

TEST(Generation, BeerLambertInAUniformLayer)
{
    const double d = 2e-7;
    SlabDevice dev(d, 801);
    dev.cv.cp->settings.frontReflection = 0.0;
    dev.SetSpectrum({500.0}, {10.0});
    Illuminate(dev);
    const double alpha = 1e7 * std::sqrt(kHcOverQ / 500.0 - 1.2); // the model, A = 1e7, B = 0
    EXPECT_NEAR(dev.gp.alfa_us[400][0], alpha, 1e-6 * alpha);
    EXPECT_NEAR(dev.gp.alfa[400][0], alpha * d, 1e-6 * alpha * d);
    EXPECT_NEAR(dev.gp.lambdaGap[0], kHcOverQ / 1.2, 1e-9);
    const double F0 = 10.0 * 500.0 * kPhotonsPerJouleNm;
    EXPECT_DOUBLE_EQ(dev.gp.incomingFlux_us[0], F0);
    // Light enters on the right: flux(x) = F0 exp(-alpha (d - x)); normalised flux is flux L / (D N).
    for (int k = 0; k < dev.N; k += 100) {
        const double x = dev.cv.mesh.x_m[k];
        EXPECT_NEAR(dev.gp.flux[k] / d, F0 * std::exp(-alpha * (d - x)), 1e-9 * F0) << k;
    }
    // The trapezoid sum of the exponential profile errs by (alpha h)^2 / 12, here 6.6e-7.
    EXPECT_NEAR(dev.GenerationIntegral(), F0 * (1.0 - std::exp(-alpha * d)), 2e-6 * F0);
}

TEST(Generation, ReflectingBackContact)
{
    const double Rfront = 0.3;
    const double d = 3e-7, R = 0.7;
    SlabDevice dev(d, 1000);
    dev.cv.cp->settings.frontReflection = Rfront;
    dev.SetSpectrum({600.0}, {5.0});
    dev.gp.illuminationSide = -1; // through the left contact; the right one reflects
    ContactParameters& right = parameterset1.cellParas.rightContact;
    right.filterOn = 1;
    right.wavelengthIndependent = 1;
    right.filterTransmission = 0;
    right.filterValue = R;
    Illuminate(dev);
    const double alpha = dev.gp.alfa_us[0][0];
    const double F0 = dev.gp.incomingFlux_us[0];
    const double denom = 1.0 - R * Rfront * std::exp(-2.0 * alpha * d);
    for (int k = 0; k < dev.N; k += 150) {
        const double x = dev.cv.mesh.x_m[k];
        const double expect = F0 * (std::exp(-alpha * x) + R * std::exp(-alpha * (2.0 * d - x))) / denom;
        EXPECT_NEAR(dev.gp.flux[k] / d, expect, 1e-9 * F0) << k;
    }
    // Photon balance: absorbed + lost through the front + transmitted at the back = entering.
    const double atBack = F0 / denom * std::exp(-alpha * d);
    const double lost = R * atBack * std::exp(-alpha * d) * (1.0 - Rfront) + (1.0 - R) * atBack;
    EXPECT_NEAR(dev.GenerationIntegral() + lost, F0, 2e-6 * F0);   // trapezoid sum: 6.4e-7
}

TEST(Generation, NoLightCases)
{
    SlabDevice dev(1e-6, 101);
    dev.SetSpectrum({400.0, 500.0, 600.0}, {1.0, 2.0, 3.0});
    ASSERT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
    ASSERT_EQ(bepaal_alfa(dev.cv, dev.gp), 1);
    auto totalIs0 = [&] {
        for (int k = 0; k < dev.N; ++k)
            if (dev.gp.totalGeneration[k] != 0.0) return false;
        return true;
    };
    CalculateIncomingFluxes(dev.cv, dev.gp, 0.0, 0); // the equilibrium pass
    CalculateFluxes(dev.cv, dev.gp, 0);
    CalculateGeneration(dev.cv, dev.gp);
    EXPECT_TRUE(totalIs0());
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 0);
    CalculateFluxes(dev.cv, dev.gp, 1); // generation from a file: no flux rows
    CalculateGeneration(dev.cv, dev.gp);
    EXPECT_TRUE(totalIs0());
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 7); // no light
    for (double f : dev.gp.incomingFlux_us) EXPECT_EQ(f, 0.0);
}

TEST(Generation, CutoffWeightsAndIntensity)
{
    SlabDevice dev(1e-6, 11);
    const std::vector<double> w = {400.0, 500.0, 600.0, 700.0, 800.0};
    dev.SetSpectrum(w, {1.0, 1.0, 1.0, 1.0, 1.0});
    ASSERT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
    dev.gp.cutoffOn = 1;
    dev.gp.cutoffShort = 500.0;
    dev.gp.cutoffLong = 700.0;
    dev.gp.intensity = 0.01; // neutral density 2
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 0);
    const double expectW[] = {0.0, 0.5, 1.0, 0.5, 0.0}; // the cut-offs split the bins of 500 and 700
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(dev.gp.incomingFlux_us[i], expectW[i] * 0.01 * kPhotonsPerJouleNm * w[i], 1e-6 * kPhotonsPerJouleNm) << i;
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 1); // the probe ignores both
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(dev.gp.incomingFlux_us[i], kPhotonsPerJouleNm * w[i]);
    dev.gp.cutoffShort = dev.gp.cutoffLong = 600.0; // an empty window
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 0);
    for (double f : dev.gp.incomingFlux_us) EXPECT_EQ(f, 0.0);
    dev.gp.cutoffShort = 300.0;
    dev.gp.cutoffLong = 900.0; // all in
    dev.gp.intensity = 1.0;
    CalculateIncomingFluxes(dev.cv, dev.gp, kPhotonsPerJouleNm, 0);
    for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(dev.gp.incomingFlux_us[i], kPhotonsPerJouleNm * w[i]);
}

TEST(Generation, QEProbeAddedAndTakenOut)
{
    SlabDevice dev(1e-6, 21);
    GenerationParameters bias, probe, total;
    for (int k = 0; k < dev.N; ++k) {
        bias.totalGeneration[k] = 1.0 + k;
        probe.totalGeneration[k] = 0.5 * k;
    }
    AddQEGeneration(dev.cv, bias, probe, total);
    for (int k = 0; k < dev.N; ++k) EXPECT_DOUBLE_EQ(total.totalGeneration[k], 1.0 + 1.5 * k);
    RemoveQEGeneration(dev.cv, bias, probe, total);
    for (int k = 0; k < dev.N; ++k) EXPECT_DOUBLE_EQ(total.totalGeneration[k], 1.0 + k);
}

// Under several wavelengths, a change of one row's incoming flux followed by the update of only
// that row gives the generation a full pass gives, to the bit: the spectral row and every point's
// total.
TEST(Generation, UpdatingTheChangedRowsEqualsAFullPass)
{
    SlabDevice dev(1e-6, 41);
    dev.cv.cp->settings.frontReflection = 0.0;
    dev.SetSpectrum({400.0, 500.0, 600.0, 700.0, 800.0}, {3.0, 5.0, 7.0, 5.0, 2.0});
    Illuminate(dev);
    for (int row : {0, 2, 4}) {
        dev.gp.incomingFlux_us[row] *= 1.37;
        CalculateFluxesEverywhere(dev.cv, dev.gp, row, 0);
        CalculateGenerationRows(dev.cv, dev.gp, {row});
        const int N = dev.N;
        std::vector<double> spectral(dev.gp.spectralGeneration.size());
        for (std::size_t c = 0; c < spectral.size(); ++c) spectral[c] = SpectralGenerationAt(dev.gp, c / N, c % N, N);
        const auto total = dev.gp.totalGeneration;
        CalculateGeneration(dev.cv, dev.gp);
        for (std::size_t c = 0; c < spectral.size(); ++c)
            ASSERT_EQ(spectral[c], SpectralGenerationAt(dev.gp, c / N, c % N, N)) << c;
        for (int k = 0; k < dev.N; ++k) ASSERT_EQ(total[k], dev.gp.totalGeneration[k]) << row << " " << k;
        EXPECT_GT(total[dev.N / 2], 0.0);
    }
}

// A probe line moving up the spectrum, the rows updated with a partial sum kept between the
// updates: every step gives what a full pass gives, to the bit. A partial sum that cannot serve
// (held for a later row than the first one changed, or for a mesh of another point count) is
// not taken, whatever it holds.
TEST(Generation, APartialSumKeptBetweenUpdatesGivesTheFullPassOrIsRefused)
{
    SlabDevice dev(1e-6, 41);
    dev.cv.cp->settings.frontReflection = 0.0;
    dev.SetSpectrum({400.0, 450.0, 500.0, 550.0, 600.0, 650.0, 700.0}, {3.0, 4.0, 5.0, 7.0, 6.0, 5.0, 2.0});
    Illuminate(dev);
    const std::vector<double> bias = dev.gp.incomingFlux_us;
    GenerationPartialSum partial;
    auto probeAt = [&](int row, std::vector<int> changed) {
        dev.gp.incomingFlux_us = bias;
        if (row >= 0) dev.gp.incomingFlux_us[row] *= 1.5;
        for (int r : changed) CalculateFluxesEverywhere(dev.cv, dev.gp, r, 0);
        CalculateGenerationRows(dev.cv, dev.gp, changed, &partial);
        const auto updated = dev.gp.totalGeneration;
        CalculateGeneration(dev.cv, dev.gp);
        int differing = 0;
        for (int k = 0; k < dev.N; ++k) differing += !SameBits(updated[k], dev.gp.totalGeneration[k]);
        return differing;
    };
    EXPECT_EQ(probeAt(1, {1}), 0);
    for (int row = 2; row < 7; ++row) {
        EXPECT_EQ(probeAt(row, {row - 1, row}), 0) << row;
        EXPECT_EQ(partial.row, row);
    }
    struct Case {
        const char* name;
        int heldRow, points;
    } refused[] = {{"held past the first changed row", 4, 41}, {"another mesh", 1, 40}};
    for (const Case& c : refused) {
        partial.row = c.heldRow;
        partial.points = c.points;
        partial.total.assign(dev.N, std::nan(""));
        EXPECT_EQ(probeAt(3, {3}), 0) << c.name;
    }
}

namespace {

std::string GenerationFile(const TempFolder& dir, const std::string& name, int lines, double lengthUm)
{
    std::string text = "x (um)  G (m^-3 s^-1)\n";
    for (int i = 0; i < lines; ++i) {
        const double x = lengthUm * i / std::max(lines - 1, 1);
        text += std::to_string(x) + " " + std::to_string(1e27 * (1.0 + x)) + "\n";
    }
    return dir.Write(name, text);
}

} // namespace

TEST(GenerationFromFile, InterpolatedNormalisedAndAttenuated)
{
    TempFolder dir;
    SlabDevice dev(2e-6, 201);
    dev.cv.cp->settings.workPoint.dark = 0;
    dev.cv.cp->settings.workPoint.generationFile = GenerationFile(dir, "g.gen", 101, 1.0); // covers 0 to 1 um of 2 um
    dev.cv.cp->settings.workPoint.attenuation = 50.0;
    ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1);
    const double d = dev.d;
    for (int k = 0; k < dev.N; k += 10) {
        const double xum = dev.cv.mesh.x_um[k];
        const double expect = xum <= 1.0 + 1e-9 ? 0.5 * 1e27 * (1.0 + xum) : 0.0;
        EXPECT_NEAR(dev.gp.totalGeneration[k] / (d * d), expect, 1e-6 * 1e27) << xum;
    }
    dev.cv.cp->settings.workPoint.dark = 1; // a dark working point reads nothing, not even a missing file
    dev.cv.cp->settings.workPoint.generationFile = dir.Path("absent.gen");
    ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1);
    for (int k = 0; k < dev.N; ++k) EXPECT_EQ(dev.gp.totalGeneration[k], 0.0);
    dev.cv.cp->settings.workPoint = WorkPoint{};
}

// A file gives no generation outside its first and last positions: a file that does not span the cell
// leaves a part of it dark, which is said with the part and what is taken there, once for the file in the
// run (every re-mesh reads it again). A file that spans the cell says nothing.
TEST(GenerationFromFile, AFileThatDoesNotSpanTheCellIsReported)
{
    TempFolder dir;
    SlabDevice dev(2e-6, 201);
    dev.cv.cp->settings.workPoint.dark = 0;
    dev.cv.cp->settings.workPoint.attenuation = 100.0;
    {
        ReportCapture reports;
        ResetWorstOutcome();
        dev.cv.cp->settings.workPoint.generationFile = GenerationFile(dir, "whole.gen", 101, 2.0);
        ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1);
        EXPECT_TRUE(reports.texts.empty()) << ::testing::PrintToString(reports.texts);
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
    }
    ReportCapture reports;
    dev.cv.cp->settings.workPoint.generationFile = GenerationFile(dir, "cut.gen", 101, 0.5);
    ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1);   // the reading is as ever
    ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1);
    ASSERT_EQ(reports.texts.size(), 1u) << ::testing::PrintToString(reports.texts);
    EXPECT_TRUE(reports.Contains("cut.gen' gives G(x) from 0 um to 0.5 um, and the cell reaches from 0 um to 2 um: "
                                 "from 0.5 um to 2 um the calculation takes no generation (0)"))
        << reports.texts[0];
    EXPECT_GE(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    EXPECT_EQ(dev.gp.totalGeneration[dev.N - 1], 0.0);
    dev.cv.cp->settings.workPoint = WorkPoint{};
}

TEST(GenerationFromFile, ThousandPointsAcceptedOneMoreRefused)
{
    ReportCapture reports;
    TempFolder dir;
    WorkPoint p;
    p.dark = 0;
    std::vector<double> x, g;
    int n = 0;
    p.generationFile = GenerationFile(dir, "ok.gen", 1000, 2.0);
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), 0);
    EXPECT_EQ(n, 1000);
    EXPECT_NEAR(x.back(), 2e-6, 1e-15); // micrometres become metres
    p.generationFile = GenerationFile(dir, "big.gen", 1001, 2.0);
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), -1);
    EXPECT_TRUE(reports.Contains("' contains too many 1001(>1000) points."));
    EXPECT_TRUE(reports.Contains("Error trying to read the generation file G(x)"));
    p.generationFile = GenerationFile(dir, "huge.gen", 2500, 2.0);
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), -1);
    // The number the file holds, not what a reader would take of it.
    EXPECT_TRUE(reports.Contains("too many 2500(>1000) points."));
}

// Every re-mesh reads the file again: a file whose bytes changed since is read as it now stands
// (with its new number of points), one whose bytes are the same gives the same points.
TEST(GenerationFromFile, AFileChangedSinceIsReadAsItNowStands)
{
    TempFolder dir;
    WorkPoint p;
    p.dark = 0;
    std::vector<double> x, g;
    int n = 0;
    p.generationFile = dir.Write("changing.gen", "0 1e27\n1 2e27\n2 3e27\n");
    ASSERT_EQ(GetGenerationFromFile(p, x, g, n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_DOUBLE_EQ(g[1], 2e27);
    dir.Write("changing.gen", "0 1e27\n1 5e27\n2 3e27\n");
    ASSERT_EQ(GetGenerationFromFile(p, x, g, n), 0);
    EXPECT_DOUBLE_EQ(g[1], 5e27);
    dir.Write("changing.gen", "0 1e27\n1 5e27\n");
    ASSERT_EQ(GetGenerationFromFile(p, x, g, n), 0);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_DOUBLE_EQ(x[1], 1e-6);
    ASSERT_EQ(GetGenerationFromFile(p, x, g, n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(g[1], 5e27);
}

TEST(GenerationFromFile, FailuresAreReported)
{
    ReportCapture reports;
    TempFolder dir;
    WorkPoint p;
    std::vector<double> x, g;
    int n = 0;
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), -1);
    EXPECT_TRUE(reports.Contains("Path with the generation file not yet defined."));
    p.generationFile = dir.Path("absent.gen");
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), -1);
    EXPECT_TRUE(reports.Contains("File not found or directory in path not found"));
    p.generationFile = dir.Write("words.gen", "no numbers\n");
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), -1);
    EXPECT_TRUE(reports.Contains("contains no points"));
}

// A generation profile steps at a layer interface; a file gives the step as two rows at the
// interface's position, and each of the interface's two mesh points takes its own layer's side.
// Equal positions that are no such step have no value to take and are refused.
TEST(GenerationFromFile, TwoRowsAtAnInterfaceAreItsStepOtherEqualPositionsAreRefused)
{
    struct Case {
        const char* what;
        const char* rows;   // x (um), G (m^-3 s^-1)
        bool accepted;
    } cases[] = {
        {"step at the interface", "0 1e27\n1 2e27\n1 6e27\n2 4e27\n", true},
        // as written with 6 decimals of a micrometre: within the writer's resolution of the interface
        {"step within the writer's resolution", "0 1e27\n1.0000004 2e27\n1.0000004 6e27\n2 4e27\n", true},
        {"pair inside a layer", "0 1e27\n0.5 1e27\n0.5 3e27\n1 2e27\n1 6e27\n2 4e27\n", false},
        {"pair 2 pm beside the interface", "0 1e27\n1.000002 2e27\n1.000002 6e27\n2 4e27\n", false},
        {"three rows at the interface", "0 1e27\n1 2e27\n1 5e27\n1 6e27\n2 4e27\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        TempFolder dir;
        SlabDevice dev(2e-6, 201);
        SplitAtOneMicrometre(dev);
        WorkPoint& w = dev.cv.cp->settings.workPoint;
        w.dark = 0;
        w.attenuation = 100.0;
        w.generationFile = dir.Write("g.gen", c.rows);
        for (int k = 0; k < dev.N; ++k) dev.gp.totalGeneration[k] = -1.0;
        const int result = bereken_generatie_uit_file(dev.cv, dev.gp);
        const double d2 = dev.d * dev.d;   // unit diffusion and density scales
        if (!c.accepted) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(reports.Contains("The generationfile contains 2 equal x-positions!"));
            EXPECT_EQ(dev.gp.totalGeneration[100], -1.0);   // untouched
            dev.cv.cp->settings.workPoint = WorkPoint{};
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_TRUE(reports.texts.empty());
        // Left of the step G rises from 1e27 to 2e27, right of it falls from 6e27 to 4e27.
        EXPECT_NEAR(dev.gp.totalGeneration[100] / d2, 2e27, 1e27 * 1e-6);
        EXPECT_NEAR(dev.gp.totalGeneration[101] / d2, 6e27, 1e27 * 1e-6);
        EXPECT_NEAR(dev.gp.totalGeneration[50] / d2, 1.5e27, 1e27 * 1e-6);
        EXPECT_NEAR(dev.gp.totalGeneration[151] / d2, 5e27, 1e27 * 1e-6);
        dev.cv.cp->settings.workPoint = WorkPoint{};
    }
}

// The rows take a file's profile box by box: a point inside a layer its rate over its whole box,
// the half box of a contact or interface point the mean of the rate over it. A profile straight
// within every box then puts into the boxes exactly its integral over the device, however steeply
// it rises and whatever it steps by at the interface. Its first layer rises to a plateau from the
// middle of an interval on (where two boxes meet), so that the half boxes at the layer's two ends
// see different slopes: a half box that took its point's rate alone would err by an eighth of its
// interval's change, at the rising end only.
TEST(GenerationFromFile, TheBoxesOfAStraightProfileHoldItsIntegral)
{
    ReportCapture reports;
    TempFolder dir;
    SlabDevice dev(2e-6, 201);
    SplitAtOneMicrometre(dev);
    WorkPoint& w = dev.cv.cp->settings.workPoint;
    w.dark = 0;
    w.attenuation = 100.0;
    // x (um), G (m^-3 s^-1): 1e26 -> 9e27 up to 0.505 um (between the points at 0.50 and 0.51 um)
    // and 9e27 on to the interface; 6e27 -> 1e26 over the second layer.
    w.generationFile = dir.Write("g.gen", "0 1e26\n0.505 9e27\n1 9e27\n1 6e27\n2 1e26\n");
    ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1);
    std::array<double, MAX_MESH_POINTS> scratch{};
    const double* G = RowGeneration(dev.cv, dev.gp, scratch);
    const Mesh& m = dev.cv.mesh;
    double sum = 0.0;
    for (int L = 0; L < 2; ++L)
        for (int k = m.first_point[L]; k <= m.last_point[L]; ++k)
            sum += G[k] * 0.5 * ((k > m.first_point[L] ? m.h[k - 1] : 0.0) + (k < m.last_point[L] ? m.h[k] : 0.0));
    // Normalised with unit diffusion and density scales and the device's length d: G d^2 over x / d.
    const double integral = 0.505e-6 * 0.5 * (1e26 + 9e27) + 0.495e-6 * 9e27 + 1e-6 * 0.5 * (6e27 + 1e26);
    EXPECT_NEAR(sum / dev.d, integral, 1e-12 * integral);
    EXPECT_TRUE(reports.texts.empty());
    dev.cv.cp->settings.workPoint = WorkPoint{};
}

namespace {

// One level in the slab's layer that absorbs light below the gap (optical cross sections 2 for
// electrons and 5 for holes, per slab thickness at Nt 0.5), occupied by `ft` everywhere.
RecData& OneOpticalLevel(SlabDevice& dev, OpticalCaptureProperties& electrons, OpticalCaptureProperties& holes,
                         double ft)
{
    CalculationParameters& cp = parameterset3;
    cp.srhteller[0] = 1;
    cp.srh[0][0][0].numberOfLevels = 1;
    AllocateOpticalCaptureProperties(electrons, 1);
    electrons.sigmas = {2.0};
    AllocateOpticalCaptureProperties(holes, 1);
    holes.sigmas = {5.0};
    std::vector<RecData>& rds = dev.cv.rdata[0][0][0];
    rds.assign(1, RecData{});
    RecData& rd = rds[0];
    rd.layer = 0;
    rd.Nt.assign(dev.N, 0.5);
    rd.f_t.assign(dev.N, ft);
    rd.een_min_f_t.assign(dev.N, 1.0 - ft);
    rd.optcapt_n = &electrons;
    rd.optcapt_p = &holes;
    return rd;
}

} // namespace

TEST(SubGap, DefectAbsorptionFollowsTheOccupation)
{
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({1500.0}, {1.0});
    dev.gp.incomingFlux_us = {1e20};
    dev.gp.leftFilter = {0.0};
    dev.gp.rightFilter = {1.0};
    for (int k = 0; k < dev.N; ++k) dev.gp.alfa[k] = {0.0}; // below the gap
    OpticalCaptureProperties electrons, holes;
    RecData& rd = OneOpticalLevel(dev, electrons, holes, 0.0);
    const double h = 1e20 * dev.d; // normalised with D = N = 1

    dev.cv.cp->settings.subgapLight = 1;
    for (double ft : {0.0, 1.0, 0.3}) {
        rd.f_t.assign(dev.N, ft);
        rd.een_min_f_t.assign(dev.N, 1.0 - ft);
        CalculateFluxes(dev.cv, dev.gp, 0);
        const double alpha = 0.5 * ((1.0 - ft) * 2.0 + ft * 5.0); // every point but the layer's last
        for (int k = 0; k < dev.N; ++k) {
            const int absorbing = std::max(0, dev.N - 2 - k); // points right of k that absorb
            EXPECT_NEAR(dev.gp.flux[k], h * std::exp(-alpha * 0.1 * absorbing), 1e-12 * h) << ft << " " << k;
        }
        CalculateGnpMax(dev.cv, 1, 0, rd);
        EXPECT_NEAR(rd.g_p_max[4], 2.0 * dev.gp.flux[4], 1e-12 * h); // electron cross section
        EXPECT_NEAR(rd.g_n_max[4], 5.0 * dev.gp.flux[4], 1e-12 * h); // hole cross section
    }
    // Outside a level's window it neither absorbs nor emits.
    electrons.startIndex = holes.startIndex = 1;
    CalculateFluxes(dev.cv, dev.gp, 0);
    for (int k = 0; k < dev.N; ++k) EXPECT_NEAR(dev.gp.flux[k], h, 1e-12 * h);
    CalculateGnpMax(dev.cv, 1, 0, rd);
    EXPECT_EQ(rd.g_n_max[3], 0.0);
    dev.cv.rdata[0][0][0].clear();
}

namespace {

// What the boxes of a 1 um slab generate under one wavelength below the gap, lit from `side` (-1: the
// left) with F photons per m^2 s entering, the far contact returning R of what reaches it, and
// nothing returned at the entrance: the photons each box turns into pairs (its band-to-band
// absorption is 1 per slab thickness), and the flux at the far contact. With `defects` a level
// absorbs besides, at every point but the layer's last (its occupation 0.3).
struct SubGapBoxes {
    std::vector<double> pairs;
    double far = 0.0;
};

SubGapBoxes SubGapLight(int side, double F, double R, bool defects)
{
    SlabDevice dev(1e-6, 51);
    dev.SetSpectrum({1500.0}, {1.0});
    dev.gp.incomingFlux_us = {F};
    dev.gp.illuminationSide = side;
    dev.gp.leftFilter = {side == -1 ? 1.0 : R};
    dev.gp.rightFilter = {side == -1 ? R : 1.0};
    dev.cv.cp->settings.frontReflection = 0.0;
    for (int k = 0; k < dev.N; ++k) dev.gp.alfa[k] = {1.0};
    OpticalCaptureProperties electrons, holes;
    if (defects) OneOpticalLevel(dev, electrons, holes, 0.3);
    dev.cv.cp->settings.subgapLight = 1;
    CalculateFluxes(dev.cv, dev.gp, 0);
    CalculateGeneration(dev.cv, dev.gp);
    SubGapBoxes out;
    EXPECT_EQ(dev.gp.boxGenerationPoints, dev.N);
    for (int k = 0; k < dev.N; ++k) out.pairs.push_back(dev.gp.boxGeneration[k] * optics_rows::BoxWidth(dev.cv, k));
    out.far = dev.gp.flux[side == -1 ? dev.N - 1 : 0];
    dev.cv.rdata[0][0][0].clear();
    return out;
}

double Sum(const std::vector<double>& v)
{
    double s = 0.0;
    for (const double x : v) s += x;
    return s;
}

} // namespace

// Sub-gap light that the far contact returns is absorbed a second time on its way back: the boxes
// generate what the same cell generates with nothing returned, plus what the cell lit from the far
// side by the returned light generates, box by box, from either side. Absorbed band-to-band alone
// (no defects), the two passes lose F0 (1 - T) (1 + R T) of the slab's transmission T = exp(-1);
// beside a defect's absorption, only the band-to-band share of what each box absorbs generates.
TEST(SubGap, LightReturnedFromTheFarContactGeneratesOnItsWayBack)
{
    const double F = 1e20, R = 0.6;
    const double h = F * 1e-6; // normalised with D = N = 1 and the slab's thickness
    for (const bool defects : {false, true}) {
        for (const int side : {-1, 1}) {
            SCOPED_TRACE(std::string(defects ? "with a defect" : "band-to-band alone") + (side == -1 ? ", from the left" : ", from the right"));
            const SubGapBoxes returned = SubGapLight(side, F, R, defects);
            const SubGapBoxes once = SubGapLight(side, F, 0.0, defects);
            // The light the far contact returns enters there: the flux that reached it, R of it.
            const SubGapBoxes back = SubGapLight(-side, R * once.far / 1e-6, 0.0, defects);
            ASSERT_EQ(returned.pairs.size(), once.pairs.size());
            EXPECT_GT(Sum(returned.pairs), Sum(once.pairs));
            for (std::size_t k = 0; k < once.pairs.size(); ++k)
                EXPECT_NEAR(returned.pairs[k], once.pairs[k] + back.pairs[k], 1e-12 * h) << k;
            if (defects) {
                // What the defect absorbs generates nothing: less than the photons the passes lose.
                EXPECT_LT(Sum(once.pairs), h - once.far);
                continue;
            }
            const double T = std::exp(-1.0);
            EXPECT_NEAR(once.far, h * T, 1e-12 * h);
            EXPECT_NEAR(Sum(once.pairs), h * (1.0 - T), 1e-12 * h);
            EXPECT_NEAR(Sum(returned.pairs), h * (1.0 - T) * (1.0 + R * T), 1e-12 * h);
        }
    }
}

// The rates a generation file holds are those whose boxes, taken as the continuity rows take a file's
// rates (BoxesOfPointRates), hold given boxes' generation: steep light absorbed within the first
// boxes of each layer, on the slab split into two layers (four half boxes), and on a layer of only
// two points (two half boxes facing each other). A half box that holds less than a quarter of its
// neighbour's rate would need a rate below 0: it gets 0.
TEST(GenerationFromFile, TheRatesWrittenGiveBackTheBoxes)
{
    SlabDevice dev(2e-6, 201);
    SplitAtOneMicrometre(dev);
    Mesh& m = dev.cv.mesh;
    std::array<double, MAX_MESH_POINTS> boxes{}, rates{}, back{};
    const auto roundTrip = [&] {
        PointRatesOfBoxes(dev.cv, boxes.data(), rates.data());
        BoxesOfPointRates(dev.cv, rates.data(), back.data());
        for (int k = 0; k < dev.N; ++k) {
            EXPECT_GE(rates[k], 0.0) << k;
            EXPECT_NEAR(back[k], boxes[k], 1e-12 * boxes[k]) << k;
        }
    };
    for (int k = 0; k < dev.N; ++k) boxes[k] = 1e3 * std::exp(-0.7 * (k <= 100 ? k : k - 101)) + 1.0;
    roundTrip();
    // Falling light: the rate at the front point lies above its half box's mean.
    EXPECT_GT(rates[0], boxes[0]);

    // The second layer cut to its first two points, the third taking the rest.
    m.n_layers = 3;
    parameterset3.number_of_layers = 3;
    m.last_point[1] = 102;
    m.first_point[2] = 103;
    m.last_point[2] = 201;
    roundTrip();

    // A half box far weaker than its neighbour: its rate 0, the neighbour's box kept.
    boxes[0] = 1e-3 * boxes[1];
    PointRatesOfBoxes(dev.cv, boxes.data(), rates.data());
    EXPECT_EQ(rates[0], 0.0);
    EXPECT_EQ(rates[1], boxes[1]);
    parameterset3.number_of_layers = 2;
}
