// The writer engine of problem definition files. The save-problem writer and the settings
// writer produce the same frame and sections; where they differ the kind is tested in place.
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/conversion.h"
#include "problemfile/contactupdate.h"
#include "model/defects.h"
#include "model/errors.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "model/nwsettings.h"
#include "model/numerical_settings.h"
#include "model/generation_record.h"
#include "model/quantitylines.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/deffile.h"
#include "problemfile/defnumbers.h"
#include "problemfile/problem_globals.h"
#include "problemfile/profileline.h"
#include "problemfile/sectionwords.h"
#include "problemfile/shell.h"
#include "model/globals.h"

using namespace section_word;

namespace {

// A stored enumeration value outside its word table is written as the table's first word, so
// the file stays readable and never indexes past a table.
template <std::size_t N>
const char* Word(const std::array<const char*, N>& table, int value) {
    // With a table of three words, the values 0 to 2 pick their own word, while 3 or -1 gives
    // table[0]. The lower bound needs its own test because the stored value is a signed int.
    return (value >= 0 && value < static_cast<int>(N)) ? table[value] : table[0];
}

// The row of a quantity the writer writes; every line of a quantity takes its key, unit and
// number format from its row.
const DeviceQuantity& Row(const DeviceQuantity& q) {
    // A row without a line format is a mistake in the quantity table, not in the user's data, so
    // it throws here instead of handing a null format to the line writers.
    if (q.fileLine == nullptr) throw std::logic_error(std::string("no file line for ") + q.name);
    return q;
}
// Looks the row up by its enumerator and passes it through the same check, so the writers below
// can name a quantity by its QuantityRow alone.
const DeviceQuantity& Row(QuantityRow row) { return Row(Quantity(row)); }

using enum QuantityRow;

// The line writers of the quantities have their own enumeration of the two kinds; this is the one
// place where the two are matched, and anything but SaveProblem counts as the settings writer.
QuantityWriter WriterOf(DefWriterKind kind) {
    return kind == DefWriterKind::SaveProblem ? QuantityWriter::SavedProblem : QuantityWriter::Settings;
}

// ---- header and remarks ------------------------------------------------------------------

void WriteHeaderAndRemarks(int file) {
    // The words of this line and the next are what the remarks loop below searches for in order to
    // drop the old header. Changing the wording here without changing the loop would let old
    // headers pile up among the remarks.
    WriteLine(file, Fmt("%s<%> %s%s", VERSION, " Problem definition file"));
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(hours, minutes, seconds);
    // The p0 modifier fills with zeros, so hour 7, minute 5, second 9 comes out as 07:05:09.
    WriteLine(file, Fmt("%s<%> last saved by VORNA: \t%i[w2p0]-%i[w2p0]-%i[w4] at %i[w2p0]:%i[w2p0]:%i[w2p0]",
                        day, month, year, hours, minutes, seconds));
    WriteLine(file, "> ");

    // The first two lines of a box filled by loading a file are that file's old header lines;
    // runs of empty remarks collapse to one.
    const std::vector<std::string> remarks = GetRemarksBoxLines();
    // Starts as false although an empty remark line has just been written above, so a first empty
    // remark from the box is still written; from there on a run of three empty remarks gives one
    // line.
    bool lastWrittenEmpty = false;
    for (std::size_t i = 0; i < remarks.size(); ++i) {
        const std::string& line = remarks[i];
        // Both the position and the text must match before a line is dropped: a user's remark that
        // happens to hold these words further down the box is kept. Skipped lines do not touch
        // lastWrittenEmpty.
        if (i == 0 && line.find("VORNA") != std::string::npos &&
            line.find("Problem definition file") != std::string::npos)
            continue;
        if (i == 1 && line.find("last saved by VORNA") != std::string::npos) continue;
        if (line.empty() && lastWrittenEmpty) continue;
        FmtFile(file, "%s<%> %s\n", line);
        lastWrittenEmpty = line.empty();
    }
}

// ---- numerical settings --------------------------------------------------------------------

void WriteMottSchottkyKeys(int file) {
    // These values come from the global NW and not from the parameter set handed to the writer, so
    // a caller that writes another set still gets the current analysis settings.
    FmtFile(file, "Mott-Schottky analysis epsilon of sheet # : %i[w2]\n", NW.sheet);
    FmtFile(file, "Mott-Schottky analysis epsilon of sheet side : %i[w2]\t%s\n", NW.sheetSide,
            "(left side = -1; right side = +1)");
    FmtFile(file, "Mott-Schottky analysis number of points : %i[w2]\t%s\n", NW.msPoints,
            "(3 or 5 as of december 2008)");
    FmtFile(file, "Mott-Schottky analysis polynomial order middle : %i[w2]\t%s\n", NW.polyOrderMiddle,
            "(1 or 2 as of december 2008)");
    // Written with the blank before the colon that the reader's key holds.
    FmtFile(file, "Mott-Schottky analysis polynomial order edges : %i[w2]\t%s\n", NW.polyOrderEdges,
            "(1 or 2 as of december 2008)");
}

// A line of one real ("... : %f[w9p2e2]\n") with its value in the line's form and as many more digits
// as it takes to read back as the same number.
std::string RealLineThatReadsBack(std::string_view format, double v) {
    // Only the first %f is replaced. The text before and after it is copied as it stands and does
    // not pass through Fmt, so a format given here must hold one conversion and no escaped
    // characters.
    const std::size_t at = format.find("%f");
    // A format without a %f, or with a bracket that is never closed, cannot be taken apart here
    // and goes to Fmt unchanged, without the extra digits.
    if (at == std::string_view::npos) return Fmt(format, v);
    // The end starts just behind "%f" and moves past the closing bracket when there are modifiers.
    // Without them the width stays 0, the precision 6 and the exponent form off.
    std::size_t end = at + 2;
    int width = 0, precision = 6;
    bool exponent = false;
    if (end < format.size() && format[end] == '[') {
        const std::size_t close = format.find(']', end);
        if (close == std::string_view::npos) return Fmt(format, v);
        // Each turn takes one letter and the digits after it: [w9p2e2] gives width 9, precision 2
        // and the exponent form, the 2 after e being read over but not kept. An unknown letter is
        // skipped with its digits, and as every turn takes at least one character the loop ends at
        // the bracket.
        for (std::size_t i = end + 1; i < close;) {
            const char modifier = format[i++];
            int n = 0;
            while (i < close && format[i] >= '0' && format[i] <= '9') n = 10 * n + (format[i++] - '0');
            if (modifier == 'w') width = n;
            else if (modifier == 'p') precision = n;
            else if (modifier == 'e') exponent = true;
        }
        end = close + 1;
    }
    // For "x : %f[w9p2e2]\n" this joins "x : ", the number and the line end. The width and
    // precision are the starting form; digits are added where that form would not read back as the
    // same number.
    return std::string(format.substr(0, at)) + FmtRealThatReadsBack(v, width, precision, exponent) +
           std::string(format.substr(end));
}

// One setting's line; `all` for the settings writer, which writes every line it knows.
void WriteNumericalLine(int file, const NumericalRow& r, const NumericalSettings& s, bool all) {
    // The settings writer prefers the row's own settings line and falls back on the file line when
    // there is none. A row left with a null or empty format has no line for this kind and is
    // passed over.
    const char* format = all && r.settingsLine ? r.settingsLine : r.fileLine;
    if (format == nullptr || format[0] == '\0') return;
    const double v = NumericalValue(s, r.field);
    // All settings arrive here as a double; one marked as whole is cast to int because its format
    // holds an integer conversion, which would misread a double.
    if (r.whole) FmtFile(file, format, static_cast<int>(v));
    else WriteText(file, RealLineThatReadsBack(format, v));
}

// Writes the section in up to two groups, the convergence settings and the Mott-Schottky keys, and
// decides for each group whether it is needed. The settings writer takes both in any case; the
// writer of the saved problem leaves out what stands at its defaults.
void WriteNumericalSettings(int file, const ConvergenceParameters& c, DefWriterKind kind) {
    const DefaultParametersRecord& def = DefaultParameters;
    const bool all = kind == DefWriterKind::Settings;
    // The settings are gathered from the convergence record and the global generation record into
    // one flat record, so that each row can be compared with its default through its field alone.
    const NumericalSettings s = NumericalSettingsOf(c, generatieparameters);
    const NumericalSettings d = DefaultNumericalSettings();
    const auto differs = [&](const NumericalRow& r) {
        // An exact comparison on purpose of the test: a setting changed in its last digit still
        // counts as different and gets its line.
        return NumericalValue(s, r.field) != NumericalValue(d, r.field);
    };
    // A group is written when it differs from its defaults, compared here, so that no way of
    // changing a setting has to remember to mark it; and, as the flags say, after a load or a change
    // on the numerical panels even where it does not. (The analysis's layer and side are chosen for
    // the device when nobody chose them: only their flag says that somebody did.)
    const NWSettings& nwDefaults = def.nw;
    // In these flags 0 means changed. One of the three conditions is enough, so a flag that was
    // not cleared cannot hide a changed value, and a cleared flag writes the group even when its
    // values equal the defaults.
    const bool convergence = all || def.convergenceSettingsUnchanged == 0 || !SameNumericalSettings(s, d);
    const bool mottSchottky = all || def.mottSchottkySettingsUnchanged == 0 || NW.msPoints != nwDefaults.msPoints ||
                              NW.polyOrderMiddle != nwDefaults.polyOrderMiddle ||
                              NW.polyOrderEdges != nwDefaults.polyOrderEdges;
    // The whole section, its heading included, is left out only when the general flag says
    // unchanged and neither group is needed. With the general flag at 0 and both groups unneeded,
    // the heading stands alone.
    if (!all && def.numericalSettingsUnchanged != 0 && !convergence && !mottSchottky) return;
    FmtFile(file, "convergence\n\n");

    if (convergence) {
        // Both writers carry the tunnelling switches: without them a file written for a script
        // would lose them, since the reader only re-derives some of them from the sections.
        for (const NumericalRow& r : NumericalRows()) {
            // Stays false for rows without a line and for the tail rows, which are held back for
            // the loops below so that they come after all the others.
            bool write = false;
            switch (r.line) {
            case NumericalLine::None:
            case NumericalLine::Tail: break;
            case NumericalLine::Differs: write = all || differs(r); break;
            // The two quantum-efficiency cases exclude each other: in a saved problem the photon
            // line is written only in mode 1 and the power line only in mode 0, so the value of
            // the mode not in use is not saved. The settings writer writes both.
            case NumericalLine::QEPhotons: write = all || (differs(r) && s.qeMode == 1); break;
            case NumericalLine::QEPower: write = all || (differs(r) && s.qeMode == 0); break;
            // The switch is written even at its default, because it tells whether mesh lines
            // follow: in a saved problem these are written only when the mesh is to be
            // recalculated, whether or not they differ from their defaults.
            case NumericalLine::MeshSwitch: write = true; break;
            case NumericalLine::Mesh: write = all || s.conv.recalculateMesh != 0; break;
            }
            if (write) WriteNumericalLine(file, r, s, all);
        }
        // In a saved problem the tail rows close the convergence group and so stand before the
        // Mott-Schottky keys. The settings writer puts them after those keys, in the loop further
        // down, and writes them all.
        if (!all)
            for (const NumericalRow& r : NumericalRows())
                if (r.line == NumericalLine::Tail && differs(r)) WriteNumericalLine(file, r, s, false);
    }
    if (mottSchottky) WriteMottSchottkyKeys(file);
    if (all)
        for (const NumericalRow& r : NumericalRows())
            if (r.line == NumericalLine::Tail) WriteNumericalLine(file, r, s, true);
    FmtFile(file, "\n\n");
}

// ---- folder checks of referenced files -----------------------------------------------------

// True when opening the named file in the kind's sub-folder failed in a way the user must hear
// about (not found, input-output error, access denied).
bool MissingFromFolder(const std::string& subFolder, const std::string& name) {
    // The folder is taken under the current project directory, so the answer depends on the
    // project that is open while the file is being written.
    const std::string path = MakePathname(MakePathname(GetProjectDir(), subFolder), name);
    int handle = OpenFile(path, FileAccess::Read);
    if (handle > 0) {
        CloseFile(handle);
        return false;
    }
    // The error code is fetched right after the failed open, before another file operation can
    // replace it. A failure with any other code returns false and gives no warning.
    int code = GetFmtIOError();
    return code == kFmtIOFileNotFound || code == kFmtIOGeneralError || code == kFmtIOAccessDenied;
}

// Warns but does not stop: the line naming the file has been written by then, and the writer goes
// on after the message whatever the user does about the file.
void CheckFilterFile(const std::string& name, bool left) {
    if (!MissingFromFolder("filter", name)) return;
    const char* middle =
        left ? "', used at the leftContact of this def-file isn't saved yet in the map \\vorna23\\filter\\. \n"
               "Please save this file in this map. Otherwise, opening this def-file '"
             : "', used at the rightContact of this def-file isn't saved yet in the map \\vorna23\\filter\\. \n"
               "Please save this file in this map. Otherwise, opening this def-file '";
    // The message names the problem by the global wp.problemname, not by the handle being written.
    MessagePopup("Warning !", Fmt("%s<%s%s%s%s%s", "The filterfile  '", name, middle, wp.problemname,
                                  "' in the future will cause an error."));
}

// The layer index counts from 0 and the message from 1, so index 0 is reported as layer 1. As with
// the filter file, writing goes on after the message.
void CheckAbsorptionFile(const std::string& name, int layerIndex, bool pureA) {
    if (!MissingFromFolder("absorption", name)) return;
    const char* middle =
        pureA ? "of this def-file is not saved yet in the map [current VORNA-directory]\\absorption\\. \n"
                "Please save this file in this map. Otherwise, opening this def-file '"
              : "of this def-file isn't saved yet in the map [current VORNA-directory]\\absorption\\. \n"
                "Please save this file in this map. Otherwise, opening this def-file '";
    MessagePopup("Warning !", Fmt("%s<%s%s%s%i%s%s%s", "The absorptionfile  '", name, "', used in layer ",
                                  layerIndex + 1, middle, wp.problemname, "' in the future will cause an error."));
}

// ---- contacts ------------------------------------------------------------------------------

void WriteContact(int file, const ContactParameters& c, bool left, DefWriterKind kind) {
    // Both contacts pass through here, left as the back contact and right as the front contact.
    // The kind changes the explaining text, the blank line before the filter and the way the
    // quantity lines are formed, while the order of the keys stays the same.
    const bool first = kind == DefWriterKind::SaveProblem;
    const QuantityWriter writer = WriterOf(kind);
    const auto line = [&](QuantityRow row, double value) {
        // The last argument is true for the front contact, so that one row can serve both
        // contacts.
        QuantityToOutputLine(file, Row(row), value, writer, !left);
    };
    FmtFile(file, "%s\n\n", left ? kBackContact : kFrontContact);
    FmtFile(file, "flatband : %i[w1] (1: flatband contact imposed; 0: fixed Phi_m value)\n", c.flatband);
    FmtFile(file, "recalculate : %i[w1] (1 = do or 0 = do not recalculate phi_m to set flatband in each batch step)\n",
            c.recalculate);
    // The work function is written only for a contact with a fixed value. With flatband at 1 its
    // line is absent, and the reader can tell the two cases apart because it notes whether such a
    // line came.
    if (c.flatband == 0) line(contact_Fi_m, c.Fi_m);
    line(contact_Sn, c.Sn);
    line(contact_Sp, c.Sp);
    FmtFile(file,
            first ? "Tunneling to contact: %i (0: no tunneling, 1: with tunneling)\n" : "Tunneling to contact: %i\n",
            c.tunnelingToContact);
    line(contact_m_e, c.relativeElectronMass);
    line(contact_m_h, c.relativeHoleMass);
    if (first) FmtFile(file, "\n");
    // A filter that is switched off leaves no trace in the file: its kind, value and file name are
    // not saved.
    if (c.filterOn == 1) {
        if (c.filterTransmission == 1) FmtFile(file, "optical filter : transmission\n");
        else if (c.filterTransmission == 0) FmtFile(file, "optical filter : reflection\n");
        FmtFile(file, "wavelength independent: %i\n", c.wavelengthIndependent);
        if (c.wavelengthIndependent == 0) {
            // Only the name is written, without its folder, so that the file does not depend on
            // where the project lies. The check then looks for this same name in the filter
            // folder.
            const std::string name = FileNamePart(c.filterfile);
            FmtFile(file, "filterfile : %s\n", name);
            CheckFilterFile(name, left);
        } else {
            line(contact_filter, c.filterValue);
        }
    }
    // The front contact needs no blank line here, since the working point that follows it begins
    // with its own line break.
    if (left) FmtFile(file, "\n");
}

// ---- layers --------------------------------------------------------------------------------

void WriteAbsorption(int file, const Absorption& a, int layerIndex, QuantityWriter writer) {
    const auto constant = [&](QuantityRow row, double value) {
        QuantityToOutputLine(file, Row(row), value, writer);
    };
    // Source 0 writes the two constants and source 1 the file name; the form not in use is left
    // out of the file. Another source value writes nothing for this material.
    if (a.sourcePureA == 0) {
        FmtFile(file, "absorptionmodel pure A material (y=0) : coefficients A and B\n");
        constant(A_pureA, a.A_pureA);
        constant(B_pureA, a.B_pureA);
    } else if (a.sourcePureA == 1) {
        const std::string name = FileNamePart(a.filePureA);
        FmtFile(file, "absorptionmodel pure A material (y=0) : from file\n");
        FmtFile(file, "absorptionfile pure A material (y=0) : %s\n", name);
        CheckAbsorptionFile(name, layerIndex, true);
    }
    // The keys for pure B are worded differently from those for pure A, not just with another
    // letter. The reader recognises lines by their text, so neither wording can be brought in line
    // with the other here alone.
    if (a.sourcePureB == 0) {
        FmtFile(file, "absorption pure B material (y=1), model : coefficients A and B\n");
        constant(A_pureB, a.A_pureB);
        constant(B_pureB, a.B_pureB);
    } else if (a.sourcePureB == 1) {
        const std::string name = FileNamePart(a.filePureB);
        FmtFile(file, "absorption pure B material (y=1), model : from file\n");
        FmtFile(file, "absorption pure B material (y=1), file : %s\n", name);
        CheckAbsorptionFile(name, layerIndex, false);
    }
}

// The graded quantities of a layer in the order of the file, run by run as their rows place them;
// the writer of the saved problem puts the tunnelling masses after the mobilities, the settings
// writer before the composition.
void WriteLayerKeys(int file, const LayerParameters& layer, int index, DefWriterKind kind) {
    // Most graded quantities belong to the material; the composition and the absorption grading
    // are fetched through the layer instead, which is why there are two helpers below.
    const MaterialParameters& m = layer.material;
    const bool first = kind == DefWriterKind::SaveProblem;
    const QuantityWriter writer = WriterOf(kind);
    const auto graded = [&](DefinitionRun run) {
        // The rows of a run give both the quantities and their order, so a graded quantity is
        // added or moved in the table and not here. Each row in these runs must have a profile in
        // the material record, because the pointer is used without a test.
        for (const DeviceQuantity* row : RowsOfRun(run)) {
            const DeviceQuantity& q = Row(*row);
            QuantityProfileToOutputLine(file, q, *MaterialProfile(m, q), writer);
        }
    };
    FmtFile(file, "%s\n\n", kLayer);
    FmtFile(file, "name : %s\n", layer.name);
    QuantityToOutputLine(file, Row(thickness), m.thickness, writer);
    // The switch and the masses move together in both kinds: the flag comes directly before the
    // masses it applies to, here ahead of the composition or, for a saved problem, after the first
    // graded run.
    if (!first) {
        FmtFile(file, "Tunneling in layer: %i\n", m.tunnelingInLayer);
        graded(DefinitionRun::TunnellingMasses);
    }
    const auto layerProfile = [&](QuantityRow row) {
        const DeviceQuantity& q = Row(row);
        QuantityProfileToOutputLine(file, q, *LayerQuantityProfile(layer, q), writer);
    };
    layerProfile(composition);
    graded(DefinitionRun::BeforeMasses);
    if (first) {
        FmtFile(file, "Tunneling in layer: %i (0: no tunneling, 1: with tunneling)\n", m.tunnelingInLayer);
        graded(DefinitionRun::TunnellingMasses);
    }
    graded(DefinitionRun::AfterMasses);
    layerProfile(absorption_grading);
    WriteAbsorption(file, m.absorption, index, writer);
    FmtFile(file, "\n");
}

// The layer is taken by a reference that can be changed, because the older density fields of each
// defect are brought up to date while it is being written.
void WriteBulkDefects(int file, LayerParameters& layer, DefWriterKind kind) {
    const QuantityWriter writer = WriterOf(kind);
    // The count is held to the size of the record, so a damaged count cannot lead the loop past
    // the last defect; a negative one writes no defects.
    const int count = std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS);
    for (int d = 0; d < count; ++d) {
        auto& levels = layer.srh[d];
        BulkRecombinationParameters& p = levels[0];
        // What the whole defect shares is taken from its first level, so at least one level is
        // written even when the stored count is 0. The upper bound protects the fixed arrays
        // below.
        const int n = std::clamp(p.numberOfLevels, 1, MAX_DEFECT_LEVELS);
        // The first defect opens the section and each later one is introduced by "next": three
        // defects give the section word, next, next.
        FmtFile(file, "%s\n", d == 0 ? kBulkDefects : "next");
        FmtFile(file, "\n");
        FmtFile(file, "type : %s (%i[w2] level(s) )\n", Word(defectTypeStringsSaveAndLoad, p.type), n);
        FmtFile(file, "energy distribution : %s\n",
                Word(energyDistrTypeStringsSaveAndLoad, p.energy.distribution));
        // The sign < separates target and source in these formats, so the one in the text is
        // written as %<.
        FmtFile(file, "Reference for defect energy : %i[w2] ; 0 = above EV (VORNA%<2.7); 1 = above Ei; 2 = below EC\n",
                p.energy.energyReference);
        QuantityToOutputLine(file, Row(defect_Echar), p.energy.Ekar, writer);
        if (p.energy.useCorrelationEnergy) QuantityToOutputLine(file, Row(defect_Ecor), p.energy.Ecor, writer);
        if (p.energy.degeneracyFactorsOne) FmtFile(file, "degeneracy factors equal one\n");
        QuantityProfileToOutputLine(file, Row(defect_Nt), p.Nt, writer);
        // Must stay between the density profile and the four lines below: profile, Lkar, Nleft and
        // Nright are read from p after this call and so carry what it leaves there.
        DefectDensityToOlderFields(p);
        FmtFile(file, "profile : %s\n", Word(spatialDistrTypeStringsSaveAndLoad, p.spatialProfile));
        QuantityToOutputLine(file, Row(defect_Lkar), p.Lkar, writer);
        // True for every distribution but the single level; it tells the line writer that the
        // density is one per unit of energy.
        const bool perEnergy = p.energy.distribution != ENERGYDISTR_SINGLE;
        QuantityToOutputLine(file, Row(defect_Nleft), p.Nleft, writer, false, perEnergy);
        QuantityToOutputLine(file, Row(defect_Nright), p.Nright, writer, false, perEnergy);

        FmtFile(file, "leveltype : ");
        for (int i = 0; i < n; ++i) FmtFile(file, "%s[]\t", Word(deflevTypeStringsSaveAndLoad, levels[i].aard));
        FmtFile(file, "\n");
        // From here the file runs by quantity and not by level: a defect of three levels gives one
        // line with three values for each of the quantities, in the order of the level types
        // above.
        for (QuantityRow row : {defect_sigma_n, defect_sigma_p, defect_Et}) {
            const DeviceQuantity& q = Row(row);
            double values[MAX_DEFECT_LEVELS];
            for (int i = 0; i < n; ++i) values[i] = *QuantityNumber(levels[i], q);
            QuantityLevelsToOutputLine(file, q, values, n, writer);
        }

        // One array serves both carriers. The first n places are filled anew before each call and
        // n is passed along, so the places after them are not to be read.
        std::array<OpticalCaptureProperties, MAX_DEFECT_LEVELS> capture;
        for (int i = 0; i < n; ++i) capture[i] = levels[i].optCaptElectrons;
        PrintOptCapt(file, capture, n, "electrons");
        for (int i = 0; i < n; ++i) capture[i] = levels[i].optCaptHoles;
        PrintOptCapt(file, capture, n, "holes");
        FmtFile(file, "\n");
    }
}

// The numbers of a metastable transition after its processes, in the order of the file.
constexpr QuantityRow kTransitionNumbers[] = {meta_sigma_acc_n, meta_sigma_acc_p, meta_sigma_don_n, meta_sigma_don_p,
                                              meta_E_EE,        meta_E_HC,        meta_E_EC,        meta_E_HE,
                                              meta_E_TR};

// The slots are gone through in full because transitions in use need not be adjacent. The slot
// number goes into the heading: with slots 0 and 2 in use the file holds transition 0 and
// transition 2, and each can return to its own slot.
void WriteMetastableTransitions(int file, const LayerParameters& layer, DefWriterKind kind) {
    const QuantityWriter writer = WriterOf(kind);
    for (int t = 0; t < MAX_METASTABLE; ++t) {
        const MetaStableDefectParameters& m = layer.metadefect[t];
        if (m.allowmeta == 0) continue;
        FmtFile(file, "%s: transition %i\n\n", kMetastable, t);
        QuantityProfileToOutputLine(file, Row(meta_Ntotal), m.Ntotal, writer);
        FmtFile(file, "DonorDefect : %i[w2]\n", m.DonorDefect);
        FmtFile(file, "AcceptorDefect : %i[w2]\n", m.AcceptorDefect);
        FmtFile(file, "Donor charge state : %i[w2]\n", m.DonorChargeState);
        QuantityToOutputLine(file, Row(meta_PhononFrequency), m.PhononFrequency, writer);
        FmtFile(file, "Metastability type : %i[w2]\n", m.MetastabilityType);
        FmtFile(file, "Electron process : %i[w2]\n", m.ElectronProcess);
        FmtFile(file, "Hole process : %i[w2]\n", m.HoleProcess);
        FmtFile(file, "UserDefined Activation Energies : ");
        // The flags are stored as 8-bit integers, which are character types; the cast makes them
        // come out as numbers.
        for (std::int8_t flag : m.EactComputed) FmtFile(file, "%i\t", static_cast<int>(flag));
        FmtFile(file, "\n");
        for (QuantityRow row : kTransitionNumbers) {
            // The array above holds both the choice and the order of these lines. A row added to
            // it must belong to a number of the transition record, since the pointer is used
            // without a test.
            const DeviceQuantity& q = Row(row);
            QuantityToOutputLine(file, q, *QuantityNumber(m, q), writer);
        }
        FmtFile(file,
                "Reference for transition energy : %i[w2] ; 0 = above EV (VORNA%<2.7); 1 = above Ei; 2 = below EC\n",
                m.TransitionEnergyReference);
        QuantityToOutputLine(file, Row(meta_initialacceptorconfiguration),
                             m.initialacceptorconfiguration, writer);
        FmtFile(file, "\n");
    }
}

// Called for the boundary between a layer and the next one. The interface's own keys come first
// and are written even when it has no defects.
void WriteInterface(int file, const InterfaceParameters& iface, DefWriterKind kind) {
    const QuantityWriter writer = WriterOf(kind);
    const auto line = [&](QuantityRow row, double value, bool perEnergy = false) {
        QuantityToOutputLine(file, Row(row), value, writer, false, perEnergy);
    };
    FmtFile(file, "%s\n\n", kInterface);
    FmtFile(file, "interfacename : %s\n", iface.interfacename);
    FmtFile(file, "Intraband tunneling : %i (0: no tunneling, 1: with tunneling)\n", iface.intrabandTunneling);
    line(interface_m_e, iface.relativeElectronMass);
    line(interface_m_h, iface.relativeHoleMass);
    FmtFile(file, "\n");
    const int count = std::clamp(iface.numberOfDefects, 0, MAX_INTERFACE_DEFECTS);
    for (int d = 0; d < count; ++d) {
        const InterfaceRecombinationParameters& x = iface.ifdefect[d];
        FmtFile(file, "%s\n", d == 0 ? kInterfaceDefects : "next");
        FmtFile(file, "\n");
        FmtFile(file, "type : %s\n", Word(defectTypeStringsSaveAndLoad, x.type));
        // The left values go under the plain rows and the right values under the rows ending in
        // right, so each carrier has two lines, left first.
        line(ifdefect_sigma_n, x.sigma_nleft);
        line(ifdefect_sigma_nright, x.sigma_nright);
        line(ifdefect_sigma_p, x.sigma_pleft);
        line(ifdefect_sigma_pright, x.sigma_pright);
        FmtFile(file, "Tunneling to trap: %i (0: no tunneling, 1: with tunneling)\n", x.tunnelingToTrap);
        line(ifdefect_m_e, x.relativeElectronMass);
        line(ifdefect_m_h, x.relativeHoleMass);
        FmtFile(file, "energy distribution : %s\n", Word(energyDistrTypeStringsSaveAndLoad, x.energy.distribution));
        FmtFile(file, "Reference for defect energy : %i[w2] ; %s\n", x.energy.energyReference,
                "3 = above highest EV; 4 = below lowest EC; 5 = above Ei left; 6 = above Ei right; 7 = above EV "
                "left (= VORNA%<2.7 reference); 8 = above EV right; 9 = above middle of interface gap");
        line(ifdefect_Et, x.energy.Et);
        line(ifdefect_Echar, x.energy.Ekar);
        // As for the bulk defects, the density counts as one per unit of energy unless the
        // distribution is a single level.
        line(ifdefect_N, x.N, x.energy.distribution != ENERGYDISTR_SINGLE);
        FmtFile(file, "\n");
    }
}

// ---- working point -------------------------------------------------------------------------

void WriteWorkingPoint(int file) {
    // Here each line begins with its line break instead of ending with one, so optional lines can
    // be left out without leaving gaps, and the file ends without a line break. A new line must
    // follow the same pattern.
    FmtFile(file, "\n%s\n\n", kWorkingPoint);
    FmtFile(file, wp.illuminatedFrom == 1 ? "illuminated from : right" : "illuminated from : left");
    // The section takes its values from globals and always uses the form of the saved problem,
    // also when the settings writer is at work.
    WriteText(file, "\n" + QuantityLineText(Row(wp_Rfront), Rfront,
                                             QuantityWriter::SavedProblem));
    WriteText(file, "\n" + QuantityLineText(Row(wp_Tfront), Tfront,
                                             QuantityWriter::SavedProblem));
    // The switch and the value are written together or not at all, so the value of a resistance
    // that is switched off is not saved. The shunt below works the same way.
    if (wp.seriesResistanceOn == 1) {
        FmtFile(file, "%s<\nSeries resistance : %i[w2] (1: Rs enabled; 0: Rs disabled)", wp.seriesResistanceOn);
        WriteText(file, "\n" + QuantityLineText(Row(wp_Rs), wp.seriesResistance,
                                                 QuantityWriter::SavedProblem));
    }
    if (wp.shuntOn == 1) {
        FmtFile(file, "%s<\nShunt conductance : %i[w2] (1: Gsh enabled; 0: Gsh disabled)", wp.shuntOn);
        WriteText(file, "\n" + QuantityLineText(Row(wp_Gsh), wp.shuntConductance,
                                                 QuantityWriter::SavedProblem));
    }
    // The two reference choices depend on one flag and are left out together when it is 0.
    if (wp.referencesShown != 0) {
        FmtFile(file, "%s<\nvoltage V applied to : %i[w2] (+1: right contact; -1: left contact)", wp.voltageAppliedTo);
        FmtFile(file,
                "%s<\ncell reference system : %i[w2] (1: as a consumer (consumed power = +VJ; 0: as a generator "
                "(generated power = +VJ) )",
                wp.cellReference);
    }
}

}  // namespace

// Writes the whole file to a handle that the caller has opened and must close. The sections follow
// the order in which the reader walks through them, so they cannot be moved here alone. The
// contacts, layers and convergence settings come from the set; the remarks, analysis keys and
// working point come from the remarks box and globals.
void WriteDefinitionFile(int file, InputParameters& set, DefWriterKind kind) {
    CellParameters& cell = set.cellParas;
    WriteHeaderAndRemarks(file);
    WriteNumericalSettings(file, set.conv, kind);
    WriteContact(file, cell.leftContact, true, kind);
    // With a count of 0 the two contacts follow each other directly, which is the form of a new
    // device that the reader knows.
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    for (int i = 0; i < layers; ++i) {
        LayerParameters& layer = cell.layer[i];
        WriteLayerKeys(file, layer, i, kind);
        WriteBulkDefects(file, layer, kind);
        WriteMetastableTransitions(file, layer, kind);
        // An interface belongs to the layer before it, so the last layer has none: three layers
        // write interfaces 0 and 1.
        if (i < layers - 1) WriteInterface(file, cell.interface[i], kind);
        FmtFile(file, "\n");
    }
    WriteContact(file, cell.rightContact, false, kind);
    WriteWorkingPoint(file);
}

// Writes the settings kind of the global parameter set to a handle that is already open and stays
// open. The conversion of zonnecel runs before the first line is written, and that order must be
// kept.
void SaveDefinitionFile(int file) {
    DeriveAndConvert(zonnecel);
    WriteDefinitionFile(file, parameterset1, DefWriterKind::Settings);
}
