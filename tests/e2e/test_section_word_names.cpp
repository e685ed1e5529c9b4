// A saved cell loads back as itself. A name that holds a word which ends a section of the definition
// file wherever it stands would load as another cell: `set` refuses it and the file saved is the one it
// was; a file that already holds one loads as ever, the cut reported with its line, exit 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"

namespace {

// A definition file without its comment lines (they carry the time it was written).
std::string Body(const std::string& text)
{
    std::istringstream lines(text);
    std::string body;
    for (std::string l; std::getline(lines, l);)
        if (l.rfind(">", 0) != 0) body += l + "\n";
    return body;
}

class SectionWordNames : public ScriptRunTest {
protected:
    std::string definition(const std::string& name) const { return ReadFile(dir / "program" / "def" / name); }
    const std::string load = "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                             "save setting.definition before.def\n";
};

TEST_F(SectionWordNames, SetRefusesSuchANameAndTheCellIsSavedAsItWas)
{
    for (const char* path : {"layer3.name SnO2 front contact layer", "layer1.name x interface properties",
                             "layer2.name srhrecombination", "layer1.name spectrumfile",
                             "layer2.name Metastable properties", "layer3.name interface recombination",
                             "interface1.name CdS front contact", "interface2.name x spectrumfile"}) {
        EXPECT_EQ(run(load + "set " + path + "\nsave setting.definition after.def\n"), 1) << path << log;
        EXPECT_NE(log.find("a word that ends a section of a definition file"), std::string::npos) << path << log;
        EXPECT_EQ(Body(definition("after.def")), Body(definition("before.def"))) << path;
    }
}

TEST_F(SectionWordNames, AFileHoldingSuchANameLoadsAsReadWithTheCutReported)
{
    OwnProgram(dir / "program");
    std::string text = ReadFile(dir / "program" / "def" / "CdTe_SnO2_CdS_CdTe.def");
    const std::size_t at = text.find("name : SnO2");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("name : SnO2").size(), "name : SnO2 front contact layer");
    const std::size_t line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(at), '\n');
    write("program/def/section_word_name.def", text);
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition section_word_name.def\n"), 1) << log;
    EXPECT_NE(log.find("this line ends layer 3"), std::string::npos) << log;
    EXPECT_NE(log.find("section_word_name.def, line " + std::to_string(line)), std::string::npos) << log;
    EXPECT_NE(log.find("The cell loaded is not the one that was written"), std::string::npos) << log;
}

TEST_F(SectionWordNames, ANameThatOnlyResemblesOneReadsBack)
{
    EXPECT_EQ(run(load + "set layer3.name SnO2 front-contact layer\nset interface1.name CdS/front  contact\n"
                         "set layer1.name working point layer\nset interface2.name x srhrecombination\n"
                         "save setting.definition a.def\nload definition a.def\nsave setting.definition b.def\n"),
              0)
        << log;
    EXPECT_NE(definition("a.def").find("name : SnO2 front-contact layer\n"), std::string::npos);
    EXPECT_NE(definition("a.def").find("interfacename : CdS/front  contact\n"), std::string::npos);
    EXPECT_NE(definition("a.def").find("name : working point layer\n"), std::string::npos);
    EXPECT_NE(definition("a.def").find("interfacename : x srhrecombination\n"), std::string::npos);
    EXPECT_EQ(Body(definition("b.def")), Body(definition("a.def")));
}

// The file the program writes for a cell it loaded with such a name (kept as the reader kept it) loads
// with no report, as the same cell.
TEST_F(SectionWordNames, TheCellLoadedFromSuchAFileSavesToAFileThatLoadsWithoutReport)
{
    OwnProgram(dir / "program");
    std::string text = ReadFile(dir / "program" / "def" / "CdTe_SnO2_CdS_CdTe.def");
    const std::size_t at = text.find("name : SnO2");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::string("name : SnO2").size(), "name : SnO2 front contact");
    write("program/def/section_word_name.def", text);
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition section_word_name.def\n"
                  "save setting.definition saved.def\n"),
              1)
        << log;
    EXPECT_NE(log.find("is kept as \"SnO2\""), std::string::npos) << log;
    EXPECT_EQ(run("set errorhandling.overwritefile\nload definition saved.def\nsave setting.definition again.def\n"),
              0)
        << log;
    EXPECT_EQ(Body(definition("again.def")), Body(definition("saved.def")));
}

// Names a researcher types, longer than the file's reader keeps: `set` refuses them with a word and the
// cell keeps its names; a name as long as the reader keeps is written and read back whole.
TEST_F(SectionWordNames, ALongNameIsRefusedByTheSetAndOneThatFitsReadsBack)
{
    EXPECT_EQ(run(load + "set layer1.name CdTe absorber, close-spaced sublimation, CdCl2\n"
                         "set interface1.name CdTe absorber / CdS window\nsave setting.definition after.def\n"),
              1)
        << log;
    EXPECT_NE(log.find("has 46 characters; a definition file gives back at most 39"), std::string::npos) << log;
    EXPECT_NE(log.find("has 26 characters; a definition file gives back at most 19"), std::string::npos) << log;
    EXPECT_EQ(Body(definition("after.def")), Body(definition("before.def")));
    EXPECT_EQ(run(load + "set layer1.name CdTe absorber, close-spaced sublimation\n"
                         "set interface1.name CdTe absorber / CdS\nsave setting.definition a.def\n"
                         "load definition a.def\nsave setting.definition b.def\n"),
              0)
        << log;
    EXPECT_NE(definition("b.def").find("name : CdTe absorber, close-spaced sublimation\n"), std::string::npos);
    EXPECT_NE(definition("b.def").find("interfacename : CdTe absorber / CdS\n"), std::string::npos);
    EXPECT_EQ(Body(definition("b.def")), Body(definition("a.def")));
}

}  // namespace
