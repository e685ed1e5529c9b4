// Data files named by a definition file, an action list or an initial-state working point that are
// missing or empty. Where the program can go on with a fall-back (the standard spectrum, generation
// from the internal model, absorption from the model, a filter from its value, linear grading) it
// does, reports which file it replaced, and the run ends with 1, not 0. Where no fall-back may stand
// in (an empty spectrum: a calculation under other light would carry its name) the calculation is
// refused, naming the file, and the run ends with 2.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "../common/working_folder.h"

namespace {

namespace fs = std::filesystem;

enum class Source { Definition, ActionList, InitialState };
enum class Damage { Missing, Empty };
enum class Kind { Grading, Absorption, Filter, Spectrum, Generation };

struct ReferencedFileCase {
    const char* name;
    Source source;
    Kind kind;
    Damage damage;
    bool logMode;         // the script asks for reports in the log (the check falls back by itself)
    int status;
    const char* logged;   // what the error log must hold; "@" stands for the named file's path
};

void PrintTo(const ReferencedFileCase& c, std::ostream* os) { *os << c.name; }

// The shipped cell with its first layer's band gap, absorption or back-contact filter taken from
// the named file.
std::string DefinitionNaming(Kind kind, const std::string& file)
{
    std::string def = ReadFile(std::string(VORNA_SOURCE_DIR) + "/data/def/CdTe_SnO2_CdS_CdTe.def");
    EXPECT_FALSE(def.empty());
    const auto replaceLine = [&](const std::string& start, const std::string& by) {
        const std::size_t at = def.find(start);
        EXPECT_NE(at, std::string::npos) << start;
        def.replace(at, def.find('\n', at) - at, by);
    };
    switch (kind) {
    case Kind::Grading:
        replaceLine("Eg :\t", "Eg :\t 1.5\t 1.5\t 1.5\t 1\t 1\t 1.5\t 1.5\t12\t 2\t" + file + "\t[eV]");
        break;
    case Kind::Absorption: {
        const std::size_t from = def.find("absorptionmodel pure A material (y=0)");
        const std::size_t last = def.find("pure B material (y=1), B :", from);
        EXPECT_NE(last, std::string::npos);
        def.replace(from, def.find('\n', last) - from, "absorptionmodel : from file\nabsorptionfile : " + file);
        break;
    }
    case Kind::Filter:
        replaceLine("Sp :", "Sp :  1.000e+05 [m/s]\noptical filter : transmission\nwavelength independent: 0\n"
                            "filterfile : " + file);
        break;
    default: ADD_FAILURE() << "a definition file names no such file";
    }
    return def;
}

// An action list or initial-state file that lights the working point from the named file.
std::string WorkingPointNaming(Source source, Kind kind, const std::string& file)
{
    const std::string p = source == Source::InitialState ? "Secondworkpoint " : "";
    if (kind == Kind::Spectrum)
        return p + "dark :  0\n" + p + "generation from file :  0\n" + p + "spectrum file :" + file + "\n";
    return p + "dark :  0\n" + p + "generation from file :  1\n" + p + "generation file :" + file + "\n";
}

class ReferencedFiles : public ScriptRunTest, public ::testing::WithParamInterface<ReferencedFileCase> {};

TEST_P(ReferencedFiles, AreReportedAndTheRunDoesNotEndWell)
{
    const ReferencedFileCase& c = GetParam();
    // Named by their place in the working folder: a script line holds at most 119 characters.
    const std::string named = c.damage == Damage::Missing ? "./nosuch.dat" : "./empty.dat";
    if (c.damage == Damage::Empty) write("empty.dat", "");

    std::string lines = c.logMode ? "set errorhandling.overwritefile\n" : "";
    // No sweep: the calculation is the working point under the light the files give.
    const std::string calculation =
        "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n";
    if (c.source == Source::Definition) {
        write("cell.def", DefinitionNaming(c.kind, named));
        lines += "load definition ./cell.def"
                 "\naction light\naction spectrumfile AM1_5G 1 sun.spe\n" + calculation;
    } else {
        const bool initial = c.source == Source::InitialState;
        write(initial ? "light.wp2" : "light.act", WorkingPointNaming(c.source, c.kind, named));
        lines += "load definition CdTe_SnO2_CdS_CdTe.def\nload " +
                 std::string(initial ? "initialwp ./light.wp2" : "action ./light.act") + "\n" + calculation;
    }
    EXPECT_EQ(run(lines, 200), c.status) << log;

    std::string logged = c.logged;
    if (const std::size_t at = logged.find('@'); at != std::string::npos) logged.replace(at, 1, named);
    EXPECT_NE(log.find(logged), std::string::npos) << logged << "\n---\n" << log;
}

// The expected reports are the check's own texts; the fall-back cases end with 1 (the working point
// was calculated with the fall-back), the refused ones with 2.
const ReferencedFileCase kCases[] = {
    {"DefinitionGradingMissing", Source::Definition, Kind::Grading, Damage::Missing, true, 1, "Eg grading file"},
    {"DefinitionGradingEmpty", Source::Definition, Kind::Grading, Damage::Empty, true, 1, "Eg grading file"},
    {"DefinitionAbsorptionMissing", Source::Definition, Kind::Absorption, Damage::Missing, true, 1,
     "Layer CdTe: absorption file (pure A) @ not found; absorption set to internal VORNA model"},
    {"DefinitionAbsorptionEmpty", Source::Definition, Kind::Absorption, Damage::Empty, true, 1,
     "Layer CdTe: absorption file (pure A) @ not found; absorption set to internal VORNA model"},
    {"DefinitionFilterMissing", Source::Definition, Kind::Filter, Damage::Missing, true, 1,
     "Filter file (left contact) @ not found; switched to Filter from value"},
    {"DefinitionFilterEmpty", Source::Definition, Kind::Filter, Damage::Empty, true, 1,
     "Filter file (left contact) @ not found; switched to Filter from value"},
    {"ActionListSpectrumMissing", Source::ActionList, Kind::Spectrum, Damage::Missing, true, 1,
     "Spectrum file @ not found; standard VORNA AM1.5G 1 sun spectrum set"},
    {"ActionListSpectrumEmpty", Source::ActionList, Kind::Spectrum, Damage::Empty, true, 2,
     "The file holds no data point (no line of two numbers it can take): nothing is read from it.\nFile: @"},
    {"ActionListGenerationMissing", Source::ActionList, Kind::Generation, Damage::Missing, true, 1,
     "Generation file @ not found; illumination mode set to internal VORNA model"},
    {"ActionListGenerationEmpty", Source::ActionList, Kind::Generation, Damage::Empty, true, 1,
     "Generation file @ not found; illumination mode set to internal VORNA model"},
    {"InitialStateSpectrumMissing", Source::InitialState, Kind::Spectrum, Damage::Missing, true, 1,
     "Spectrum file (initial wp) @ not found; standard VORNA AM1.5G 1 sun spectrum set"},
    {"InitialStateGenerationMissing", Source::InitialState, Kind::Generation, Damage::Missing, true, 1,
     "Generation file (initial wp) @ not found; illumination mode set to internal VORNA model"},
    {"InitialStateGenerationEmpty", Source::InitialState, Kind::Generation, Damage::Empty, true, 1,
     "Generation file (initial wp) @ not found; illumination mode set to internal VORNA model"},
    // Reports on the screen that nobody can answer: the check leaves the names as they are, says so,
    // and the working point that needs the file is not calculated.
    {"UnansweredActionListSpectrum", Source::ActionList, Kind::Spectrum, Damage::Missing, false, 2,
     "Spectrum file \"@\" not found; left as it is"},
    {"UnansweredInitialStateGeneration", Source::InitialState, Kind::Generation, Damage::Empty, false, 1,
     "Initial WP Generation file \"@\" not found; left as it is"},
};

INSTANTIATE_TEST_SUITE_P(MissingOrEmpty, ReferencedFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
