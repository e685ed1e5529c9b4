// What a script run reports: each report of a command names the command's line in the script, also
// where the report is made deep in a reader or a check; and a fault that each reading of a file finds
// again is reported once in the run. Each test runs the built program on a script of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/script_run.h"

namespace {

// The entries of an error log.
std::vector<std::string> Entries(const std::string& log)
{
    std::vector<std::string> entries;
    const std::string head = "VORNA error message #";
    for (std::size_t at = log.find(head); at != std::string::npos;) {
        const std::size_t next = log.find(head, at + head.size());
        entries.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    return entries;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class ScriptReports : public ScriptRunTest {};

TEST_F(ScriptReports, EachCommandsReportNamesItsLine)
{
    struct Case {
        std::string command;
        std::string why;   // what the report must say of the cause
    };
    const std::vector<Case> cases = {
        {"load definition nothere.def", "nothere.def"},
        {"action spectrumfile nothere.spe", "not found"},
        {"load batch nothere.sbf", "could not be read"},
        {"set internal.reflection 1.5", "<= 1.0"},
        {"action iv.stpoV 1", "not recognised"},
        {"action qe.increment 0", "must be more than 0"},
        {"set layer1.thickness 2", "should be positive"},
    };
    std::string lines = "set errorhandling.overwritefile\n";
    for (const Case& c : cases) lines += c.command + "\n";
    EXPECT_EQ(run(lines), 1) << log;
    const std::vector<std::string> entries = Entries(log);
    const std::string script = (dir / "run.script").string();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].command);
        const std::string place = "script file " + script + ", line " + std::to_string(k + 2) + "\n";
        int found = 0;
        for (const std::string& e : entries) {
            if (e.find(place) == std::string::npos) continue;
            ++found;
            EXPECT_NE(e.find(cases[k].why), std::string::npos) << e;
        }
        EXPECT_GE(found, 1) << log;
    }
    // Each report names one line, its own.
    for (const std::string& e : entries) EXPECT_EQ(Count(e, ", line "), 1) << e;
}

// A grading file whose interpolation word is misspelt: reported at the load that reads it, naming the
// file, its line and the script's line, and not again when the calculations read it anew.
TEST_F(ScriptReports, AMisspeltGradingWordIsReportedOnceInARun)
{
    OwnProgram(dir / "program");
    const std::string grading = write("bad.grd", "Na of the absorber\ninterpolation: lgo\n0\t1e23\n2\t1e21\n");
    const std::string def = write(
        "cell.def",
        "back contact\nflatband : 1\n\nlayer\nname : absorber\nd : 2.0e-06 [m]\nNa(x) :\t0\t0\t0\t0\t0\t1e22\t1e22\t12\t1\t" +
            grading +
            "\t[/m^3]\nNd(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n\nlayer\nname : window\nd : 1.0e-07 [m]\n"
            "Eg :\t3.3\t3.3\t0\t0\t0\t3.3\t3.3\t0\t2\t[eV]\nNa(uniform) :\t0\t0\t0\t0\t0\t0\t0\t0\t2\t[/m^3]\n"
            "Nd(uniform) :\t1.0e24\t1.0e24\t0\t0\t0\t1.0e24\t1.0e24\t0\t2\t[/m^3]\n\nfront contact\nflatband : 1\n\n"
            "working point\nilluminated from : right\n");
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition " + def +
                  "\naction workingpoint.temperature 300\naction workingpoint.voltage 0.2\naction light\n"
                  "action iv.doiv 1\naction iv.startV 0\naction iv.stopV 0.4\naction iv.increment 0.2\n"
                  "calculate\ncalculate\n"),
              1)
        << log;
    EXPECT_EQ(Count(log, "the line gives \"lgo\""), 1) << log;
    const std::vector<std::string> entries = Entries(log);
    ASSERT_EQ(entries.size(), 1u) << log;
    EXPECT_NE(entries[0].find("File: " + grading + ", line 2"), std::string::npos) << log;
    EXPECT_NE(entries[0].find("run.script, line 2\n"), std::string::npos) << log;
}

}  // namespace
