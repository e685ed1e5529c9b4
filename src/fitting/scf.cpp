// The curve-fitting settings file (".scf"): the numerical settings, the parameter rows by their keys
// and the measurement rows with their measured file, type, switches, weight and fixed parameter.
#include "fitting/scf.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "batch/batchavail.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "fitting/fitsearch.h"
#include "fitting/measlist.h"
#include "platform/numbertext.h"
#include "fitting/setuppanel.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/linereader.h"
#include "results/panelhandles.h"

namespace {

// Turns the curve fitter into lines of "key : value" text and rebuilds it from such lines.
// CurveFittingSettingsText produces the body, SaveCurveFittingSettingsInFile writes it out line by
// line, and SetCurveFittingFromFile reads it back by searching each line for the same key phrases,
// so a phrase changed on one side must be changed on the other. Loading runs in two stages: the
// whole file is read and its search settings judged first, and only then is the shared
// theCurveFitter cleared and filled. The two callbacks at the end put file selection dialogs in
// front of these functions.
constexpr const char* kReadTitle = "Error whilst reading curve fitting settings from scf file";

// Finds the key anywhere in the line with case ignored, so "MAX STEP SIZE whilst curve fitting :
// 0.1" matches "Max step size". Since a substring is enough, the order of the tests in an else-if
// chain decides which branch takes a line that holds two keys.
bool Has(const std::string& line, const char* key)
{
    std::string a = line, b = key;
    for (char& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a.find(b) != std::string::npos;
}

// The first number of a line, by the one rule of numbers (a comma is no separator here: "1,5" and
// "1,000,000" are misspelt, not 1).
WrittenNumber FirstNumber(const std::string& line)
{
    const std::size_t at = FindNumberStart(line);
    return at == std::string::npos ? WrittenNumber{} : ReadWrittenNumber(line, at);
}

// Takes what follows the first colon, without the blanks around it; later colons belong to the
// value, so "fixed parameter value : C:\data\a.txt" gives "C:\data\a.txt". A line without a colon
// gives an empty text.
std::string TextValue(const std::string& line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return "";
    std::size_t start = colon + 1;
    while (start < line.size() && IsSpaceOrTab(line[start])) ++start;
    std::string v = line.substr(start);
    while (!v.empty() && IsSpaceOrTab(v.back())) v.pop_back();
    return v;
}

// The level runs from 1 to 4 while the key arrays count from 0, hence the n - 1 beside n in the
// callers. Loading goes the other way with BatchKeyWordToBP_constant and the same level.
std::string Keyword(int code, int level) { return BP_constantToBatchKeyWord(code, level); }

// A block number from the file indexes a row of 9: outside 0..8 it names no row.
bool RowNumber(double v, int& row)
{
    // Written as a negated test so that a NaN, for which both comparisons are false, is turned
    // down too. A fraction is cut off: 8.7 names row 8, while 9 is refused.
    if (!(v >= 0.0 && v < MAX_FIT_PARAMETERS)) return false;
    row = static_cast<int>(v);
    return true;
}

// The four numbers of the search, with the ranges the set-up panel offers for them.
struct SearchSetting {
    // The key is the phrase looked for in a line, not the whole text before the colon: "Max step
    // size" also finds "Max step size whilst curve fitting". Both bounds are themselves allowed
    // values, and whole demands a value without a fraction.
    const char* key;
    double lowest, highest;
    bool whole;
};
constexpr SearchSetting kSearchSettings[] = {
    {"Max number of steps", 1, MAX_FIT_STEPS, true},
    {"Max step size", 1e-6, 1, false},
    {"Stop criterion for step size", 0, 1, false},
    {"Stop criterion for Chi square", 0, 1, false},
};

// Why the line of a search setting cannot be taken: its value after the colon is no number read
// whole, or lies outside the setting's range. Empty when it can.
std::string SearchSettingRefusal(const std::string& line, const SearchSetting& s)
{
    const std::size_t colon = line.find(':');
    // Without a colon the reading starts at the end of the line, where there is nothing to read,
    // so such a line is refused as holding no number.
    const std::size_t pos = colon == std::string::npos ? line.size() : colon + 1;
    const WrittenNumber n = ReadWrittenNumber(line, pos);
    const double v = n.value;
    const std::string range = s.whole ? fmt::format("a whole number from {} to {}", s.lowest, s.highest)
                                      : fmt::format("a number from {} to {}", s.lowest, s.highest);
    // A number that runs into text (leading) is let through to the range test with the value it
    // begins with. A non-finite one is left to the next block, which quotes the word itself.
    if (n.Misspelt() && n.kind != WrittenNumber::Kind::NotFinite && !n.leading)
        return fmt::format("The value of \"{}\" cannot be read as a number: {}; it must be {}", s.key, MisspeltText(n),
                           range);
    if (!n.Read() && !n.leading) {
        // "nan" and "inf" are named as every reader names them.
        std::size_t b = colon == std::string::npos ? line.size() : line.find_first_not_of(kSpaceOrTab, colon + 1);
        // substr throws for a start beyond the end of the text, so a value of blanks alone is
        // turned into an empty word at the end of the line.
        if (b == std::string::npos) b = line.size();
        const std::string word = line.substr(b, line.find_first_of(kSpaceOrTab, b) - b);
        if (IsNonFiniteWord(word))
            return fmt::format("The value of \"{}\" is not a finite number (\"{}\"); it must be {}", s.key, word, range);
        return fmt::format("The value of \"{}\" is not a number; it must be {}", s.key, range);
    }
    // The range is tested before the cast, so a value far too large for a long long is refused
    // without being converted. For the number of steps, 12.5 becomes 12 in the cast, differs from
    // itself and is refused.
    if (v < s.lowest || v > s.highest || (s.whole && v != static_cast<double>(static_cast<long long>(v))))
        return fmt::format("The value of \"{}\" must be {} (read {:g})", s.key, range, v);
    return {};
}

}  // namespace

// Builds the body in the order in which the loader needs it: the search settings first, then the
// parameter blocks, then the measurement blocks. Each appended piece ends in a newline, on which
// SaveCurveFittingSettingsInFile relies when it splits the text.
std::string CurveFittingSettingsText(const CurveFitter& f)
{
    std::string t;
    t += fmt::format("Max number of steps whilst curve fitting : {:4d}\n", f.maxSteps);
    // Written with the digits that read back to the value itself.
    t += "Max step size whilst curve fitting : " + FmtRealThatReadsBack(f.maxStepSize, 16, 8, true) + "\n";
    t += "Stop criterion for step size : " + FmtRealThatReadsBack(f.stepCriterion, 16, 8, true) + "\n";
    t += "Stop criterion for Chi square : " + FmtRealThatReadsBack(f.chiSquareCriterion, 16, 8, true) + "\n";
    for (int i = 0; i < f.numberOfParameters; ++i) {
        t += fmt::format("\nCurve fitting parameter {:2d} :\n\n", i);
        // The label number stands before the colon because the loader takes the first number of
        // the line as the label's place, 1 to 4, and the text after the colon as the keyword.
        for (int n = 1; n <= 4; ++n) t += fmt::format("label {} : {}\n", n, Keyword(f.key[i][n - 1], n));
        t += "minimum value : " + FmtRealThatReadsBack(f.minimum[i], 16, 8, true) + "\n";
        t += "maximum value : " + FmtRealThatReadsBack(f.maximum[i], 16, 8, true) + "\n";
        t += fmt::format("start value = actual value : {:4d}\n", f.startFromActual[i]);
        t += fmt::format("logarithmic variation : {:2d}\n", f.logarithmic[i]);
    }
    for (int m = 0; m < f.numberOfMeasurements; ++m) {
        const CurveFitMeasurement& r = f.measurement[m];
        t += fmt::format("\nMeasurement to be fitted {:2d} :\n\n", m);
        // Only the name is written, without its folder; on loading, CheckVORNAPaths is asked to
        // complete it as a measurement file.
        t += "measurement file : " + SplitPath(ToPlatformPath(r.file)).name + "\n";
        t += fmt::format("measurement type : {:2d}\n", r.type);
        t += fmt::format("measurement show : {:2d}\n", r.show);
        t += fmt::format("measurement illumination : {:2d}\n", r.illumination);
        t += fmt::format("measurement number of points : {:3d}\n", r.numberOfPoints);
        t += fmt::format("measurement linlog mode : {:1d}\n", r.linlog);
        t += "measurement weight : " + FmtRealThatReadsBack(r.weight, 0, 6) + "\n";
        t += fmt::format("measurement fixed parameter : {:2d}\n", r.fixed);
        // A measurement without a fixed parameter ends its block here, so the loader leaves the
        // row's fixed type and values at their defaults.
        if (!r.fixed) continue;
        for (int n = 1; n <= 4; ++n) t += fmt::format("fixed parameter label {} : {}\n", n, Keyword(r.fixedKey[n - 1], n));
        if (r.fixedType == 1) {
            // The side of illumination is the one integer described as right or left instead of on
            // or off. The difference is for the human reader: the loader looks only for the word
            // "integer".
            const bool side = r.fixedKey[0] == BP1_ILLUMINATION && r.fixedKey[1] == BP2_SIDE;
            t += std::string("fixed parameter type : ") +
                 (side ? "integer (right=+1 / left=-1)" : "integer (on=1 / off=0)") + "\n";
            t += fmt::format("fixed parameter value : {:2d}\n", r.fixedInt);
        } else if (r.fixedType == 2) {
            // The type line has to come before the value line, since the loader chooses the field
            // for the value by the type it has already read. The words "integer", "double" and
            // "string" are what it recognises.
            t += "fixed parameter type : double (a value)\n";
            t += "fixed parameter value : " + FmtRealThatReadsBack(r.fixedValue, 14, 6, true) + "\n";
        } else if (r.fixedType == 3) {
            t += "fixed parameter type : string (a filename)\n";
            t += "fixed parameter value : " + SplitPath(ToPlatformPath(r.fixedFile)).name + "\n";
        }
    }
    return t;
}

void SaveCurveFittingSettingsInFile(int handle, int header)
{
    if (handle < 0) return;
    // Any other value of header leaves the comment lines out, as is needed when the body is one
    // section of a larger file.
    if (header == 1) WriteCommentLinesInFile(handle, "Curve Fitting Settings file");
    // The fitted parameters follow the batch set-up, and a load of the file rebuilds them from it: rows
    // the batch changed since they were last built are built anew first, so that the file reads back
    // to what it says (rows that still follow the batch keep what the set-up panel gave them).
    if (PanelHandle(PanelId::curvefitting) > 0 && !FitParametersFollowBatch(theCurveFitter, theBatch))
        UpdateCurveFitting(theBatch);
    const std::string text = CurveFittingSettingsText(theCurveFitter);
    std::size_t start = 0;
    // Relies on the text ending in a newline. With a last line lacking one, find would return
    // npos, end + 1 would wrap round to 0 and the loop would start again from the top.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        WriteLine(handle, text.substr(start, end - start));
        start = end + 1;
    }
}

int SetCurveFittingFromFile(std::string& path)
{
    // The completed path is written back into the caller's string, and the later messages show it
    // in that form.
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_FIT_SETTINGS);
    long long size = 0;
    if (GetFileSize(ToPlatformPath(path), size) < 0) return -1;
    const int file = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (file < 0) {
        VORNAErrorMessage("Error whilst setting the curve fitter: SetCurveFittingFromFile()",
                          "Curve Fitting Settings File not found:\n   " + path);
        return -1;
    }
    // A file that cannot be read to its end leaves the curve fitter as it was.
    std::vector<NumberedLine> lines;
    // Lines are read whole: a measured file's name may be up to 255 characters, so its line runs past
    // the 119 of the other lines, and a name read cut would find another file or none. A line longer
    // than any line of the file may be is refused with the file.
    constexpr int kLineLimit = 1023;
    // One character more than the limit is asked for, so that the length test below can tell a
    // line that is too long from one of exactly 1023 characters.
    const bool whole = ReadSignificantLines(file, kLineLimit + 1, 1, kReadTitle, path, lines);
    CloseFile(file);
    if (!whole) return -1;
    for (const NumberedLine& l : lines) {
        if (static_cast<int>(l.text.size()) <= kLineLimit) continue;
        ReportInputRefused(kReadTitle, fmt::format("Line {} is longer than {} characters.\nNothing was set.\nFile: {}",
                                                   l.number, kLineLimit, path));
        return -1;
    }
    // The search settings are judged before anything is set: a value the set-up panel would refuse
    // refuses the file, and the curve fitter stays as it was.
    for (const NumberedLine& l : lines)
        for (const SearchSetting& s : kSearchSettings) {
            // The first key found settles the line: once its value is accepted, the break moves on
            // to the next line. Lines with none of the four keys pass unjudged here.
            if (!Has(l.text, s.key)) continue;
            const std::string why = SearchSettingRefusal(l.text, s);
            if (why.empty()) break;
            ReportInputRefused(kReadTitle,
                               fmt::format("{}.\nNothing was set.\nFile: {}, line {}\nLine: \"{}\"", why, path, l.number,
                                           l.text.substr(0, 119)));
            return -1;
        }
    SetShortCellInfoForBatch();
    CurveFitter& f = theCurveFitter;
    // From here on the present fitter is being overwritten and no path returns -1 any more. A row
    // that cannot be used is dropped, the load goes on and the result is 0.
    InitialiseCurveFitParameters(f);
    InitialiseCurveFitMeasurements(f);
    // A staging fitter: a parameter's key is set in the row the file numbers it with, then copied
    // to the next free row of f. Blocks 5 and 7 of a file therefore end up in rows 0 and 1.
    CurveFitter scratch;
    InitialiseCurveFitParameters(scratch);
    InitialiseCurveFitMeasurements(scratch);

    std::string line;
    std::size_t at = 0;
    bool pending = false;   // the line in hand opens the next block
    // Moves to the next line, or hands out the present one again when an inner loop has stopped at
    // the heading of another block. In both cases lines[at - 1] is the line in hand, which Number
    // uses for the line number in its message.
    auto next = [&]() {
        if (pending) {
            pending = false;
            return true;
        }
        if (at >= lines.size()) return false;
        line = lines[at++].text;
        return true;
    };
    std::vector<std::pair<int, std::string>> parameterBlocks;   // for the batch comparison message
    // The first number of the line in hand; one that runs into text is the number it begins with, and
    // any other misspelt one is read as 0, as a line without a number is; both are reported with the line.
    const auto Number = [&](const std::string& text) {
        const WrittenNumber n = FirstNumber(text);
        if (n.Misspelt())
            ReportInputRefused(kReadTitle,
                               fmt::format("{}.\nFile: {}, line {}\nLine: \"{}\"",
                                           n.leading ? "the number is misspelt: " + TakenNumberText(n)
                                                     : MisspeltText(n) + " cannot be read as a number: 0 is taken",
                                           path, lines[at - 1].number, text.substr(0, 119)));
        return n.Read() || n.leading ? n.value : 0.0;
    };
    // The search settings are recognised only in this outer loop. A block runs on to the next
    // block heading or the end of the file, so a setting that stands after the first heading is
    // passed over by the block's own loop.
    while (next()) {
        if (Has(line, "Max number of steps")) {
            // The earlier pass judged the value after the colon, while Number takes the first
            // number of the whole line; the clamp holds the count within 1 to MAX_FIT_STEPS either
            // way.
            f.maxSteps = std::clamp(static_cast<int>(Number(line)), 1, MAX_FIT_STEPS);
        } else if (Has(line, "Max step size")) {
            f.maxStepSize = Number(line);
        } else if (Has(line, "Stop criterion for step size")) {
            f.stepCriterion = Number(line);
        } else if (Has(line, "Stop criterion for Chi square")) {
            f.chiSquareCriterion = Number(line);
        } else if (Has(line, "Curve fitting parameter")) {
            int p = -1;
            const bool valid = RowNumber(Number(line), p);
            std::string words[4] = {"nihil", "nihil", "nihil", "nihil"};
            FitKey key = UNSET_FIT_KEY;
            // Only the label lines are taken from a parameter block. The lines for minimum,
            // maximum, start value and logarithmic variation match nothing here, as the parameter
            // rows follow the batch set-up.
            while (next()) {
                if (Has(line, "Curve fitting parameter") || Has(line, "Measurement to be fitted")) {
                    // The heading belongs to the next block; without this flag the outer loop
                    // would step past it and that block would be lost.
                    pending = true;
                    break;
                }
                if (Has(line, "label")) {
                    const int n = static_cast<int>(Number(line));
                    if (n >= 1 && n <= 4) {
                        // The keyword is kept as written for the message about an unavailable
                        // parameter, next to the constant that is tested. A label missing from the
                        // file keeps "nihil" and its unset key.
                        words[n - 1] = TextValue(line);
                        key[n - 1] = BatchKeyWordToBP_constant(words[n - 1], n);
                    }
                }
            }
            // The test waits until the block has been read through, so that a refused block leaves
            // the reader at the next heading instead of amid its own lines.
            if (!valid || f.numberOfParameters >= MAX_FIT_PARAMETERS) continue;
            if (CheckAvailability(0, key[0], key[1], key[2], key[3])) {
                scratch.key[p] = key;
                CopyCurvefitParameter(f, scratch, f.numberOfParameters, p);
                ++f.numberOfParameters;
            } else {
                VORNAErrorMessage(kReadTitle,
                                  fmt::format("Curve Fitting Settings File: {}\nCurve fitting parameter {} not available "
                                              "with actual definitionfile(s) or action list\nCurve fitting parameter "
                                              "properties: {}; {}; {}; {}\nCurve fitting parameter discarded",
                                              path, p, words[0], words[1], words[2], words[3]));
            }
        } else if (Has(line, "Measurement to be fitted")) {
            int m = -1;
            // The number in the heading only has to be valid and to name the block in messages;
            // the row itself goes into the next free slot, whatever its number.
            const bool valid = RowNumber(Number(line), m);
            CurveFitMeasurement row;
            std::string words[4] = {"nihil", "nihil", "nihil", "nihil"};
            bool found = false;
            while (next()) {
                if (Has(line, "Measurement to be fitted") || Has(line, "Curve fitting parameter")) {
                    pending = true;
                    break;
                }
                if (Has(line, "measurement type")) row.type = static_cast<int>(Number(line));
                if (Has(line, "measurement show")) row.show = static_cast<int>(Number(line));
                else if (Has(line, "measurement illumination")) row.illumination = static_cast<int>(Number(line));
                else if (Has(line, "measurement number of points")) row.numberOfPoints = 0;
                else if (Has(line, "measurement linlog mode")) row.linlog = static_cast<int>(Number(line));
                else if (Has(line, "measurement weight")) row.weight = std::max(0.0, Number(line));
                else if (Has(line, "measurement fixed parameter")) row.fixed = static_cast<int>(Number(line));
                else if (Has(line, "fixed parameter type")) {
                    const std::string v = TextValue(line);
                    // A type with none of the three words becomes 0, and a value line after it is
                    // then ignored.
                    row.fixedType = Has(v, "integer") ? 1 : Has(v, "double") ? 2 : Has(v, "string") ? 3 : 0;
                } else if (Has(line, "fixed parameter value")) {
                    if (row.fixedType == 1) row.fixedInt = static_cast<int>(Number(line));
                    if (row.fixedType == 2) row.fixedValue = Number(line);
                    if (row.fixedType == 3) CheckVORNAPaths(&row.fixedFile, nullptr, TextValue(line), FILEKIND_OTHER);
                } else if (Has(line, "fixed parameter label")) {
                    const int n = static_cast<int>(Number(line));
                    if (n >= 1 && n <= 4) {
                        words[n - 1] = TextValue(line);
                        row.fixedKey[n - 1] = BatchKeyWordToBP_constant(words[n - 1], n);
                    }
                } else if (Has(line, "measurement file :")) {
                    std::string measured;
                    CheckVORNAPaths(&measured, nullptr, TextValue(line), FILEKIND_MEASUREMENTS);
                    long long bytes = 0;
                    // found stays false when the block has no file line at all, so such a
                    // measurement is dropped below just like one whose file is missing.
                    found = GetFileSize(ToPlatformPath(measured), bytes) >= 0;
                    row.file = found ? measured : std::string();
                    if (!found)
                        VORNAErrorMessage(kReadTitle, fmt::format("Curve Fitting Settings File: {}\nMeasurement file {} "
                                                                  "not found:\n{}\nMeasurement discarded",
                                                                  path, m, measured));
                }
            }
            // An unavailable fixed parameter costs only the fixing; the measurement itself is kept
            // and fitted without it.
            if (row.fixed && !CheckAvailability(0, row.fixedKey[0], row.fixedKey[1], row.fixedKey[2], row.fixedKey[3])) {
                VORNAErrorMessage(kReadTitle,
                                  fmt::format("Curve Fitting Settings File: {}\nFixed parameter for measurement {} not "
                                              "available with actual definitionfile(s) or action list\nFixed "
                                              "parameter properties: {}; {}; {}; {}\nFixed parameter discarded",
                                              path, m, words[0], words[1], words[2], words[3]));
                row.fixed = 0;
            }
            // A row without a fixed parameter carries the unset key, even when the file gave it
            // labels or its own key has just been turned down.
            if (!row.fixed) row.fixedKey = UNSET_FIT_KEY;
            const int kind = CurveFitMeasurementTypeToSimulationMeasurementType(row.type);
            // One failed condition drops the row: a bad block number, no measured file, a type
            // with no simulation counterpart (a negative kind), or no free slot.
            if (!valid || !found || kind < 0 || f.numberOfMeasurements >= MAX_FIT_MEASUREMENTS) continue;
            const int t = f.numberOfMeasurements++;
            f.measurement[t] = row;
            // The code joins the type and the slot in one number: type 2 in slot 3 gives
            // FITCODE_CURVEFIT + 203. The slot has to be the final one, so it is taken before this
            // call.
            InsertMeasurementsInStack({row.file}, 0, MEASLIST_INSERT_BEFORE, FITCODE_CURVEFIT + 100 * row.type + t,
                                      kind);
        }
    }
    // Looks for a batch parameter with the same four labels for each fitted one. The first fitted
    // parameter without a partner ends the search, so the user gets at most one message for the
    // file, and none if its keywords are all "nihil".
    for (int i = 0; i < f.numberOfParameters; ++i) {
        bool match = false;
        for (int r = 0; r < std::min(theBatch.nbp, MAX_BATCH_PARAMETERS) && !match; ++r) {
            const BatchParameter& b = theBatch.bp[r];
            match = b.label1 == f.key[i][0] && b.label2 == f.key[i][1] && b.label3 == f.key[i][2] &&
                    b.label4 == f.key[i][3];
        }
        if (match) continue;
        std::string w[4];
        bool allNihil = true;
        for (int n = 0; n < 4; ++n) {
            w[n] = Keyword(f.key[i][n], n + 1);
            allNihil = allNihil && w[n].find("nihil") != std::string::npos;
        }
        if (!allNihil)
            VORNAErrorMessage(kReadTitle, fmt::format("Curve Fitting Settings File: {}\nCurve fitting parameter {} not "
                                                      "found as a batch parameter\nCurve fitting parameter: {}; {}; {}; "
                                                      "{}\nCurve fitting parameters from file replaced with present "
                                                      "batch parameters",
                                                      path, i, w[0], w[1], w[2], w[3]));
        break;
    }
    // With the panel open, the rows are now rebuilt from the batch set-up, which is the
    // replacement that the message above announces.
    if (PanelHandle(PanelId::curvefitting) > 0) UpdateCurveFitting(theBatch);
    return 0;
}

int SaveCurveFittingSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string folder, path;
    CheckVORNAPaths(&folder, nullptr, "x", FILEKIND_FIT_SETTINGS);
    const int r = FileSelectPopup(SplitPath(folder).dir, "*.scf", "*.scf",
                                  "Select a file to save the VORNA curve fitting settings", VAL_SAVE_BUTTON, 0, 0, 1, 1,
                                  &path);
    // Zero means that no file was chosen and a negative result is an error; both an existing and a
    // new file are positive and go on to be written.
    if (r <= 0) return -1;
    const int file = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (file < 0) {
        ReportFileNotWritten("Curve fitting settings", path);
        return 0;
    }
    SaveCurveFittingSettingsInFile(file, 1);
    // Buffered text may reach the disk only on closing, so a full disk can show itself here after
    // the writes seemed to succeed.
    if (CloseFile(file) != 0) ReportFileNotWritten("Curve fitting settings", path);
    return 0;
}

int LoadCurveFittingSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string folder, path;
    CheckVORNAPaths(&folder, nullptr, "x", FILEKIND_FIT_SETTINGS);
    // Stricter than when saving: only a file that already exists can be loaded, so a newly typed
    // name ends the call too.
    if (FileSelectPopup(SplitPath(folder).dir, "*.scf", "*.scf", "Select a file with VORNA curve fitting settings",
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, &path) != VAL_EXISTING_FILE_SELECTED)
        return -1;
    SetCurveFittingFromFile(path);
    return 0;
}
