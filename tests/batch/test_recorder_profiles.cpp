// Profiles a recording keeps at every step, read back from the recorder's result file of a run of the
// built program: the cell definition gives back the device as it was entered (the doping of each
// step, the 300 K densities of states and mobilities whatever the temperature of the calculation, the
// total density of a distributed defect), the two occupations of a defect level add up to one, and
// the recorded ac total current is the same through the whole device.
#include <unistd.h>

#include <algorithm>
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

// The table under a heading of a recorder profile file: one row per mesh point, one column per step.
std::vector<std::vector<double>> TableAfter(const std::string& text, const std::string& heading)
{
    std::vector<std::vector<double>> rows;
    const std::size_t at = text.find(heading);
    if (at == std::string::npos) return rows;
    std::istringstream in(text.substr(at));
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (!inTable && line.rfind("1\t", 0) != 0) continue;
        if (line.empty() || line[0] < '0' || line[0] > '9') break;
        inTable = true;
        std::istringstream cells(line);
        double index = 0;
        cells >> index;
        std::vector<double> row;
        std::string cell;
        while (cells >> cell) row.push_back(cell == "NaN" ? std::nan("") : std::strtod(cell.c_str(), nullptr));
        rows.push_back(row);
    }
    return rows;
}

class RecordedProfiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("vorna_recorded_profiles_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        for (const char* sub : {"work", "bdf", "script"}) fs::create_directories(dir / sub);
        fs::copy_file(fs::path(VORNA_BINARY_DIR) / "vorna", dir / "vorna");
        fs::copy_file(fs::path(VORNA_BINARY_DIR) / "vorna.panels", dir / "vorna.panels");
        fs::copy_file(fs::path(VORNA_BINARY_DIR) / "scriptdescription3303.txt", dir / "scriptdescription3303.txt");
        for (const char* sub : {"def", "spectrum"})
            fs::copy(fs::path(VORNA_SOURCE_DIR) / "data" / sub, dir / sub, fs::copy_options::recursive);
    }
    void TearDown() override { fs::remove_all(dir); }
};

TEST_F(RecordedProfiles, CellDefinitionOccupationsAndAcCurrentsFollowThePhysics)
{
    std::ofstream(dir / "bdf" / "doping.sbf")
        << "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
           "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 2\n";
    // Items in this order: NA, NC, electron mobility, defect 1 over all layers, defect 1 of the
    // second layer only, electron and hole occupation of the absorber's defect.
    std::ofstream(dir / "bdf" / "profiles.srf")
        << "Recorder parameter 0 :\nrecorder type :cell definition\nrecorder property :shallow acceptor doping\n"
           "Recorder parameter 1 :\nrecorder type :cell definition\nrecorder property :NC\n"
           "Recorder parameter 2 :\nrecorder type :cell definition\nrecorder property :electron mobility\n"
           "Recorder parameter 3 :\nrecorder type :cell definition\nrecorder property :defect density\n"
           "recorder layer : 24\nrecorder defect : 0\n"
           "Recorder parameter 4 :\nrecorder type :cell definition\nrecorder property :defect density\n"
           "recorder layer : 1\nrecorder defect : 0\n"
           "Recorder parameter 5 :\nrecorder type :occupation of defects\n"
           "recorder property :occupation probability with electrons\nrecorder layer : 0\nrecorder defect : 0\n"
           "recorder level : 0\n"
           "Recorder parameter 6 :\nrecorder type :occupation of defects\n"
           "recorder property :occupation probability with holes\nrecorder layer : 0\nrecorder defect : 0\n"
           "recorder level : 0\n"
           "Recorder parameter 7 :\nrecorder type :ac functions\nrecorder property :total ac current\n"
           "recorder ac property :imaginary part of ac property\n"
           "Recorder parameter 8 :\nrecorder type :ac functions\nrecorder property :ac displacement current\n"
           "recorder ac property :imaginary part of ac property\n";
    // Away from 300 K, so that densities of states and mobilities in the calculation differ from those
    // entered.
    std::ofstream(dir / "script" / "rec.script")
        << "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
           "action workingpoint.temperature 250\naction workingpoint.voltage 0.3\naction light\n"
           "action spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
           "action qe.doqe 0\nload batch doping.sbf\nload record profiles.srf\ncalculate record\n"
           "save result.record recorded.txt\nset quitscript.quitvorna\n";
    const std::string command = "cd '" + (dir / "work").string() + "' && QT_QPA_PLATFORM=offscreen timeout 600 '" +
                                (dir / "vorna").string() + "' rec.script > out.txt 2> err.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(dir / "work" / "err.txt")
                                                << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    const std::string recorded = ReadFile(dir / "results" / "recorded.txt");
    ASSERT_FALSE(recorded.empty()) << ReadFile(dir / "work" / "VORNAErrorLogFile.log");
    EXPECT_EQ(recorded.find("Warning: not all the requested data"), std::string::npos);

    // Each type writes its own mesh table first; both tables hold the same mesh.
    const std::vector<std::vector<double>> x = TableAfter(recorded, "* The mesh: x(um) *");
    ASSERT_GT(x.size(), 20u);
    ASSERT_EQ(x[0].size(), 2u);
    // Each item's table is found by its full text.
    const auto table = [&](const std::string& item) { return TableAfter(recorded, "* " + item + " *\n"); };
    const auto na = table("Cell definition: NA"), nc = table("Cell definition: NC"),
               mu = table("Cell definition: electron mobility"),
               ntAll = table("Cell definition: Nt - all layers - defect 1"),
               ntSecond = table("Cell definition: Nt - CdS - defect 1"),
               fe = table("Occupation: f_t(electrons) - CdTe - defect 1 - level 1"),
               fh = table("Occupation: f_t(holes) - CdTe - defect 1 - level 1");
    for (const auto* t : {&na, &nc, &mu, &ntAll, &ntSecond, &fe, &fh}) ASSERT_EQ(t->size(), x.size());

    // The absorber is the first layer, 4 um thick, from x = 0; the points at 4 um are the interface.
    const double steps[2] = {1e14, 1e16};
    int absorberPoints = 0, otherPoints = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        for (int s = 0; s < 2; ++s) {
            if (i > 0 && x[i][s] == 0.0) continue;   // below a step's mesh (steps may differ in points)
            if (x[i][s] > 4.0 + 1e-6) {
                ++otherPoints;
                EXPECT_EQ(fe[i][s], 0.0) << i;   // the absorber's defect has no occupation elsewhere
                EXPECT_EQ(fh[i][s], 0.0) << i;
                continue;
            }
            if (x[i][s] > 4.0 - 1e-6) continue;
            ++absorberPoints;
            EXPECT_NEAR(na[i][s], steps[s], 1e-6 * steps[s]) << i << " " << s;
            EXPECT_NEAR(nc[i][s], 8e17, 1e-6 * 8e17) << i;      // entered 8e23 m^-3
            EXPECT_NEAR(mu[i][s], 320.0, 1e-6 * 320.0) << i;    // entered 3.2e-2 m^2/Vs
            EXPECT_NEAR(ntAll[i][s], 2e14, 1e-3 * 2e14) << i;   // total density of the gaussian defect
            EXPECT_EQ(ntSecond[i][s], 0.0) << i;                // an item of another layer
            EXPECT_GE(fe[i][s], 0.0);
            EXPECT_LE(fe[i][s], 1.0);
            EXPECT_NEAR(fe[i][s] + fh[i][s], 1.0, 1e-7) << i;
        }
    EXPECT_GT(absorberPoints, 10);
    EXPECT_GT(otherPoints, 10);

    // The ac profiles of each step's small-signal point at the working-point frequency: the total
    // (capacitive) current is the same through the whole device, while its displacement part is not.
    const auto j = table("AC: j - im"), displacement = table("AC: jdispl - im");
    ASSERT_EQ(j.size(), x.size());
    ASSERT_EQ(displacement.size(), x.size());
    for (int s = 0; s < 2; ++s) {
        const double total = j[0][s];
        ASSERT_NE(total, 0.0) << s;
        double least = displacement[0][s], most = displacement[0][s];
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (i > 0 && x[i][s] == 0.0) continue;
            EXPECT_NEAR(j[i][s], total, 1e-5 * std::fabs(total)) << i << " " << s;
            least = std::min(least, displacement[i][s]);
            most = std::max(most, displacement[i][s]);
        }
        EXPECT_GT(most - least, 0.1 * std::fabs(total)) << s;
    }
}

}  // namespace
