/*
 * Compares the text of the I-V, C-V, C-f and QE result files, and of the head that opens them,
 * with exact expected lines. The ResultFiles fixture owns two list elements; a test fills them,
 * links them with UseList, and calls a writer that walks the global list and prints a block for
 * each element with a matching sweep. Output is caught through a file handle, a file chosen in a
 * dialog, or the standard output window. The head is also tested by itself, taken either from an
 * element or from the global working point wp. Version text and clock are fixed so that dates and
 * first lines can be compared literally.
 */
#include <gtest/gtest.h>

#include "model/nwsettings.h"
#include "model/records.h"
#include "model/generation_record.h"
#include "results/header.h"
#include "results/resultout.h"
#include "results/sweepfiles.h"
#include "results_test_util.h"
#include "model/globals.h"

using namespace results_test;

namespace {

// The list globals point into the members first and second, so TearDown clears them before the
// fixture is destroyed.
class ResultFiles : public ::testing::Test {
protected:
    std::string dir;
    DataListElement first, second;

    void SetUp() override {
        dir = TempDir("sweepfiles");
        VERSION = "VORNA test version line";
        SetSystemClock(FixedTime);
        ErrorMessageMode = ERROR_MODE_SCREEN;
        // Governs the filler rows of a sweep that stopped early; 0 adds none.
        ActionListMode = 0;
        // Sign applied to displayed voltages; with 1 they are printed as stored.
        zonnecel.voltageSign = 1;
        wp = WorkPoint{};
        first = DataListElement{};
        second = DataListElement{};
        pointer_naar_eerste = nullptr;
        pointer_naar_huidige = nullptr;
    }
    void TearDown() override {
        SetSystemClock({});
        ActionListMode = 0;
        pointer_naar_eerste = nullptr;
        pointer_naar_huidige = nullptr;
    }
    // Links one or both elements. The current pointer goes to the last element in use, and next is
    // rewritten on both paths so that a link from an earlier call can't remain.
    void UseList(bool both) {
        pointer_naar_eerste = &first;
        first.next = both ? &second : nullptr;
        pointer_naar_huidige = both ? &second : &first;
    }
    // An element of a 3-point I-V sweep requested with `requested` points.
    static void FillIV(DataListElement& e, int requested) {
        // Fills a dark single-shot element whose arrays hold three entries, matching
        // pointsComputed; the requested count may be larger to imitate a sweep that ended early.
        e.simulationnumber = 3;
        e.timestamp = "5-3-2026 at 9:07:02";
        e.workpoint.problemname = "new problem";
        e.workpoint.dark = 1;
        e.workpoint.temperature = 300.0;
        e.workpoint.voltage = 0.5;
        e.workpoint.frequency = 1e6;
        e.actions.sweep[SWEEP_IV].on = 1;
        e.actions.sweep[SWEEP_IV].pointsRequested = requested;
        e.actions.sweep[SWEEP_IV].pointsComputed = 3;
        e.iv_as = {0.0, 0.1, 0.2};
        e.ivcurrent = {-20.0, -19.5, -18.0};
        e.TotalRec = {1.0, 1.5, 3.0};
        e.TotalGen = {21.0, 21.0, 21.0};
        e.ivbulk = {25.0, 30.0, 40.0};   // A/m2
        e.ivifr = {1.0, 2.0, 3.0};
        e.ivleftcontact = {0.5, 0.6, 0.7};
        e.ivrightcontact = {-0.5, -0.6, -0.7};
        // Like the bulk and interface currents, these three are stored in A/m2 and appear divided
        // by 10, so 10.0 is printed as 1.0. The total and contact currents above are printed
        // without scaling.
        e.recSRH = {10.0, 20.0, 30.0};
        e.recRadiative = {0.0, 0.0, 0.0};
        e.recAuger = {-1.0, 0.0, 1.0};
    }
};

// Sixteen lines, counting the empty ones, which is why the tests below find the first table line
// at index 16. The start time is the element's own string, printed as stored, while the "last
// saved" date has two-digit fields.
const char* kDarkHeadFromElement =
    "VORNA test version line\n"
    "Simulation of I-V curves\n"
    "Single shot simulation #\t3\n"
    "Calculation started : \t5-3-2026 at 9:07:02\n"
    "\n"
    "problem definition file :\tnew problem\n"
    "last saved: \t05-03-2026 at 09:07:02\n"
    "\n"
    "Calculation in dark\n"
    "\n"
    "Working point conditions\n"
    "Temperature\t  300.00\tK\n"
    "Workpoint bias voltage\t    0.5000\tVolt\n"
    "Frequency\t  1.0000e+06\tHz\n"
    "\n"
    "\n";

}  // namespace

// Covers head, titles, rows and parameter block in one comparison, so a changed width or tab shows
// up. The block lists Voc and Jsc, whose determined flags are set, and leaves out the efficiency,
// which has none; the extrapolated flag adds a word to the Voc line.
TEST_F(ResultFiles, IVTableIsByteExactWithHeadRowsAndParameterBlock) {
    FillIV(first, 3);
    first.solarcell.Voc = 0.6;
    first.solarcell.Voc_determined = 1;
    first.solarcell.Voc_extrapolated = 1;
    first.solarcell.Jsc = 20.0;
    first.solarcell.Jsc_determined = 1;
    UseList(false);
    const std::string text = WriteThroughHandle(dir, [](int h) { iv_naar_file(WRITER_MODE_HANDLE, h); });
    const std::string expected =
        std::string(kDarkHeadFromElement) +
        "    v(V)\tjtot(mA/cm2)\tj_total_rec(mA/cm2)\tj_total_gen(mA/cm2)\t   jbulk(mA/cm2)\tjifr(mA/cm2)\t"
        "jminor_left(mA/cm2)\tjminor_right(mA/cm2)\tj_SRH(mA/cm2)\tj_Radiative(mA/cm2)\tj_Auger(mA/cm2)\n"
        "\n"
        "   0.000000\t   -2.00000000e+01\t        1.00000000e+00\t    2.10000000e+01\t    2.50000000e+00\t"
        "    1.00000000e-01\t    5.00000000e-01\t   -5.00000000e-01\t    1.00000000e+00\t    0.00000000e+00\t"
        "   -1.00000000e-01\n"
        "   0.100000\t   -1.95000000e+01\t        1.50000000e+00\t    2.10000000e+01\t    3.00000000e+00\t"
        "    2.00000000e-01\t    6.00000000e-01\t   -6.00000000e-01\t    2.00000000e+00\t    0.00000000e+00\t"
        "    0.00000000e+00\n"
        "   0.200000\t   -1.80000000e+01\t        3.00000000e+00\t    2.10000000e+01\t    4.00000000e+00\t"
        "    3.00000000e-01\t    7.00000000e-01\t   -7.00000000e-01\t    3.00000000e+00\t    0.00000000e+00\t"
        "    1.00000000e-01\n"
        "\n"
        "solar cell parameters deduced from calculated IV-curve:\n"
        "Voc =\t    0.600000\tVolt\textrapolated\n"
        "Jsc =\t   20.00000000\tmA/cm2\n"
        "\n\n\n";
    EXPECT_EQ(text, expected);
}

// Seven points are requested and three computed, so four rows are missing. Modes 1 and 2 fill them
// with zeros or blanks so that the table keeps its requested length; modes 0 and 7 add nothing.
TEST_F(ResultFiles, ShortSweepIsCompletedByActionListMode) {
    struct Case {
        int mode;
        int extraRows;
        std::string filler;
    };
    // Eleven fields, as many as the I-V table has columns, in both filler strings.
    const std::string zeros = "0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0\t0.0";
    const std::string blanks = " \t \t \t \t \t \t \t \t \t \t ";
    for (const Case& c : {Case{0, 0, ""}, Case{1, 4, zeros}, Case{2, 4, blanks}, Case{7, 0, ""}}) {
        ActionListMode = c.mode;
        FillIV(first, 7);
        UseList(false);
        const auto lines = Lines(WriteThroughHandle(dir, [](int h) { iv_naar_file(WRITER_MODE_HANDLE, h); }));
        // head 16 lines, title, empty line, 3 rows, fillers, then three empty lines
        ASSERT_EQ(lines.size(), 16u + 2 + 3 + c.extraRows + 3) << "mode " << c.mode;
        // The fillers start right after the computed rows: 16 head lines + 2 + 3 rows = index 21.
        for (int k = 0; k < c.extraRows; ++k) EXPECT_EQ(lines[21 + k], c.filler);
    }
}

// Both elements end up in the I-V output although the second has its I-V sweep switched off, since
// a C-V sweep also produces DC points.
TEST_F(ResultFiles, OneBlockPerQualifyingElementInListOrder) {
    FillIV(first, 3);
    FillIV(second, 3);
    second.simulationnumber = 4;
    second.actions.sweep[SWEEP_IV].on = 0;
    second.actions.sweep[SWEEP_CV].on = 1;   // C-V only: its DC points go to the .iv file
    UseList(true);
    const std::string text = WriteThroughHandle(dir, [](int h) { iv_naar_file(WRITER_MODE_HANDLE, h); });
    EXPECT_NE(text.find("Single shot simulation #\t3\n"), std::string::npos);
    EXPECT_GT(text.find("Single shot simulation #\t4\n"), text.find("Single shot simulation #\t3\n"));

    // QE: neither qualifies, the handle receives nothing.
    EXPECT_EQ(WriteThroughHandle(dir, [](int h) { qe_naar_file(WRITER_MODE_HANDLE, h); }), "");
}

TEST_F(ResultFiles, CollectionEfficiencyAndMaximumPowerLines) {
    FillIV(first, 3);
    // With generation read from a file the figure is labelled as a collection efficiency.
    first.workpoint.generationFromFile = 1;
    first.solarcell.eta = 12.5;
    // This one flag brings in the V_MPP and J_MPP lines as well. Voc and Jsc stay undetermined, so
    // the efficiency follows directly after the block title.
    first.solarcell.eta_determined = 1;
    first.solarcell.Vmpp = 0.5;
    first.solarcell.Jmpp = 18.0;
    UseList(false);
    const auto lines = Lines(WriteThroughHandle(dir, [](int h) { iv_naar_file(WRITER_MODE_HANDLE, h); }));
    const auto at = std::find(lines.begin(), lines.end(), "solar cell parameters deduced from calculated IV-curve:");
    ASSERT_NE(at, lines.end());
    EXPECT_EQ(*(at + 1), "collection efficiency =\t   12.5000\t%");
    EXPECT_EQ(*(at + 2), "V_MPP =\t    0.500000\tVolt");
    EXPECT_EQ(*(at + 3), "J_MPP =\t   18.00000000\tmA/cm2");
}

// Takes one element through three writers, switching the previous sweep off before the next one
// goes on, so that the element qualifies for a single kind at a time beyond the shared DC points.
TEST_F(ResultFiles, CVLayoutsCFAndQETables) {
    FillIV(first, 3);
    first.actions.sweep[SWEEP_IV].on = 0;
    SweepAction& cv = first.actions.sweep[SWEEP_CV];
    cv.on = 1;
    cv.pointsRequested = 2;
    cv.pointsComputed = 2;
    // These voltages also occur in iv_as at entries 1 and 2; the current columns of the C-V table
    // are taken from there.
    first.cv_as = {0.1, 0.2};
    first.cvcap = {10.0, 11.0};
    first.cvcon = {1e-6, 2e-6};
    first.cvW = {0.3, 0.28};
    first.cvN = {1e16, 1.1e16};
    UseList(false);
    // With three points the table has no W and Napp columns; with one point, further down, they
    // appear together with a line on the dielectric constant.
    NW.msPoints = 3;
    auto lines = Lines(WriteThroughHandle(dir, [](int h) { cv_naar_file(WRITER_MODE_HANDLE, h); }));
    EXPECT_EQ(lines[16], "    v(V)\t   C(nF/cm2)\t    G(S/cm2)\t  jtot(mA/cm2)\t   jbulk(mA/cm2)\t    jifr(mA/cm2)\t"
                         "  jminor_left(mA/cm2)\t  jminor_right(mA/cm2)");
    // Row of 0.2 V takes the DC point of 0.2 V (entry 2 of the merged I-V arrays), bulk 40 A/m2 -> 4 mA/cm2.
    EXPECT_EQ(lines[19], "     0.200000\t   1.10000000e+01\t   2.00000000e-06\t  -1.80000000e+01\t   4.00000000e+00\t"
                         "   3.00000000e-01\t   7.00000000e-01\t  -7.00000000e-01");

    NW.msPoints = 1;
    NW.epsilon = 13.6;
    NW.sheetSide = 1;
    // Zero-based: sheet 0 is printed as layer 1, with the name of layer[0]. sheetSide 1 gives the
    // "right side" wording.
    NW.sheet = 0;
    zonnecel.layer[0].name = "CdS";
    lines = Lines(WriteThroughHandle(dir, [](int h) { cv_naar_file(WRITER_MODE_HANDLE, h); }));
    EXPECT_EQ(lines[16], "relative dielectric constant used to calculate W and Napp: epsilon =\t13.600000\t"
                         "at right side of layer\t1\tCdS");
    EXPECT_EQ(lines[17], "");
    // The additional epsilon line and its empty line push the titles from index 16 to 18. The
    // contact current columns also have other names in this layout.
    EXPECT_EQ(lines[18], "    v(V)\t   C(nF/cm2)\t    G(S/cm2)\t       W(\xB5m)\t  Napp(/cm3)\t    jtot(mA/cm2)\t"
                         "   jbulk(mA/cm2)\tjifr(mA/cm2)\t  jopp_n(mA/cm2)\t  jopp_p(mA/cm2)");
    // NW is a global that the fixture doesn't reset, so the default layout is restored here.
    NW = NWSettings{};

    first.actions.sweep[SWEEP_CV].on = 0;
    SweepAction& cf = first.actions.sweep[SWEEP_CF];
    cf.on = 1;
    cf.pointsRequested = 1;
    cf.pointsComputed = 1;
    first.cf_as = {1e3};
    first.cfcap = {5.0};
    first.cfcon = {1e-7};
    first.cfZre = {10.0};
    first.cfZim = {-20.0};
    first.cfZmagn = {22.36};
    first.cfZphase = {-63.4};
    lines = Lines(WriteThroughHandle(dir, [](int h) { cf_naar_file(WRITER_MODE_HANDLE, h); }));
    // Titles at index 16, an empty line at 17, so the first data row is at 18; the same holds for
    // the QE table below.
    EXPECT_EQ(lines[16], "       f(Hz)\t   C(nF/cm2)\t    G(S/cm2)\t   Z.re(ohm.cm2)\t   Z.im(ohm.cm2)\t"
                         " Z.magn(ohm.cm2)\t      Z.phase(\xB0)");
    EXPECT_EQ(lines[18], "   1.00000000e+03\t   5.00000000e+00\t   1.00000000e-07\t   1.00000000e+01\t  -2.00000000e+01\t"
                         "   2.23600000e+01\t   -63.400000");

    first.actions.sweep[SWEEP_CF].on = 0;
    SweepAction& qe = first.actions.sweep[SWEEP_QE];
    qe.on = 1;
    // Two points requested and one computed, so mode 1 adds a single filler row. It has three
    // zeros because the QE table has three columns.
    qe.pointsRequested = 2;
    qe.pointsComputed = 1;
    first.qe_as = {500.0};
    first.qe = {85.5};
    first.hv_as = {2.48};
    ActionListMode = 1;
    lines = Lines(WriteThroughHandle(dir, [](int h) { qe_naar_file(WRITER_MODE_HANDLE, h); }));
    EXPECT_EQ(lines[16], "  lambda(nm)\t      QE(%)\tphoton energy (eV)");
    EXPECT_EQ(lines[18], "   500.000000\t   8.550000e+01\t    2.480000");
    EXPECT_EQ(lines[19], "0.0\t0.0\t0.0");
}

// Runs through the outcomes of the window and user-file modes: no simulation, a cancelled dialog,
// a successful save, a window and a file that cannot be opened. PopupCapture records the popups,
// and its savePath is the answer given to the file dialog; as long as it isn't set, the dialog
// counts as cancelled.
TEST_F(ResultFiles, NoCalculationCancelAndWindowModes) {
    PopupCapture popups;
    iv_naar_file(WRITER_MODE_WINDOW, 0);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].title, "Function Save or Show");
    EXPECT_EQ(popups.shown[0].message, "No IV-calculation is made yet: nothing to save or to show !");

    FillIV(first, 3);
    UseList(false);
    popups.shown.clear();
    iv_naar_file(WRITER_MODE_USERFILE, 0);   // the dialog is cancelled: nothing, no message
    // The one popup is the file dialog itself, so cancelling brought no message after it.
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].kind, PopupKind::FileSelect);
    EXPECT_EQ(popups.shown[0].defaultFileSpec, "*.iv");
    EXPECT_EQ(popups.shown[0].title, "Select a file to save IV-data");

    popups.savePath = dir + "/chosen.iv";
    iv_naar_file(WRITER_MODE_USERFILE, 0);
    // The first 24 characters are the version line with its newline, enough to show that the head
    // reached the chosen file.
    EXPECT_EQ(ReadAll(popups.savePath).substr(0, 24), "VORNA test version line\n");

    // Puts text in the window beforehand. The equality below then shows that the writer replaces
    // the content rather than appending to it, and that window and file get the same text.
    StdOutWrite("old text");
    iv_naar_file(WRITER_MODE_WINDOW, 0);
    EXPECT_EQ(StdOutText(), ReadAll(popups.savePath));

    // A file that cannot be created is reported, not written through a bad handle.
    popups.shown.clear();
    popups.savePath = dir + "/no/such/folder/x.iv";
    iv_naar_file(WRITER_MODE_USERFILE, 0);
    // The file dialog comes first and the error message second.
    ASSERT_EQ(popups.shown.size(), 2u);
    EXPECT_EQ(popups.shown[1].kind, PopupKind::Message);
}

// The last argument of WriteOutputHeader selects the source: 0 takes the run and conditions from
// the element, 1 takes them from the global working point. The third picks the title line, such as
// 9 for interface properties and 0 for energy bands.
TEST_F(ResultFiles, HeadRunLinesAndWorkPointForm) {
    struct Case {
        // The counters deciding which kind of run the head names, and the line expected for them.
        int nbp, deffilebatch, recorded, nfit;
        std::string line;
    };
    first.simulationnumber = 7;
    first.batchstep = 4;
    first.batchsteps = 10;
    first.fitstep = 0;
    first.fitsteps = 25;
    // A batch is recognised by nbp or by deffilebatch alone, and a recording takes precedence over
    // the batch step line. The batch step is printed as stored, while fit step 0 is shown as step
    // 1.
    for (const Case& c : {Case{2, 0, 0, 0, "Batch simulation #\t7\tstep\t4\tof\t10"},
                          Case{0, 1, 0, 0, "Batch simulation #\t7\tstep\t4\tof\t10"},
                          Case{2, 0, 1, 0, "Results of a batch recording"},
                          Case{0, 0, 0, 3, "Curve fitting simulation #\t7\tstep\t1\tof\t25"}}) {
        first.nbp = c.nbp;
        first.deffilebatch = c.deffilebatch;
        first.recorded = static_cast<short>(c.recorded);
        first.nfitpara = c.nfit;
        const auto lines = Lines(WriteThroughHandle(dir, [&](int h) { WriteOutputHeader(h, &first, 9, 1, 0); }));
        EXPECT_EQ(lines[1], "Simulation of interface properties in a batch");
        EXPECT_EQ(lines[2], c.line);
    }

    // From the working point: no run line, the last refresh's date, never the batch block, even for
    // an element of a batch; the element's own head closes with it.
    first = DataListElement{};
    first.nbp = 1;
    first.batchparastrings[0] = "temperature [K]:\t 3.000e+02";
    const std::string fromWorkPoint = WriteThroughHandle(dir, [&](int h) { WriteOutputHeader(h, &first, 0, 1, 1); });
    EXPECT_EQ(fromWorkPoint.find("**Batch parameters**"), std::string::npos) << fromWorkPoint;
    const std::string ofElement = WriteThroughHandle(dir, [&](int h) { WriteOutputHeader(h, &first, 0, 1, 0); });
    EXPECT_NE(ofElement.find("**Batch parameters**\ntemperature [K]:\t 3.000e+02\n"), std::string::npos) << ofElement;
    // Printed exactly as stored, without padding to two digits.
    LastWorkPointSimulationDate = "5-3-2026 at 9:7:2";
    wp.dark = 0;
    wp.generationFromFile = 0;
    wp.illuminatedFrom = 0;
    wp.spectrumFile = dir + "/missing.spe";
    // The filter line shows the transmission 10^-ND, so a density of 1 gives 1.0000e-01.
    wp.neutralDensity = 1.0;
    wp.cutoffOn = 1;
    wp.cutoffShort = 350.0;
    wp.cutoffLong = 1100.0;
    // The powers are held in W/m2 and printed in mW/cm2, a factor of 10: 1000, 900 and 90 become
    // 100, 90 and 9.
    wp.lampPower = 1000.0;
    wp.powerAfterCutoff = 900.0;
    wp.powerInCell = 90.0;
    wp.voltage = -0.25;
    // The displayed bias is voltage times this sign: -0.25 * -1 = 0.2500 Volt.
    zonnecel.voltageSign = -1;
    // Adds the three convention lines near the end of the head; the two settings below decide
    // their wording.
    wp.referencesShown = 1;
    wp.voltageAppliedTo = -1;
    wp.cellReference = 2;
    wp.problemname = "new problem";
    const auto lines = Lines(WriteThroughHandle(dir, [](int h) { WriteOutputHeader(h, nullptr, 0, 1, 1); }));
    // Temperature and frequency were not set above, so 300 K and 1e6 Hz are the defaults of the
    // WorkPoint that SetUp assigned. The missing spectrum file doesn't stop the head: its date is
    // replaced by a remark.
    const std::vector<std::string> expected = {
        "VORNA test version line",
        "Simulation of energy band diagrammes",
        "Workpoint calculation: \t5-3-2026 at 9:7:2",
        "",
        "problem definition file :\tnew problem",
        "last saved: \t05-03-2026 at 09:07:02",
        "",
        "Calculation under illumination",
        "Optical generation from internal VORNA calculation",
        "Illumination from the left",
        "spectrum file :\t",
        dir + "/missing.spe  last saved: \tdate unknown (file not found)",
        "Spectrum cut-off applied\t",
        "short wavelength cut-off\t  350.00\tnm",
        "long  wavelength cut-off\t 1100.00\tnm",
        "Neutral density filter: ND\t  1.0000",
        "Transmission of ND filter:\t  1.0000e-01",
        "Power from spectrum:\t  100.0000\tmW/cm2",
        "Power after cut-off filters\t   90.0000\tmW/cm2",
        "Incident power on solar cell structure\t    9.0000\tmW/cm2",
        "",
        "Working point conditions",
        "Temperature\t  300.00\tK",
        "Workpoint bias voltage\t    0.2500\tVolt",
        "Frequency\t  1.0000e+06\tHz",
        "",
        "Voltage reference convention: voltage referred to right contact, voltage V applied to left contact",
        "Current reference convention: current positive when leaving the left contact",
        "Power generated by the cell: = +V*I; power consumed by the cell = -V*I",
        "",
    };
    EXPECT_EQ(lines, expected);
    // The sign is global, so it goes back to the value that leaves voltages unchanged.
    zonnecel.voltageSign = 1;

    // A null element is reported and nothing is written.
    PopupCapture popups;
    // With the last argument 0 the head needs an element to read from; null gives one message and
    // an empty file. The earlier call with null succeeded because it used the working point.
    EXPECT_EQ(WriteThroughHandle(dir, [](int h) { WriteOutputHeader(h, nullptr, 3, 1, 0); }), "");
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].title, "Function WriteOutputHeader():");
    EXPECT_EQ(popups.shown[0].message, "No simulation list was found!");
}

// An element's head shows the ideal light current its results were computed with (kept in its
// working point); the working point's head that of the generation on the present mesh, which the
// attenuation filter already scaled.
TEST_F(ResultFiles, GenerationFileHeadShowsAttenuatedIdealCurrent) {
    // The two sources hold different quantities. The element stores the current before
    // attenuation, 30, and 50% of it gives 15. The global generation data hold 15 after
    // attenuation, and dividing by 0.5 gives back 30. Both heads must therefore print the same
    // pair.
    first.workpoint.dark = 0;
    first.workpoint.generationFromFile = 1;
    first.workpoint.generationFile = dir + "/g.gen";
    first.workpoint.attenuation = 50.0;
    first.workpoint.genFilePower = 30.0;
    wp = first.workpoint;
    // Set after the copy, so that wp differs from the element; a 99 in the output would mean the
    // head had used this field.
    wp.genFilePower = 99.0;   // the panel's figure is not the computed one
    generatieparameters.idealLightCurrent = 15.0;
    for (short fromWorkPoint : {0, 1}) {
        const auto lines =
            Lines(WriteThroughHandle(dir, [&](int h) { WriteOutputHeader(h, &first, 1, 0, fromWorkPoint); }));
        // The working point's head has no run line, so its generation block starts one line
        // earlier.
        const std::size_t at = fromWorkPoint ? 8 : 9;   // the element's head names its run
        ASSERT_GE(lines.size(), at + 6);
        EXPECT_EQ(lines[at], "Optical generation data G(x) read from file:");
        EXPECT_EQ(lines[at + 1], "Input file with G(x) data :\t");
        EXPECT_EQ(lines[at + 3], "Transmission of attenuation filter:\t  5.0000e+01\t%");
        EXPECT_EQ(lines[at + 4], "Ideal light current from optical generation\t   30.0000\tmA/cm2");
        EXPECT_EQ(lines[at + 5], "Ideal light current after attenuation\t   15.0000\tmA/cm2");
    }
    // Global as well, and not reset by the fixture, so it is cleared for later tests.
    generatieparameters.idealLightCurrent = 0.0;
}
