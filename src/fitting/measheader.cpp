// Header items of measured-data files: cell area, temperature, units, incident power, darkness,
// measurement frequency and bias voltage. Each item recognises its line by a keyword at the very
// start of the line (the area by a list of exact spellings), removes the unit words it knows and
// takes the first number left on the line.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fitting/measnumbers.h"
#include "fitting/measurements.h"
#include "model/physical_constants.h"
#include "platform/numbertext.h"

namespace {

// The lengths and powers of the units a header may give its area and light power in.
constexpr double kCentimetre = 1.0 / kMetreToCentimetre;   // m
constexpr double kMillimetre = 1e-3;                        // m
constexpr double kMilliwatt = 1e-3;                         // W
constexpr double kMilliwattPerSquareCentimetre = kMilliwattPerSquareCentimetreToWattPerSquareMetre;   // W/m2
constexpr double kWattPerSquareCentimetre = kPerSquareCentimetreToPerSquareMetre;                     // W/m2

bool StartsWithNoCase(std::string_view text, std::string_view word) { return BeginsWithNoCase(text, word); }

int FindNoCase(std::string_view text, std::string_view word)
{
    if (word.empty() || text.size() < word.size()) return -1;
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
        if (StartsWithNoCase(text.substr(i), word)) return static_cast<int>(i);
    return -1;
}

// Cuts the first of the spellings found (in table order) and returns its index, or -1.
template <std::size_t N>
int CutFirstOf(std::string& line, const char* const (&spellings)[N])
{
    for (std::size_t i = 0; i < N; ++i)
        if (CutAwayFromString(line, spellings[i])) return static_cast<int>(i);
    return -1;
}

// The word that starts at pos after blanks and tabs, up to the next blank or tab.
std::string WordAt(const std::string& line, std::size_t pos)
{
    while (pos < line.size() && IsSpaceOrTab(line[pos])) ++pos;
    std::size_t end = pos;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return line.substr(pos, end - pos);
}

}  // namespace

int CutAwayFromString(std::string& text, const std::string& word)
{
    const int at = FindNoCase(text, word);
    if (at < 0) return 0;
    text.erase(static_cast<std::size_t>(at), word.size());
    return 1;
}

// The factor of a unit word to the base unit of its quantity. Whole words that a prefix rule would
// misread come first: a density per cubic centimetre is already in the unit the graphs keep, and a
// micrometre is 1e-6 m. Then the first character is a decimal prefix ('u' as well as the micro
// sign), except for the words that name the metre itself.
double decimal_prefix(const std::string& word)
{
    std::size_t start = 0;
    while (start < word.size() && IsSpaceOrTab(word[start])) ++start;
    const std::string w = word.substr(start);
    if (w.empty() || w[0] == '\n' || w[0] == '\r') return 1.0;
    struct WholeWord {
        const char* word;
        double factor;
    };
    static const WholeWord kWholeWords[] = {
        {"m", 1.0},        {"meter", 1.0},    {"metre", 1.0},     {"m2", 1.0},     {"sqm", 1.0},
        {"msq", 1.0},      {"cm-3", 1.0},     {"cm^-3", 1.0},     {"/cm3", 1.0},   {"/cm^3", 1.0},
        {"1/cm3", 1.0},    {"cm\xB3", 1.0},   {"/cm\xB3", 1.0},   {"m-3", 1e-6},   {"m^-3", 1e-6},
        {"/m3", 1e-6},     {"/m^3", 1e-6},    {"1/m3", 1e-6},     {"um", 1e-6},    {"\xB5m", 1e-6},
        {"micron", 1e-6},  {"microns", 1e-6},
    };
    for (const WholeWord& entry : kWholeWords)
        if (w == entry.word) return entry.factor;
    switch (w[0]) {
    case 'p': return 1e-12;
    case 'n': return 1e-9;
    case '\xB5': return 1e-6;
    case 'u': return w.size() > 1 ? 1e-6 : 1.0;
    case 'm': return 1e-3;
    case 'c': return 1e-2;
    case '%': return 1e-2;
    case 'k': return 1e3;
    case 'M': return 1e6;
    case 'G': return 1e9;
    default: return 1.0;
    }
}

int IsArea(std::string& line, double& area)
{
    static const char* const kSpellings[] = {
        "cell area", "CELL AREA", "Cell Area", "Cell area", "cellarea", "CELLAREA", "Cellarea", "cel area",
        "CEL AREA",  "Cel Area",  "Cel area",  "celarea",   "CELAREA",  "Celarea",  "area",     "AREA",
        "Area"};
    bool keyword = false;
    for (const char* s : kSpellings)
        if (line.compare(0, std::string_view(s).size(), s) == 0) keyword = true;
    if (!keyword) return 0;
    static const char* const kUnits[] = {"cm2", "cm^2", "cm\xB2", "mm2", "mm^2", "mm\xB2", "m2", "m^2", "m\xB2"};
    static const double kLength[] = {kCentimetre, kCentimetre, kCentimetre, kMillimetre, kMillimetre,
                                     kMillimetre, 1.0,         1.0,         1.0};
    const int unit = CutFirstOf(line, kUnits);
    const double L = unit < 0 ? kCentimetre : kLength[unit];
    double v = 0.0;
    if (!FirstNumberOfLine(line, v)) return 0;
    area = kSquareMetreToSquareCentimetre * v * L * L;
    return 1;
}

double IsTemperature(std::string& line, double& temperature)
{
    if (!StartsWithNoCase(line, "Temperature")) return 0.0;
    double v = 0.0;
    if (!FirstNumberOfLine(line, v)) return 0.0;
    temperature = v;
    return 1.0;
}

int IsUnits(std::string& line, int kind, UnitFactors factors, std::string* missingTag)
{
    if (!StartsWithNoCase(line, "units")) return 0;
    struct Tag {
        const char* tag;
        int slot;
    };
    static const Tag kIV[] = {{"V:", 1}, {"J:", 2}, {"I:", 2}};
    static const Tag kCV[] = {{"V:", 1}, {"C:", 2}, {"G:", 3}, {"W:", 4}, {"N:", 5}};
    static const Tag kCf[] = {{"f:", 1}, {"C:", 2}, {"G:", 3}};
    static const Tag kQE[] = {{"lambda:", 1}, {"QE:", 2}};
    const Tag* tags = nullptr;
    std::size_t count = 0;
    switch (kind) {
    case MEASUREMENT_IV: tags = kIV; count = std::size(kIV); break;
    case MEASUREMENT_CV: tags = kCV; count = std::size(kCV); break;
    case MEASUREMENT_CF: tags = kCf; count = std::size(kCf); break;
    case MEASUREMENT_QE: tags = kQE; count = std::size(kQE); break;
    default: return 1;
    }
    for (std::size_t t = 0; t < count; ++t) {
        const int at = FindNoCase(line, tags[t].tag);
        if (at < 0) continue;
        const std::string word = WordAt(line, static_cast<std::size_t>(at) + std::string_view(tags[t].tag).size());
        // A tag with no unit after it (the line ends, or the next tag follows) says nothing about
        // its column; taking it as 1 would silently read a column in the wrong unit.
        if (word.empty() || word.back() == ':') {
            if (missingTag && missingTag->empty()) *missingTag = tags[t].tag;
            continue;
        }
        factors[tags[t].slot] = decimal_prefix(word);
    }
    return 1;
}

double IsIncomingPower(std::string& line, double& Pin)
{
    static const char* const kKeywords[] = {"Incident power", "Incident light", "Pin", "P in", "P_in", "Light power"};
    bool keyword = false;
    for (const char* k : kKeywords) keyword = keyword || StartsWithNoCase(line, k);
    if (!keyword) return 0.0;
    static const char* const kUnits[] = {"mW/cm^2", "mW/cm2", "mW/cm\xB2", "mW/m^2", "mW/m2", "mW/m\xB2",
                                         "W/m^2",   "W/m2",   "W/m\xB2",   "W/cm^2", "W/cm2", "W/cm\xB2"};
    static const double kFactor[] = {
        kMilliwattPerSquareCentimetre, kMilliwattPerSquareCentimetre, kMilliwattPerSquareCentimetre,
        kMilliwatt,                    kMilliwatt,                    kMilliwatt,
        1.0,                           1.0,                           1.0,
        kWattPerSquareCentimetre,      kWattPerSquareCentimetre,      kWattPerSquareCentimetre};
    const int unit = CutFirstOf(line, kUnits);
    const double F = unit < 0 ? kMilliwattPerSquareCentimetre : kFactor[unit];
    for (const char* rest : {"m^2", "m2", "m-2", "m^-2"}) CutAwayFromString(line, rest);
    double v = 0.0;
    if (!FirstNumberOfLine(line, v)) return 0.0;
    Pin = v * F;
    return 1.0;
}

int IsDark(const std::string& line, int fileKind)
{
    if (fileKind == MEASFILE_QOR && line.compare(0, 6, "Light?") == 0) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) return 0;
        const char* begin = line.c_str() + colon + 1;
        char* end = nullptr;
        const long value = std::strtol(begin, &end, 10);
        if (end == begin) return 0;
        return value == 0 ? 1 : 0;
    }
    if (StartsWithNoCase(line, "dark")) return FindNoCase(line, "saturation") < 0 ? 1 : 0;
    return 0;
}

double IsMeasurementFrequency(std::string& line, double& frequency)
{
    if (!StartsWithNoCase(line, "frequency") && !StartsWithNoCase(line, "freq") && !StartsWithNoCase(line, "frekw"))
        return 0.0;
    double v = 0.0;
    std::size_t after = 0;
    if (!FirstNumberOfLine(line, v, &after)) return 0.0;
    // A frequency written with a prefixed unit ("10 kHz") is 10 000 Hz, not 10 Hz.
    const std::string unit = WordAt(line, after);
    if (unit.size() > 2 && unit.compare(unit.size() - 2, 2, "Hz") == 0) v *= decimal_prefix(unit);
    frequency = v;
    return 1.0;
}

double IsBiasVoltage(std::string& line, double& bias)
{
    const bool biasLine = StartsWithNoCase(line, "bias") && FindNoCase(line, "number") < 0;
    if (!biasLine && !StartsWithNoCase(line, "Workpoint bias")) return 0.0;
    double v = 0.0;
    if (!FirstNumberOfLine(line, v)) return 0.0;
    bias = v;
    return 1.0;
}
