// What a definition file gives twice is read as ever (the later value, the defect being read), and said:
// a second "srhrecombination" line in a layer opens no new defect, so the lines after it replace those of
// the defect before it, and a key line given twice in one section loses the value of the first.
#include <gtest/gtest.h>

#include <string>

#include "app/deffile_panels.h"
#include "deffixtures.h"

namespace {

using namespace deftest;

class DefFileRepeats : public DefFileTest {
protected:
    // The fixture saved by the save-problem writer, with `from` replaced once by `to`.
    std::string Edited(const std::string& from, const std::string& to) {
        InputParameters written = GradedFixture();
        std::string text = Slurp(Write(written, DefWriterKind::SaveProblem));
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return Create("edited.def", text);
    }
    std::string Told(const std::string& what) const {
        for (const std::string& m : Messages())
            if (m.find(what) != std::string::npos) return m;
        return {};
    }
};

// Written one "srhrecombination" section per defect, the layer loads its last defect only, over the first.
TEST_F(DefFileRepeats, ASecondBulkOpenerIsReportedWithTheDefectItReplaces)
{
    const std::string path = Edited("\nnext\n", "\nsrhrecombination\n");
    InputParameters read = Fresh();
    EXPECT_EQ(LoadProblemDefinition(path, read), 1);
    EXPECT_EQ(read.cellParas.layer[0].srhteller, 1);   // the reading is the reader's: one defect
    const std::string m = Told("A second \"srhrecombination\" line in the bulk defects of layer 1");
    ASSERT_FALSE(m.empty()) << ::testing::PrintToString(Messages());
    EXPECT_NE(m.find("bulk defect 1 again"), std::string::npos) << m;
    EXPECT_NE(m.find("\"next\" before each further one"), std::string::npos) << m;
    EXPECT_NE(m.find("File: " + path + ", line "), std::string::npos) << m;
    // The keys it gives again are that one replacement, not reported one by one.
    EXPECT_TRUE(Told("is given a second time").empty()) << ::testing::PrintToString(Messages());
    EXPECT_GE(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
}

// A key line twice in one section: the later value is taken, and the report names both lines.
TEST_F(DefFileRepeats, AKeyGivenTwiceInOneSectionIsReportedAndTheLaterTaken)
{
    struct Case {
        const char* where;
        const char* from;
        const char* to;
        const char* section;
    };
    const Case cases[] = {
        {"layer", "\nd : ", "\nd : 7.5e-07 [m]\nd : ", "in layer 1"},
        {"bulk defect", "\nsigma_n : ", "\nsigma_n : 1.0e-17 [m^2]\nsigma_n : ", "in bulk defect 1 of layer 1"},
        {"back contact", "\nSn : ", "\nSn : 5.0e3 [m/s]\nSn : ", "in the back contact"},
        {"interface defect", "\nsigma_nleft : ", "\nsigma_nleft : 1.0e-19 [m^2]\nsigma_nleft : ",
         "in defect 1 of interface 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        popups_.clear();
        ResetWorstOutcome();
        const std::string path = Edited(c.from, c.to);
        InputParameters read = Fresh();
        EXPECT_EQ(LoadProblemDefinition(path, read), 1);
        const std::string m = Told("is given a second time " + std::string(c.section));
        ASSERT_FALSE(m.empty()) << ::testing::PrintToString(Messages());
        EXPECT_NE(m.find("the value of this line is taken"), std::string::npos) << m;
        EXPECT_GE(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    }
    // The later of two thicknesses is the layer's.
    popups_.clear();
    const std::string path = Edited("\nd : ", "\nd : 7.5e-07 [m]\nd : ");
    InputParameters read = Fresh();
    LoadProblemDefinition(path, read);
    EXPECT_EQ(read.cellParas.layer[0].material.thickness, GradedFixture().cellParas.layer[0].material.thickness);
}

// Every file the writers write holds each key once per section, the optical capture of each level included.
TEST_F(DefFileRepeats, TheWritersFilesLoadWithoutReport)
{
    for (DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        popups_.clear();
        InputParameters written = GradedFixture();
        const std::string path = Write(written, kind);
        InputParameters read = Fresh();
        EXPECT_EQ(LoadProblemDefinition(path, read), 1);
        EXPECT_TRUE(Told("is given a second time").empty()) << ::testing::PrintToString(Messages());
        EXPECT_TRUE(Told("\"srhrecombination\" line").empty()) << ::testing::PrintToString(Messages());
    }
}

}  // namespace
