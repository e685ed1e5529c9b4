// Long lines of definition files. Every reader of the format (the whole problem, the cell part a
// batch reads, the short cell definition) reads a line whole up to the longest line a file may
// hold and refuses a longer one, naming the file and the line: a line is never read cut, since what
// is left of a graded line reads as a uniform one and what is left of a long number as another
// number.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../common/read_file.h"
#include "deffixtures.h"
#include "model/batchrecords.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/linereader.h"

namespace {

using namespace deftest;

// The shipped cell with its first layer's band gap graded linearly from 1.4 eV to 1.6 eV.
std::string GradedCell()
{
    std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    const std::size_t at = def.find("\nEg :\t");
    EXPECT_NE(at, std::string::npos);
    def.replace(at + 1, def.find('\n', at + 1) - at - 1, "Eg :\t 1.5\t 1.5\t 1.5\t 1\t 1\t 1.4\t 1.6\t 1\t 1\t[eV]");
    return def;
}

// The text with the first line that begins with `key` changed by `change`; `lineNumber` receives
// its number in the file (from 1).
std::string WithLine(std::string text, const std::string& key, const std::function<void(std::string&)>& change,
                     int& lineNumber)
{
    const std::size_t at = text.find("\n" + key) + 1;
    EXPECT_NE(at, 0u) << key;
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    change(line);
    lineNumber = 1;
    for (std::size_t i = 0; i < at; ++i) lineNumber += text[i] == '\n' ? 1 : 0;
    return text.replace(at, end - at, line);
}

// Blanks between the last number and the law of a profile line: the line means the same.
std::function<void(std::string&)> PaddedTo(std::size_t length)
{
    return [length](std::string& line) {
        const std::size_t law = line.rfind("\t 1\t 1\t");
        line.insert(law, std::string(length - line.size(), ' '));
    };
}

// What the three readers make of a file: the band gap of the first layer (none for the short
// definition) and the result.
struct Read {
    int result = 0;
    Profile eg;
};

struct Reader {
    const char* name;
    std::function<Read(const std::string& path)> read;
    bool readsProfiles;
};

const Reader kReaders[] = {
    {"whole problem",
     [](const std::string& path) {
         ProblemDefinition definition;
         Read r;
         r.result = lees_structuurfile(path, definition);
         r.eg = definition.set.cellParas.layer[0].material.Eg;
         return r;
     },
     true},
    {"cell part",
     [](const std::string& path) {
         CellParameters cell;
         Read r;
         r.result = ReadCeldefVariableFromDefFile(path, cell);
         r.eg = cell.layer[0].material.Eg;
         return r;
     },
     true},
    {"short cell definition",
     [](const std::string& path) {
         ShortCellDefinition summary;
         Read r;
         r.result = ReadShortCeldefVariableFromDefFile(path, summary);
         return r;
     },
     false},
};

class LongLines : public DefFileTest {};

TEST_F(LongLines, ALineIsReadWholeOrRefusedNeverCut)
{
    const std::string cell = GradedCell();
    int egLine = 0, muLine = 0;
    const std::string padded = WithLine(cell, "Eg :", PaddedTo(400), egLine);
    const std::string tooLong = WithLine(cell, "Eg :", PaddedTo(kDefFileLineLength + 1), egLine);
    // 400 digits: beyond any double, however the line is cut.
    const std::string hugeMobility = WithLine(
        cell, "mu_n :", [](std::string& line) { line.replace(line.find("3.2"), 12, "1" + std::string(399, '0')); },
        muLine);
    const std::string longest = WithLine(cell, "Eg :", PaddedTo(kDefFileLineLength), egLine);

    for (const Reader& reader : kReaders) {
        SCOPED_TRACE(reader.name);
        const Read plain = reader.read(Create("plain.def", cell));
        ASSERT_EQ(plain.result, 1) << ::testing::PrintToString(Messages());
        if (reader.readsProfiles) {
            // The graded line as written: the test's lines mean something.
            ASSERT_EQ(plain.eg.law, 1);
            ASSERT_DOUBLE_EQ(plain.eg.left, 1.4);
            ASSERT_DOUBLE_EQ(plain.eg.right, 1.6);
        }
        // Read whole: the same grading, up to the longest line a file may hold.
        for (const std::string* text : {&padded, &longest}) {
            popups_.clear();
            const Read r = reader.read(Create("padded.def", *text));
            EXPECT_EQ(r.result, 1) << ::testing::PrintToString(Messages());
            if (!reader.readsProfiles) continue;
            EXPECT_EQ(r.eg.law, plain.eg.law);
            EXPECT_EQ(r.eg.gradedOn, plain.eg.gradedOn);
            EXPECT_DOUBLE_EQ(r.eg.left, plain.eg.left);
            EXPECT_DOUBLE_EQ(r.eg.right, plain.eg.right);
        }
        // Refused whole, with the file and the line named.
        const struct {
            const char* what;
            const std::string& text;
            int line;
            const char* why;
        } refused[] = {
            {"a line longer than a file may hold", tooLong, egLine, "longer than 1023 characters"},
            {"a number of 400 digits", hugeMobility, muLine, "mu_n"},
        };
        for (const auto& c : refused) {
            SCOPED_TRACE(c.what);
            popups_.clear();
            const std::string path = Create("refused.def", c.text);
            EXPECT_EQ(reader.read(path).result, -1);
            EXPECT_TRUE(Shown(c.why)) << ::testing::PrintToString(Messages());
            EXPECT_TRUE(Shown("File: " + path + ", line " + std::to_string(c.line)))
                << ::testing::PrintToString(Messages());
        }
    }
}

}  // namespace
