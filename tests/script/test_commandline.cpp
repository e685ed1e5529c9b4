// The command line: files sorted by extension into their places, bounds, the quit request and
// the exit status of a command-line script.
#include "script_fixture.h"
#include "model/globals.h"

using scripttest::ScriptTest;

namespace {

void RunCommandLine(std::vector<std::string> words)
{
    words.insert(words.begin(), "vorna");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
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
    RunCommandLine({std::string(300, 'a') + ".def", "b.act"});
    EXPECT_EQ(CommandLinePlaces()[CL_DEFINITION], "");
    EXPECT_EQ(CommandLinePlaces()[CL_ACTION], "b.act");
    EXPECT_TRUE(reported("longer than 259 characters"));
    // A command line longer than 1300 characters loads nothing.
    reports.clear();
    std::vector<std::string> words(30, std::string(50, 'w') + ".def");
    RunCommandLine(words);
    EXPECT_EQ(CommandLinePlaces()[CL_DEFINITION], "");
    EXPECT_TRUE(reported("longer than 1300 characters"));
    EXPECT_EQ(CommandLineExitStatus(), 1);
}

TEST_F(ScriptTest, CommandLineScriptAndExitStatus)
{
    write("script/quit.script", "set scriptvariable.xvalue 3\nset quitscript.quitvorna\n");
    RunCommandLine({"quit.script"});
    EXPECT_EQ(QuitScriptMode, 1);
    EXPECT_DOUBLE_EQ(theScript.value[0], 3.0);
    EXPECT_EQ(CommandLineExitStatus(), 0);

    QuitScriptMode = 0;
    write("script/stay.script", "set quitscript.quitvorna\nset quitscript.stay\n");
    RunCommandLine({"stay.script"});
    EXPECT_EQ(QuitScriptMode, 0);

    // A script that cannot be read is said so, and the run fails.
    reports.clear();
    RunCommandLine({"missing.script"});
    EXPECT_EQ(CommandLineExitStatus(), 1);
    EXPECT_TRUE(reported("the script file was not found"));

    // A calculation without a device fails the run.
    zonnecel.numberOfLayers = 0;
    write("script/calc.script", "calculate\n");
    RunCommandLine({"calc.script"});
    EXPECT_TRUE(reported("there is no cell defined yet: nothing to calculate"));
    EXPECT_EQ(CommandLineExitStatus(), 1);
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
