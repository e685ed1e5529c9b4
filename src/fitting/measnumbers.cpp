#include "fitting/measnumbers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace {

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';'; }

// A number starts here: a digit, or a sign or point followed by a digit (or a sign, a point and a digit).
bool StartsNumber(const std::string& s, std::size_t i)
{
    if (i >= s.size()) return false;
    const char c = s[i];
    if (IsDigit(c)) return true;
    if (c == '.') return i + 1 < s.size() && IsDigit(s[i + 1]);
    if (c == '+' || c == '-') {
        if (i + 1 < s.size() && IsDigit(s[i + 1])) return true;
        return i + 2 < s.size() && s[i + 1] == '.' && IsDigit(s[i + 2]);
    }
    return false;
}

// Parses at i, which starts a number; returns false for a value that is not finite.
bool ParseAt(const std::string& s, std::size_t i, double& v, std::size_t& end)
{
    const char* begin = s.c_str() + i;
    char* stop = nullptr;
    v = std::strtod(begin, &stop);
    end = i + static_cast<std::size_t>(stop - begin);
    return std::isfinite(v);
}

}  // namespace

NumberToken ReadNumberAt(const std::string& line, std::size_t& pos, double& v)
{
    std::size_t i = pos;
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (!StartsNumber(line, i)) return NumberToken::None;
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
        if (!StartsNumber(line, i)) continue;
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
