// The other readers of outside files on damaged input: the cell part of a definition file, the
// short cell definition and the material file. Truncated, shuffled, repeated and byte-changed
// versions of files our own writers made must end in a clean result code, and whatever is
// loaded must stay within the capacities of the records. Run it under AddressSanitizer
// (VORNA_SANITIZE) to catch reads and writes past the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "deffixtures.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/material.h"
#include "model/globals.h"

namespace {

using namespace deftest;

// A few hundred damaged versions of `source`, made with a fixed seed.
std::vector<std::pair<std::string, std::string>> Damaged(const std::string& source, unsigned seed) {
    // The result holds 200 texts, 40 each truncated, shuffled and repeated and 80 with changed
    // bytes, each paired with the name of its damage. One generator feeds the loops in turn, so
    // adding, dropping or reordering a draw changes every case after it, even with the same seed.
    std::vector<std::pair<std::string, std::string>> out;
    std::mt19937 random(seed);
    // Gives an index from 0 to n - 1. n must not be 0: the unsigned n - 1 would wrap to the
    // largest size_t, so the source has to be non-empty.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    // The zero byte is appended as a char because a string literal converted to std::string ends
    // at its first zero, which would drop the letters after it.
    const std::string bytes = std::string("\n\r\t :,.-+e0123456789()[]#>") + '\0' + "layernextNt";
    const std::vector<std::string> lines = SplitLines(source);
    // The length kept is at most size - 1, so each text really is cut; a draw of 0 gives an empty
    // file.
    for (int k = 0; k < 40; ++k) out.emplace_back("truncated", source.substr(0, pick(source.size())));
    for (int k = 0; k < 40; ++k) {
        std::vector<std::string> l = lines;
        // Every fifth case mixes all lines; the others make 1 to 7 swaps, so most of the file
        // keeps its order. For example k = 6 makes 7 swaps. A swap may draw the same line twice
        // and change nothing.
        if (k % 5 == 0) std::shuffle(l.begin(), l.end(), random);
        else
            for (int s = 0; s < 1 + k % 7; ++s) std::swap(l[pick(l.size())], l[pick(l.size())]);
        out.emplace_back("shuffled", JoinLines(l));
    }
    for (int k = 0; k < 40; ++k) {
        std::vector<std::string> l = lines;
        const std::size_t at = pick(l.size());
        const std::string line = l[at];
        // Adds 1 to 12 copies next to the original, so the line stands 2 to 13 times in a row.
        l.insert(l.begin() + static_cast<long>(at), 1 + pick(12), line);
        out.emplace_back("repeated", JoinLines(l));
    }
    for (int k = 0; k < 80; ++k) {
        std::string s = source;
        // Overwrites 1 to 6 bytes in place, so the length stays that of the source. A changed byte
        // may split a line, join two, or end up the same as before.
        for (int b = 0; b < 1 + k % 6; ++b) s[pick(s.size())] = bytes[pick(bytes.size())];
        out.emplace_back("bytes changed", s);
    }
    return out;
}

class ReaderRobustness : public DefFileTest {};

TEST_F(ReaderRobustness, CellPartAndShortDefinitionOfDamagedFilesEndCleanly) {
    InputParameters set = GradedFixture();
    SetGradedFixtureGlobals();
    const std::string source = Slurp(Write(set, DefWriterKind::SaveProblem, "source.def"));
    ASSERT_GT(source.size(), 1000u);
    int cases = 0;
    for (const auto& [what, text] : Damaged(source, 20261213u)) {
        SCOPED_TRACE(what);
        const std::string path = Create("damaged.def", text);
        // A fresh record for each case keeps values loaded from one damaged file out of the checks
        // on the next.
        CellParameters cell;
        InitialiseCellDefinition(cell);
        const int r = ReadCeldefVariableFromDefFile(path, cell);
        ASSERT_TRUE(r == 1 || r == -1 || r == 0) << r;
        if (r == 1) {
            // The count is checked before it bounds the loop below: a failed ASSERT leaves the
            // test, so the test itself does not index past the layers.
            ASSERT_GE(cell.numberOfLayers, 0);
            ASSERT_LE(cell.numberOfLayers, MAX_LAYERS);
            for (int l = 0; l < cell.numberOfLayers; ++l) ExpectLayerWithinCapacities(cell.layer[l]);
            // Goes through the whole interface array, whatever number of layers was read.
            for (const InterfaceParameters& i : cell.interface) {
                ASSERT_GE(i.numberOfDefects, 0);
                ASSERT_LE(i.numberOfDefects, MAX_INTERFACE_DEFECTS);
            }
        }
        ShortCellDefinition summary;
        InitialiseShortCellDefinition(summary);
        const int s = ReadShortCeldefVariableFromDefFile(path, summary);
        ASSERT_TRUE(s == 1 || s == -1 || s == 0) << s;
        if (s == 1) {
            ASSERT_GE(summary.numberOfLayers, 0);
            ASSERT_LE(summary.numberOfLayers, MAX_LAYERS);
            for (int l = 0; l < summary.numberOfLayers; ++l) {
                ASSERT_GE(summary.layer[l].srhteller, 0);
                ASSERT_LE(summary.layer[l].srhteller, MAX_BULK_DEFECTS);
            }
            for (const ShortInterface& i : summary.interface) {
                ASSERT_GE(i.numberOfDefects, 0);
                ASSERT_LE(i.numberOfDefects, MAX_INTERFACE_DEFECTS);
            }
        }
        ++cases;
    }
    // 3 * 40 + 80 from Damaged; change both together.
    EXPECT_EQ(cases, 200);
}

TEST_F(ReaderRobustness, DamagedMaterialFilesEndCleanly) {
    std::filesystem::create_directories(dir_ / "materials");
    InputParameters set = GradedFixture();
    // The save call below is given no layer, so the layer to write is put in this global first.
    current_layer = set.cellParas.layer[1];
    const std::string sourcePath = Path("materials/source.material");
    int f = OpenFile(sourcePath, FileAccess::Write);
    ASSERT_GT(f, 0);
    SaveMaterialInFile(f, 0, MATERIAL_BOTH, 0.0, 1, 1, 1, "source.material");
    // Closed before the file is read back by its path, so that buffered output has reached it.
    CloseFile(f);
    const std::string source = Slurp(sourcePath);
    ASSERT_GT(source.size(), 300u);
    int cases = 0;
    for (const auto& [what, text] : Damaged(source, 20261214u)) {
        SCOPED_TRACE(what);
        const std::string path = Create("materials/damaged.material", text);
        LayerParameters layer;
        InitialiseLayerParameters(layer, 1, 0);
        layer.layernumber = 1;
        const int r = ReadMaterialFromFile(path, MATERIAL_BOTH, layer, 1, 1, 1);
        ASSERT_TRUE(r == 1 || r == -1 || r == 0) << r;
        // Checked whatever the result code, so a file that is refused halfway must leave the layer
        // within its capacities too.
        ExpectLayerWithinCapacities(layer);
        ++cases;
    }
    EXPECT_EQ(cases, 200);
}

// A material file that does not carry a key leaves the layer's own value, in the layer's own
// units: nothing is taken from a record in other units or from an earlier file.
TEST_F(ReaderRobustness, MaterialKeysAFileLacksKeepTheLayersValues) {
    std::filesystem::create_directories(dir_ / "materials");
    const std::string path = Create("materials/sparse.material", "material name : sparse\n");
    LayerParameters layer;
    InitialiseLayerParameters(layer, 1, 0);
    layer.layernumber = 1;
    layer.material.thickness = 2.5;
    layer.material.mu_n = Uniform(320.0, QUANTITY_MU_N);
    layer.material.Nc = Uniform(8e17, QUANTITY_NC);
    layer.material.Nd = Uniform(1e15, QUANTITY_ND);
    // Taken before the read, as the values to compare with. Eg and eps are not set above, so for
    // them it holds what the initialisation gave.
    const LayerParameters before = layer;
    ASSERT_EQ(ReadMaterialFromFile(path, MATERIAL_BOTH, layer, 1, 1, 1), 1);
    EXPECT_EQ(layer.name, "sparse");
    EXPECT_DOUBLE_EQ(layer.material.thickness, before.material.thickness);
    // The first element names std::pair so that the list's type can be deduced; the braces after
    // it convert to that type.
    for (auto [got, want] : {std::pair{&layer.material.mu_n, &before.material.mu_n},
                             {&layer.material.Nc, &before.material.Nc},
                             {&layer.material.Nd, &before.material.Nd},
                             {&layer.material.Eg, &before.material.Eg},
                             {&layer.material.eps, &before.material.eps}}) {
        EXPECT_DOUBLE_EQ(got->valueA, want->valueA);
        EXPECT_DOUBLE_EQ(got->left, want->left);
        EXPECT_DOUBLE_EQ(got->right, want->right);
    }
    EXPECT_EQ(popups_.size(), 0u);
}

}  // namespace
