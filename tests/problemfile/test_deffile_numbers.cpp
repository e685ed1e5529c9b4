// Numbers read from definition and material files: a number that cannot be read, is not finite
// or lies outside what the device can have is refused where it is read, with a report naming the
// file, the line and the key, and the problem loaded before stays; a byte-order mark is skipped;
// a file that cannot be opened is named; and a new device, which has no layer yet, reads back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "app/deffile_panels.h"
#include "deffixtures.h"
#include "model/conversion.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/material.h"
#include "problemfile/scan.h"
#include "model/globals.h"

namespace {

using namespace deftest;

// A small complete problem: numerical settings, one layer with a defect and a metastable
// transition, an interface defect to a second layer, and a working point. The damaged cases
// change one or two of its lines.
const std::string kProblem =
    "> a problem whose lines the cases damage\n"
    "convergence\n\n"
    "maxiter :   300\n"
    "clamp_psi :  5.00e-01\n\n"
    "back contact\n\n"
    "flatband : 1 (1: flatband contact imposed; 0: fixed Phi_m value)\n"
    "Sn :  1.000e+05 [m/s]\n"
    "Sp :  1.000e+05 [m/s]\n\n"
    "layer\n\n"
    "name : absorber\n"
    "d : 2.000e-06 [m]\n"
    "eps :\t13.6\t13.6\t13.6\t1\t1\t13.6\t13.6\t0\t2\t[-]\n"
    "Eg :\t1.15\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]\n"
    "Nc :\t2.2e24\t2.2e24\t2.2e24\t1\t1\t2.2e24\t2.2e24\t0\t2\t[/m^3]\n"
    "Na(uniform) :\t2e22\t2e22\t2e22\t1\t1\t2e22\t2e22\t0\t2\t[/m^3]\n\n"
    "srhrecombination\n\n"
    "type : donor ( 1 level(s) )\n"
    "Ekar :  0.1000 [eV]\n"
    "Nt(y) :\t1e20\t1e20\t1e20\t1\t1\t1e20\t1e20\t0\t0\t[/m^3]\n"
    "leveltype : +/0\t\n"
    "sigma_n : 5.000e-17\t[m^2]\n"
    "sigma_p : 1.000e-19\t[m^2]\n"
    "Et :   0.000\t[eV]\n\n"
    "Metastable properties: transition 0\n\n"
    "Phonon frequency : 1.000e+13 [Hz]\n"
    "sigma_acc_n : 1.000e-19 [m^2]\n\n"
    "interface properties\n\n"
    "interfacename : a/b\n\n"
    "interface recombination\n\n"
    "type : neutral\n"
    "sigma_nleft : 1.000e-19 [m^2]\n"
    "sigma_nright : 1.000e-19 [m^2]\n"
    "sigma_pleft : 1.000e-19 [m^2]\n"
    "sigma_pright : 1.000e-19 [m^2]\n"
    "N : 1.000e+14 [/m^2]\n\n"
    "layer\n\n"
    "name : window\n"
    "d : 5.000e-08 [m]\n\n"
    "front contact\n\n"
    "flatband : 1\n\n"
    "working point\n\n"
    "illuminated from : right\n"
    "internal Rfront :   0.25000000\n"
    "Series resistance :  1 (1: Rs enabled; 0: Rs disabled)\n"
    "Rs [Ohm.m2] :   5.000000e-04";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Number (from 1) of the line of `text` that equals `line`; 0 when none does.
int LineNumberOf(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i) + 1;
    return 0;
}

struct DamagedLine {
    const char* what;
    std::string from;   // text of the valid problem that is replaced
    std::string to;     // ... by this; its last line is the one refused
    const char* key;    // the key the report names
    const char* why;    // a word of the report's reason
};

// The damaged lines, each refused on its own.
std::vector<DamagedLine> DamagedLines() {
    return {
        {"an apostrophe between digits", "sigma_p : 1.000e-19\t[m^2]", "sigma_p : 1'000e-22\t[m^2]", "sigma_p",
         "cannot be read"},
        {"nan", "d : 2.000e-06 [m]", "d : nan [m]", "d", "not a finite"},
        {"inf before a unit with a digit", "sigma_p : 1.000e-19\t[m^2]", "sigma_p : inf [m^2]", "sigma_p",
         "not a finite"},
        {"a number too large for a double", "Sn :  1.000e+05 [m/s]", "Sn :  1.0e+999 [m/s]", "Sn", "not a finite"},
        {"a negative thickness", "d : 2.000e-06 [m]", "d : -2.000e-06 [m]", "d", "greater than 0"},
        {"a zero thickness", "d : 5.000e-08 [m]", "d : 0.000e+00 [m]", "d", "greater than 0"},
        {"two zero cross sections of a level", "sigma_n : 5.000e-17\t[m^2]\nsigma_p : 1.000e-19\t[m^2]",
         "sigma_n : 0.000e+00\t[m^2]\nsigma_p : 0.000e+00\t[m^2]", "sigma_p", "without capture"},
        {"four zero cross sections of an interface defect",
         "sigma_nleft : 1.000e-19 [m^2]\nsigma_nright : 1.000e-19 [m^2]\nsigma_pleft : 1.000e-19 [m^2]\n"
         "sigma_pright : 1.000e-19 [m^2]",
         "sigma_nleft : 0 [m^2]\nsigma_nright : 0 [m^2]\nsigma_pleft : 0 [m^2]\nsigma_pright : 0 [m^2]",
         "sigma_pright", "without capture"},
        {"a negative cross section", "sigma_acc_n : 1.000e-19 [m^2]", "sigma_acc_n : -1.000e-19 [m^2]",
         "sigma_acc_n", "negative"},
        {"a negative doping density", "Na(uniform) :\t2e22\t2e22\t2e22\t1\t1\t2e22\t2e22\t0\t2\t[/m^3]",
         "Na(uniform) :\t-2e22\t-2e22\t-2e22\t1\t1\t-2e22\t-2e22\t0\t2\t[/m^3]", "Na(uniform)", "negative"},
        {"a negative interface density", "N : 1.000e+14 [/m^2]", "N : -1.000e+14 [/m^2]", "N", "negative"},
        {"a zero density of states", "Nc :\t2.2e24\t2.2e24\t2.2e24\t1\t1\t2.2e24\t2.2e24\t0\t2\t[/m^3]",
         "Nc :\t0\t0\t0\t1\t1\t0\t0\t0\t2\t[/m^3]", "Nc", "greater than 0"},
        {"an unreadable number inside a profile", "Eg :\t1.15\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]",
         "Eg :\t1.15\t1.15\t1/2\t1\t1\t1.15\t1.15\t0\t2\t[eV]", "Eg", "cannot be read"},
        {"a word for a number", "Sp :  1.000e+05 [m/s]", "Sp :  fast [m/s]", "Sp", "cannot be read"},
        // (A numerical setting given a fraction is refused by its row's range: tests/e2e/test_numerical_settings.cpp.)
        {"a fraction for a whole number", "flatband : 1 (1: flatband contact imposed; 0: fixed Phi_m value)",
         "flatband : 1.5 (1: flatband contact imposed; 0: fixed Phi_m value)", "flatband", "whole number"},
        {"a level count with a decimal comma", "type : donor ( 1 level(s) )", "type : donor ( 1,0 level(s) )", "type",
         "cannot be read"},
        {"a working-point value", "Rs [Ohm.m2] :   5.000000e-04", "Rs [Ohm.m2] :   5.0e-04.1", "Rs [Ohm.m2]",
         "cannot be read"},
    };
}

class NumberChecks : public DefFileTest {
protected:
    // The whole-problem writer's text of `set` and the globals, without the date it was saved.
    std::string Saved(InputParameters& set) {
        std::string text = Slurp(Write(set, DefWriterKind::Settings, "saved.def"));
        std::string kept;
        for (const std::string& line : SplitLines(text))
            if (line.find("last saved") == std::string::npos) kept += line + "\n";
        return kept;
    }
};

TEST_F(NumberChecks, DamagedLinesAreRefusedNamingFileLineAndKeyAndKeepThePreviousProblem) {
    // The valid problem loads, and is the problem the failed loads must leave in place.
    InputParameters loaded = Fresh();
    ASSERT_EQ(LoadProblemDefinition(Create("valid.def", kProblem), loaded), 1);
    ASSERT_TRUE(popups_.empty()) << popups_[0].message;
    ASSERT_EQ(loaded.cellParas.numberOfLayers, 2);
    const std::string before = Saved(loaded);

    for (const DamagedLine& c : DamagedLines()) {
        SCOPED_TRACE(c.what);
        const std::string text = Replaced(kProblem, c.from, c.to);
        const std::string badLine = SplitLines(c.to).back();
        const int lineNumber = LineNumberOf(text, badLine);
        ASSERT_GT(lineNumber, 0);
        const std::string path = Create("damaged.def", text);
        popups_.clear();
        InputParameters target = loaded;
        EXPECT_EQ(LoadProblemDefinition(path, target), -1);
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find("\"" + std::string(c.key) + "\""), std::string::npos) << report;
        EXPECT_NE(report.find(c.why), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(lineNumber) + "\n"), std::string::npos)
            << report;
        EXPECT_NE(report.find(badLine), std::string::npos) << report;
        EXPECT_EQ(Saved(target), before);
    }
}

// A value that runs into text ("2.5e-06m", "1.2eV", "1x") is the number it begins with, as the file's
// scan reads it: the problem is taken with that number, and the one report of it names the file, the
// line, the key and the text. A number with a mark between its digits is refused (above).
struct RunOnLine {
    const char* what;
    std::string from;
    std::string to;
    const char* key;
    const char* text;   // the text the report quotes
    double taken;
    const char* shown;  // the number taken as the report gives it, all its digits, in the file's unit
    double (*read)(const InputParameters& set);
};

std::vector<RunOnLine> RunOnLines() {
    return {
        {"a thickness with a glued unit", "d : 2.000e-06 [m]", "d : 2.5e-06m [m]", "d", "2.5e-06m", 2.5e-6,
         "taken: 2.5e-06 m.", [](const InputParameters& s) { return s.cellParas.layer[0].material.thickness; }},
        {"a thickness in a unit the file does not write", "d : 2.000e-06 [m]", "d : 2.5um", "d", "2.5um", 2.5,
         "taken: 2.5 m.", [](const InputParameters& s) { return s.cellParas.layer[0].material.thickness; }},
        {"a thickness with all its digits", "d : 2.000e-06 [m]", "d : 2.123456789012e-06m", "d",
         "2.123456789012e-06m", 2.123456789012e-06, "taken: 2.123456789012e-06 m.",
         [](const InputParameters& s) { return s.cellParas.layer[0].material.thickness; }},
        {"a cross section running into letters", "sigma_p : 1.000e-19\t[m^2]", "sigma_p : 3e-19cm\t[m^2]",
         "sigma_p", "3e-19cm", 3e-19, "taken: 3e-19 m^2.",
         [](const InputParameters& s) { return s.cellParas.layer[0].srh[0][0].sigma_p; }},
        {"a profile value whose exponent has no digits", "Eg :\t1.15\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]",
         "Eg :\t1.2eV\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]", "Eg", "1.2eV", 1.2, "taken: 1.2 eV.",
         [](const InputParameters& s) { return s.cellParas.layer[0].material.Eg.valueA; }},
        {"a level count running into letters", "type : donor ( 1 level(s) )", "type : donor ( 1x level(s) )", "type",
         "1x", 1.0, "taken: 1.",
         [](const InputParameters& s) { return double(s.cellParas.layer[0].srh[0][0].numberOfLevels); }},
        {"a working-point value", "Rs [Ohm.m2] :   5.000000e-04", "Rs [Ohm.m2] :   7.5e-04Ohm", "Rs [Ohm.m2]",
         "7.5e-04Ohm", 7.5e-4, "taken: 0.00075", [](const InputParameters&) { return wp.seriesResistance; }},
    };
}

TEST_F(NumberChecks, AValueThatRunsIntoTextIsTheNumberItBeginsWithReportedOnce) {
    for (const RunOnLine& c : RunOnLines()) {
        SCOPED_TRACE(c.what);
        ResetFileGlobals();
        const std::string text = Replaced(kProblem, c.from, c.to);
        const std::string path = Create("runon.def", text);
        popups_.clear();
        InputParameters target = Fresh();
        ASSERT_EQ(LoadProblemDefinition(path, target), 1);
        EXPECT_DOUBLE_EQ(c.read(target), c.taken);
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find("\"" + std::string(c.key) + "\" is misspelt: \"" + c.text + "\""), std::string::npos)
            << report;
        EXPECT_NE(report.find(std::string("the number it begins with is ") + c.shown), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(LineNumberOf(text, c.to)) + "\n"),
                  std::string::npos)
            << report;
        // The cell part of a batch reads the same line the same way.
        if (std::string(c.key) == "Rs [Ohm.m2]") continue;
        popups_.clear();
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
        InputParameters part = Fresh();
        part.cellParas = cell;
        EXPECT_DOUBLE_EQ(c.read(part), c.taken);
        EXPECT_EQ(popups_.size(), 1u);
    }
    // A line refused for another fault is reported for that alone, not as a number taken.
    popups_.clear();
    InputParameters target = Fresh();
    const std::string path = Create("runon.def", Replaced(kProblem, "d : 2.000e-06 [m]", "d : 2.5e-06m [um]"));
    EXPECT_EQ(LoadProblemDefinition(path, target), -1);
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_NE(popups_[0].message.find("is not its unit"), std::string::npos) << popups_[0].message;
}

// The batch readers of the cell part and of the short definition refuse the same lines.
TEST_F(NumberChecks, BatchReadersRefuseTheDamagedLines) {
    for (const DamagedLine& c : DamagedLines()) {
        SCOPED_TRACE(c.what);
        const std::string text = Replaced(kProblem, c.from, c.to);
        const std::string path = Create("damaged.def", text);
        popups_.clear();
        CellParameters cell;
        const int r = ReadCeldefVariableFromDefFile(path, cell);
        // The cell part passes over the numerical settings and the working point but one pair.
        const std::string key = c.key;
        if (key == "maxiter" || key == "Rs [Ohm.m2]") {
            EXPECT_EQ(r, 1);
            continue;
        }
        EXPECT_EQ(r, -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find("File: " + path + ", line "), std::string::npos) << popups_[0].message;
        EXPECT_NE(popups_[0].message.find("\"" + key + "\""), std::string::npos) << popups_[0].message;
    }
    // The short definition reads counts, switches and laws: a profile it reads for its law is
    // refused as a whole, and so is a level count that cannot be read.
    for (const char* what : {"an unreadable number inside a profile", "a level count with a decimal comma"}) {
        SCOPED_TRACE(what);
        for (const DamagedLine& c : DamagedLines()) {
            if (std::string(c.what) != what) continue;
            ShortCellDefinition summary;
            popups_.clear();
            const std::string path = Create("damaged.def", Replaced(kProblem, c.from, c.to));
            EXPECT_EQ(ReadShortCeldefVariableFromDefFile(path, summary), -1);
            EXPECT_EQ(popups_.size(), 1u);
        }
    }
}

// A graded line with no number ("eps :  [-]", "eps" alone) is no damage to the rest of the file: each
// reader reports it (file, line, key) or, the short one, passes it over, and reads the file as if the
// line were not there.
TEST_F(NumberChecks, AGradedLineWithNoValueIsPassedOverByEveryReader) {
    const std::string from = "eps :\t13.6\t13.6\t13.6\t1\t1\t13.6\t13.6\t0\t2\t[-]";
    InputParameters without = Fresh();
    ASSERT_EQ(LoadProblemDefinition(Create("without.def", Replaced(kProblem, from + "\n", "")), without), 1);
    const std::string expected = Saved(without);
    for (const char* to : {"eps :\t[-]", "eps :", "eps"}) {
        SCOPED_TRACE(to);
        const std::string text = Replaced(kProblem, from, to);
        const int lineNumber = LineNumberOf(text, to);
        ASSERT_GT(lineNumber, 0);
        const std::string path = Create("novalue.def", text);
        popups_.clear();
        InputParameters target = Fresh();
        EXPECT_EQ(LoadProblemDefinition(path, target), 1);
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find("\"eps\" is missing"), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(lineNumber) + "\n"), std::string::npos)
            << report;
        EXPECT_EQ(Saved(target), expected);

        popups_.clear();
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
        EXPECT_EQ(popups_.size(), 1u);
        EXPECT_EQ(cell.numberOfLayers, 2);

        popups_.clear();
        ShortCellDefinition summary;
        EXPECT_GE(ReadShortCeldefVariableFromDefFile(path, summary), 0);
        EXPECT_TRUE(popups_.empty());
        EXPECT_EQ(summary.numberOfLayers, 2);
    }
}

TEST_F(NumberChecks, AByteOrderMarkIsSkipped) {
    InputParameters plain = Fresh();
    ASSERT_EQ(LoadProblemDefinition(Create("plain.def", kProblem), plain), 1);
    const std::string expected = Saved(plain);
    // Before a comment (which then reaches the remarks like any other) and before a section line.
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string& text : {mark + kProblem, mark + kProblem.substr(kProblem.find('\n') + 1)}) {
        popups_.clear();
        ClearRemarksBox();
        InputParameters marked = Fresh();
        ASSERT_EQ(LoadProblemDefinition(Create("marked.def", text), marked), 1);
        EXPECT_TRUE(popups_.empty()) << popups_[0].message;
        if (text.find('>') == 3) {
            EXPECT_EQ(GetRemarksBoxLines().front(), "a problem whose lines the cases damage");
        }
        EXPECT_EQ(marked.cellParas.numberOfLayers, 2);
        EXPECT_EQ(marked.conv.maxiter, 300);
        EXPECT_EQ(marked.cellParas.layer[0].name, "absorber");
    }
    InputParameters again = Fresh();
    ASSERT_EQ(LoadProblemDefinition(Create("marked.def", mark + kProblem), again), 1);
    EXPECT_EQ(Saved(again), expected);
}

TEST_F(NumberChecks, AFileThatCannotBeOpenedIsNamed) {
    InputParameters loaded = Fresh();
    ASSERT_EQ(LoadProblemDefinition(Create("valid.def", kProblem), loaded), 1);
    const std::string before = Saved(loaded);

    std::vector<std::string> paths = {Path("missing.def")};
    // Root reads a file whatever its permissions: the unreadable file is a case only for others.
    if (::geteuid() != 0) {
        const std::string locked = Create("locked.def", kProblem);
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        paths.push_back(locked);
    }
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        popups_.clear();
        InputParameters target = loaded;
        EXPECT_EQ(LoadProblemDefinition(path, target), -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find(path), std::string::npos) << popups_[0].message;
        EXPECT_EQ(Saved(target), before);
        popups_.clear();
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(path, cell), -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find(path), std::string::npos) << popups_[0].message;
    }
}

// A new device has no layer: both writers write its two contacts and working point, and the
// file reads back to the same device.
TEST_F(NumberChecks, ADefinitionSavedFromANewDeviceLoadsBack) {
    for (DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        SCOPED_TRACE(static_cast<int>(kind));
        InputParameters empty = Fresh();
        InitialiseParameterset2(empty.cellParas);
        ASSERT_EQ(empty.cellParas.numberOfLayers, 0);
        const std::string path = Write(empty, kind, "new.def");
        const std::string written = Slurp(path);
        popups_.clear();
        InputParameters back = Fresh();
        back.cellParas.numberOfLayers = 1;   // something the file must replace
        ASSERT_EQ(LoadProblemDefinition(path, back), 1) << (popups_.empty() ? written : popups_[0].message);
        EXPECT_TRUE(popups_.empty());
        EXPECT_EQ(back.cellParas.numberOfLayers, 0);
        EXPECT_EQ(back.cellParas.leftContact.flatband, empty.cellParas.leftContact.flatband);
        EXPECT_EQ(back.cellParas.rightContact.Sn, empty.cellParas.rightContact.Sn);
        // Written again, the device gives the same file.
        EXPECT_EQ(Saved(back), Saved(empty));
        // A batch has nothing to calculate in it: its cell reader refuses the file, and says so.
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(path, cell), -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find("a device needs at least one layer"), std::string::npos);
    }
}

// The material reader refuses the same kinds of lines, naming the file, line and key, and
// leaves the layer as it was.
TEST_F(NumberChecks, MaterialFilesRefuseDamagedNumbersAndKeepTheLayer) {
    std::filesystem::create_directories(dir_ / "materials");
    const std::string material =
        "material name : cigs\n"
        "d :  2.000e+00 [um]\n"
        "eps :\t13.6\t13.6\t13.6\t1\t1\t13.6\t13.6\t0\t2\t[-]\n"
        "Nd(uniform) :\t1e15\t1e15\t1e15\t1\t1\t1e15\t1e15\t0\t2\t[/cm^3]\n"
        "\nsrhrecombination\n\n"
        "type : donor ( 1 level(s) )\n"
        "sigma_n :  1.000e-15\t[cm^2]\n"
        "sigma_p :  1.000e-15\t[cm^2]\n";
    const struct {
        const char* from;
        const char* to;
        const char* key;
    } cases[] = {
        {"d :  2.000e+00 [um]", "d :  nan [um]", "d"},
        {"d :  2.000e+00 [um]", "d :  -2 [um]", "d"},
        {"sigma_p :  1.000e-15\t[cm^2]", "sigma_p : 1'000e-18\t[cm^2]", "sigma_p"},
        {"Nd(uniform) :\t1e15\t1e15\t1e15\t1\t1\t1e15\t1e15\t0\t2\t[/cm^3]",
         "Nd(uniform) :\t-1e15\t-1e15\t-1e15\t1\t1\t-1e15\t-1e15\t0\t2\t[/cm^3]", "Nd(uniform)"},
    };
    LayerParameters layer;
    InitialiseLayerParameters(layer, 1, 0);
    ASSERT_EQ(ReadMaterialFromFile(Create("materials/good.material", material), MATERIAL_BOTH, layer, 1, 1, 1), 1);
    ASSERT_EQ(layer.srhteller, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        const std::string text = Replaced(material, c.from, c.to);
        const std::string path = Create("materials/damaged.material", text);
        LayerParameters target = layer;
        target.name = "kept";
        target.material.thickness = 1.5;
        popups_.clear();
        EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), -1);
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find("\"" + std::string(c.key) + "\""), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(LineNumberOf(text, c.to))),
                  std::string::npos)
            << report;
        EXPECT_EQ(target.name, "kept");
        EXPECT_EQ(target.material.thickness, 1.5);
        EXPECT_EQ(target.srh[0][0].sigma_p, layer.srh[0][0].sigma_p);
        EXPECT_EQ(target.material.Nd.valueA, layer.material.Nd.valueA);
    }
    // A value that runs into text is the number it begins with: the file is taken, and that is said
    // with the file and the line.
    const std::tuple<const char*, const char*, double> runOn[] = {
        {"d :  2.000e+00 [um]", "d :  2.5um [um]", 2.5},
        {"sigma_p :  1.000e-15\t[cm^2]", "sigma_p : 3e-15x\t[cm^2]", 3e-15},
    };
    for (const auto& [from, to, taken] : runOn) {
        SCOPED_TRACE(to);
        const std::string text = Replaced(material, from, to);
        const std::string path = Create("materials/runon.material", text);
        LayerParameters target = layer;
        popups_.clear();
        EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), 1);
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find("the number it begins with is taken"), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(LineNumberOf(text, to))), std::string::npos)
            << report;
        // The layer holds a material's values in the file's units.
        const double read = KeyOfLine(to) == "d" ? target.material.thickness : target.srh[0][0].sigma_p;
        EXPECT_DOUBLE_EQ(read, taken);
    }
    // A graded line that gives its quantity no value damages nothing else: the file is taken, the
    // line reported with the file, and the quantity keeps the value the layer had.
    for (const char* to : {"eps :\t[-]", "eps :", "eps"}) {
        SCOPED_TRACE(to);
        const std::string text = Replaced(material, "eps :\t13.6\t13.6\t13.6\t1\t1\t13.6\t13.6\t0\t2\t[-]", to);
        const std::string path = Create("materials/novalue.material", text);
        LayerParameters target = layer;
        target.material.eps.valueA = target.material.eps.valueB = 9.5;
        target.material.thickness = 1.5;
        popups_.clear();
        EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, target, 1, 1, 1), 1);
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find("\"eps\" is missing"), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(LineNumberOf(text, to))),
                  std::string::npos)
            << report;
        EXPECT_EQ(target.material.eps.valueA, 9.5);
        EXPECT_EQ(target.material.eps.valueB, 9.5);
        EXPECT_EQ(target.material.thickness, layer.material.thickness);   // the file's 2 um
        EXPECT_EQ(target.name, layer.name);
    }
}

}  // namespace
