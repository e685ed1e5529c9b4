// The QE probe light too small to be resolved: 1e-296 photons per m2 and second or 1e-296 W/m2 (the
// record's units; 1e-300 per cm2 for a batch, 1e-297 mW/cm2 for the set command's power), by every way the light enters the program from
// outside: a definition file, an all-settings file, the set command and a batch over the photon flux or
// the power. Every way refuses it with the same words, those of the setting's one check, the run ends
// with 1, and the light (its number, its power and its mode) stays as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../common/keyed_line.h"
#include "../common/program_folder.h"
#include "../common/read_file.h"
#include "../common/script_run.h"
#include "model/numerical_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr double kTooFew = 1e-296;   // per m2 (and second), or W/m2: 1e-300 per cm2

std::string BatchOver(const char* label3)
{
    return std::string("Batch parameter 0 :\nLabel 1 : illumination\nLabel 2 : monochromator\nLabel 3 : ") + label3 +
           "\nLabel 4 : nihil\nsimultaneous :  0\nvalues from a list :  0\nlogarithmic variation :  0\n"
           "startvalue : 1e-300\nstopvalue : 1e-300\nnumber of steps : 1\n";
}

class QEProbeLight : public ScriptRunTest {
protected:
    void SetUp() override
    {
        ScriptRunTest::SetUp();
        OwnProgram(dir / "program");
        // A light the user chose, in the mode of its photons, saved by the settings writers, which write
        // every setting.
        ASSERT_EQ(run("load definition CdTe_SnO2_CdS_CdTe.def\nset qe.photonpower 0.2\nset qe.photonflux 2e14\n"
                      "save setting.definition base.def\nsave setting.allvorna base.vorna\n"),
                  0)
            << log;
        baseDef = ReadFile(File("base.def"));
        baseAll = ReadFile(File("base.vorna"));
        ASSERT_NE(baseDef.find("\nnumber of photons :  2.00e+18"), std::string::npos) << baseDef;
        ASSERT_NE(baseDef.find("\nincident power :  2.00e+00"), std::string::npos) << baseDef;
    }
    fs::path File(const std::string& name) const { return dir / "program" / "def" / name; }
    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream(File(name), std::ios::binary) << text;
    }
    // The light as a definition file saved after the lines carries it, and the exit status of the run.
    int RunAndKeep(const std::string& lines, std::string& saved)
    {
        const int status = run("load definition base.def\n" + lines + "save setting.definition after.def\n");
        saved = ReadFile(File("after.def"));
        return status;
    }
    static std::string Light(const std::string& def)
    {
        std::string light;
        for (const char* key : {"\nQE calculation mode", "\nnumber of photons", "\nincident power"}) {
            const std::size_t at = def.find(key);
            light += at == std::string::npos ? std::string("none") : def.substr(at, def.find('\n', at + 1) - at);
        }
        return light;
    }

    std::string baseDef, baseAll;
};

}  // namespace

TEST_F(QEProbeLight, ALightTooSmallToResolveIsRefusedWithTheSameWordsOnEveryWay)
{
    struct Way {
        const char* name;
        NumericalField field;
        std::string lines;
    };
    const char* small = "1e-296";
    Write("photons.def", WithLine(baseDef, "number of photons", small));
    Write("power.def", WithLine(baseDef, "incident power", small));
    Write("photons.vorna", WithLine(baseAll, "number of photons", small));
    Write("power.vorna", WithLine(baseAll, "incident power", small));
    std::ofstream(dir / "program" / "bdf" / "photons.sbf") << BatchOver("photon flux");
    std::ofstream(dir / "program" / "bdf" / "power.sbf") << BatchOver("photon power");
    // A batch step is calculated: the QE sweep of the shipped cell, short, at its working point.
    const std::string sweep = "action workingpoint.voltage 0\naction light\naction spectrumfile AM1_5G 1 sun.spe\n"
                              "action iv.doiv 0\naction cv.docv 0\naction cf.docf 0\naction qe.doqe 1\n"
                              "action qe.startlambda 500\naction qe.stoplambda 600\naction qe.increment 100\n";
    const Way ways[] = {
        {"definition file, photons", NumericalField::QEPhotons, "load definition photons.def\n"},
        {"definition file, power", NumericalField::QEPower, "load definition power.def\n"},
        {"all-settings file, photons", NumericalField::QEPhotons, "load allvorna photons.vorna\n"},
        {"all-settings file, power", NumericalField::QEPower, "load allvorna power.vorna\n"},
        {"set, photons", NumericalField::QEPhotons, "set qe.photonflux 1e-300\n"},
        {"set, power", NumericalField::QEPower, "set qe.photonpower 1e-297\n"},
        {"batch, photons", NumericalField::QEPhotons, sweep + "load batch photons.sbf\ncalculate batch\n"},
        {"batch, power", NumericalField::QEPower, sweep + "load batch power.sbf\ncalculate batch\n"},
    };
    const std::string light = Light(baseDef);
    for (const Way& w : ways) {
        SCOPED_TRACE(w.name);
        std::string saved;
        EXPECT_EQ(RunAndKeep(w.lines, saved), 1) << log;
        // A file gives the value in the record's unit; `set` gives it in the panel's, and is answered
        // in the unit it was given in, with the same range.
        const bool set = w.lines.rfind("set ", 0) == 0;
        const std::string given = w.lines.substr(w.lines.rfind(' ') + 1, w.lines.size() - w.lines.rfind(' ') - 2);
        const std::string words = set ? *NumericalGivenRefusal(NumericalRowOf(w.field), given, std::stod(given))
                                      : *NumericalRefusal(w.field, kTooFew);
        EXPECT_NE(log.find(words), std::string::npos) << words << "\n" << log;
        EXPECT_EQ(Light(saved), light);
        EXPECT_EQ(log.find("While calculating QE"), std::string::npos) << log;
    }
}
