// A name or file name that holds a word which ends a section of a definition file wherever it stands
// cuts the section it is written in: what follows is read as another section. Such a name is judged by
// the one check that every road uses, and a file that already holds one is read as ever, with the cut
// reported, so that nobody takes the cell loaded for the one written.
#include <gtest/gtest.h>

#include <functional>

#include "app/deffile_panels.h"
#include "deffixtures.h"
#include "problemfile/sectionwords.h"

namespace {

using namespace deftest;

TEST(SectionWordJudge, EveryWordIsRefusedInAnyCaseAndNamedInTheMessage)
{
    for (const char* word : kWordsThatEndANamedSection) {
        std::string upper = word;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& name : {std::string(word), "SnO2 " + std::string(word) + " layer", "x" + upper}) {
            const auto fault = NameSectionWordFault(name, "The layer name");
            ASSERT_TRUE(fault.has_value()) << name;
            EXPECT_NE(fault->find("The layer name \"" + name + "\""), std::string::npos) << *fault;
            EXPECT_NE(fault->find(std::string("\"") + word + "\""), std::string::npos) << *fault;
        }
    }
    // Names that only resemble a word read back, and so do the names the program gives.
    for (const char* name : {"", "SnO2 front-contact layer", "front  contact", "srh recombination", "interface",
                             "working", "spectrum file", "Metastable", "layer 1", "window / absorber", "next",
                             "back contact", "right contact", "layer", "name"})
        EXPECT_FALSE(NameSectionWordFault(name, "The name").has_value()) << name;
}

class SectionWordCut : public DefFileTest {};

// Each name written into a section that one of the words ends: the file reads as ever (the cell it
// gives is another), and the cut is reported with the file, the line and what it ended.
TEST_F(SectionWordCut, AFileHoldingSuchANameReportsTheCut)
{
    struct Case {
        const char* where;
        std::function<void(CellParameters&)> name;
        const char* ended;
    };
    const Case cases[] = {
        {"layer name, front contact", [](CellParameters& c) { c.layer[2].name = "SnO2 front contact layer"; },
         "this line ends layer 3"},
        {"layer name, srhrecombination", [](CellParameters& c) { c.layer[0].name = "srhrecombination"; },
         "this line ends layer 1"},
        {"layer name, Metastable properties", [](CellParameters& c) { c.layer[1].name = "Metastable properties"; },
         "this line ends layer 2"},
        {"layer name, interface properties", [](CellParameters& c) { c.layer[0].name = "x interface properties"; },
         "this line ends layer 1"},
        {"layer name, interface recombination",
         [](CellParameters& c) { c.layer[1].name = "interface recombination"; }, "this line ends layer 2"},
        {"layer name, spectrumfile", [](CellParameters& c) { c.layer[0].name = "spectrumfile"; },
         "this line ends layer 1"},
        {"interface name, front contact", [](CellParameters& c) { c.interface[0].interfacename = "CdS front contact"; },
         "this line ends interface 1"},
        {"interface name, spectrumfile", [](CellParameters& c) { c.interface[0].interfacename = "x spectrumfile"; },
         "this line ends interface 1"},
        {"filter file of the front contact, working point",
         [](CellParameters& c) {
             c.rightContact.wavelengthIndependent = 0;
             c.rightContact.filterfile = "working point.flt";
         },
         "this line ends the front contact"},
        {"optical capture file of a defect, front contact",
         [](CellParameters& c) {
             OpticalCaptureProperties& o = c.layer[0].srh[1][0].optCaptElectrons;
             o.enabled = 1;
             o.filename = "front contact.opt";
         },
         "this line ends the bulk defects of layer 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        popups_.clear();
        InputParameters written = GradedFixture();
        c.name(written.cellParas);
        const std::string path = Write(written, DefWriterKind::SaveProblem);
        InputParameters read = Fresh();
        LoadProblemDefinition(path, read);
        bool told = false;
        for (const std::string& m : Messages())
            if (m.find(c.ended) != std::string::npos && m.find("File: " + path + ", line ") != std::string::npos &&
                m.find("The cell loaded is not the one that was written") != std::string::npos)
                told = true;
        EXPECT_TRUE(told) << ::testing::PrintToString(Messages());
    }
}

// A name that only resembles a word is written and read back as itself, and nothing is said.
TEST_F(SectionWordCut, ANameThatOnlyResemblesAWordReadsBack)
{
    InputParameters written = GradedFixture();
    written.cellParas.layer[2].name = "SnO2 front-contact";
    written.cellParas.interface[0].interfacename = "interface / props";
    const std::string path = Write(written, DefWriterKind::SaveProblem);
    InputParameters read = Fresh();
    ASSERT_EQ(LoadProblemDefinition(path, read), 1);
    EXPECT_EQ(read.cellParas.numberOfLayers, 3);
    EXPECT_EQ(read.cellParas.layer[2].name, "SnO2 front-contact");
    EXPECT_EQ(read.cellParas.interface[0].interfacename, "interface / props");
    for (const std::string& m : Messages()) EXPECT_EQ(m.find("this line ends"), std::string::npos) << m;
}

}  // namespace
