// A definition file loaded by name (the command line, a script, an all-settings file) is calculated with no
// check of files in between. Its grading files are judged as the load reads them: each opened once, and one
// that is missing or cannot serve gives way to linear grading between the end values of its line, said once.
#include <fstream>
#include <map>
#include <string>

#include "app/problem_commands.h"
#include "model/errors.h"
#include "model/records.h"
#include "panel_ids.h"
#include "physics/gradinglaws.h"
#include "platform/fmtio.h"
#include "problemfile/problem_globals.h"
#include "shell_fixture.h"
#include "model/globals.h"

namespace {

class GradingFileLoads : public StartedShell {
protected:
    void SetUp() override
    {
        StartedShell::SetUp();
        // Reports reach the popup responder, one popup each.
        ErrorMessageMode = ERROR_MODE_SCREEN;
    }
    void TearDown() override
    {
        ObserveFileOpensForTesting({});
        StartedShell::TearDown();
    }

    // A 2 um absorber whose acceptor density comes from `grading` (its line holds the end values 1e23
    // and 1e21 /m3), under an n-type window.
    std::string Definition(const std::string& grading) const
    {
        const std::string path = (dir / "graded.def").string();
        std::ofstream(path) << "back contact\nflatband : 1\n\nlayer\nname : absorber\nd : 2.0e-06 [m]\n"
                               "Na(x) :\t0\t0\t0\t0\t0\t1.0e23\t1.0e21\t12\t1\t"
                            << grading
                            << "\t[/m^3]\nNd(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n\nlayer\nname : window\n"
                               "d : 1.0e-07 [m]\nEg :\t3.3\t3.3\t0\t0\t0\t3.3\t3.3\t0\t2\t[eV]\n"
                               "Na(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n"
                               "Nd(uniform) :\t1.0e24\t1.0e24\t0\t0\t0\t1.0e24\t1.0e24\t0\t2\t[/m^3]\n\n"
                               "front contact\nflatband : 1\n\nworking point\nilluminated from : right\n";
        return path;
    }

    // Loads the file by name, counting the openings of `grading` on the way.
    int LoadCountingOpens(const std::string& definition, const std::string& grading)
    {
        int opens = 0;
        ObserveFileOpensForTesting([&](const std::string& path, FileAccess) {
            if (path.find(grading) != std::string::npos) ++opens;
        });
        Laad_data_uit_file(PanelHandle(PanelId::cell), PANEL_CELL_LOADPROBLEM, EVENT_COMMIT,
                           const_cast<char*>(definition.c_str()), 0, 0);
        ObserveFileOpensForTesting({});
        return opens;
    }

    int ReportsNaming(const std::string& text) const
    {
        int n = 0;
        for (const PopupRequest& p : popups)
            if (p.message.find(text) != std::string::npos) ++n;
        return n;
    }

    const Profile& Acceptors() const { return zonnecel.layer[0].material.Na; }
};

TEST_F(GradingFileLoads, AFileThatServesIsOpenedOnceAndGradesTheLayer)
{
    const std::string grading = (dir / "na_serves.grd").string();
    std::ofstream(grading) << "interpolation : log\n0 4e22\n1 2e22\n2 1e22\n";
    const int before = WorstOutcome();
    EXPECT_EQ(LoadCountingOpens(Definition(grading), "na_serves.grd"), 1);
    EXPECT_EQ(Acceptors().law, GRADING_FILE);
    // The end values are the file's (in /cm3), not the line's.
    EXPECT_NEAR(Acceptors().left, 4e16, 1e4);
    EXPECT_NEAR(Acceptors().right, 1e16, 1e4);
    EXPECT_EQ(ReportsNaming("na_serves.grd"), 0);
    EXPECT_EQ(WorstOutcome(), before);
}

// Every file that cannot serve: the line's end values, linear, one report naming the file and why; the
// file is opened at most once.
TEST_F(GradingFileLoads, AFileThatCannotServeGivesWayToTheLinesEndValues)
{
    const struct {
        const char* name;
        const char* content;   // nullptr: no such file
        const char* why;
    } cases[] = {
        {"na_missing.grd", nullptr, "not found"},
        {"na_no_point.grd", "a title\nand nothing more\n", "holds no data point"},
        {"na_swapped.grd", "0 4e22\n2 1e22\n1 2e22\n", "do not rise"},
        {"na_negative.grd", "0 4e22\n2 -1e22\n", "outside its range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string grading = (dir / c.name).string();
        if (c.content) std::ofstream(grading) << c.content;
        popups.clear();
        ResetWorstOutcome();
        EXPECT_LE(LoadCountingOpens(Definition(grading), c.name), 1);
        EXPECT_EQ(parameterset1.problempath, (dir / "graded.def").string()) << "the file was not loaded";
        EXPECT_EQ(Acceptors().law, GRADING_LINEAR);
        EXPECT_DOUBLE_EQ(Acceptors().left, 1e17);
        EXPECT_DOUBLE_EQ(Acceptors().right, 1e15);
        EXPECT_EQ(parameterset1.cellParas.layer[0].material.Na.law, GRADING_LINEAR) << "the calculation reads the file";
        ASSERT_EQ(ReportsNaming(c.name), 1);
        for (const PopupRequest& p : popups) {
            if (p.message.find(c.name) == std::string::npos) continue;
            EXPECT_NE(p.message.find(c.why), std::string::npos) << p.message;
        }
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    }
}

}  // namespace
