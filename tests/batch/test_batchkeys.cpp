// Batch keys: keywords both ways, putting a value in place by key and reading it back, and the
// values of the steps of a batch row.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/shell_fixture.h"
#include "batch/batchkeys.h"
#include "model/globals.h"
#include "model/numerical_settings.h"
#include "panel_ids.h"
#include "problemfile/problem_globals.h"
#include "results/panelhandles.h"

namespace {

// The round trip also catches two codes of one level that share a word, since the word can read
// back as just one of them.
TEST(BatchKeyWords, EveryWrittenKeywordReadsBackAsItsCode)
{
    for (int level = 1; level <= 4; ++level) {
        const std::vector<int> codes = BatchKeyCodes(level);
        // Guards against a table that comes back empty or nearly so, for which the loop below
        // would pass without checking much.
        ASSERT_GT(codes.size(), 10u) << level;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            const std::string word = BP_constantToBatchKeyWord(codes[i], level);
            EXPECT_EQ(BatchKeyWordToBP_constant(word, level), codes[i]) << "level " << level << " '" << word << "'";
            EXPECT_EQ(word.find("invalid"), std::string::npos) << codes[i];
        }
    }
}

// Where one keyword begins another, the longer is read whenever the text holds it.
TEST(BatchKeyWords, ALabelReadsAsTheKeywordThatBeginsIt)
{
    // Text is matched from its first character and without regard to case, and what follows a
    // keyword is ignored: "LaYeR 3 and more text" gives 2, while " layer 3" and a quoted "layer 1"
    // give -1. The tab belongs to "sigma_p\t", so the word with a blank or with nothing after it
    // is not read. Several words may lead to one code, as "T" and "temperature" both do to 10.
    const struct {
        const char* text;
        int level;
        int code;
    } cases[] = {
        {"layer 3", 1, 2},
        {"LaYeR 3 and more text", 1, 2},
        {" layer 3", 1, -1},
        {"Rsh", 1, 22},
        {"RSH", 1, 22},
        {"Rs", 1, 19},
        {"Gsh", 1, 23},
        {"tunnelprocesses", 1, 25},
        {"temperature", 1, 10},
        {"T", 1, 10},
        {"voltage", 1, 17},
        {"frequency", 1, 18},
        {"initial workingpoint", 1, 24},
        {"initial work", 1, 24},
        {"nihil", 1, -1},
        {"composition file", 2, 29},
        {"composition", 2, 20},
        {"QE left/right", 2, 301},
        {"illuminationleft/right", 2, 301},
        {"Rel. Mass Electrons at IF", 2, 203},
        {"NIHIL", 2, -1},
        {"sigma_p\t", 3, 1},
        {"sigma_p ", 3, -1},
        {"sigma_p", 3, -1},
        {"IF sigma_n", 3, 15},
        {"IF sigma_p\t", 3, 16},
        {"number of levels of defect", 4, 104},
        {"level 4 of defect", 4, 104},
        {"\"layer 1\"", 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchKeyWordToBP_constant(c.text, c.level), c.code) << "'" << c.text << "' level " << c.level;
}

// Stored batch, fit and all-settings files name a quantity by these words: each still reads as the
// code it has always had and is written so, whichever table holds it.
TEST(BatchKeyWords, TheQuantitiesKeywordsOfStoredFilesKeepTheirCodes)
{
    // Each pair is checked in both directions, so the exact spelling counts, down to the tab after
    // sigma_p. Changing a word or a code here means that stored files no longer read as before.
    const struct {
        int level;
        const char* word;
        int code;
    } cases[] = {
        {1, "internal Rfront", 9}, {1, "internal Tfront", 21}, {1, "T", 10}, {1, "V", 17}, {1, "f", 18},
        {1, "Rsh", 22}, {1, "Rs", 19}, {1, "Gsh", 23},
        {2, "composition", 20}, {2, "thickness", 53}, {2, "bandgap", 54}, {2, "electron affinity", 55},
        {2, "dielectric permittivity", 56}, {2, "NC", 57}, {2, "NV", 58}, {2, "vth_n", 9}, {2, "vth_p", 10},
        {2, "mu n", 11}, {2, "mu p", 12}, {2, "C radiative", 21}, {2, "C Auger_n", 22}, {2, "C Auger_p", 23},
        {2, "ND", 13}, {2, "NA", 14}, {2, "pureA absorption constant A", 15}, {2, "pureA absorption constant B", 16},
        {2, "pureB absorption constant A", 17}, {2, "pureB absorption constant B", 18},
        {2, "absorption interpolation", 19}, {2, "S_n", 100}, {2, "S_p", 101}, {2, "Workfunction", 102},
        {2, "filter R or T", 103}, {2, "filter (1-T) or (1-R)", 104}, {2, "Rel. Mass Electrons at IF", 203},
        {2, "Rel. Mass Holes at IF", 204}, {2, "Rel. Mass Elect. at contact", 105},
        {2, "Rel. Mass Holes at contact", 106}, {2, "Rel. Mass Elect. in layer", 24},
        {2, "Rel. Mass Holes in layer", 25},
        {3, "Nt total", 3}, {3, "sigma_n", 0}, {3, "sigma_p\t", 1}, {3, "energy level Et", 2},
        {3, "characteristic energy Ekar", 5}, {3, "Luckovsky n_e", 7}, {3, "Luckovsky n_h", 11},
        {3, "Luckovsky m_e", 8}, {3, "Luckovsky m_h", 12}, {3, "Luckovsky eff field ratio_e", 9},
        {3, "Luckovsky eff field ratio_h", 13}, {3, "Luckovsky cutoff E_e", 10}, {3, "Luckovsky cutoff E_h", 14},
        {3, "IF Nt total", 18}, {3, "IF Nt peak", 28}, {3, "IF sigma_n", 15}, {3, "IF sigma_p\t", 16},
        {3, "IF energylevel Et", 17}, {3, "IF characteristic energy Ekar", 19}, {3, "m_e", 20}, {3, "m_h", 21},
        {3, "Meta E EE", 32}, {3, "Meta E HC", 33}, {3, "Meta E EC", 34}, {3, "Meta E HE", 35},
        {3, "Meta E TR", 36}, {3, "Meta Nt total", 37},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BatchKeyWordToBP_constant(c.word, c.level), c.code) << "'" << c.word << "' level " << c.level;
        EXPECT_EQ(BP_constantToBatchKeyWord(c.code, c.level), c.word) << c.code << " level " << c.level;
    }
}

TEST(BatchKeyWords, WritingNihilInvalidAndOutsideTheLevels)
{
    for (int level = 1; level <= 4; ++level) EXPECT_EQ(BP_constantToBatchKeyWord(-1, level), "nihil");
    // A code that several words read as has one written form: 104 is also read from "number of
    // levels of defect", and 301 from "QE left/right", but they are written as below.
    EXPECT_EQ(BP_constantToBatchKeyWord(104, 4), "level 4 of defect");
    EXPECT_EQ(BP_constantToBatchKeyWord(301, 2), "illuminationleft/right");
    EXPECT_EQ(BP_constantToBatchKeyWord(24, 1), "initial workingpoint");
    EXPECT_EQ(BP_constantToBatchKeyWord(1, 3), "sigma_p\t");
    EXPECT_EQ(BP_constantToBatchKeyWord(999, 2), "invalid BP2_constant (should not occur)");
    EXPECT_EQ(BP_constantToBatchKeyWord(1000, 1), "invalid BP1_constant (should not occur)");
    // The text written for an unknown code must read as the empty key, so it cannot come back as
    // some real quantity.
    EXPECT_EQ(BatchKeyWordToBP_constant("invalid BP2_constant (should not occur)", 2), -1);
    // The form that fills a string leaves it untouched for a level outside 1 to 4, so the caller
    // keeps what it had.
    std::string kept = "unchanged";
    BP_constantToBatchKeyWord(3, 0, kept);
    BP_constantToBatchKeyWord(3, 5, kept);
    EXPECT_EQ(kept, "unchanged");
}

// Labels left at -1 are unused levels of the key; the rest of the row keeps its initial values.
BatchParameter Row(int l1, int l2 = -1, int l3 = -1, int l4 = -1)
{
    BatchParameter r;
    InitialiseBatchParameters(r);
    r.label1 = l1;
    r.label2 = l2;
    r.label3 = l3;
    r.label4 = l4;
    return r;
}

TEST(BatchSteps, ValueOfEachStep)
{
    BatchParameter r = Row(10);
    r.startvalue = 1;
    r.stopvalue = 100;
    r.numberOfSteps = 3;
    EXPECT_DOUBLE_EQ(GetParaValue(r, 0), 1);
    // Linear steps divide the range by the number of steps less one, so both ends are reached: 1 +
    // (100 - 1) / 2 = 50.5.
    EXPECT_DOUBLE_EQ(GetParaValue(r, 1), 50.5);
    EXPECT_DOUBLE_EQ(GetParaValue(r, 2), 100);
    EXPECT_DOUBLE_EQ(GetParaValue(r, 3), 1);    // outside the steps: the start value
    EXPECT_DOUBLE_EQ(GetParaValue(r, -1), 1);
    r.logarithmic = 1;
    // Logarithmic steps have a constant ratio: 1 * (100 / 1)^(1/2) = 10. In the five steps from
    // 1e14 to 1e16 below, the second value is 1e14 * 100^(1/4), about 3.162e14.
    EXPECT_NEAR(GetParaValue(r, 1), 10, 1e-12);
    EXPECT_DOUBLE_EQ(GetParaValue(r, 2), 100);
    r.startvalue = 1e14;
    r.stopvalue = 1e16;
    r.numberOfSteps = 5;
    EXPECT_NEAR(GetParaValue(r, 1) / 3.16227766e14, 1, 1e-8);
    r.startvalue = 0;
    r.stopvalue = 10;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetParaValue(r, i), 0) << i;   // no logarithm of 0
    // A single step has no distance to its neighbour, and dividing by steps less one would divide
    // by zero; the start value is the answer.
    r.numberOfSteps = 1;
    r.logarithmic = 0;
    EXPECT_EQ(GetParaValue(r, 0), 0);
    BatchParameter list = Row(10);
    list.fromList = 1;
    list.valuelist = {290, 310, 330};
    list.numberOfSteps = 3;
    EXPECT_EQ(GetParaValue(list, 2), 330);
    // The number list still holds 330 at this place, but with file names the step gives its own
    // index, which ChangeValue then uses to pick the entry.
    list.valuesAreFileNames = 1;
    EXPECT_EQ(GetParaValue(list, 2), 2);   // the index into the file names
}

// A device of three layers with defects and an interface defect, on a started shell.
class BatchKeyValues : public StartedShell {
protected:
    // What the error log holds so far.
    std::string ReadLog() const
    {
        // The file is opened anew on each call, so reports written since the last call are
        // included; a log that does not exist yet gives an empty string.
        std::ifstream in(dir / VORNA_ERROR_LOG_FILE_NAME);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void SetUp() override
    {
        // The base fixture comes first because it starts the shell; the device is set up on top of
        // the state it leaves.
        StartedShell::SetUp();
        zonnecel.numberOfLayers = 3;
        for (int l = 0; l < 3; ++l) {
            // Seven defects per layer, since the tests below address defect indices up to 6.
            zonnecel.layer[l].srhteller = 7;
            zonnecel.layer[l].material.thickness = 1.0;
        }
        zonnecel.interface[0].numberOfDefects = 3;
        zonnecel.interface[0].ifdefect[1].energy.distribution = 1;   // uniform, 2 eV wide: peak/total 0.5
        zonnecel.interface[0].ifdefect[1].energy.Ekar = 2.0;
        // A peak density of this defect is ten times its total, the ratio used when a batch row
        // sets the bulk peak.
        zonnecel.layer[1].srh[6][0].energy.peakToTotal = 10.0;
    }
};

// Every numeric key that ChangeValue writes is read back by BP_To_Value as written.
TEST_F(BatchKeyValues, EveryNumericKeyReadsBackWhatWasApplied)
{
    std::vector<BatchParameterKey> keys;
    for (int l2 : {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 53, 54, 55, 56, 57, 58})
        keys.push_back({1, l2, -1, -1});
    for (int d = 0; d < 7; ++d)   // every bulk defect, not only the first three
        for (int l3 : {0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 14}) keys.push_back({2, d, l3, 102});
    for (int l3 : {32, 33, 34, 35, 36, 37}) keys.push_back({0, 31, l3, -1});
    for (int c : {7, 8})
        for (int l2 : {100, 101, 102, 103, 104, 105, 106}) keys.push_back({c, l2, -1, -1});
    for (int l3 : {15, 16, 17, 18, 28, 19, 20, 21}) keys.push_back({12, 201, l3, -1});
    for (int l2 : {203, 204}) keys.push_back({13, l2, -1, -1});
    for (int l1 : {9, 21, 17, 18, 19, 22, 23}) keys.push_back({l1, -1, -1, -1});
    keys.push_back({10, -1, -1, -1});
    keys.push_back({10, -1, -1, 11});
    keys.push_back({17, -1, -1, 11});
    // Label 4 chooses between two sets of light settings: -1 the working point, 11 the initial
    // one. Both must read back on their own.
    for (int wp4 : {-1, 11}) {
        keys.push_back({20, 302, -1, wp4});
        keys.push_back({20, 303, -1, wp4});
        keys.push_back({20, 304, 24, wp4});
        keys.push_back({20, 304, 25, wp4});
        keys.push_back({20, 305, 26, wp4});
        keys.push_back({20, 305, 27, wp4});
        keys.push_back({20, 306, -1, wp4});
    }
    int n = 0;
    // The counter is compared again after the loop: a refused value would raise it, even where the
    // old value happened to match.
    const int reports = ErrorMessageNumber;
    for (const BatchParameterKey& k : keys) {
        BatchParameter row = Row(k.label1, k.label2, k.label3, k.label4);
        // A value in range for every key: fractions for reflections and transmissions, a photon flux
        // a QE can resolve (per cm2 and second), else a number unlike any default.
        const bool fraction = k.label1 == 9 || k.label1 == 21 || k.label2 == 103 || k.label2 == 104 ||
                              k.label2 == 303;
        const bool photons = k.label2 == 305 && k.label3 == 26;
        // Outside the fractions, the value moves with n, so successive keys get different numbers
        // and a read from a neighbour's place shows. The plain temperature key is number 150
        // counted from 0 and so gets 450 K; the two cut-offs of the first light set get 455 and
        // 456 and do not collide.
        const double v = fraction  ? 0.37
                         : photons ? 1e14 * (1.0 + 0.01 * n)
                                   : (k.label2 == 304 || k.label1 == 10 ? 300.0 + n : 0.731 + 0.01 * n);
        ChangeValue(row, v);
        // The key is taken from the row after the change because ChangeValue may rewrite a label
        // of the row. The tolerance is relative, as values can pass through unit conversions and
        // range over many powers of ten.
        EXPECT_NEAR(BP_To_Value(KeyOf(row)), v, 1e-12 * std::fabs(v))
            << k.label1 << "," << k.label2 << "," << k.label3 << "," << k.label4;
        ++n;
    }
    EXPECT_EQ(ErrorMessageNumber, reports);
}

TEST_F(BatchKeyValues, SwitchesReadBackToo)
{
    const BatchParameterKey keys[] = {{1, 26, -1, -1},  {7, 107, -1, -1}, {11, 205, -1, -1}, {12, 200, 22, -1},
                                      {20, 300, -1, -1}, {20, 301, -1, -1}, {20, 304, 23, -1}, {25, 400, -1, -1},
                                      {25, 401, -1, -1}, {25, 402, -1, -1}, {25, 403, -1, -1}, {0, 30, 31, -1}};
    // Going 1, 0, 1 makes the switch move both ways whatever state it was in before.
    for (const BatchParameterKey& k : keys)
        for (int v : {1, 0, 1}) {
            BatchParameter row = Row(k.label1, k.label2, k.label3, k.label4);
            ChangeValue(row, v);
            EXPECT_EQ(BP_To_Value(k), v) << k.label1 << "," << k.label2 << "," << k.label3;
        }
}

// These quantities are stored in two forms or bound to a neighbour, so writing one must move the
// other; otherwise a calculation could read a stale partner.
TEST_F(BatchKeyValues, CoupledQuantitiesFollow)
{
    // Reflection and transmission of the front add up to 1, so 0.2 for key 9 leaves 0.8 for
    // Tfront.
    BatchParameter r = Row(9);
    ChangeValue(r, 0.2);
    EXPECT_NEAR(Tfront, 0.8, 1e-15);
    // Key 104 is the complement of the filter value, so 0.3 is stored as 0.7.
    BatchParameter f = Row(8, 104);
    ChangeValue(f, 0.3);
    EXPECT_NEAR(zonnecel.rightContact.filterValue, 0.7, 1e-15);
    // The shunt conductance and resistance are reciprocal: 0.01 gives 1 / 0.01 = 100. Setting it
    // also switches the shunt on, without which the value would have no effect on the cell.
    BatchParameter g = Row(23);
    ChangeValue(g, 0.01);
    EXPECT_NEAR(D(PanelHandle(PanelId::actie), PANEL_ACTIE_RSH), 100, 1e-9);
    EXPECT_EQ(I(PanelHandle(PanelId::actie), PANEL_ACTIE_SHUNTON), 1);
    BatchParameter rsh = Row(22);
    ChangeValue(rsh, 100);
    EXPECT_NEAR(D(PanelHandle(PanelId::actie), PANEL_ACTIE_GSH), 0.01, 1e-15);
    // Cut-offs never coincide.
    wp.cutoffLong = 1100.0;
    BatchParameter s = Row(20, 304, 24);
    // The short cut-off is asked to land on the long one at 1100 and stops one below, at 1099. The
    // reverse case below puts the long one at 401, one above the short one at 400.
    ChangeValue(s, 1100);
    EXPECT_EQ(D(PanelHandle(PanelId::actie), PANEL_ACTIE_CUTOFFSHORT), 1099);
    wp.cutoffShort = 400.0;
    BatchParameter l = Row(20, 304, 25);
    ChangeValue(l, 400);
    EXPECT_EQ(D(PanelHandle(PanelId::actie), PANEL_ACTIE_CUTOFFLONG), 401);
    // Interface density: total and peak through the distribution's ratio (0.5 here).
    BatchParameter t = Row(11, 201, 18);
    // A total of 1e12 at ratio 0.5 gives a peak of 5e11 in N. Key 28 goes the other way: a peak of
    // 1e12 gives a total of 1e12 / 0.5 = 2e12 in Ntot.
    ChangeValue(t, 1e12);
    EXPECT_NEAR(zonnecel.interface[0].ifdefect[1].N, 5e11, 1);
    BatchParameter p = Row(11, 201, 28);
    ChangeValue(p, 1e12);
    EXPECT_NEAR(zonnecel.interface[0].ifdefect[1].Ntot, 2e12, 1);
    // A bulk peak density through the stored ratio, other parts kept.
    Profile& nt = zonnecel.layer[1].srh[6][0].Nt;
    // Nt holds total densities, here graded along the position with a different value at each
    // side, so a write to the wrong part would be seen.
    nt.law = 1;
    nt.gradedOn = 1;
    nt.left = 1e13;
    nt.right = 3e13;
    BatchParameter peak = Row(1, 6, 4, 5);
    // The peak is divided by the stored ratio of 10, so left becomes 1e14. Applying it three times
    // shows that the result does not drift: the division starts from the given value and not from
    // what was stored before.
    for (int k = 0; k < 3; ++k) ChangeValue(peak, 1e15);
    EXPECT_NEAR(nt.left, 1e14, 1);
    EXPECT_NEAR(nt.right, 3e13, 1e-2);
    EXPECT_NEAR(BP_To_Value(KeyOf(peak)), 1e15, 10);
    // Label 3 of 3 reads the same part as a total, 1e14, where 4 reads it as a peak, 1e15.
    EXPECT_NEAR(BP_To_Value(BatchParameterKey{1, 6, 3, 5}), 1e14, 1);
}

TEST_F(BatchKeyValues, OnlyWorkingPointQuantitiesLetTheNextStepContinue)
{
    // A result of 1 means the next step may go on from the solution at hand, 0 that it may not.
    // The same voltage key gives 1 for the working point and 0 with label 4 of 11, which addresses
    // the initial one; temperature, thickness and doping change the cell itself and give 0.
    const struct {
        BatchParameterKey key;
        double value;
        int result;
    } cases[] = {{{17, -1, -1, -1}, 0.3, 1}, {{17, -1, -1, 11}, 0.3, 0}, {{18, -1, -1, -1}, 1e4, 1},
                 {{19, -1, -1, -1}, 1, 1},   {{22, -1, -1, -1}, 1e3, 1}, {{23, -1, -1, -1}, 1e-3, 1},
                 {{10, -1, -1, -1}, 310, 0}, {{1, 53, -1, -1}, 2, 0},    {{1, 13, -1, -1}, 1e16, 0}};
    for (const auto& c : cases) {
        BatchParameter row = Row(c.key.label1, c.key.label2, c.key.label3, c.key.label4);
        EXPECT_EQ(ChangeValue(row, c.value), c.result) << c.key.label1 << "," << c.key.label2;
    }
    EXPECT_EQ(D(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_VOLTAGE), 0.3);
    EXPECT_EQ(D(PanelHandle(PanelId::actie), PANEL_ACTIE_VOLTAGE), 0.3);
}

TEST_F(BatchKeyValues, GradedPartsUniformLawsAndTheCompositionAtOneY)
{
    Profile& eg = zonnecel.layer[0].material.Eg;
    eg.law = 0;
    eg.gradedOn = 0;
    BatchParameter r = Row(0, 54, -1, 2);   // names pure B, but a uniform quantity takes its pure-A value
    ChangeValue(r, 1.45);
    EXPECT_EQ(eg.valueA, 1.45);
    // The law is still uniform, but graded on the position its value sits in left, so the same row
    // must now write there and not in valueA.
    eg.gradedOn = 1;
    ChangeValue(r, 1.5);
    EXPECT_EQ(eg.left, 1.5);
    eg.law = 4;   // exponential: law parameters 3, 4 and 5
    // Each part gets its own number and is read back directly after it is written; the comparison
    // is exact because a band gap needs no conversion here.
    for (int part : {3, 4, 7, 1, 2, 5, 6}) {
        BatchParameter q = Row(0, 54, -1, part);
        ChangeValue(q, 0.1 * part);
        EXPECT_EQ(BP_To_Value(KeyOf(q)), 0.1 * part) << part;
    }
    Profile& y = zonnecel.layer[2].composition;
    // Under law 11 the composition has one value, kept in right. Part 5 is therefore redirected to
    // part 6 and the row's own label 4 is rewritten, while a key that still says 5 reads that same
    // value.
    y.law = 11;
    BatchParameter c = Row(2, 20, -1, 5);
    ChangeValue(c, 0.3);
    EXPECT_EQ(c.label4, 6);
    EXPECT_EQ(y.right, 0.3);
    EXPECT_EQ(BP_To_Value(BatchParameterKey{2, 20, -1, 5}), 0.3);
}

TEST_F(BatchKeyValues, UnusableValuesAreRefusedAndWriteNothing)
{
    // Known values are put in place or noted before the refusals, so that a partial write can be
    // told from none.
    zonnecel.layer[0].material.thickness = 1.5;
    const double nd = D(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_ND);
    const struct {
        BatchParameterKey key;
        double value;
    } cases[] = {{{0, 53, -1, -1}, 0.0},  {{0, 53, -1, -1}, -1.0}, {{10, -1, -1, -1}, 0.0},
                 {{0, 13, -1, -1}, -1e15}, {{20, 303, -1, -1}, 0.0}, {{20, 303, -1, -1}, 50.0},
                 {{20, 301, -1, 11}, 0.0}, {{20, 307, -1, -1}, 3.0}, {{0, 53, -1, -1}, std::nan("")}};
    for (const auto& c : cases) {
        const int reports = ErrorMessageNumber;
        BatchParameter row = Row(c.key.label1, c.key.label2, c.key.label3, c.key.label4);
        // The spectrum row asks for index 3 of these two names, which is past the end and must be
        // refused, not moved to the last file. Rows of the other keys take their number directly.
        row.valuelistChartype = {"a.spe", "b.spe"};
        ChangeValue(row, c.value);
        // Exactly one report per refused value: none would hide the refusal, and two would repeat
        // it.
        EXPECT_EQ(ErrorMessageNumber, reports + 1) << c.key.label1 << "," << c.key.label2 << " " << c.value;
    }
    EXPECT_EQ(zonnecel.layer[0].material.thickness, 1.5);
    EXPECT_EQ(D(PanelHandle(PanelId::secondwp), PANEL_SECONDWP_ND), nd);   // the side key did not land in the ND control
    EXPECT_EQ(D(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE), 300);
    EXPECT_TRUE(wp.spectrumFile.empty() || wp.spectrumFile.find("b.spe") == std::string::npos);
}

// The QE light a batch sets is judged by the one check of the settings that hold it: a probe whose
// current the sweep cannot resolve, none at all or a negative one is refused with the words every
// other way in uses (the value in per m2), and the generation record keeps its light and its mode.
TEST_F(BatchKeyValues, AQELightTooSmallToResolveIsRefusedWithTheWordsOfItsSetting)
{
    constexpr double kPerCm2ToPerM2 = 1e4;   // the keys' unit: photons and W per cm2
    const struct {
        int label3;
        double value;
        NumericalField field;
    } cases[] = {{26, 1e-300, NumericalField::QEPhotons}, {26, 0.0, NumericalField::QEPhotons},
                 {26, -1e18, NumericalField::QEPhotons},  {27, 1e-300, NumericalField::QEPower},
                 {27, 0.0, NumericalField::QEPower},      {27, -2.0, NumericalField::QEPower}};
    for (int initial : {-1, 11}) {
        // Label 4 of 11 selects the second generation record, so both records go through the same
        // refusals and the same least value.
        GenerationParameters& g = initial == 11 ? secondgeneratieparameters : generatieparameters;
        // The record starts in mode 1 with known light. An accepted power key would turn the mode
        // to 0, so a mode still at 1 shows that the check comes before the first write.
        g.qeMode = 1;
        g.qePhotons = 2e18;
        g.qePower = 3.0;
        for (const auto& c : cases) {
            const int reports = ErrorMessageNumber;
            BatchParameter row = Row(20, 305, c.label3, initial);
            // A refusal returns -1, distinct from the 0 and 1 of a value that was taken.
            EXPECT_EQ(ChangeValue(row, c.value), -1) << c.label3 << " " << c.value;
            EXPECT_EQ(ErrorMessageNumber, reports + 1);
            const std::string log = ReadLog();
            // The check sees the converted value, so the expected words are asked for that one: a
            // power of -2 per cm2 is judged as -20000 per m2.
            EXPECT_NE(log.find(*NumericalRefusal(c.field, c.value * kPerCm2ToPerM2)), std::string::npos)
                << c.value << "\n" << log;
            EXPECT_EQ(g.qeMode, 1);
            EXPECT_EQ(g.qePhotons, 2e18);
            EXPECT_EQ(g.qePower, 3.0);
        }
        // The least the check takes is taken, with the mode of the key.
        BatchParameter power = Row(20, 305, 27, initial);
        // The limit is inclusive. It is divided by 1e4 here and multiplied back inside, which may
        // round, hence the comparison within a few units in the last place.
        EXPECT_EQ(ChangeValue(power, kLeastQEPower / kPerCm2ToPerM2), 0);
        EXPECT_EQ(g.qeMode, 0);
        EXPECT_DOUBLE_EQ(g.qePower, kLeastQEPower);
    }
}

TEST_F(BatchKeyValues, FileRowsTakeTheirEntryCompletedForItsKind)
{
    BatchParameter row = Row(20, 307, -1, -1);
    // A bare name is completed with the spectrum directory; a name that brings its own path stays
    // as it is.
    row.valuelistChartype = {"first.spe", "/elsewhere/second.spe"};
    ChangeValue(row, 0);
    EXPECT_NE(wp.spectrumFile.find("spectrum"), std::string::npos) << wp.spectrumFile;
    EXPECT_NE(wp.spectrumFile.find("first.spe"), std::string::npos);
    ChangeValue(row, 1.7);   // the fraction is cut off
    EXPECT_EQ(wp.spectrumFile, "/elsewhere/second.spe");
    // For a defect, label 2 is its index, so this row names the optical file of the electrons of
    // defect 1 in the first layer.
    BatchParameter opt = Row(0, 1, 29, -1);
    opt.valuelistChartype = {"/abs/x.opt"};
    ChangeValue(opt, 0);
    EXPECT_EQ(zonnecel.layer[0].srh[1][0].optCaptElectrons.filename, "/abs/x.opt");
}

// A file whose name a definition file writes must read back from it: a name holding a word that ends a
// section there wherever it stands is refused, and the step keeps the file it had.
TEST_F(BatchKeyValues, AFileNameHoldingASectionWordIsRefused)
{
    // The names in place beforehand give the comparison something to keep; empty fields could not
    // show whether a refusal had cleared them.
    zonnecel.layer[0].material.absorption.filePureA = "kept.abs";
    zonnecel.rightContact.filterfile = "kept.ftr";
    zonnecel.layer[0].srh[1][0].optCaptElectrons.filename = "/abs/kept.opt";
    const struct {
        BatchParameterKey key;
        const char* name;
        // Points into the device itself, so it shows the state of the field both before and after
        // the change.
        const std::string* field;
    } cases[] = {
        {{0, BP2_ABSFILE_A, -1, -1}, "x front contact.abs", &zonnecel.layer[0].material.absorption.filePureA},
        {{BP1_RIGHT_CONTACT, BP2_FILTER_FILE, -1, -1}, "working point.ftr", &zonnecel.rightContact.filterfile},
        {{0, 1, BP3_OPTFILE_N, -1}, "/abs/interface properties.opt",
         &zonnecel.layer[0].srh[1][0].optCaptElectrons.filename},
    };
    for (const auto& c : cases) {
        const std::string before = *c.field;
        BatchParameter row = Row(c.key.label1, c.key.label2, c.key.label3, c.key.label4);
        // The single entry is picked with index 0, so the refusal below is due to the name and not
        // to the index. In "x front contact.abs" the section word stands in the middle, which is
        // enough.
        row.valuelistChartype = {c.name};
        const int reports = ErrorMessageNumber;
        ChangeValue(row, 0);
        EXPECT_EQ(*c.field, before) << c.name;
        EXPECT_EQ(ErrorMessageNumber, reports + 1) << c.name;
        EXPECT_NE(ReadLog().find("a word that ends a section of a definition file"), std::string::npos) << c.name;
    }
}

}  // namespace
