// The reader on damaged files: truncated, with lines shuffled or repeated, and with bytes
// changed. Every case must end in one of the reader's two results, never in a crash or a hang,
// and whatever it loads must stay within the capacities of the records. Run it under
// AddressSanitizer (VORNA_SANITIZE) to catch reads and writes past the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "app/deffile_panels.h"
#include "deffixtures.h"

namespace {

using namespace deftest;

void ExpectWithinCapacities(const InputParameters& set) {
    const CellParameters& c = set.cellParas;
    ASSERT_GE(c.numberOfLayers, 0);
    ASSERT_LE(c.numberOfLayers, MAX_LAYERS);
    for (int l = 0; l < c.numberOfLayers; ++l) ExpectLayerWithinCapacities(c.layer[l]);
    for (const InterfaceParameters& i : c.interface) {
        ASSERT_GE(i.numberOfDefects, 0);
        ASSERT_LE(i.numberOfDefects, MAX_INTERFACE_DEFECTS);
    }
}

class Robustness : public DefFileTest {
protected:
    // Reads one damaged text; the result must be 1 or -1 and a loaded device must fit.
    void Check(const std::string& text, const std::string& what) {
        SCOPED_TRACE(what);
        popups_.clear();
        InputParameters out = Fresh();
        const int result = LoadProblemDefinition(Create("damaged.def", text), out);
        ASSERT_TRUE(result == 1 || result == -1) << result;
        if (result == 1) ExpectWithinCapacities(out);
        ++cases_;
    }
    int cases_ = 0;
};

TEST_F(Robustness, DamagedFilesEndCleanly) {
    std::vector<std::string> sources;
    for (DefWriterKind kind : {DefWriterKind::SaveProblem, DefWriterKind::Settings}) {
        InputParameters set = GradedFixture();
        SetGradedFixtureGlobals();
        sources.push_back(Slurp(Write(set, kind, "source.def")));
    }
    ASSERT_GT(sources[0].size(), 1000u);

    std::mt19937 random(20261212u);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::string bytes = std::string("\n\r\t :,.-+e0123456789()[]#>") + '\0' + "layernextNt";

    for (const std::string& source : sources) {
        const std::vector<std::string> lines = SplitLines(source);
        // Truncated anywhere.
        for (int k = 0; k < 60; ++k) Check(source.substr(0, pick(source.size())), "truncated");
        // Lines shuffled in parts or as a whole.
        for (int k = 0; k < 50; ++k) {
            std::vector<std::string> l = lines;
            if (k % 5 == 0) {
                std::shuffle(l.begin(), l.end(), random);
            } else {
                for (int s = 0; s < 1 + k % 7; ++s) std::swap(l[pick(l.size())], l[pick(l.size())]);
            }
            Check(JoinLines(l), "shuffled");
        }
        // Lines repeated, so that counts run past the capacities.
        for (int k = 0; k < 40; ++k) {
            std::vector<std::string> l = lines;
            const std::size_t at = pick(l.size());
            const std::string line = l[at];
            l.insert(l.begin() + static_cast<long>(at), 1 + pick(12), line);
            Check(JoinLines(l), "repeated");
        }
        // Lines made of the words that open and end sections, in any combination.
        const char* words[] = {"layer", "srhrecombination", "next", "Metastable properties", "interface properties",
                               "interface recombination", "front contact", "spectrumfile", "working point",
                               "back contact", "convergence", "name", " interface properties", "Nt(x) :"};
        for (int k = 0; k < 40; ++k) {
            std::vector<std::string> l = lines;
            for (int w = 0; w < 1 + k % 4; ++w) {
                std::string made = words[pick(std::size(words))];
                if (k % 2) made += std::string(" ") + words[pick(std::size(words))];
                l.insert(l.begin() + static_cast<long>(pick(l.size())), made);
            }
            Check(JoinLines(l), "section words");
        }
        // Bytes changed.
        for (int k = 0; k < 100; ++k) {
            std::string s = source;
            for (int b = 0; b < 1 + k % 6; ++b) s[pick(s.size())] = bytes[pick(bytes.size())];
            Check(s, "bytes changed");
        }
    }
    EXPECT_EQ(cases_, 580);
}

}  // namespace
