// A definition file loaded and saved again by a script gives, line for line, the file kept beside
// the tests for it (all but the first two lines: version and date). One shipped cell goes in also
// with changed numerical, N(W), quantum-efficiency and working-point settings, so that every
// setting a file carries passes through the load; a file that does not read, loaded in between,
// changes nothing of what the save writes. VORNA_WRITE_DEVICE_FILES=1 writes the kept files anew
// after a deliberate change of the format.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

// The text below the version and date lines.
std::string Body(const std::string& text)
{
    std::size_t pos = 0;
    for (int line = 0; line < 2 && pos != std::string::npos; ++line) pos = text.find('\n', pos) + 1;
    return pos == std::string::npos ? std::string() : text.substr(pos);
}

class LoadedFiles : public WorkingFolderTest {};

}  // namespace

TEST_F(LoadedFiles, ALoadThenASaveWritesTheKeptFile)
{
    const std::string shipped = std::string(VORNA_SOURCE_DIR) + "/data/def/";
    const fs::path kept = fs::path(VORNA_TEST_DATA) / "problemfile" / "loaded";

    // The shipped CdTe cell with a numerical section before its back contact and another working point.
    std::string changed = ReadFile(shipped + "CdTe_SnO2_CdS_CdTe.def");
    changed.insert(changed.find("\nback contact\n") + 1,
                   "convergence\n\nclamp_psi : 0.3\nrecalculate mesh : 0\nQE calculation mode:  0\n"
                   "incident power :  2.50e+00\nMott-Schottky analysis epsilon of sheet # :  2\n"
                   "Mott-Schottky analysis epsilon of sheet side :  1\nMott-Schottky analysis number of points :  5\n\n");
    changed.erase(changed.find("working point"));
    changed += "working point\n\nilluminated from : left\ninternal Tfront :  7.5000e-01\nSeries resistance :  1\n"
               "Rs [Ohm.m2] :   5.000000e-04\nShunt conductance :  1\nGsh [S/m2] :   1.000000e+01\n"
               "voltage V applied to :  1\ncell reference system :  0\n";
    const std::string broken = write("broken.def", "> another problem\nconvergence\nclamp_psi : 0.9\n"
                                                   "Mott-Schottky analysis number of points : 3\nback contact\n"
                                                   "Fi_m : 4.1\nlayer\nname : other\ninternal Rfront : 0.5\n");
    const struct {
        std::string source;
        std::string keptName;
        bool brokenLoadBetween;
    } cases[] = {
        {shipped + "CIGS_ZnO_CdS_CIGS.def", "CIGS_ZnO_CdS_CIGS.def", false},
        {shipped + "CdTe_SnO2_CdS_CdTe.def", "CdTe_SnO2_CdS_CdTe.def", true},
        {std::string(VORNA_TEST_DATA) + "/def/si_one_sided_junction.def", "si_one_sided_junction.def", false},
        {write("CdTe_with_settings.def", changed), "CdTe_with_settings.def", true},
    };
    std::string lines = "set errorhandling.overwritefile\n";
    for (const auto& c : cases) {
        lines += "load definition " + c.source + "\n";
        if (c.brokenLoadBetween) lines += "load definition " + broken + "\n";
        lines += "save setting.definition ./saved_" + c.keptName + "\n";
    }
    const std::string script = write("run.script", lines + "set quitscript.quitvorna\n");
    const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                OwnProgram(dir / "program") + "' '" + script + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    // The broken file is refused: the run ends with 1, and says so once for each time it was named.
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string log = ReadFile(dir / "VORNAErrorLogFile.log");
    std::size_t refusals = 0;
    for (std::size_t at = log.find("The def-file is empty or incomplete."); at != std::string::npos;
         at = log.find("The def-file is empty or incomplete.", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2u) << log;

    for (const auto& c : cases) {
        SCOPED_TRACE(c.keptName);
        const fs::path saved = dir / ("saved_" + c.keptName);
        if (std::getenv("VORNA_WRITE_DEVICE_FILES"))
            fs::copy_file(saved, kept / c.keptName, fs::copy_options::overwrite_existing);
        const std::string body = Body(ReadFile(saved));
        EXPECT_FALSE(body.empty());
        EXPECT_TRUE(body == Body(ReadFile(kept / c.keptName)));
    }
}
