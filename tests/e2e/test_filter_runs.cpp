// A filter file that covers only part of the spectrum: under the light it is extrapolated past its points
// and said once, naming the file's range and the spectrum's (the run ends with 1); a dark run uses no
// spectrum and says nothing of it (the run ends with 0).
#include <gtest/gtest.h>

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

}  // namespace
