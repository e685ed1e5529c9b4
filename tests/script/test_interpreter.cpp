// The script interpreter: line splitting, command words, the comment rule, loops, nested
// scripts, the error-mode lifetime and the script output head.
#include "script_fixture.h"

using scripttest::ScriptTest;

// InterpretScriptLine splits a line into a command code, its first word after the command as
// argument, and the rest as value. Command words match by their beginning, so the longer words
// must be tried before the short one: runscripts, rundll and runsystem also begin with run, and
// with run tried first they would come out as SCRIPT_RUN.
TEST(ScriptLine, CommandWordsMatchByPrefixInFixedOrder)
{
    struct Case {
        const char* line;
        int code;
        const char* argument;
        const char* value;
    };
    // The split does not depend on the command being known: calc x still yields the argument x.
    // Blanks and tabs both part the words, but the value keeps its trailing blanks and its
    // comment, as in "xy  " and "10 // ten passes"; stripping those is the separate job of
    // RemoveCommentsFromValue.
    const Case cases[] = {
        {"   load definition a.def", SCRIPT_LOAD, "definition", "a.def"},
        {"   // note", SCRIPT_NOT_RECOGNISED, "note", ""},
        {"LOOP maxiteration 10 // ten passes", SCRIPT_LOOP, "maxiteration", "10 // ten passes"},
        {"runscripts a b c", SCRIPT_RUNSCRIPT, "a", "b c"},
        {"runner x", SCRIPT_RUN, "x", ""},
        {"rundll", SCRIPT_RUNDLL, "", ""},
        {"runsystem ls -l", SCRIPT_RUNSYSTEM, "ls", "-l"},
        {"shower", SCRIPT_SHOW, "", ""},
        {"sets layer1.Eg 1.1", SCRIPT_SET, "layer1.Eg", "1.1"},
        {"settings x", SCRIPT_SET, "x", ""},
        {"plotting a", SCRIPT_PLOT, "a", ""},
        {"calc x", SCRIPT_NOT_RECOGNISED, "x", ""},
        {"\tget\tiv \t xy  ", SCRIPT_GET, "iv", "xy  "},
        {"", SCRIPT_NOT_RECOGNISED, "", ""},
    };
    for (const Case& c : cases) {
        std::string line = c.line, argument, value;
        int code = 0;
        InterpretScriptLine(line, &code, &argument, &value);
        EXPECT_EQ(code, c.code) << c.line;
        EXPECT_EQ(argument, c.argument) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
    // A command word longer than its 67 characters is no command.
    std::string longWord = "set" + std::string(70, 'x') + " a b";
    int code = 0;
    // The word is 73 characters long and does begin with set, so matching by prefix alone would
    // accept it. A caller that needs just the code may pass nullptr for both texts.
    InterpretScriptLine(longWord, &code, nullptr, nullptr);
    EXPECT_EQ(code, SCRIPT_NOT_RECOGNISED);
}

TEST(ScriptLine, CommentRuleOfValues)
{
    const std::pair<const char*, const char*> cases[] = {
        {"2.5 // thickness", "2.5"},   {"1..2", "1"},
        {"abc   ", "abc"},             {"//abc", ""},
        {"    ", ""},                  {"xvector[yindex[2]]", "xvector[yindex[2]]"},
        {"xvector[[1]]", "xvector"},   {"..\\data\\x.def", ""},
        {"a !! b", "a"},               {"tool --help", "tool"},
        {"x]]", "x]]"},                {"a**b", "a"},
    };
    for (const auto& [in, out] : cases) {
        // The function edits its string in place, so the case text is copied and stays available
        // for the failure message.
        std::string v = in;
        RemoveCommentsFromValue(v);
        EXPECT_EQ(v, out) << in;
    }
}

TEST_F(ScriptTest, UnrecognisedLinesAreReportedAndTheScriptGoesOn)
{
    // The indented // line is not passed over like the comment lines of the next test: it is read
    // as a command and reported, and the set line after it must still take effect.
    run("   // note\nset scriptvariable.xvalue 7\n");
    EXPECT_TRUE(reported("Command line not recoognised\n   // note")) << allReports();
    EXPECT_DOUBLE_EQ(theScript.value[0], 7.0);
}

TEST_F(ScriptTest, CommentLinesAndBlankLinesArePassedOver)
{
    // Script files may end their lines in CR LF: a line of blanks and a CR counts as blank, and
    // the CR after the 3 does not spoil the number.
    run("! comment\n* comment\n\n   \r\n/ another\nset scriptvariable.xvalue 3\r\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_DOUBLE_EQ(theScript.value[0], 3.0);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
}

TEST_F(ScriptTest, LineLongerThanItsBufferIsRefusedNotCut)
{
    const std::string set = "set scriptvariable.xvalue ";
    struct Case {
        std::string line;
        bool runs;
    };
    // The text in set takes 26 characters, so the first case carries 93 digits, still a finite
    // double, and the third carries 94.
    const Case cases[] = {
        // Exactly the 119 characters a line holds: it runs.
        {set + std::string(119 - set.size(), '1'), true},
        // Blanks after the 119 characters change nothing: it runs.
        {set + "5" + std::string(200, ' '), true},
        // One character more: cut, it would set another number; it is refused whole.
        {set + std::string(120 - set.size(), '1'), false},
        // A file name cut to fit would write another file.
        {"save setting.definition " + std::string(189, 'x'), false},
    };
    for (const Case& c : cases) {
        // Variables, worst outcome and reports outlive a run, so they are reset here; otherwise a
        // value or a failure of one case would show up in the next.
        InitialiseScriptVariables(theScript);
        ResetWorstOutcome();
        reports.clear();
        // The long line stands on line 3 of its file; the line after it still runs.
        run("! a comment line\n\n" + c.line + "\nset scriptvariable.yvalue 2\n");
        EXPECT_DOUBLE_EQ(theScript.value[1], 2.0) << c.line;
        if (c.runs) {
            EXPECT_TRUE(reports.empty()) << allReports();
            EXPECT_NE(theScript.value[0], 0.0) << c.line;
            EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << c.line;
            continue;
        }
        EXPECT_TRUE(reported("longer than 119 characters and was not run")) << allReports();
        EXPECT_TRUE(reported(MakePathname(path("script"), "test.script") + ", line 3")) << allReports();
        EXPECT_DOUBLE_EQ(theScript.value[0], 0.0) << c.line;
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED) << c.line;
    }
    // Nothing of the refused file name was written anywhere.
    EXPECT_FALSE(std::filesystem::exists(path("def/" + std::string(95, 'x'))));
    // The command text before the name takes 24 characters, so a line cut at 119 would have left
    // the name of 95 characters tested above; this check covers the full name.
    EXPECT_FALSE(std::filesystem::exists(path("def/" + std::string(189, 'x'))));
}

TEST_F(ScriptTest, LoopRunsMaxiterationPassesWithoutConvergence)
{
    // Setting nx to 0 empties the x vector and index -1 appends an element, so the vector ends up
    // holding one entry per pass. With no maxiteration given the loop makes 25 passes, counted
    // from 0.
    run("set scriptvariable.nx 0\nloop start\nset scriptvariable.xvector[-1] loopcounter\nloop stop\n");
    ASSERT_EQ(theScript.dimension[0], 25);
    for (int i = 0; i < 25; ++i) EXPECT_DOUBLE_EQ(theScript.svector[0][i], i);
}

TEST_F(ScriptTest, LoopEndsWhenLoopErrorIsWithinMaxError)
{
    // Pass 0 leaves looperror 1, pass 1 leaves 0.0005: the loop ends after two passes; a later
    // loop whose stretch leaves looperror alone then runs once.
    run("set scriptvariable.yvector[0] 1\nset scriptvariable.yvector[1] 0.0005\nset scriptvariable.yvector[2] 1\n"
        "set scriptvariable.nx 0\nset scriptvariable.nz 0\n"
        "loop start\nset scriptvariable.looperror yvector[loopcounter]\nset scriptvariable.xvector[-1] 1\nloop stop\n"
        "loop start\nset scriptvariable.zvector[-1] 1\nloop stop\n");
    // The length of x counts the passes: 0.0005 is within the default maxerror of 0.001, so a
    // third pass, which would read yvector[2], is not made.
    EXPECT_EQ(theScript.dimension[0], 2) << allReports();
    EXPECT_EQ(theScript.dimension[2], 1);
}

TEST_F(ScriptTest, LoopLimitsAndArguments)
{
    // The body runs at least once, even for a limit of 0, and a fraction is cut off rather than
    // rounded: 3.9 gives three passes.
    const std::pair<const char*, int> limits[] = {{"1", 1}, {"0", 1}, {"3.9", 3}};
    for (const auto& [limit, passes] : limits) {
        InitialiseScriptVariables(theScript);
        run(std::string("loop maxiteration ") + limit + "\nset scriptvariable.nx 0\nloop start\n"
            "set scriptvariable.xvector[-1] 1\nloop stop\n");
        EXPECT_EQ(theScript.dimension[0], passes) << limit;
    }
    run("loop maxerror 0.5\nloop again\nloop stop\n");
    EXPECT_DOUBLE_EQ(theScript.maxerror, 0.5);
    EXPECT_TRUE(reported("Argument of loop command not recognised\nCommand line = loop again"));
}

TEST_F(ScriptTest, NestedScriptKeepsItsOwnLoopAndSharesVectors)
{
    // The nested script changes maxiteration, maxerror and the loop counter for itself. On return
    // the outer script must find its own again, or its loop would end after the wrong number of
    // passes.
    write("script/sub.script", "loop maxiteration 2\nloop start\nset scriptvariable.yvector[-1] loopcounter\nloop stop\n"
                               "set scriptvariable.maxerror 7\n");
    run("loop maxiteration 3\nset scriptvariable.nx 0\nset scriptvariable.ny 0\nloop start\n"
        "runscript sub.script\nset scriptvariable.xvector[-1] loopcounter\nloop stop\n");
    // The outer loop made its three passes with its own counter; the nested loop ran twice per
    // pass and its vector changes stayed.
    ASSERT_EQ(theScript.dimension[0], 3) << allReports();
    EXPECT_DOUBLE_EQ(theScript.svector[0][2], 2.0);
    // Three outer passes times two inner ones append six elements to y.
    EXPECT_EQ(theScript.dimension[1], 6);
    EXPECT_EQ(theScript.maxiteration, 3);
    EXPECT_DOUBLE_EQ(theScript.maxerror, 0.001);
}

TEST_F(ScriptTest, RunScriptForms)
{
    write("script/my sub.script", "set scriptvariable.xvalue 4\n");
    write("script/sub.script", "set scriptvariable.yvalue 5\n");
    // A file name may contain a blank, so runscript has to join the argument "my" and the value
    // "sub.script" again. The form run script does the same job as runscript, and run with another
    // word is passed over without a report.
    run("runscript my sub.script\nrun script sub.script\nrun other x\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 4.0);
    EXPECT_DOUBLE_EQ(theScript.value[1], 5.0);
    EXPECT_TRUE(reports.empty()) << allReports();
}

TEST_F(ScriptTest, ScriptThatRunsItselfStopsAtTheNestingLimit)
{
    run("set scriptvariable.xvector[-1] 1\nrunscript self.script\n", "self.script");
    // The x vector starts with three elements and each run of the script appends one before it
    // calls itself, so the growth equals the number of runs allowed.
    EXPECT_EQ(theScript.dimension[0], 3 + SCRIPT_NESTING_LIMIT);
    EXPECT_TRUE(reported("nested more than"));
}

TEST_F(ScriptTest, MissingScriptDoesNothingAndSaysNothing)
{
    std::string p = "nosuch.script";
    int flag = 1;
    RunScriptFile(p, &flag);
    EXPECT_TRUE(reports.empty());
    // The name is completed to a full path in the caller's string even when no such file exists.
    EXPECT_EQ(p, MakePathname(path("script"), "nosuch.script"));
}

TEST_F(ScriptTest, ErrorModeSetByAScriptLastsUntilItsEnd)
{
    ErrorMessageMode = 0;
    run("set errorhandling.appendtofile\nset scriptvariable.mode 3\n");
    // The script switches the error mode, and the caller's mode is put back when it ends. Script
    // variables such as mode are not put back.
    EXPECT_EQ(ErrorMessageMode, 0);
    EXPECT_EQ(theScript.mode, 3);
}

TEST_F(ScriptTest, RunFlagStopsTheScript)
{
    write("script/s.script", "set scriptvariable.xvalue 1\n");
    std::string p = "s.script";
    // A flag that is 0 on entry stops the script before its first line has an effect.
    int flag = 0;
    RunScriptFile(p, &flag);
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.0);
}

TEST_F(ScriptTest, ShowWithNobodyToAnswerGoesToTheReporterAndGoesOn)
{
    run("show\nset scriptvariable.xvalue 2\n");
    EXPECT_TRUE(reported("Dump of the script variables"));
    EXPECT_DOUBLE_EQ(theScript.value[0], 2.0);
}

TEST_F(ScriptTest, ShowStopButtonEndsTheScript)
{
    // The button press is queued before the run, because run does not return until show has been
    // answered.
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::scriptvariables), 4); });
    run("show\nset scriptvariable.xvalue 2\n");
    EXPECT_DOUBLE_EQ(theScript.value[0], 0.0);
}

TEST_F(ScriptTest, SaveLineFileBeginsWithTheScriptOutputHead)
{
    run("plot xy\nsave result.script run1.xls // first run\n");
    const std::string text = read(path("results/run1.xls"));
    const std::string scriptPath = MakePathname(path("script"), "test.script");
    // Finding the text at position 0 is a test for the beginning of the file. The comparison stops
    // at the tab before the date, which depends on when the script was written.
    ASSERT_EQ(text.rfind("VORNA output generated by a script\nfilename\t" + scriptPath + "\nscript file date\t", 0), 0u)
        << text;
    // The head repeats the command with its comment, although the comment was stripped from the
    // file name run1.xls.
    EXPECT_NE(text.find("\nscript command\tsave result.script run1.xls // first run\n"), std::string::npos) << text;
}

TEST(ScriptHead, DateWithoutLeadingZeros)
{
    const std::string head = ScriptOutputHead("/nonexistent/file.script", "save x y");
    EXPECT_EQ(head.rfind("VORNA output generated by a script\nfilename\t/nonexistent/file.script\nscript file date\t", 0),
              0u);
    // The head ends with the command itself, without a newline after it.
    EXPECT_EQ(head.substr(head.size() - std::string("script command\tsave x y").size()), "script command\tsave x y");
}
