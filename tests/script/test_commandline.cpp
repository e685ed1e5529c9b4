// The command line: files sorted by extension into their places, bounds, options, the quit
// request and the exit status of a command-line run.
#include "script_fixture.h"
#include "model/globals.h"

using scripttest::ScriptTest;

namespace {

void RunCommandLine(std::vector<std::string> words)
{
    words.insert(words.begin(), "vorna");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // Each stands for a run of the program of its own, which starts with nothing gone wrong.
    ResetWorstOutcome();
    ProcessCommandLine(static_cast<int>(argv.size()), argv.data());
}

}  // namespace

TEST_F(ScriptTest, CommandLineSortsFilesByExtension)
{
    struct Case {
        std::vector<std::string> words;
        int place;
        const char* name;   // "" when that place stays empty
    };
    const Case cases[] = {
        {{"a.def", "b.script"}, CL_DEFINITION, "a.def"},
        {{"a.def", "b.script"}, CL_SCRIPT, "b.script"},
        {{"A.DEF"}, CL_DEFINITION, "A.DEF"},
        {{"a.Definition"}, CL_DEFINITION, "a.Definition"},
        {{"a.defs"}, CL_DEFINITION, ""},
        {{"first.def", "second.def"}, CL_DEFINITION, "second.def"},
        {{"x.def.bak"}, CL_DEFINITION, ""},
        {{"my", "file.def"}, CL_DEFINITION, "my file.def"},
        {{"readme", "a.def"}, CL_DEFINITION, "readme a.def"},
        {{"s.scr", "b.sbf"}, CL_BATCH, "b.sbf"},
        {{"set.act"}, CL_ACTION, "set.act"},
        {{"set.action"}, CL_ACTION, "set.action"},
        {{"w.WP2"}, CL_WP2, "w.WP2"},
        {{"g.gen"}, CL_GENERATION, "g.gen"},
        {{"r.srf"}, CL_RECORD, "r.srf"},
        {{"all.vorna"}, CL_ALLSETTINGS, "all.vorna"},
        {{"spectrum.spe"}, CL_SPECTRUM, ""},
        {{}, CL_DEFINITION, ""},
    };
    for (const Case& c : cases) {
        RunCommandLine(c.words);
        EXPECT_EQ(CommandLinePlaces()[static_cast<std::size_t>(c.place)], c.name)
            << (c.words.empty() ? std::string("(none)") : c.words.front());
    }
}

TEST_F(ScriptTest, CommandLineBounds)
{
    // A file name longer than its 259 characters is refused with a message; the others load.
    write("def/b.act", "Temperature : 310.00 K\n");
    RunCommandLine({std::string(300, 'a') + ".def", "b.act"});
    EXPECT_EQ(CommandLinePlaces()[CL_DEFINITION], "");
    EXPECT_EQ(CommandLinePlaces()[CL_ACTION], "b.act");
    EXPECT_TRUE(reported("longer than 259 characters"));
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
    // A script name of 260 characters likewise: no script runs.
    reports.clear();
    write("script/s.script", "set scriptvariable.xvalue 1\n");
    RunCommandLine({std::string(253, 's') + ".script", "s.script"});
    EXPECT_EQ(CommandLinePlaces()[CL_SCRIPT], "s.script");
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
    // A command line longer than 1300 characters loads nothing.
    reports.clear();
    std::vector<std::string> words(30, std::string(50, 'w') + ".def");
    RunCommandLine(words);
    EXPECT_EQ(CommandLinePlaces()[CL_DEFINITION], "");
    EXPECT_TRUE(reported("longer than 1300 characters"));
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
}

TEST_F(ScriptTest, CommandLineScriptAndExitStatus)
{
    write("script/quit.script", "set scriptvariable.xvalue 3\nset quitscript.quitvorna\n");
    RunCommandLine({"quit.script"});
    EXPECT_EQ(QuitScriptMode, 1);
    EXPECT_DOUBLE_EQ(theScript.value[0], 3.0);
    EXPECT_EQ(WorstOutcome(), 0);

    QuitScriptMode = 0;
    write("script/stay.script", "set quitscript.quitvorna\nset quitscript.stay\n");
    RunCommandLine({"stay.script"});
    EXPECT_EQ(QuitScriptMode, 0);

    // A script that is not there is said so: the command line was wrong.
    reports.clear();
    RunCommandLine({"missing.script"});
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
    EXPECT_TRUE(reported("the script file was not found"));

    // A calculation refused for want of a device fails the run; the script goes on.
    zonnecel.numberOfLayers = 0;
    write("script/calc.script", "calculate\nset scriptvariable.yvalue 6\n");
    RunCommandLine({"calc.script"});
    EXPECT_TRUE(reported("there is no cell defined yet: nothing to calculate"));
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    EXPECT_DOUBLE_EQ(theScript.value[1], 6.0);

    // The status is the worst of the run: a missing definition file outranks a failing command.
    write("script/bad.script", "set scriptvariable.nx 1e30\n");
    RunCommandLine({"bad.script"});
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    RunCommandLine({"bad.script", "nosuch.def"});
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
    // Each run starts afresh.
    RunCommandLine({"quit.script"});
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
}

TEST_F(ScriptTest, CommandLineDefinitionFileStatus)
{
    const std::string def = read(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_GT(def.size(), 3000u);
    write("def/cell.def", def);
    // Cut off in the middle of a layer, as a file copied in part would be.
    write("def/truncated.def", def.substr(0, 3000));
    write("script/load.script", "load definition truncated.def\nset scriptvariable.xvalue 1\n");
    struct Case {
        std::vector<std::string> words;
        int status;
    };
    const Case cases[] = {
        {{"cell.def"}, VORNA_EXIT_SUCCESS},
        {{}, VORNA_EXIT_SUCCESS},
        {{"nosuch.def"}, VORNA_EXIT_COMMAND_LINE},
        {{"truncated.def"}, VORNA_EXIT_COMMAND_FAILED},
        {{"cell.def", "load.script"}, VORNA_EXIT_COMMAND_FAILED},
        {{"nosuch.act"}, VORNA_EXIT_COMMAND_LINE},
        {{"all.vorna"}, VORNA_EXIT_COMMAND_LINE},
    };
    for (const Case& c : cases) {
        reports.clear();
        RunCommandLine(c.words);
        EXPECT_EQ(WorstOutcome(), c.status)
            << (c.words.empty() ? std::string("(none)") : c.words.front()) << "\n" << allReports();
    }
    // The failed load in the script left the device that was loaded before it, and its name.
    EXPECT_GT(zonnecel.numberOfLayers, 1);
    EXPECT_EQ(SplitPath(parameterset1.problempath).name, "cell.def");
    EXPECT_DOUBLE_EQ(theScript.value[0], 1.0);
}

TEST_F(ScriptTest, CommandLineOptions)
{
    struct Case {
        std::vector<std::string> words;
        bool help;
        const char* unknown;
    };
    const Case cases[] = {
        {{"a.script", "--help"}, true, ""}, {{"-h"}, true, ""},           {{"a.script", "b.def"}, false, ""},
        {{"-x", "a.def"}, false, "-x"},     {{"--help", "-x"}, true, "-x"}, {{}, false, ""},
    };
    for (Case c : cases) {
        c.words.insert(c.words.begin(), "vorna");
        std::vector<char*> argv;
        for (std::string& w : c.words) argv.push_back(w.data());
        const int argc = static_cast<int>(argv.size());
        EXPECT_EQ(CommandLineAsksForHelp(argc, argv.data()), c.help) << c.words.back();
        EXPECT_EQ(UnknownCommandLineOption(argc, argv.data()), c.unknown) << c.words.back();
    }
    // The usage names what the command line takes and the exit codes.
    const std::string usage = CommandLineUsage();
    for (const char* part : {"NAME.def", "NAME.act", "NAME.script", "--help", "Exit status", "  3  "})
        EXPECT_NE(usage.find(part), std::string::npos) << part;

    // An option it does not know makes the command line wrong: nothing is loaded, not even the
    // script named beside it.
    write("script/x.script", "set scriptvariable.xvalue 9\n");
    RunCommandLine({"--verbose", "x.script"});
    EXPECT_TRUE(reported("unknown option --verbose")) << allReports();
    EXPECT_EQ(CommandLinePlaces()[CL_SCRIPT], "");
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.0);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_LINE);
}

TEST_F(ScriptTest, CommandLineLoadsTheDefinitionBeforeTheScriptRuns)
{
    const std::string def = read(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(def.empty());
    write("def/cell.def", def);
    zonnecel.numberOfLayers = 0;
    write("script/count.script", "get numberoflayers xvalue\nget layer2.thickness yvalue\n");
    RunCommandLine({"count.script", "cell.def"});
    EXPECT_GT(theScript.value[0], 1.0) << allReports();
    EXPECT_DOUBLE_EQ(theScript.value[1], zonnecel.layer[1].material.thickness);
    EXPECT_GT(theScript.value[1], 0.0);
}

TEST_F(ScriptTest, CommandLineGenerationFileIsTheWorkingPointsFile)
{
    // The box of the action panel only shows the working point's file: the calculation and the saved
    // settings read the working point, so a file named on the command line must reach it.
    const std::string gen = write("generation/g.gen", "0 1e27\n2 1e27\n");
    const int fromFile = wp.generationFromFile;
    RunCommandLine({"g.gen"});
    EXPECT_EQ(wp.generationFile, gen) << allReports();
    EXPECT_EQ(wp.generationName, "g.gen");
    // Naming the file chooses it, it does not switch the generation from the file on.
    EXPECT_EQ(wp.generationFromFile, fromFile);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();

    // A file the calculation could not take leaves the working point as it was.
    write("generation/bad.gen", "no numbers here\n");
    RunCommandLine({"bad.gen"});
    EXPECT_EQ(wp.generationFile, gen);
    EXPECT_NE(WorstOutcome(), VORNA_EXIT_SUCCESS);
}
