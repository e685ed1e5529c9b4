// A name or file name that holds a word which ends a section of a definition file wherever it stands
// cuts the section it is written in: what follows is read as another section. Such a name is judged by
// the one check that every road uses, and a file that already holds one is read as ever, with the cut
// reported, so that nobody takes the cell loaded for the one written.
#include <gtest/gtest.h>

#include <functional>

#include "app/deffile_panels.h"
#include "deffixtures.h"
#include "model/quantities.h"
#include "platform/numbertext.h"
#include "problemfile/sectionwords.h"

namespace {

using namespace deftest;

// Each name is judged by the words that end the section it is written in, and only by those: a word
// of another section reads back whole there.
TEST(NameJudge, TheWordsOfItsOwnSectionAreRefusedInAnyCaseAndNamedInTheMessage)
{
    const struct {
        NameSlot slot;
        const char* what;
    } slots[] = {{kLayerNameSlot, "The layer name"},
                 {kInterfaceNameSlot, "The interface name"},
                 {kAbsorptionFileSlot, "The absorption file name"},
                 {kOpticalCaptureFileSlot, "The optical capture file name"},
                 {FilterFileSlot(true), "The filter file name"}};
    for (const auto& s : slots)
        for (const char* word : WordsThatEndASectionInsideALine()) {
            std::string upper = word;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            bool ends = false;
            for (const char* own : EndsOf(s.slot.section).inside) ends = ends || (own != nullptr && own == word);
            // Judged by the words alone here: some are longer than an interface name may be.
            NameSlot wordsOnly = s.slot;
            wordsOnly.maxCharacters = 0;
            for (const std::string& name : {std::string(word), "a " + std::string(word), "x" + upper}) {
                const auto fault = NameReadBackFault(name, wordsOnly, s.what);
                EXPECT_EQ(fault.has_value(), ends) << s.what << ": " << name;
                if (!fault) continue;
                EXPECT_NE(fault->find(std::string(s.what) + " \"" + name + "\""), std::string::npos) << *fault;
                EXPECT_NE(fault->find(std::string("\"") + word + "\""), std::string::npos) << *fault;
            }
        }
    // The names a user gives a layer read back, and so do the names the program gives.
    for (const char* name : {"", "SnO2 front-contact layer", "front  contact", "srh recombination", "interface",
                             "working", "spectrum file", "Metastable", "layer 1", "window / absorber", "next",
                             "back contact", "right contact", "layer", "name", "CdS window", "back contact buffer",
                             "i-ZnO", "Mo back", "working point layer", "Cu(In,Ga)Se\xE2\x82\x82 [CIGS]"})
        EXPECT_FALSE(NameReadBackFault(name, kLayerNameSlot, "The name").has_value()) << name;
    EXPECT_FALSE(NameReadBackFault("x srhrecombination", kInterfaceNameSlot, "The name").has_value());
    EXPECT_FALSE(NameReadBackFault("back contact.flt", FilterFileSlot(false), "The name").has_value());
    EXPECT_TRUE(NameReadBackFault("back spectrumfile.flt", FilterFileSlot(true), "The name").has_value());
}

// Lengths are what the reader keeps, counted in characters: a name of multi-byte characters as long as
// it keeps reads back, one character more does not.
TEST(NameJudge, ANameLongerThanItsReaderKeepsIsRefused)
{
    const std::string mu = "\xC2\xB5";   // one character, two bytes
    const struct {
        NameSlot slot;
        int keeps;
    } slots[] = {{kLayerNameSlot, 39}, {kInterfaceNameSlot, 19}};
    for (const auto& s : slots) {
        std::string fits, fitsWide;
        for (int i = 0; i < s.keeps; ++i) {
            fits += 'n';
            fitsWide += mu;
        }
        EXPECT_FALSE(NameReadBackFault(fits, s.slot, "The name")) << fits;
        EXPECT_FALSE(NameReadBackFault(fitsWide, s.slot, "The name")) << fitsWide;
        const auto fault = NameReadBackFault(fitsWide + "n", s.slot, "The name");
        ASSERT_TRUE(fault.has_value());
        EXPECT_NE(fault->find("has " + std::to_string(s.keeps + 1) + " characters"), std::string::npos) << *fault;
        EXPECT_NE(fault->find("at most " + std::to_string(s.keeps)), std::string::npos) << *fault;
    }
    EXPECT_TRUE(NameReadBackFault("CdTe absorber, close-spaced sublimation, CdCl2", kLayerNameSlot, "x"));
    EXPECT_TRUE(NameReadBackFault("CdTe absorber / CdS window", kInterfaceNameSlot, "x"));
    // A blank at the start is passed over by the reader.
    EXPECT_TRUE(NameReadBackFault(" CdS", kLayerNameSlot, "x"));
}

// A grading file named on its profile line ends at the first tab or "[" there; the other file names
// run to the end of their line, less the blanks at either end.
TEST(NameJudge, AFileNameIsJudgedAsItsLineIsRead)
{
    const NameSlot onLine = GradingFileSlot(nullptr);
    for (const char* name : {"Na [1].grd", "Na\t1.grd", "[Na].grd", "Na[1].grd", " Na.grd", "Na.grd "})
        EXPECT_TRUE(NameReadBackFault(name, onLine, "The grading file name").has_value()) << name;
    for (const char* name : {"Na 1.grd", "Na (1).grd", "Na, 1.grd", "working point.grd"})
        EXPECT_FALSE(NameReadBackFault(name, onLine, "The grading file name").has_value()) << name;
    // The composition's file is read from a line of its own, which takes a "[".
    EXPECT_FALSE(NameReadBackFault("y [1].grd", GradingFileSlot(&Quantity(QuantityRow::composition)), "x"));
    EXPECT_TRUE(NameReadBackFault("y.grd ", GradingFileSlot(&Quantity(QuantityRow::composition)), "x"));
    EXPECT_FALSE(NameReadBackFault("a [b]\tc.abs", kAbsorptionFileSlot, "x"));
    EXPECT_TRUE(NameReadBackFault("a.abs\t", kAbsorptionFileSlot, "x"));
}

// What the reader keeps of a name is never cut inside a character, and ends before a word that ends
// its section.
TEST(NameJudge, TheNameKeptIsWholeCharactersBeforeAnyWordOfItsSection)
{
    EXPECT_EQ(NameAsKept("CdTe absorber, close-spaced sublimation, CdCl2", kLayerNameSlot),
              "CdTe absorber, close-spaced sublimation");
    EXPECT_EQ(NameAsKept("CdTe absorber / CdS window", kInterfaceNameSlot), "CdTe absorber / CdS");
    EXPECT_EQ(NameAsKept("SnO2 front contact layer", kLayerNameSlot), "SnO2");
    EXPECT_EQ(NameAsKept("front contact", kLayerNameSlot), "");
    EXPECT_EQ(NameAsKept("working point layer", kLayerNameSlot), "working point layer");
    // 18 ASCII characters and then a two-byte one, then more: the 19th character is kept whole.
    const std::string kept = NameAsKept("CdTe absorber / Cd\xC3\xA9 window", kInterfaceNameSlot);
    EXPECT_EQ(kept, "CdTe absorber / Cd\xC3\xA9");
    EXPECT_EQ(CharacterCount(kept), 19u);
    EXPECT_FALSE(NameReadBackFault(kept, kInterfaceNameSlot, "x"));
    // Bytes that form no UTF-8 character (an older file's Latin-1) count one each.
    EXPECT_EQ(CharacterCount("\xB5m \xE9t\xE9"), 6u);
    EXPECT_EQ(FirstCharacters("\xE2\x82\x82\xE2\x82\x82", 1), "\xE2\x82\x82");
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

namespace {

using namespace deftest;

class NamesCutOnLoad : public DefFileTest {
protected:
    // The messages, less the writer's warnings that the fixture's data files are not in the program folder.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (m.find("saved yet in the map") == std::string::npos) out.push_back(m);
        return out;
    }
    // Messages that speak of a name kept other than written.
    std::vector<std::string> CutReports() const {
        std::vector<std::string> out;
        for (const std::string& m : Messages())
            if (m.find("is kept as") != std::string::npos) out.push_back(m);
        return out;
    }
};

// A file holding names longer than its reader keeps (a file of another program, or of an earlier
// version) is read as ever, cut by characters, and each cut is told once with the file, the line, the
// name as written and as kept; the cell then held saves to a file that loads with no report.
TEST_F(NamesCutOnLoad, ALongNameIsCutByCharactersReportedOnceAndSavedAsKept)
{
    InputParameters written = GradedFixture();
    written.cellParas.layer[0].name = "CdTe absorber, close-spaced sublimation, CdCl2";
    // 18 characters, then a two-byte one that the cut at 19 must keep whole.
    written.cellParas.interface[0].interfacename = "CdTe absorber / Cd\xC3\xA9 window";
    const std::string path = Write(written, DefWriterKind::SaveProblem);
    InputParameters read = Fresh();
    LoadProblemDefinition(path, read);
    EXPECT_EQ(read.cellParas.layer[0].name, "CdTe absorber, close-spaced sublimation");
    EXPECT_EQ(read.cellParas.interface[0].interfacename, "CdTe absorber / Cd\xC3\xA9");
    const std::vector<std::string> cuts = CutReports();
    ASSERT_EQ(cuts.size(), 2u) << ::testing::PrintToString(Messages());
    EXPECT_NE(cuts[0].find("\"CdTe absorber, close-spaced sublimation, CdCl2\" has 46 characters"),
              std::string::npos) << cuts[0];
    EXPECT_NE(cuts[0].find("kept as \"CdTe absorber, close-spaced sublimation\""), std::string::npos) << cuts[0];
    EXPECT_NE(cuts[0].find("File: " + path + ", line "), std::string::npos) << cuts[0];
    EXPECT_NE(cuts[1].find("kept as \"CdTe absorber / Cd\xC3\xA9\""), std::string::npos) << cuts[1];

    popups_.clear();
    const std::string again = Write(read, DefWriterKind::SaveProblem, "again.def");
    InputParameters reread = Fresh();
    ASSERT_EQ(LoadProblemDefinition(again, reread), 1);
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    EXPECT_EQ(reread.cellParas.layer[0].name, read.cellParas.layer[0].name);
    EXPECT_EQ(reread.cellParas.interface[0].interfacename, read.cellParas.interface[0].interfacename);
}

// A name holding a word that ends its section cuts the section (told once, with what the name is kept
// as); the cell held then saves to a file that loads with no report, as the same cell.
TEST_F(NamesCutOnLoad, ANameCutByASectionWordIsToldOnceAndTheSavedCellLoadsWithoutReport)
{
    InputParameters written = GradedFixture();
    written.cellParas.layer[2].name = "SnO2 front contact layer";
    const std::string path = Write(written, DefWriterKind::SaveProblem);
    InputParameters read = Fresh();
    LoadProblemDefinition(path, read);
    EXPECT_EQ(read.cellParas.layer[2].name, "SnO2");
    int told = 0;
    for (const std::string& m : Messages())
        if (m.find("SnO2 front contact layer") != std::string::npos) {
            ++told;
            EXPECT_NE(m.find("this line ends layer 3"), std::string::npos) << m;
            EXPECT_NE(m.find("is kept as \"SnO2\""), std::string::npos) << m;
        }
    EXPECT_EQ(told, 1) << ::testing::PrintToString(Messages());

    for (const DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        popups_.clear();
        const std::string again = Write(read, kind, "again.def");
        InputParameters reread = Fresh();
        ASSERT_EQ(LoadProblemDefinition(again, reread), 1);
        EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
        EXPECT_EQ(reread.cellParas.numberOfLayers, read.cellParas.numberOfLayers);
        EXPECT_EQ(reread.cellParas.layer[2].name, "SnO2");
        EXPECT_EQ(reread.cellParas.layer[2].material.thickness, read.cellParas.layer[2].material.thickness);
    }
}

// Names that hold a word of another section read back whole, and nothing is said.
TEST_F(NamesCutOnLoad, AWordOfAnotherSectionReadsBackWhole)
{
    InputParameters written = GradedFixture();
    written.cellParas.layer[0].name = "working point layer";
    written.cellParas.interface[0].interfacename = "x srhrecombination";
    written.cellParas.interface[1].interfacename = "x working point";
    const std::string path = Write(written, DefWriterKind::SaveProblem);
    InputParameters read = Fresh();
    ASSERT_EQ(LoadProblemDefinition(path, read), 1);
    EXPECT_TRUE(Reports().empty()) << ::testing::PrintToString(Reports());
    EXPECT_EQ(read.cellParas.numberOfLayers, 3);
    EXPECT_EQ(read.cellParas.layer[0].name, "working point layer");
    EXPECT_EQ(read.cellParas.interface[0].interfacename, "x srhrecombination");
    EXPECT_EQ(read.cellParas.interface[1].interfacename, "x working point");
}

}  // namespace
