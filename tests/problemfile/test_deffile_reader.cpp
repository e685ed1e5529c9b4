// The definition-file reader on small hand-written files: failures with their messages and
// results, capacities of the records, older keys and forms, and the rules that tie lines of
// different sections together.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/deffile_panels.h"
#include "deffixtures.h"
#include "problemfile/linereader.h"
#include "model/globals.h"

namespace {

using namespace deftest;

// The smallest complete file: one layer between two flat-band contacts.
const std::string kHead = "back contact\n\nflatband : 1\n\n";
const std::string kLayer = "layer\n\nname : absorber\nd : 2.000e-06 [m]\n\n";
const std::string kTail = "front contact\n\nflatband : 1\n\nworking point\n\nilluminated from : right";

class ReaderTest : public DefFileTest {
protected:
    int Read(const std::string& content, InputParameters& out) {
        return LoadProblemDefinition(Create("case.def", content), out);
    }
    int Read(const std::string& content) {
        out_ = Fresh();
        return Read(content, out_);
    }
    int Reports() const {
        int n = 0;
        for (const auto& p : popups_)
            if (p.title.find("Error") != std::string::npos || p.title.find("lees_structuurfile") != std::string::npos) ++n;
        return n;
    }
    InputParameters out_;
};

struct FailureCase {
    const char* name;
    std::string content;
    const char* message;  // nullptr: no message expected
};

TEST_F(ReaderTest, FailuresGiveMinusOneWithTheirMessages) {
    const FailureCase cases[] = {
        {"only comments", "> a remark\n\n> another\n", kLineReaderEofText},
        {"ends inside the front contact", kHead + kLayer + "front contact\n\nflatband : 1\n", kLineReaderEofText},
        {"ends right after a layer line", kHead + "layer\n", kLineReaderEofText},
        {"ends inside the numerical settings", "convergence\n\nclamp_psi : 0.3\n", kLineReaderEofText},
        {"a key line first", "flatband : 1\n" + kLayer + kTail, "no \"layer\" line"},
        {"a front contact without a layer", kTail, "no \"layer\" line"},
        {"a defect without a layer", "srhrecombination\n\ntype : donor\n" + kLayer + kTail, "no \"layer\" line"},
        {"eight layers", kHead + [] {
             std::string s;
             for (int i = 0; i < 8; ++i) s += kLayer;
             return s;
         }() + kTail, "more than 7 layers"},
        {"eight bulk defects", kHead + kLayer + "srhrecombination\n" + [] {
             std::string s;
             for (int i = 0; i < 8; ++i) s += "type : donor\nnext\n";
             return s;
         }() + kTail, "more than 7 bulk defects"},
        {"four interface defects", kHead + kLayer + "interface recombination\n" +
             "type : donor\nnext\ntype : donor\nnext\ntype : donor\nnext\ntype : donor\n" + kLayer + kTail,
         "more than 3 interface defects"},
        {"an interface after the seventh layer", kHead + [] {
             std::string s;
             for (int i = 0; i < 7; ++i) s += kLayer;
             return s;
         }() + "interface properties\ninterfacename : x\n" + kTail, "at most 6 interfaces"},
        {"five levels", kHead + kLayer + "srhrecombination\ntype : custom multilevel ( 5 level(s) )\n" + kTail,
         "1 to 4 levels"},
        {"a level type below the lowest", kHead + kLayer +
             "srhrecombination\ntype : custom multilevel ( 4 level(s) )\nleveltype : -/2-\t2-/3-\t\n" + kTail,
         "level types"},
        {"optical capture of level 7", kHead + kLayer +
             "srhrecombination\ntype : donor\noptical capture data [holes]: level 7, x.opt\n" + kTail, "level 7"},
        {"a bulk energy reference of 5", kHead + kLayer + "srhrecombination\nReference for defect energy :  5\n" + kTail,
         "energy reference"},
        {"an interface energy reference of 2", kHead + kLayer + "interface recombination\nReference for defect energy : 2\n" +
             kLayer + kTail, "between 3 and 9"},
        {"a grading law of 14", kHead + "layer\nEg :\t1\t1\t0\t0\t0\t1\t1\t14\t0\t[eV]\n" + kTail, "grading law"},
        {"a kind of grading of 3", kHead + "layer\nchi :\t1\t1\t0\t0\t0\t1\t1\t0\t3\t[eV]\n" + kTail, "kind of grading"},
        // A recognised line is read whole or refused, never read into the wrong fields or units.
        {"a graded line of five numbers", kHead + "layer\nEg : 1.1 1.3 0 0 1.3 [eV]\n" + kTail, "5 numbers"},
        {"a word among the numbers", kHead + "layer\nNc : 2.2e24 abc 0 1 1 2.2e24 2.2e24 0 2 [/m^3]\n" + kTail,
         "\"abc\""},
        {"a thickness in micrometres", kHead + "layer\nd : 2e-06 [um]\n" + kTail, "[um]"},
        {"a band gap in millielectronvolts", kHead + "layer\nEg : 1100 [meV]\n" + kTail, "[meV]"},
        {"a charge state of 9", kHead + kLayer + "Metastable properties: transition 0\nDonor charge state : 9\n" + kTail,
         "charge state"},
        {"a donor defect of 7", kHead + kLayer + "Metastable properties: transition 0\nDonorDefect : 7\n" + kTail,
         "donor defect"},
        {"no defect discretisations", "convergence\ndefectdiscretisations : 0\n" + kHead + kLayer + kTail,
         "defect discretisations"},
        // The N(W) window and orders size the analysis's scratch: out-of-range values are refused.
        {"an N(W) window of 9", "convergence\nMott-Schottky analysis number of points : 9\n" + kHead + kLayer + kTail,
         "between 3 and 5"},
        {"an N(W) window of 2", "convergence\nMott-Schottky analysis number of points : 2\n" + kHead + kLayer + kTail,
         "between 3 and 5"},
        {"an N(W) middle order of 3",
         "convergence\nMott-Schottky analysis polynomial order middle : 3\n" + kHead + kLayer + kTail,
         "between 1 and 2"},
        {"an N(W) edge order of 0",
         "convergence\nMott-Schottky analysis polynomial order edges: 0\n" + kHead + kLayer + kTail, "between 1 and 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        popups_.clear();
        EXPECT_EQ(Read(c.content), -1);
        ASSERT_EQ(Reports(), 1);
        EXPECT_TRUE(Shown(c.message)) << popups_[0].message;
    }
}

TEST_F(ReaderTest, AFileThatCannotBeOpenedIsReported) {
    InputParameters out = Fresh();
    EXPECT_EQ(LoadProblemDefinition(Path("missing.def"), out), -1);
    ASSERT_EQ(popups_.size(), 1u);
    EXPECT_EQ(popups_[0].title, "Function lees_structuurfile(): Error occured during opening the def-file !");
}

// Everything a load can change: the parameter set as the settings writer writes it (comment
// lines aside), and the settings of the working problem outside it, each whole.
struct LoadState {
    std::string set;
    std::vector<std::string> remarks;
    NWSettings nw;
    int qeMode;
    double qePower, qePhotons;
    WorkPoint wp;
    double rfront, tfront;
    int ipvMode, generationMode;
    int numericalUnchanged, mottSchottkyUnchanged, convergenceUnchanged;
};

void ExpectSameState(const LoadState& a, const LoadState& b) {
    EXPECT_TRUE(a.set == b.set);
    EXPECT_EQ(a.remarks, b.remarks);
    EXPECT_EQ(a.nw.epsilon, b.nw.epsilon);
    EXPECT_EQ(a.nw.sheetSide, b.nw.sheetSide);
    EXPECT_EQ(a.nw.sheet, b.nw.sheet);
    EXPECT_EQ(a.nw.msPoints, b.nw.msPoints);
    EXPECT_EQ(a.nw.polyOrderMiddle, b.nw.polyOrderMiddle);
    EXPECT_EQ(a.nw.polyOrderEdges, b.nw.polyOrderEdges);
    EXPECT_EQ(a.nw.defect, b.nw.defect);
    EXPECT_EQ(a.nw.level, b.nw.level);
    EXPECT_EQ(a.nw.dopingType, b.nw.dopingType);
    EXPECT_EQ(a.qeMode, b.qeMode);
    EXPECT_EQ(a.qePower, b.qePower);
    EXPECT_EQ(a.qePhotons, b.qePhotons);
    EXPECT_EQ(a.wp.illuminatedFrom, b.wp.illuminatedFrom);
    EXPECT_EQ(a.wp.seriesResistanceOn, b.wp.seriesResistanceOn);
    EXPECT_EQ(a.wp.seriesResistance, b.wp.seriesResistance);
    EXPECT_EQ(a.wp.shuntOn, b.wp.shuntOn);
    EXPECT_EQ(a.wp.shuntConductance, b.wp.shuntConductance);
    EXPECT_EQ(a.wp.referencesShown, b.wp.referencesShown);
    EXPECT_EQ(a.wp.voltageAppliedTo, b.wp.voltageAppliedTo);
    EXPECT_EQ(a.wp.cellReference, b.wp.cellReference);
    EXPECT_EQ(a.wp.problemname, b.wp.problemname);
    EXPECT_EQ(a.rfront, b.rfront);
    EXPECT_EQ(a.tfront, b.tfront);
    EXPECT_EQ(a.ipvMode, b.ipvMode);
    EXPECT_EQ(a.generationMode, b.generationMode);
    EXPECT_EQ(a.numericalUnchanged, b.numericalUnchanged);
    EXPECT_EQ(a.mottSchottkyUnchanged, b.mottSchottkyUnchanged);
    EXPECT_EQ(a.convergenceUnchanged, b.convergenceUnchanged);
}

class FailedLoadTest : public ReaderTest {
protected:
    LoadState State(InputParameters& set) {
        std::string text = Slurp(Write(set, DefWriterKind::Settings, "state.def"));
        std::size_t pos = 0;
        while (pos < text.size() && text[pos] == '>') pos = text.find('\n', pos) + 1;
        return {text.substr(pos), GetRemarksBoxLines(), NW, generatieparameters.qeMode,
                generatieparameters.qePower, generatieparameters.qePhotons, wp, Rfront, Tfront, IPV_Mode,
                Generation_Mode, DefaultParameters.numericalSettingsUnchanged,
                DefaultParameters.mottSchottkySettingsUnchanged, DefaultParameters.convergenceSettingsUnchanged};
    }
};

// Each broken file fails after lines that, read, change a setting of the working problem: none
// of them may survive the failure.
TEST_F(FailedLoadTest, EverySettingStaysAsItWas) {
    Create("filter/glass.flt", "1 1\n");
    Create("absorption/cigs.abs", "1 1\n");
    const std::string numerical =
        "convergence\nclamp_psi : 0.9\nrecalculate mesh : 0\nQE calculation mode:  1\nincident power : 7\n"
        "Mott-Schottky analysis epsilon of sheet # : 0\nMott-Schottky analysis epsilon of sheet side : -1\n"
        "Mott-Schottky analysis number of points : 3\n";
    const std::string workingPoint =
        "working point\nilluminated from : right\ninternal Rfront : 0.5\nSeries resistance : 0\n"
        "Shunt conductance : 0\n";
    struct Case {
        const char* name;
        std::string content;   // empty: no file at all
    };
    const Case cases[] = {
        {"a file that is not there", ""},
        {"a truncated layer after the numerical settings", "> another problem\n" + numerical + kHead + "layer\nname : other\n"},
        {"an N(W) window out of range", numerical + "Mott-Schottky analysis number of points : 9\n" + kHead + kLayer + kTail},
        {"optical capture, then a refused energy reference", "> optical\n" + kHead + kLayer +
             "srhrecombination\ntype : donor\noptical capture data [holes]: level 1, x.opt\n"
             "Reference for defect energy :  5\n" + kTail},
        {"a working point whose shunt is not a number", numerical + kHead + kLayer +
             "front contact\n\nflatband : 1\n\n" + workingPoint + "Gsh [S/m2] : many\n"},
        {"references, then a reference system that is not a number", kHead + kLayer +
             "front contact\n\nflatband : 1\n\nworking point\nvoltage V applied to : -1\ncell reference system : x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputParameters target = GradedFixture();
        SetGradedFixtureGlobals();
        IPV_Mode = 0;
        Generation_Mode = 1;
        wp.problemname = Path("loaded.def");
        ClearRemarksBox();
        AppendRemarksBoxLine("remarks of the loaded problem");
        const LoadState before = State(target);
        popups_.clear();
        const std::string path = c.content.empty() ? Path("missing.def") : Create("broken.def", c.content);
        EXPECT_EQ(LoadProblemDefinition(path, target), -1);
        EXPECT_EQ(Reports(), 1);
        ExpectSameState(State(target), before);
    }
}

// Reading alone changes nothing outside the record it fills; applying the record does.
TEST_F(FailedLoadTest, ReadingWritesOnlyItsRecord) {
    InputParameters target = GradedFixture();
    SetGradedFixtureGlobals();
    AppendRemarksBoxLine("remarks of the loaded problem");
    const LoadState before = State(target);
    auto read = std::make_unique<ProblemDefinition>();
    const std::string path = Create("good.def", "> a new remark\n" + kHead + kLayer + kTail);
    ASSERT_EQ(lees_structuurfile(path, *read), 1);
    ExpectSameState(State(target), before);

    ApplyProblemDefinition(*read, path, target);
    EXPECT_EQ(target.cellParas.numberOfLayers, 1);
    EXPECT_EQ(wp.seriesResistanceOn, 0);
    EXPECT_EQ(NW.msPoints, DefaultParameters.nw.msPoints);
    EXPECT_EQ(GetRemarksBoxLines(), std::vector<std::string>{"a new remark"});
}

// Settings a file does not carry take their defaults; of the working point, what the file leaves out
// keeps its value (the side, a resistance and the references), only the two switches are off unless the
// file switches them on.
TEST_F(ReaderTest, ValuesAFileDoesNotCarryTakeTheirDefaults) {
    SetGradedFixtureGlobals();
    ASSERT_EQ(Read(kHead + kLayer + kTail), 1);
    EXPECT_EQ(NW.msPoints, DefaultParameters.nw.msPoints);
    EXPECT_EQ(generatieparameters.qeMode, DefaultParameters.qeMode);
    EXPECT_EQ(wp.illuminatedFrom, 1);
    EXPECT_EQ(wp.seriesResistanceOn, 0);
    EXPECT_EQ(wp.seriesResistance, 5e-4);
    EXPECT_EQ(wp.shuntOn, 0);
    EXPECT_EQ(wp.shuntConductance, 10.0);
    EXPECT_EQ(wp.referencesShown, 1);
    EXPECT_EQ(wp.voltageAppliedTo, 1);
    EXPECT_EQ(wp.cellReference, 0);
    EXPECT_EQ(out_.cellParas.voltageAppliedTo, -1);
    EXPECT_EQ(out_.cellParas.cellReference, 1);
    EXPECT_EQ(Rfront, 0.0);
    EXPECT_EQ(Tfront, 1.0);
    EXPECT_EQ(IPV_Mode, 0);
    const LayerParameters& l = out_.cellParas.layer[0];
    EXPECT_EQ(l.material.chi.valueA, 4.5);
    EXPECT_EQ(l.material.Eg.valueA, 1.2);
    EXPECT_EQ(l.material.Nd.gradedOn, 2);
    EXPECT_EQ(l.material.absorption.profile.valueA, 1200.0);
    EXPECT_EQ(l.material.absorption.A_pureA, 1e7);
    EXPECT_EQ(out_.conv.clamp_psi, DefaultParameters.convergence.clamp_psi);
}

TEST_F(ReaderTest, AMisplacedInterfaceLineIsPassedOver) {
    // "interface properties" that does not begin its line ends the layer but opens nothing.
    ASSERT_EQ(Read(kHead + kLayer + " interface properties\ninterfacename : lost\n" + kLayer + kTail), 1);
    EXPECT_EQ(out_.cellParas.numberOfLayers, 2);
    EXPECT_EQ(out_.cellParas.interface[0].interfacename, "");
    // A line that holds the words of a section and of its end opens nothing either.
    ASSERT_EQ(Read(kHead + kLayer + "srhrecombination and interface properties\n" + kLayer + kTail), 1);
    EXPECT_EQ(out_.cellParas.layer[0].srhteller, 0);
}

// The working-point section as it is read: a file that ends right after its "working point" line
// loads (the message said once), a line that begins with "illuminated" selects the left side when it
// says "left" anywhere and the right side otherwise (one that names neither side, or none, is reported
// with its line and still selects the right side), and an item the file leaves out keeps the working
// point's value: the side (here the left one, from before the load) and a resistance whose switch is
// not 1. The switch itself is on only when the file says 1.
TEST_F(ReaderTest, WorkingPointSectionLoadsWhatItReads) {
    const std::string front = kHead + kLayer + "front contact\n\nflatband : 1\n\n";
    const struct {
        const char* what;
        std::string section;
        bool cut;          // the file was cut short right after its "working point" line: said once
        bool noSide;       // the illuminated line names no side: reported
        int side;          // the illumination side after the load
        int seriesOn;      // the series-resistance switch of the working point
        double series;     // its resistance, Ohm m2
    } cases[] = {
        {"the file ends right after the working-point line", "working point\n", true, false, 0, 0, 7e-4},
        {"an empty line and the end", "working point\n\n", true, false, 0, 0, 7e-4},
        {"no illuminated line", "working point\n\ninternal Rfront : 0\n", false, false, 0, 0, 7e-4},
        {"a bare illuminated line", "working point\n\nilluminated", false, true, 1, 0, 7e-4},
        {"left in capitals", "working point\n\nILLUMINATED FROM : LEFT\n", false, false, 0, 0, 7e-4},
        {"right in mixed capitals", "working point\n\nIlluminated from : Right\n", false, false, 1, 0, 7e-4},
        {"neither side named", "working point\n\nilluminated from : middle\n", false, true, 1, 0, 7e-4},
        {"no blank after the colon", "working point\n\nilluminated from:left\n", false, false, 0, 0, 7e-4},
        {"a series switch of 4", "working point\n\nSeries resistance :  4 (1: Rs enabled; 0: Rs disabled)\n"
                                 "Rs [Ohm.m2] : 5e-4\n", false, false, 0, 0, 7e-4},
        {"a series switch of 1", "working point\n\nSeries resistance :  1 (1: Rs enabled; 0: Rs disabled)\n"
                                 "Rs [Ohm.m2] : 5e-4\n", false, false, 0, 1, 5e-4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        popups_.clear();
        wp.illuminatedFrom = 0;
        wp.seriesResistanceOn = 1;
        wp.seriesResistance = 7e-4;
        ASSERT_EQ(Read(front + c.section), 1);
        EXPECT_EQ(out_.cellParas.numberOfLayers, 1);
        EXPECT_EQ(out_.cellParas.layer[0].name, "absorber");
        EXPECT_EQ(Reports(), (c.cut ? 1 : 0) + (c.noSide ? 1 : 0));
        EXPECT_EQ(Shown(kLineReaderEofText), c.cut);
        EXPECT_EQ(Shown("\"illuminated from\" takes one of the words right, left"), c.noSide);
        EXPECT_EQ(wp.illuminatedFrom, c.side);
        EXPECT_EQ(wp.seriesResistanceOn, c.seriesOn);
        EXPECT_DOUBLE_EQ(wp.seriesResistance, c.series);
        EXPECT_DOUBLE_EQ(Rfront, 0.0);
        EXPECT_DOUBLE_EQ(Tfront, 1.0);
    }
}

TEST_F(ReaderTest, WorkingPointKeysAndTheirRules) {
    const std::string wpLines =
        "working point\n"
        "illuminated from : LEFT\n"
        "internal Rfront : 0.2\n"
        "internal Tfront : 0.7\n"           // the later line decides both
        "Series resistance :  0 (1: Rs enabled; 0: Rs disabled)\n"
        "Rs [Ohm.m2] : 5e-4\n"             // switch 0: the working point keeps its resistance
        "Shunt conductance :  1\n"
        "Gsh [S/m2] : 10\n"
        "voltage V applied to :  1 (+1: right contact)\n"
        "cell reference system :  1\n"
        "spectrumfile : x.spe\n"
        "internal Rfront : 0.9\n";         // after "spectrumfile" nothing is read
    wp.seriesResistance = 3e-4;
    ASSERT_EQ(Read(kHead + kLayer + "front contact\n" + wpLines), 1);
    EXPECT_EQ(wp.illuminatedFrom, 0);
    EXPECT_DOUBLE_EQ(Tfront, 0.7);
    EXPECT_DOUBLE_EQ(Rfront, 1.0 - 0.7);
    EXPECT_EQ(wp.seriesResistanceOn, 0);
    EXPECT_EQ(wp.seriesResistance, 3e-4);
    EXPECT_EQ(wp.shuntOn, 1);
    EXPECT_EQ(wp.shuntConductance, 10.0);
    EXPECT_EQ(out_.cellParas.voltageAppliedTo, 1);
    EXPECT_EQ(out_.cellParas.cellReference, 1);
    EXPECT_EQ(out_.cellParas.voltageSign, -1);
    EXPECT_EQ(out_.cellParas.currentSign, -1);
    EXPECT_EQ(out_.conv.allowReferenceChange, 1);
}

TEST_F(ReaderTest, ContactRules) {
    struct Case {
        const char* lines;
        int flatband;
        double fim;
    };
    const Case cases[] = {
        {"", 1, 5.0},
        {"Fi_m :   4.2000 [eV]\n", 0, 4.2},
        {"flatband : 1\nFi_m : 4.3\n", 0, 4.3},
        {"FLATBAND : 0\n", 0, 5.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ASSERT_EQ(Read(std::string("back contact\n") + c.lines + "SN : 2e3\n" + kLayer + kTail), 1);
        EXPECT_EQ(out_.cellParas.leftContact.flatband, c.flatband);
        EXPECT_DOUBLE_EQ(out_.cellParas.leftContact.Fi_m, c.fim);
        EXPECT_DOUBLE_EQ(out_.cellParas.leftContact.Sn, 2e3);
    }
    // A filter line with both words is a reflection filter; filter lines without it leave it off.
    ASSERT_EQ(Read("back contact\noptical filter : transmission reflection\nfilter value: 0.5\n" + kLayer +
                   "front contact\nfilterfile : C:\\dir\\my filter.txt\n\nworking point\nilluminated from : right"),
              1);
    EXPECT_EQ(out_.cellParas.leftContact.filterOn, 1);
    EXPECT_EQ(out_.cellParas.leftContact.filterTransmission, 0);
    EXPECT_EQ(out_.cellParas.rightContact.filterOn, 0);
    EXPECT_EQ(out_.cellParas.rightContact.filterfile, "C:\\dir\\my filter.txt");
}

TEST_F(ReaderTest, TunnellingSwitchesFromOlderFiles) {
    const std::string body = "back contact\nTunneling to contact: 1\n" + std::string("layer\nTunneling in layer: 1\n") +
                             "interface properties\nIntraband tunneling : 0\ninterface recombination\n"
                             "Tunneling to trap: 1\n" + kLayer + kTail;
    ASSERT_EQ(Read(body), 1);
    EXPECT_EQ(out_.conv.Tunnelcontact_allowed, 1);
    EXPECT_EQ(out_.conv.Tunnelintraband_allowed, 1);
    EXPECT_EQ(out_.conv.Tunneliface_allowed, 1);
    // A file that carries any switch keeps its own values.
    ASSERT_EQ(Read("convergence\nTunnelBtoB_allowed : 0\n" + body), 1);
    EXPECT_EQ(out_.conv.Tunnelcontact_allowed, 0);
    EXPECT_EQ(out_.conv.Tunnelintraband_allowed, 0);
    EXPECT_EQ(out_.conv.Tunneliface_allowed, 0);
}

TEST_F(ReaderTest, NumericalSettingsKeys) {
    ASSERT_EQ(Read("convergence\n"
                   "CLAMP_PSI :  3.00e-01 units kT\n"
                   "clamp_p :  2.00e-01 units kT\n"
                   "maxiter :   500\n"
                   "unknown key : 7\n"
                   "Mott-Schottky analysis epsilon of sheet # :  2\n"
                   "Mott-Schottky analysis epsilon of sheet side : -1\t(left side = -1; right side = +1)\n"
                   "Mott-Schottky analysis polynomial order edges:  2\t(1 or 2 as of december 2008)\n"
                   "left contact\nFi_m : 4.0\n" +  // does not end the numerical settings
                   kLayer + kTail),
              1);
    EXPECT_DOUBLE_EQ(out_.conv.clamp_psi, 0.3);
    EXPECT_DOUBLE_EQ(out_.conv.clamp_p, 0.2);
    EXPECT_EQ(out_.conv.maxiter, 500);
    EXPECT_EQ(out_.conv.subLoopMaxiter, (std::array<int, 4>{500, 500, 500, 500}));
    EXPECT_EQ(NW.sheet, 2);
    EXPECT_EQ(NW.sheetSide, -1);
    EXPECT_EQ(NW.polyOrderEdges, 2);
    EXPECT_EQ(out_.cellParas.leftContact.flatband, 1);
}

TEST_F(ReaderTest, OlderLayerForms) {
    ASSERT_EQ(Read(kHead +
                   "layer\n"
                   "v_th :\t2e5\n"                      // one number: a uniform value, into both velocities
                   "eg :\t9\n"                          // lower case: not the band gap
                   "Eg :\t1.5\t1.5\t0\t2\t1.5\t1.5\t0\n" // seven numbers: parameter 3 repeats parameter 2
                   "absorptionmodel : coefficients\n"
                   "A : 5e6\n"
                   "B : 100\n"
                   "Grading file: ignored.grd\n"        // before the composition line: ignored
                   "composition grading :\t0\t1\t0\t0\t0\t0\t1\t12\t1\tmy.grd\t[-]\n"
                   "Grading file: C:\\grading\\mine.grd\n"
                   "Grading file: second.grd\n"         // only once
                   + kTail),
              1);
    const LayerParameters& l = out_.cellParas.layer[0];
    EXPECT_EQ(l.material.v_th_n.valueA, 2e5);
    EXPECT_EQ(l.material.v_th_p.gradedOn, 2);
    EXPECT_EQ(l.material.Eg.par3, 2.0);
    EXPECT_EQ(l.material.Eg.gradedOn, 0);
    EXPECT_NEAR(l.material.absorption.profile.valueA, 1239.977 / 1.5, 1e-9);
    EXPECT_EQ(l.material.absorption.A_pureA, 5e6);
    EXPECT_EQ(l.material.absorption.A_pureB, 5e6);
    EXPECT_EQ(l.material.absorption.B_pureB, 100.0);
    EXPECT_EQ(l.composition.gradingFile, "C:\\grading\\mine.grd");
    EXPECT_EQ(l.compositionMode, 1);
}

TEST_F(ReaderTest, OlderAbsorptionFileAndContactHeaders) {
    ASSERT_EQ(Read("left contact\nFi_m : 4.9\n"
                   "layer\n"
                   "absorptionmodel : from file\n"
                   "absorptionfile : both.abs\n"
                   "absorption pure B material (y=1), model : coefficients A and B\n"
                   "A : 3e6\n"                          // the pure B material was chosen: ignored
                   "right contact\nSp : 4e4\n"        // does not end the layers: passed over
                   "spectrumfile : am15.spe\n"),
              1);
    const Absorption& a = out_.cellParas.layer[0].material.absorption;
    EXPECT_EQ(a.sourcePureA, 1);
    EXPECT_EQ(a.filePureA, "both.abs");
    EXPECT_EQ(a.A_pureA, 0.0);
    EXPECT_EQ(a.sourcePureB, 0);
    EXPECT_EQ(a.filePureB, "");
    EXPECT_EQ(a.A_pureB, 0.0);
    EXPECT_EQ(out_.cellParas.leftContact.Fi_m, 4.9);
    EXPECT_EQ(out_.cellParas.leftContact.flatband, 0);
    EXPECT_EQ(out_.cellParas.rightContact.Sp, 1e3);
}

TEST_F(ReaderTest, OlderDefectForms) {
    ASSERT_EQ(Read(kHead + kLayer +
                   "srhrecombination\n"
                   "type : acceptor\n"
                   "sigma_n_zero : 2e-20\n"
                   "profile : exponential\n"
                   "Lkar : 1e-7\n"
                   "Nleft : 1e21\n"
                   "Nright : 1e23\n"
                   "next\n"
                   "type : doubledonor ( 2 level(s) )\n"
                   "tailtype valenceband\n"
                   "Ecor : 0.05\n"
                   "ekar : 0.3\n"                        // lower case: ignored
                   "profile : homogenous\n"
                   "Nleft : 5e20\n"
                   "interface recombination\n"
                   "type : doubledonor\n"
                   "n : 3e14\n"                          // "N" in any case
                   "ET : 0.9\n"                          // "Et" in exact case only
                   "next\n" + kLayer + kTail),
              1);
    const LayerParameters& l = out_.cellParas.layer[0];
    ASSERT_EQ(l.srhteller, 2);
    const BulkRecombinationParameters& a = l.srh[0][0];
    EXPECT_EQ(a.aard, DEFLEVTYPE_0_MIN);
    EXPECT_EQ(a.sigma_n_zero, 2e-20);
    EXPECT_EQ(a.sigma_n, 2e-20);  // the older key is also read as the level's list
    EXPECT_EQ(a.Nt.law, 4);
    EXPECT_EQ(a.Nt.gradedOn, 1);
    EXPECT_DOUBLE_EQ(a.Nt.left, 1e21);
    EXPECT_DOUBLE_EQ(a.Nt.right, 1e23);
    EXPECT_DOUBLE_EQ(a.Nt.par1, 1e21);
    EXPECT_DOUBLE_EQ(a.Nt.par2, 1e-4);
    EXPECT_DOUBLE_EQ(a.Nt.par3, 1e-7);
    const BulkRecombinationParameters& b = l.srh[1][0];
    EXPECT_EQ(b.type, DEFECTTYPE_DOUBLEDONOR);
    EXPECT_EQ(b.numberOfLevels, 2);
    EXPECT_EQ(b.energy.distribution, ENERGYDISTR_VBTAIL);
    EXPECT_EQ(b.energy.Ecor, 0.05);
    EXPECT_EQ(b.energy.useCorrelationEnergy, 0);
    EXPECT_EQ(b.energy.Ekar, 0.1);
    // Homogenous with only Nleft: Nright follows; the total density divides by the ratio 1/Ekar.
    EXPECT_DOUBLE_EQ(b.Nright, 5e20);
    EXPECT_EQ(b.Nt.law, 0);
    EXPECT_EQ(b.Nt.gradedOn, 2);
    EXPECT_DOUBLE_EQ(b.Nt.valueA, 5e20 * 0.1);
    const InterfaceParameters& i = out_.cellParas.interface[0];
    ASSERT_EQ(i.numberOfDefects, 2);  // "next" before "layer" adds a defect with defaults
    EXPECT_EQ(i.ifdefect[0].type, DEFECTTYPE_DOUBLEDONOR);
    EXPECT_EQ(i.ifdefect[0].N, 3e14);
    EXPECT_EQ(i.ifdefect[0].energy.Et, 0.6);
    EXPECT_EQ(i.ifdefect[0].energy.energyReference, 7);  // no reference line: the old reference
    EXPECT_EQ(i.ifdefect[1].energy.energyReference, 7);
}

TEST_F(ReaderTest, MetastableHeaders) {
    ASSERT_EQ(Read(kHead + kLayer +
                   "Metastable properties: transition 7\n"   // out of range: transition 0
                   "DonorDefect :  1\n"
                   "initialacceptorconfiguration : 0.3\n"
                   "Metastable properties: transition 1\n"
                   "UserDefined Activation Energies : 1\t1\t0\t0\t0\t\n"
                   "Metastable properties: transition 0\n"   // the same transition again
                   "AcceptorDefect :  2\n" + kTail),
              1);
    const auto& m = out_.cellParas.layer[0].metadefect;
    EXPECT_EQ(m[0].allowmeta, 1);
    EXPECT_EQ(m[0].DonorDefect, 1);
    EXPECT_EQ(m[0].AcceptorDefect, 2);
    EXPECT_EQ(m[0].initialacceptorconfiguration, 0.5);
    EXPECT_EQ(m[1].allowmeta, 1);
    EXPECT_EQ(m[1].EactComputed, (std::array<std::int8_t, 5>{1, 1, 0, 0, 0}));
}

}  // namespace
