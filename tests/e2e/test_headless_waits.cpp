// A run without a user never waits: the built program, headless in a program folder of its own, meets a
// check of files with files missing or a script's variable display, reports them in the error log and
// ends. Each run has a time limit, so that a wait for nobody fails the test instead of hanging it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/read_file.h"

namespace fs = std::filesystem;

namespace {

// The program folder as laid beside the build, copied, with a working folder inside it.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& name)
        : dir_(fs::temp_directory_path() / ("vorna_headless_" + std::to_string(::getpid()) + "_" + name))
    {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "work");
        const fs::path build = VORNA_BINARY_DIR;
        fs::copy_file(build / "vorna", dir_ / "vorna");
        fs::copy_file(build / "vorna.panels", dir_ / "vorna.panels");
        for (const char* sub : {"def", "spectrum", "script"})
            fs::copy(build / sub, dir_ / sub, fs::copy_options::recursive);
        // The script language description: without it the start reports an error.
        for (const auto& entry : fs::directory_iterator(build))
            if (entry.path().filename().string().rfind("scriptdescription", 0) == 0)
                fs::copy_file(entry.path(), dir_ / entry.path().filename());
    }
    ~ProgramFolder() { fs::remove_all(dir_); }

    void Write(const std::string& relative, const std::string& text) const
    {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }
    fs::path Path(const std::string& relative) const { return dir_ / relative; }
    std::string Log() const { return ReadFile(dir_ / "work" / "VORNAErrorLogFile.log"); }

    // Runs the program in the working folder; false when the time limit ended it. With platform empty
    // no Qt platform and no display is named at all.
    bool RunEnds(const std::string& arguments, const std::string& platform = "offscreen") const
    {
        return ExitOf(arguments, platform) >= 0;
    }
    // The run's exit status; -1 when the time limit ended it.
    int ExitOf(const std::string& arguments, const std::string& platform = "offscreen") const
    {
        const std::string environment =
            platform.empty() ? "env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "
                             : "env QT_QPA_PLATFORM=" + platform + " ";
        const std::string command = "cd '" + (dir_ / "work").string() + "' && " + environment +
                                    "timeout -k 5 60 '" + (dir_ / "vorna").string() + "' " + arguments +
                                    " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        if (!WIFEXITED(status) || WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137) return -1;
        return WEXITSTATUS(status);
    }

private:
    fs::path dir_;
};

const char* const kSaveActionList = "load definition CdTe_SnO2_CdS_CdTe.def\nsave setting.action own.act\n";

// The initial working point's spectrum as the program saved it in the action list.
std::string SavedInitialSpectrum(const ProgramFolder& folder)
{
    const std::string key = "Secondworkpoint spectrum file :";
    std::istringstream lines(ReadFile(folder.Path("def/own.act")));
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return "(no line)";
}

}  // namespace

TEST(HeadlessRun, AnActionListSavedAfterTheShippedExampleLoadsBackWithoutWaiting)
{
    struct Case {
        const char* name;
        std::string script;      // run first; it saves the action list
        const char* arguments;   // then this command line, when given
    };
    const Case cases[] = {
        {"script_loads_it_back", std::string(kSaveActionList) + "load action own.act\n", nullptr},
        {"command_line_names_it", kSaveActionList, "CdTe_SnO2_CdS_CdTe.def own.act"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(c.name);
        folder.Write("script/roundtrip.script", c.script);
        ASSERT_TRUE(folder.RunEnds("roundtrip.script")) << "waited for nobody";
        ASSERT_TRUE(fs::exists(folder.Path("def/own.act")));
        if (c.arguments) {
            fs::remove(folder.Path("work/VORNAErrorLogFile.log"));
            ASSERT_TRUE(folder.RunEnds(c.arguments)) << "waited for nobody";
        }
        // What the program writes it reads back: the initial working point names the spectrum it
        // started with, and loading the list finds every file it names.
        EXPECT_EQ(SavedInitialSpectrum(folder), "AM1_5G 1 sun.spe");
        EXPECT_EQ(folder.Log().find("Error whilst checking files for existence"), std::string::npos)
            << folder.Log();
    }
}

TEST(HeadlessRun, MissingFilesAndTheVariableDisplayGoToTheErrorLog)
{
    struct Case {
        const char* name;
        const char* file;   // written into the program folder
        const char* text;
        const char* arguments;
        const char* platform;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"action_list_missing_spectrum", "script/missing.script",
         "load definition CdTe_SnO2_CdS_CdTe.def\nload action gone.act\n", "missing.script", "offscreen",
         {"Spectrum file \"", "lamp_gone.spe\" not found"}},
        {"wp2_missing_spectrum", "def/gone.wp2",
         "Secondworkpoint dark :  0\nSecondworkpoint generation from file :  0\n"
         "Secondworkpoint spectrum file :lamp_gone.spe\n",
         "CdTe_SnO2_CdS_CdTe.def gone.wp2", "offscreen", {"Initial WP Spectrum file \"", "lamp_gone.spe\" not found"}},
        {"show_line", "script/show.script", "show\n", "show.script", "offscreen",
         {"Dump of the script variables\nstatus"}},
        {"show_line_without_a_platform", "script/show.script", "show\n", "show.script", "",
         {"Dump of the script variables\nstatus"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(c.name);
        folder.Write("def/gone.act", "spectrum file :lamp_gone.spe\n");
        folder.Write(c.file, c.text);
        ASSERT_TRUE(folder.RunEnds(c.arguments, c.platform)) << "waited for nobody";
        const std::string log = folder.Log();
        for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

// What a run was asked to show is logged under the head of every report, and fails nothing: the run ends 0.
TEST(HeadlessRun, ANoticeIsLoggedAndFailsNothing)
{
    ProgramFolder folder("notice");
    folder.Write("script/show.script", "show\nset quitscript.quitvorna\n");
    EXPECT_EQ(folder.ExitOf("show.script"), 0) << folder.Log();
    std::string log = folder.Log();
    EXPECT_EQ(log.rfind("VORNA error message #1 written on", 0), 0u) << log;
    EXPECT_EQ(log.find("VORNA error message #2"), std::string::npos) << log;
}
