// VORNA - one-dimensional thin-film device simulator
// A CdTe cell (CdTe 8 um at 1e16 cm-3, CdS 60 nm, SnO2 400 nm) swept far into reverse by the
// program, headless: its dark I-V from 0 to -15 V in 0.5 V steps, its lit I-V from 0.8 V to -15 V in
// 0.2 V steps and its C-V from 0 to -15 V in 1 V steps run to the end (exit 0). Near -15 V the
// potential of the SnO2 layer stands some 620 kT/q above the back contact, where the hole rows'
// factor e^psi / p_coef is beyond the largest double; formed plainly its products with the rates
// lost those rows, and only the last point of each sweep failed (exit 2). Each row is that of the
// same sweep at terminations of 1e-7 kT: the states reached are the device's to the loops'
// resolution. (The currents against a fine mesh kept fixed are judged in the solver's tests: a
// definition file cannot ask for such a mesh.)
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

const std::string kCell = std::string(VORNA_TEST_DATA) + "/def/reverse_cdte.def";

// Agreement with tight terminations, of the largest value in size of the sweep.
constexpr double kSame = 1e-4;

// A sweep of the script: what it computes and saves, and the rows it must give.
struct Sweep {
    const char* name;
    const char* actions;   // the sweep's script lines
    const char* save;      // the result kind saved ("iv" or "cv")
    double first, last;    // V
    int points;
};

const Sweep kSweeps[] = {
    {"dark", "action dark\naction cv.docv 0\naction iv.doiv 1\naction iv.startV 0\naction iv.stopV -15\n"
             "action iv.points 31\n",
     "iv", 0.0, -15.0, 31},
    {"lit", "action light\naction cv.docv 0\naction iv.doiv 1\naction iv.startV 0.8\naction iv.stopV -15\n"
            "action iv.points 80\n",
     "iv", 0.8, -15.0, 80},
    {"cv", "action dark\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\naction cv.stopV -15\n"
           "action cv.points 16\n",
     "cv", 0.0, -15.0, 16},
};

struct Row {
    double v = 0.0, value = 0.0;   // V, and jtot (mA/cm2) or C (nF/cm2)
};

struct SweepRun {
    int status = -1;
    std::vector<Row> rows;
    std::string log;
};

// The first two columns of the table under the "v(V)" title of a result, sorted by voltage.
std::vector<Row> Table(const std::string& text)
{
    std::istringstream in(text);
    std::vector<Row> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.find("v(V)") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        std::istringstream fields(line);
        Row r;
        if (fields >> r.v >> r.value) rows.push_back(r);
        else if (!rows.empty()) break;
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.v < b.v; });
    return rows;
}

// The cell text, with the terminations of the three loops at 1e-7 kT where asked.
std::string Cell(bool tight)
{
    std::string text = ReadFile(kCell);
    if (!tight) return text;
    for (const char* q : {"psi", "Fn", "Fp"}) {
        const std::string key = std::string("\ntermination_") + q + " :";
        const std::size_t at = text.find(key);
        if (at == std::string::npos) {
            ADD_FAILURE() << key;
            continue;
        }
        const std::size_t end = text.find('\n', at + 1);
        text.replace(at + 1, end - at - 1, key.substr(1) + "  1.00e-07 units kT");
    }
    return text;
}

}  // namespace

class FarReverseSweeps : public WorkingFolderTest {
protected:
    // The sweep s of the cell, tight or not, in the folder `name`.
    SweepRun Calculate(const std::string& program, const Sweep& s, bool tight, int kelvin = 300) const
    {
        const std::string name =
            std::string(s.name) + (tight ? "_tight" : "_given") + (kelvin != 300 ? std::to_string(kelvin) : "");
        const fs::path folder = dir / name;
        fs::create_directories(folder);
        const fs::path def = dir / "program" / "def" / (name + ".def"), script = folder / "run.script";
        std::ofstream(def) << Cell(tight);
        std::ofstream(script) << "set errorhandling.overwritefile\nload definition " << name << ".def"
                              << "\naction workingpoint.temperature " << kelvin << "\naction workingpoint.voltage 0\n"
                                 "action spectrumfile AM1_5G 1 sun.spe\naction spectrumcutoff.off\n"
                                 "action intensity.ND 0\naction illumination.fromright\n"
                                 "action workingpoint.frequency 1e5\naction cf.docf 0\naction qe.doqe 0\n"
                              << s.actions << "calculate\nsave result." << s.save << " " << name << "." << s.save
                              << "\nset quitscript.quitvorna\n";
        SweepRun r;
        r.status = RunProgramIn(folder, program, script);
        r.log = ReadFile(folder / "VORNAErrorLogFile.log");
        r.rows = Table(ReadFile(dir / "program" / "results" / (name + "." + s.save)));
        return r;
    }
};

TEST_F(FarReverseSweeps, OfACdTeCellTo15VoltsReverseRunWholeAndAreResolved)
{
    const std::string program = OwnProgram(dir / "program");
    std::vector<std::future<SweepRun>> runs;
    for (const Sweep& s : kSweeps)
        for (const bool tight : {false, true})
            runs.push_back(std::async(std::launch::async, [&, tight] { return Calculate(program, s, tight); }));
    for (std::size_t k = 0; k < std::size(kSweeps); ++k) {
        const Sweep& s = kSweeps[k];
        SCOPED_TRACE(s.name);
        const SweepRun given = runs[2 * k].get(), tight = runs[2 * k + 1].get();
        ASSERT_EQ(given.status, 0) << given.log;
        ASSERT_EQ(int(given.rows.size()), s.points) << given.log;
        const double step = (s.last - s.first) / (s.points - 1);
        for (int i = 0; i < s.points; ++i) EXPECT_NEAR(given.rows[i].v, s.last - step * i, 1e-9);
        ASSERT_EQ(tight.status, 0) << tight.log;
        ASSERT_EQ(tight.rows.size(), given.rows.size()) << tight.log;
        double largest = 0.0;
        for (const Row& r : tight.rows) largest = std::max(largest, std::fabs(r.value));
        for (std::size_t i = 0; i < given.rows.size(); ++i) {
            ASSERT_NEAR(given.rows[i].v, tight.rows[i].v, 1e-9);
            EXPECT_TRUE(std::isfinite(given.rows[i].value));
            EXPECT_NEAR(given.rows[i].value, tight.rows[i].value, kSame * largest) << "at " << given.rows[i].v << " V";
        }
    }
}

// Below room temperature the same C-V runs whole in the dark at 290 K. Lit, the holes that the light
// makes in the SnO2 window (3.6 eV) have a quasi-Fermi level some 3 eV from the back contact's beside
// the 15 V: 718 kT at 290 K, where e^-phi_p, the variable that holds them, is beyond the largest double.
// Such a sweep stops where its states leave the range and says so (which carrier, where, how far);
// it never hands on values that are not numbers, and every row it gives is a number.
TEST_F(FarReverseSweeps, BelowRoomTemperatureRunWholeOrSayWhichCarrierLeavesTheRange)
{
    const std::string program = OwnProgram(dir / "program");
    const Sweep lit = {"cv_lit", "action light\naction iv.doiv 0\naction cv.docv 1\naction cv.startV 0\n"
                                 "action cv.stopV -15\naction cv.points 16\n",
                       "cv", 0.0, -15.0, 16};
    auto dark = std::async(std::launch::async, [&] { return Calculate(program, kSweeps[2], false, 290); });
    auto litRun = std::async(std::launch::async, [&] { return Calculate(program, lit, false, 290); });
    const SweepRun d = dark.get(), l = litRun.get();
    EXPECT_EQ(d.status, 0) << d.log;
    EXPECT_EQ(int(d.rows.size()), kSweeps[2].points) << d.log;
    for (const SweepRun* r : {&d, &l}) {
        EXPECT_EQ(r->log.find("not numbers"), std::string::npos) << r->log;
        for (const Row& row : r->rows) EXPECT_TRUE(std::isfinite(row.value)) << row.v;
    }
    if (l.status != 0) {
        EXPECT_EQ(l.status, 2) << l.log;
        EXPECT_NE(l.log.find("The hole quasi-Fermi level at x = "), std::string::npos) << l.log;
        EXPECT_NE(l.log.find("(layer 3)"), std::string::npos) << l.log;
        EXPECT_GE(int(l.rows.size()), lit.points - 2) << l.log;
    }
}
