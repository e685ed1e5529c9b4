// Batch settings files (".sbf").
#include "batch/batchfiles.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "batch/batchavail.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "batch/batchtext.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/linereader.h"
#include "results/panelhandles.h"

namespace {

constexpr const char* kReadTitle = "Error whilst reading batch settings from sbf file";
constexpr int kLine = 119;

std::string Lower(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Position just behind `key` in the line (case ignored), or npos.
std::size_t After(const std::string& lowerLine, const char* key)
{
    const std::string k = Lower(key);
    const std::size_t at = lowerLine.find(k);
    return at == std::string::npos ? at : at + k.size();
}

// The number at `at` (blanks skipped), by the one rule of numbers: one that runs into text is the
// number it begins with (MisspeltValue reports it); any other misspelt one is none.
bool Number(const std::string& line, std::size_t at, double& v)
{
    const WrittenNumber n = ReadWrittenNumber(line, at);
    if (!n.Read() && !n.leading) return false;
    v = n.value;
    return true;
}

// The keys whose value is a number.
constexpr const char* kNumberKeys[] = {
    "variation of definition files :", "simultaneous :", "values from a list :", "values are file names :",
    "number of parameters :", "logarithmic variation :", "startvalue :", "stopvalue :", "number of steps :",
    "number of file names :"};

// A misspelt number of a key line or a list line: why, and whether the number it begins with is taken
// (it runs into text: "1.5x" is 1.5) or none is (a mark between its digits: "1,5", "3/4", "1'000").
struct MisspeltNumber {
    std::string why;   // empty when the line holds no misspelt number
    bool taken = false;
    std::string what;  // the key or list line, for the report of a number taken
    WrittenNumber number;
    bool parameterValue = false;   // a value of the batch parameter (start, stop, list), in its key's unit
};

MisspeltNumber MisspeltValue(const std::string& line, const std::string& lowerLine)
{
    const auto judged = [](const WrittenNumber& n, const std::string& what) {
        MisspeltNumber m;
        if (!n.Misspelt()) return m;
        m.why = what + " cannot be read as a number: " + MisspeltText(n);
        m.taken = n.leading;
        m.what = what;
        m.number = n;
        return m;
    };
    for (const char* key : kNumberKeys) {
        const std::size_t at = After(lowerLine, key);
        if (at == std::string::npos) continue;
        std::string name = key;
        name.resize(name.size() - 2);
        MisspeltNumber m = judged(ReadWrittenNumber(line, at), "The value of \"" + name + "\"");
        m.parameterValue = name == "startvalue" || name == "stopvalue";
        return m;
    }
    if (lowerLine.rfind("parameter ", 0) != 0) return {};
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) return {};
    MisspeltNumber m = judged(ReadWrittenNumber(line, colon + 1), "The list value");
    m.parameterValue = true;
    return m;
}

// The text after the first colon from `at`, leading blanks skipped.
std::string TextAfterColon(const std::string& line, std::size_t at = 0)
{
    std::size_t c = line.find(':', at);
    if (c == std::string::npos) return "";
    ++c;
    while (c < line.size() && line[c] == ' ') ++c;
    return line.substr(c);
}

std::string Where(const std::string& file, long line) { return Fmt("%s<Batch Settings File: %s (line %i)", file, static_cast<int>(line)); }

void Report(const std::string& file, long line, const std::string& what)
{
    ReportInputRefused(kReadTitle, Where(file, line) + "\n" + what);
}

std::string ProjectFile(const std::string& sub, const std::string& name)
{
    return MakePathname(MakePathname(GetProjectDir(), sub), name);
}

bool Exists(const std::string& path)
{
    long long size = 0;
    return GetFileSize(ToPlatformPath(path), size) >= 0;
}

// Whether the key names one quantity: its first level names a place, and each level below holds a
// code wherever the device offers codes at it ("layer 1; nihil" names a layer and nothing in it).
bool NamesAQuantity(const BatchParameterKey& key)
{
    if (key.label1 < 0) return false;
    const ShortCellDefinition* first = cellinfo.empty() ? nullptr : &cellinfo[0];
    const int codes[4] = {key.label1, key.label2, key.label3, key.label4};
    for (int k = 1; k < 4; ++k) {
        if (codes[k] != -1) continue;
        int list[BP2_LIST_SIZE];
        std::fill(std::begin(list), std::end(list), -1);
        const int status = k == 1   ? AvailableBP2_Constants(first, list, codes[0])
                           : k == 2 ? AvailableBP3_Constants(first, list, codes[0], codes[1])
                                    : AvailableBP4_Constants(first, list, codes[0], codes[1], codes[2]);
        if (status != 1) continue;
        for (int code : list)
            if (code != -1 && code != BP_ANY) return false;
    }
    return true;
}

// Why the rows of a batch read from a file cannot run as they stand, naming the row and the line
// of its block; empty when they can. What the set-up would otherwise change without a word is
// refused: a logarithmic range that does not lie above 0 (its steps would all be its start), a key
// that names no quantity (nothing would be varied), a quantity varied by two rows, a row varied
// simultaneously with the row above it in another number of steps (it would be re-divided), and a
// list that holds no value.
std::string BatchRowsRefusal(const Batch& batch, const std::array<long, MAX_BATCH_PARAMETERS>& lines)
{
    const int n = std::min(batch.nbp, MAX_BATCH_PARAMETERS);
    for (int r = 0; r < n; ++r) {
        const BatchParameter& row = batch.bp[r];
        const std::string where = Fmt("%s<Batch parameter %i (line %i) ", r, static_cast<int>(lines[r]));
        if (!NamesAQuantity(KeyOf(row)))
            return where + "names no quantity: \"" + BP_constantToBatchKeyWord(row.label1, 1) + "; " +
                   BP_constantToBatchKeyWord(row.label2, 2) + "; " + BP_constantToBatchKeyWord(row.label3, 3) + "; " +
                   BP_constantToBatchKeyWord(row.label4, 4) + "\"";
        if (row.fromList == 0 && row.logarithmic == 1 && !(row.startvalue > 0.0 && row.stopvalue > 0.0))
            return where + "varies logarithmically from " + ShortNumber(row.startvalue) + " to " + ShortNumber(row.stopvalue) +
                   ": a logarithmic range must lie above 0";
        if (row.fromList == 1 && row.numberOfSteps < 1) return where + "takes its values from a list that holds none";
        for (int q = 0; q < r; ++q)
            if (KeyOf(batch.bp[q]) == KeyOf(row))
                return where + Fmt("%s<varies the quantity that batch parameter %i (line %i) varies", q,
                                   static_cast<int>(lines[q]));
        if (r > 0 && row.simultaneous == 1 && row.numberOfSteps != batch.bp[r - 1].numberOfSteps)
            return where + Fmt("%s<is varied simultaneously with batch parameter %i, in %i steps where that one "
                               "takes %i: simultaneous parameters take the same number of steps",
                               r - 1, row.numberOfSteps, batch.bp[r - 1].numberOfSteps);
    }
    return {};
}

}  // namespace

int BatchListFileKind(const BatchParameterKey& k)
{
    int kind = -1;
    if (k.label1 == BP1_INITIAL_WP) kind = FILEKIND_WORKPOINT;
    if (k.label2 == BP2_FILTER_FILE) kind = FILEKIND_FILTER;
    if (k.label2 == BP2_SPECTRUM_FILE) kind = FILEKIND_SPECTRUM;
    if (k.label2 == BP2_GENERATION_FILE) kind = FILEKIND_GENERATION;
    if (k.label2 == BP2_ABSFILE_A || k.label2 == BP2_ABSFILE_B) kind = FILEKIND_ABSORPTION;
    if (k.label2 == BP2_COMPOSITION_FILE) kind = FILEKIND_GRADING;
    if (k.label2 == BP2_MATERIAL_FILE) kind = FILEKIND_MATERIAL;
    if (k.label3 == BP3_OPTFILE_N) kind = 21;
    if (k.label3 == BP3_OPTFILE_P) kind = 22;
    if (k.label4 == BP4_GRADING_FILE) kind = FILEKIND_GRADING;
    return kind;
}

void SaveBatchSettingsInFile(int f, int header)
{
    if (f < 0) return;
    if (header == 1) WriteCommentLinesInFile(f, "Batch Settings file");
    if (theBatch.deffileswitch) {
        const std::vector<std::string>& paths = theBatch.deffilepaths;
        FmtFile(f, "variation of definition files : %i[w2]\n", 1);
        FmtFile(f, "number of definition files : %i[w3]\n", static_cast<int>(paths.size()));
        for (int i = 0; i < static_cast<int>(paths.size()); ++i) {
            std::string name;
            CheckVORNAPaths(nullptr, &name, paths[static_cast<std::size_t>(i)], FILEKIND_DEF);
            FmtFile(f, "definition filename %i[w3]:%s\n", i, name);
        }
    }
    for (int p = 0; p < theBatch.nbp && p < MAX_BATCH_PARAMETERS; ++p) {
        const BatchParameter& r = theBatch.bp[p];
        FmtFile(f, "\nBatch parameter %i[w1] :\n\n", p);
        FmtFile(f, "Label 1 : %s\n", BP_constantToBatchKeyWord(r.label1, 1));
        FmtFile(f, "Label 2 : %s\n", BP_constantToBatchKeyWord(r.label2, 2));
        FmtFile(f, "Label 3 : %s\n", BP_constantToBatchKeyWord(r.label3, 3));
        FmtFile(f, "Label 4 : %s\n", BP_constantToBatchKeyWord(r.label4, 4));
        FmtFile(f, "simultaneous : %i[w2]\n", r.simultaneous);
        FmtFile(f, "values from a list : %i[w2]\n", r.fromList);
        FmtFile(f, "logarithmic variation : %i[w2]\n", r.logarithmic);
        if (r.fromList != 1) {
            // Written with the digits that read back to the value itself.
            FmtFile(f, "startvalue : %s\n", FmtRealThatReadsBack(r.startvalue, 16, 8, true));
            FmtFile(f, "stopvalue : %s\n", FmtRealThatReadsBack(r.stopvalue, 16, 8, true));
            FmtFile(f, "number of steps : %i[w4]\n", r.numberOfSteps);
            continue;
        }
        FmtFile(f, "values are file names : %i[w2]\n", r.valuesAreFileNames);
        const bool names = r.valuesAreFileNames == 1;
        const int n = names ? static_cast<int>(r.valuelistChartype.size()) : static_cast<int>(r.valuelist.size());
        FmtFile(f, names ? "number of file names : %i[w4]\n" : "number of parameters : %i[w4]\n", n);
        FmtFile(f, names ? "list of filenames saved : %i[w2]\n" : "list of parameters saved : %i[w2]\n", r.listSaved);
        if (r.listSaved == 1) {
            FmtFile(f, "filepath : %s\n", r.listpath);
            FmtFile(f, "filename : %s\n", r.listname);
        }
        for (int k = 0; k < n; ++k) {
            if (names)
                FmtFile(f, "file %i[w3]:%s\n", k, r.valuelistChartype[k]);
            else
                FmtFile(f, "parameter %i[w3]: %s\n", k, FmtRealThatReadsBack(r.valuelist[k], 16, 8, true));
        }
    }
}

void SetBatchDefinitionFiles(const std::vector<std::string>& paths)
{
    theBatch.deffilepaths = paths;
    theBatch.deffilenamelist.clear();
    for (const std::string& p : paths) {
        std::string name;
        CheckVORNAPaths(nullptr, &name, p, FILEKIND_DEF);
        theBatch.deffilenamelist.push_back(name);
    }
    theBatch.numberOfDeffiles = static_cast<int>(paths.size());
    ShowDefinitionFiles();
}

int SetBatchFromFile(std::string path)
{
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_BATCH_SETTINGS);
    if (!Exists(path)) return -1;
    int f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) {
        VORNAErrorMessage("Error whilst setting the batch: SetBatchFromFile()",
                          Fmt("%s<Batch Settings File not found:\n   %s", path));
        return -1;
    }
    // The whole file is read before the batch is touched: a file that cannot be read to its end
    // leaves the batch set-up as it was.
    std::vector<NumberedLine> lines;
    const bool whole = ReadSignificantLines(f, kLine + 1, FILEKIND_BATCH_SETTINGS, kReadTitle, path, lines);
    CloseFile(f);
    if (!whole) return kSettingsFileRefused;
    // A batch whose rows cannot run as they stand is refused whole: the set-up stays as it was.
    const Batch before = theBatch;
    std::array<long, MAX_BATCH_PARAMETERS> rowLines{};
    InitialiseBatch(theBatch);
    for (BatchParameter& r : theBatch.bp) {
        r.valuelist.clear();
        r.valuelistChartype.clear();
    }
    // First pass: the definition files.
    int on = 0;
    std::vector<std::string> kept;
    std::string line;
    long number = 0;
    for (const NumberedLine& read : lines) {
        line = read.text;
        number = read.number;
        if (static_cast<int>(line.size()) > kLine) continue;   // refused in the second pass
        const std::string low = Lower(line);
        double v = 0;
        std::size_t at = 0;
        if ((at = After(low, "variation of definition files :")) != std::string::npos) {
            if (Number(line, at, v)) on = v == 1.0 ? 1 : 0;
        } else if (After(low, "number of definition files :") != std::string::npos) {
        } else if ((at = After(low, "definition filename")) != std::string::npos) {
            std::string name = FileNameOfLine(TextAfterColon(line, at)), full;
            if (CheckVORNAPaths(&full, nullptr, name, FILEKIND_DEF) != 0) continue;
            if (!Exists(full)) {
                Report(path, number, "Definition file not found: " + full + "\nDefinition file discarded");
                continue;
            }
            kept.push_back(full);
        }
    }
    if (on == 1 && static_cast<int>(kept.size()) < MIN_BATCH_DEFINITION_FILES) {
        ReportInputRefused(kReadTitle,
                          Fmt("%s<Batch Settings File: %s\nOnly %i existing definition files found (should be %>= 2)"
                              "\nVariation of definition files is disabled in the batch set-up",
                              path, static_cast<int>(kept.size())));
        on = 0;
    }
    theBatch.deffileswitch = on;
    SetBatchDefinitionFiles(kept);
    if (!on) theBatch.numberOfDeffiles = 0;
    ShowDefinitionFiles();
    SetCtrlAttribute(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, CtrlAttr::Visible, on);
    if (on) {
        const std::string list = ProjectFile("bdf", "actual definition file list.bdf");
        const int out = OpenFile(ToPlatformPath(list), FileAccess::Write);
        if (out >= 0) {
            FmtFile(out, "actual list of definition files loaded in the batch set-up\n");
            for (const std::string& name : theBatch.deffilenamelist) FmtFile(out, "%s[w260]<file: %s\n", name);
            if (CloseFile(out) == 0) {
                theBatch.defListSaved = 1;
                theBatch.defListPath = list;
                theBatch.defListName = "actual definition file list.bdf";
            }
        }
    }
    SetShortCellInfoForBatch();

    // Second pass: the rows.
    bool inBlock = false;
    int block = 0, entries = 0;
    long blockLine = 0;
    BatchParameter row;
    std::string texts[4];
    bool unknownLabel = false;
    bool unreadValue = false;   // the block holds a number that cannot be read
    // What a block held of the lines that end it: its four labels and its count (the number of steps,
    // or of a list's entries), which the writer writes last but a list's entries.
    int labelsRead = 0;
    bool countRead = false;
    int unknownLines = 0, freeLines = 0, keyLines = 0;
    long firstUnknown = 0;
    std::string firstUnknownText;
    // A value the batch set-up refuses is reported with the line and leaves the row as it was.
    const auto judged = [&](const std::optional<std::string>& why) {
        if (why) Report(path, number, *why + ": not taken");
        return why.has_value();
    };
    const auto unknown = [&] {
        if (unknownLines++ > 0) return;
        firstUnknown = number;
        firstUnknownText = line.substr(0, kLine);
    };
    const auto finish = [&] {
        if (!inBlock) return;
        inBlock = false;
        // A block cut short (by the end of the file or the next block) is said so; the row is what was
        // read of it, as fresh rows give it: a range of the steps it holds, a list of the entries it holds.
        if (labelsRead != 0xF || !countRead) {
            // The first label missing, else the count.
            std::string missing;
            for (int k = 1; k <= 4 && missing.empty(); ++k)
                if ((labelsRead & (1 << (k - 1))) == 0) missing = Fmt("\"Label %i :\"", k);
            if (missing.empty())
                missing = row.fromList != 1           ? "\"number of steps :\""
                          : row.valuesAreFileNames == 1 ? "\"number of file names :\""
                                                        : "\"number of parameters :\"";
            char range[96];
            std::snprintf(range, sizeof range, "a range from %g to %g in %d steps", row.startvalue, row.stopvalue,
                          row.numberOfSteps);
            std::string taken = range;
            if (row.fromList == 1) {
                row.numberOfSteps = row.numberOfValues = row.numberOfFileNames = entries;
                taken = Fmt("%s<a list of the %i entries read", entries);
            }
            Report(path, blockLine,
                   Fmt("%s<Batch parameter %i is cut short: it ends before its %s line; it is taken as read, ", block,
                       missing) + taken);
        }
        if (row.fromList == 1) {
            // A list must hold what its count announced; a short list keeps the entries read.
            const int n = row.valuesAreFileNames == 1 ? static_cast<int>(row.valuelistChartype.size())
                                                      : static_cast<int>(row.valuelist.size());
            if (entries < n) {
                Report(path, blockLine, Fmt("%s<Batch parameter %i announces %i list entries but holds %i", block, n, entries));
                if (row.valuesAreFileNames == 1) row.valuelistChartype.resize(entries);
                else row.valuelist.resize(entries);
                row.numberOfSteps = row.numberOfValues = row.numberOfFileNames = entries;
            }
        }
        if (unknownLabel) {
            Report(path, blockLine, Fmt("%s<Batch parameter %i discarded: its key is not recognised", block));
            return;
        }
        if (unreadValue) {
            Report(path, blockLine,
                   Fmt("%s<Batch parameter %i discarded: it holds a number that cannot be read, and is not run", block));
            return;
        }
        if (!CheckAvailability(1, row.label1, row.label2, row.label3, row.label4)) {
            ReportInputRefused(kReadTitle,
                              Where(path, blockLine) +
                                  Fmt("%s<\nBatch parameter %i not available with actual definitionfile(s) or action "
                                      "list\nBatch parameter properties: %s; %s; %s; %s\nBatch parameter discarded",
                                      block, texts[0], texts[1], texts[2], texts[3]));
            return;
        }
        if (theBatch.nbp >= MAX_BATCH_PARAMETERS) {
            Report(path, blockLine,
                   Fmt("%s<Batch parameter %i discarded: a batch holds at most %i batch parameters", block,
                       MAX_BATCH_PARAMETERS));
            return;
        }
        rowLines[static_cast<std::size_t>(theBatch.nbp)] = blockLine;
        theBatch.bp[theBatch.nbp++] = row;
    };
    for (const NumberedLine& read : lines) {
        line = read.text;
        number = read.number;
        const int length = static_cast<int>(line.size());
        // A line beyond the limit is refused whole, never read cut (a cut file name could name
        // another file).
        if (length > kLine) {
            Report(path, number, Fmt("%s<the line is longer than %i characters and was not read", kLine));
            continue;
        }
        const std::string low = Lower(line);
        std::size_t at = 0;
        double v = 0;
        // A number that runs into text is the number it begins with, reported; one with a mark between
        // its digits is reported and not taken, and the row that holds it is not run: run without it, it
        // would run at a value nobody wrote.
        if (const MisspeltNumber m = MisspeltValue(line, low); !m.why.empty()) {
            if (m.taken) {
                // Said as the other roads say a number taken, in the unit of the parameter's key.
                const std::string unit = m.parameterValue && inBlock ? BatchKeyUnit(KeyOf(row)) : std::string();
                Report(path, number, m.what + " is misspelt: " + TakenNumberText(m.number, unit) + ".");
            } else {
                Report(path, number, m.why + ": not taken");
                if (inBlock) unreadValue = true;
                ++keyLines;
                continue;
            }
        }
        // The definition-file lines were taken in the first pass; the lines that say where a list
        // was saved are written for the user only.
        if (After(low, "variation of definition files :") != std::string::npos ||
            After(low, "number of definition files :") != std::string::npos ||
            After(low, "definition filename") != std::string::npos ||
            After(low, "list of filenames saved :") != std::string::npos ||
            After(low, "list of parameters saved :") != std::string::npos || After(low, "filepath :") != std::string::npos) {
            ++keyLines;
            continue;
        }
        if (After(low, "batch parameter") != std::string::npos) ++keyLines;
        if ((at = After(low, "batch parameter")) != std::string::npos) {
            finish();
            inBlock = true;
            blockLine = number;
            block = Number(line, at, v) ? static_cast<int>(v) : 0;
            InitialiseBatchParameters(row);
            row.valuelist.clear();
            row.valuelistChartype.clear();
            entries = 0;
            for (std::string& t : texts) t.clear();
            unknownLabel = false;
            unreadValue = false;
            labelsRead = 0;
            countRead = false;
            continue;
        }
        // Text before the first row is free (the single-shot batch file begins with two lines of it).
        if (!inBlock) {
            ++freeLines;
            continue;
        }
        bool label = false;
        for (int k = 1; k <= 4; ++k) {
            if ((at = After(low, Fmt("label %i :", k).c_str())) == std::string::npos) continue;
            std::size_t s = at;
            while (s < line.size() && line[s] == ' ') ++s;
            texts[k - 1] = line.substr(s);
            std::size_t matched = 0;
            int code = BatchKeyWordToBP_constant(texts[k - 1], k, &matched);
            // A keyword that ends in a number ("layer 2", "defect 1") names that one only when the
            // number ends there: "layer 21", "layer 2.5", "layer 2x" and "layer 1,5" name no layer 2.
            const std::string& text = texts[k - 1];
            if (code != -1 && matched > 0 && std::isdigit(static_cast<unsigned char>(text[matched - 1])) &&
                matched < text.size() && text[matched] != ' ' && text[matched] != '\t') {
                Report(path, number,
                       "Label " + std::to_string(k) + " \"" + text + "\" names no batch key: its number runs on");
                code = -1;
                unknownLabel = true;
            }
            // "nihil" is the written word for an empty level; any other word that names no key
            // makes the row unusable rather than silently shorter.
            else if (code == -1 && Lower(text).rfind("nihil", 0) != 0) {
                Report(path, number, "Label " + std::to_string(k) + " \"" + text + "\" names no batch key");
                unknownLabel = true;
            }
            (k == 1 ? row.label1 : k == 2 ? row.label2 : k == 3 ? row.label3 : row.label4) = code;
            labelsRead |= 1 << (k - 1);
            label = true;
            break;
        }
        if (label) continue;
        const auto value = [&](const char* key, double& out) {
            at = After(low, key);
            return at != std::string::npos && Number(line, at, out);
        };
        if (value("simultaneous :", v)) {
            row.simultaneous = v == 1.0 ? 1 : 0;
        } else if (value("values from a list :", v)) {
            row.fromList = v == 1.0 ? 1 : 0;
        } else if (value("values are file names :", v)) {
            row.valuesAreFileNames = v == 1.0 ? 1 : 0;
            if (row.valuesAreFileNames) row.listfilekind = BatchListFileKind(KeyOf(row));
        } else if (value("number of parameters :", v)) {
            countRead = true;
            if (judged(SetBatchRowValue(row, BatchField::ListEntries, v))) continue;
            if (row.fromList == 1 && row.valuesAreFileNames == 0) row.valuelist.assign(row.numberOfValues, 0.0);
            entries = 0;
        } else if (value("logarithmic variation :", v)) {
            row.logarithmic = v == 1.0 ? 1 : 0;
        } else if (value("startvalue :", v)) {
            judged(SetBatchRowValue(row, BatchField::Start, v));
        } else if (value("stopvalue :", v)) {
            judged(SetBatchRowValue(row, BatchField::Stop, v));
        } else if (value("number of steps :", v)) {
            countRead = true;
            judged(SetBatchRowValue(row, BatchField::Steps, v));
        } else if (value("number of file names :", v)) {
            countRead = true;
            if (judged(SetBatchRowValue(row, BatchField::ListEntries, v))) continue;
            row.numberOfFileNames = row.numberOfValues;
            if (row.fromList == 1 && row.valuesAreFileNames == 1) row.valuelistChartype.assign(row.numberOfFileNames, "");
            entries = 0;
        } else if ((at = After(low, "filename :")) != std::string::npos) {
            std::string full;
            const std::string name = FileNameOfLine(TextAfterColon(line, at - 1));
            if (CheckVORNAPaths(&full, nullptr, name, FILEKIND_BATCH_VALUES) != 0 || !Exists(full)) {
                Report(path, number,
                       "Batch parameter file (list of values or list of filenames) not found:\n" + full +
                           "\nBdf file discarded");
                row.fromList = 0;
            } else if (row.fromList == 1) {
                CheckVORNAPaths(nullptr, &row.listname, name, FILEKIND_BATCH_VALUES);
                row.listpath = full;
            }
        } else if (low.rfind("parameter ", 0) == 0 || low.rfind("file ", 0) == 0) {
            const bool isFile = low[0] == 'f';
            const bool fits = row.fromList == 1 && (row.valuesAreFileNames == 1) == isFile;
            const int n = isFile ? static_cast<int>(row.valuelistChartype.size()) : static_cast<int>(row.valuelist.size());
            if (!fits || entries >= n) {
                Report(path, number,
                       Fmt("%s<list line %i of batch parameter %i does not belong to a list of that kind and size: "
                           "passed over",
                           entries + 1, block));
                continue;
            }
            if (isFile) {
                std::string name = FileNameOfLine(TextAfterColon(line));
                if (static_cast<int>(name.size()) > DATA_NAME_LENGTH) {
                    Report(path, number, "file name longer than 255 characters: passed over");
                    continue;
                }
                row.valuelistChartype[entries++] = name;
            } else if (Number(line, line.find(':') + 1, v)) {
                row.valuelist[entries++] = v;
            } else {
                Report(path, number, "a list line holds no number: passed over");
            }
        } else {
            unknown();
        }
    }
    finish();
    if (const std::string why = BatchRowsRefusal(theBatch, rowLines); !why.empty()) {
        ReportInputRefused(kReadTitle, Fmt("%s<Batch Settings File: %s\n", path) + why +
                                           ".\nThe batch set-up is left as it was.");
        theBatch = before;
        SetBatchDefinitionFiles(theBatch.deffilepaths);
        if (!theBatch.deffileswitch) theBatch.numberOfDeffiles = 0;
        SetCtrlAttribute(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, CtrlAttr::Visible,
                         theBatch.deffileswitch);
        SetShortCellInfoForBatch();
        UpdateBatch(theBatch);
        ApplyDefinitionFileSwitch();
        return kSettingsFileRefused;
    }
    // An empty file is an empty batch set-up (what the writer writes for one); lines of a row that
    // hold no setting are refused, and so is a file of text without a single setting.
    if (keyLines == 0 && freeLines > 0)
        Report(path, 1, "The file holds no batch setting: the batch is empty");
    if (unknownLines > 0) {
        Report(path, firstUnknown,
               Fmt("%s<%i line(s) hold no batch setting and were not read; the first:\n\"%s\"", unknownLines,
                   firstUnknownText));
    }
    UpdateBatch(theBatch);
    ApplyDefinitionFileSwitch();
    return 0;
}

int LoadBatchSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(GetProjectDir() + "/bdf", "*.sbf", "*.VORNABatchFile; *.sbf",
                        "Select a file with VORNA batch settings", 0, 0, 0, 1, 0, &path) != 1)
        return -1;
    SetBatchFromFile(path);
    return 0;
}

int SaveBatchSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(GetProjectDir() + "/bdf", "*.sbf", "*.sbf; *.batch", "Select a file to save the VORNA batch settings",
                        1, 0, 0, 1, 1, &path) <= 0)
        return -1;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten("Saving the batch settings", path);
        return -1;
    }
    SaveBatchSettingsInFile(f, 1);
    if (CloseFile(f) != 0) ReportFileNotWritten("Saving the batch settings", path);
    return 0;
}
