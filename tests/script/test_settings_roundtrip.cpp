// The sweeps and filters of the action list and of the all-settings file come back as they were saved:
// saved, loaded over other settings, saved again, the two files and the settings equal, at the ends of
// every range and at values the files' own digits do not hold.
#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/sweep_record.h"
#include "model/globals.h"
#include "script/script_internal.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

// Everything the two files carry of the sweeps and the light of both working points.
struct Kept {
    SweepSettings sweeps;
    struct Light {
        double temperature, voltage, frequency, cutoffShort, cutoffLong, neutralDensity, attenuation;
        int steps, dark, cutoffOn;
        bool operator==(const Light&) const = default;
    } action, initial;
    std::array<bool, 4> stepMade{};  // the step is the one the points make (else a setting of its own)
    bool operator==(const Kept& o) const
    {
        for (int i = 0; i < 4; ++i) {
            const SweepSetting &a = sweeps.sweep[i], &b = o.sweeps.sweep[i];
            if (a.on != b.on || a.start != b.start || a.stop != b.stop || a.points != b.points) return false;
            // A step of its own is written as its line's form has it (C-f per decade as a whole number).
            if (stepMade[i] != o.stepMade[i] || (stepMade[i] ? a.step != b.step : std::round(a.step) != std::round(b.step)))
                return false;
        }
        return sweeps.misOn == o.sweeps.misOn && sweeps.stopAfterVoc == o.sweeps.stopAfterVoc &&
               sweeps.pause == o.sweeps.pause && action == o.action && initial == o.initial;
    }
};

Kept::Light LightOf(const WorkPoint& w)
{
    return {w.temperature, w.voltage,  w.frequency, w.cutoffShort, w.cutoffLong, w.neutralDensity,
            w.attenuation, w.steps,    w.dark,      w.cutoffOn};
}

Kept Now()
{
    Kept k{SweepRecord(), LightOf(wp), LightOf(secondwp)};
    for (int i = 0; i < 4; ++i) k.stepMade[i] = SweepPointsMakeStep(i);
    return k;
}

std::string Describe(const Kept& k)
{
    std::string text;
    const auto g = [](double x) {
        char b[40];
        std::snprintf(b, sizeof b, "%.17g", x);
        return std::string(b);
    };
    const char* names[] = {"QE", "I-V", "C-V", "C-f"};
    for (int i = 0; i < 4; ++i) {
        const SweepSetting& s = k.sweeps.sweep[i];
        text += std::string(names[i]) + ": on " + std::to_string(s.on) + ", " + g(s.start) + " .. " + g(s.stop) +
                ", step " + g(s.step) + ", " + std::to_string(s.points) + " points\n";
    }
    for (const Kept::Light* l : {&k.action, &k.initial})
        text += "ND " + g(l->neutralDensity) + ", attenuation " + g(l->attenuation) + ", T " + g(l->temperature) +
                ", V " + g(l->voltage) + ", f " + g(l->frequency) + ", cut-offs " + g(l->cutoffShort) + " " +
                g(l->cutoffLong) + "\n";
    return text;
}

// Comment heads carry the date of writing; what a file sets is everything else.
std::string WithoutComments(const std::string& text)
{
    std::string out, line;
    for (char c : text) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind(">", 0) != 0 || line.rfind(">>", 0) == 0) out += line + "\n";
        line.clear();
    }
    return out;
}

// Every setting the files carry changed to something else, so that a load that leaves one unread shows.
constexpr const char* kOtherSettings =
    "action iv.startV 0.3\naction iv.stopV 0.7\naction iv.points 5\n"
    "action cv.startV 0.1\naction cv.stopV 0.2\naction cv.points 3\n"
    "action cf.startf 10\naction cf.stopf 20\naction cf.totalpoints 4\n"
    "action qe.startlambda 500\naction qe.stoplambda 600\naction qe.points 6\n"
    "action intensity.ND 2.5\naction initialwp.intensity.ND 1.5\n"
    "action workingpoint.temperature 250\naction workingpoint.voltage 0.05\naction workingpoint.frequency 777\n"
    "action spectrumcutoff.shortlambda 222\naction spectrumcutoff.longlambda 999\n"
    "action initialwp.temperature 222\naction initialwp.voltage 0.02\n";

struct RoundTripCase {
    const char* what;
    const char* settings;  // action lines on top of the program's first settings
};

const RoundTripCase kCases[] = {
    {"the first settings (C-f: 21 points over six decades)", ""},
    {"C-f: 2001 points over six decades", "action cf.startf 100\naction cf.stopf 1e8\naction cf.totalpoints 2001\n"},
    {"C-f: the ends of its range", "action cf.startf 0\naction cf.stopf 1e18\naction cf.totalpoints 2\n"},
    {"C-f: odd values", "action cf.startf 12345.678\naction cf.stopf 98765432.1\naction cf.totalpoints 37\n"},
    {"C-f: one frequency", "action cf.startf 1e4\naction cf.stopf 1e4\naction cf.pointsperdecade 7\n"},
    {"I-V: stop changed after the points", "action iv.points 21\naction iv.stopV 0.9\n"},
    {"I-V: start changed after the points", "action iv.points 21\naction iv.startV -0.35\n"},
    {"I-V: the ends of its range", "action iv.startV -1000\naction iv.stopV 1000\naction iv.points 2001\n"},
    {"I-V: a stop of 4e-5 V", "action iv.startV 0\naction iv.stopV 4e-5\naction iv.points 21\n"},
    {"I-V: odd values", "action iv.startV -0.123456789\naction iv.stopV 0.987654321\naction iv.points 2000\n"},
    {"I-V: a falling range", "action iv.startV 1.2\naction iv.stopV -0.3\naction iv.increment 0.07\n"},
    {"C-V: the ends of its range", "action cv.startV 1000\naction cv.stopV -1000\naction cv.points 2\n"},
    {"C-V: odd values", "action cv.startV -0.33333\naction cv.stopV 0.1\naction cv.points 1999\n"},
    {"QE: stop changed after the points", "action qe.points 21\naction qe.stoplambda 1234.5\n"},
    {"QE: the ends of its range", "action qe.startlambda 0\naction qe.stoplambda 100000\naction qe.points 2001\n"},
    {"QE: odd values", "action qe.startlambda 300.001\naction qe.stoplambda 1100.0049\naction qe.points 77\n"},
    {"filter: ND 30", "action intensity.ND 30\naction initialwp.intensity.ND 30\n"},
    {"filter: ND 0", "action intensity.ND 0\naction initialwp.intensity.ND 0\n"},
    {"filter: ND 5.91", "action intensity.ND 5.91\naction initialwp.intensity.ND 5.91\n"},
    {"filter: a transmission of 0 %", "action intensity.T 0\naction initialwp.intensity.T 0\n"},
    {"filter: a transmission of 50 %", "action intensity.T 50\naction initialwp.intensity.T 0.00037\n"},
    {"filter: attenuation at its ends and between",
     "action generationfromfile.attenuation 0\naction initialwp.generationfromfile.attenuation 33.333333\n"},
    {"filter: the cut-offs at their ends",
     "action spectrumcutoff.on\naction spectrumcutoff.shortlambda 0\naction spectrumcutoff.longlambda 100000\n"},
    {"filter: odd cut-offs",
     "action initialwp.spectrumcutoff.shortlambda 345.678\naction initialwp.spectrumcutoff.longlambda 1100.12345\n"},
    {"working point: odd values",
     "action workingpoint.temperature 300.123456\naction workingpoint.voltage 4e-5\n"
     "action workingpoint.frequency 123456.789\naction initialwp.voltage -0.000012\n"},
};

class SettingsRoundTripTest : public ScriptTest {
protected:
    std::string saveAction(const std::string& name)
    {
        const int f = OpenFile(path("def/" + name), FileAccess::Write);
        EXPECT_GT(f, 0);
        SaveActionPanelInFile(f, 0);
        EXPECT_EQ(CloseFile(f), 0);
        return read(path("def/" + name));
    }
    std::string saveAll(const std::string& name)
    {
        const int f = OpenFile(path("def/" + name), FileAccess::Write);
        EXPECT_GT(f, 0);
        SaveAllVORNASettingsInFile(f, 0);
        EXPECT_EQ(CloseFile(f), 0);
        return read(path("def/" + name));
    }
    void otherSettings()
    {
        run(kOtherSettings);
        ASSERT_TRUE(reports.empty()) << allReports();
    }
};

}  // namespace

TEST_F(SettingsRoundTripTest, SweepsAndFiltersComeBackAsSaved)
{
    for (const RoundTripCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the program's first settings.
        TearDown();
        SetUp();
        run(c.settings);
        ASSERT_TRUE(reports.empty()) << allReports();
        const Kept saved = Now();

        const std::string list = saveAction("saved.act");
        otherSettings();
        std::string p = "saved.act";
        EXPECT_EQ(SetActionPanelFromFile(p), 0);
        EXPECT_TRUE(reports.empty()) << allReports() << list;
        EXPECT_TRUE(Now() == saved) << "read back:\n" << Describe(Now()) << "saved:\n" << Describe(saved) << list;
        EXPECT_EQ(saveAction("again.act"), list);

        const std::string all = saveAll("saved.vorna");
        otherSettings();
        p = "saved.vorna";
        EXPECT_EQ(SetAllVORNASettingsFromFile(p), 0);
        EXPECT_TRUE(reports.empty()) << allReports();
        EXPECT_TRUE(Now() == saved) << "read back:\n" << Describe(Now()) << "saved:\n" << Describe(saved);
        // The definition's comment head carries the time of saving.
        EXPECT_EQ(WithoutComments(saveAll("again.vorna")), WithoutComments(all));
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
    }
}

// Only the changed lines of a saved list, as a user edits it by hand.
struct EditCase {
    const char* what;
    const char* line;  // replaces the saved line with the same key
    int sweep;
    int points;  // what the calculation then takes
};

const EditCase kEdits[] = {
    // The Part's rule for a step that disagrees with the points: the step decides.
    {"an I-V increment edited by hand", "IV_increment :     0.100000 V", SWEEP_IV, 11},
    {"C-f points per decade edited by hand", "Cf_points per decade :  10", SWEEP_CF, 61},
    {"QE points edited, the increment left as it was", "QE_points :  61", SWEEP_QE, 21},
    // A step within the written digits of the points' step leaves the points.
    {"C-f points per decade as the points make it", "Cf_points per decade :   3", SWEEP_CF, 21},
};

TEST_F(SettingsRoundTripTest, AStepThatSaysOtherThanThePointsDecides)
{
    const std::string list = saveAction("saved.act");
    for (const EditCase& c : kEdits) {
        SCOPED_TRACE(c.what);
        const std::string line = c.line;
        const std::string key = line.substr(0, line.find(':') + 1);
        std::string edited = list;
        const std::size_t at = edited.find("\n" + key) + 1;
        edited.replace(at, edited.find('\n', at) - at, line);
        write("def/edited.act", edited);
        run("action qe.points 21\naction iv.points 21\naction cf.totalpoints 21\n");
        std::string p = "edited.act";
        EXPECT_EQ(SetActionPanelFromFile(p), 0);
        EXPECT_TRUE(reports.empty()) << allReports();
        EXPECT_EQ(SweepRecord().sweep[c.sweep].points, c.points);
    }
}

// A transmission that says other than the neutral density decides it; one that only shows it in four
// decimals does not.
TEST_F(SettingsRoundTripTest, ATransmissionThatSaysOtherThanTheDensityDecides)
{
    run("action intensity.ND 5.91\n");
    std::string list = saveAction("saved.act");
    EXPECT_NE(list.find("\nneutral density :     5.9100\ntransmission :     0.0001 %\n"), std::string::npos) << list;
    const std::size_t at = list.find("\ntransmission :") + 1;
    list.replace(at, list.find('\n', at) - at, "transmission :    10.0000 %");
    write("def/edited.act", list);
    std::string p = "edited.act";
    EXPECT_EQ(SetActionPanelFromFile(p), 0);
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_DOUBLE_EQ(wp.neutralDensity, 1.0);
}

// The numbers the files' own digits hold are written in exactly the digits of their lines.
TEST_F(SettingsRoundTripTest, NumbersTheFormsHoldKeepTheirLines)
{
    run("action iv.startV -1000\naction iv.stopV 0.25\naction iv.points 2\naction cf.startf 1e3\n"
        "action qe.stoplambda 100000\n");
    const std::string list = saveAction("saved.act");
    for (const char* line : {"\nIV_startV : -1000.0000 V\n", "\nIV_stopV :     0.2500 V\n",
                             "\nIV_increment :  1000.250000 V\n", "\nCf_startf :    1.000e+03 Hz\n",
                             "\nQE_stoplambda : 100000.00 nm\n"})
        EXPECT_NE(list.find(line), std::string::npos) << line << list;
    run("action iv.stopV 4e-5\naction cf.startf 12345.678\n");
    const std::string more = saveAction("more.act");
    EXPECT_NE(more.find("\nIV_stopV :    0.00004 V\n"), std::string::npos) << more;
    EXPECT_NE(more.find("\nCf_startf : 1.2345678e+04 Hz\n"), std::string::npos) << more;
}
