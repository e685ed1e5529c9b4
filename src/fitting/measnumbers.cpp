#include "fitting/measnumbers.h"

#include <cctype>

#include "platform/numbertext.h"

namespace {

bool IsSeparator(char c) { return IsSpaceOrTab(c) || c == ',' || c == ';'; }

// Reads the number that begins at i (the one rule of numbers, a comma separating): false for one
// that is misspelt or not finite. A head line of a measured file may glue its unit on ("300K",
// "10kHz"): the number is read up to the unit, and what follows is the caller's.
bool ParseAt(const std::string& s, std::size_t i, double& v, std::size_t& end)
{
    const WrittenNumber n = ReadWrittenNumber(s, i, true);
    const bool unitGlued = n.runsOn && n.end < s.size() && std::isalpha(static_cast<unsigned char>(s[n.end]));
    if (!n.Read() && !unitGlued) return false;
    v = n.value;
    end = n.end;
    return true;
}

}  // namespace

NumberToken ReadNumberAt(const std::string& line, std::size_t& pos, double& v)
{
    std::size_t i = pos;
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (!BeginsNumber(line, i)) return NumberToken::None;
    std::size_t end = i;
    double value = 0.0;
    if (!ParseAt(line, i, value, end)) return NumberToken::Bad;
    if (end < line.size() && !IsSeparator(line[end])) return NumberToken::Bad;
    v = value;
    pos = end;
    return NumberToken::Good;
}

bool FirstNumberOfLine(const std::string& line, double& v, std::size_t* after)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!BeginsNumber(line, i)) continue;
        std::size_t end = i;
        double value = 0.0;
        if (!ParseAt(line, i, value, end)) return false;
        v = value;
        if (after) *after = end;
        return true;
    }
    return false;
}

int ScanDataNumbers(const std::string& line, double values[5])
{
    std::size_t pos = 0;
    int count = 0;
    while (count < 5) {
        double v = 0.0;
        const NumberToken t = ReadNumberAt(line, pos, v);
        if (t == NumberToken::Bad) return -1;
        if (t == NumberToken::None) break;
        values[count++] = v;
    }
    return count;
}

int CanBeData(const std::string& line)
{
    std::size_t pos = 0;
    double v = 0.0;
    if (ReadNumberAt(line, pos, v) != NumberToken::Good) return 0;
    return ReadNumberAt(line, pos, v) == NumberToken::Good ? 1 : 0;
}
