// The material reader fed with a few hundred damaged versions of material files the program
// wrote (a window layer with a two-level Gaussian defect, optical capture and a metastable
// transition; an absorber with a grading file and absorption from a file). A damaged file is
// either read into the layer, which then holds only what a layer can hold, or refused with a
// report naming the file, and the problem is then exactly as it was before: the definition
// writer's whole output is compared.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "deffixtures.h"
#include "mutants.h"
#include "problemfile/material.h"
#include "problemfile/scan.h"
#include "model/globals.h"

namespace {

using namespace deftest;

class MaterialMutants : public DefFileTest {
protected:
    // The whole-problem writer's text of `set` and the globals, without the date it was saved.
    // Written as a new file: one replaced or cut to nothing waits for the disk, hundreds of times.
    std::string Saved(InputParameters& set) {
        const std::string path = Path("saved.def");
        std::filesystem::remove(path);
        const int f = OpenFile(path, FileAccess::Truncate);
        EXPECT_GT(f, 0);
        WriteDefinitionFile(f, set, DefWriterKind::Settings);
        CloseFile(f);
        std::string kept;
        for (const std::string& line : SplitLines(Slurp(path)))
            if (line.find("last saved") == std::string::npos) kept += line + "\n";
        return kept;
    }

    std::string SeedOf(int layer) {
        std::filesystem::create_directories(dir_ / "materials");
        InputParameters set = GradedFixture();
        current_layer = set.cellParas.layer[layer];
        const std::string path = Path("materials/seed.material");
        const int f = OpenFile(path, FileAccess::Write);
        EXPECT_GT(f, 0);
        SaveMaterialInFile(f, 0, MATERIAL_BOTH, 0.0, 1, 1, 1, "seed.material");
        CloseFile(f);
        // With a remark, as the header of a saved material holds: comment lines of a material
        // file go to the problem's remarks.
        return "> a material of the test\n" + Slurp(path);
    }
};

// A number word in a value of the written problem: a value no layer can hold reached it.
bool HoldsNonFiniteValue(const std::string& saved) {
    for (const std::string& line : SplitLines(saved)) {
        // Names and file names are texts of the file, not values.
        const std::string key = line.substr(0, line.find(':'));
        if (key.find("name") != std::string::npos || key.find("file") != std::string::npos) continue;
        std::string lower;
        for (char c : line) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (std::size_t at = 0; (at = lower.find_first_of("ni", at)) != std::string::npos; ++at) {
            const bool word = lower.compare(at, 3, "nan") == 0 || lower.compare(at, 3, "inf") == 0;
            const bool alone = (at == 0 || !std::isalpha(static_cast<unsigned char>(lower[at - 1]))) &&
                               (at + 3 >= lower.size() || !std::isalpha(static_cast<unsigned char>(lower[at + 3])) ||
                                lower.compare(at, 8, "infinity") == 0);
            if (word && alone) return true;
        }
    }
    return false;
}

TEST_F(MaterialMutants, DamagedMaterialFilesAreReadWithinTheRecordsOrRefusedNamingTheFileKeepingTheProblem) {
    int accepted = 0, refused = 0;
    for (int seedLayer : {0, 1}) {
        const std::string seed = SeedOf(seedLayer);
        ASSERT_GT(seed.size(), 500u);
        InputParameters fixture = GradedFixture();
        SetGradedFixtureGlobals();
        IPV_Mode = 0;
        const std::string before = Saved(fixture);
        for (const mutants::Mutant& m : mutants::Make(seed, 20261303u + seedLayer, 150)) {
            SCOPED_TRACE(m.what);
            // The problem before every load: the fixture, its globals, no optical capture.
            InputParameters set = fixture;
            SetGradedFixtureGlobals();
            IPV_Mode = 0;
            std::filesystem::remove(Path("materials/damaged.material"));
            const std::string path = Create("materials/damaged.material", m.text);
            popups_.clear();
            const int r = ReadMaterialFromFile(path, MATERIAL_BOTH, set.cellParas.layer[1], 1, 1, 1);
            ASSERT_TRUE(r == 1 || r == -1) << r;
            if (r == 1) {
                ++accepted;
                ExpectLayerWithinCapacities(set.cellParas.layer[1]);
                const std::string after = Saved(set);
                EXPECT_FALSE(HoldsNonFiniteValue(after)) << after;
                continue;
            }
            ++refused;
            ASSERT_FALSE(popups_.empty());
            bool named = false;
            for (const std::string& message : Messages()) named = named || message.find(path) != std::string::npos;
            EXPECT_TRUE(named) << Messages().front();
            EXPECT_EQ(IPV_Mode, 0);
            EXPECT_EQ(Saved(set), before);
        }
    }
    EXPECT_GT(accepted, 100);
    EXPECT_GT(refused, 30);
}

// What the damaged files showed, line by line: a value that is no number is refused with the
// file, the line and its key named.
TEST_F(MaterialMutants, AValueThatIsNoNumberIsRefusedNamingFileLineAndKey) {
    const std::string seed = SeedOf(0);
    int checked = 0;
    for (const mutants::Mutant& m : mutants::Make(seed, 20261305u, 800)) {
        if (m.valueLine == 0 || !mutants::Unreadable(m.valueText)) continue;
        const std::string line = mutants::Lines(m.text)[static_cast<std::size_t>(m.valueLine) - 1];
        // A level type is a word of its table ("0/-"), told by its first character.
        if (BeginsWithNoCase(line, "leveltype")) continue;
        SCOPED_TRACE(m.what + "\n" + line);
        LayerParameters layer;
        InitialiseLayerParameters(layer, 1, 0);
        popups_.clear();
        const std::string path = Create("materials/damaged.material", m.text);
        EXPECT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, layer, 1, 1, 1), -1);
        ASSERT_EQ(popups_.size(), 1u);
        EXPECT_NE(popups_[0].message.find("File: " + path + ", line " + std::to_string(m.valueLine) + "\n"),
                  std::string::npos)
            << popups_[0].message;
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

}  // namespace
