// What a script asks for is done or said: a calculation that cannot start is in the error log with what
// could not be prepared, every curve a script draws is in its graph, and a list saved, loaded and saved
// again is the list it was.
#include <gtest/gtest.h>

#include <string>

#include "../common/read_file.h"
#include "../common/script_run.h"

namespace {

class SaidNotDropped : public ScriptRunTest {};

const char* const kNoSweeps = "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\n";

// The spectrum is named while it holds points and emptied before the calculation, and a second spectrum
// holds none from the start: the file's own report is given once in the run, so the calculation that
// does not start logs what it could not prepare itself, naming the file.
TEST_F(SaidNotDropped, ACalculationThatCannotStartIsLoggedWithTheFile)
{
    const std::string empty = write("empty.spe", "a spectrum without data lines\nwavelength (nm) power (W/m2)\n");
    const int status = run("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\naction light\n"
                           "action spectrumfile " + empty + "\n" + kNoSweeps + "calculate\n");
    EXPECT_EQ(status, 2) << log;
    const std::size_t at = log.find("The calculation does not start: the illumination or the device could not be prepared.");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("the spectrum: the file " + empty + " gives no light", at), std::string::npos) << log;
    EXPECT_NE(log.find("run.script, line ", at), std::string::npos) << log;
}

// Two curves drawn are two curves of the graph and of the file saved from it.
TEST_F(SaidNotDropped, EveryCurveDrawnIsInTheScriptGraph)
{
    const std::string saved = (dir / "curves.xls").string();
    EXPECT_EQ(run("math fillLinear x 0 1 3\nmath fillLinear y 2 3 3\nmath fillLinear z 4 5 3\nplot draw xy\n"
                  "plot draw xz\nsave result.script " + saved + "\n"),
              0)
        << log;
    const std::string text = ReadFile(saved);
    EXPECT_NE(text.find("\nxvector\tyvector\txvector\tzvector\t\n"), std::string::npos) << text;
}

// A cut-off pair written short above long reads back as written, so the list saved again is equal.
TEST_F(SaidNotDropped, AnActionListSavedLoadedAndSavedAgainIsEqual)
{
    const std::string first = (dir / "first.act").string(), second = (dir / "second.act").string();
    EXPECT_EQ(run("action spectrumcutoff.on\naction spectrumcutoff.shortlambda 900\n"
                  "action spectrumcutoff.longlambda 400\nsave setting.action " + first + "\nload action " + first +
                  "\nsave setting.action " + second + "\n"),
              0)
        << log;
    const std::string a = ReadFile(first), b = ReadFile(second);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a.find("short wavelength cut off :   900.00 nm"), std::string::npos) << a;
    EXPECT_EQ(a, b);
}

}  // namespace
