/*
 * Keeps one table of the file lines whose value is a word, and finds, judges and reports that word
 * by the table's rules. A reader cuts the value out of its line, has it matched against the words
 * of the row for its key, and gets back the word's index, or -1. The judgement and its message go
 * through the same matching, so a word that reads as good is also judged good. The table is built
 * once, at first use, and handed out read-only.
 */
#include "model/keywords.h"

#include <cctype>

#include <fmt/format.h>

#include "model/defects.h"
#include "model/quantities.h"
#include "platform/numbertext.h"

namespace {

std::string_view Trimmed(std::string_view s)
{
    while (!s.empty() && IsWhiteSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhiteSpace(s.back())) s.remove_suffix(1);
    return s;
}

// The runs of profile ids whose grading files interpolate on a logarithmic scale by default, with
// the words the reference names them by.
struct LogarithmicRun {
    // Both ends belong to the run. A run goes by the numeric order of the ids, so an id placed
    // between its ends becomes logarithmic too.
    int first, last;
    const char* words;
};
const LogarithmicRun kLogarithmicByDefault[] = {
    {QUANTITY_NC, QUANTITY_VTH_P, "Nc, Nv, the thermal velocities"},
    {QUANTITY_ND, QUANTITY_CP_AUGER, "Nd, Na, Nt and the recombination coefficients"},
};

// What the "interpolation" line sets, and what stands without it.
const char* InterpolationMeaning()
{
    // Static, because a row keeps the bare pointer that is returned: the text has to live as long
    // as the table does.
    static const std::string text = [] {
        std::string runs;
        for (const LogarithmicRun& run : kLogarithmicByDefault)
            runs += (runs.empty() ? "" : ", ") + std::string(run.words);
        return "interpolation between the file's points on a logarithmic or a linear scale; without the line: "
               "log for " + runs + ", lin for the rest";
    }();
    return text.c_str();
}

// The order is kept, so a word's index in the row is also its index in the source table. The
// pointers are copied and not the texts, which must therefore outlive the rows.
template <std::size_t N>
std::vector<const char*> Words(const std::array<const char*, N>& table)
{
    return std::vector<const char*>(table.begin(), table.end());
}

// Rows may stand in any order, since they are looked up by id, but the order of a row's words
// carries meaning. Their index is what readers receive: TailTypeDistribution, for one, counts on
// "valenceband" being 0 and "conductionband" being 1. In a row matched Anywhere, a word that
// contains another must come after it.
std::vector<KeywordLine> MakeRows()
{
    const char* grading = "grading file (.grd), header";
    const char* defects = "definition and material files, bulk and interface defects";
    return {
        {KeywordKey::GradingInterpolation, grading, {"interpolation"}, {"log", "lin"}, WordMatch::Begins,
         InterpolationMeaning()},
        {KeywordKey::GradingPosition, grading, {"position", "thickness"}, {"abs", "rel"}, WordMatch::Begins,
         "positions in um from the left side of the range, or fractions of its thickness; without the line: abs"},
        {KeywordKey::GradingRange, grading, {"range"}, {"this", "shared"}, WordMatch::Begins,
         "the file describes this layer only, or the run of neighbouring layers that name it; without the line: "
         "this"},
        {KeywordKey::DefectType, defects, {"type"}, Words(defectTypeStringsSaveAndLoad), WordMatch::Anywhere,
         "the defect's type (its number of levels follows in brackets); without a word it stays as it was"},
        {KeywordKey::EnergyDistribution, defects, {"energy distribution"}, Words(energyDistrTypeStringsSaveAndLoad),
         WordMatch::Anywhere, "how the defect's density spreads over energy; without a word it stays as it was"},
        {KeywordKey::SpatialProfile, "definition files, bulk defects (older density lines)", {"profile"},
         Words(spatialDistrTypeStringsSaveAndLoad), WordMatch::Anywhere,
         "the older form of the density's course over position, read where no Nt line stands; without a word it "
         "stays as it was"},
        {KeywordKey::LevelType, "definition and material files, bulk defects", {"leveltype"},
         Words(deflevTypeStringsSaveAndLoad), WordMatch::FirstWord,
         "the charge transition of the first level (each further level one step lower); without a word: neutral"},
        {KeywordKey::TailType, defects, {"tailtype"}, {"valenceband", "conductionband"}, WordMatch::Anywhere,
         "an older form of the energy distribution: VB tail or CB tail; without a word it stays as it was"},
        {KeywordKey::OpticalFilter, "definition files, contacts", {"optical filter"}, {"transmission", "reflection"},
         WordMatch::Anywhere,
         "the contact has a filter that transmits or reflects; without a word it keeps the kind it had"},
        {KeywordKey::AbsorptionModel, "definition and material files, layers",
         {"absorptionmodel pure A material (y=0)", "absorption pure B material (y=1), model", "absorptionmodel"},
         {"coefficients", "file"}, WordMatch::Anywhere,
         "the absorption of the pure material from the model's coefficients A and B or from a file; without a word "
         "it stays as it was"},
        {KeywordKey::IlluminationSide, "definition files, working point", {"illuminated from", "illuminated"},
         {"right", "left"}, WordMatch::Anywhere,
         "the side the light enters through: left when the line holds \"left\", else right (so also without a word)"},
    };
}

}  // namespace

bool LogarithmicByDefault(int quantity)
{
    for (const LogarithmicRun& run : kLogarithmicByDefault)
        if (quantity >= run.first && quantity <= run.last) return true;
    return false;
}

const std::vector<KeywordLine>& KeywordLines()
{
    // Built at the first call, so a caller does not depend on the order in which the statics of
    // different source files are set up.
    static const std::vector<KeywordLine> rows = MakeRows();
    return rows;
}

// A key without a row gets the first row of the table instead of an error, so a new key needs its
// row added at the same time.
const KeywordLine& KeywordLineOf(KeywordKey key)
{
    for (const KeywordLine& row : KeywordLines())
        if (row.id == key) return row;
    return KeywordLines().front();
}

int KeywordWordIndex(const KeywordLine& row, std::string_view value)
{
    const int n = static_cast<int>(row.words.size());
    int found = -1;
    switch (row.match) {
    case WordMatch::Anywhere:
        // The loop runs on after a match, so the last word found wins. A side given as "right or
        // left" matches "right" at 0, then "left" at 1, and yields 1.
        for (int i = 0; i < n; ++i)
            if (ContainsNoCase(value, row.words[i])) found = i;
        return found;
    case WordMatch::Begins: {
        const std::string_view v = Trimmed(value);
        // Here the first match ends the search. "linear" fails on "log", begins with "lin" and
        // gives 1; a word that begins with an earlier word of its row would be hidden by it.
        for (int i = 0; i < n; ++i)
            if (BeginsWithNoCase(v, row.words[i])) return i;
        return -1;
    }
    case WordMatch::FirstWord: {
        std::string_view v = Trimmed(value);
        std::size_t end = 0;
        while (end < v.size() && !IsWhiteSpace(v[end])) ++end;
        // Cutting at the first blank leaves out what follows the word, such as a count in
        // brackets. The length test below then demands the whole word: "donors" has six characters
        // against the five of "donor" and does not match it.
        v = v.substr(0, end);
        for (int i = 0; i < n; ++i)
            if (v.size() == std::string_view(row.words[i]).size() && BeginsWithNoCase(v, row.words[i])) return i;
        return -1;
    }
    }
    return -1;
}

int KeywordWordOf(KeywordKey key, std::string_view value) { return KeywordWordIndex(KeywordLineOf(key), value); }

int TailTypeDistribution(int word)
{
    switch (word) {
    case 0: return ENERGYDISTR_VBTAIL;
    case 1: return ENERGYDISTR_CBTAIL;
    default: return -1;
    }
}

// Blank values are sorted out first, since the matching alone would report them as a word that is
// not on the list.
WordFault JudgeKeywordWord(const KeywordLine& row, std::string_view value)
{
    if (Trimmed(value).empty()) return WordFault::Empty;
    return KeywordWordIndex(row, value) < 0 ? WordFault::NotOnList : WordFault::None;
}

// Splits at the first colon, so later colons stay in the value, and leading blanks stay too. The
// result points into `line` and is valid only as long as its characters are. A line no longer than
// the key gives an empty view.
std::string_view KeywordValueOf(std::string_view line, std::size_t keyLength)
{
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos) return line.substr(colon + 1);
    return keyLength < line.size() ? line.substr(keyLength) : std::string_view();
}

std::string KeywordWordsText(const KeywordLine& row)
{
    std::string text;
    for (const char* w : row.words) {
        if (!text.empty()) text += ", ";
        text += w;
    }
    return text;
}

std::string WordFaultText(const KeywordLine& row, std::string_view value, WordFault fault)
{
    // Takes the row's first key, the one written to files, even when the line used another of its
    // keys; each row must therefore have at least one.
    const std::string head = fmt::format("\"{}\" takes one of the words {}", row.keys.front(), KeywordWordsText(row));
    if (fault == WordFault::Empty) return head + "; the line gives none.";
    return fmt::format("{}; the line gives \"{}\".", head, Trimmed(value));
}
