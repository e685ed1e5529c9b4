// Batches run by the built program on the shipped CdTe cell, from a script without a window, checked
// against physics: a thicker absorber collects more of its generation current and never more than
// it; the open-circuit voltage falls with temperature as the diode law says; every step has its own
// results element with the batch lines of its own values.
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../common/read_file.h"

namespace fs = std::filesystem;

namespace {

// One results element of an I-V file: its head and table up to the next head.
struct Block {
    std::string text;
    double After(const std::string& key) const
    {
        const std::size_t k = text.find(key);
        if (k == std::string::npos) return std::nan("");
        return std::strtod(text.c_str() + k + key.size(), nullptr);
    }
    // Column c of the first row of the I-V table (at the sweep's first voltage).
    double FirstRow(int c) const
    {
        const std::size_t head = text.find("j_Auger(mA/cm2)");
        if (head == std::string::npos) return std::nan("");
        std::istringstream row(text.substr(text.find('\n', head) + 1));
        double v = std::nan("");
        for (int i = 0; i <= c; ++i) row >> v;
        return v;
    }
};

std::vector<Block> Blocks(const std::string& file)
{
    std::vector<Block> blocks;
    std::size_t at = file.find("Batch simulation #");
    while (at != std::string::npos) {
        const std::size_t next = file.find("Batch simulation #", at + 1);
        blocks.push_back({file.substr(at, next == std::string::npos ? std::string::npos : next - at)});
        at = next;
    }
    return blocks;
}

class BatchRun : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("vorna_batch_run_" + std::to_string(::getpid()) + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        fs::create_directories(dir / "bdf");
        const fs::path build = VORNA_BINARY_DIR;
        const fs::path source = VORNA_SOURCE_DIR;
        fs::copy_file(build / "vorna", dir / "vorna");
        fs::copy_file(build / "vorna.panels", dir / "vorna.panels");
        fs::copy_file(build / "scriptdescription3303.txt", dir / "scriptdescription3303.txt");
        for (const char* sub : {"def", "spectrum"}) fs::copy(source / "data" / sub, dir / sub, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the CdTe cell with an I-V sweep over the batch of the settings file; `after` follows the
    // sweep settings, `calculation` the loading of the batch.
    int Run(const std::string& settings, const std::string& sweep = "action iv.stopV 1.0\naction iv.increment 0.02\n",
            const std::string& after = "", const std::string& calculation = "calculate batch\n")
    {
        std::ofstream(dir / "bdf" / "batch.sbf") << settings;
        fs::create_directories(dir / "script");
        std::ofstream(dir / "script" / "run.script")
            << "set errorhandling.overwritefile\n"
               "load definition CdTe_SnO2_CdS_CdTe.def\n"
               "action workingpoint.temperature 300\naction workingpoint.voltage 0\naction light\n"
               "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\naction intensity.ND 0\n"
               "action illumination.fromright\naction iv.doiv 1\naction iv.startV 0\n"
            << sweep
            << "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
            << after << "load batch batch.sbf\n"
            << calculation << "save result.iv batch.iv\nsave setting.batch again.sbf\n"
               "set quitscript.quitvorna\n";
        const std::string command = "cd '" + (dir / "work").string() + "' && QT_QPA_PLATFORM=offscreen timeout 600 '" +
                                    (dir / "vorna").string() + "' run.script > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadFile(dir / "work" / "VORNAErrorLogFile.log"); }
};

std::string Row(const std::string& l1, const std::string& l2, double start, double stop, int steps, int log)
{
    std::ostringstream s;
    s << "Batch parameter 0 :\n\nLabel 1 : " << l1 << "\nLabel 2 : " << l2 << "\nLabel 3 : nihil\nLabel 4 : nihil\n"
      << "simultaneous :  0\nvalues from a list :  0\nlogarithmic variation : " << log << "\nstartvalue : " << start
      << "\nstopvalue : " << stop << "\nnumber of steps : " << steps << "\n";
    return s.str();
}

TEST_F(BatchRun, ThickerAbsorberCollectsMoreOfItsGenerationCurrent)
{
    ASSERT_EQ(Run(Row("layer 1", "thickness", 0.25, 4.0, 5, 1)), 0) << ReadFile(dir / "work" / "err.txt");
    const std::vector<Block> steps = Blocks(ReadFile(dir / "results" / "batch.iv"));
    ASSERT_EQ(steps.size(), 5u) << Log();
    double previousJsc = 0, previousIdeal = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Block& b = steps[i];
        const double d = b.After("thickness[\xB5m]:\t");
        EXPECT_NEAR(d, 0.25 * std::pow(16.0, i / 4.0), 1e-3 * d) << i;   // the step's own value in its head
        EXPECT_NE(b.text.find("step\t" + std::to_string(i + 1) + "\tof\t5"), std::string::npos) << b.text.substr(0, 400);
        const double jsc = std::fabs(b.After("Jsc =\t"));
        // The generation current: the total generation of the first row (0 V).
        const double ideal = std::fabs(b.FirstRow(3));
        ASSERT_TRUE(std::isfinite(jsc) && std::isfinite(ideal)) << b.text.substr(0, 2000);
        // Collection never exceeds generation; both grow with the absorber.
        EXPECT_LE(jsc, ideal * 1.001) << i;
        EXPECT_GT(jsc, previousJsc) << i;
        EXPECT_GE(ideal, previousIdeal) << i;
        previousJsc = jsc;
        previousIdeal = ideal;
        if (i == steps.size() - 1) {
            EXPECT_GT(jsc / ideal, 0.9);
        }
        if (i == 0) {
            EXPECT_LT(jsc / std::fabs(steps.back().FirstRow(3)), 0.9);
        }
    }
    // The settings written back hold the same row.
    const std::string again = ReadFile(dir / "bdf" / "again.sbf");
    EXPECT_NE(again.find("Label 1 : layer 1\nLabel 2 : thickness\n"), std::string::npos) << again;
}

// A script whose batch brings a thickness below 0: the value is refused, its step is left out with a
// report, the other step is calculated, and the run ends with the status of refused input.
TEST_F(BatchRun, RefusedValueLeavesItsStepOutAndFailsTheRun)
{
    EXPECT_EQ(Run(Row("layer 1", "thickness", -1.0, 2.0, 2, 0)), 1) << ReadFile(dir / "work" / "err.txt");
    const std::vector<Block> steps = Blocks(ReadFile(dir / "results" / "batch.iv"));
    ASSERT_EQ(steps.size(), 1u) << Log();
    EXPECT_NEAR(steps[0].After("thickness[\xB5m]:\t"), 2.0, 1e-6);
    const std::string log = Log();
    EXPECT_NE(log.find("thickness: -1 lies outside its range (1e-100 to 1e100 um)"), std::string::npos) << log;
    EXPECT_NE(log.find("are not calculated"), std::string::npos) << log;
}

// Voc(T) of a diode whose saturation current goes as T^3 exp(-Eg/kT): dVoc/dT = (Voc - Eg/q)/T - 3k/q.
TEST_F(BatchRun, OpenCircuitVoltageFallsWithTemperatureAsTheDiodeLawSays)
{
    ASSERT_EQ(Run(Row("T", "nihil", 290, 330, 5, 0), "action iv.stopV 1.0\naction iv.increment 0.01\n"), 0)
        << ReadFile(dir / "work" / "err.txt");
    const std::vector<Block> steps = Blocks(ReadFile(dir / "results" / "batch.iv"));
    ASSERT_EQ(steps.size(), 5u) << Log();
    std::vector<double> T, V;
    for (const Block& b : steps) {
        T.push_back(b.After("temperature [K]:\t"));
        V.push_back(b.After("Voc =\t"));
    }
    const double slope = (V[4] - V[0]) / (T[4] - T[0]);
    const double k = 8.617333e-5, Eg = 1.5;
    const double expected = (V[2] - Eg) / T[2] - 3 * k;
    EXPECT_NEAR(T[2], 310, 1e-6);
    EXPECT_LT(slope, 0);
    EXPECT_NEAR(slope, expected, 0.25 * std::fabs(expected)) << "Voc " << V[0] << " .. " << V[4];
    std::printf("dVoc/dT = %.3f mV/K, diode law %.3f mV/K\n", slope * 1e3, expected * 1e3);
}

TEST_F(BatchRun, NestedRowsGiveEveryStepBothLines)
{
    std::string two = Row("layer 1", "ND", 0, 0, 2, 0);
    two = Row("layer 1", "NA", 1e14, 1e15, 2, 1) + "\n" + Row("T", "nihil", 295, 305, 2, 0);
    two.replace(two.find("Batch parameter 0", 10), 17, "Batch parameter 1");
    ASSERT_EQ(Run(two, "action iv.stopV 0.9\naction iv.increment 0.05\n"), 0) << ReadFile(dir / "work" / "err.txt");
    const std::vector<Block> steps = Blocks(ReadFile(dir / "results" / "batch.iv"));
    ASSERT_EQ(steps.size(), 4u) << Log();
    const double na[] = {1e14, 1e14, 1e15, 1e15}, t[] = {295, 305, 295, 305};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(steps[i].After("shallow acceptor density[1/cm\xB3]:\t"), na[i], 1e-3 * na[i]) << i;
        EXPECT_NEAR(steps[i].After("temperature [K]:\t"), t[i], 1e-6) << i;
    }
    // More acceptors in the absorber: a higher open-circuit voltage.
    EXPECT_GT(steps[2].After("Voc =\t"), steps[0].After("Voc =\t"));
}

// A list row of the settings file: file names or numbers.
std::string ListRow(const std::string& l1, const std::string& l2, const std::string& l4,
                    const std::vector<std::string>& entries, bool names)
{
    std::ostringstream s;
    s << "Batch parameter 0 :\n\nLabel 1 : " << l1 << "\nLabel 2 : " << l2 << "\nLabel 3 : nihil\nLabel 4 : " << l4
      << "\nsimultaneous :  0\nvalues from a list :  1\nlogarithmic variation :  0\nvalues are file names : "
      << (names ? 1 : 0) << "\n"
      << (names ? "number of file names : " : "number of parameters : ") << entries.size() << "\n"
      << (names ? "list of filenames saved :  0\n" : "list of parameters saved :  0\n");
    for (std::size_t k = 0; k < entries.size(); ++k)
        s << (names ? "file " : "parameter ") << k << (names ? ":" : ": ") << entries[k] << "\n";
    return s.str();
}

// A batch over material files for the absorber: a file refused for a value (a negative band gap),
// an empty file, one of random bytes and a missing one each leave their step out, reported by the
// file's name, and the run ends with the status of refused input. Only the readable materials
// are calculated, each under its own name, and the smaller band gap absorbs more of the light.
TEST_F(BatchRun, MaterialFilesThatCannotBeReadLeaveTheirStepsOut)
{
    fs::create_directories(dir / "materials");
    const auto material = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / "materials" / name, std::ios::binary) << text;
    };
    const auto band = [](const char* name, const char* eg) {
        return std::string("material name : ") + name + "\nEg :\t" + eg + "\t" + eg + "\t" + eg + "\t1\t1\t" + eg +
               "\t" + eg + "\t0\t2\t[eV]\n";
    };
    material("wide.material", band("wide", "1.50"));
    material("narrow.material", band("narrow", "1.40"));
    material("refused.material", band("refused", "-1.5"));
    material("empty.material", "");
    std::string noise;
    unsigned state = 12345;
    for (int i = 0; i < 4000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 23);
    }
    material("random.material", noise);
    const std::vector<std::string> bad = {"refused.material", "empty.material", "random.material", "missing.material"};
    std::vector<std::string> files = {"wide.material"};
    files.insert(files.end(), bad.begin(), bad.end());
    files.push_back("narrow.material");
    EXPECT_EQ(Run(ListRow("layer 1", "material file", "pure A material", files, true),
                  "action iv.stopV 0.9\naction iv.increment 0.1\n"),
              1)
        << Log();
    const std::vector<Block> steps = Blocks(ReadFile(dir / "results" / "batch.iv"));
    ASSERT_EQ(steps.size(), 2u) << Log();
    EXPECT_NE(steps[0].text.find("wide.material"), std::string::npos);
    EXPECT_NE(steps[1].text.find("narrow.material"), std::string::npos);
    for (const Block& b : steps)
        for (const std::string& name : bad) EXPECT_EQ(b.text.find(name), std::string::npos) << name;
    EXPECT_GT(std::fabs(steps[1].After("Jsc =\t")), std::fabs(steps[0].After("Jsc =\t")));
    const std::string log = Log();
    for (const std::string& name : bad)
        EXPECT_NE(log.find("the steps with the value " + name + " are not calculated"), std::string::npos) << name;
}

// A step whose calculation fails ends the run with 2, whatever the steps around it did, and the
// report names the step: a temperature at which the cell cannot be solved, a spectrum file that is
// not there, and a working-point voltage whose solution is beyond reach (its C-f sweep missing).
TEST_F(BatchRun, FailedStepsEndTheRunWithTwoAndAreNamed)
{
    const std::string cf = "action cf.docf 1\naction cf.startf 1e3\naction cf.stopf 1e5\naction cf.totalpoints 3\n";
    const struct {
        const char* what;
        std::string settings;
        std::string after;
        std::size_t blocks;
        const char* failed;
    } cases[] = {
        {"3 K", ListRow("T", "nihil", "nihil", {"300", "3", "310"}, false), "", 2, "Batch step 2 of 3 failed"},
        {"missing spectrum",
         ListRow("illumination", "spectrum file", "nihil", {"AM1_5G 1 sun.spe", "missing.spe"}, true), "", 1,
         "Batch step 2 of 2 failed"},
        {"40 V", ListRow("V", "nihil", "nihil", {"0", "40"}, false), cf, 1, "Batch step 2 of 2 failed"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.settings, "action iv.stopV 0.9\naction iv.increment 0.1\n", c.after), 2) << c.what << Log();
        EXPECT_EQ(Blocks(ReadFile(dir / "results" / "batch.iv")).size(), c.blocks) << c.what;
        EXPECT_NE(Log().find(c.failed), std::string::npos) << c.what << Log();
    }
}

// A recording whose middle step fails: the run ends with 2, the record names the failed step, and
// the rows of the steps after it keep their own numbers and values.
TEST_F(BatchRun, ARecordingSaysWhichStepFailed)
{
    std::ofstream(dir / "bdf" / "items.srf")
        << "Recorder parameter 0 :\nrecorder type :cell characterisctics\nrecorder property :open circuit voltage\n";
    EXPECT_EQ(Run(ListRow("T", "nihil", "nihil", {"300", "3", "310"}, false),
                  "action iv.stopV 1.0\naction iv.increment 0.05\n", "load record items.srf\n",
                  "calculate record\nsave result.record recorded.txt\n"),
              2)
        << Log();
    const std::string recorded = ReadFile(dir / "results" / "recorded.txt");
    EXPECT_NE(recorded.find("step 2 of 3 failed:"), std::string::npos) << recorded;
    const std::size_t table = recorded.find("\ni\t", recorded.find("*** The recorded data ***"));
    ASSERT_NE(table, std::string::npos) << recorded;
    std::istringstream rows(recorded.substr(recorded.find('\n', table + 1) + 1));
    for (const double T : {300.0, 310.0}) {
        int index = 0;
        double t = 0, voc = 0;
        rows >> index >> t >> voc;
        EXPECT_EQ(index, T == 300.0 ? 1 : 3);
        EXPECT_NEAR(t, T, 1e-6);
        EXPECT_GT(voc, 0.5);
    }
}

}  // namespace
