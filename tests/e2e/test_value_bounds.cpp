// A value the program takes reads back from its own file: for every device quantity a script can
// set, the largest and the smallest value its range takes survive a definition file written and
// read again, and a value one step beyond either end is refused, by the set command and by the
// definition reader, with the words of the same range.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "../common/working_folder.h"
#include "model/quantities.h"

namespace {

namespace fs = std::filesystem;

// A quantity a script reaches, with its path, the ends of its range and the values beyond them.
struct Bound {
    std::string name;
    std::string path;
    double lowest, highest, belowLowest, aboveHighest;
    std::string rangeText;
    // A defect's width is judged by its distribution: a single level's may be 0.
    std::string singleLevelText;
};

void PrintTo(const Bound& b, std::ostream* os) { *os << b.path; }

std::string PathOf(const DeviceQuantity& q)
{
    if (!q.scriptKey) return "";
    const std::string key = q.scriptKey;
    switch (q.record) {
    case QuantityRecord::Material: return "layer1." + key + (IsGradedQuantity(q) ? ".uniform" : "");
    case QuantityRecord::Contact: return "contactleft." + key;
    case QuantityRecord::BulkDefect: return "layer1.defect1." + key;
    case QuantityRecord::InterfaceDefect: return "interface1.IFdefect1." + key;
    case QuantityRecord::Interface: return "interface1." + key;
    default: return "";   // the working point has bands of its own; no shipped cell has a transition
    }
}

std::vector<Bound> Bounds()
{
    std::vector<Bound> bounds;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        const std::string path = PathOf(q);
        if (path.empty()) continue;
        const std::string unit = q.userUnit[0] ? std::string(" ") + q.userUnit : "";
        Bound b{q.name, path, 0, 0, 0, 0, ValueRangeText(q.range) + unit,
                q.widthOfDistribution ? ValueRangeText(ValueRange::NotNegative) + unit : ""};
        switch (q.range) {
        case ValueRange::Any: b.lowest = -1e100, b.highest = 1e100, b.belowLowest = -1e101, b.aboveHighest = 1e101; break;
        case ValueRange::NotNegative:
        case ValueRange::Positive: b.lowest = 1e-100, b.highest = 1e100, b.belowLowest = 1e-101, b.aboveHighest = 1e101; break;
        case ValueRange::Fraction: b.lowest = 0.0, b.highest = 1.0, b.belowLowest = -0.5, b.aboveHighest = 1.5; break;
        default: continue;
        }
        bounds.push_back(b);
    }
    return bounds;
}

// A written file without its comment lines (they carry the time it was written).
std::string Body(const std::string& text)
{
    std::string body, line;
    std::istringstream in(text);
    while (std::getline(in, line))
        if (line.empty() || line[0] != '>') body += line + "\n";
    return body;
}

// The file with every number of the lines it does not share with `base` that is at least `from` in
// size (or, with from 0, at most `upTo` and not 0) multiplied by `factor`: the value the file
// carries for the quantity, moved beyond its range's end.
std::string Moved(const std::string& text, const std::string& base, double from, double upTo, double factor)
{
    std::string out, line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (base.find("\n" + line + "\n") == std::string::npos) {
            std::string moved, token;
            std::size_t at = 0;
            while (at < line.size()) {
                const std::size_t start = line.find_first_not_of(" \t", at);
                moved += line.substr(at, start == std::string::npos ? std::string::npos : start - at);
                if (start == std::string::npos) break;
                const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
                token = line.substr(start, end - start);
                char* stop = nullptr;
                const double v = std::strtod(token.c_str(), &stop);
                const bool number = stop == token.c_str() + token.size() && !token.empty();
                const double size = std::fabs(v);
                if (number && v != 0.0 && (from > 0.0 ? size >= from : size <= upTo)) {
                    char b[40];
                    std::snprintf(b, sizeof b, "%.6e", v * factor);
                    token = b;
                }
                moved += token;
                at = end;
            }
            line = moved;
        }
        out += line + "\n";
    }
    return out;
}

class ValueBounds : public ScriptRunTest, public ::testing::WithParamInterface<Bound> {
protected:
    // The refusals that name the quantity's range.
    std::size_t Refusals(const Bound& b) const
    {
        const std::size_t n = Count("lies outside its range (" + b.rangeText + ")");
        return b.singleLevelText.empty() ? n : n + Count("lies outside its range (" + b.singleLevelText + ")");
    }
    std::size_t Count(const std::string& part) const
    {
        std::size_t n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    }
};

// The shipped CdTe cell with an interface defect between its first two layers, so that every
// record a script reaches is there.
std::string Cell()
{
    std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    const std::size_t iface = def.find("interfacename : CdTe/CdS");
    const std::size_t nextLayer = def.find("\nlayer\n", iface);
    def.insert(nextLayer + 1, "interface recombination\n\ntype : acceptor\nsigma_nleft : 1.000e-18 [m^2]\n"
                              "sigma_nright : 1.000e-18 [m^2]\nsigma_pleft : 1.000e-18 [m^2]\n"
                              "sigma_pright : 1.000e-18 [m^2]\nenergy distribution : single\n"
                              "Reference for defect energy :  4\nEt :  0.65 [eV]\nEkar :  0.10 [eV]\n"
                              "N : 1.000e+15 [/m^2]\n\n");
    return def;
}

std::string Number(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", v);
    return b;
}

TEST_P(ValueBounds, TheEndsOfTheRangeReadBackAndBeyondIsRefusedOnEveryWayIn)
{
    const Bound& b = GetParam();
    // The files stand in the program's own folder of definition files, known by their bare names.
    OwnProgram(dir / "program");
    const fs::path defs = dir / "program" / "def";
    std::ofstream(defs / "cell.def", std::ios::binary) << Cell();
    const auto file = [](const char* name) { return std::string(name); };
    const auto written = [&](const char* name) { return ReadFile(defs / name); };
    const auto put = [&](const char* name, const std::string& text) {
        std::ofstream(defs / name, std::ios::binary) << text;
    };
    const std::string load = "load definition cell.def\n";
    ASSERT_EQ(run(load + "save setting.definition " + file("base.def") + "\n"), 0) << log;
    const std::string base = "\n" + Body(written("base.def"));

    // Each end is taken, written, read back and written again to the same file.
    const std::string set = "set " + b.path + " ";
    EXPECT_EQ(run(load + set + Number(b.highest) + "\nsave setting.definition " + file("high.def") +
                  "\nload definition " + file("high.def") + "\nsave setting.definition " + file("high2.def") + "\n" +
                  set + Number(b.lowest) + "\nsave setting.definition " + file("low.def") + "\nload definition " +
                  file("low.def") + "\nsave setting.definition " + file("low2.def") + "\n" + set +
                  Number(b.aboveHighest) + "\n" + set + Number(b.belowLowest) + "\n"),
              1)
        << log;
    const std::string high = written("high.def"), low = written("low.def");
    EXPECT_NE("\n" + Body(high), base) << "the largest value was not taken";
    EXPECT_EQ(Body(high), Body(written("high2.def")));
    EXPECT_EQ(Body(low), Body(written("low2.def")));
    // Only the two values beyond the ends were refused, each with its range.
    EXPECT_EQ(Count("VORNA error message #"), 2u) << log;
    EXPECT_EQ(Refusals(b), 2u) << log;

    // A definition file carrying a value beyond either end is refused with the same range.
    if (b.highest > 1.0) {
        put("above.def", Moved(high, base, 1e50, 0.0, 10.0));
        put("below.def", b.lowest < 0.0 ? Moved(low, base, 1e50, 0.0, 10.0) : Moved(low, base, 0.0, 1e-50, 0.1));
        EXPECT_EQ(run("load definition " + file("above.def") + "\nload definition " + file("below.def") + "\n"), 1);
        EXPECT_EQ(Refusals(b), 2u) << log;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryQuantity, ValueBounds, ::testing::ValuesIn(Bounds()),
                         [](const ::testing::TestParamInfo<Bound>& info) {
                             std::string name = info.param.path;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
