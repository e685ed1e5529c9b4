// The recorder: item texts, keywords, settings files that never name a slot the store lacks, the
// store's shared slots, and a recording of the CdTe cell whose recorded numbers equal those of the
// ordinary result files of its steps.
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../app/shell_fixture.h"
#include "app/problem_commands.h"
#include "batch/batchrun.h"
#include "batch/celldef.h"
#include "batch/recorder.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "results/acprofiles.h"
#include "results/resultout.h"
#include "solver/smallsignal.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "problemfile/lifecycle.h"
#include "results/panelhandles.h"
#include "../common/read_file.h"

namespace fs = std::filesystem;

namespace {

TEST(RecorderKeywords, EveryCodeReadsBackAsItself)
{
    for (int level = 1; level <= 3; ++level)
        for (int code : RecorderKeyCodes(level)) {
            const std::string word = REC_constantToRecorderKeyWord(code, level);
            EXPECT_EQ(RecorderKeyWordToREC_constant(word, level), code == 26 ? 27 : code) << level << " " << word;
        }
    const struct {
        const char* text;
        int level, code;
    } cases[] = {
        {"ENERGY BANDS", 1, 1},
        {"energy bands and more", 1, 1},
        {" energy bands", 1, -1},
        {"", 2, -1},
        {"not applicable", 3, -1},
        {"integrated (cumulated) recombination rate", 2, 28},
        {"integrated (cumulated) recombination rate L to R", 2, 27},
        {"integrated (cumulated) recombination rate R to L", 2, 28},
        {"invalid REC_PROP_constant (should not occur)", 2, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(RecorderKeyWordToREC_constant(c.text, c.level), c.code) << c.text;
    EXPECT_EQ(REC_constantToRecorderKeyWord(7, 2), "invalid REC_PROP_constant (should not occur)");
    EXPECT_EQ(REC_constantToRecorderKeyWord(8, 1), "invalid REC_TYPE_constant (should not occur)");
    EXPECT_EQ(REC_constantToRecorderKeyWord(3, 3), "invalid REC_LAYER_constant (should not occur)");
}

class RecorderShell : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        InstallBatchServices();
        zonnecel.numberOfLayers = 2;
        zonnecel.layer[0].name = "absorber";
        zonnecel.layer[0].srhteller = 2;
        zonnecel.interface[0].interfacename = "junction";
        theRecorder = Recorder{};
    }
};

TEST_F(RecorderShell, ItemTextsAndLabels)
{
    const struct {
        RecorderParameter item;
        std::string text, label;
    } cases[] = {
        {{0, 3, -1, -1, -1}, "Cell characteristics: Voc", "Voc (V)"},
        {{3, 50, 0, 1, 0}, "Occupation: f_t(electrons) - absorber - defect 2 - level 1", "f_t(electrons) "},
        {{7, 150, 0, 100, 20}, "Cell definition: Eact - absorber - Metastable 1 - TR", "Eact eV [above VB]"},
        {{7, 150, 0, 100, 21}, "Cell definition: Eact - absorber - Metastable 1 - EC", "Eact eV"},
        {{4, 83, 21, -1, -1}, "AC: j - re", "j (mA/cm2)"},
        {{1, 26, -1, -1, -1}, "EB: cumulative rec L to R", "cum. rec L to R (mA/cm\xB2)"},
        {{6, 110, 0, 2, -1}, "Interface: jn1 - junction", "jn1 (mA/cm2)"},
        {{6, 120, 0, 2, -1}, "Interface: f_t_IF(electrons) - junction - defect 3", "f_t_IF(electrons) "},
        {{2, 61, 5, 0, 0}, "Generation: IPV Gn - layer 6 - defect 1 - level 1", "IPV Gn (#/cm3.s)"},
        {{0, 0, -1, -1, -1}, "", ""},
        {{1, 29, -1, -1, -1}, "", ""},
        {{4, 83, 23, -1, -1}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecordItemText(c.item), c.text);
        EXPECT_EQ(RecordItemLabel(c.item), c.label);
    }
}

TEST_F(RecorderShell, CompositeChoicesExpandInTheirOrder)
{
    auto props = [](const RecorderParameter& item) {
        std::vector<int> v;
        for (const RecorderParameter& p : ExpandRecordItem(item)) v.push_back(p.rectype == 4 ? p.reclayer : p.recprop);
        return v;
    };
    EXPECT_EQ(props({0, 0, -1, -1, -1}), (std::vector<int>{1, 3, 2, 4, 5, 6}));
    EXPECT_EQ(props({1, 29, -1, -1, -1}), (std::vector<int>{11, 10, 12, 13}));
    EXPECT_EQ(props({4, 80, 23, -1, -1}), (std::vector<int>{21, 22}));
}

// The settings file to the byte: a group item leaves only its empty line, an occupation item gives
// its block with the three number lines, and an empty line comes before the type flags.
TEST_F(RecorderShell, SettingsFileHoldsItsLayout)
{
    theRecorder.rp[theRecorder.nrp++] = {0, 0, -1, -1, -1};
    theRecorder.rp[theRecorder.nrp++] = {3, 50, 1, 0, 2};
    const std::string path = (dir / "layout.srf").string();
    const int f = OpenFile(path, FileAccess::Write);
    SaveRecordSettingsInFile(f, 0);
    ASSERT_EQ(CloseFile(f), 0);
    EXPECT_EQ(ReadFile(path), "\n"
                               "\n"
                               "Recorder parameter   1 :\n"
                               "\n"
                               "recorder type :occupation of defects\n"
                               "recorder property :occupation probability with electrons\n"
                               "recorder layer :  1\n"
                               "recorder defect :  0\n"
                               "recorder level :  2\n"
                               "\n"
                               "Recorder type flag : \t 1\t 0\t 0\t 1\t 0\t 0\t 0\t 0\n");
}

// Settings written and read back are the same recorder; every field read is checked before it can
// become an index of the store.
TEST_F(RecorderShell, SettingsFilesRoundTripAndRefuseItemsWithoutSlots)
{
    const RecorderParameter items[] = {{0, 1, -1, -1, -1}, {1, 26, -1, -1, -1}, {3, 50, 1, 0, 0}, {4, 83, 22, -1, -1},
                                       {6, 121, 2, 1, -1}, {7, 150, 24, 101, 23}, {2, 65, 0, 1, 3}, {5, 94, -1, -1, -1}};
    for (const RecorderParameter& p : items) theRecorder.rp[theRecorder.nrp++] = p;
    SetRecorderTypeFlags(theRecorder);
    const Recorder before = theRecorder;
    const std::string path = (dir / "round.srf").string();
    int f = OpenFile(path, FileAccess::Write);
    SaveRecordSettingsInFile(f, 0);
    ASSERT_EQ(CloseFile(f), 0);
    theRecorder = Recorder{};
    // A cell with the places the items name (interface 2 needs four layers).
    zonnecel.numberOfLayers = 4;
    ASSERT_EQ(SetRecordFromFile(path), 0);
    zonnecel.numberOfLayers = 2;
    ASSERT_EQ(theRecorder.nrp, before.nrp);
    for (int i = 0; i < before.nrp; ++i) {
        RecorderParameter expected = before.rp[i];
        if (expected.recprop == 26) expected.recprop = 27;
        EXPECT_EQ(theRecorder.rp[i], expected) << i;
    }
    EXPECT_EQ(theRecorder.typeflag, before.typeflag);

    std::ofstream(dir / "bad.srf") << "Recorder parameter 0 :\nrecorder type :occupation of defects\n"
                                      "recorder property :occupation probability with electrons\n"
                                      "recorder layer :last layer\nrecorder defect :  0\nrecorder level :  0\n"
                                      "Recorder parameter 1 :\nrecorder type :interfaces\n"
                                      "recorder property :interface electron occupation\nrecorder interface :  0\n"
                                      "recorder defect :  5\n"
                                      "Recorder parameter 2 :\nrecorder type :cell definition\n"
                                      "recorder property :activation energy\nrecorder layer :  0\nrecorder defect :  3\n"
                                      "recorder level : 20\n"
                                      "Recorder parameter 3 :\nrecorder type :general\nrecorder property :general current\n";
    const int reports = ErrorMessageNumber;
    ASSERT_EQ(SetRecordFromFile((dir / "bad.srf").string()), 0);
    EXPECT_EQ(ErrorMessageNumber - reports, 3);
    ASSERT_EQ(theRecorder.nrp, 1);
    EXPECT_EQ(theRecorder.rp[0], (RecorderParameter{5, 90, -1, -1, -1}));
    EXPECT_LT(SetRecordFromFile((dir / "missing.srf").string()), 0);
    EXPECT_EQ(theRecorder.nrp, 1);
}

// A keyword line whose text is no keyword of its level (a misspelt word, or none) is reported with its
// own line, and the level takes what the keyword rule gives (-1, so an item that needs it is dropped
// with a report of its own); every spelling of a keyword (case, more words after it, "not
// applicable") is read silently.
TEST_F(RecorderShell, AWordNotOfItsLevelIsReportedWithItsLine)
{
    const std::string head = "Recorder parameter 0 :\n";
    const struct {
        const char* what;
        std::string lines;        // after the item's head
        const char* reported;     // null: read silently
        RecorderParameter read;   // the item taken (type -1: none)
    } cases[] = {
        {"as written", "recorder type :general\nrecorder property :general current\n", nullptr, {5, 90, -1, -1, -1}},
        {"capitals and words after", "RECORDER TYPE :General and more\nrecorder property :GENERAL CURRENT\n", nullptr,
         {5, 90, -1, -1, -1}},
        {"a place by its word", "recorder type :general\nrecorder property :general current\nrecorder layer :last layer\n",
         nullptr, {5, 90, 20, -1, -1}},
        {"a misspelt type", "recorder type :generl\nrecorder property :general current\n",
         "(line 2)\n\"generl\" is no recorder type keyword", {-1, 0, 0, 0, 0}},
        {"a property of no word", "recorder type :general\nrecorder property :\n",
         "(line 3)\n\"\" is no recorder property keyword", {-1, 0, 0, 0, 0}},
        {"a place of no keyword", "recorder type :general\nrecorder property :general current\nrecorder layer :lst\n",
         "(line 4)\n\"lst\" is no recorder place keyword", {5, 90, -1, -1, -1}},
        {"an ac property of no keyword",
         "recorder type :general\nrecorder property :general current\nrecorder ac property :both sides\n",
         "(line 4)\n\"both sides\" is no recorder place keyword", {5, 90, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir / "words.srf").string();
        std::ofstream(path) << head << c.lines;
        theRecorder = Recorder{};
        const fs::path logPath = dir / VORNA_ERROR_LOG_FILE_NAME;
        const std::size_t logged = fs::exists(logPath) ? ReadFile(logPath).size() : 0;
        const int reports = ErrorMessageNumber;
        ASSERT_EQ(SetRecordFromFile(path), 0);
        const std::string log = fs::exists(logPath) ? ReadFile(logPath).substr(logged) : "";
        if (c.read.rectype < 0) {
            EXPECT_EQ(theRecorder.nrp, 0);
        } else {
            ASSERT_EQ(theRecorder.nrp, 1);
            EXPECT_EQ(theRecorder.rp[0], c.read);
        }
        if (c.reported == nullptr) {
            EXPECT_EQ(ErrorMessageNumber, reports) << log;
            continue;
        }
        EXPECT_GT(ErrorMessageNumber, reports);
        EXPECT_NE(log.find(std::string(path) + " " + c.reported), std::string::npos) << log;
    }
}

TEST_F(RecorderShell, SharedSlotsAndTheFirstWriterWins)
{
    RecordStep step;
    const RecorderParameter band24{1, 24, -1, -1, -1}, gen69{2, 69, -1, -1, -1}, c26{1, 26, -1, -1, -1},
        c27{1, 27, -1, -1, -1};
    EXPECT_EQ(RecordProfileSlot(band24), RecordProfileSlot(gen69));
    EXPECT_EQ(RecordProfileSlot(c26), RecordProfileSlot(c27));
    EXPECT_NE(RecordProfileSlot({3, 50, 0, 1, 0}), RecordProfileSlot({3, 50, 0, 1, 1}));
    EXPECT_EQ(RecordProfileSlot({3, 50, 20, 1, 0}), -1);   // the last layer has no slot of its own
    const double first[] = {1, 2, 3}, second[] = {9, 9};
    EXPECT_EQ(assignRecordData(3, first, 2.0, step.profiles[RecordProfileSlot(band24)]), 3);
    EXPECT_EQ(assignRecordData(2, second, 1.0, step.profiles[RecordProfileSlot(gen69)]), -1);
    RecordData d;
    getRecordData(gen69, step, &d);
    EXPECT_EQ(d.data, (std::vector<double>{2, 4, 6}));
    step.cellchar[2] = 0.85;
    EXPECT_EQ(getRecordData({0, 3, -1, -1, -1}, step, nullptr), 0.85);
    EXPECT_EQ(getRecordData({0, 9, -1, -1, -1}, step, nullptr), -2);
}

// The ac profiles of a step: each item takes its own part of its own quantity, currents in mA/cm2
// (the solution holds A/m2), levels in kT/q; a solution of another mesh stores nothing.
TEST_F(RecorderShell, ACProfilesTakeTheirPartInTheirUnit)
{
    auto cv = std::make_unique<CalculationVariables>();
    SizeMesh(cv->mesh, 3);
    SizeToMesh(*cv);
    for (int i = 0; i < 3; ++i) cv->mesh.x_um[i] = i;
    auto s = std::make_unique<SmallSignalResult>();
    s->n_points = 3;
    for (int i = 0; i < 3; ++i) {
        s->del_j_tot_re[i] = 10.0 * (i + 1);   // A/m2
        s->del_j_tot_im[i] = -20.0 * (i + 1);
        s->del_Psi_im[i] = 0.5 * i;
        s->del_jn_re[i] = 99.0;
    }
    extraheer_kleinsignaalstroom(*cv, *s);
    Batch batch;
    batch.batchsteps = 1;
    Recorder r;
    r.nrp = 3;
    r.rp[0] = {REC_AC, 83, REC_LAYER_REAL, -1, -1};
    r.rp[1] = {REC_AC, 83, REC_LAYER_IMAG, -1, -1};
    r.rp[2] = {REC_AC, 84, REC_LAYER_IMAG, -1, -1};
    SetRecorderTypeFlags(r);
    RecordResults results;
    ASSERT_EQ(InitialiseRecordResults(batch, r, results), 1);
    ac_naar_file(WRITER_MODE_RECORD, -1, cv.get(), &results, StoreACProfiles);
    const RecordStep& step = results.recordsteps[0];
    const auto profile = [&](int i) {
        RecordData d;
        getRecordData(r.rp[i], step, &d);
        return d.data;
    };
    EXPECT_EQ(profile(0), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(profile(1), (std::vector<double>{-2, -4, -6}));
    EXPECT_EQ(profile(2), (std::vector<double>{0, 0.5, 1}));
    EXPECT_EQ(step.meshx, (std::vector<double>{0, 1, 2}));

    RecordResults other;
    InitialiseRecordResults(batch, r, other);
    SizeMesh(cv->mesh, 5);
    SizeToMesh(*cv);
    ac_naar_file(WRITER_MODE_RECORD, -1, cv.get(), &other, StoreACProfiles);
    EXPECT_TRUE(other.recordsteps[0].profiles.empty());
}

// The overview of graded variables of the solved CdTe cell: in the window without the absorption
// columns, in a file with one absorption column per wavelength; every value in the unit it is entered
// in, whatever the temperature of the calculation.
TEST_F(RecorderShell, OverviewOfGradedVariablesInTheWindowAndInAFile)
{
    const std::string def = std::string(VORNA_BINARY_DIR) + "/def/CdTe_SnO2_CdS_CdTe.def";
    Laad_data_uit_file(PanelHandle(PanelId::cell), 0, EVENT_COMMIT, const_cast<char*>(def.c_str()), 0, -1);
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 320.0);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_ON, 0);
    // The absorption columns are those of the light's wavelengths.
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_DARK, 0);
    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_SINGLESHOT, EVENT_COMMIT, nullptr, 0, -1);
    ASSERT_GT(currentCalcVars.mesh.n_points, 10) << (popups.empty() ? "" : popups.back().message);
    ASSERT_NE(currentCalcVars.gp, nullptr);
    const int W = currentCalcVars.gp->numberOfWavelengths;
    ASSERT_GT(W, 10);

    // The data lines of a table: those that begin with a point index.
    const auto rows = [](const std::string& text) {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 4 || (line[0] != ' ' && !std::isdigit(static_cast<unsigned char>(line[0])))) continue;
            std::vector<std::string> cells;
            std::stringstream cellStream(line);
            std::string cell;
            while (std::getline(cellStream, cell, '\t')) cells.push_back(cell);
            if (cells.size() > 20 && std::isdigit(static_cast<unsigned char>(cells[0].back()))) out.push_back(cells);
        }
        return out;
    };

    // The cell panel offers the overview once the calculation has its absorption; its show button
    // writes to the window, which it clears first.
    for (int c : {PANEL_CELL_GRADINGINFO_B, PANEL_CELL_GRADINGINFO_C}) {
        int visible = 0;
        GetCtrlAttribute(PanelHandle(PanelId::cell), c, CtrlAttr::Visible, &visible);
        EXPECT_EQ(visible, 1) << c;
    }
    StdOutWrite("left over\n");
    SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_B);
    const std::string window = StdOutText();
    EXPECT_EQ(window.find("left over"), std::string::npos);   // the window was cleared first
    EXPECT_NE(window.find(" Overview of graded variables\n"), std::string::npos);
    EXPECT_EQ(window.find("rightmost columns"), std::string::npos);
    const auto shown = rows(window);
    ASSERT_EQ(static_cast<int>(shown.size()), currentCalcVars.mesh.n_points);
    for (const auto& r : shown) ASSERT_EQ(r.size(), 23u);

    // The save button with its file choice cancelled shows the table in the window all the same.
    Cls();
    SimulateCommit(PanelHandle(PanelId::cell), PANEL_CELL_GRADINGINFO_C);
    EXPECT_EQ(rows(StdOutText()).size(), shown.size());

    const std::string file = (dir / "cell.grad").string();
    const int f = OpenFile(file, FileAccess::Write);
    ASSERT_GT(f, 0);
    recceldef_naar_file(CELLDEF_MODE_FILE, f, &currentCalcVars, nullptr, nullptr);
    ASSERT_EQ(CloseFile(f), 0);
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("rightmost columns of the table: alpha [1/cm]"), std::string::npos);
    const auto written = rows(text.str());
    ASSERT_EQ(written.size(), shown.size());
    int absorber = 0;
    for (const auto& r : written) {
        ASSERT_EQ(static_cast<int>(r.size()), 24 + W);
        EXPECT_EQ(r[23], "alpha (1/cm)");
        if (std::strtod(r[1].c_str(), nullptr) > 3.99) continue;
        ++absorber;
        // The absorber as entered: Eg 1.5 eV, NC 8e17 and NV 1.8e19 /cm3, mu_n 320 and mu_p 40 cm2/Vs,
        // NA 2e14 /cm3, vth 1e7 cm/s, the gaussian defect's total density 2e14 /cm3, no second defect.
        const double expected[][2] = {{3, 1.5},   {5, 8e17}, {6, 1.8e19}, {7, 320},  {8, 40},
                                       {9, -2e14}, {11, 1e7}, {12, 1e7},   {13, 2e14}, {14, 0}};
        for (const auto& e : expected)
            EXPECT_NEAR(std::strtod(r[static_cast<std::size_t>(e[0])].c_str(), nullptr), e[1],
                        1e-3 * std::fabs(e[1]) + 1e-12)
                << "column " << e[0] << " at x = " << r[1];
        // A photon above the gap is absorbed: alpha at the shortest wavelength is positive.
        EXPECT_GT(std::strtod(r[24].c_str(), nullptr), 0.0);
    }
    EXPECT_GT(absorber, 10);
}

// ---------------------------------------------------------------------------------------------------
// A recording by the built program.

std::vector<double> AllAfter(const std::string& text, const std::string& key)
{
    std::vector<double> v;
    for (std::size_t k = text.find(key); k != std::string::npos; k = text.find(key, k + 1))
        v.push_back(std::strtod(text.c_str() + k + key.size(), nullptr));
    return v;
}

// The last row of every I-V table of a result file (the rows below each heading line that holds
// the key), its columns as numbers.
std::vector<std::vector<double>> LastRowOfEachTable(const std::string& text, const std::string& key)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(text);
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.find(key) != std::string::npos) {
            rows.emplace_back();
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::istringstream row(line);
        std::vector<double> numbers;
        for (double v = 0; row >> v;) numbers.push_back(v);
        if (!numbers.empty()) rows.back() = numbers;
        else if (!rows.back().empty()) inTable = false;   // the blank line below the heading does not end it
    }
    return rows;
}

TEST(RecordingRun, RecordedNumbersEqualThoseOfEachStepsOwnResults)
{
    const fs::path dir = fs::temp_directory_path() / ("vorna_recording_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    for (const char* sub : {"work", "bdf", "script"}) fs::create_directories(dir / sub);
    fs::copy_file(fs::path(VORNA_BINARY_DIR) / "vorna", dir / "vorna");
    fs::copy_file(fs::path(VORNA_BINARY_DIR) / "vorna.panels", dir / "vorna.panels");
    fs::copy_file(fs::path(VORNA_BINARY_DIR) / "scriptdescription3303.txt", dir / "scriptdescription3303.txt");
    for (const char* sub : {"def", "spectrum"})
        fs::copy(fs::path(VORNA_SOURCE_DIR) / "data" / sub, dir / sub, fs::copy_options::recursive);
    std::ofstream(dir / "bdf" / "doping.sbf")
        << "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
           "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 3\n";
    std::ofstream(dir / "bdf" / "items.srf")
        << "Recorder parameter 0 :\nrecorder type :cell characterisctics\nrecorder property :open circuit voltage\n"
           "Recorder parameter 1 :\nrecorder type :cell characterisctics\nrecorder property :short circuit current\n"
           "Recorder parameter 2 :\nrecorder type :cell characterisctics\nrecorder property :fill factor\n"
           "Recorder parameter 3 :\nrecorder type :cell characterisctics\nrecorder property :efficiency\n"
           "Recorder parameter 4 :\nrecorder type :energy bands\nrecorder property :conduction band energy\n"
           "Recorder parameter 5 :\nrecorder type :general\nrecorder property :general recombination total\n"
           "Recorder parameter 6 :\nrecorder type :general\nrecorder property :general recombination SRH\n"
           "Recorder parameter 7 :\nrecorder type :general\nrecorder property :general recombination radiative\n"
           "Recorder parameter 8 :\nrecorder type :general\nrecorder property :general recombination auger\n";
    std::ofstream(dir / "script" / "rec.script")
        << "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
           "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
           "action spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 1\naction iv.startV 0\naction iv.stopV 1.0\n"
           "action iv.increment 0.02\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
           "load batch doping.sbf\nload record items.srf\ncalculate record\n"
           "save result.record recorded.txt\nsave result.iv steps.iv\nget recorder xy\n"
           "save scriptvar voc.xls\nset quitscript.quitvorna\n";
    const std::string command = "cd '" + (dir / "work").string() + "' && QT_QPA_PLATFORM=offscreen timeout 600 '" +
                                (dir / "vorna").string() + "' rec.script > out.txt 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "work" / "err.txt")
                                                << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    const std::string recorded = ReadFile(dir / "results" / "recorded.txt");
    const std::string steps = ReadFile(dir / "results" / "steps.iv");
    ASSERT_FALSE(recorded.empty()) << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    // The scalar table: one row per step, its Voc equal to that step's own I-V result.
    const std::vector<double> voc = AllAfter(steps, "Voc =\t"), jsc = AllAfter(steps, "Jsc =\t"),
                              fill = AllAfter(steps, "FF =\t"), efficiency = AllAfter(steps, "eta =\t");
    ASSERT_EQ(voc.size(), 3u);
    ASSERT_EQ(fill.size(), 3u);
    ASSERT_EQ(efficiency.size(), 3u);
    const std::size_t table = recorded.find("*** The recorded data ***");
    ASSERT_NE(table, std::string::npos);
    std::istringstream rows(recorded.substr(recorded.find('\n', recorded.find("\ni\t", table) + 1) + 1));
    for (int s = 0; s < 3; ++s) {
        int index = 0;
        double na = 0, v = 0, j = 0, ff = 0, eta = 0;
        rows >> index >> na >> v >> j >> ff >> eta;
        EXPECT_EQ(index, s + 1);
        EXPECT_NEAR(na, 1e14 * std::pow(10.0, s), 1e-6 * na);
        EXPECT_NEAR(v, voc[s], 1e-6) << s;
        EXPECT_NEAR(j, jsc[s], 1e-6 * std::fabs(jsc[s])) << s;
        EXPECT_NEAR(ff, fill[s], 1e-4) << s;            // the .iv file keeps four decimals
        EXPECT_NEAR(eta, efficiency[s], 1e-4) << s;
    }
    EXPECT_GT(voc[2], voc[0]);   // more acceptors, a larger open-circuit voltage
    // The general recombination items: the bulk recombination of the step's last I-V point in
    // mA/cm2, as the step's own I-V result gives it, the total the sum of its three mechanisms
    // (the shipped cell has no radiative or Auger recombination: those two are 0). With the
    // interface and contact losses it balances the generation against the terminal current:
    // J = Jrec + Jifr + Jminority - Jgen.
    const std::vector<std::vector<double>> lastRows = LastRowOfEachTable(steps, "j_Auger(mA/cm2)");
    ASSERT_EQ(lastRows.size(), 3u);
    const std::size_t general = recorded.find("*** The recorded data ***", recorded.find("General properties: Jrec"));
    ASSERT_NE(general, std::string::npos);
    const std::size_t generalHead = recorded.find("\ni\t", general);
    ASSERT_NE(recorded.find("Jrec [total]", generalHead), std::string::npos);
    std::istringstream generalRows(recorded.substr(recorded.find('\n', generalHead + 1) + 1));
    for (int s = 0; s < 3; ++s) {
        int index = 0;
        double na = 0, total = 0, srh = 0, radiative = 0, auger = 0;
        generalRows >> index >> na >> total >> srh >> radiative >> auger;
        EXPECT_EQ(index, s + 1);
        const std::vector<double>& row = lastRows[s];
        ASSERT_EQ(row.size(), 11u) << s;
        const double ownTotal = row[4], ownSRH = row[8], ownRadiative = row[9], ownAuger = row[10];
        EXPECT_GT(ownTotal, 0.0) << s;
        EXPECT_NEAR(total, ownTotal, 1e-6 * ownTotal) << s;
        EXPECT_NEAR(srh, ownSRH, 1e-6 * ownTotal) << s;
        EXPECT_NEAR(radiative, ownRadiative, 1e-6 * ownTotal) << s;
        EXPECT_NEAR(auger, ownAuger, 1e-6 * ownTotal) << s;
        EXPECT_NEAR(total, srh + radiative + auger, 1e-6 * total) << s;
        const double terminal = row[1], generation = row[3], losses = row[5] + row[6] + row[7];
        EXPECT_NEAR(total + losses - generation, terminal, 1e-4 * generation) << s;
    }
    // The band profile: one column per step, as many values as the step's mesh.
    EXPECT_NE(recorded.find("* Parameter 1:\tCB (eV)"), std::string::npos);
    EXPECT_EQ(recorded.find("Warning: not all the requested data"), std::string::npos);
    // The recorded numbers read back by the script.
    const std::string vars = ReadFile(dir / "results" / "voc.xls");
    EXPECT_NE(vars.find("Voc (V)"), std::string::npos) << vars.substr(0, 600);

    // The last step's recorded band equals that of its device calculated on its own: the definition
    // file with the absorber's acceptors at 1e16 /cm3, the same working point, its band-diagram file.
    std::string definition = ReadFile(dir / "def" / "CdTe_SnO2_CdS_CdTe.def");
    const std::string na = "Na(uniform) :\t 2.000000e+20\t 2.000000e+20\t 2.000000e+20";
    ASSERT_NE(definition.find(na), std::string::npos);
    definition.replace(definition.find(na), na.size(), "Na(uniform) :\t 1.000000e+22\t 1.000000e+22\t 1.000000e+22");
    std::ofstream(dir / "def" / "last_step.def") << definition;
    std::ofstream(dir / "script" / "own.script")
        << "set errorhandling.overwritefile\nload definition last_step.def\n"
           "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
           "action spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
           "action qe.doqe 0\ncalculate\nsave result.eb own.eb\nset quitscript.quitvorna\n";
    const std::string own = "cd '" + (dir / "work").string() + "' && QT_QPA_PLATFORM=offscreen timeout 600 '" +
                            (dir / "vorna").string() + "' own.script > out2.txt 2> err2.txt";
    ASSERT_EQ(std::system(own.c_str()), 0) << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    std::vector<double> ownX, ownEc;
    {
        std::istringstream in(ReadFile(dir / "results" / "own.eb"));
        std::string line;
        while (std::getline(in, line) && line.find("Ec(eV)") == std::string::npos) {
        }
        while (std::getline(in, line)) {
            std::istringstream row(line);
            double i = 0, x = 0, y = 0, ec = 0;
            if (row >> i >> x >> y >> ec) {
                ownX.push_back(x);
                ownEc.push_back(ec);
            }
        }
    }
    ASSERT_GT(ownX.size(), 20u);
    // The recorded mesh and band of the third step (the first mesh table is the band group's).
    const auto column = [&](const std::string& heading) {
        std::vector<double> v;
        std::istringstream in(recorded.substr(recorded.find(heading)));
        std::string line;
        bool inTable = false;
        while (std::getline(in, line)) {
            if (!inTable && line.rfind("1\t", 0) != 0) continue;
            if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) break;
            inTable = true;
            std::istringstream row(line);
            double i = 0, a = 0, b = 0, c = 0;
            row >> i >> a >> b >> c;
            v.push_back(c);
        }
        return v;
    };
    const std::vector<double> recX = column("* The mesh: x(um) *"), recEc = column("* EB: CB *");
    ASSERT_EQ(recX.size(), recEc.size());
    ASSERT_GT(recX.size(), 20u);
    // The meshes are built alike (the adaptive mesh of a run with sweeps may gain a point or two near
    // the front): point by point where they hold the same place; the interfaces are double points with
    // the band offset between them.
    std::size_t compared = 0, points = 0;
    for (std::size_t k = 0; k < recX.size() && k < ownX.size(); ++k) {
        if (k > 0 && recX[k] == 0.0) break;   // below the step's mesh
        ++points;
        if (std::fabs(recX[k] - ownX[k]) > 1e-6) continue;
        EXPECT_NEAR(recEc[k], ownEc[k], 1e-4) << "x = " << recX[k];
        ++compared;
    }
    EXPECT_GT(compared, 9 * points / 10);
    fs::remove_all(dir);
}

}  // namespace
