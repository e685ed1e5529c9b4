// Words read from definition and material files: a line whose key takes one of a list of words (a defect's
// type and energy distribution, a level type, a tail type, an optical filter, an absorption model) and gives
// a word not on the list, or none, is reported with the file and the line, and the file is read on as the
// readers read it, the line's value staying what it was; every spelling of a listed word (case, blanks or none
// after the colon, a longer word holding it) is read silently as that word.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/deffile_panels.h"
#include "deffixtures.h"
#include "model/errors.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/material.h"
#include "model/globals.h"

namespace {

using namespace deftest;

// One layer with a defect and a second one whose interface defect is neutral; the front contact has a
// filter. The cases change one line each.
const std::string kProblem =
    "back contact\n\n"
    "flatband : 1\n\n"
    "layer\n\n"
    "name : absorber\n"
    "d : 2.000e-06 [m]\n"
    "Eg :\t1.15\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]\n"
    "absorptionmodel pure A material (y=0) : coefficients A and B\n"
    "Na(uniform) :\t2e22\t2e22\t2e22\t1\t1\t2e22\t2e22\t0\t2\t[/m^3]\n\n"
    "srhrecombination\n\n"
    "type : donor ( 1 level(s) )\n"
    "energy distribution : gauss\n"
    "Ekar :  0.1000 [eV]\n"
    "Nt(y) :\t1e20\t1e20\t1e20\t1\t1\t1e20\t1e20\t0\t0\t[/m^3]\n"
    "leveltype : +/0\t\n"
    "sigma_n : 5.000e-17\t[m^2]\n"
    "sigma_p : 1.000e-19\t[m^2]\n"
    "Et :   0.000\t[eV]\n\n"
    "interface properties\n\n"
    "interfacename : a/b\n\n"
    "interface recombination\n\n"
    "type : acceptor\n"
    "energy distribution : uniform\n"
    "Ekar :  0.1000 [eV]\n"
    "sigma_nleft : 1.000e-19 [m^2]\n"
    "sigma_nright : 1.000e-19 [m^2]\n"
    "sigma_pleft : 1.000e-19 [m^2]\n"
    "sigma_pright : 1.000e-19 [m^2]\n"
    "N : 1.000e+14 [/m^2]\n\n"
    "layer\n\n"
    "name : window\n"
    "d : 5.000e-08 [m]\n\n"
    "front contact\n\n"
    "flatband : 1\n"
    "optical filter : reflection\n"
    "wavelength independent: 1\n"
    "filter : 0.5\n\n"
    "working point\n\n"
    "illuminated from : right\n";

const BulkRecombinationParameters& Defect(const InputParameters& s) { return s.cellParas.layer[0].srh[0][0]; }
const InterfaceRecombinationParameters& IfDefect(const InputParameters& s) { return s.cellParas.interface[0].ifdefect[0]; }

struct WordCase {
    const char* name;
    std::string from, to;                               // the line of the problem and what it becomes
    const char* fault;                                  // a part of the report; null: read silently
    std::function<void(const InputParameters&)> read;   // what the problem holds afterwards
};

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

int LineNumberOf(const std::string& text, const std::string& line)
{
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return static_cast<int>(i) + 1;
    return 0;
}

std::vector<WordCase> Cases()
{
    const InputParameters fresh = Fresh();
    const int freshType = fresh.cellParas.layer[0].srh[0][0].type;
    const std::string type = "type : donor ( 1 level(s) )", energy = "energy distribution : gauss";
    const std::string level = "leveltype : +/0\t", ifType = "type : acceptor", ifEnergy = "energy distribution : uniform";
    const std::string filter = "optical filter : reflection", model = "absorptionmodel pure A material (y=0) : coefficients A and B";
    auto donor = [](const InputParameters& s) { EXPECT_EQ(Defect(s).type, DEFECTTYPE_DONOR); };
    auto gauss = [](const InputParameters& s) { EXPECT_EQ(Defect(s).energy.distribution, ENERGYDISTR_GAUSS); };
    return {
        // Well-formed spellings, read silently.
        {"as written", type, type, nullptr, donor},
        {"no blank after the colon", type, "type:donor ( 1 level(s) )", nullptr, donor},
        {"capitals", type, "Type :  DONOR ( 1 level(s) )", nullptr, donor},
        {"a double acceptor holds acceptor", type, "type : doubleacceptor ( 1 level(s) )", nullptr,
         [](const InputParameters& s) { EXPECT_EQ(Defect(s).type, DEFECTTYPE_DOUBLEACCEPTOR); }},
        {"distribution without blanks", energy, "energy distribution:Gauss", nullptr, gauss},
        {"level type without blanks", level, "leveltype:+/0", nullptr,
         [](const InputParameters& s) { EXPECT_EQ(Defect(s).aard, DEFLEVTYPE_PLUS_0); }},
        {"an older tail type", energy, "tailtype : valenceband", nullptr,
         [](const InputParameters& s) { EXPECT_EQ(Defect(s).energy.distribution, ENERGYDISTR_VBTAIL); }},
        {"interface type in capitals", ifType, "type:ACCEPTOR", nullptr,
         [](const InputParameters& s) { EXPECT_EQ(IfDefect(s).type, DEFECTTYPE_ACCEPTOR); }},
        {"filter", filter, "Optical filter:transmission", nullptr,
         [](const InputParameters& s) { EXPECT_EQ(s.cellParas.rightContact.filterTransmission, 1); }},
        // Words not on the list, or none: reported; the value stays what the readers leave.
        {"a misspelt type", type, "type : doner ( 1 level(s) )", "the line gives \"doner ( 1 level(s) )\"",
         [freshType](const InputParameters& s) {
             EXPECT_EQ(Defect(s).type, freshType);
             EXPECT_EQ(Defect(s).numberOfLevels, 1);
         }},
        {"a type without a word", type, "type :", "\"type\" takes one of the words neutral, acceptor, donor",
         [freshType](const InputParameters& s) { EXPECT_EQ(Defect(s).type, freshType); }},
        {"a distribution not on the list", energy, "energy distribution : xyz",
         "\"energy distribution\" takes one of the words single, uniform, gauss, CB tail, VB tail; the line gives "
         "\"xyz\"",
         [](const InputParameters& s) { EXPECT_EQ(Defect(s).energy.distribution, ENERGYDISTR_SINGLE); }},
        // (The first level of a donor is +/0 whatever the level type line says.)
        {"a level type not on the list", level, "leveltype : plus", "the line gives \"plus\"",
         [](const InputParameters& s) { EXPECT_EQ(Defect(s).aard, DEFLEVTYPE_PLUS_0); }},
        {"a tail type not on the list", energy, "tailtype : valence", "the line gives \"valence\"",
         [](const InputParameters& s) { EXPECT_EQ(Defect(s).energy.distribution, ENERGYDISTR_SINGLE); }},
        {"a misspelt interface type", ifType, "type : acceptr", "the line gives \"acceptr\"",
         [](const InputParameters& s) { EXPECT_NE(IfDefect(s).type, DEFECTTYPE_ACCEPTOR); }},
        {"an interface distribution without a word", ifEnergy, "energy distribution :", "the line gives none",
         [](const InputParameters& s) { EXPECT_EQ(IfDefect(s).energy.distribution, ENERGYDISTR_SINGLE); }},
        {"a filter of no kind", filter, "optical filter : mirror", "the line gives \"mirror\"",
         [](const InputParameters& s) { EXPECT_EQ(s.cellParas.rightContact.filterOn, 1); }},
        {"an absorption model not on the list", model, "absorptionmodel pure A material (y=0) : tabulated",
         "the line gives \"tabulated\"", [](const InputParameters&) {}},
    };
}

class DefinitionWords : public DefFileTest {};

TEST_F(DefinitionWords, AWordNotOnItsListIsReportedWithItsLineAndTheFileReadOn)
{
    for (const WordCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string text = Replaced(kProblem, c.from, c.to);
        const int lineNumber = LineNumberOf(text, c.to);
        ASSERT_GT(lineNumber, 0);
        const std::string path = Create("words.def", text);
        popups_.clear();
        ResetWorstOutcome();
        InputParameters loaded = Fresh();
        EXPECT_EQ(LoadProblemDefinition(path, loaded), 1);
        c.read(loaded);
        if (c.fault == nullptr) {
            EXPECT_TRUE(popups_.empty()) << popups_[0].message;
            EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
            continue;
        }
        ASSERT_EQ(popups_.size(), 1u);
        const std::string& report = popups_[0].message;
        EXPECT_NE(report.find(c.fault), std::string::npos) << report;
        EXPECT_NE(report.find("File: " + path + ", line " + std::to_string(lineNumber) + "\n"), std::string::npos)
            << report;
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);

        // The reader of a definition file's cell part, which a batch over files runs, says the same.
        popups_.clear();
        CellParameters cell;
        EXPECT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find(c.fault), std::string::npos) << popups_[0].message;
    }
}

// A level type is one whole word of its list: a word with letters after a listed one ("+/0x") names no
// level type, whichever listed word it begins with, and every reader of the line says so (the whole
// problem, the cell part a batch over files reads, a material file); the listed word alone, followed by
// the tab the writer puts after it, is read silently.
TEST_F(DefinitionWords, ALevelTypeWithLettersAfterAListedWordIsReportedByEveryReader)
{
    const std::string level = "leveltype : +/0\t";
    const std::string material = "material name : absorber\n"
                                 "Eg :\t1.15\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]\n\n"
                                 "srhrecombination\n\n"
                                 "type : donor ( 1 level(s) )\n"
                                 "energy distribution : single\n"
                                 "leveltype : +/0\t\n"
                                 "sigma_n : 5.000e-17\t[m^2]\n"
                                 "sigma_p : 1.000e-19\t[m^2]\n";
    for (const char* word : deflevTypeStringsSaveAndLoad) {
        for (const std::string after : {"", "x", "X0"}) {
            const std::string given = std::string(word) + after;
            SCOPED_TRACE(given);
            const std::string line = "leveltype : " + given + "\t";
            const std::string text = Replaced(kProblem, level, line);
            const std::string path = Create("level.def", text);
            const std::string fault = "the line gives \"" + given + "\"";
            const auto judged = [&](const char* reader) {
                SCOPED_TRACE(reader);
                if (after.empty()) {
                    EXPECT_TRUE(popups_.empty()) << popups_[0].message;
                    return;
                }
                ASSERT_EQ(popups_.size(), 1u);
                EXPECT_NE(popups_[0].message.find(fault), std::string::npos) << popups_[0].message;
            };

            popups_.clear();
            ResetWorstOutcome();
            InputParameters loaded = Fresh();
            EXPECT_EQ(LoadProblemDefinition(path, loaded), 1);
            judged("the whole problem");
            if (!after.empty() && popups_.size() == 1) {
                const std::string where = "File: " + path + ", line " + std::to_string(LineNumberOf(text, line)) + "\n";
                EXPECT_NE(popups_[0].message.find(where), std::string::npos) << popups_[0].message;
            }
            EXPECT_EQ(WorstOutcome(), after.empty() ? VORNA_EXIT_SUCCESS : VORNA_EXIT_COMMAND_FAILED);

            popups_.clear();
            CellParameters cell;
            EXPECT_EQ(ReadCeldefVariableFromDefFile(path, cell), 1);
            judged("the cell part");

            popups_.clear();
            LayerParameters layer;
            InitialiseLayerParameters(layer, 0, 0);
            EXPECT_GE(ReadMaterialFromFile(Create("absorber.mat", Replaced(material, level, line)), 0, layer, 0, 0, 1), 0);
            judged("a material file");
        }
    }
}

// A material file's defect lines are judged as a definition file's.
TEST_F(DefinitionWords, AMaterialFileReportsAWordNotOnItsList)
{
    const std::string material = "material name : absorber\n"
                                 "Eg :\t1.15\t1.15\t1.15\t1\t1\t1.15\t1.15\t0\t2\t[eV]\n\n"
                                 "srhrecombination\n\n"
                                 "type : doner ( 1 level(s) )\n"
                                 "energy distribution : single\n"
                                 "leveltype : +/0\t\n"
                                 "sigma_n : 5.000e-17\t[m^2]\n"
                                 "sigma_p : 1.000e-19\t[m^2]\n";
    for (const bool wrong : {false, true}) {
        SCOPED_TRACE(wrong ? "doner" : "donor");
        const std::string path =
            Create("absorber.mat", wrong ? material : Replaced(material, "type : doner", "TYPE:donor"));
        popups_.clear();
        ResetWorstOutcome();
        LayerParameters layer;
        InitialiseLayerParameters(layer, 0, 0);
        const int before = layer.srh[0][0].type;
        EXPECT_GE(ReadMaterialFromFile(path, 0, layer, 0, 0, 1), 0);
        if (!wrong) {
            EXPECT_TRUE(popups_.empty()) << popups_[0].message;
            EXPECT_EQ(layer.srh[0][0].type, DEFECTTYPE_DONOR);
            continue;
        }
        EXPECT_EQ(layer.srh[0][0].type, before);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find("the line gives \"doner ( 1 level(s) )\""), std::string::npos)
            << popups_[0].message;
        EXPECT_NE(popups_[0].message.find("File: " + path + ", line 6"), std::string::npos) << popups_[0].message;
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    }
}

}  // namespace
