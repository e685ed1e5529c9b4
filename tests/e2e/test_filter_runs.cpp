// A filter file that covers only part of the spectrum: under the light it is extrapolated past its points
// and said once, naming the file's range and the spectrum's (the run ends with 1); a dark run uses no
// spectrum and says nothing of it (the run ends with 0).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"

namespace {

namespace fs = std::filesystem;

class FilterRuns : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        OwnProgram(dir / "program");
        std::ofstream(dir / "program" / "filter" / "short.ftr") << "Transmission in percent\n300\t90\n2000\t80\n";
        std::ofstream(dir / "program" / "def" / "filtered.def")
            << "back contact\nflatband : 1\n\nlayer\nname : absorber\nd : 2.0e-06 [m]\n"
               "Na(uniform) :\t1e22\t1e22\t0\t0\t0\t1e22\t1e22\t0\t2\t[/m^3]\n\nlayer\nname : window\n"
               "d : 1.0e-07 [m]\nEg :\t3.3\t3.3\t0\t0\t0\t3.3\t3.3\t0\t2\t[eV]\n"
               "Nd(uniform) :\t1.0e24\t1.0e24\t0\t0\t0\t1.0e24\t1.0e24\t0\t2\t[/m^3]\n\n"
               "front contact\nflatband : 1\noptical filter : transmission\nwavelength independent: 0\n"
               "filterfile : short.ftr\n\nworking point\nilluminated from : right\n";
    }
    static std::string Lines(const char* light)
    {
        return std::string("set errorhandling.overwritefile\nload definition filtered.def\n") + light +
               "\naction spectrumfile AM1_5G 1 sun.spe\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
               "action qe.doqe 0\ncalculate\nsave result.eb filtered.eb\n";
    }
};

TEST_F(FilterRuns, ADarkRunSaysNothingOfTheSpectrum)
{
    EXPECT_EQ(run(Lines("action dark")), 0) << log;
    EXPECT_EQ(log, "");
    EXPECT_TRUE(fs::exists(dir / "program" / "results" / "filtered.eb"));
}

TEST_F(FilterRuns, UnderTheLightTheUncoveredWavelengthsAreSaidOnce)
{
    EXPECT_EQ(run(Lines("action light")), 1) << log;
    EXPECT_TRUE(fs::exists(dir / "program" / "results" / "filtered.eb"));
    const std::string said = "cannot be interpolated at the wavelengthvalues from the spectrum";
    const std::size_t at = log.find(said);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
    EXPECT_NE(log.find("short.ftr"), std::string::npos) << log;
    EXPECT_NE(log.find("The file covers 300 to 2000 nm, the spectrum 280 to 4000 nm"), std::string::npos) << log;
}

// A filter file whose wavelengths do not rise cannot serve: a definition loaded by any road (a script's
// `load definition` under the light, the command line, an all-settings file) gives way to the contact's
// filter value, as the check of files does, said once; the calculation runs with that value (half the
// light of the open cell here), never with no light.
TEST_F(FilterRuns, AFileWhoseWavelengthsDoNotRiseGivesWayToTheFilterValue)
{
    std::ofstream(dir / "program" / "filter" / "falls.ftr") << "Transmission in percent\n300\t90\n2000\t80\n1000\t85\n";
    std::string cell = ReadFile(dir / "program" / "def" / "filtered.def");
    cell.replace(cell.find("filterfile : short.ftr"), 22, "filter value : 0.5\nfilterfile : falls.ftr");
    std::ofstream(dir / "program" / "def" / "falls.def") << cell;
    // An all-settings file whose definition section is that cell.
    ASSERT_EQ(run("set errorhandling.overwritefile\nsave setting.allvorna shipped.vorna\n"), 0) << log;
    std::string all = ReadFile(dir / "program" / "def" / "shipped.vorna");
    const std::size_t from = all.find(">> begin of problem definition file");
    const std::size_t to = all.find(">> end of problem definition file");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos) << all;
    const std::size_t body = all.find('\n', from) + 1;
    all.replace(body, to - body, cell);
    std::ofstream(dir / "program" / "def" / "falls.vorna") << all;

    const std::string light = "action light\naction spectrumfile AM1_5G 1 sun.spe\n";
    const std::string calculate = "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.1\naction iv.increment 0.1\n"
                                  "action iv.points 2\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n"
                                  "calculate\nget characteristics.jsc xvalue\nset contactright.optical.off\n"
                                  "calculate\nget characteristics.jsc yvalue\nsave scriptvar falls.xls\n"
                                  "set quitscript.quitvorna\n";
    const struct {
        const char* road;
        const char* definition;   // on the command line, before the script
        std::string lines;
    } roads[] = {
        {"load definition under the light", "", light + "load definition falls.def\n" + calculate},
        {"the command line", "falls.def", light + calculate},
        {"an all-settings file", "", "load allvorna falls.vorna\n" + light + calculate},
    };
    for (const auto& r : roads) {
        SCOPED_TRACE(r.road);
        fs::remove(dir / "program" / "results" / "falls.xls");
        fs::remove(dir / "VORNAErrorLogFile.log");
        const std::string script = write("falls.script", "set errorhandling.overwritefile\n" + r.lines);
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    OwnProgram(dir / "program") + "' " + r.definition + " '" + script +
                                    "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << log;
        const std::string said = "cannot be used (its wavelengths do not rise (1000 at line 4 after 2000)); switched "
                                 "to Filter from value";
        const std::size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(said, at + 1), std::string::npos) << log;
        EXPECT_NE(log.find("falls.ftr"), std::string::npos) << log;
        EXPECT_EQ(log.find("cannot be interpolated"), std::string::npos) << log;
        const std::string values = ReadFile(dir / "program" / "results" / "falls.xls");
        const auto value = [&](const std::string& name) {
            const std::size_t p = values.find(name + "\t");
            return p == std::string::npos ? 0.0 : std::atof(values.c_str() + p + name.size() + 1);
        };
        const double filtered = value("xvalue"), open = value("yvalue");
        ASSERT_GT(open, 10.0) << values;
        // Short-circuit current is linear in the light: half the light, half the current.
        EXPECT_NEAR(filtered / open, 0.5, 2e-3) << values;
    }
}

}  // namespace

namespace {

// A back reflector made by script on a contact without a filter file: its kind and then its value (or the
// other way round) give a reflection filter of that value, switched on, which the saved definition says.
TEST_F(FilterRuns, ABackReflectorIsMadeByScript)
{
    for (const char* order : {"set contactleft.optical.refl\nset contactleft.optical.value 1\n",
                              "set contactleft.optical.value 1\nset contactleft.optical.refl\n"}) {
        SCOPED_TRACE(order);
        fs::remove(dir / "program" / "def" / "reflector.def");
        EXPECT_EQ(run(std::string("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n") + order +
                      "save setting.definition reflector.def\n"),
                  0)
            << log;
        const std::string saved = ReadFile(dir / "program" / "def" / "reflector.def");
        const std::size_t left = saved.find("\nback contact\n");
        ASSERT_NE(left, std::string::npos) << saved;
        const std::string contact = saved.substr(left, saved.find("\nlayer\n", left) - left);
        EXPECT_NE(contact.find("optical filter : reflection"), std::string::npos) << contact;
        EXPECT_NE(contact.find("wavelength independent: 1"), std::string::npos) << contact;
    }
}

}  // namespace
