#include "problemfile/scan.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Blanks that a scan item passes over before its value: space and tab (and the other
// white-space characters, which a line from the line reader rarely holds).
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

void SkipBlanks(std::string_view line, std::size_t& pos) {
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
}

// Length of the real number that starts at `pos` (0 when none): [sign] digits [. digits]
// [(e|E) [sign] digits], with at least one mantissa digit. An exponent marker without digits
// after it is not part of the number.
std::size_t RealLength(std::string_view s, std::size_t pos) {
    std::size_t i = pos;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) { ++i; ++digits; }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) { ++i; ++digits; }
    }
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t expDigits = 0;
        while (j < s.size() && IsDigit(s[j])) { ++j; ++expDigits; }
        if (expDigits > 0) i = j;
    }
    return i - pos;
}

}  // namespace

bool BeginsWithNoCase(std::string_view line, std::string_view key) {
    if (key.size() > line.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (LowerAscii(line[i]) != LowerAscii(key[i])) return false;
    return true;
}

bool BeginsWithExact(std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key;
}

bool ContainsNoCase(std::string_view line, std::string_view text) {
    if (text.empty()) return true;
    if (text.size() > line.size()) return false;
    for (std::size_t start = 0; start + text.size() <= line.size(); ++start)
        if (BeginsWithNoCase(line.substr(start), text)) return true;
    return false;
}

bool ContainsExact(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

std::size_t FindNumberStart(std::string_view line, std::size_t from) {
    for (std::size_t i = from; i < line.size(); ++i) {
        char c = line[i];
        if (IsDigit(c)) return i;
        char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (c == '.' && IsDigit(next)) return i;
        if (c == '+' || c == '-') {
            if (IsDigit(next)) return i;
            if (next == '.' && i + 2 < line.size() && IsDigit(line[i + 2])) return i;
        }
    }
    return std::string_view::npos;
}

bool ReadReal(std::string_view line, std::size_t& pos, double& value) {
    std::size_t p = pos;
    SkipBlanks(line, p);
    std::size_t len = RealLength(line, p);
    if (len == 0) return false;
    // strtod needs a terminated text; the number is short, so copy it.
    std::string text(line.substr(p, len));
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    // Overflow to infinity is refused (the field keeps its value); underflow to a tiny or zero
    // value is accepted as the nearest representable number.
    if (std::isinf(v)) return false;
    value = v;
    pos = p + len;
    return true;
}

bool ReadInteger(std::string_view line, std::size_t& pos, int& value) {
    std::size_t p = pos;
    SkipBlanks(line, p);
    std::size_t i = p;
    if (i < line.size() && (line[i] == '+' || line[i] == '-')) ++i;
    std::size_t digitsStart = i;
    while (i < line.size() && IsDigit(line[i])) ++i;
    if (i == digitsStart) return false;
    long long v = 0;
    const char* first = line.data() + digitsStart;
    auto [ptr, ec] = std::from_chars(first, line.data() + i, v);
    if (ec != std::errc() || ptr != line.data() + i) return false;
    if (line[p] == '-') v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    pos = i;
    return true;
}

bool ScanFirstReal(std::string_view line, double& value) {
    std::size_t pos = FindNumberStart(line);
    if (pos == std::string_view::npos) return false;
    return ReadReal(line, pos, value);
}

bool ScanFirstInt(std::string_view line, int& value) {
    std::size_t pos = FindNumberStart(line);
    if (pos == std::string_view::npos) return false;
    return ReadInteger(line, pos, value);
}

int ScanRealsAfter(std::string_view line, std::size_t afterPos, double* values, int count) {
    if (afterPos > line.size()) return 0;
    std::size_t pos = FindNumberStart(line, afterPos);
    if (pos == std::string_view::npos) return 0;
    int read = 0;
    while (read < count) {
        double v = 0.0;
        if (!ReadReal(line, pos, v)) break;
        values[read++] = v;
    }
    return read;
}

int ScanFirstReals(std::string_view line, double* values, int count) {
    return ScanRealsAfter(line, 0, values, count);
}

int ScanFirstInts(std::string_view line, int* values, int count) {
    std::size_t pos = FindNumberStart(line);
    if (pos == std::string_view::npos) return 0;
    int read = 0;
    while (read < count) {
        int v = 0;
        if (!ReadInteger(line, pos, v)) break;
        values[read++] = v;
    }
    return read;
}

bool ScanRealAfterColon(std::string_view line, double& value) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t pos = colon + 1;
    return ReadReal(line, pos, value);
}

bool ScanIntAfterColon(std::string_view line, int& value) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t pos = colon + 1;
    return ReadInteger(line, pos, value);
}

bool ScanTextAfter(std::string_view line, char separator, std::string& text) {
    std::size_t at = line.find(separator);
    if (at == std::string_view::npos) return false;
    std::size_t pos = at + 1;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    text.assign(line.substr(pos));
    return true;
}

bool ScanNameAfterColon(std::string_view line, std::size_t maxChars, std::string& text) {
    std::string all;
    if (!ScanTextAfter(line, ':', all)) return false;
    if (all.size() > maxChars) all.resize(maxChars);
    text = std::move(all);
    return true;
}

bool ScanWordAfterColon(std::string_view line, std::string& word) {
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    std::size_t pos = colon + 1;
    SkipBlanks(line, pos);
    std::size_t end = pos;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    if (end == pos) return false;
    word.assign(line.substr(pos, end - pos));
    return true;
}

bool ScanTextAfterNineNumbers(std::string_view line, std::string& text) {
    std::size_t pos = FindNumberStart(line);
    if (pos == std::string_view::npos) return false;
    for (int i = 0; i < 9; ++i) {
        double v = 0.0;
        if (!ReadReal(line, pos, v)) return false;
    }
    SkipBlanks(line, pos);
    std::size_t end = pos;
    while (end < line.size() && line[end] != '\t' && line[end] != '[') ++end;
    text.assign(line.substr(pos, end - pos));
    return true;
}

int LastTableWordInLine(std::string_view line, const char* const* words, int count) {
    int found = -1;
    for (int i = 0; i < count; ++i)
        if (ContainsNoCase(line, words[i])) found = i;
    return found;
}
