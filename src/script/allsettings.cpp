// The all-settings file (".vorna"): every settings file of the program in one container, each
// between its begin and end marker, and the general settings that only this container carries.
// Reading copies each marked section into a temporary file of its own kind and hands that to the
// section's own reader, so every section keeps the format (and the checks) of its own file.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "batch/batchfiles.h"
#include "app/records_panels.h"
#include "batch/recorder.h"
#include "batch/recordpanel.h"
#include "fitting/scf.h"
#include "app/panels.h"
#include "app/startup.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/numerical_settings.h"
#include "model/parameters.h"
#include "app/remarks_panels.h"
#include "model/remarks.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/deffile.h"
#include "problemfile/lifecycle.h"
#include "problemfile/linereader.h"
#include "problemfile/scan.h"
#include "script/script.h"
#include "script/script_internal.h"

using namespace script_detail;

namespace {

// ---------------------------------------------------------------------------------------------
// General settings

enum class GeneralTarget { ErrorMode, ListMode, RecordVoltageMax, RecordVoltageStep, Discretisations, WidthTail, WidthGauss };

struct GeneralRow {
    const char* key;      // as written (the reader looks for it anywhere in the line)
    const char* readKey;  // what the reader looks for
    bool integer;
    int width, precision;
    const char* tail;
    int control;
    GeneralTarget target;
};

constexpr const char* kDiscretisedTail = " (a defect band is discretised into  separate single levels)";

// In the order written.
const std::array<GeneralRow, 7>& GeneralRows()
{
    static const std::array<GeneralRow, 7> rows = {{
        {"handling of error messages :", "handling of error messages :", true, 2, 0,
         " ; 0=to screen and wait for ackowledgement; 1=append to log file; 2=overwrite log file",
         PANEL_NUMERICAL_ERRORHANDLING, GeneralTarget::ErrorMode},
        {"output list after a convergence error :", "output list after a convergence error :", true, 2, 0,
         " ; 0=truncate; 1=fill with zero's; 2=fill with white space", PANEL_NUMERICAL_ACTIONLIST,
         GeneralTarget::ListMode},
        {"maximum voltage for the recording of solar cell characteristics (V) :", "maximum voltage for the recording",
         false, 12, 6, "", PANEL_NUMERICAL_RECORDVMAX, GeneralTarget::RecordVoltageMax},
        {"minimum voltage increment for the recording of solar cell characteristics (V) :",
         "minimum voltage increment for the recording", false, 12, 8, "", PANEL_NUMERICAL_RECORDVSTEP,
         GeneralTarget::RecordVoltageStep},
        {"number of energy levels in a distribution :", "number of energy levels in a distribution :", true, 2, 0,
         kDiscretisedTail, PANEL_NUMERICAL_DISCRETISATIONS, GeneralTarget::Discretisations},
        {"width of tail-like energy distribution (multiple of Echar) :", "width of tail-like energy distribution",
         false, 8, 4, kDiscretisedTail, PANEL_NUMERICAL_WIDTHTAIL, GeneralTarget::WidthTail},
        {"width of gaussian energy distribution (multiple of Echar) :", "width of gaussian energy distribution", false,
         8, 4, kDiscretisedTail, PANEL_NUMERICAL_WIDTHGAUSS, GeneralTarget::WidthGauss},
    }};
    return rows;
}

// The reader's test order differs from the writing order: the two recording voltages come last.
constexpr std::array<int, 7> kGeneralReadOrder = {0, 1, 4, 5, 6, 2, 3};

// The value a row writes, from the record that holds the setting: the numerical record, or the
// reporter's and the result lists' modes. Never the panel: a script's `set` writes the record only,
// and what it set is what the file must keep.
double GeneralValue(const GeneralRow& r)
{
    const ConvergenceParameters& c = parameterset1.conv;
    switch (r.target) {
    case GeneralTarget::ErrorMode: return ErrorMessageMode;
    case GeneralTarget::ListMode: return ActionListMode;
    case GeneralTarget::RecordVoltageMax: return c.recordVoltageMax;
    case GeneralTarget::RecordVoltageStep: return c.recordVoltageStep;
    case GeneralTarget::Discretisations: return c.defectdiscretisations;
    case GeneralTarget::WidthTail: return c.widthtail;
    case GeneralTarget::WidthGauss: return c.widthgauss;
    }
    return 0.0;
}

// The number of the line after its key's colon (`from` lies within the key or just after it), read
// by the one rule of numbers: a misspelt one ("1,5", "1_000", "nan") is not read as the number it
// begins with. None when no number stands there: the line's comment after the value ("; 0=to
// screen ...") is never read as its value.
WrittenNumber NumberAfter(const std::string& line, std::size_t from)
{
    const bool pastColon = from > 0 && line[from - 1] == ':';
    const std::size_t colon = pastColon ? std::string::npos : line.find(':', from);
    return ReadWrittenNumber(line, colon == std::string::npos ? from : colon + 1);
}


// The record's field a row sets, when it sets one.
std::optional<NumericalField> FieldOf(GeneralTarget target)
{
    switch (target) {
    case GeneralTarget::RecordVoltageMax: return NumericalField::RecordVoltageMax;
    case GeneralTarget::RecordVoltageStep: return NumericalField::RecordVoltageStep;
    case GeneralTarget::Discretisations: return NumericalField::DefectDiscretisations;
    case GeneralTarget::WidthTail: return NumericalField::WidthTail;
    case GeneralTarget::WidthGauss: return NumericalField::WidthGauss;
    default: return std::nullopt;
    }
}

// Takes a row's value; a setting of the numerical record is judged by its range first. Returns why
// it was refused.
std::optional<std::string> ApplyGeneral(const GeneralRow& r, double value)
{
    const int p = PanelHandle(PanelId::numerical);
    // A setting of the numerical record is judged as it was given, as wherever else it enters: a whole
    // number given as 7.5 is refused, not rounded.
    if (const auto field = FieldOf(r.target)) {
        if (auto why = SetNumericalValue(parameterset1.conv, generatieparameters, *field, value)) return why;
    } else {
        // The two modes take the nearest whole number; a number beyond any whole number's reach is
        // judged as it was given, so that its refusal names it.
        if (r.integer && std::fabs(value) < 1e9) value = std::round(value);
        // The output list has three choices; every other whole number of the error handling shows a
        // report and logs it.
        const bool list = r.target == GeneralTarget::ListMode;
        const double lowest = list ? 0.0 : -1e9, highest = list ? 2.0 : 1e9;
        if (!(value >= lowest && value <= highest)) {
            char given[32];
            std::snprintf(given, sizeof given, "%.6g", value);
            return KeyOfLine(r.key) + ": " + given + " lies outside its range (" +
                   (list ? std::string("0, 1 or 2") : std::string("a whole number")) + ")";
        }
    }
    if (r.integer) {
        const int v = static_cast<int>(value);
        if (SetCtrlVal(p, r.control, v) == UIE_WrongDataType) SetCtrlVal(p, r.control, static_cast<double>(v));
        if (r.target == GeneralTarget::ErrorMode) ErrorMessageMode = v;
        if (r.target == GeneralTarget::ListMode) ActionListMode = v;
        return std::nullopt;
    }
    if (SetCtrlVal(p, r.control, value) == UIE_WrongDataType)
        SetCtrlVal(p, r.control, static_cast<int>(std::lround(value)));
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The container

enum class Section { Definition, Action, Batch, Recorder, Fitting, General };

struct SectionRow {
    Section section;
    const char* begin;
    const char* end;
    const char* temporary;
    int kind;
};

const std::array<SectionRow, 6> kSections = {{
    {Section::Definition, ">> begin of problem definition file", ">> end of problem definition file",
     "temporary definition file.def", FILEKIND_DEF},
    {Section::Action, ">> begin of action list file", ">> end of action list file", "temporary action list file.act",
     FILEKIND_ACTION},
    {Section::Batch, ">> begin of batch settings file", ">> end of batch settings file",
     "temporary batch settings file.sbf", FILEKIND_BATCH_SETTINGS},
    {Section::Recorder, ">> begin of recorder settings file", ">> end of recorder settings file",
     "temporary recorder settings file.srf", FILEKIND_RECORD_SETTINGS},
    {Section::Fitting, ">> begin of curve fitting settings file", ">> end of curve fitting settings file",
     "temporary curve fitting settings file.scf", FILEKIND_FIT_SETTINGS},
    {Section::General, ">> begin of general VORNA settings file", ">> end of general VORNA settings file",
     "temporary general VORNA settings file.def", FILEKIND_ALL_SETTINGS},
}};

constexpr const char* kAllSettingsTitle = "Error whilst reading the all-settings file";

void WriteSection(int file, Section s)
{
    switch (s) {
    case Section::Definition:
        SaveDefinitionFile(file);
        ShowConvertedCell();
        break;
    case Section::Action: SaveActionPanelInFile(file, 0); break;
    case Section::General: SaveGeneralVORNASettings(file, 0); break;
    // The batch, recorder and curve-fitting settings are written by their own subsystems.
    case Section::Batch: SaveBatchSettingsInFile(file, 0); break;
    case Section::Recorder: SaveRecordSettingsInFile(file, 0); break;
    case Section::Fitting: SaveCurveFittingSettingsInFile(file, 0); break;
    }
}

// Reads one section's private copy with the section's own reader, which reports what it refuses.
// False when the section was not taken (the reader said why, or this says it).
bool ReadSection(const SectionRow& row, std::string& path)
{
    switch (row.section) {
    case Section::Definition: {
        if (!LoadDefinitionFile(path)) return false;
        // The problem is known by the section's name, not by the name of its passing copy.
        parameterset1.problemname = row.temporary;
        ResetTextBox(PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM, parameterset1.problemname);
        return true;
    }
    case Section::Action: return SetActionPanelFromFile(path) >= 0;
    case Section::General: {
        const int status = SetGeneralVORNASettingsFromFile(path);
        return status != kLineReadError && status != kSettingsFileRefused;
    }
    case Section::Batch: return SetBatchFromFile(path) >= 0;
    case Section::Recorder: {
        const bool read = SetRecordFromFile(path) >= 0;
        RefreshRecordList();
        return read;
    }
    case Section::Fitting: return SetCurveFittingFromFile(path) >= 0;
    }
    return false;
}

// The private copy of a section: a new file named after the section's temporary file with a random
// part ("temporary definition file ~3fa9c2e1b07d.def"), in the folder of its kind, held by this run
// until it is removed, so that programs sharing a program folder never read each other's copies and
// the copies a killed run left behind are removed by the next run that makes one.
std::unique_ptr<PrivateFile> PrivateCopy(const SectionRow& row)
{
    std::string path;
    CheckVORNAPaths(&path, nullptr, row.temporary, row.kind);
    path = ToPlatformPath(path);
    // The folder of the kind is made when the program folder does not hold it yet.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    const std::size_t dot = path.rfind('.');
    return std::make_unique<PrivateFile>(path.substr(0, dot) + " ~", path.substr(dot));
}

std::string DefFolder() { return MakePathname(GetProjectDir(), "def"); }

}  // namespace

void SaveGeneralVORNASettings(int file, int header)
{
    if (file < 0) return;
    if (header == 1) WriteCommentLinesInFile(file, "General VORNA Settings file");
    WriteLine(file, "");
    for (const GeneralRow& r : GeneralRows()) {
        const double v = GeneralValue(r);
        const std::string value = r.integer ? Fmt("%i[w*]", r.width, static_cast<int>(std::lround(v)))
                                            : FmtRealThatReadsBack(v, r.width, r.precision);
        WriteLine(file, std::string(r.key) + " " + value + r.tail);
    }
}

int SetGeneralVORNASettingsFromFile(std::string& path)
{
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_ALL_SETTINGS);
    long long size = 0;
    const int status = GetFileSize(ToPlatformPath(path), size);
    if (status < 0) return status;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) {
        VORNAErrorMessage("Error whilst setting the general VORNA settings: SetGeneralVORNASettingsFromFile()",
                          "General Settings File not found:\n   " + path);
        return f;
    }
    std::string line;
    long number = 0;
    int n = 0;
    bool refused = false;
    // Lines are read whole, their comments too (the writer's run past SCRIPT_LINE_LENGTH); one longer
    // than any line of the file may be is refused whole: read cut, its number could lose digits.
    constexpr int kLineLimit = 1023;
    for (;;) {
        n = ReadNonEmptyNonCommentLine(f, line, kLineLimit + 1, -1, 1, 0, &number);
        if (n < 0) break;
        if (n < 1) continue;
        if (n > kLineLimit) {
            ReportInputRefused("Error whilst setting the general VORNA settings: SetGeneralVORNASettingsFromFile()",
                               "The line is longer than " + std::to_string(kLineLimit) +
                                   " characters and was not read; the settings keep their values.\nFile: " + path +
                                   ", line " + std::to_string(number) + "\nLine: \"" + line.substr(0, 119) + "...\"");
            continue;
        }
        for (int k : kGeneralReadOrder) {
            const GeneralRow& r = GeneralRows()[static_cast<std::size_t>(k)];
            const std::size_t at = FindNoCase(line, r.readKey);
            if (at == std::string::npos) continue;
            const std::size_t after = at + std::string(r.readKey).size();
            const WrittenNumber read = NumberAfter(line, after);
            const double value = read.value;
            // A key without a number, or with a misspelt one, keeps the setting as it was, and says so;
            // a number that runs into text ("2x") is the number it begins with, and that is said too.
            if (read.Misspelt() && read.leading) {
                refused = true;
                ReportInputRefused("Error whilst setting the general VORNA settings: SetGeneralVORNASettingsFromFile()",
                                   KeyOfLine(r.key) + ": cannot be read as a number: " + TakenNumberText(read) +
                                       "\nFile: " + path +
                                       ", line " + std::to_string(number) + "\nLine: \"" + line + "\"");
            }
            if (read.Read() || read.leading) {
                if (const auto why = ApplyGeneral(r, value)) {
                    refused = true;
                    ReportInputRefused(
                        "Error whilst setting the general VORNA settings: SetGeneralVORNASettingsFromFile()",
                        *why + "; the setting keeps its value.\nFile: " + path + ", line " + std::to_string(number));
                }
            } else {
                refused = true;
                const std::string why = !read.Misspelt() ? std::string("No number after the key")
                                        : read.kind == WrittenNumber::Kind::NotFinite
                                            ? KeyOfLine(r.key) + ": is not a finite number (\"" + read.text + "\")"
                                            : KeyOfLine(r.key) + ": cannot be read as a number (" + MisspeltText(read) + ")";
                ReportInputRefused("Error whilst setting the general VORNA settings: SetGeneralVORNASettingsFromFile()",
                                  why +
                                      "; the setting keeps its value.\nFile: " + path + ", line " +
                                      std::to_string(number) + "\nLine: \"" + line + "\"");
            }
            break;
        }
    }
    CloseFile(f);
    return refused && n != kLineReadError ? kSettingsFileRefused : n;
}

void SaveAllVORNASettingsInFile(int file, int header)
{
    if (file < 0) return;
    if (header == 1) WriteCommentLinesInFile(file, "All VORNA Settings file");
    WriteLine(file, "");
    for (std::size_t i = 0; i < kSections.size(); ++i) {
        const SectionRow& s = kSections[i];
        if (i > 0) {
            WriteLine(file, "");
            WriteLine(file, "");
        }
        WriteLine(file, s.begin);
        WriteLine(file, "");
        WriteSection(file, s.section);
        WriteLine(file, "");
        if (s.section == Section::Definition) WriteLine(file, "");
        WriteLine(file, s.end);
    }
}

int SetAllVORNASettingsFromFile(std::string& path)
{
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_ALL_SETTINGS);
    long long size = 0;
    if (const int sized = GetFileSize(ToPlatformPath(path), size); sized < 0) return sized;
    int f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) return f;
    // Lines are carried whole into the sections: each section's own reader judges its lines. A line
    // beyond this limit is carried cut, but still longer than any section's reader takes: it is
    // refused there, never read cut.
    constexpr int kLineLimit = 4096;
    std::string line;
    // The sections are set one by one as they are met: a file that cannot be read to its end (a
    // line holding a NUL, a read failure) is refused before any of them is set.
    int status = 0;
    while ((status = ReadLine(f, line, kLineLimit)) >= 0) {
    }
    const std::string failure = status == kReadLineError ? GetFmtIOErrorString(GetFmtIOError()) : std::string();
    CloseFile(f);
    if (status == kReadLineError) {
        ReportInputRefused(kAllSettingsTitle, failure + "\nNothing was set.\nFile: " + path);
        return 0;
    }
    f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) return f;
    int sections = 0;
    long number = 0;
    while (ReadLine(f, line, kLineLimit) >= 0) {
        ++number;
        const long begins = number;
        const SectionRow* row = nullptr;
        for (const SectionRow& s : kSections)
            if (!row && Begins(line, s.begin)) row = &s;
        if (!row) {
            // An end marker outside every section: its section's begin marker is missing (or misspelt),
            // so the lines above it were passed over as text between sections.
            for (const SectionRow& s : kSections)
                if (Begins(line, s.end)) {
                    ReportInputRefused(kAllSettingsTitle,
                                       std::string("The line \"") + s.end + "\" ends a section whose line \"" +
                                           s.begin + "\" is missing: the lines before it were not read as that "
                                           "section.\nFile: " + path + ", line " + std::to_string(number));
                    break;
                }
            continue;
        }
        ++sections;
        const std::unique_ptr<PrivateFile> held = PrivateCopy(*row);
        std::string copy = held->path();
        // Written in place: the file stays the one this run holds. The copy keeps each line of the
        // section at the number it has in the user's file (the lines before it are left empty, which
        // every section's reader passes over), so that the reports of the section's reader name the
        // user's lines.
        const int t = copy.empty() ? -1 : OpenFile(copy, FileAccess::Truncate);
        bool ended = false, copied = t >= 0;
        for (long k = 0; copied && k < begins; ++k)
            if (WriteLine(t, "") < 0) copied = false;
        while (!ended && ReadLine(f, line, kLineLimit) >= 0) {
            ++number;
            ended = Begins(line, row->end);
            if (copied && !ended && WriteLine(t, line) < 0) copied = false;
        }
        if (t >= 0 && CloseFile(t) != 0) copied = false;
        if (!copied) {
            ReportCommandFailure(kAllSettingsTitle, "The section could not be copied to a temporary file in the folder of its kind.\nFile: " + path);
            continue;
        }
        // A section that runs to the end of the file is still read, as far as it goes: the file was
        // cut short, which is said.
        if (!ended)
            VORNAErrorMessage(kAllSettingsTitle,
                              std::string("The file ends inside the section \"") + row->begin + "\" of line " +
                                  std::to_string(begins) + ", before its line \"" + row->end +
                                  "\": the file is incomplete (cut short). The section is read as far as it goes."
                                  "\nFile: " + path + ", line " + std::to_string(number));
        const std::string written = copy;
        bool taken = false;
        {
            const ReportsNameUserFile naming(written, path);
            taken = ReadSection(*row, copy);
        }
        if (!taken)
            ReportInputRefused(kAllSettingsTitle, std::string("The section \"") + row->begin + "\" was not taken.\nFile: " +
                                                      path + ", line " + std::to_string(begins));
        // The copy served its one reading (and goes with `held`).
        if (copy != written) std::remove(ToPlatformPath(copy).c_str());
    }
    CloseFile(f);
    if (sections == 0) {
        ReportInputRefused(kAllSettingsTitle, "The file holds no section of an all-settings file: nothing was set.\nFile: " + path);
        return 0;
    }
    // A file with only some sections sets just those (the other settings stay as they were), and a
    // section that stands twice is applied twice, the later one winning: both are containers as their
    // author meant them, read without a word.
    wp.problemname = path;
    InitializeRemarks(path);
    DimUnDimActionButtons();
    return 0;
}

int LoadAllVORNASettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(DefFolder(), "*.vorna", "*.vorna; *.vor", "Select a file with all VORNA settings",
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    SetAllVORNASettingsFromFile(path);
    SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_SETTINGSNAME, SplitPath(ToPlatformPath(path)).name);
    META_Mode = CheckMETAMode(parameterset1.cellParas);
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_META, CtrlAttr::Visible, META_Mode == 1 ? 1 : 0);
    return 0;
}

int SaveAllVORNASettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const char* title = "Error during saving all vorna settings, in SaveAllVORNASettings()";
    std::string path;
    const int chosen = FileSelectPopup(DefFolder(), "*.vorna", "*.vorna; *.vor",
                                       "Select a file to save all VORNA settings", VAL_SAVE_BUTTON, 0, 0, 1, 0, &path);
    if (chosen < 0) {
        VORNAErrorMessage(title, "An error occured during selection of the filename.");
        return -1;
    }
    if (chosen == VAL_NO_FILE_SELECTED) return -1;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten(title, path);
        return -1;
    }
    SaveAllVORNASettingsInFile(f, 1);
    if (CloseFile(f) != 0) {
        ReportFileNotWritten(title, path);
        return -1;
    }
    wp.problemname = path;
    InitializeRemarks(path);
    return 0;
}
