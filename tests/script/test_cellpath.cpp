// Set and get of device fields by argument path on a two-layer device, with the refusals of
// paths that do not exist.
#include <filesystem>
#include <sstream>

#include "script_fixture.h"
#include "model/globals.h"
#include "problemfile/sectionwords.h"

namespace {

class CellPathTest : public scripttest::ScriptTest {
protected:
    void SetUp() override
    {
        ScriptTest::SetUp();
        // Flat-band contacts would take their work functions from the layers after every set.
        zonnecel.leftContact.flatband = 0;
        zonnecel.rightContact.flatband = 0;
    }
    void set(const std::string& argument, const std::string& value)
    {
        ProcessSetCommand(argument, value, theScript, "set " + argument + " " + value);
    }
    double get(const std::string& argument)
    {
        theScript.value[0] = -12345.0;
        ProcessGetCommand(argument, "xvalue", theScript);
        return theScript.value[0];
    }
};

}  // namespace

TEST_F(CellPathTest, EveryNumericPathSetsAndGetsItsField)
{
    LayerParameters& l1 = zonnecel.layer[0];
    MaterialParameters& m = l1.material;
    ContactParameters& left = zonnecel.leftContact;
    ContactParameters& right = zonnecel.rightContact;
    InterfaceParameters& i1 = zonnecel.interface[0];
    struct Case {
        const char* path;
        double* field;
        double fraction = 0.0;   // for a fraction (0 to 1), the value set; else one of a running series
    };
    const Case cases[] = {
        {"contactleft.sn", &left.Sn},
        {"contactright.sp", &right.Sp},
        {"contactleft.work", &left.Fi_m},
        {"contactRight.WORK", &right.Fi_m},
        {"contactleft.tunneling.me", &left.relativeElectronMass},
        {"contactleft.tunneling.mh", &left.relativeHoleMass},
        {"contactright.optical.value", &right.filterValue, 0.375},
        {"layer1.thickness", &m.thickness},
        {"layer1.thicknessABC", &m.thickness},
        {"layer1.composition", &l1.composition.left, 0.75},
        {"layer1.Eg", &m.Eg.valueA},
        {"layer1.chi", &m.chi.valueA},
        {"layer1.epsilon", &m.eps.valueA},
        {"layer1.NC", &m.Nc.valueA},
        {"layer1.NV", &m.Nv.valueA},
        {"layer1.vthn", &m.v_th_n.valueA},
        {"layer1.vthp", &m.v_th_p.valueA},
        {"layer1.mun", &m.mu_n.valueA},
        {"layer1.mup", &m.mu_p.valueA},
        {"layer1.NAx", &m.Na.valueA},
        {"layer1.ND", &m.Nd.valueA},
        {"layer1.tunneling.me", &m.m_e.valueA},
        {"layer1.tunneling.mh", &m.m_h.valueA},
        {"layer1.radiative", &m.K_rad.valueA},
        {"layer1.Augern", &m.c_n_auger.valueA},
        {"layer1.Augerp", &m.c_p_auger.valueA},
        {"layer1.absorption.A", &m.absorption.A_pureA},
        {"layer1.absorption.B", &m.absorption.B_pureA},
        {"layer2.Eg", &zonnecel.layer[1].material.Eg.valueA},
        {"layer1.defect1.Et", &l1.srh[0][0].energy.Et},
        {"layer1.defect1.Echar", &l1.srh[0][0].energy.Ekar},
        {"layer1.defect1.capture.electron", &l1.srh[0][0].sigma_n},
        {"layer1.defect1.capture.hole", &l1.srh[0][0].sigma_p},
        {"layer1.defect2.Ntotal", &l1.srh[1][0].Nt.valueA},
        {"layer1.metadefect1.E_TR", &l1.metadefect[0].Eact_TR},
        {"layer1.metadefect1.E_EC", &l1.metadefect[0].Eact_EC},
        {"layer1.metadefect1.E_EE", &l1.metadefect[0].Eact_EE},
        {"layer1.metadefect1.E_HC", &l1.metadefect[0].Eact_HC},
        {"layer1.metadefect2.E_HE", &l1.metadefect[1].Eact_HE},
        {"layer1.metadefect1.Ntotal", &l1.metadefect[0].Ntotal.valueA},
        {"interface1.IBtunneling.me", &i1.relativeElectronMass},
        {"interface1.IBtunneling.mh", &i1.relativeHoleMass},
        {"interface1.IFdefect1.Echar", &i1.ifdefect[0].energy.Ekar},
        {"interface1.IFdefect1.capture.electron", &i1.ifdefect[0].sigma_nright},
        {"interface1.IFdefect1.capture.hole", &i1.ifdefect[0].sigma_pright},
        {"interface1.IFdefect1.Ntotal", &i1.ifdefect[0].Ntot},
        {"interface1.IFdefect3.Npeak", &i1.ifdefect[2].N},
        {"interface1.IFdefect1.tunneling.me", &i1.ifdefect[0].relativeElectronMass},
        {"interface1.IFdefect1.tunneling.mh", &i1.ifdefect[0].relativeHoleMass},
    };
    double running = 0.125;
    for (const Case& c : cases) {
        running += 0.5;
        const double v = c.fraction > 0.0 ? c.fraction : running;
        reports.clear();
        set(c.path, std::to_string(v) + " // comment");
        EXPECT_DOUBLE_EQ(*c.field, v) << c.path << "\n" << allReports();
        EXPECT_DOUBLE_EQ(get(c.path), v) << c.path << "\n" << allReports();
        EXPECT_TRUE(reports.empty()) << c.path << "\n" << allReports();
    }
    // Side effects: capture cross sections of interface defects are set towards both neighbours,
    // the filter value switches a wavelength-independent filter on, A makes the model the source.
    EXPECT_DOUBLE_EQ(i1.ifdefect[0].sigma_nleft, i1.ifdefect[0].sigma_nright);
    EXPECT_EQ(right.filterOn, 1);
    EXPECT_EQ(right.wavelengthIndependent, 1);
    EXPECT_EQ(m.absorption.sourcePureA, 0);
}

TEST_F(CellPathTest, IntegerPathsUseTheirKeywordOrTheirPresentValue)
{
    ContactParameters& left = zonnecel.leftContact;
    set("contactleft.flat.on", "");
    EXPECT_EQ(left.flatband, 1);
    set("contactleft.flat", "0");   // the preset is the present value: unchanged
    EXPECT_EQ(left.flatband, 1);
    EXPECT_DOUBLE_EQ(get("contactleft.flat"), 1.0);
    set("contactleft.flat.off", "");
    EXPECT_EQ(left.flatband, 0);
    set("contactleft.flat.first", "");
    EXPECT_EQ(left.recalculate, 0);
    set("contactleft.tunneling.on", "");
    EXPECT_EQ(left.tunnelingToContact, 1);
    const std::string filter = write("filter.ftr", "500 0.5\n600 0.5\n");
    set("contactleft.optical.file", filter + " // x");
    EXPECT_EQ(left.filterfile, filter);
    EXPECT_EQ(left.wavelengthIndependent, 0);
    set("contactleft.optical.refl", "");
    EXPECT_EQ(left.filterTransmission, 0);
    EXPECT_EQ(left.filterOn, 1);
    set("layer1.tunneling.on", "");
    EXPECT_EQ(zonnecel.layer[0].material.tunnelingInLayer, 1);
    set("interface1.IBtunneling.on", "");
    EXPECT_EQ(zonnecel.interface[0].intrabandTunneling, 1);
    set("interface1.IFdefect1.tunneling.on", "");
    EXPECT_EQ(zonnecel.interface[0].ifdefect[0].tunnelingToTrap, 1);
    set("layer1.metadefect1.allowmeta", "1.9");
    EXPECT_EQ(zonnecel.layer[0].metadefect[0].allowmeta, 1);
    EXPECT_DOUBLE_EQ(get("layer1.metadefect1.allowmeta"), 1.0);
    EXPECT_TRUE(reports.empty()) << allReports();
}

TEST_F(CellPathTest, DefectKeywordsApplyToEveryLevelInUse)
{
    LayerParameters& l = zonnecel.layer[0];
    const double untouched = l.srh[0][2].Nt.valueA;
    set("layer1.defect1.Npeak", "1e14");
    EXPECT_DOUBLE_EQ(l.srh[0][0].Nt.valueA, 1e14);
    EXPECT_DOUBLE_EQ(l.srh[0][1].Nt.valueA, 2e14);
    EXPECT_DOUBLE_EQ(l.srh[0][2].Nt.valueA, untouched);
    EXPECT_DOUBLE_EQ(get("layer1.defect1.Npeak"), 1e14);
    set("layer1.defect1.gauss", "");
    EXPECT_EQ(l.srh[0][0].energy.distribution, 2);
    EXPECT_EQ(l.srh[0][1].energy.distribution, 2);
    EXPECT_DOUBLE_EQ(get("layer1.defect1.energydistribution"), 2.0);
    set("layer1.defect1.belowEC", "");
    EXPECT_EQ(l.srh[0][1].energy.energyReference, 2);
    EXPECT_DOUBLE_EQ(get("layer1.defect1.referencelevel"), 2.0);
    set("layer1.defect1.singleacceptor", "");
    EXPECT_EQ(l.srh[0][1].type, 1);
    EXPECT_EQ(l.srh[0][1].aard, 3);
    EXPECT_DOUBLE_EQ(get("layer1.defect1.chargetype"), 1.0);
    // A double donor on a one-level defect: the first two level records get their level types,
    // the number of levels stays 1.
    set("layer1.defect2.doubledonor", "");
    EXPECT_EQ(l.srh[1][0].type, 4);
    EXPECT_EQ(l.srh[1][0].aard, 4);
    EXPECT_EQ(l.srh[1][1].aard, 5);
    EXPECT_EQ(l.srh[1][0].numberOfLevels, 1);
    // A uniform pure-B composition carries the density into the pure-B value as well.
    l.composition.law = 10;
    set("layer1.defect2.Ntotal", "3e15");
    EXPECT_DOUBLE_EQ(l.srh[1][0].Nt.valueB, 3e15);
    // A zero width has no peak-to-total ratio: refused, nothing changes.
    reports.clear();
    set("layer1.defect1.Echar", "0");
    EXPECT_FALSE(reports.empty());
}

TEST_F(CellPathTest, InterfaceDefectKeywords)
{
    InterfaceParameters& i = zonnecel.interface[0];
    i.ifdefect[1].energy.peakToTotal = 2.0;
    set("interface1.IFdefect2.Ntotal", "1e11");
    EXPECT_DOUBLE_EQ(i.ifdefect[1].Ntot, 1e11);
    EXPECT_DOUBLE_EQ(i.ifdefect[1].N, 2e11);
    EXPECT_NE(i.ifdefect[0].Ntot, 1e11);
    EXPECT_NE(i.ifdefect[2].Ntot, 1e11);
    set("interface1.IFdefect2.Npeak", "4e11");
    EXPECT_DOUBLE_EQ(i.ifdefect[1].Ntot, 2e11);
    set("interface1.IFdefect1.Et", "0.5");
    EXPECT_DOUBLE_EQ(i.ifdefect[0].energy.Et, 0.5);
    set("interface1.IFdefect1.aboveEiGap", "");
    EXPECT_EQ(i.ifdefect[0].energy.energyReference, 9);
    set("interface1.IFdefect1.singledonor", "");
    EXPECT_EQ(i.ifdefect[0].type, 2);
    set("interface1.IFdefect1.uniform", "");
    EXPECT_EQ(i.ifdefect[0].energy.distribution, 1);
    EXPECT_DOUBLE_EQ(get("interface1.IFdefect1.chargetype"), 2.0);
    EXPECT_DOUBLE_EQ(get("interface1.IFdefect1.referencelevel"), 9.0);
    EXPECT_TRUE(reports.empty()) << allReports();
}

TEST_F(CellPathTest, GradedQuantitiesAndFiles)
{
    Profile& eg = zonnecel.layer[0].material.Eg;
    eg.gradedOn = 1;
    set("layer1.Eg", "1.2");
    EXPECT_DOUBLE_EQ(eg.left, 1.2);
    eg.gradedOn = 0;
    const std::string grading = write("bandgap.grd", "0 1.1\n1 1.3\n");
    set("layer1.Eg.file", grading);
    EXPECT_EQ(eg.gradingFile, grading);
    EXPECT_EQ(eg.law, 12);
    theScript.filename.clear();
    ProcessGetCommand("layer1.Eg.file", "x", theScript);
    EXPECT_EQ(theScript.filename, grading);
    set("layer1.Eg", "1.1");
    EXPECT_EQ(eg.law, 0);
    EXPECT_DOUBLE_EQ(eg.valueA, 1.1);
}

// A grading file that is not there is named all the same and its profile falls back at once to the
// linear grading between its end values, reported, as a definition file naming it does. Any other file
// that is not there is refused: the command fails and the setting stays as it was.
TEST_F(CellPathTest, FilesThatAreNotThereAreRefusedOrFallBack)
{
    Profile& eg = zonnecel.layer[0].material.Eg;
    ContactParameters& left = zonnecel.leftContact;
    ContactParameters& right = zonnecel.rightContact;
    std::filesystem::create_directories(path("folder.grd"));
    const std::string emptyFile = write("empty.grd", "");
    for (const std::string& name : {path("missing.grd"), std::string(""), path("folder.grd"), emptyFile}) {
        eg.law = 0;
        eg.valueA = 1.1;
        eg.gradingFile.clear();
        reports.clear();
        set("layer1.Eg.file", name);
        EXPECT_EQ(eg.law, 1) << name << ": linear between the end values";
        EXPECT_DOUBLE_EQ(eg.valueA, 1.1) << name;
        EXPECT_EQ(eg.gradingFile, name) << name;
        EXPECT_EQ(reports.size(), 1u) << name << "\n" << allReports();
    }
    // A filter from a file switched on with no file, or given a file that is not there.
    right.filterOn = 0;
    right.wavelengthIndependent = 1;
    right.filterfile.clear();
    reports.clear();
    set("contactright.optical.file", path("missing.ftr"));
    EXPECT_EQ(right.filterOn, 0);
    EXPECT_EQ(right.wavelengthIndependent, 1);
    EXPECT_EQ(right.filterfile, "");
    EXPECT_EQ(reports.size(), 1u) << allReports();
    left.filterOn = 0;
    left.wavelengthIndependent = 0;
    left.filterfile.clear();
    reports.clear();
    set("contactleft.optical.on", "");
    EXPECT_EQ(left.filterOn, 0);
    EXPECT_EQ(reports.size(), 1u) << allReports();
    // Its kind is chosen before its value or file is given, and switches it on: a back reflector is its
    // kind and then its value, or its value and then its kind.
    for (const bool kindFirst : {true, false}) {
        SCOPED_TRACE(kindFirst ? "kind first" : "value first");
        left.filterOn = 0;
        left.filterTransmission = 1;
        left.wavelengthIndependent = 0;
        left.filterfile.clear();
        reports.clear();
        if (kindFirst) set("contactleft.optical.refl", "");
        set("contactleft.optical.value", "1");
        if (!kindFirst) set("contactleft.optical.refl", "");
        EXPECT_EQ(left.filterOn, 1);
        EXPECT_EQ(left.filterTransmission, 0);
        EXPECT_EQ(left.wavelengthIndependent, 1);
        EXPECT_EQ(left.filterValue, 1.0);
        EXPECT_TRUE(reports.empty()) << allReports();
    }
    set("contactleft.optical.trans", "");
    EXPECT_EQ(left.filterTransmission, 1);
    EXPECT_EQ(left.filterOn, 1);
    // A filter from its value needs no file.
    left.wavelengthIndependent = 1;
    reports.clear();
    set("contactleft.optical.on", "");
    EXPECT_EQ(left.filterOn, 1);
    EXPECT_TRUE(reports.empty()) << allReports();
}

// A name is taken whole as far as a definition file gives it back (39 characters of a layer name, 19 of an
// interface name, counted in characters, not bytes); a longer one is refused with a word, never cut.
TEST_F(CellPathTest, NamesAreKeptWholeOrRefusedAndRefreshTheEditCopy)
{
    const std::string mu = "\xC2\xB5";
    std::string wide39;
    for (int i = 0; i < 39; ++i) wide39 += mu;
    set("layer1.Name", wide39);
    EXPECT_EQ(zonnecel.layer[0].name, wide39);
    EXPECT_EQ(current_cell.layer[0].name, wide39);
    EXPECT_TRUE(reports.empty()) << allReports();
    for (const std::string& name : {std::string(80, 'n'), std::string("CdTe absorber, close-spaced sublimation, CdCl2"),
                                    wide39 + "n"}) {
        reports.clear();
        set("layer1.Name", name);
        EXPECT_EQ(zonnecel.layer[0].name, wide39) << name;
        EXPECT_TRUE(reported("a definition file gives back at most 39")) << name << allReports();
    }
    reports.clear();
    set("interface1.name", "CdTe absorber / CdS window");
    EXPECT_TRUE(reported("has 26 characters; a definition file gives back at most 19")) << allReports();
    EXPECT_NE(zonnecel.interface[0].interfacename, "CdTe absorber / CdS");
    set("interface1.name", "junction");
    EXPECT_EQ(zonnecel.interface[0].interfacename, "junction");
}

// A name the definition file would not give back, because it holds a word that ends a section there
// wherever it stands, is refused on every path that names something the file writes: the field and
// the switches a file name would turn stay as they were, and the report names the word.
TEST_F(CellPathTest, NamesHoldingASectionWordAreRefused)
{
    zonnecel.layer[0].name = "CdTe";
    zonnecel.interface[0].interfacename = "CdS / CdTe";
    ContactParameters& right = zonnecel.rightContact;
    Absorption& a = zonnecel.layer[0].material.absorption;
    struct Case {
        const char* path;
        std::string* field;
        int* flag;   // a switch the name would turn, or null
        DefSection section;   // where the file writes it
    };
    const Case cases[] = {
        {"layer1.name", &zonnecel.layer[0].name, nullptr, DefSection::Layer},
        {"interface1.name", &zonnecel.interface[0].interfacename, nullptr, DefSection::Interface},
        {"contactright.optical.file", &right.filterfile, &right.filterOn, DefSection::FrontContact},
        {"layer1.absorption.file", &a.filePureA, &a.sourcePureA, DefSection::Layer},
        {"layer1.Eg.file", &zonnecel.layer[0].material.Eg.gradingFile, &zonnecel.layer[0].material.Eg.law,
         DefSection::Layer},
    };
    for (const Case& c : cases)
        for (const char* word : EndsOf(c.section).inside) {
            if (word == nullptr) continue;
            const std::string before = *c.field;
            const int flag = c.flag ? *c.flag : 0;
            reports.clear();
            const std::string name = std::string("SnO2 ") + word + (c.flag ? " x.dat" : " layer");
            set(c.path, name);
            EXPECT_EQ(*c.field, before) << c.path << " " << word;
            if (c.flag) {
                EXPECT_EQ(*c.flag, flag) << c.path << " " << word;
            }
            EXPECT_TRUE(reported(std::string("holds \"") + word + "\"")) << c.path << " " << word << allReports();
        }
    // A name that only resembles one is taken, and so is a word of another section.
    reports.clear();
    for (const char* name : {"SnO2 front-contact layer", "working point layer", "CdS window", "i-ZnO"}) {
        set("layer1.name", name);
        EXPECT_EQ(zonnecel.layer[0].name, name);
    }
    for (const char* name : {"srh recombination", "x srhrecombination"}) {
        set("interface1.name", name);
        EXPECT_EQ(zonnecel.interface[0].interfacename, name);
    }
    EXPECT_TRUE(reports.empty()) << allReports();
}

// A grading file named on its profile line ends there at the first tab or "[": such a name, though the
// file is there, is refused with a word rather than written to load as another file.
TEST_F(CellPathTest, AGradingFileNameThatItsLineCannotGiveBackIsRefused)
{
    MaterialParameters& m = zonnecel.layer[0].material;
    for (const char* name : {"Na [1].grd", "Na[1].grd", "[Na].grd", "Na\t1.grd"}) {
        const std::string file = write(name, "0 1e20\n1 1e21\n");
        const std::string before = m.Na.gradingFile;
        const int law = m.Na.law;
        reports.clear();
        set("layer1.Na.file", file);
        EXPECT_EQ(m.Na.gradingFile, before) << name;
        EXPECT_EQ(m.Na.law, law) << name;
        EXPECT_TRUE(reported("where the reader of its line ends the name")) << name << allReports();
    }
    reports.clear();
    const std::string plain = write("Na (1).grd", "0 1e20\n1 1e21\n");
    set("layer1.Na.file", plain);
    EXPECT_EQ(m.Na.gradingFile, plain);
    EXPECT_EQ(m.Na.law, 12);
}

TEST_F(CellPathTest, PathsThatDoNotExistAreRefused)
{
    struct Case {
        const char* command;
        const char* path;
        const char* detail;
    };
    const Case cases[] = {
        {"set", "layer3.Eg", "Layer number 3 should be positive and < 3"},
        {"set", "layer0.Eg", "Layer number 0 should be positive and < 3"},
        {"get", "layer.Eg", "Layer number -1 should be positive and < 3"},
        {"set", "contactx.work", "contact side not recognisedcontactx"},
        {"set", "contactleft.flat.maybe", "Argument not recognised: maybe"},
        {"set", "contactleft.color", "Argument not recognisedcolor."},
        {"get", "layer1.defect1.singlelevel", "Argument not recognised: singlelevel"},
        {"set", "layer1.defect1.chargetype", "Argument not recognised: chargetype"},
        {"set", "layer1.defect3.Et", "Defect number 3 out of range (should be >0 and <= 2)"},
        {"get", "layer2.defect1.Et", "Defect number 1 out of range (should be >0 and <= 0)"},
        {"set", "layer1.metadefect3.E_TR", "metadefect number 3 out of range"},
        {"get", "interface1.IFdefect1.Et", "Argument not recognised: Et"},
        {"get", "interface1.IFdefect1.neutral", "Argument not recognised: neutral"},
        {"set", "interface1.IFdefect4.Et", "IF defect number 4 out of range (should be >0 and <= 3)"},
        {"set", "interface2.name", "Interface number 2 should be positive and < 2"},
        {"set", "interface1.IFdefect1.tunneling.x", "Argument not recognised: x"},
        {"set", "interface1.color", "Argument not recognised: color."},
        {"set", "layer2.color", "Argument not recognised: color"},
        {"set", "layer1.tunneling.x", "Argument not recognised: x"},
        {"set", "layer1.absorption.C", "Argument not recognisedC"},
    };
    const CellParameters before = zonnecel;
    for (const Case& c : cases) {
        reports.clear();
        if (std::string(c.command) == "set") set(c.path, "0.7");
        else get(c.path);
        EXPECT_TRUE(reported(c.detail)) << c.path << "\n" << allReports();
    }
    EXPECT_DOUBLE_EQ(zonnecel.layer[0].material.Eg.valueA, before.layer[0].material.Eg.valueA);
    EXPECT_DOUBLE_EQ(zonnecel.interface[0].ifdefect[0].energy.Et, before.interface[0].ifdefect[0].energy.Et);
    // With one layer there is no interface.
    zonnecel.numberOfLayers = 1;
    reports.clear();
    set("interface1.name", "x");
    EXPECT_TRUE(reported("Interface number 1 should be positive and < 1"));
}

// A set path with parts past those its setting takes sets that setting and says what it passed
// over (the run ends with 1); a get of it returns the setting's value and says the same; a graded
// quantity's "file" and "uniform", written whole, are parts it takes, and one that only begins with
// either is passed over as any other.
TEST_F(CellPathTest, PartsPastASettingArePassedOverWithAReport)
{
    struct Case {
        const char* path;
        double value;
        const char* read;     // the path a get reads it by
        const char* passed;   // "" none
    };
    const Case cases[] = {
        {"layer1.Eg.foo", 2.5, "layer1.Eg", "foo"},
        {"layer1.NA.uniform", 5e14, "layer1.NA", ""},
        {"layer1.NA.uniform.x", 6e14, "layer1.NA", "x"},
        {"layer1.NA.uniformx", 7e14, "layer1.NA", "uniformx"},
        {"layer1.NA.unif", 8e14, "layer1.NA", "unif"},
        {"layer1.NA.UNIFORM", 9e14, "layer1.NA", ""},
        {"layer1.thickness.foo.bar", 1.5, "layer1.thickness", "foo.bar"},
        {"contactleft.work.foo", 4.9, "contactleft.work", "foo"},
        {"layer1.defect1.capture.electron.foo", 2e-15, "layer1.defect1.capture.electron", "foo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        reports.clear();
        ResetWorstOutcome();
        std::ostringstream value;
        value << c.value;
        set(c.path, value.str());
        EXPECT_DOUBLE_EQ(get(c.read), c.value);
        const std::string path = c.path;
        const std::string named = path.substr(0, path.size() - std::string(c.passed).size() - 1);
        if (*c.passed) {
            EXPECT_TRUE(reported(std::string("Argument: ") + c.passed + " follows the path of a setting (" + named +
                                 ") and is passed over"))
                << allReports();
            EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
        } else {
            EXPECT_TRUE(reports.empty()) << allReports();
            EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS);
        }
    }
    for (const char* path : {"layer1.Eg.foo", "layer1.Eg.uniformx"}) {
        SCOPED_TRACE(path);
        reports.clear();
        ResetWorstOutcome();
        EXPECT_DOUBLE_EQ(get(path), 2.5);
        EXPECT_TRUE(reported("follows the path of a setting (layer1.Eg) and is passed over")) << allReports();
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
    }
}

// A value refused by its quantity's range leaves the switches it would have turned as they were:
// the filter stays off and the absorption keeps its source.
TEST_F(CellPathTest, RefusedValueTurnsNoSwitch)
{
    struct Case {
        const char* path;
        const char* value;
        int* flag;
    };
    ContactParameters& right = zonnecel.rightContact;
    Absorption& a = zonnecel.layer[0].material.absorption;
    const Case cases[] = {
        {"contactright.optical.value", "1.5", &right.filterOn},
        {"contactright.optical.value", "-0.1", &right.wavelengthIndependent},
        {"layer1.absorption.A", "-1", &a.sourcePureA},
        {"layer1.absorption.B", "1e999", &a.sourcePureA},
    };
    for (const Case& c : cases) {
        right.filterOn = 0;
        right.wavelengthIndependent = 0;
        a.sourcePureA = 1;
        const int before = *c.flag;
        reports.clear();
        set(c.path, c.value);
        EXPECT_FALSE(reports.empty()) << c.path << " " << c.value;
        EXPECT_EQ(*c.flag, before) << c.path << " " << c.value;
    }
    // Taken, the same value turns them.
    set("contactright.optical.value", "0.5");
    set("layer1.absorption.A", "2");
    EXPECT_EQ(right.filterOn, 1);
    EXPECT_EQ(right.wavelengthIndependent, 1);
    EXPECT_EQ(a.sourcePureA, 0);
}
