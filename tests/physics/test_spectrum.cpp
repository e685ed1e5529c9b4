// The illumination spectrum: the shipped AM1.5G file against the reference data it
// was made from, cut-offs, the dark spectrum and missing files.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numeric>
#include <sstream>

#include "model/workpoint.h"
#include "optics_fixture.h"
#include "physics/spectrum.h"
#include "model/globals.h"

namespace {

const std::string kAM15 = std::string(VORNA_SOURCE_DIR) + "/data/spectrum/AM1_5G 1 sun.spe";

// Trapezoidal integral of the global-tilt column of the reference data over [lo, hi].
double ReferenceIntegral(double lo, double hi)
{
    std::ifstream in("/work/shared/data/ASTMG173.csv");
    std::vector<double> w, e;
    std::string line;
    while (std::getline(in, line)) {
        std::stringstream s(line);
        std::string a, b, c;
        std::getline(s, a, ',');
        std::getline(s, b, ',');
        std::getline(s, c, ',');
        try {
            w.push_back(std::stod(a));
            e.push_back(std::stod(c));
        } catch (...) {
        }
    }
    double sum = 0.0;
    for (size_t i = 0; i + 1 < w.size(); ++i)
        if (w[i] >= lo && w[i + 1] <= hi) sum += 0.5 * (e[i] + e[i + 1]) * (w[i + 1] - w[i]);
    return sum;
}

WorkPoint Illuminated(const std::string& file)
{
    WorkPoint p;
    p.dark = 0;
    p.spectrumFile = file;
    return p;
}

} // namespace

TEST(Spectrum, ShippedAM15GCarriesOneSun)
{
    WorkPoint p = Illuminated(kAM15);
    std::vector<double> w, power;
    const int n = bepaal_spectrum(p, w, power);
    ASSERT_EQ(n, 2002);
    EXPECT_NEAR(p.lampPower, 1000.0, 10.0);
    EXPECT_DOUBLE_EQ(p.powerAfterCutoff, p.lampPower);
    EXPECT_DOUBLE_EQ(p.powerInCell, p.lampPower);
    if (std::ifstream("/work/shared/data/ASTMG173.csv")) {
        EXPECT_NEAR(p.lampPower, ReferenceIntegral(280, 4000), 1e-3);
    }
    EXPECT_DOUBLE_EQ(w.front(), 280.0);
    EXPECT_DOUBLE_EQ(w.back(), 4000.0);
}

TEST(Spectrum, CutoffOnFileWavelengthsGivesTheBandIntegral)
{
    WorkPoint p = Illuminated(kAM15);
    p.cutoffOn = 1;
    p.cutoffShort = 400.0;
    p.cutoffLong = 700.0; // both and their midpoint 550 are file wavelengths: nothing is added
    p.neutralDensity = 1.0;
    std::vector<double> w, power;
    EXPECT_EQ(bepaal_spectrum(p, w, power), 2002);
    EXPECT_NEAR(p.lampPower, 1000.371, 0.01);
    // The first and last points in the window count with the half of their bins inside it,
    // so the window power is the integral of the reference data over the window.
    EXPECT_GT(p.powerAfterCutoff, 0.0);
    if (std::ifstream("/work/shared/data/ASTMG173.csv")) {
        EXPECT_NEAR(p.powerAfterCutoff, ReferenceIntegral(400, 700), 0.5);
    }
    EXPECT_NEAR(p.powerInCell, 0.1 * p.powerAfterCutoff, 1e-9);
}

TEST(Spectrum, CutoffBetweenFileWavelengthsKeepsThePower)
{
    TempFolder dir;
    // A flat spectrum of 1 W/m2 per nm from 400 to 800 nm in 10 nm steps.
    std::string text = "flat test spectrum\n";
    for (int w = 400; w <= 800; w += 10) text += std::to_string(w) + " " + (w == 400 || w == 800 ? "5" : "10") + "\n";
    WorkPoint p = Illuminated(dir.Write("flat.spe", text));
    p.cutoffOn = 1;
    p.cutoffShort = 503.0;
    p.cutoffLong = 647.0;
    std::vector<double> w, power;
    const int n = bepaal_spectrum(p, w, power);
    EXPECT_EQ(n, 41 + 3);
    EXPECT_TRUE(std::is_sorted(w.begin(), w.end()));
    EXPECT_NEAR(p.lampPower, 400.0, 1e-9);        // every bin keeps its power per nm
    EXPECT_NEAR(p.powerAfterCutoff, 144.0, 1e-9); // 647 - 503 nm of 1 W/m2/nm
    for (int i = 0; i < n; ++i) EXPECT_GE(power[i], 0.0);
}

TEST(Spectrum, DarkSpectrum)
{
    WorkPoint p;
    p.dark = 1;
    std::vector<double> w, power;
    EXPECT_EQ(bepaal_spectrum(p, w, power), 2);
    EXPECT_EQ(w, (std::vector<double>{200.0, 5000.0}));
    EXPECT_EQ(p.lampPower + p.powerAfterCutoff + p.powerInCell, 0.0);
    p.cutoffOn = 1;
    p.cutoffShort = 300.0;
    p.cutoffLong = 1000.0;
    EXPECT_EQ(bepaal_spectrum(p, w, power), 5);
    p.cutoffShort = 200.0;
    p.cutoffLong = 2000.0;
    EXPECT_EQ(bepaal_spectrum(p, w, power), 4); // the short cut-off is the first point
}

TEST(Spectrum, MissingOrEmptyFileStopsTheStage)
{
    ReportCapture reports;
    TempFolder dir;
    for (const std::string& file : {dir.Path("absent.spe"), dir.Write("empty.spe", "only words here\n"), std::string()}) {
        WorkPoint p = Illuminated(file);
        p.cutoffOn = 1;
        std::vector<double> w{1.0}, power{1.0};
        EXPECT_LE(bepaal_spectrum(p, w, power), 0) << file;
        EXPECT_TRUE(w.empty());
        EXPECT_EQ(p.lampPower, 0.0);
    }
    EXPECT_FALSE(reports.texts.empty());
}

// An empty file, one without a data line, and one with a point that is no light are each
// refused with a report naming the file; nothing is left to illuminate with.
TEST(Spectrum, EmptyOrUnusableFileIsRefusedNamingIt)
{
    TempFolder dir;
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"zero bytes.spe", ""},
        {"no data.spe", "wavelength power\n"},
        {"negative power.spe", "400 1\n500 -2\n600 1\n"},
        {"zero wavelength.spe", "0 1\n500 1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture reports;
        const std::string path = dir.Write(c.name, c.text);
        WorkPoint p = Illuminated(path);
        std::vector<double> w, power;
        EXPECT_LE(bepaal_spectrum(p, w, power), 0);
        EXPECT_TRUE(w.empty());
        EXPECT_TRUE(power.empty());
        EXPECT_EQ(p.powerInCell, 0.0);
        ASSERT_EQ(reports.texts.size(), 1u);
        EXPECT_TRUE(reports.Contains(path));
    }
}

TEST(Spectrum, LimitOf2500Lines)
{
    TempFolder dir;
    std::string text;
    for (int i = 0; i < 2600; ++i) text += std::to_string(300 + i) + " 1\n";
    WorkPoint p = Illuminated(dir.Write("long.spe", text));
    std::vector<double> w, power;
    EXPECT_EQ(bepaal_spectrum(p, w, power), 2500);
    EXPECT_DOUBLE_EQ(w.back(), 300.0 + 2499);
}

namespace {

struct FilterCase {
    int side;             // illumination side
    int filterOn, transmission, independent;
    double value;         // fraction, or percent in a file
    double expectRight;   // the right contact's array after the roles are given
};

} // namespace

TEST(Filters, RolesByIlluminationSide)
{
    TempFolder dir;
    const std::string thirty = dir.Write("thirty.ftr", "300 30\n700 30\n1200 30\n");
    const FilterCase cases[] = {
        {+1, 0, 1, 1, 0.0, 1.0},  // no filter at the entrance passes everything
        {-1, 0, 1, 1, 0.0, 0.0},  // no filter at the back reflects nothing
        {+1, 1, 1, 1, 0.8, 0.8},  // transmission at the entrance
        {-1, 1, 1, 1, 0.8, 0.2},  // transmission at the back: 1 - T reflected
        {-1, 1, 0, 0, 30.0, 0.3}, // reflection file at the back
        {+1, 1, 0, 0, 30.0, 0.7}, // reflection file at the entrance: 1 - R enters
    };
    for (const FilterCase& c : cases) {
        SlabDevice dev(1e-6, 11);
        dev.SetSpectrum({400.0, 500.0, 600.0}, {1.0, 1.0, 1.0});
        dev.gp.illuminationSide = c.side;
        ContactParameters& right = parameterset1.cellParas.rightContact;
        right.filterOn = c.filterOn;
        right.filterTransmission = c.transmission;
        right.wavelengthIndependent = c.independent;
        right.filterValue = c.value;
        right.filterfile = thirty;
        ASSERT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
        for (double v : dev.gp.rightFilter) EXPECT_NEAR(v, c.expectRight, 1e-12) << c.side << c.transmission;
        const double leftExpect = c.side == 1 ? 0.0 : 1.0;
        for (double v : dev.gp.leftFilter) EXPECT_DOUBLE_EQ(v, leftExpect);
    }
}

TEST(Filters, FileOutsideTheSpectrumIsExtrapolatedWithOneReport)
{
    ReportCapture reports;
    TempFolder dir;
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({280.0, 500.0}, {1.0, 1.0});
    ContactParameters& right = parameterset1.cellParas.rightContact;
    right.filterOn = 1;
    right.wavelengthIndependent = 0;
    right.filterfile = dir.Write("f.ftr", "300 50\n400 60\n1200 60\n");
    EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
    EXPECT_NEAR(dev.gp.rightFilter[0], 0.48, 1e-12); // 50 - 20 * 0.1 percent
    EXPECT_EQ(reports.titles.size(), 1u);
    EXPECT_TRUE(reports.Contains("cannot be interpolated"));
    // One message names the file, its wavelengths and the spectrum's.
    EXPECT_TRUE(reports.Contains("f.ftr"));
    EXPECT_TRUE(reports.Contains("The file covers 300 to 1200 nm, the spectrum 280 to 500 nm"));
}

// The straight line through a filter file's last two points, carried past them, may leave 0..100 %: a
// fraction of light is held at 0 (or 1) there, and the report says so. Inside the file nothing is held.
TEST(Filters, AnExtrapolatedPercentageIsHeldWithinNoneToAll)
{
    ReportCapture reports;
    TempFolder dir;
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({300.0, 1000.0, 3000.0, 4000.0}, {1.0, 1.0, 1.0, 1.0});
    dev.gp.illuminationSide = 1;
    ContactParameters& right = parameterset1.cellParas.rightContact;
    right.filterOn = 1;
    right.filterTransmission = 1;
    right.wavelengthIndependent = 0;
    // 90 % to 2000 nm, falling by 10 % per 100 nm after 1900 nm: 0 at 2800 nm on the line.
    right.filterfile = dir.Write("edge.ftr", "300 90\n1900 90\n2000 80\n");
    EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
    EXPECT_NEAR(dev.gp.rightFilter[0], 0.9, 1e-12);
    EXPECT_NEAR(dev.gp.rightFilter[1], 0.9, 1e-12);
    EXPECT_EQ(dev.gp.rightFilter[2], 0.0);
    EXPECT_EQ(dev.gp.rightFilter[3], 0.0);
    EXPECT_EQ(reports.titles.size(), 1u);
    EXPECT_TRUE(reports.Contains("held at 0 % or 100 %"));
    // The back contact takes 1 - T, the fraction it sends back: within 0..1 as well.
    dev.gp.illuminationSide = -1;
    EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 1);
    for (double v : dev.gp.rightFilter) {
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}

// Where the spectrum lights nothing (a dark working point) nothing is said of a filter that does not
// cover its wavelengths; the values are formed all the same.
TEST(Filters, NoLightNoReportOfTheSpectrumsWavelengths)
{
    ReportCapture reports;
    TempFolder dir;
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({200.0, 5000.0}, {0.0, 0.0});
    ContactParameters& right = parameterset1.cellParas.rightContact;
    right.filterOn = 1;
    right.filterTransmission = 1;
    right.wavelengthIndependent = 0;
    right.filterfile = dir.Write("short.ftr", "300 90\n2000 80\n");
    EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1, false), 1);
    EXPECT_TRUE(reports.titles.empty());
    EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1, true), 1);
    EXPECT_EQ(reports.titles.size(), 1u);
}

// A filter file whose wavelengths fall back, or stand twice, describes no curve: interpolated it gave no
// light at all. The contact's filter value serves at every wavelength instead, said once in a run where
// the light is used, and not at all in the dark.
TEST(Filters, AFileWhoseWavelengthsDoNotRiseGivesWayToTheFilterValue)
{
    TempFolder dir;
    const struct {
        const char* name;
        const char* points;
        bool lightUsed;
    } cases[] = {
        {"falls.ftr", "300 90\n2000 80\n1000 85\n", true},
        {"twice.ftr", "300 90\n300 80\n2000 85\n", true},
        {"dark.ftr", "300 90\n2000 80\n1000 85\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportCapture reports;
        SlabDevice dev(1e-6, 11);
        dev.SetSpectrum({400.0, 500.0, 600.0}, {1.0, 1.0, 1.0});
        dev.gp.illuminationSide = 1;
        ContactParameters& right = parameterset1.cellParas.rightContact;
        right.filterOn = 1;
        right.filterTransmission = 1;
        right.wavelengthIndependent = 0;
        right.filterValue = 0.25;
        right.filterfile = dir.Write(c.name, c.points);
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(BerekenFilterSpectra(dev.gp, parameterset1, c.lightUsed), 1);
            for (double v : dev.gp.rightFilter) EXPECT_DOUBLE_EQ(v, 0.25);
        }
        right.filterOn = 0;
        EXPECT_EQ(reports.titles.size(), c.lightUsed ? 1u : 0u);
        if (c.lightUsed) {
            EXPECT_TRUE(reports.Contains(c.name));
            EXPECT_TRUE(reports.Contains("its wavelengths do not rise"));
            EXPECT_TRUE(reports.Contains("25 %"));
        }
    }
}

TEST(Filters, MissingFilterFileStopsTheStageWithoutPercentages)
{
    ReportCapture reports;
    TempFolder dir;
    SlabDevice dev(1e-6, 11);
    dev.SetSpectrum({400.0, 500.0}, {1.0, 1.0});
    ContactParameters& left = parameterset1.cellParas.leftContact;
    left.filterOn = 1;
    left.wavelengthIndependent = 0;
    left.filterfile = dir.Path("missing.ftr");
    EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 0);
    for (double v : dev.gp.rightFilter) EXPECT_DOUBLE_EQ(v, 1.0);
    for (double v : dev.gp.leftFilter) EXPECT_DOUBLE_EQ(v, 0.0);
}
