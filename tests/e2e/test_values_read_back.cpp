// Every value the program writes reads back as the number written: typed values through `set`, saved
// with Save problem or Save all, come back from the file unchanged. And the containers and paths that
// hold them say what they cannot take: an all-settings file whose sections do not each stand once, a
// `set` path with a part that names nothing.
#include <gtest/gtest.h>

#include <cmath>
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
#include "model/quantities.h"

namespace {

namespace fs = std::filesystem;

// A written file without its comment lines (they carry the time it was written).
std::string Body(const std::string& text)
{
    std::istringstream lines(text);
    std::string body;
    for (std::string l; std::getline(lines, l);)
        if (l.rfind(">", 0) != 0 || l.rfind(">>", 0) == 0) body += l + "\n";
    return body;
}

// The numbers after the colon of the first line of the first layer that begins with `key`.
std::vector<double> LayerLine(const std::string& text, const std::string& key, const std::string& section = "layer")
{
    std::istringstream lines(text);
    bool in = false;
    for (std::string l; std::getline(lines, l);) {
        if (l.rfind(section, 0) == 0) in = true;
        if (!in || l.rfind(key, 0) != 0) continue;
        std::vector<double> v;
        std::istringstream numbers(l.substr(l.find(':') + 1));
        for (double x; numbers >> x;) v.push_back(x);
        return v;
    }
    return {};
}

// A number as a user types it: six significant digits.
std::string Typed(double mantissa, int exponent)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.5fe%d", mantissa, exponent);
    return b;
}

// Whether one of the numbers is the typed value: exactly where the file keeps the unit the value was
// typed in, else to the last bits of the conversion to SI and back.
bool Holds(const std::vector<double>& numbers, double typed, double toSI)
{
    for (const double x : numbers)
        if (toSI == 1.0 ? x == typed : std::fabs(x / toSI - typed) <= 4e-16 * std::fabs(typed)) return true;
    return false;
}

class ValuesReadBack : public ScriptRunTest {
protected:
    std::string definition(const std::string& name) const { return ReadFile(dir / "program" / "def" / name); }
};

// Random legal values, typed with six digits, through every `set` path of a layer's material quantities
// and the defect values the issue names; Save problem and Save all write each so that it reads back
// as typed, and a load and a second save write the same file.
TEST_F(ValuesReadBack, TypedValuesComeBackFromSaveProblemAndSaveAll)
{
    struct Set {
        std::string path;
        std::string key;       // the line of the saved file that holds it
        std::string section;   // the section it stands in
        double value;
        double toSI;           // the factor from the typed unit to the file's
    };
    std::vector<Set> sets = {
        {"layer1.thickness", "d :", "layer", 1.498922, 1e-6},
        {"layer1.defect1.Et", "Et :", "layer", 0.1234, 1.0},
        {"layer1.defect1.Echar", "Ekar :", "layer", 0.06863, 1.0},
        {"interface1.IFdefect1.Et", "Et :", "interface properties", 0.125, 1.0},
        {"interface1.IFdefect1.Echar", "Ekar :", "interface properties", 0.132, 1.0},
    };
    unsigned seed = 88u;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / static_cast<double>(1u << 24);
    };
    for (const DeviceQuantity& q : DeviceQuantities()) {
        if (q.record != QuantityRecord::Material || q.scriptKey == nullptr || q.number != nullptr) continue;
        const std::string key = q.scriptKey;
        if (key.find('.') != std::string::npos || key == "composition" || key == "absorption") continue;
        const double mantissa = 1.0 + std::floor(next() * 899999.0) / 100000.0;
        double value = 0.0;
        std::string text;
        if (q.range == ValueRange::Fraction) {
            text = Typed(mantissa, -1);
        } else {
            // About the magnitude of the quantity's unit: a permittivity of 9.738e-07 too.
            const int exponent = key == "eps" ? -7 : static_cast<int>(std::floor(next() * 5.0)) - 2;
            text = Typed(mantissa, exponent);
        }
        value = std::strtod(text.c_str(), nullptr);
        std::string fileKey = q.fileKey;
        sets.push_back({"layer1." + key, fileKey, "layer", value, q.userToSI});
    }
    std::string lines = "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                        "set interface1.IFdefect1.add\n";
    for (const Set& s : sets) {
        char v[40];
        std::snprintf(v, sizeof v, "%.17g", s.value);
        lines += "set " + s.path + " " + v + "\n";
    }
    lines += "save setting.definition typed.def\nsave setting.allvorna typed.vorna\n"
             "load definition typed.def\nsave setting.definition again.def\n"
             "load allvorna typed.vorna\nsave setting.allvorna again.vorna\n";
    ASSERT_EQ(run(lines), 0) << log;
    const std::string typed = definition("typed.def"), all = definition("typed.vorna");
    for (const Set& s : sets) {
        EXPECT_TRUE(Holds(LayerLine(typed, s.key, s.section), s.value, s.toSI)) << s.path << " " << s.value;
        EXPECT_TRUE(Holds(LayerLine(all, s.key, s.section), s.value, s.toSI)) << s.path << " (Save all) " << s.value;
    }
    EXPECT_EQ(Body(definition("again.def")), Body(typed));
    EXPECT_EQ(Body(definition("again.vorna")), Body(all));
}

// What the program names itself comes back from Save all and Load all as it was: an interface named after
// two long layer names is named no longer than the file's interface line gives back.
TEST_F(ValuesReadBack, GeneratedNamesComeBackFromSaveAllAndLoadAll)
{
    OwnProgram(dir / "program");
    std::ofstream(dir / "program" / "def" / "two.def")
        << "back contact\nflatband : 1\n\nlayer\nname : CIGS absorber\nd : 2.0e-06 [m]\n"
           "Na(uniform) :\t1e22\t1e22\t0\t0\t0\t1e22\t1e22\t0\t2\t[/m^3]\n\nlayer\nname : CdS buffer\n"
           "d : 1.0e-07 [m]\nEg :\t3.3\t3.3\t0\t0\t0\t3.3\t3.3\t0\t2\t[eV]\n"
           "Nd(uniform) :\t1.0e24\t1.0e24\t0\t0\t0\t1.0e24\t1.0e24\t0\t2\t[/m^3]\n\n"
           "front contact\nflatband : 1\n\nworking point\nilluminated from : right\n";
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition two.def\nset interface1.IFdefect1.add\n"
                  "save setting.allvorna typed.vorna\nload allvorna typed.vorna\n"
                  "save setting.allvorna again.vorna\n"),
              0)
        << log;
    const std::string typed = definition("typed.vorna");
    // "CIGS absorber / CdS buffer" would be read back as its first 19 characters.
    EXPECT_NE(typed.find("\ninterfacename : CIGS absorber / CdS\n"), std::string::npos) << typed;
    EXPECT_EQ(Body(definition("again.vorna")), Body(typed));
}

// ---- the all-settings file's sections ------------------------------------------------------------

// The section of a container between `marker` and its end line, both lines included.
std::string Section(const std::string& whole, const std::string& marker)
{
    std::string endMarker = marker;
    endMarker.replace(3, 5, "end");
    const std::size_t begin = whole.find(marker);
    if (begin == std::string::npos) return "";
    return whole.substr(begin, whole.find(endMarker, begin) + endMarker.size() - begin) + "\n";
}

// The action list's temperature line of a container, with another temperature.
std::string WithTemperature(std::string section, const std::string& kelvin)
{
    const std::size_t at = section.find("\nTemperature :");
    const std::size_t end = section.find('\n', at + 1);
    return section.replace(at + 1, end - at - 1, "Temperature : " + kelvin + " K");
}

// The action list's temperature line of a container.
std::string TemperatureLine(const std::string& container)
{
    const std::size_t at = container.find("\nTemperature :");
    return at == std::string::npos ? "" : container.substr(at + 1, container.find('\n', at + 1) - at - 1);
}

// A container as its author may write one: only some sections (they alone are set, the others stay as
// they were), or a section twice (both applied, the later one winning). Neither is a fault.
TEST_F(ValuesReadBack, AllSettingsWithSomeSectionsOrOneTwiceLoadsSilently)
{
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                  "save setting.allvorna whole.vorna\n"),
              0)
        << log;
    const std::string whole = definition("whole.vorna");
    const std::string action = Section(whole, ">> begin of action list file");
    const std::string general = Section(whole, ">> begin of general VORNA settings file");
    ASSERT_NE(action.find("\nTemperature :"), std::string::npos) << whole;
    ASSERT_FALSE(general.empty());
    write("program/def/some.vorna", "\n" + WithTemperature(action, "310.00") + "\n\n" + general);
    write("program/def/twice.vorna", whole + "\n\n" + WithTemperature(action, "320.00"));
    const std::string load = "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n";
    EXPECT_EQ(run(load + "load allvorna some.vorna\nsave setting.allvorna some_after.vorna\n"), 0) << log;
    EXPECT_EQ(log, "");
    const std::string some = definition("some_after.vorna");
    EXPECT_NE(TemperatureLine(some).find(" 310.00 K"), std::string::npos) << some;
    // The sections the container left out stay as they were: the definition loaded before it.
    // Compared without their comment lines: the save time in them may tick between the two saves.
    EXPECT_EQ(Body(Section(some, ">> begin of problem definition file")),
              Body(Section(whole, ">> begin of problem definition file")));
    EXPECT_EQ(run(load + "load allvorna twice.vorna\nsave setting.allvorna twice_after.vorna\n"), 0) << log;
    EXPECT_EQ(log, "");
    EXPECT_NE(TemperatureLine(definition("twice_after.vorna")).find(" 320.00 K"), std::string::npos);
}

// A line that ends a section whose begin line is missing is reported: the lines above it were not read.
TEST_F(ValuesReadBack, AllSettingsEndLineWithoutItsBeginIsReported)
{
    ASSERT_EQ(run("set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                  "save setting.allvorna whole.vorna\n"),
              0)
        << log;
    std::string damaged = definition("whole.vorna");
    const std::string marker = ">> begin of action list file";
    damaged.erase(damaged.find(marker), marker.size());
    write("program/def/damaged.vorna", damaged);
    EXPECT_EQ(run("set errorhandling.overwritefile\nload allvorna damaged.vorna\n"), 1);
    EXPECT_NE(log.find("is missing"), std::string::npos) << log;
    EXPECT_NE(log.find(marker), std::string::npos) << log;
}

// ---- a `set` path with a part that names nothing ---------------------------------------------------

// Refused, and nothing changes, where the part names no setting: not the mesh switch above
// 'numerical.recalculate_mesh.foo', whose settings continue it. A part past a setting's path is passed
// over with a report and the setting is set ('layer1.thickness.foo'). The paths themselves are taken,
// and a graded quantity's value with the part after its key that names its form ('layer1.NA.uniform').
TEST_F(ValuesReadBack, SetPathWithAnUnknownLastPartIsRefused)
{
    const std::string load = "set errorhandling.overwritefile\nload definition CdTe_SnO2_CdS_CdTe.def\n"
                             "save setting.allvorna before.vorna\n";
    for (const char* path : {"numerical.recalculate_mesh.foo 0", "numerical.foo 1", "layer1.defect1.capture.foo 1e-15"}) {
        EXPECT_EQ(run(load + "set " + path + "\nsave setting.allvorna after.vorna\n"), 1) << path;
        EXPECT_NE(log.find(std::string("set ") + path), std::string::npos) << path << log;
        EXPECT_EQ(Body(definition("after.vorna")), Body(definition("before.vorna"))) << path;
    }
    for (const char* path : {"numerical.recalculate_mesh.points.foo 5", "layer1.Eg.uniform.foo 1.2",
                             "layer1.thickness.foo 1", "contactleft.Sn.foo 1e3", "layer1.defect1.Et.foo 0.2",
                             "interface1.name.foo x"}) {
        EXPECT_EQ(run(load + "set " + path + "\nsave setting.allvorna after.vorna\n"), 1) << path;
        EXPECT_NE(log.find("foo follows the path of a setting"), std::string::npos) << path << log;
        EXPECT_NE(Body(definition("after.vorna")), Body(definition("before.vorna"))) << path;
    }
    EXPECT_EQ(run(load + "set numerical.recalculate_mesh 0\nset layer1.Eg 1.2\nset layer1.NA.uniform 1e15\n"
                         "set contactleft.Sn 1e3\n"
                         "save setting.allvorna after.vorna\n"),
              0)
        << log;
    EXPECT_NE(Body(definition("after.vorna")), Body(definition("before.vorna")));
}

}  // namespace
