#include "problemfile/profileline.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "model/filekinds.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"
#include "problemfile/defnumbers.h"
#include "problemfile/scan.h"

namespace {

// Truncation toward zero of a law or kind of grading read as a double; a value beyond the int
// range cannot be a law and is taken as an invalid one.
int TruncateToInt(double v) {
    if (!(v > -1e9 && v < 1e9)) return -1;
    return static_cast<int>(v);
}

std::string TrimTrailingBlanks(std::string s) {
    while (!s.empty() && IsSpaceOrTab(s.back())) s.pop_back();
    return s;
}

}  // namespace

std::string FileNamePart(const std::string& path) { return SplitPath(ToPlatformPath(path)).name; }

void ProfileToOutputLine(int file, const Profile& profile, const std::string& name, const std::string& unit,
                         int exponentForm, int width, int precision, double toFile) {
    FmtFile(file, "%s<%s :\t", name);
    const double values[7] = {profile.valueA, profile.valueB, profile.par1, profile.par2,
                              profile.par3,   profile.left,   profile.right};
    // A value too small for the fixed form's digits would be written as 0, which is not what was
    // set and which a band gap or permittivity cannot read back as; it is written in the exponent
    // form instead, which every reader takes. Every value is written with the digits it takes to
    // read back as the same number: the form's digits where they hold it.
    const double smallestFixed = 0.5 * std::pow(10.0, -precision);
    for (double v : values) {
        const bool lost = exponentForm == 0 && v != 0.0 && std::fabs(v) < smallestFixed;
        WriteText(file, FmtRealThatReadsBack(v, width, precision, exponentForm != 0 || lost, toFile) + "\t");
    }
    FmtFile(file, "%s[a]<%i[w2]\t", profile.law);
    FmtFile(file, "%s[a]<%i[w2]\t", profile.gradedOn);
    std::string gradingName;
    if (profile.law == 12) {
        gradingName = FileNamePart(profile.gradingFile);
        FmtFile(file, "%s[a]<%s\t", gradingName);
    }
    FmtFile(file, "%s[a]<%s\n", unit);
    if (profile.law == 12 && BeginsWithNoCase(name, "composition grading"))
        FmtFile(file, "%s[a]<Grading file: %s\n", gradingName);
}

namespace {

// The value in the line's format, with as many more digits as it takes to read back as the same number
// (in the unit the program keeps it in: `toFile` converts it to the file's).
std::string NumberText(NumberFormat format, double value, double toFile) {
    format = CarryingFormat(format, value);
    return FmtRealThatReadsBack(value, format.width, format.precision, format.exponent, toFile);
}

// The factor from the unit the program keeps a quantity in to the unit a writer writes it in.
double ToFileUnit(const DeviceQuantity& q, QuantityWriter writer) {
    return writer == QuantityWriter::Material ? 1.0 : q.userToSI;
}

}  // namespace

std::string QuantityLineText(const DeviceQuantity& q, double value, QuantityWriter writer, bool rightContact,
                             bool perEnergy) {
    std::string text = std::string(q.fileKey) + FileLine(q).afterKey +
                       NumberText(FileNumberFormat(q, writer, rightContact), value, ToFileUnit(q, writer));
    const char* unit = FileUnit(q, writer, perEnergy);
    if (unit != nullptr && unit[0] != '\0') text += std::string(" ") + unit;
    return text;
}

void QuantityToOutputLine(int file, const DeviceQuantity& q, double value, QuantityWriter writer, bool rightContact,
                          bool perEnergy) {
    WriteText(file, QuantityLineText(q, value, writer, rightContact, perEnergy) + "\n");
}

void QuantityProfileToOutputLine(int file, const DeviceQuantity& q, const Profile& profile, QuantityWriter writer) {
    const NumberFormat format = FileNumberFormat(q, writer);
    ProfileToOutputLine(file, profile, FileLineKey(q, profile.gradedOn), FileUnit(q, writer),
                        format.exponent ? 1 : 0, format.width, format.precision, ToFileUnit(q, writer));
}

void QuantityLevelsToOutputLine(int file, const DeviceQuantity& q, const double* values, int count,
                                QuantityWriter writer) {
    std::string text = std::string(q.fileKey) + FileLine(q).afterKey;
    for (int i = 0; i < count; ++i)
        text += NumberText(FileNumberFormat(q, writer), values[i], ToFileUnit(q, writer)) + "\t";
    WriteText(file, text + FileUnit(q, writer) + "\n");
}

void InputLineToProfile(const std::string& line, Profile& profile, std::string_view unit) {
    std::array<double, 9> slot;
    slot.fill(kProfileSlotUnread);
    // Checked: a number of the line that cannot be read, or is not finite, is refused (BadNumber)
    // rather than ending the list early and changing the form the line is read in.
    std::size_t end = 0;
    int read = CheckedReals(line, 0, slot.data(), 9, end, InFileUnit(unit));
    // A line that holds its key alone gives no value: it is refused, not read as the marker of a slot
    // the line did not fill.
    if (read == 0) RefuseMissingValue(line, "is missing (the line holds its key alone)");
    // A line is read whole or not at all. It carries one number (a uniform value), seven or eight
    // (the older forms, which files of earlier versions hold: the law last, graded over y) or
    // nine; two to six numbers fit no form, and reading them as one would put values into the
    // wrong fields. After the numbers only the unit in brackets may follow (after nine, the
    // grading file's name first).
    if (read >= 2 && read <= 6)
        RefuseValue(line, Fmt("holds %i numbers; a graded line holds 1, 7, 8 or 9", read));
    std::size_t restAt = end;
    while (restAt < line.size() && IsSpaceOrTab(line[restAt])) ++restAt;
    // The marker in a slot counts as a missing number, so it chooses the form: one in the eighth
    // slot reads the line in the seven-number form, one in the ninth in the eight-number form.
    const bool nineNumbers = read == 9 && slot[6] != kProfileSlotUnread && slot[7] != kProfileSlotUnread &&
                             slot[8] != kProfileSlotUnread;
    const bool fileNamed = nineNumbers && TruncateToInt(slot[7]) == 12;
    if (!fileNamed && restAt < line.size() && line[restAt] != '[') {
        std::size_t wordEnd = restAt;
        while (wordEnd < line.size() && line[wordEnd] != ' ' && line[wordEnd] != '\t') ++wordEnd;
        RefuseValue(line, "cannot be read as a number (\"" + line.substr(restAt, wordEnd - restAt) + "\")");
    }
    if (slot[6] == kProfileSlotUnread) {
        profile.valueA = profile.valueB = profile.par1 = profile.left = profile.right = slot[0];
        profile.par2 = profile.par3 = 1.0;
        profile.law = 0;
        profile.gradedOn = 2;
    } else {
        // Seven numbers give one shape parameter for both par2 and par3; eight or nine give both,
        // and a ninth is the graded-on flag.
        const int o = slot[7] == kProfileSlotUnread ? 0 : 1;
        profile.valueA = slot[0];
        profile.valueB = slot[1];
        profile.par1 = slot[2];
        profile.par2 = slot[3];
        profile.par3 = slot[3 + o];
        profile.left = slot[4 + o];
        profile.right = slot[5 + o];
        profile.law = TruncateToInt(slot[6 + o]);
        profile.gradedOn = nineNumbers ? TruncateToInt(slot[8]) : 0;
    }
    SetProfileScaleFlags(profile);
    if (nineNumbers && profile.law == 12) {
        std::string name;
        if (ScanTextAfterNineNumbers(line, name) && !TrimTrailingBlanks(name).empty()) {
            // A name without drive and folder is sought in the grading folder; a completed path
            // that does not fit a path field is refused and the profile keeps its file.
            std::string full;
            if (CheckVORNAPaths(&full, nullptr, name, FILEKIND_GRADING) == 0) profile.gradingFile = full;
        }
    }
}

void InputLineToShortProfile(const std::string& line, ShortProfile& shortProfile) {
    Profile scratch;
    InputLineToProfile(line, scratch);
    shortProfile.law = scratch.law;
    shortProfile.gradedOn = scratch.gradedOn;
}

void PrintNumbers(int file, const double* values, int count, const std::string& numberFormat) {
    if (numberFormat.size() > 63) return;
    const std::string format = "%s<" + numberFormat + "\t";
    for (int i = 0; i < count; ++i) FmtFile(file, format, values[i]);
}

int PrintOptCapt(int file, std::span<const OpticalCaptureProperties> levels, int count,
                 const std::string& carrier) {
    count = std::clamp(count, 0, static_cast<int>(std::min<std::size_t>(levels.size(), MAX_DEFECT_LEVELS)));
    bool anyOn = false;
    for (int i = 0; i < count; ++i)
        if (levels[i].enabled) anyOn = true;
    if (!anyOn) return 0;

    if (levels[0].enabled)
        FmtFile(file, "optical capture data (%s): %s\n", carrier, levels[0].filename);
    else
        FmtFile(file, "optical capture data [%s]: level 1, none\n", carrier);
    for (int i = 1; i < count; ++i) {
        if (levels[i].enabled)
            FmtFile(file, "optical capture data [%s]: level %i, %s\n", carrier, i + 1, levels[i].filename);
        else
            FmtFile(file, "optical capture data [%s]: level %i, none\n", carrier, i + 1);
    }
    FmtFile(file, "optical capture of %s, data from model: ", carrier);
    for (int i = 0; i < count; ++i) FmtFile(file, "%s<%i\t", levels[i].fromModel);
    FmtFile(file, "\n");

    // The model's parameters, each a line of its row.
    double values[MAX_DEFECT_LEVELS];
    using enum QuantityRow;
    constexpr QuantityRow kElectrons[] = {defect_optical_n_electrons, defect_optical_mass_electrons,
                                          defect_optical_field_electrons, defect_optical_Emax_electrons};
    constexpr QuantityRow kHoles[] = {defect_optical_n_holes, defect_optical_mass_holes, defect_optical_field_holes,
                                      defect_optical_Emax_holes};
    for (QuantityRow row : carrier == "holes" ? kHoles : kElectrons) {
        const DeviceQuantity& q = Quantity(row);
        for (int i = 0; i < count; ++i) values[i] = levels[i].*q.optical;
        QuantityLevelsToOutputLine(file, q, values, count, QuantityWriter::SavedProblem);
    }
    return 1;
}
