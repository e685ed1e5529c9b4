// The spectrum and generation-file readers fed with a few hundred damaged versions of real files
// (the shipped AM1.5G spectrum; a generation file the program wrote itself). Each damaged file
// must end in one of two ways: a spectrum or profile the calculation can use (finite, light
// only), or a refusal that stops the stage, reported naming the file, with nothing of the file
// left behind. Run it under the sanitizers (VORNA_SANITIZE) to catch reads past the arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../problemfile/mutants.h"
#include "model/errors.h"
#include "model/workpoint.h"
#include "optics_fixture.h"
#include "panel_ids.h"
#include "physics/generation.h"
#include "physics/spectrum.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "results/genfiles.h"
#include "model/globals.h"

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Written as a new file: one cut to nothing and written again waits for the disk, hundreds of times.
std::string WriteWhole(const TempFolder& dir, const std::string& name, const std::string& text)
{
    const std::string path = dir.Path(name);
    std::filesystem::remove(path);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

bool SomeReportNames(const ReportCapture& reports, const std::string& path)
{
    return reports.Contains(path);
}

std::string AllReports(const ReportCapture& reports)
{
    std::string s;
    for (std::size_t i = 0; i < reports.texts.size(); ++i) s += "[" + reports.titles[i] + "] " + reports.texts[i] + "\n";
    return s;
}

} // namespace

TEST(DataFileMutants, DamagedSpectrumFilesGiveLightOrAReportNamingTheFile)
{
    const std::string seed = ReadWhole(std::string(VORNA_SOURCE_DIR) + "/data/spectrum/AM1_5G 1 sun.spe");
    ASSERT_GT(seed.size(), 10000u);
    TempFolder dir;

    // The file as shipped: its 2002 bins carry the total power its head line states.
    {
        ReportCapture reports;
        WorkPoint w;
        w.dark = 0;
        w.spectrumFile = WriteWhole(dir, "seed.spe", seed);
        std::vector<double> wl, p;
        ASSERT_EQ(bepaal_spectrum(w, wl, p), 2002) << AllReports(reports);
        EXPECT_NEAR(w.lampPower, 1000.371, 0.001);
        EXPECT_TRUE(reports.texts.empty());
    }

    int accepted = 0, refused = 0, k = 0;
    for (const mutants::Mutant& m : mutants::Make(seed, 20261301u, 300)) {
        SCOPED_TRACE(m.what);
        // Each mutant stands for a run of its own: a fault said once in a run is said again here.
        ResetWorstOutcome();
        ReportCapture reports;
        WorkPoint w;
        w.dark = 0;
        w.spectrumFile = WriteWhole(dir, "damaged.spe", m.text);
        // Half of the cases with the cut-off, which adds points and splits bins.
        w.cutoffOn = k++ % 2;
        w.cutoffShort = 350.0;
        w.cutoffLong = 1100.0;
        std::vector<double> wl(3, 9.0), p(3, 9.0);
        const int n = bepaal_spectrum(w, wl, p);
        if (n >= 1) {
            ++accepted;
            ASSERT_EQ(wl.size(), static_cast<std::size_t>(n));
            ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(wl[i]) && wl[i] > 0.0) << i << " " << wl[i];
                ASSERT_TRUE(std::isfinite(p[i]) && p[i] >= 0.0) << i << " " << p[i];
            }
            EXPECT_TRUE(std::isfinite(w.lampPower));
            // What passes the cut-off window is part of what the lamp gives.
            EXPECT_GE(w.powerAfterCutoff, 0.0);
            EXPECT_LE(w.powerAfterCutoff, w.lampPower * (1.0 + 1e-12));
        } else {
            ++refused;
            EXPECT_TRUE(wl.empty());
            EXPECT_TRUE(p.empty());
            EXPECT_EQ(w.lampPower, 0.0);
            EXPECT_EQ(w.powerInCell, 0.0);
            EXPECT_TRUE(SomeReportNames(reports, w.spectrumFile)) << AllReports(reports);
        }
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 10);
}

TEST(DataFileMutants, DamagedGenerationFilesGiveAProfileOrAReportNamingTheFileAndKeepTheLastProfile)
{
    ReportCapture quiet;
    TempFolder dir;
    SlabDevice dev(2e-6, 201);
    SplitAtOneMicrometre(dev);
    const int N = dev.N;
    ASSERT_EQ(N, 202);
    // Light absorbed over 0.5 um from the left, with a step at the interface where the absorption
    // changes; normalised with L = 2 um, D = 1 m^2/s, N = 1 m^-3.
    std::vector<double> profile(N);
    for (int k = 0; k < N; ++k) {
        const double x = dev.cv.mesh.x_m[k];
        const double G = 1e27 * std::exp(-x / 0.5e-6) * (k <= 100 ? 1.0 : 0.5);   // m^-3 s^-1
        profile[k] = G * 4e-12;
    }
    std::copy(profile.begin(), profile.end(), dev.gp.totalGeneration.begin());

    // The seed: the generation file G(x) as the program writes it.
    const std::string seedPath = dir.Path("seed.gen");
    const int h = OpenFile(seedPath, FileAccess::Write);
    ASSERT_GT(h, 0);
    gen_naar_file(0, PANEL_GENERATION_SAVEPROFILES, EVENT_COMMIT, nullptr, -2, h);
    CloseFile(h);
    const std::string seed = ReadWhole(seedPath);
    ASSERT_GT(mutants::Lines(seed).size(), 200u) << seed;

    WorkPoint& w = dev.cv.cp->settings.workPoint;
    w = WorkPoint{};
    w.dark = 0;
    w.attenuation = 100.0;

    // Read back, the program's own file gives the profile it was written from, step included.
    std::fill(dev.gp.totalGeneration.begin(), dev.gp.totalGeneration.end(), 0.0);
    w.generationFile = seedPath;
    ASSERT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 1) << AllReports(quiet);
    for (int k = 0; k < N; ++k) ASSERT_NEAR(dev.gp.totalGeneration[k], profile[k], 1e-5 * profile[0]) << k;
    ASSERT_TRUE(quiet.texts.empty()) << AllReports(quiet);

    int accepted = 0, refused = 0;
    for (const mutants::Mutant& m : mutants::Make(seed, 20261302u, 300)) {
        SCOPED_TRACE(m.what);
        ReportCapture reports;
        w.generationFile = WriteWhole(dir, "damaged.gen", m.text);
        // The profile of the stage before: what a refused file must leave in place.
        std::copy(profile.begin(), profile.end(), dev.gp.totalGeneration.begin());
        const int r = bereken_generatie_uit_file(dev.cv, dev.gp);
        ASSERT_TRUE(r == 0 || r == 1) << r;
        if (r == 1) {
            ++accepted;
            for (int k = 0; k < N; ++k) {
                const double g = dev.gp.totalGeneration[k];
                ASSERT_TRUE(std::isfinite(g) && g >= 0.0) << k << " " << g;
            }
        } else {
            ++refused;
            EXPECT_TRUE(SomeReportNames(reports, w.generationFile)) << AllReports(reports);
            for (int k = 0; k < N; ++k) ASSERT_EQ(dev.gp.totalGeneration[k], profile[k]) << k;
        }
    }
    EXPECT_GT(accepted, 50);
    EXPECT_GT(refused, 50);
    w = WorkPoint{};
}

// The faults the damaged generation files showed, one each: rows that fall back (a swapped or
// mistyped position) or a negative rate were taken into the profile, and the report of equal
// positions did not say which file held them.
TEST(DataFileMutants, GenerationRowsThatFallBackOrGenerateNegativelyAreRefusedNamingTheFile)
{
    struct Case {
        const char* what;
        const char* rows;   // x (um), G (m^-3 s^-1)
        const char* reason;
    } cases[] = {
        {"a position that falls back", "0 1e27\n0.6 2e27\n0.4 3e27\n2 1e27\n",
         "the position 0.4 um follows 0.6 um: the positions must rise"},
        {"a negative rate", "0 1e27\n1.5 -2e27\n2 1e27\n", "the generation at 1.5 um is negative (-2e+27)"},
        {"two equal positions inside a layer", "0 1e27\n0.5 1e27\n0.5 3e27\n2 4e27\n",
         "The generationfile contains 2 equal x-positions!\nFile: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        TempFolder dir;
        SlabDevice dev(2e-6, 201);
        SplitAtOneMicrometre(dev);
        WorkPoint& w = dev.cv.cp->settings.workPoint;
        w = WorkPoint{};
        w.dark = 0;
        w.generationFile = WriteWhole(dir, "rows.gen", c.rows);
        std::fill(dev.gp.totalGeneration.begin(), dev.gp.totalGeneration.end(), 7.0);
        EXPECT_EQ(bereken_generatie_uit_file(dev.cv, dev.gp), 0);
        EXPECT_TRUE(reports.Contains(c.reason)) << AllReports(reports);
        EXPECT_TRUE(reports.Contains(w.generationFile)) << AllReports(reports);
        for (int k = 0; k < dev.N; ++k) ASSERT_EQ(dev.gp.totalGeneration[k], 7.0) << k;
        w = WorkPoint{};
    }
}
