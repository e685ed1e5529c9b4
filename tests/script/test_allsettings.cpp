// The all-settings container and the general settings: every section written and read back to the
// same settings, sections applied in file order, and the readers' tolerance of what stands around
// their keys.
#include "../common/added_quantity_row.h"
#include "../common/workpoint_entry.h"
#include <array>
#include <set>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <utility>
#include <string>

#include "app/sweep_record.h"
#include "batch/batchfiles.h"
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "fitting/curvefitter.h"
#include "fitting/fitting.h"
#include "fitting/scf.h"
#include "model/batchrecords.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "panel_ids.h"
#include "script_fixture.h"

using scripttest::ScriptTest;

namespace {

double Numerical(int control)
{
    double d = 0.0;
    if (GetCtrlVal(PanelHandle(PanelId::numerical), control, &d) < 0) {
        int i = 0;
        GetCtrlVal(PanelHandle(PanelId::numerical), control, &i);
        d = i;
    }
    return d;
}

void SetNumerical(int control, double v)
{
    if (SetCtrlVal(PanelHandle(PanelId::numerical), control, v) == UIE_WrongDataType)
        SetCtrlVal(PanelHandle(PanelId::numerical), control, static_cast<int>(std::lround(v)));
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
        if (line.rfind("> ", 0) != 0) out += line + "\n";
        line.clear();
    }
    return out;
}

class AllSettingsTest : public ScriptTest {
protected:
    std::string saveAll(const std::string& name)
    {
        const std::string file = path("def/" + name);
        const int f = OpenFile(file, FileAccess::Write);
        EXPECT_GT(f, 0);
        SaveAllVORNASettingsInFile(f, 0);
        EXPECT_EQ(CloseFile(f), 0);
        return read(file);
    }
    void setGeneral(double error, double list, double vmax, double vstep, double levels, double tail, double gauss)
    {
        SetNumerical(PANEL_NUMERICAL_ERRORHANDLING, error);
        SetNumerical(PANEL_NUMERICAL_ACTIONLIST, list);
        SetNumerical(PANEL_NUMERICAL_RECORDVMAX, vmax);
        SetNumerical(PANEL_NUMERICAL_RECORDVSTEP, vstep);
        SetNumerical(PANEL_NUMERICAL_DISCRETISATIONS, levels);
        SetNumerical(PANEL_NUMERICAL_WIDTHTAIL, tail);
        SetNumerical(PANEL_NUMERICAL_WIDTHGAUSS, gauss);
        // The two modes live in the reporter's and the result lists' records, as their controls'
        // callbacks leave them.
        ErrorMessageMode = static_cast<int>(error);
        ActionListMode = static_cast<int>(list);
        // The numerical record holds these five; the panel shows them.
        ConvergenceParameters& c = parameterset1.conv;
        c.recordVoltageMax = vmax;
        c.recordVoltageStep = vstep;
        c.defectdiscretisations = static_cast<int>(levels);
        c.widthtail = tail;
        c.widthgauss = gauss;
    }
};

}  // namespace

TEST_F(AllSettingsTest, EverySectionIsWrittenAndReadBackToTheSameSettings)
{
    const std::string spectrum = write("spectrum/sun.spe", "x\n");
    ChooseSpectrum(false, spectrum);
    ChooseSpectrum(true, spectrum);
    zonnecel.layer[0].material.thickness *= 1.7;
    parameterset1.cellParas = zonnecel;
    // A device as the definition reader leaves it (what it completes on reading is then in place).
    saveAll("zero.vorna");
    std::string p = "zero.vorna";
    SetAllVORNASettingsFromFile(p);
    ASSERT_TRUE(reports.empty()) << allReports();

    EnterWorkPointValue(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 321.5);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 0.65);
    setGeneral(1, 2, 1.25, 0.005, 9, 5.5, 4.25);
    parameterset1.conv.defectdiscretisations = 9;
    parameterset1.conv.widthtail = 5.5;
    parameterset1.conv.widthgauss = 4.25;
    const std::string first = saveAll("first.vorna");
    // A container without its comment header begins with an empty line and the first marker.
    EXPECT_EQ(first.rfind("\n>> begin of problem definition file\n\n", 0), 0u) << first.substr(0, 200);
    for (const char* marker :
         {">> end of problem definition file", ">> begin of action list file", ">> end of action list file",
          ">> begin of batch settings file", ">> end of batch settings file", ">> begin of recorder settings file",
          ">> end of recorder settings file", ">> begin of curve fitting settings file",
          ">> end of curve fitting settings file", ">> begin of general VORNA settings file",
          ">> end of general VORNA settings file"})
        EXPECT_NE(first.find(std::string("\n") + marker + "\n"), std::string::npos) << marker;
    EXPECT_NE(first.find("\n\n>> end of problem definition file\n\n\n>> begin of action list file\n\n"),
              std::string::npos);
    EXPECT_NE(first.find("width of gaussian energy distribution (multiple of Echar) :   4.2500 (a defect band is "
                         "discretised into  separate single levels)\n"),
              std::string::npos);

    // Everything changed, then read back.
    zonnecel.layer[0].material.thickness *= 3.0;
    parameterset1.cellParas = zonnecel;
    EnterWorkPointValue(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 250.0);
    SimulateCommit(PanelHandle(PanelId::actie), PANEL_ACTIE_IV_STOP, 0.1);
    setGeneral(0, 0, 2, 0.02, 7, 7, 6);
    ErrorMessageMode = 0;
    p = "first.vorna";
    EXPECT_EQ(SetAllVORNASettingsFromFile(p), 0);
    EXPECT_EQ(p, path("def/first.vorna"));
    EXPECT_EQ(wp.problemname, p);
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_EQ(ErrorMessageMode, 1);
    EXPECT_EQ(ActionListMode, 2);
    EXPECT_EQ(parameterset1.conv.defectdiscretisations, 9);
    EXPECT_DOUBLE_EQ(parameterset1.conv.widthtail, 5.5);
    EXPECT_DOUBLE_EQ(parameterset1.conv.widthgauss, 4.25);
    EXPECT_DOUBLE_EQ(Numerical(PANEL_NUMERICAL_RECORDVMAX), 1.25);
    EXPECT_DOUBLE_EQ(Numerical(PANEL_NUMERICAL_RECORDVSTEP), 0.005);
    EXPECT_DOUBLE_EQ(parameterset1.conv.recordVoltageMax, 1.25);
    EXPECT_DOUBLE_EQ(parameterset1.conv.recordVoltageStep, 0.005);
    // The same settings write the same file.
    EXPECT_EQ(WithoutComments(saveAll("second.vorna")), WithoutComments(first));
    ErrorMessageMode = 0;
}

// What a script sets is what "save setting.allvorna" writes, whatever the panels show: the modes come
// from the records the script's `set` writes (and the file read back sets the same modes), the
// spectrum and generation files from the working point.
TEST_F(AllSettingsTest, WhatAScriptSetsIsWhatSaveAllWrites)
{
    const struct {
        const char* error;
        const char* list;
        int errorMode, listMode;
    } cases[] = {
        {"appendtofile", "fillzeros", 1, 1},
        {"overwritefile", "fillwhite", 2, 2},
        {"toscreen", "truncate", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // The panel shows other modes than the script sets.
        SetNumerical(PANEL_NUMERICAL_ERRORHANDLING, (c.errorMode + 1) % 3);
        SetNumerical(PANEL_NUMERICAL_ACTIONLIST, (c.listMode + 2) % 3);
        run(std::string("set errorhandling.") + c.error + "\nset errorhandling.outputlist." + c.list +
            "\nsave setting.allvorna modes.vorna\n");
        const std::string text = read(path("def/modes.vorna"));
        EXPECT_NE(text.find(Fmt("\nhandling of error messages : %i[w2] ;", c.errorMode)), std::string::npos);
        EXPECT_NE(text.find(Fmt("\noutput list after a convergence error : %i[w2] ;", c.listMode)), std::string::npos);

        ErrorMessageMode = (c.errorMode + 1) % 3;
        ActionListMode = (c.listMode + 1) % 3;
        std::string p = "modes.vorna";
        EXPECT_EQ(SetAllVORNASettingsFromFile(p), 0);
        EXPECT_EQ(ErrorMessageMode, c.errorMode);
        EXPECT_EQ(ActionListMode, c.listMode);
        ErrorMessageMode = 0;
        EXPECT_TRUE(reports.empty()) << allReports();
    }

    // The files named are the working points', whatever their boxes were last given.
    const std::string sun = write("spectrum/sun.spe", "400 1\n800 1\n");
    const std::string gen = write("generation/g.gen", "0 1e27\n2 1e27\n");
    run("action spectrumfile " + sun + "\nload generation " + gen + "\nsave setting.allvorna files.vorna\n");
    ASSERT_EQ(wp.generationFile, gen) << allReports();
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SPECTRUMFILE, "elsewhere.spe");
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENERATIONFILE, "elsewhere.gen");
    const std::string text = saveAll("files2.vorna");
    EXPECT_NE(text.find("\nspectrum file :sun.spe\n"), std::string::npos);
    EXPECT_NE(text.find("\ngeneration file :g.gen\n"), std::string::npos);
    EXPECT_EQ(WithoutComments(text), WithoutComments(read(path("def/files.vorna"))));
}

TEST_F(AllSettingsTest, SectionsAreAppliedInFileOrderAndOnlyThoseThere)
{
    setGeneral(0, 0, 2, 0.02, 7, 7, 6);
    EnterWorkPointValue(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, 300.0);
    const std::string general = ">> begin of general VORNA settings file\n\nnumber of energy levels in a distribution : 4\n"
                                ">> end of general VORNA settings file\n";
    write("def/part.vorna",
          "some text before\n"
          ">> BEGIN OF GENERAL VORNA SETTINGS FILE\n"
          "  this line mentions   Width of Gaussian Energy Distribution (multiple of Echar) :  3.5 in passing\n"
          "handling of error messages : 0 and number of energy levels in a distribution : 11\n"
          ">> end of general VORNA settings file\n"
          "  >> begin of general VORNA settings file\nnumber of energy levels in a distribution : 99\n" +
              general);
    std::string p = "part.vorna";
    SetAllVORNASettingsFromFile(p);
    // The second section wins; the indented marker is no marker; the key is found anywhere in a line.
    EXPECT_EQ(parameterset1.conv.defectdiscretisations, 4);
    EXPECT_DOUBLE_EQ(parameterset1.conv.widthgauss, 3.5);
    EXPECT_DOUBLE_EQ(Numerical(PANEL_NUMERICAL_DISCRETISATIONS), 4);
    // A line with two keys is the error-message line.
    EXPECT_EQ(ErrorMessageMode, 0);
    // No other section was there: the working point is as it was.
    double t = 0;
    GetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_TEMPERATURE, &t);
    EXPECT_DOUBLE_EQ(t, 300.0);

    // A key without a number keeps its setting and says so.
    reports.clear();
    write("def/bad.vorna", ">> begin of general VORNA settings file\nnumber of energy levels in a distribution : x\n"
                           ">> end of general VORNA settings file\n");
    p = "bad.vorna";
    SetAllVORNASettingsFromFile(p);
    EXPECT_EQ(parameterset1.conv.defectdiscretisations, 4);
    EXPECT_TRUE(reported("keeps its value")) << allReports();

    // A count of levels the calculation cannot use is refused the same way: 0 would drop the
    // defect bands, a count beyond the range would be refused when the file is read back.
    for (const char* count : {"0", "101", "6000000", "-3"}) {
        reports.clear();
        write("def/range.vorna", std::string(">> begin of general VORNA settings file\n"
                                             "number of energy levels in a distribution : ") + count +
                                     "\n>> end of general VORNA settings file\n");
        p = "range.vorna";
        SetAllVORNASettingsFromFile(p);
        EXPECT_EQ(parameterset1.conv.defectdiscretisations, 4) << count;
        EXPECT_DOUBLE_EQ(Numerical(PANEL_NUMERICAL_DISCRETISATIONS), 4) << count;
        EXPECT_TRUE(reported("keeps its value")) << count << ": " << allReports();
    }

    // A missing container changes nothing and reports nothing.
    reports.clear();
    p = "nosuch.vorna";
    EXPECT_LT(SetAllVORNASettingsFromFile(p), 0);
    EXPECT_TRUE(reports.empty()) << allReports();
}

// A section that runs to the end of the file, without its end marker, is still read by its reader,
// as far as it goes: what it holds is set, and the cut is said.
TEST_F(AllSettingsTest, ASectionWithoutItsEndMarkerIsReadAsFarAsItGoes)
{
    zonnecel.layer[1].material.thickness = 2.5;
    parameterset1.cellParas = zonnecel;
    parameterset1.conv.widthgauss = 4.25;
    const std::string all = saveAll("all.vorna");
    const auto upTo = [&](const std::string& marker) { return all.substr(0, all.find(marker)); };
    const auto section = [&](const std::string& begin, const std::string& end) {
        const std::size_t from = all.find(begin);
        return all.substr(from, all.find(end) + end.size() + 1 - from);
    };
    const std::string definition = all.substr(all.find(">> begin of problem definition file"));
    const std::string general = section(">> begin of general VORNA settings file", ">> end of general VORNA settings file");
    const std::string action = section(">> begin of action list file", ">> end of action list file");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"the definition section alone", upTo(">> end of problem definition file")},
        {"the definition section after the others",
         general + action + definition.substr(0, definition.find(">> end of problem definition file"))},
        {"the general section last", upTo(">> end of general VORNA settings file")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("def/cut.vorna", c.text);
        parameterset1.cellParas.layer[1].material.thickness = 1.0;
        zonnecel.layer[1].material.thickness = 1.0;
        parameterset1.conv.widthgauss = 3.0;
        reports.clear();
        ResetWorstOutcome();
        std::string p = "cut.vorna";
        SetAllVORNASettingsFromFile(p);
        EXPECT_DOUBLE_EQ(parameterset1.cellParas.layer[1].material.thickness, 2.5e-6);
        EXPECT_EQ(reports.size(), 1u) << allReports();
        EXPECT_TRUE(reported("the file is incomplete (cut short)")) << allReports();
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
        if (std::string(c.what) == "the general section last") EXPECT_EQ(parameterset1.conv.widthgauss, 4.25);
    }

    // A definition section that ends right after its "working point" line, at the end of the file:
    // the device is loaded, and each of the two readers says the file was cut short, naming the user's
    // file and its last line.
    const std::string wpCut = upTo("illuminated from");
    write("def/cut.vorna", wpCut);
    parameterset1.cellParas.layer[1].material.thickness = 1.0;
    zonnecel.layer[1].material.thickness = 1.0;
    reports.clear();
    std::string p = "cut.vorna";
    SetAllVORNASettingsFromFile(p);
    EXPECT_DOUBLE_EQ(parameterset1.cellParas.layer[1].material.thickness, 2.5e-6);
    EXPECT_TRUE(reported("the file is incomplete (cut short)")) << allReports();
    const int lastLine = static_cast<int>(std::count(wpCut.begin(), wpCut.end(), '\n'));
    EXPECT_TRUE(reported("The def-file is empty or incomplete.\nFile: " + path("def/cut.vorna") + ", line " +
                         std::to_string(lastLine)))
        << allReports();
}

// A value refused inside a section is reported against the user's all-settings file and the line of
// it that holds the value, never against the section's passing copy.
TEST_F(AllSettingsTest, ARefusalInsideASectionNamesTheUsersFileAndLine)
{
    parameterset1.cellParas = zonnecel;
    parameterset1.conv.defectdiscretisations = 9;
    const std::string all = saveAll("all.vorna");
    const struct {
        const char* what;
        std::string from, to;
    } cases[] = {
        {"a layer thickness below 0", "d : ", "d : -"},
        {"a number of energy levels below 2", "number of energy levels in a distribution :  9",
         "number of energy levels in a distribution :  1"},
        {"a temperature below 0 K", "\nTemperature :", "\nTemperature : -5 K, not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t at = all.find(c.from);
        ASSERT_NE(at, std::string::npos) << all;
        const std::string text = all.substr(0, at) + c.to + all.substr(at + c.from.size());
        const std::size_t start = text.find_first_not_of('\n', at);
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(start), '\n'));
        write("def/refused.vorna", text);
        reports.clear();
        std::string p = "refused.vorna";
        SetAllVORNASettingsFromFile(p);
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(reported(path("def/refused.vorna") + ", line " + std::to_string(line))) << allReports();
        EXPECT_FALSE(reported("temporary")) << allReports();
    }
}

// The batch, recorder and curve-fitting sections carry their settings through the container: what is
// read back writes the same sections again, and each subsystem holds what it held before.
TEST_F(AllSettingsTest, BatchRecorderAndFitSectionsComeBackAsTheyWere)
{
    InstallBatchServices();
    InstallFittingHooks();
    write("bdf/rows.sbf",
          "Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : NA\nLabel 3 : nihil\nLabel 4 : nihil\n"
          "logarithmic variation : 1\nstartvalue : 1e14\nstopvalue : 1e16\nnumber of steps : 3\n");
    std::string rows = "rows.sbf";
    SetBatchFromFile(rows);
    write("bdf/items.srf",
          "Recorder parameter 0 :\nrecorder type :cell characterisctics\nrecorder property :open circuit voltage\n"
          "Recorder parameter 1 :\nrecorder type :cell definition\nrecorder property :defect density\n"
          "recorder layer : 24\nrecorder defect : 1\n"
          "Recorder parameter 2 :\nrecorder type :ac functions\nrecorder property :total ac current\n"
          "recorder ac property :imaginary part of ac property\n");
    std::string items = "items.srf";
    SetRecordFromFile(items);
    InitialiseCurveFitterDefaults(theCurveFitter);
    theCurveFitter.maxSteps = 7;
    theCurveFitter.maxStepSize = 0.05;
    theCurveFitter.chiSquareCriterion = 1e-9;
    ASSERT_EQ(theBatch.nbp, 1) << allReports();
    ASSERT_EQ(theRecorder.nrp, 3) << allReports();
    const std::string spectrum = write("spectrum/sun.spe", "x\n");
    ChooseSpectrum(false, spectrum);
    ChooseSpectrum(true, spectrum);
    // The fit's parameter rows follow the batch rows when its settings are read: one pass through the
    // container brings every subsystem to the settings it then keeps.
    saveAll("settle.vorna");
    std::string p = "settle.vorna";
    SetAllVORNASettingsFromFile(p);
    ASSERT_TRUE(reports.empty()) << allReports();
    ASSERT_EQ(theCurveFitter.numberOfParameters, 1);

    const Batch batch = theBatch;
    const Recorder recorder = theRecorder;
    const std::string fit = CurveFittingSettingsText(theCurveFitter);
    const std::string first = saveAll("sections.vorna");
    for (const char* expected : {"Label 2 : NA\n", "recorder property :defect density\n",
                                 "recorder ac property :imaginary part of ac property\n",
                                 "Max number of steps whilst curve fitting :    7\n", "\nlabel 2 : NA\n"})
        EXPECT_NE(first.find(expected), std::string::npos) << expected;

    InitialiseBatch(theBatch);
    theRecorder = Recorder{};
    InitialiseCurveFitterDefaults(theCurveFitter);
    p = "sections.vorna";
    SetAllVORNASettingsFromFile(p);
    EXPECT_TRUE(reports.empty()) << allReports();
    ASSERT_EQ(theBatch.nbp, 1);
    const BatchParameter &was = batch.bp[0], &is = theBatch.bp[0];
    EXPECT_EQ((std::array<int, 4>{is.label1, is.label2, is.label3, is.label4}),
              (std::array<int, 4>{was.label1, was.label2, was.label3, was.label4}));
    EXPECT_DOUBLE_EQ(is.startvalue, 1e14);
    EXPECT_DOUBLE_EQ(is.stopvalue, 1e16);
    EXPECT_EQ(is.logarithmic, 1);
    EXPECT_EQ(is.numberOfSteps, 3);
    ASSERT_EQ(theRecorder.nrp, recorder.nrp);
    for (int i = 0; i < recorder.nrp; ++i) EXPECT_EQ(theRecorder.rp[i], recorder.rp[i]) << i;
    EXPECT_EQ(theCurveFitter.maxSteps, 7);
    EXPECT_DOUBLE_EQ(theCurveFitter.maxStepSize, 0.05);
    EXPECT_DOUBLE_EQ(theCurveFitter.chiSquareCriterion, 1e-9);
    EXPECT_EQ(CurveFittingSettingsText(theCurveFitter), fit);
    EXPECT_EQ(WithoutComments(saveAll("again.vorna")), WithoutComments(first));
}

// A batch and a fit over a quantity added as a row: both sections of the container name its key by
// the row's keyword, and read back what they held.
TEST_F(AllSettingsTest, BatchAndFitOverAnAddedQuantityRowComeBack)
{
    const AddedQuantityRow added(added_row::Row());
    InstallBatchServices();
    InstallFittingHooks();
    write("bdf/added.sbf", std::string("Batch parameter 0 :\nLabel 1 : layer 1\nLabel 2 : ") + added_row::kKeyword +
                               "\nLabel 3 : nihil\nLabel 4 : nihil\nstartvalue : 4.0\nstopvalue : 4.5\n"
                               "number of steps : 3\n");
    std::string p = "added.sbf";
    SetBatchFromFile(p);
    ASSERT_EQ(theBatch.nbp, 1) << allReports();
    ASSERT_EQ(theBatch.bp[0].label2, added_row::kBatchCode);
    InitialiseCurveFitterDefaults(theCurveFitter);
    saveAll("settle.vorna");
    p = "settle.vorna";
    SetAllVORNASettingsFromFile(p);
    ASSERT_TRUE(reports.empty()) << allReports();
    ASSERT_EQ(theCurveFitter.numberOfParameters, 1);

    const std::string first = saveAll("added.vorna");
    for (const std::string& expected : {std::string("Label 2 : ") + added_row::kKeyword + "\n",
                                        std::string("\nlabel 2 : ") + added_row::kKeyword + "\n"})
        EXPECT_NE(first.find(expected), std::string::npos) << expected;
    InitialiseBatch(theBatch);
    InitialiseCurveFitterDefaults(theCurveFitter);
    p = "added.vorna";
    SetAllVORNASettingsFromFile(p);
    EXPECT_TRUE(reports.empty()) << allReports();
    ASSERT_EQ(theBatch.nbp, 1);
    const BatchParameter& is = theBatch.bp[0];
    EXPECT_EQ((std::array<int, 4>{is.label1, is.label2, is.label3, is.label4}),
              (std::array<int, 4>{BP1_LAYER1, added_row::kBatchCode, BP_NONE, BP_NONE}));
    EXPECT_DOUBLE_EQ(is.startvalue, 4.0);
    EXPECT_DOUBLE_EQ(is.stopvalue, 4.5);
    EXPECT_EQ(is.numberOfSteps, 3);
    EXPECT_EQ(theCurveFitter.numberOfParameters, 1);
    EXPECT_EQ(WithoutComments(saveAll("again.vorna")), WithoutComments(first));
}

// A run killed during a load leaves its private section copies behind; the next load removes them,
// and leaves every other file of the folders alone. A copy is never left by a load that ends.
TEST_F(AllSettingsTest, CopiesLeftByAKilledLoadAreRemovedByTheNext)
{
    saveAll("all.vorna");
    const std::vector<std::string> left = {"def/temporary definition file ~0123456789ab.def",
                                           "def/temporary action list file ~fedcba987654.act",
                                           "bdf/temporary batch settings file ~00000000000a.sbf"};
    const std::vector<std::string> kept = {"def/temporary definition file.def", "def/temporary definition file 77-1.def",
                                           "def/temporary definition file ~0123456789ab.act", "def/cell.def"};
    for (const std::string& n : left) write(n, "left by a killed run\n");
    for (const std::string& n : kept) write(n, "a file of the user\n");
    std::set<std::string> before;
    for (const char* folder : {"def", "bdf"})
        for (const auto& e : std::filesystem::directory_iterator(path(folder))) before.insert(e.path().string());
    std::string p = "all.vorna";
    EXPECT_EQ(SetAllVORNASettingsFromFile(p), 0);
    EXPECT_FALSE(reported("could not be copied")) << allReports();
    std::set<std::string> after;
    for (const char* folder : {"def", "bdf"})
        for (const auto& e : std::filesystem::directory_iterator(path(folder))) after.insert(e.path().string());
    for (const std::string& n : left) before.erase(path(n));
    EXPECT_EQ(after, before);
    for (const std::string& n : kept) EXPECT_TRUE(std::filesystem::exists(path(n))) << n;
}

// No line of any section may be longer than its own reader takes (1023 characters for a definition
// line, 119 for the others), so the container carries every line whole and a longer one is refused
// whole by its section, never read cut: a graded band gap whose second value stands beyond the
// limit would otherwise become a uniform 1.5 eV, a count beyond it lose its last digit.
TEST_F(AllSettingsTest, AnOverLongLineIsRefusedWholeInEverySection)
{
    setGeneral(0, 0, 2, 0.02, 7, 7, 6);
    const std::string saved = saveAll("whole.vorna");
    const std::string blanks(1100, ' ');
    const struct {
        const char* name;
        const char* line;        // the start of the line replaced
        std::string longLine;    // what replaces it
        const char* words;       // part of the refusal
    } cases[] = {
        {"a graded definition line", "Eg :",
         "Eg :\t  1.500000" + blanks + "\t  1.300000\t  1.300000\t  1.000000\t  1.000000\t  1.500000\t  1.300000\t 0\t 2\t[eV]",
         "longer than 1023 characters"},
        {"an action line", "IV_stopV :", "IV_stopV :" + std::string(200, ' ') + "0.5 V", "longer than 119 characters"},
        {"a general line", "number of energy levels in a distribution :",
         "number of energy levels in a distribution :" + blanks + "12", "longer than 1023 characters"},
        {"a curve-fitting line", "Max number of steps whilst curve fitting :",
         "Max number of steps whilst curve fitting :" + blanks + "12", "longer than 1023 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t at = saved.find(std::string("\n") + c.line);
        ASSERT_NE(at, std::string::npos);
        std::string text = saved;
        text.replace(at + 1, text.find('\n', at + 1) - at - 1, c.longLine);
        write("def/long.vorna", text);
        const CellParameters cellBefore = parameterset1.cellParas;
        const SweepSetting ivBefore = SweepRecord().sweep[SWEEP_IV];
        ResetWorstOutcome();
        reports.clear();
        std::string p = "long.vorna";
        SetAllVORNASettingsFromFile(p);
        EXPECT_EQ(WorstOutcome(), VORNA_EXIT_COMMAND_FAILED);
        EXPECT_TRUE(reported(c.words)) << allReports();
        // Nothing of the cut line was taken.
        EXPECT_EQ(parameterset1.cellParas.layer[0].material.Eg.valueA, cellBefore.layer[0].material.Eg.valueA);
        EXPECT_EQ(parameterset1.cellParas.layer[0].material.Eg.law, cellBefore.layer[0].material.Eg.law);
        EXPECT_EQ(SweepRecord().sweep[SWEEP_IV].stop, ivBefore.stop);
        EXPECT_EQ(parameterset1.conv.defectdiscretisations, 7);
        EXPECT_EQ(theCurveFitter.maxSteps, 25);
    }
    // A general line runs past 119 characters with its comment, and is read whole: a number past
    // that column is read as written, not cut.
    std::string text = saved;
    const std::size_t at = text.find("\nnumber of energy levels in a distribution :");
    text.replace(at + 1, text.find('\n', at + 1) - at - 1,
                 "number of energy levels in a distribution :" + std::string(74, ' ') + "12 (levels)");
    write("def/long.vorna", text);
    ResetWorstOutcome();
    reports.clear();
    std::string p = "long.vorna";
    SetAllVORNASettingsFromFile(p);
    EXPECT_EQ(WorstOutcome(), VORNA_EXIT_SUCCESS) << allReports();
    EXPECT_EQ(parameterset1.conv.defectdiscretisations, 12);
}

// A whole-number setting of the general settings that no whole number can hold is refused naming the
// number as it was given, and the output list takes only its three choices.
TEST_F(AllSettingsTest, GeneralSettingsRefusalsNameTheNumberAsGiven)
{
    struct Case {
        const char* line;
        const char* named;  // in the refusal
    };
    const Case cases[] = {
        {"number of energy levels in a distribution : 1e308", "1e+308"},
        {"number of energy levels in a distribution : -1e308", "-1e+308"},
        {"handling of error messages : 1e308", "1e+308"},
        {"output list after a convergence error : 7", "7"},
        {"output list after a convergence error : -1", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reports.clear();
        ErrorMessageMode = 0;
        ActionListMode = 1;
        parameterset1.conv.defectdiscretisations = 9;
        write("def/general.def", std::string(c.line) + "\n");
        std::string p = "general.def";
        SetGeneralVORNASettingsFromFile(p);
        ASSERT_EQ(reports.size(), 1u) << allReports();
        EXPECT_NE(reports[0].message.find(std::string(c.named) + " lies outside its range"), std::string::npos)
            << reports[0].message;
        EXPECT_EQ(reports[0].message.find("e+18"), std::string::npos) << reports[0].message;
        EXPECT_EQ(ErrorMessageMode, 0);
        EXPECT_EQ(ActionListMode, 1);
        EXPECT_EQ(parameterset1.conv.defectdiscretisations, 9);
    }
    ActionListMode = 0;
}

// The fitted parameters follow the batch set-up: a batch loaded since the fit's rows were last built
// is written as the rows a load of the file builds, so the file comes back without growing.
TEST_F(AllSettingsTest, AFitOverABatchLoadedSinceComesBackAsSaved)
{
    write("bdf/t.sbf", "Batch parameter 0 :\nLabel 1 : T\nLabel 2 : nihil\nLabel 3 : nihil\nLabel 4 : nihil\n"
                       "simultaneous :  0\nvalues from a list :  0\nlogarithmic variation :  0\nstartvalue : 290\n"
                       "stopvalue : 300\nnumber of steps : 2\n");
    InitialiseCurveFitParameters(theCurveFitter);
    run("load batch t.sbf\n");
    ASSERT_TRUE(reports.empty()) << allReports();
    const std::string first = saveAll("first.vorna");
    EXPECT_NE(first.find("\nCurve fitting parameter  0 :\n\nlabel 1 : T\n"), std::string::npos) << first;
    std::string p = "first.vorna";
    EXPECT_EQ(SetAllVORNASettingsFromFile(p), 0);
    EXPECT_TRUE(reports.empty()) << allReports();
    EXPECT_EQ(WithoutComments(saveAll("second.vorna")), WithoutComments(first));
}

namespace {

// A decimal's significant digits and the power of ten of its first one: "0.0123457" and "1.23457e-02" are
// both {"123457", -2}.
std::pair<std::string, int> DecimalDigits(const std::string& text)
{
    const std::size_t e = text.find_first_of("eE");
    const int exponent = e == std::string::npos ? 0 : std::atoi(text.c_str() + e + 1);
    const std::string mantissa = text.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const int whole = static_cast<int>(point == std::string::npos ? mantissa.size() : point);
    std::string digits;
    for (char c : mantissa)
        if (c >= '0' && c <= '9') digits += c;
    const std::size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return {"0", 0};
    digits = digits.substr(lead);
    while (digits.back() == '0') digits.pop_back();
    return {digits, whole - 1 - static_cast<int>(lead) + exponent};
}

// The first number after the colon of the `nth` line (from 0) that starts with `key` and a blank, a tab,
// a colon or a bracket.
std::string FirstNumberOfLine(const std::string& text, const std::string& key, int nth)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key, 0) != 0 || line.size() <= key.size() || std::string(" \t:(<").find(line[key.size()]) == std::string::npos)
            continue;
        if (nth-- > 0) continue;
        std::istringstream rest(line.substr(line.find(':') + 1));
        std::string token;
        rest >> token;
        return token;
    }
    return "";
}

}  // namespace

// Values typed with 1 to 7 significant digits in the units a script takes (um, cm2, /cm3, /cm2, cm2/Vs,
// cm/s) come back from "save setting.allvorna" and "load allvorna" as typed: the file holds the typed
// digits in SI units, and what is read back is the very double typed. (The product of 2.123456 and 1e-6
// is not the double nearest 2.123456e-06 and was written 2.1234559999999997e-06.)
TEST_F(AllSettingsTest, TypedValuesComeBackAsTypedFromSaveAllAndLoadAll)
{
    const struct {
        const char* path;
        const char* typed;
        const char* key;  // the file line, and which of the lines of that key
        int nth;
        int shift;  // the power of ten from the unit typed to the file's SI unit
        double* kept;
    } cases[] = {
        {"layer1.thickness", "2.123456", "d", 0, -6, &zonnecel.layer[0].material.thickness},
        {"layer2.thickness", "0.0123457", "d", 1, -6, &zonnecel.layer[1].material.thickness},
        {"layer1.defect1.capture.electron", "1.234567e-15", "sigma_n", 0, -4, &zonnecel.layer[0].srh[0][0].sigma_n},
        {"layer1.defect2.capture.hole", "4.321e-17", "sigma_p", 1, -4, &zonnecel.layer[0].srh[1][0].sigma_p},
        {"interface1.ifdefect1.capture.electron", "7.6543e-14", "sigma_nright", 0, -4,
         &zonnecel.interface[0].ifdefect[0].sigma_nright},
        {"interface1.ifdefect2.Npeak", "3.3e11", "N", 1, 4, &zonnecel.interface[0].ifdefect[1].N},
        {"layer1.ND", "2.12345e16", "Nd", 0, 6, &zonnecel.layer[0].material.Nd.valueA},
        {"layer2.mun", "12.3", "mu_n", 1, -4, &zonnecel.layer[1].material.mu_n.valueA},
        {"layer2.vthn", "1.1e7", "v_th_n", 1, -2, &zonnecel.layer[1].material.v_th_n.valueA},
    };
    std::string script = "set errorhandling.overwritefile\n";
    for (const auto& c : cases) script += std::string("set ") + c.path + " " + c.typed + "\n";
    run(script + "save setting.allvorna typed.vorna\n");
    const std::string saved = read(path("def/typed.vorna"));
    for (double* kept : {&zonnecel.layer[0].material.thickness, &zonnecel.layer[1].material.thickness}) *kept = 1.0;
    for (const auto& c : cases) *c.kept = 0.5;
    run("load allvorna typed.vorna\nsave setting.allvorna again.vorna\n");
    EXPECT_TRUE(reports.empty()) << allReports();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.typed);
        const std::string written = FirstNumberOfLine(saved, c.key, c.nth);
        auto typed = DecimalDigits(c.typed);
        typed.second += c.shift;
        EXPECT_EQ(DecimalDigits(written), typed) << "written " << written;
        EXPECT_EQ(*c.kept, std::strtod(c.typed, nullptr));
    }
    EXPECT_EQ(WithoutComments(read(path("def/again.vorna"))), WithoutComments(saved));
}
