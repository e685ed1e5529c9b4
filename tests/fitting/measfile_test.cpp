// Measured-data files: header items and unit words, the four kinds of curve with their derived
// quantities, the limits of the reader and the files it refuses, and the points of a fitter row.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "fit_fixture.h"
#include "fitting/measurements.h"
#include "model/physical_constants.h"

namespace {


// Checks the reading of measured-data files, from single header lines up to the stored columns.
// The first tests hand one line to a recogniser, which returns whether the line is its item and
// passes the value back through its argument; they need no shell. The later tests use the FitShell
// fixture: they write a file, pass it to ConstructMeasurementListItem and inspect the record it
// fills and the popups it raises. The last one also looks at the rows of theCurveFitter, which the
// same call fills when its code asks for it.
struct HeaderCase {
    const char* line;
    double expected;   // the value taken; NAN: not the item's line
};

}  // namespace

TEST(MeasuredHeaderItems, AreaLinesGiveSquareCentimetres)
{
    // Areas come out in cm2: 25 mm2 is 0.25, 1e-4 m2 is 1, and a bare number is taken as cm2. The
    // keyword has to open the line, so a leading blank is enough to refuse it, and a keyword
    // without a number is refused too. The byte B2 is the Latin-1 superscript two.
    const HeaderCase cases[] = {
        {"Cell area: 0.5 cm2", 0.5},     {"area [mm^2] 25", 0.25}, {"Area 1e-4 m2", 1.0},
        {"cell area 0.25", 0.25},        {"Area 4 mm\xB2", 0.04},  {" cell area 0.5", NAN},
        {"CELL area 0.5", NAN},          {"area: none", NAN},
    };
    for (const HeaderCase& c : cases) {
        std::string line = c.line;
        // No listed area is negative, so -1 still being there afterwards proves that a refused
        // line leaves the variable alone.
        double area = -1.0;
        const int is = IsArea(line, area);
        // NAN compares unequal even to itself, so the refused cases can only be told apart with
        // isnan.
        if (std::isnan(c.expected)) {
            EXPECT_EQ(is, 0) << c.line;
            EXPECT_EQ(area, -1.0) << c.line;
        } else {
            EXPECT_EQ(is, 1) << c.line;
            EXPECT_NEAR(area, c.expected, 1e-12 * c.expected) << c.line;
        }
    }
}

TEST(MeasuredHeaderItems, PowerLinesGiveWattPerSquareMetre)
{
    // Values come out in W/m2: 1 mW/cm2 is 1e-3 W on 1e-4 m2, thus 10 W/m2, and 100 mW/cm2 gives
    // 1000. Per m2 only the milli counts, so 50 mW/m2 gives 0.05.
    const HeaderCase cases[] = {
        {"Pin (mW/cm2): 100", 1000.0},
        {"P_in 1000 W/m2", 1000.0},
        {"Light power 50 mW/m\xB2", 0.05},
        {"Incident power on solar cell structure\t100.0000\tmW/cm2", 1000.0},
        {"Incident light 0.1 W/cm2", 1000.0},
        {"pin 80", 800.0},                 // no unit: mW/cm2
        {"Power 100 mW/cm2", NAN},         // not one of the keywords
        {"Light power 50 mW/m\xC2\xB2", 500.0},   // a UTF-8 superscript is no unit: mW/cm2
    };
    for (const HeaderCase& c : cases) {
        std::string line = c.line;
        double pin = -1.0;
        const double is = IsIncomingPower(line, pin);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(is, 0.0) << c.line;
        } else {
            EXPECT_EQ(is, 1.0) << c.line;
            EXPECT_NEAR(pin, c.expected, 1e-12 * c.expected) << c.line;
        }
    }
}

TEST(MeasuredHeaderItems, TemperatureFrequencyAndBias)
{
    std::string t = "Temperature\t 310.50\tK";
    double T = 0;
    EXPECT_EQ(IsTemperature(t, T), 1.0);
    EXPECT_DOUBLE_EQ(T, 310.5);
    // Sharing the first four letters with the keyword is not enough, even with a number behind it.
    std::string notT = "tempo 3";
    EXPECT_EQ(IsTemperature(notT, T), 0.0);

    // The last line has the keyword but no number, so it does not count as a frequency line.
    const HeaderCase frequencies[] = {{"Frequency\t1.0000e+06\tHz", 1e6}, {"freq 10 kHz", 1e4},
                                      {"frekw 2 MHz", 2e6},               {"frequency: unknown", NAN}};
    for (const HeaderCase& c : frequencies) {
        std::string line = c.line;
        double f = -1;
        const double is = IsMeasurementFrequency(line, f);
        EXPECT_EQ(is, std::isnan(c.expected) ? 0.0 : 1.0) << c.line;
        if (!std::isnan(c.expected)) {
            EXPECT_DOUBLE_EQ(f, c.expected) << c.line;
        }
    }

    // The last line has both the keyword and a number and is still refused; taking it would set a
    // bias of 21 V.
    const HeaderCase biases[] = {{"Workpoint bias voltage\t-0.5000\tVolt", -0.5},
                                 {"bias: 0.2 V", 0.2},
                                 {"bias number of points 21", NAN}};
    for (const HeaderCase& c : biases) {
        std::string line = c.line;
        double v = 99;
        const double is = IsBiasVoltage(line, v);
        EXPECT_EQ(is, std::isnan(c.expected) ? 0.0 : 1.0) << c.line;
        if (!std::isnan(c.expected)) {
            EXPECT_DOUBLE_EQ(v, c.expected) << c.line;
        }
    }
}

TEST(MeasuredHeaderItems, DarknessDeclarations)
{
    EXPECT_EQ(IsDark("dark", MEASFILE_OTHER), 1);
    EXPECT_EQ(IsDark("Dark measurement", MEASFILE_OWN), 1);
    // Here the word opens the name of a quantity, so the line must not turn an illuminated curve
    // into a dark one.
    EXPECT_EQ(IsDark("dark saturation current 1e-12", MEASFILE_OTHER), 0);
    // The Light? line is a declaration in a MEASFILE_QOR file only, and there 0 means dark; the
    // same text in a MEASFILE_OTHER file says nothing.
    EXPECT_EQ(IsDark("Light?: 0", MEASFILE_QOR), 1);
    EXPECT_EQ(IsDark("Light?: 1", MEASFILE_QOR), 0);
    EXPECT_EQ(IsDark("Light?: 0", MEASFILE_OTHER), 0);
    EXPECT_EQ(IsDark("the sample was kept dark", MEASFILE_OTHER), 0);
}

TEST(MeasuredHeaderItems, UnitWordsScaleToTheBaseUnit)
{
    // The prefix is judged together with its unit: the m of mV is milli, but m alone and metre are
    // the unit itself. The area in mA/cm2 adds no factor. Densities are based on cm-3, so m-3
    // scales by 1e-6.
    const HeaderCase cases[] = {
        {"mV", 1e-3},    {"V", 1.0},      {"mA/cm2", 1e-3}, {"nF", 1e-9},  {"pF", 1e-12}, {"nm", 1e-9},
        {"kHz", 1e3},    {"MHz", 1e6},    {"%", 1e-2},      {"Hz", 1.0},   {"m", 1.0},    {"metre", 1.0},
        {"um", 1e-6},    {"\xB5m", 1e-6}, {"uF", 1e-6},     {"cm-3", 1.0}, {"m-3", 1e-6}, {"", 1.0},
    };
    for (const HeaderCase& c : cases) EXPECT_DOUBLE_EQ(decimal_prefix(c.line), c.expected) << '"' << c.line << '"';

    // Factors are indexed by column: 1 is V and 2 is J for an I-V curve. They start at 1, so a
    // column that the line does not name would stay unscaled.
    UnitFactors f = {0, 1, 1, 1, 1, 1};
    std::string iv = "units V: mV J: mA/cm2";
    EXPECT_EQ(IsUnits(iv, MEASUREMENT_IV, f), 1);
    EXPECT_DOUBLE_EQ(f[1], 1e-3);
    EXPECT_DOUBLE_EQ(f[2], 1e-3);
    UnitFactors g = {0, 1, 1, 1, 1, 1};
    std::string cv = "units V: V C: pF G: S W: um N: cm-3";
    IsUnits(cv, MEASUREMENT_CV, g);
    // For a C-V curve the columns run V, C, G, W, N, so 2 is the capacitance, 4 the width and 5
    // the density.
    EXPECT_DOUBLE_EQ(g[2], 1e-12);
    EXPECT_DOUBLE_EQ(g[4], 1e-6);
    EXPECT_DOUBLE_EQ(g[5], 1.0);
    std::string missing;
    // J: follows V: directly, so V has no unit. The line still counts as a units line, and the
    // name left without a unit is handed back for the caller to report.
    std::string bare = "units V: J: mA";
    EXPECT_EQ(IsUnits(bare, MEASUREMENT_IV, g, &missing), 1);
    EXPECT_EQ(missing, "V:");
}

using MeasuredFiles = FitShell;

TEST_F(MeasuredFiles, OwnIVFileKeepsItsUnitsAndSkipsWorkingPointBlocks)
{
    // In an own result file the working point heading takes the three lines after it along, so 9
    // 9, 8 8 and 7 7 are no points. The empty line does not end the data either, which leaves
    // three points.
    const std::string path = Write("own.iv",
                                   "VORNA 1.0 output\n"
                                   "Temperature\t  310.00\tK\n"
                                   "Incident power on solar cell structure\t  50.0000\tmW/cm2\n"
                                   "v(V)\tjtot(mA/cm2)\n"
                                   "0.0\t-20.0\n"
                                   "Working point conditions\n"
                                   "9 9\n8 8\n7 7\n"
                                   "0.5\t-10.0\n"
                                   "\n"
                                   "0.6\t5.0\n");
    Measurement m;
    ASSERT_EQ(ConstructMeasurementListItem(path, m, FITCODE_LIST, MEASUREMENT_IV), 1);
    ASSERT_TRUE(m.ivmeasdata.has_value());
    EXPECT_EQ(m.npoints, 3);
    EXPECT_EQ(m.shown, 1);
    EXPECT_DOUBLE_EQ(m.temperature, 310.0);
    EXPECT_DOUBLE_EQ(m.ivmeasdata->Pin, 500.0);
    EXPECT_EQ(m.ivmeasdata->V, (std::vector<double>{0.0, 0.5, 0.6}));
    const std::vector<double> J = {-20.0, -10.0, 5.0};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(m.ivmeasdata->J[i], J[i], 1e-12);

    // In another kind of file the same line is text and the lines after it are points.
    const std::string other = Write("other.iv", "my set-up\nWorking point conditions\n9 9\n8 8\n");
    Measurement o;
    ASSERT_EQ(ConstructMeasurementListItem(other, o, FITCODE_LIST, MEASUREMENT_IV), 1);
    EXPECT_EQ(o.npoints, 2);
}

TEST_F(MeasuredFiles, AreaDividesCurrentAndDarkPowerMarksDark)
{
    const std::string path = Write("cell.txt",
                                   "12 34\n"          // the first line is never a point
                                   "Cell area: 0.5 cm2\n"
                                   "Pin: 0 mW/cm2\n"
                                   "units V: mV I: mA\n"
                                   "100 -2\n200 -1\n");
    Measurement m;
    ASSERT_EQ(ConstructMeasurementListItem(path, m, FITCODE_LIST, MEASUREMENT_IV), 1);
    EXPECT_EQ(m.npoints, 2);
    EXPECT_DOUBLE_EQ(m.area, 0.5);
    // No line of this file says dark; the flag follows from the incident power of 0.
    EXPECT_EQ(m.ivmeasdata->dark, 1);
    EXPECT_EQ(m.ivmeasdata->Pin, 0.0);
    // 100 mV times the factor 1e-3 of the units line is 0.1 V.
    EXPECT_NEAR(m.ivmeasdata->V[0], 0.1, 1e-15);
    EXPECT_NEAR(m.ivmeasdata->J[0], -4.0, 1e-12);   // -2 mA on 0.5 cm2
}

TEST_F(MeasuredFiles, ParallelRCGivesItsImpedance)
{
    // C = 1 nF, G = 0 at 1 MHz on 1 cm2: Z = 1/(j w C), Im Z = -1/(2 pi 1e6 1e-9) ohm cm2.
    const std::string path = Write("rc.cf", "VORNA\nf(Hz)\tC(nF/cm2)\tG(S/cm2)\n1e6\t1\t0\n1e4\t2\t1e-5\n");
    Measurement m;
    ASSERT_EQ(ConstructMeasurementListItem(path, m, FITCODE_LIST, MEASUREMENT_CF), 1);
    const CfMeasData& d = *m.cfmeasdata;
    // C stays in nF/cm2 as in the file, whereas the impedance is in ohm cm2, so the expected
    // values below use C in farad.
    EXPECT_DOUBLE_EQ(d.C[0], 1.0);
    EXPECT_EQ(d.G_w[0], 0.0);
    EXPECT_EQ(d.ReZ[0], 0.0);
    EXPECT_NEAR(d.ImZ[0], -1.0 / (2 * kPi * 1e6 * 1e-9), 1e-9);
    EXPECT_NEAR(d.ImZ[0], -159.15, 0.01);
    // The second point: Z = 1/(G + j w C) with G = 1e-5 S, C = 2 nF at 10 kHz.
    const double w = 2 * kPi * 1e4, G = 1e-5, C = 2e-9;
    // With w C = 1.257e-4 the denominator is 1e-10 + 1.579e-8, which gives a real part of about
    // 629 ohm cm2. The tolerance is relative because of that size.
    EXPECT_NEAR(d.ReZ[1], G / (G * G + w * w * C * C), 1e-9 * std::fabs(d.ReZ[1]));
    EXPECT_NEAR(d.G_w[1], G / w, 1e-20);
}

TEST_F(MeasuredFiles, QEWavelengthInMetresGivesNanometresAndPhotonEnergy)
{
    const std::string other = Write("qe.txt", "QE of a cell\nunits lambda: m QE: %\n500e-9 80\n");
    Measurement a;
    ASSERT_EQ(ConstructMeasurementListItem(other, a, FITCODE_LIST, MEASUREMENT_QE), 1);
    EXPECT_NEAR(a.qemeasdata->lambda[0], 500.0, 1e-9);
    // This is 1239.977 / 500, and the tolerance ties it to the constants used by the program: with
    // h c = 1239.842 eV nm it would be 2.479684 and the check would fail.
    EXPECT_NEAR(a.qemeasdata->hv[0], 2.479954, 1e-6);
    // The stored efficiency is in percent, so 80 % comes back as 80 and not as 0.8.
    EXPECT_NEAR(a.qemeasdata->IQE[0], 80.0, 1e-12);
    // The units line of an own result file is not read: its columns are nm and %.
    const std::string own = Write("own.qe", "VORNA\nunits lambda: m\n500\t-80\n");
    Measurement b;
    ASSERT_EQ(ConstructMeasurementListItem(own, b, FITCODE_LIST, MEASUREMENT_QE), 1);
    EXPECT_NEAR(b.qemeasdata->lambda[0], 500.0, 1e-9);
    // The file gives -80; absIQE holds the size without the sign.
    EXPECT_NEAR(b.qemeasdata->absIQE[0], 80.0, 1e-12);
}

TEST_F(MeasuredFiles, FiveHundredAndOnePointsAreTheLimit)
{
    // The first line is never a point, so point n stands on line n + 1 of the file.
    std::string text = "points\n";
    for (int i = 0; i < MAX_MEASURED_POINTS; ++i) text += fmt::format("{} {}\n", 0.001 * i, i);
    Measurement full;
    ASSERT_EQ(ConstructMeasurementListItem(Write("501.iv", text), full, FITCODE_LIST, MEASUREMENT_IV), 1);
    EXPECT_EQ(full.npoints, MAX_MEASURED_POINTS);
    EXPECT_EQ(PopupsWith("measurement file too large !"), 0);

    text += "9 9\n10 10\n";
    const std::string path = Write("503.iv", text);
    Measurement cut;
    ASSERT_EQ(ConstructMeasurementListItem(path, cut, FITCODE_LIST, MEASUREMENT_IV), 1);
    EXPECT_EQ(cut.npoints, MAX_MEASURED_POINTS);
    // The last point kept is number 501, with i = 500 and V = 0.001 * 500; the 9 of the next line
    // must not get in.
    EXPECT_DOUBLE_EQ(cut.ivmeasdata->V.back(), 0.5);
    // One report, naming the file and the line of point 502 (line 503 of the file).
    EXPECT_EQ(PopupsWith("measurement points beyond point # 502 are discarded"), 1);
    EXPECT_EQ(PopupsWith(path, "line 503"), 1);
}

TEST_F(MeasuredFiles, DamagedFilesAreRefusedWithFileAndLine)
{
    // The text is a std::string and not a char pointer because one of the cases holds a NUL byte.
    struct Damaged {
        const char* name;
        std::string text;
        const char* line;
        const char* why;
    };
    // The length is passed along with this array, less its closing NUL. Built from the pointer
    // alone, the string would end at the inner NUL and the file would hold no damage.
    static const char kNul[] = "curve\n0 1\n0.1 2\0 3\n";
    // In letters.iv the two numbers of the point are good, yet the broken third word is enough to
    // refuse the file. In cutdata.iv 1018 blanks and "0.1 " fill 1022 places, so only the 1 of
    // 12345678 would be read; in cutfirst.iv 1020 blanks leave room for 0.2 out of 0.25.
    const Damaged cases[] = {
        {"binary.iv", "curve\n0 1\n0.1 \x01\x02\x03\n", "line 3", "binary"},
        {"nul.iv", std::string(kNul, sizeof(kNul) - 1), "line 3", "binary"},
        {"overflow.iv", "curve\n0 1\n1e999 2\n", "line 3", "cannot be read"},
        {"malformed.iv", "curve\n0 1\n0.2 1.2.3\n", "line 3", "cannot be read"},
        {"letters.iv", "curve\n0 1\n0.2 3 4x\n", "line 3", "cannot be read"},
        {"units.iv", "curve\nunits V: J: mA\n0 1\n", "line 2", "no unit"},
        // Only the first 1023 characters of a line are read, as by the other readers: a number
        // running on past them would be read as another number, in a data line or in the one that
        // ends the header.
        {"cutdata.iv", "curve\n0 1\n" + std::string(1018, ' ') + "0.1 12345678\n", "line 3", "runs on past"},
        {"cutfirst.iv", "curve\n" + std::string(1020, ' ') + "0.25 3\n", "line 2", "runs on past"},
    };
    for (const Damaged& c : cases) {
        // The fixture collects popups over the whole test, so the counts of 1 below hold only if
        // each case starts empty.
        popups.clear();
        const std::string path = Write(c.name, c.text);
        Measurement m;
        EXPECT_EQ(ConstructMeasurementListItem(path, m, FITCODE_LIST, MEASUREMENT_IV), -1) << c.name;
        // The good point 0 1 that stands before the damage in most cases is dropped as well: a
        // refused file leaves no partial curve.
        EXPECT_EQ(m.npoints, 0) << c.name;
        EXPECT_EQ(m.shown, 0) << c.name;
        // Both words must occur in the same report, so the line number is bound to this file.
        EXPECT_EQ(PopupsWith(path, c.line), 1) << c.name;
        EXPECT_EQ(PopupsWith(c.why), 1) << c.name;
    }
}

// A measured C-V line gives three numbers: the third, cut at the end of the window, would be read as
// another conductance.
TEST_F(MeasuredFiles, ACapacitanceLineWhoseThirdNumberRunsPastTheWindowIsRefused)
{
    // Ten places are left at the end of MEASURED_LINE_LENGTH: "0.1 2e-9 " takes nine, and the
    // tenth holds the 3 of 3.5e-6, which would read as a conductance of 3.
    const std::string line = std::string(MEASURED_LINE_LENGTH - 10, ' ') + "0.1 2e-9 3.5e-6\n";
    const std::string path = Write("cut.cv", "curve\n-1 1e-9 2e-6\n" + line);
    Measurement m;
    EXPECT_EQ(ConstructMeasurementListItem(path, m, FITCODE_LIST, MEASUREMENT_CV), -1);
    EXPECT_EQ(m.npoints, 0);
    EXPECT_EQ(PopupsWith(path, "line 3"), 1);
    EXPECT_EQ(PopupsWith("runs on past"), 1);
}

TEST_F(MeasuredFiles, LongLinesAreReadWhereTheirNumbersFitTheWindow)
{
    // Numbers within the first 1023 characters (the last of them ending right at the edge), then a
    // long remark (or a number starting past them, which is never read): the line gives its numbers
    // and the file is taken.
    const std::string remark(1100, 'x');
    // "0.25 1e0" has eight characters, so 1015 + 8 = 1023; one more blank would cut the exponent.
    const std::string edge = std::string(1023 - 8, ' ') + "0.25 1e0";
    // The 7 is character 1036 of its line. Since it starts outside the window, no number is cut
    // and the line is kept with 0.5 and 2.
    const std::string path = Write("long.iv", "curve\n0 1 " + remark + "\n0.5 2" + std::string(1030, ' ') + "7\n" +
                                                  edge + "\n");
    Measurement m;
    ASSERT_EQ(ConstructMeasurementListItem(path, m, FITCODE_LIST, MEASUREMENT_IV), 1);
    ASSERT_EQ(m.npoints, 3);
    EXPECT_EQ(m.ivmeasdata->V, (std::vector<double>{0.0, 0.5, 0.25}));
    // Comparing the two currents with each other keeps the check free of the unit assumed for a
    // file without a units line.
    EXPECT_DOUBLE_EQ(m.ivmeasdata->J[1], 2.0 * m.ivmeasdata->J[0]);
    EXPECT_TRUE(popups.empty());
}

TEST_F(MeasuredFiles, FilesWithoutPointsGiveNoRecordPoints)
{
    Measurement missing;
    EXPECT_EQ(ConstructMeasurementListItem((dir / "none.iv").string(), missing, FITCODE_LIST, MEASUREMENT_IV), -1);
    EXPECT_EQ(missing.npoints, 0);
    Measurement textOnly;
    // The word nan is not accepted as a number, so no line here is a point. Unlike a damaged file,
    // a file without points or a missing one returns -1 without a popup.
    EXPECT_EQ(ConstructMeasurementListItem(Write("text.iv", "a\nb\nnan 3\n"), textOnly, FITCODE_LIST, MEASUREMENT_IV),
              -1);
    EXPECT_EQ(textOnly.shown, 0);
    EXPECT_TRUE(popups.empty());
}

TEST_F(MeasuredFiles, FitterRowReceivesTheComparedColumns)
{
    const std::string path = Write("cv.cv", "VORNA\n-1\t10\t1e-6\t0.3\t1e15\n0\t20\t2e-6\t0.2\t2e15\n");
    // A marker in the neighbouring row, to show afterwards that only the addressed row was
    // written.
    theCurveFitter.measurement[1].numberOfPoints = 7;
    Measurement m;
    // The last two digits of the code give the row, here 2, so the points go to measurement[2] as
    // well as into m.
    ASSERT_EQ(ConstructMeasurementListItem(path, m, FITCODE_CURVEFIT + 100 * 7 + 2, MEASUREMENT_CV), 1);
    const CurveFitMeasurement& row = theCurveFitter.measurement[2];
    EXPECT_EQ(row.numberOfPoints, 2);
    EXPECT_EQ(row.x, m.cvmeasdata->V);
    EXPECT_EQ(row.y, m.cvmeasdata->Mott);
    // The fitter compares 1/C^2 and not C itself: C = 20 in the second line gives 1/400 = 0.0025.
    EXPECT_DOUBLE_EQ(row.y[1], 1.0 / 400.0);
    EXPECT_EQ(row.pointWeight, (std::vector<double>{1.0, 1.0}));
    EXPECT_EQ(theCurveFitter.measurement[1].numberOfPoints, 7);   // other rows untouched
    EXPECT_NEAR(m.cvmeasdata->W[0], 0.3, 1e-12);                    // the file's columns: switch off
    EXPECT_DOUBLE_EQ(m.cvmeasdata->Napp[1], 2e15);

    Measurement plain;
    // With FITCODE_LIST the file only fills the record; row 0, which a row number of zero would
    // address, must stay empty.
    ConstructMeasurementListItem(path, plain, FITCODE_LIST, MEASUREMENT_CV);
    EXPECT_EQ(theCurveFitter.measurement[0].numberOfPoints, 0);
}
