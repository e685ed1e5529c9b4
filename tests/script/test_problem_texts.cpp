// What the program writes for the user about the problem and about its reports, each in its own
// words: the head of every logged report, the problem box after an all-settings file, the name of a
// script vector after a fill, and the remarks a new problem keeps.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/problem_commands.h"
#include "model/errors.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "problemfile/deffile.h"
#include "problemfile/shell.h"
#include "script/script.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// The first line of a text box.
std::string FirstLine(int panel, int control)
{
    std::string text;
    GetCtrlVal(panel, control, &text);
    return text.substr(0, text.find('\n'));
}

}  // namespace

TEST_F(ScriptTest, TextsAboutTheProblemAndTheReportsAreTheProgramsOwn)
{
    const struct {
        const char* what;
        std::function<std::string()> act;   // does what the user does and gives what is then written
        std::function<std::string()> expected;
    } cases[] = {
        {"a notice is logged under the head of every report",
         [&] {
             ErrorMessageMode = ERROR_MODE_OVERWRITE;
             VORNANotice("Script show", "xvalue = 2");
             ErrorMessageMode = 0;
             EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);   // a notice is no failure
             std::string log = read(std::string(VORNA_ERROR_LOG_FILE_NAME));
             log = log.substr(log.rfind("VORNA error message #"));
             return log.substr(0, log.find('#') + 1) + "|" + log.substr(log.find('\n') + 1);
         },
         [] { return std::string("VORNA error message #|Unsepcified VORNA error message\nScript show\nxvalue = 2\n\n"); }},
        {"the problem box after an all-settings file is loaded",
         [&] {
             const std::string file = path("def/all.vorna");
             const int f = OpenFile(file, FileAccess::Write);
             SaveAllVORNASettingsInFile(f, 0);
             CloseFile(f);
             std::string p = file;
             SetAllVORNASettingsFromFile(p);
             return FirstLine(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM);
         },
         [&] { return "Problem file: " + path("def/all.vorna"); }},
        {"a fill leaves the vector's name",
         [&] {
             theScript.name[0] = "batch simulation no.";
             run("math fillLinear x 200 340 8\nmath fillLogarithmic.multiplier x 1 100 3\nmath fillConstant x 5 8\n");
             return theScript.name[0];
         },
         [] { return std::string("batch simulation no."); }},
        {"a new problem keeps the remarks written in the box, and saves them",
         [&] {
             AppendRemarksBoxLine("remark on the last problem");
             CreateNewProblem(PanelHandle(PanelId::cell), PANEL_CELL_NEWPROBLEM, EVENT_COMMIT, nullptr, 0, 0);
             const std::string file = path("def/new.def");
             const int f = OpenFile(file, FileAccess::Write);
             SaveDefinitionFile(f);
             CloseFile(f);
             const std::string saved = read(file);
             const std::vector<std::string> box = GetRemarksBoxLines();
             const bool kept = std::find(box.begin(), box.end(), "remark on the last problem") != box.end();
             return std::string(kept ? "kept" : "gone") + "; " +
                    (saved.find("remark on the last problem") == std::string::npos ? "not saved" : "saved");
         },
         [] { return std::string("kept; saved"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reports.clear();
        ResetWorstOutcome();
        EXPECT_EQ(c.act(), c.expected());
        EXPECT_TRUE(reports.empty()) << allReports();
    }
}
