// The admittance-spectroscopy file (".as"): one table per element whose C-f sweep was on, its head
// naming the attempt-to-escape frequency of the panel, the column line with the superscript two as
// one byte, five fields of width 16 per row, filler rows for the points not computed; an element
// added after the last analysis is analysed before it is written; nothing without a calculation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "model/datalist.h"
#include "model/globals.h"
#include "model/physical_constants.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "results/aspanel.h"
#include "results/header.h"
#include "results/panelhandles.h"
#include "results/resultout.h"
#include "results_test_util.h"

using namespace results_test;

namespace {


// Builds a linked list in the order simulated, noCf, refused: a finished sweep, no sweep, and a
// sweep that is on without a computed point. The refused table therefore comes last in the text,
// so a test can compare it with the tail of the output.
class AdmittanceFile : public ::testing::Test {
protected:
    std::string dir;
    DataListElement simulated, refused, noCf;

    void SetUp() override
    {
        dir = TempDir("asfile");
        VERSION = "VORNA test version line";
        SetSystemClock(FixedTime);
        ErrorMessageMode = ERROR_MODE_SCREEN;
        ActionListMode = 0;
        zonnecel.voltageSign = 1;
        ResetUserInterface();
        SetPanelHandle(PanelId::AS, LoadPanel(0, VORNA_SOURCE_DIR "/data/vorna.panels", PANEL_AS));
        ASSERT_GT(PanelHandle(PanelId::AS), 0);
        SetCtrlVal(PanelHandle(PanelId::AS), PANEL_AS_NU0, 1e12);
        SetCtrlVal(PanelHandle(PanelId::AS), PANEL_AS_FORMULA, 3);
        // The elements share number, date and working point, so that the one head text in kHead
        // fits both written tables.
        for (DataListElement* e : {&simulated, &refused, &noCf}) {
            *e = DataListElement{};
            e->simulationnumber = 3;
            e->timestamp = "5-3-2026 at 9:07:02";
            e->workpoint.problemname = "new problem";
            e->workpoint.dark = 1;
            e->workpoint.temperature = 300.0;
            e->workpoint.voltage = 0.5;
            e->workpoint.frequency = 1e6;
        }
        // Four frequencies, a decade apart, with C = 40 - 1.5 ln(omega): -omega dC/domega = 1.5.
        SweepAction& s = simulated.actions.sweep[SWEEP_CF];
        // The last two numbers are the points asked for and the points computed: 4 of 4 here, 0 of
        // 21 for the refused sweep, which is where its 21 filler rows come from.
        s = {1, 1e3, 1e6, 4, 4};
        simulated.cf_as = {1e3, 1e4, 1e5, 1e6};
        for (double f : simulated.cf_as) simulated.cfcap.push_back(40.0 - 1.5 * std::log(kTwoPi * f));
        refused.actions.sweep[SWEEP_CF] = {1, 1e2, 1e8, 21, 0};
        pointer_naar_eerste = &simulated;
        simulated.next = &noCf;
        noCf.next = &refused;
        pointer_naar_huidige = &refused;
    }
    // The list pointers lead to members of the fixture, which die with the test case, so they must
    // be cleared here.
    void TearDown() override
    {
        SetSystemClock({});
        ActionListMode = 0;
        pointer_naar_eerste = pointer_naar_huidige = nullptr;
        ResetUserInterface();
    }
    std::string Write() { return WriteThroughHandle(dir, [](int h) { AS_naar_file(WRITER_MODE_HANDLE, h); }); }
};

const char* kHead =
    "VORNA test version line\n"
    "Simulation of Admittance Spectroscopy\n"
    "Attempt to escape frequency (Hz):\t   1.00000000e+12\n"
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
// The escape \xB2 ends at the bracket, which is no hex digit, so it stays one byte; in UTF-8 the
// sign would take two.
const char* kColumns = "       f(Hz)\t   C(nF/cm2)\t  Et(eV)\t-w*dC/dw(nF/cm\xB2)\tNt(cm^-3/eV)\n";

}  // namespace

TEST_F(AdmittanceFile, ARefusedSweepGivesItsHeadAndFillerRowsByTheListMode)
{
    ActionListMode = 1;
    const std::string text = Write();
    std::string filler;
    for (int i = 0; i < 21; ++i) filler += "0.0\t0.0\t0.0\t0.0\t0.0\n";
    const std::string refusedTable = std::string(kHead) + kColumns + "\n" + filler + "\n\n\n";
    ASSERT_GE(text.size(), refusedTable.size());
    EXPECT_EQ(text.substr(text.size() - refusedTable.size()), refusedTable);

    ActionListMode = 0;
    const std::string plain = Write();
    const std::string bare = std::string(kHead) + kColumns + "\n" + "\n\n\n";
    EXPECT_EQ(plain.substr(plain.size() - bare.size()), bare);
    // Two elements had their C-f sweep on: two tables; the element without one has none.
    EXPECT_EQ(plain.size(), 2 * bare.size() + 4 * (5 * 17 + 4 + 1));
}

// SetUp fills in frequencies and capacitances only, so the last three columns come out right only
// if the writer runs the analysis first.
TEST_F(AdmittanceFile, RowsHoldFrequencyCapacitanceEnergyAndTheStepAnalysedBeforeWriting)
{
    const auto lines = Lines(Write());
    const std::string head(kHead);
    const std::size_t first = Lines(head).size() + 2;   // head, column line, empty line
    ASSERT_GT(lines.size(), first + 4);
    for (int i = 0; i < 4; ++i) {
        const std::string& row = lines[first + i];
        ASSERT_EQ(row.size(), 5u * 17u + 4u) << row;
        double v[5];
        for (int k = 0; k < 5; ++k) {
            // A field is a blank plus 16 characters, and a tab follows it except after the last,
            // so field k starts at 18 k.
            const std::string field = row.substr(k * 18, 17);
            EXPECT_EQ(field[0], ' ');
            EXPECT_EQ(field.find('e'), 13u) << field;   // d.dddddddde+XX right-aligned in 16
            if (k < 4) {
                EXPECT_EQ(row[k * 18 + 17], '\t');
            }
            v[k] = std::atof(field.c_str());
        }
        const double f = simulated.cf_as[i];
        EXPECT_DOUBLE_EQ(v[0], f);
        EXPECT_NEAR(v[1], simulated.cfcap[i], 1e-7);
        // Et = kT ln(2 nu0 / omega), with kT = 0.0259 eV and the nu0 of 1e12 set on the panel. At
        // 1e3 Hz this gives about 0.507 eV, at 1e6 Hz about 0.328 eV: a higher frequency probes a
        // shallower level.
        EXPECT_NEAR(v[2], 0.0259 * std::log(2e12 / (kTwoPi * f)), 1e-8);
        EXPECT_NEAR(v[3], 1.5, 1e-7);
        EXPECT_NEAR(v[4], 1.5, 1e-7);   // formula choice 3: N_t is -omega dC/domega
    }
}

TEST_F(AdmittanceFile, WithoutACalculationNothingIsWrittenAndTheUserIsTold)
{
    // The list itself stays filled: a null current element is enough to count as no calculation.
    pointer_naar_huidige = nullptr;
    PopupCapture popups;
    EXPECT_EQ(Write(), "");
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].title, "Function Save or Show");
    EXPECT_EQ(popups.shown[0].message, "No C-f calculation is made yet: nothing to save or to show !");
}
