// Honest outcomes of a headless run: a command or a reader that refuses something, or has nothing
// to do, says so in the error log and in the exit status, and leaves the files it did not write as
// they were. Each test runs the built program on a script of its own, as a user's script would.
#include <gtest/gtest.h>

#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

class Refusals : public WorkingFolderTest {
protected:
    // Runs the lines as a script in the working folder (a fresh error log each time); returns the
    // exit status, with the log in `log`.
    int run(const std::string& lines, const std::string& args = "")
    {
        fs::remove(dir / "VORNAErrorLogFile.log");
        const std::string script = write("run.script", lines + "set quitscript.quitvorna\n");
        const std::string command = "cd '" + dir.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                    OwnProgram(dir / "program") + "' " + args + " '" + script +
                                    "' >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        log = ReadFile(dir / "VORNAErrorLogFile.log");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string log;
};

// Bytes no reader can make sense of, the same every run.
std::string RandomBytes(std::size_t n)
{
    std::string s(n, '\0');
    unsigned x = 2463534242u;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

// A written file without its comment lines (they carry the time it was written).
std::string Body(const std::string& text)
{
    std::string body;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (text[at] != '>') body += text.substr(at, end + 1 - at);
        at = end + 1;
    }
    return body;
}

}  // namespace

// Saving a result of a kind that was never calculated begins no file: a file of that name keeps
// its bytes, and the command fails.
TEST_F(Refusals, SaveWithNothingToSaveLeavesTheFileAndFails)
{
    const std::string old = "an earlier result\nthat must survive\n";
    for (const char* kind : {"iv", "cv", "cf", "qe", "as", "eb", "record", "ac", "genrec", "script"}) {
        SCOPED_TRACE(kind);
        const std::string file = write(std::string("old.") + kind, old);
        EXPECT_EQ(run(std::string("save result.") + kind + " " + file + "\n"), 1);
        EXPECT_EQ(ReadFile(file), old);
        EXPECT_NE(log.find("nothing to save"), std::string::npos) << log;
        // No temporary file is left beside it.
        int files = 0;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(std::string("old.") + kind, 0) == 0) ++files;
        EXPECT_EQ(files, 1);
    }
}

// A picture of a graph with nothing drawn on it is no picture: the save begins no file, so a file
// of that name keeps its bytes, and the run ends 1. The grading graph of a run without a window
// and the script graph before anything was plotted are empty; the script graph with a curve on it
// is saved.
TEST_F(Refusals, APictureWithNothingToDrawLeavesTheFileAndFails)
{
    const std::string old = "an earlier picture\n";
    struct Case {
        const char* what;
        const char* lines;   // before the save
        const char* graph;
    };
    const Case cases[] = {
        {"the grading graph", "load definition CdTe_SnO2_CdS_CdTe.def\n", "graph.grading.grading"},
        {"the script graph before any plot", "", "graph.script.script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = write("old.png", old);
        EXPECT_EQ(run(std::string(c.lines) + "save " + c.graph + " " + file + "\n"), 1);
        EXPECT_EQ(ReadFile(file), old);
        EXPECT_NE(log.find("Nothing drawn on the graph: no picture written"), std::string::npos) << log;
        EXPECT_NE(log.find("line " + std::to_string(c.lines[0] ? 2 : 1)), std::string::npos) << log;
    }
    const std::string file = write("old.png", old);
    EXPECT_EQ(run("math fillLinear x 200 340 8\nmath fillLinear y 0 1 8\nplot xy\nsave graph.script.script " + file +
                  "\n"),
              0)
        << log;
    EXPECT_EQ(ReadFile(file).substr(0, 4), "\x89PNG");
}

// A save that cannot be written says why, as the system gives the reason, and where: the command
// and the line of the script. A folder that is a file stands in for one the user may not write
// to (which the tests, perhaps run with every right, cannot count on).
TEST_F(Refusals, AFailedSaveGivesTheSystemsReasonAndTheScriptLine)
{
    const std::string file = write("plain", "a file, not a folder\n");
    for (const char* save : {"save setting.definition", "save scriptvars", "save result.eb", "save graph.eb.energybands"}) {
        SCOPED_TRACE(save);
        const std::string target = file + "/out.txt";
        EXPECT_EQ(run("load definition CdTe_SnO2_CdS_CdTe.def\naction iv.doiv 0\naction cv.docv 0\naction cf.docf 0\n"
                      "action qe.doqe 0\ncalculate\n" + std::string(save) + " " + target + "\n"),
                  1);
        EXPECT_NE(log.find("Not a directory"), std::string::npos) << log;
        EXPECT_NE(log.find(target), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("Script command: ") + save), std::string::npos) << log;
        EXPECT_NE(log.find("line 7"), std::string::npos) << log;
    }
}

namespace {

// A damaged input, the exit status its load must give and a text the error log must hold.
struct Damage {
    const char* what;
    std::string content;
    int status;
    const char* logged;   // empty: nothing need be logged
};

}  // namespace

class ReaderRefusals : public Refusals {
protected:
    // Loads each damaged file with "load <word> FILE" and checks status and log.
    void Check(const char* word, const char* extension, const std::vector<Damage>& cases)
    {
        for (const Damage& d : cases) {
            SCOPED_TRACE(std::string(word) + ": " + d.what);
            const std::string file = write(std::string("input.") + extension, d.content);
            EXPECT_EQ(run(std::string("load ") + word + " " + file + "\n"), d.status) << log;
            EXPECT_NE(log.find(d.logged), std::string::npos) << log;
        }
    }
    const std::string longLine = std::string(130, 'x');
};

TEST_F(ReaderRefusals, ActionList)
{
    Check("action", "act",
          {{"a good file", "Temperature :   280.00 K\nVoltage :     0.1000 V\n", 0, ""},
           {"empty", "", 1, "holds no line of an action list"},
           {"random bytes", RandomBytes(600), 1, "holds a NUL byte"},
           {"nan", "Temperature :   280.00 K\nVoltage : nan\n", 1, "\"Voltage\" is not a finite number"},
           {"inf", "Voltage : inf V\n", 1, "\"Voltage\" is not a finite number"},
           {"out of range", "Temperature : -5 K\n", 1, "-5 lies outside its range"},
           {"over-long line", "Voltage :     0.1000 V" + std::string(120, ' ') + "1\n", 1, "longer than 119"},
           {"unknown key", "Temperature :   280.00 K\nTemprature : 300 K\n", 1, "no lines of an action list"}});
}

TEST_F(ReaderRefusals, InitialStateWorkingPoint)
{
    Check("initialwp", "wp2",
          {{"a good file", "Secondworkpoint Temperature :   280.00 K\n", 0, ""},
           {"empty", "", 1, "holds no line of an initial-state"},
           {"random bytes", RandomBytes(600), 1, "holds a NUL byte"},
           {"nan", "Secondworkpoint Voltage : nan\n", 1, "is not a finite number"},
           {"out of range", "Secondworkpoint Temperature : -5 K\n", 1, "-5 lies outside its range"},
           {"unknown key", "Secondworkpoint Temperature :   280.00 K\nSecondworkpoint Colour : 3\n", 1,
            "no lines of an initial-state"}});
}

TEST_F(ReaderRefusals, BatchSettings)
{
    const std::string row = "Batch parameter 0 :\n\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                            "simultaneous :  0\nvalues from a list :  0\nlogarithmic variation :  0\n"
                            "startvalue :   3.0e+02\nstopvalue :   3.1e+02\nnumber of steps :    2\n";
    const std::string defs = "variation of definition files :  1\nnumber of definition files :   2\n";
    Check("batch", "sbf",
          {{"a good file", row, 0, ""},
           {"an empty file: an empty batch, as the writer writes one", "", 0, ""},
           {"random bytes", RandomBytes(600), 1, "holds a NUL byte"},
           {"an unknown key word", "Batch parameter 0 :\nLabel 1 : bogus\n" + row.substr(row.find("Label 2")), 1,
            "\"bogus\" names no batch key"},
           {"an unknown line in a row", row + "colour : 3\n", 1, "hold no batch setting"},
           {"a missing definition file",
            defs + "definition filename   0:nosuch_a.def\ndefinition filename   1:nosuch_b.def\n" + row, 1,
            "Definition file not found"},
           {"an over-long definition file name",
            defs + "definition filename   0:" + longLine + ".def\n" + row, 1, "longer than 119"}});
}

TEST_F(ReaderRefusals, RecorderSettings)
{
    Check("record", "srf",
          {{"an empty file: an empty recorder, as the writer writes one", "", 0, ""},
           {"random bytes", RandomBytes(600), 1, "holds a NUL byte"},
           {"an unknown property",
            "Recorder parameter   0 :\n\nrecorder type :cell characteristics\nrecorder property :bogus\n", 1,
            "names no recordable result"},
           {"an over-long line", "Recorder parameter   0 :\nrecorder type :" + longLine + "\n", 1,
            "longer than 119"}});
}

TEST_F(ReaderRefusals, AllSettings)
{
    const std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(def.empty());
    const auto section = [](const std::string& body) {
        return ">> begin of problem definition file\n" + body + "\n>> end of problem definition file\n";
    };
    const std::string nanIter = "convergence\nmaxiter : nan\n" + def;
    Check("allvorna", "vor",
          // The definition is read; the sections left out keep their settings, without a word.
          {{"a definition section alone", section(def), 0, ""},
           {"empty", "", 1, "holds no section"},
           {"random bytes", RandomBytes(600), 1, "holds a NUL byte"},
           {"nan in the definition section", section(nanIter), 1, "\"maxiter\" is not a finite number"},
           {"an action section with an unknown key",
            ">> begin of action list file\nTemprature : 300 K\n>> end of action list file\n", 1,
            "holds no line of an action list"}});
    // Every private copy of a section was removed (the program folder is this test's own).
    for (const char* folder : {"def", "bdf"}) {
        // A folder the run never made holds no copy either.
        if (!fs::is_directory(dir / "program" / folder)) continue;
        for (const auto& e : fs::directory_iterator(dir / "program" / folder))
            EXPECT_EQ(e.path().filename().string().find("temporary"), std::string::npos) << "left behind: " << e.path();
    }
}

TEST_F(ReaderRefusals, GenerationFile)
{
    Check("generation", "gen",
          {{"empty", "", 1, "cannot be used"},
           {"random bytes", RandomBytes(600), 1, "cannot be used"},
           {"a negative rate", "0 1e20\n1e-6 -1e20\n", 1, "negative"}});
    // A missing file is refused too.
    EXPECT_EQ(run("load generation " + (dir / "nosuch.gen").string() + "\n"), 1);
}

TEST_F(ReaderRefusals, MeasuredData)
{
    Check("measurement.iv", "iv",
          {{"a good file", "0 -20\n0.5 -10\n0.8 10\n", 0, ""},
           {"empty", "", 1, "No measured curve"},
           {"random bytes", RandomBytes(600), 1, "binary content"},
           {"a number beyond a double", "0 -20\n0.5 1e999\n", 1, "cannot be read"}});
    // Endless input is refused at once: a device, and a pipe that nobody writes.
    EXPECT_EQ(run("load measurement.iv /dev/zero\nload measurement.qe /dev/zero\n"), 1);
    EXPECT_NE(log.find("no regular file"), std::string::npos) << log;
    const std::string fifo = (dir / "pipe.qe").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run("load measurement.qe " + fifo + "\n"), 1);
}

// Values given by the set command are held to the ranges of their quantities: a refused value is
// reported, stores nothing, and the definition file saved after it reads back.
TEST_F(Refusals, SetHoldsDeviceQuantitiesToTheirRanges)
{
    const struct {
        const char* line;
        const char* logged;
    } cases[] = {
        {"set layer1.Eg.uniform -5", "Eg: -5 lies outside its range (1e-100 to 1e100 eV)"},
        {"set layer1.thickness nan", "layer1.thickness nan"},
        {"set layer1.thickness inf", "layer1.thickness inf"},
        {"set layer1.thickness 0", "thickness: 0 lies outside its range"},
        {"set layer1.epsilon.uniform 0", "eps: 0 lies outside its range"},
        {"set layer1.NC.uniform -1e18", "Nc: -1e+18 lies outside its range"},
        {"set layer1.NC.uniform 1e308", "Nc: 1e+308 lies outside its range"},
        {"set layer1.mun.uniform -3", "mu_n: -3 lies outside its range"},
        {"set layer1.ND.uniform -1", "Nd: -1 lies outside its range (0, or 1e-100 to 1e100 /cm3)"},
        {"set contactleft.sn -1", "Sn: -1 lies outside its range (0, or 1e-100 to 1e100 cm/s)"},
        {"set contactright.sp nan", "contactright.sp nan"},
        {"set layer1.defect1.Ntotal -1e14", "Nt: -1e+14 lies outside its range (0, or 1e-100 to 1e100 /cm3)"},
        {"set layer1.defect1.Npeak inf", "layer1.defect1.Npeak inf"},
        {"set layer1.defect1.capture.electron -1e-15", "sigma_n: -1e-15 lies outside its range (0, or 1e-100 to 1e100 cm2)"},
        {"set layer1.defect1.capture.hole nan", "layer1.defect1.capture.hole nan"},
        {"set layer1.metadefect1.Ntotal -1", "Ntotal: -1 lies outside its range"},
        // A field of no listed quantity still takes finite numbers only.
        {"set contactleft.work inf", "contactleft.work inf"},
    };
    const std::string saved = (dir / "saved.def").string();
    const std::string load = "load definition CdTe_SnO2_CdS_CdTe.def\n";
    ASSERT_EQ(run(load + "save setting.definition " + saved + "\n"), 0) << log;
    const std::string before = Body(ReadFile(saved));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(load + c.line + "\nsave setting.definition " + saved + "\nload definition " + saved + "\n"), 1);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // Nothing was stored: the file saved after the refusal is the cell as loaded.
        EXPECT_TRUE(Body(ReadFile(saved)) == before);
    }
    // Values within the ranges are taken, and the file they give reads back.
    EXPECT_EQ(run(load + "set layer1.Eg.uniform 1.45\nset layer1.ND.uniform 0\nsave setting.definition " + saved +
                  "\nload definition " + saved + "\n"),
              0)
        << log;
}

// The contact, defect and interface quantities of a definition file are held to the same ranges
// as set holds them to: densities, capture cross sections and surface recombination velocities
// are 0 or more (0 itself is a blocking contact or a level that captures one carrier only).
TEST_F(ReaderRefusals, DefinitionFileContactAndDefectQuantities)
{
    std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    ASSERT_FALSE(def.empty());
    // An interface defect between the first two layers, which the shipped file has none of.
    const std::size_t iface = def.find("interfacename : CdTe/CdS");
    const std::size_t nextLayer = def.find("\nlayer\n", iface);
    ASSERT_NE(nextLayer, std::string::npos);
    def.insert(nextLayer + 1, "interface recombination\n\ntype : acceptor\nsigma_nleft : 1.000e-18 [m^2]\n"
                              "sigma_nright : 1.000e-18 [m^2]\nsigma_pleft : 1.000e-18 [m^2]\n"
                              "sigma_pright : 1.000e-18 [m^2]\nenergy distribution : single\n"
                              "Reference for defect energy :  4\nEt :  0.65 [eV]\nEkar :  0.10 [eV]\n"
                              "N : 1.000e+15 [/m^2]\n\n");
    // The file with its first line beginning with `from` replaced by `to`.
    const auto with = [&](const std::string& from, const std::string& to) {
        const std::size_t at = def.find("\n" + from);
        EXPECT_NE(at, std::string::npos) << from;
        std::string changed = def;
        changed.replace(at + 1, changed.find('\n', at + 1) - at - 1, to);
        return changed;
    };
    const std::string nt = "Nt(y) :\t 2.000000e+20";
    Check("definition", "def",
          {{"a good file with an interface defect", def, 0, ""},
           {"Sn 0: a blocking contact", with("Sn :", "Sn : 0 [m/s]"), 0, ""},
           {"sigma_n 0 of a level that still captures holes", with("sigma_n :", "sigma_n : 0 [m^2]"), 0, ""},
           {"a negative Sn", with("Sn :", "Sn : -1e5 [m/s]"), 1, "must not be negative (read -100000)"},
           {"Sp nan", with("Sp :", "Sp : nan [m/s]"), 1, "\"Sp\" is not a finite number"},
           {"a negative defect density", with(nt, "Nt(y) :\t -2e20 -2e20 -2e20 1 1 -2e20 -2e20 0 0 [/m^3]"), 1,
            "must not be negative"},
           {"a negative capture cross section", with("sigma_p :", "sigma_p : -1e-19 [m^2]"), 1,
            "must not be negative (read -1e-19)"},
           {"sigma_p 0 of a level that still captures electrons", with("sigma_p :", "sigma_p : 0 [m^2]"), 0, ""},
           {"a negative interface cross section", with("sigma_pright :", "sigma_pright : -1e-18 [m^2]"), 1,
            "must not be negative"},
           {"an interface density inf", with("N :", "N : inf [/m^2]"), 1, "\"N\" is not a finite number"},
           {"a line too long to be read whole", with("Sp :", "Sp : 1e5" + std::string(1100, ' ') + "[m/s]"), 1,
            "longer than 1023 characters"}});

    // set holds the interface defect to the same ranges, and stores nothing it refuses.
    const std::string file = write("iface.def", def);
    const std::string saved = (dir / "saved.def").string();
    const std::string load = "load definition " + file + "\n";
    ASSERT_EQ(run(load + "save setting.definition " + saved + "\n"), 0) << log;
    const std::string before = Body(ReadFile(saved));
    const struct {
        const char* line;
        const char* logged;
    } sets[] = {
        {"set interface1.IFdefect1.capture.electron -1e-14", "sigma_n: -1e-14 lies outside its range (0, or 1e-100 to 1e100 cm2)"},
        {"set interface1.IFdefect1.Ntotal -1e11", "N: -1e+11 lies outside its range (0, or 1e-100 to 1e100 /cm2)"},
        {"set interface1.IFdefect1.Npeak nan", "IFdefect1.Npeak nan"},
    };
    for (const auto& c : sets) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(run(load + c.line + "\nsave setting.definition " + saved + "\n"), 1);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        EXPECT_TRUE(Body(ReadFile(saved)) == before);
    }
    // A trap may lose its electron capture, but not all of it: the file written must read back.
    EXPECT_EQ(run(load + "set interface1.IFdefect1.capture.electron 0\nset interface1.IFdefect1.capture.hole 0\n"
                  "save setting.definition " + saved + "\nload definition " + saved + "\n"),
              1);
    EXPECT_NE(log.find("would capture no carrier"), std::string::npos) << log;
    EXPECT_EQ(run("load definition " + saved + "\n"), 0) << log;
}

// A file-size limit ends no run: the save that passes it fails like a full disk, the file keeps
// its content, and the commands after it still run.
TEST_F(Refusals, AFileSizeLimitFailsTheSaveNotTheProgram)
{
    const std::string big = write("big.def", "old\n");
    const std::string small = (dir / "small.act").string();
    fs::remove(dir / "VORNAErrorLogFile.log");
    const std::string script = write("limit.script", "load definition CdTe_SnO2_CdS_CdTe.def\nsave setting.definition " +
                                                         big + "\nsave setting.action " + small +
                                                         "\nset quitscript.quitvorna\n");
    // 4 KiB: the definition (about 10 KiB) passes it, the action list does not.
    const std::string command = "cd '" + dir.string() + "' && ulimit -f 4 && QT_QPA_PLATFORM=offscreen timeout 120 '" +
                                OwnProgram(dir / "program") + "' '" + script + "' >/dev/null 2>&1";
    const int status = std::system(("bash -c \"" + command + "\"").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(big), "old\n");
    EXPECT_NE(ReadFile(small).find("Temperature :"), std::string::npos);
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

// Programs that share a program folder (a job array on a cluster) do not read each other's files:
// each one loading its own all-settings file works on its own cell, every time.
TEST_F(Refusals, TwoProgramsInOneProgramFolderKeepTheirOwnCells)
{
    const char* cells[] = {"CdTe_SnO2_CdS_CdTe.def", "Si_pn_homojunction.def"};
    std::string settings[2], expected[2];
    for (int k = 0; k < 2; ++k) {
        settings[k] = (dir / ("cell" + std::to_string(k) + ".vor")).string();
        const std::string reference = (dir / ("reference" + std::to_string(k) + ".def")).string();
        ASSERT_EQ(run(std::string("load definition ") + cells[k] + "\nsave setting.allvorna " + settings[k] +
                      "\nload allvorna " + settings[k] + "\nsave setting.definition " + reference + "\n"),
                  0)
            << log;
        expected[k] = Body(ReadFile(reference));
    }
    ASSERT_TRUE(expected[0] != expected[1]);
    for (int pass = 0; pass < 10; ++pass) {
        SCOPED_TRACE(pass);
        // Both start together; each records its exit status beside its own results.
        std::string both;
        for (int k = 0; k < 2; ++k) {
            const fs::path own = dir / ("program" + std::to_string(k));
            fs::create_directories(own);
            const std::string script = write("program" + std::to_string(k) + "/run.script",
                                             "load allvorna " + settings[k] +
                                                 // Its own folder by a short name: a script line holds at
                                                 // most 119 characters, however deep the folder lies.
                                                 "\nsave setting.definition ./cell.def\nset quitscript.quitvorna\n");
            both += "(cd '" + own.string() + "' && QT_QPA_PLATFORM=offscreen timeout 120 '" + OwnProgram(dir / "program") +
                    "' '" + script + "' >/dev/null 2>&1; echo $? > status) &\n";
        }
        const std::string runner = write("both.sh", both + "wait\n");
        ASSERT_EQ(std::system(("bash '" + runner + "'").c_str()), 0);
        for (int k = 0; k < 2; ++k) {
            const fs::path own = dir / ("program" + std::to_string(k));
            EXPECT_EQ(ReadFile(own / "status"), "0\n") << k << ReadFile(own / "VORNAErrorLogFile.log");
            EXPECT_TRUE(Body(ReadFile(own / "cell.def")) == expected[k]) << "program " << k << " saved another cell";
        }
    }
    // No private copy was left behind.
    for (const auto& e : fs::directory_iterator(dir / "program" / "def"))
        EXPECT_EQ(e.path().filename().string().find("temporary"), std::string::npos) << e.path();
}

// A run leaves nothing in the temporary folder: whatever it keeps there for itself goes with it.
TEST_F(Refusals, ARunLeavesNothingInTheTemporaryFolder)
{
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    const std::string script = write("run.script",
                                     "load definition CdTe_SnO2_CdS_CdTe.def\nsave setting.allvorna all.vor\n"
                                     "load allvorna all.vor\nset quitscript.quitvorna\n");
    const std::string command = "cd '" + dir.string() + "' && TMPDIR='" + tmp.string() +
                                "' QT_QPA_PLATFORM=offscreen timeout 120 '" + OwnProgram(dir / "program") + "' '" +
                                script + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (const auto& e : fs::directory_iterator(tmp)) ADD_FAILURE() << "left behind: " << e.path();
}
