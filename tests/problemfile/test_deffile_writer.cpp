// The lines the two writers put out: exact formats where the file is read by people and older
// programs, the conditions under which lines appear, and the warnings about referenced files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "app/deffile_panels.h"
#include "app/problem_commands.h"
#include "deffixtures.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"
#include "model/globals.h"

namespace {

using namespace deftest;

// Writes a parameter set to a file with one of the two writers and compares the text that comes
// back. The SaveProblem writer leaves out settings that equal their defaults, while the Settings
// writer puts them out regardless, so the tests often run both on the same set. Some of what is
// written comes from globals (DefaultParameters, generatieparameters, wp, VERSION) and not from
// the set, so a test that depends on one of these sets it before writing.
class WriterTest : public DefFileTest {
protected:
    std::string WriteText(InputParameters& set, DefWriterKind kind) { return Slurp(Write(set, kind)); }
    // Matches a whole line, never a part of one: "Sn : 1" is not found in "Sn : 1.000e+05 [m/s]".
    // The line end put before and after the text lets its first and last lines match too, which
    // matters because the written file does not end in a line end.
    static bool HasLine(const std::string& text, const std::string& line) {
        return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
    }
};

// The thickness and the other values are those Fresh() gives; a test that expects "d : 2.000e-06
// [m]" relies on them.
InputParameters OneLayer() {
    InputParameters set = Fresh();
    set.cellParas.numberOfLayers = 1;
    set.cellParas.layer[0].name = "absorber";
    return set;
}

TEST_F(WriterTest, NumericalSettingsAtTheirDefaults) {
    InputParameters set = OneLayer();
    const std::string first = WriteText(set, DefWriterKind::SaveProblem);
    EXPECT_EQ(first.find("convergence"), std::string::npos);
    // With the settings at their defaults, the remarks are followed directly by the back contact,
    // without even a blank line between.
    EXPECT_NE(first.find("> \nback contact\n"), std::string::npos);
    const std::string second = WriteText(set, DefWriterKind::Settings);
    EXPECT_TRUE(HasLine(second, "convergence"));
    EXPECT_TRUE(HasLine(second, "maximum mesh changes per iteration step :  10"));
    EXPECT_TRUE(HasLine(second, "number of photons :  3.00e+22"));
    EXPECT_TRUE(HasLine(second, "incident power :  1.00e+00"));
    // The tunnelling switches travel with the second writer too.
    EXPECT_TRUE(HasLine(second, "TunnelBtoB_allowed :     0"));
    // HasLine compares the full line, so this rules out only the form with the explanation in
    // brackets.
    EXPECT_FALSE(HasLine(second, "Allow change of Voltage or Current references :  1\t(1=yes, 0=no)"));
    // The file ends with the last working-point line and no line end.
    const std::string tail = "\ninternal Tfront :  1.0000e+00";
    // The tail begins with a line end, so the last line is compared from its first character, and
    // any character after the value would make the test fail.
    EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
}

TEST_F(WriterTest, SaveProblemWriterLeavesOutUnchangedKeys) {
    InputParameters set = OneLayer();
    DefaultParameters.numericalSettingsUnchanged = 0;
    DefaultParameters.convergenceSettingsUnchanged = 0;
    // The one convergence setting that differs from its default. The block expected below
    // therefore holds maxiter and goes straight on to the QE calculation mode.
    set.conv.maxiter = 500;
    generatieparameters.qeMode = 0;
    generatieparameters.qePhotons = 1e21;   // not written in mode 0
    const std::string text = WriteText(set, DefWriterKind::SaveProblem);
    // A single search over several lines checks their order and that nothing stands between them.
    // A convergence key still at its default would break the match if it were written after
    // maxiter.
    EXPECT_NE(text.find("convergence\n\nmaxiter :   500\n"
                        "QE calculation mode:  0 (0: cst. incident power, 1: cst. # of photons)\n"
                        "recalculate mesh :  1 (0: fixed mesh, 1: adaptive mesh)\n"
                        "maximum mesh changes per iteration step : 10\n"),
              std::string::npos);
    EXPECT_EQ(text.find("number of photons"), std::string::npos);
    EXPECT_EQ(text.find("Mott-Schottky"), std::string::npos);
    // Two blank lines close the settings block before the back contact. Without a settings block
    // they are absent, as the test of the defaults shows.
    EXPECT_NE(text.find("recombination limit :  1.00e-03 microA/cm2\n\n\nback contact"), std::string::npos);

    // The writer compares with the defaults: a setting that differs is written though every flag
    // says the settings are unchanged.
    DefaultParameters.numericalSettingsUnchanged = 1;
    // maxiter is still 500 here, so this flag contradicts the set, and the comparison of values
    // has to win.
    DefaultParameters.convergenceSettingsUnchanged = 1;
    DefaultParameters.mottSchottkySettingsUnchanged = 1;
    EXPECT_NE(WriteText(set, DefWriterKind::SaveProblem).find("convergence\n\nmaxiter :   500\n"), std::string::npos);

    // Settings equal to their defaults are left out; the Mott-Schottky group is written by its flag.
    set.conv = DefaultParameters.convergence;
    // The QE settings live in a global and not in the set, so restoring set.conv alone would leave
    // the mode and the photon number different from their defaults.
    generatieparameters.qeMode = DefaultParameters.qeMode;
    generatieparameters.qePhotons = DefaultParameters.qePhotons;
    // Cleared on purpose although the values now equal their defaults: the missing "recalculate
    // mesh" line below shows that this flag alone does not bring the numerical settings back.
    DefaultParameters.numericalSettingsUnchanged = 0;
    DefaultParameters.mottSchottkySettingsUnchanged = 0;
    const std::string ms = WriteText(set, DefWriterKind::SaveProblem);
    // The Mott-Schottky lines stand under the "convergence" heading, so the heading has to appear
    // even when no convergence key follows it.
    EXPECT_NE(ms.find("convergence\n\nMott-Schottky analysis epsilon of sheet # : -1\n"), std::string::npos);
    EXPECT_TRUE(HasLine(ms, "Mott-Schottky analysis polynomial order edges :  1\t(1 or 2 as of december 2008)"));
    EXPECT_EQ(ms.find("recalculate mesh"), std::string::npos);
}

TEST_F(WriterTest, ContactLinesOfBothWriters) {
    InputParameters set = OneLayer();
    ContactParameters& back = set.cellParas.leftContact;
    back.flatband = 0;
    // Both contacts get the same four-decimal value. Two decimals would round it to 4.57, so lost
    // digits show. The lines can still be told apart by their blanks: three after the colon for
    // the back contact, one for the front.
    back.Fi_m = 4.5678;
    ContactParameters& front = set.cellParas.rightContact;
    front.flatband = 0;
    front.Fi_m = 4.5678;
    const std::string one = WriteText(set, DefWriterKind::SaveProblem);
    EXPECT_TRUE(HasLine(one, "Fi_m :   4.5678 [eV]"));
    // The front contact's line is "%5.2f" wide, and takes the digits the value needs to read back.
    EXPECT_TRUE(HasLine(one, "Fi_m : 4.5678 [eV]"));
    // The same difference in blanks holds for Sn: two after the colon at the back contact, one at
    // the front.
    EXPECT_TRUE(HasLine(one, "Sn :  1.000e+03 [m/s]"));
    EXPECT_TRUE(HasLine(one, "Sn : 1.000e+05 [m/s]"));
    EXPECT_NE(one.find("Relative hole mass :  1.00e+00\n\n\nlayer\n"), std::string::npos);
    const std::string two = WriteText(set, DefWriterKind::Settings);
    EXPECT_TRUE(HasLine(two, "Tunneling to contact: 0"));
    // The writers differ in layout as well as in digits: SaveProblem writes 1.00e+00 and two blank
    // lines before the layer, Settings writes 1.0000e+00 and one.
    EXPECT_NE(two.find("Relative hole mass :   1.0000e+00\n\nlayer\n"), std::string::npos);
}

TEST_F(WriterTest, LayerLinesOfBothWriters) {
    InputParameters set = OneLayer();
    MaterialParameters& m = set.cellParas.layer[0].material;
    // The kind of grading decides the suffix of the key: 1 gives "Na(x)", 0 gives "Nd(y)". The two
    // dopings get different kinds so that a mix-up between them would show.
    m.Na.gradedOn = 1;
    m.Nd.gradedOn = 0;
    const std::string one = WriteText(set, DefWriterKind::SaveProblem);
    EXPECT_NE(one.find("\nmu_p :\t"), std::string::npos);
    // In this writer the tunnelling switch comes after the mobilities and carries an explanation
    // of its values. The Settings writer puts it right after the thickness and without the
    // explanation.
    EXPECT_LT(one.find("\nmu_p :"), one.find("\nTunneling in layer: 0 (0: no tunneling, 1: with tunneling)\n"));
    EXPECT_NE(one.find("\nNa(x) :\t"), std::string::npos);
    EXPECT_NE(one.find("\nNd(y) :\t"), std::string::npos);
    EXPECT_TRUE(HasLine(one, "d : 2.000e-06 [m]"));
    const std::string two = WriteText(set, DefWriterKind::Settings);
    EXPECT_NE(two.find("d : 2.000e-06 [m]\nTunneling in layer: 0\nRelative electron mass :\t  1.0000e+00\t"),
              std::string::npos);
}

TEST_F(WriterTest, MissingReferencedFilesRaiseWarningsAndAreWrittenByName) {
    InputParameters set = OneLayer();
    set.cellParas.leftContact.filterOn = 1;
    // A path outside the filter folder: only the name after the last slash reaches the file and
    // the warning.
    set.cellParas.leftContact.filterfile = "/somewhere/else/glass.flt";
    set.cellParas.rightContact.filterOn = 1;
    set.cellParas.rightContact.filterfile = "present.flt";
    // This file does exist in the filter folder, so the right contact raises no warning and the
    // count below stays at two.
    Create("filter/present.flt", "x");
    Absorption& a = set.cellParas.layer[0].material.absorption;
    a.sourcePureB = 1;
    a.filePureB = "/data/cdte.abs";
    a.sourcePureA = 7;   // neither model nor file: no lines
    // The warnings quote this path in full, unlike the referenced files, which they give by name
    // only.
    wp.problemname = "/home/user/cell.def";
    const std::string text = WriteText(set, DefWriterKind::SaveProblem);
    EXPECT_TRUE(HasLine(text, "filterfile : glass.flt"));
    EXPECT_TRUE(HasLine(text, "filterfile : present.flt"));
    EXPECT_TRUE(HasLine(text, "absorption pure B material (y=1), file : cdte.abs"));
    EXPECT_EQ(text.find("pure A material"), std::string::npos);
    // One warning for the filter and one for the absorption file, in the order in which the
    // contact and the layer are written. The texts are compared whole, so a change of wording or
    // of a blank has to be made here too. Layers are counted from 1 in the text: layer[0] is
    // "layer 1".
    ASSERT_EQ(popups_.size(), 2u);
    EXPECT_EQ(popups_[0].title, "Warning !");
    EXPECT_EQ(popups_[0].message,
              "The filterfile  'glass.flt', used at the leftContact of this def-file isn't saved yet in the map "
              "\\vorna23\\filter\\. \nPlease save this file in this map. Otherwise, opening this def-file "
              "'/home/user/cell.def' in the future will cause an error.");
    EXPECT_EQ(popups_[1].message,
              "The absorptionfile  'cdte.abs', used in layer 1of this def-file isn't saved yet in the map "
              "[current VORNA-directory]\\absorption\\. \nPlease save this file in this map. Otherwise, opening "
              "this def-file '/home/user/cell.def' in the future will cause an error.");
}

TEST_F(WriterTest, RemarksAreWrittenBackWithoutTheOldHeader) {
    InputParameters set = OneLayer();
    VERSION = "VORNA 3.3.03 BRENNIX";
    // The first two lines are an old header and must go. The three blank remarks between "first"
    // and "second" must shrink to one. The last remark begins like a header line but stands in the
    // body, so it must stay.
    for (const char* r : {"VORNA 3.1 Problem definition file", "last saved by VORNA: \t01-01-2020", "", "",
                          "first", "", "", "", "second", "last saved by VORNA is kept here"})
        AppendRemarksBoxLine(r);
    const std::string text = WriteText(set, DefWriterKind::SaveProblem);
    const std::string expectedTail = "> \n> \n> first\n> \n> second\n> last saved by VORNA is kept here\nback contact";
    // rfind with position 0 can match only at the very start, so this tests that the text begins
    // with the new header. The comparison stops at the tab because what follows it changes with
    // the time of saving.
    EXPECT_EQ(text.rfind("> VORNA 3.3.03 BRENNIX Problem definition file\n> last saved by VORNA: \t", 0), 0u);
    EXPECT_NE(text.find(expectedTail), std::string::npos);
}

TEST_F(WriterTest, ProfileLineForms) {
    const std::string path = Path("profile.txt");
    int f = OpenFile(path, FileAccess::Write);
    // Law 12 is the one that takes its grading from a file: the name follows the nine numbers and
    // is repeated on a line of its own, both times without the folder.
    Profile p = Graded(12, 1, 0, 1, 0, 0, 0, 0.25, 0.5);
    p.gradingFile = "/x/y/ga.grd";
    // The last three arguments are the notation, the width and the decimals. With 0, 9, 5 the
    // value 0.25 becomes "  0.25000", nine characters in fixed form; with 1, 10, 3 below, 1e5
    // becomes " 1.000e+05", ten characters with an exponent.
    ProfileToOutputLine(f, p, "composition grading", "[-]", 0, 9, 5);
    Profile e = Uniform(1e5, QUANTITY_VTH_N);
    ProfileToOutputLine(f, e, "v_th_n", "[m/s]", 1, 10, 3);
    double values[3] = {1, 2, 3};
    // A count of 0 writes nothing, not even a tab or a line end, so the expected text goes
    // straight from the v_th_n line to the three numbers of the next call.
    PrintNumbers(f, values, 0, "%f[w7p3]");
    PrintNumbers(f, values, 3, "%f[w7p3]");
    CloseFile(f);
    EXPECT_EQ(Slurp(path),
              "composition grading :\t  0.00000\t  1.00000\t  0.00000\t  0.00000\t  0.00000\t  0.25000\t  0.50000\t12\t 1\t"
              "ga.grd\t[-]\nGrading file: ga.grd\n"
              "v_th_n :\t 1.000e+05\t 1.000e+05\t 1.000e+05\t 1.000e+00\t 1.000e+00\t 1.000e+05\t 1.000e+05\t 0\t 2\t[m/s]\n"
              "  1.000\t  2.000\t  3.000\t");
}

// A profile line and the fields it must give. Law and kind of grading show which form was
// recognised; par2, par3 and right show whether the numbers landed in the right fields.
struct ProfileParseCase {
    const char* line;
    int law;
    int gradedOn;
    double valueA, par2, par3, right;
};

// A value that the fixed form's digits cannot show is written so that it reads back, not as 0.
TEST_F(WriterTest, ProfileValuesTooSmallForTheFixedFormReadBack) {
    // Six decimals would show 1e-7 as 0.000000, and the others are smaller still or negative.
    const double cases[] = {1e-7, -3e-9, 4e-12, 1.5e-300};
    for (double v : cases) {
        SCOPED_TRACE(v);
        const std::string path = Path("small.txt");
        int f = OpenFile(path, FileAccess::Write);
        Profile p = Uniform(v, QUANTITY_EG);
        ProfileToOutputLine(f, p, "Eg", "[eV]", 0, 9, 6);
        CloseFile(f);
        std::string line = Slurp(path);
        // Starts from 1.0, so a value that was not taken from the line cannot pass for the small
        // one.
        Profile back = Uniform(1.0, QUANTITY_EG);
        InputLineToProfile(line, back);
        // The tolerance is relative: an absolute one would accept 0 for values this small.
        EXPECT_NEAR(back.valueA, v, std::fabs(v) * 1e-5) << line;
        EXPECT_NEAR(back.right, v, std::fabs(v) * 1e-5) << line;
        EXPECT_EQ(back.par2, 1.0) << line;   // the values that fit stay in the fixed form
        EXPECT_NE(line.find("1.000000"), std::string::npos) << line;
    }
}

// One number is a uniform value (law 0, graded 2, shape parameters 1). Nine are two values, three
// parameters, left, right, law and kind of grading. Eight lack the kind, which becomes 0. Seven
// have one parameter fewer, so par3 copies par2: "1 2 3 4 5 6 2.9" gives par2 = par3 = 4, right 6
// and law 2, the fraction being cut off. A -2 as seventh, eighth or ninth number ends the line
// there: as eighth, the 7 before it becomes the law and 6 the right value.
TEST(ProfileParse, TheFourFormsOfTheLine) {
    const ProfileParseCase cases[] = {
        {"Eg :\t1.5\t[eV]", 0, 2, 1.5, 1.0, 1.0, 1.5},
        {"Eg :\t1\t2\t3\t4\t5\t6\t2.9\t[eV]", 2, 0, 1, 4, 4, 6},                 // seven
        {"Eg :\t1\t2\t3\t4\t5\t6\t7\t1\t1\t[eV]", 1, 1, 1, 4, 5, 7},             // nine
        {"Eg : 1.1 1.3 0 0.2 0.3 1.2 1.25 1 [eV]", 1, 0, 1.1, 0.2, 0.3, 1.25},       // eight: over y
        {"Eg :\t1\t2\t3\t4\t5\t6\t-2\t1\t1\t[eV]", 0, 2, 1, 1, 1, 1},            // the marker as seventh
        {"Eg :\t1\t2\t3\t4\t5\t6\t7\t-2\t1\t[eV]", 7, 0, 1, 4, 4, 6},           // as eighth: seven
        {"Eg :\t1\t2\t3\t4\t5\t6\t7\t1\t-2\t[eV]", 1, 0, 1, 4, 5, 7},           // as ninth: eight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Profile p;
        p.quantity = QUANTITY_EG;
        InputLineToProfile(c.line, p);
        EXPECT_EQ(p.law, c.law);
        EXPECT_EQ(p.gradedOn, c.gradedOn);
        EXPECT_EQ(p.valueA, c.valueA);
        EXPECT_EQ(p.par2, c.par2);
        EXPECT_EQ(p.par3, c.par3);
        EXPECT_EQ(p.right, c.right);
        EXPECT_EQ(p.quantity, QUANTITY_EG);  // not carried by the line
    }
    Profile g;
    g.gradingFile = "keep";
    // An empty name field between two tabs leaves the name the profile already had.
    InputLineToProfile("x :\t0\t1\t0\t0\t0\t0\t1\t12\t1\t\t[-]", g);
    EXPECT_EQ(g.gradingFile, "keep");
    InputLineToProfile("x :\t0\t1\t0\t0\t0\t0\t1\t12\t1\t/abs/path.grd\t[-]", g);
    EXPECT_EQ(g.gradingFile, "/abs/path.grd");
    // The name runs from tab to tab, so a blank or a digit inside it does not split it or turn it
    // into a number.
    InputLineToProfile("x :\t0\t1\t0\t0\t0\t0\t1\t12\t1\t/abs/2 b.grd\t[-]", g);   // any name after nine
    EXPECT_EQ(g.gradingFile, "/abs/2 b.grd");
    InputLineToProfile("x :\t0\t1\t0\t0\t0\t0\t1\t12\t[-]", g);   // eight: no file read
    EXPECT_EQ(g.law, 12);
    EXPECT_EQ(g.gradingFile, "/abs/2 b.grd");
    // The nine numbers hold nothing for the two scale flags, yet both must be 1 after a line of
    // law 2 has been read.
    Profile s;
    InputLineToProfile("x :\t1\t1\t2\t3\t0\t1\t1\t2\t0\t[-]", s);
    EXPECT_EQ(s.par1Scales, 1);
    EXPECT_EQ(s.par2Scales, 1);
}

// Files of earlier versions hold graded lines of eight numbers (both shape parameters, the law, no
// kind of grading): such a file loads, the quantity graded over the composition, and is saved back
// in the nine-number form.
TEST_F(WriterTest, AnEightNumberLineLoadsAndIsSavedBackWithNine) {
    const std::string content =
        "back contact\n\nflatband : 1\n\nlayer\n\nname : absorber\nd : 2.000e-06 [m]\n"
        "Eg : 1.1 1.3 0 0.2 0.3 1.2 1.25 1 [eV]\n"
        "front contact\n\nflatband : 1\n\nworking point\n\nilluminated from : right";
    InputParameters set = Fresh();
    // Asserted and not merely expected, since the checks below mean nothing when the load fails.
    ASSERT_EQ(LoadProblemDefinition(Create("older.def", content), set), 1);
    const Profile& eg = set.cellParas.layer[0].material.Eg;
    EXPECT_EQ(eg.law, 1);
    EXPECT_EQ(eg.gradedOn, 0);
    EXPECT_EQ(eg.valueB, 1.3);
    EXPECT_EQ(eg.par3, 0.3);
    EXPECT_EQ(eg.left, 1.2);
    const std::string text = WriteText(set, DefWriterKind::SaveProblem);
    // The leading line end ties the key to the start of a line. The substr below skips it and
    // stops before the next one: with at = 10 and the next line end at 50, it takes the 39
    // characters from 11 to 49.
    const std::size_t at = text.find("\nEg :");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at + 1, text.find('\n', at + 1) - at - 1),
              "Eg :\t  1.100000\t  1.300000\t  0.000000\t  0.200000\t  0.300000\t  1.200000\t  1.250000\t 1\t 0\t[eV]");
}

// A line that lost or gained a number, or holds a word among its numbers, is refused whole
// rather than read with its values in the wrong fields; the profile keeps what it had.
TEST(ProfileParse, ALineThatCannotBeReadWholeIsRefused) {
    // The reason is a part of the message and names the count or the word at fault. A word after
    // seven good numbers must not make the line pass as the seven-number form, and a file name is
    // refused where the law is 1, although law 12 accepts one in the same place.
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"Eg :\t1.5\t2\t[eV]", "holds 2 numbers"},                                     // two to six
        {"Eg :\t1.5\t2\t3\t[eV]", "holds 3 numbers"},
        {"Eg : 1.1 1.3 0 0 1.3 1.1 [eV]", "holds 6 numbers; a graded line holds 1, 7, 8 or 9"},
        {"Nc : 2.2e24 abc 1 1 2.2e24 2.2e24 0 2 [m^-3]", "\"abc\""},                    // a word
        {"Eg :\t1\t2\t3\t4\t5\t6\t0\tx\t[eV]", "\"x\""},                              // after seven
        {"Eg :\t1\t2\t3\t4\t5\t6\t7\t1\t1\tgrade.grd\t[eV]", "\"grade.grd\""},       // a name, law 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Profile p;
        // None of the lines starts with 3 or gives law 5, so a field filled before the refusal
        // would show in the checks after the catch.
        p.valueA = p.right = 3.0;
        p.law = 5;
        try {
            InputLineToProfile(c.line, p);
            ADD_FAILURE() << "taken";
        } catch (const BadNumber& bad) {
            EXPECT_NE(bad.What().find(c.why), std::string::npos) << bad.What();
        }
        EXPECT_EQ(p.valueA, 3.0);
        EXPECT_EQ(p.right, 3.0);
        EXPECT_EQ(p.law, 5);
    }
}

}  // namespace

namespace {

using namespace deftest;

// The save commands take their cell from globals: data_naar_file writes current_cell, the cell
// being edited, and SaveDefinitionFile writes zonnecel, the committed one. The tests fill these
// directly and answer the file popup through a responder of their own, which also records the
// requests in popups_.
class SaveCommands : public DefFileTest {};

TEST_F(SaveCommands, SaveProblemAsksForTheFileAndMakesItTheCurrentProblem) {
    InitialiseCellDefinition(current_cell);
    current_cell.numberOfLayers = 1;
    current_cell.layer[0].name = "edited";
    const std::string target = Path("chosen.def");
    std::string offered;
    SetPopupResponder([&](const PopupRequest& r) {
        popups_.push_back(r);
        PopupAnswer a;
        if (r.kind == PopupKind::FileSelect) {
            offered = r.defaultFileSpec;
            a.result = VAL_NEW_FILE_SELECTED;
            a.paths = {target};
        }
        return a;
    });
    // Set before the command runs, because the name offered in the popup is derived from it.
    wp.problemname = "/old/settings.vorna";
    EXPECT_EQ(data_naar_file(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_EQ(offered, "*.def");  // an all-settings file is not offered as the name
    EXPECT_EQ(wp.problemname, target);
    EXPECT_EQ(parameterset1.problempath, target);
    EXPECT_EQ(parameterset1.problemname, "chosen.def");
    const std::string text = Slurp(target);
    EXPECT_NE(text.find("\nname : edited\n"), std::string::npos);

    // Any other event, and a cancelled popup, write nothing.
    std::filesystem::remove(target);
    // The responder that picks the target is still in place, so a write on the wrong event would
    // create the file and be caught by the check at the end.
    EXPECT_EQ(data_naar_file(0, 0, EVENT_COMMIT + 1, nullptr, 0, 0), 0);
    // An answer left at its defaults stands for a cancelled popup.
    SetPopupResponder([](const PopupRequest&) { return PopupAnswer{}; });
    EXPECT_EQ(data_naar_file(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(target));
}

// The save-problem command over an existing file: a complete save replaces it; a save whose
// writing fails (the disk fills up) leaves the old file byte for byte and nothing beside it, is
// reported naming the file and leaves the current problem as it was; a folder that is not there
// is reported without a crash.
TEST_F(SaveCommands, SaveProblemReplacesAFileOnlyWhenWrittenCompletely) {
    InitialiseCellDefinition(current_cell);
    current_cell.numberOfLayers = 1;
    current_cell.layer[0].name = "edited";
    // Not const, because the responder holds it by reference: assigning a new path later changes
    // what the next popup returns.
    std::string target = Path("chosen.def");
    SetPopupResponder([&](const PopupRequest& r) {
        popups_.push_back(r);
        PopupAnswer a;
        if (r.kind == PopupKind::FileSelect) {
            a.result = VAL_EXISTING_FILE_SELECTED;
            a.paths = {target};
        }
        return a;
    });
    // Lists the folder of the current target, which has to exist, since directory_iterator throws
    // otherwise. For this reason it is not called once the target points into the missing folder.
    auto folderEntries = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(target).parent_path()))
            names.insert(e.path().filename().string());
        return names;
    };
    // The mixed line end and the missing one at the close would reveal a copy that went through
    // text conversion.
    const std::string old = "an older problem\r\nwhich must survive";

    Create("chosen.def", old);
    ASSERT_EQ(data_naar_file(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_NE(Slurp(target).find("\nname : edited\n"), std::string::npos);
    EXPECT_EQ(parameterset1.problempath, target);
    const std::set<std::string> after = folderEntries();
    EXPECT_EQ(after.count("chosen.def"), 1u);
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const std::string& n) { return n.find(".tmp") != std::string::npos; }),
              0);

    // Failures at the first write and at two later ones, so that both an empty and a partly
    // written new file are tried.
    for (int failing : {1, 40, 200}) {
        SCOPED_TRACE(failing);
        Create("chosen.def", old);
        const std::set<std::string> before = folderEntries();
        // The successful save above has made the target the current problem. Other names are put
        // in so that a failed save that changed them would be noticed.
        parameterset1.problempath = "/earlier/problem.def";
        wp.problemname = "/earlier/problem.def";
        popups_.clear();
        // Armed only after the old file is in place and switched off with 0 straight after the
        // command, so that the failure falls within the save and not in the file handling around
        // it.
        FailNthFileWriteForTesting(failing);
        // The command returns 0 for a failed save as well, so the failure can be seen only in the
        // popup and in the unchanged files and names.
        EXPECT_EQ(data_naar_file(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
        FailNthFileWriteForTesting(0);
        EXPECT_EQ(Slurp(target), old);
        EXPECT_EQ(folderEntries(), before);
        EXPECT_TRUE(Shown(target + " could not be written: No space left on device")) << ::testing::PrintToString(Messages());
        EXPECT_EQ(parameterset1.problempath, "/earlier/problem.def");
        EXPECT_EQ(wp.problemname, "/earlier/problem.def");
    }

    // The folder must not be created for the sake of the save, as the check below shows.
    target = Path("no such folder/chosen.def");
    popups_.clear();
    EXPECT_EQ(data_naar_file(0, 0, EVENT_COMMIT, nullptr, 0, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(Path("no such folder")));
    EXPECT_FALSE(popups_.empty());
}

TEST_F(SaveCommands, SettingsWriterSavesTheCommittedCell) {
    InitialiseCellDefinition(zonnecel);
    zonnecel.numberOfLayers = 2;
    zonnecel.layer[0].name = "committed";
    const std::string path = Path("script.def");
    int f = OpenFile(path, FileAccess::Write);
    SaveDefinitionFile(f);
    // Closed before the file is loaded again, so that the reader sees the complete text.
    CloseFile(f);
    InputParameters read = Fresh();
    ASSERT_EQ(LoadProblemDefinition(path, read), 1);
    EXPECT_EQ(read.cellParas.numberOfLayers, 2);
    EXPECT_EQ(read.cellParas.layer[0].name, "committed");
}

}  // namespace
