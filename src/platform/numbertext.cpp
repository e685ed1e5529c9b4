#include "platform/numbertext.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A character that may not follow a number directly: the number would run on into it ("3OO",
// "0x10", "1_000", "2..5", "5e-7m", "5µm"). A blank, the end of the text, or punctuation that cannot
// be part of a number (";", ")", "]", a separating comma) ends it.
bool RunsOn(char c)
{
    return IsLetter(c) || IsDigit(c) || c == '_' || c == '.' || c == '+' || c == '-' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The digits of an exponent at i (after its marker): [sign] digits; the position after them, or i
// when none stand there.
std::size_t ExponentDigitsEnd(std::string_view s, std::size_t i)
{
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (j >= s.size() || !IsDigit(s[j])) return i;
    while (j < s.size() && IsDigit(s[j])) ++j;
    return j;
}

// The text at pos up to the next blank, for a report; a long one is cut.
std::string TokenAt(std::string_view s, std::size_t pos)
{
    std::size_t end = pos;
    while (end < s.size() && !IsSpaceOrTab(s[end])) ++end;
    std::string t(s.substr(pos, end - pos));
    if (t.size() > 40) t = t.substr(0, 40) + "...";
    return t;
}

// A mark that may stand between the digits of one number as a person writes it, but that the
// number rule does not read: read up to there, the number would be another one than meant
// ("1,5", "1.2.3", "1'000", "1/2", "2*3", "10^3", "1_000").
const char* MarkBetweenDigits(char c)
{
    switch (c) {
    case ',': return "a decimal comma";
    case '.': return "a second decimal point";
    case '\'': return "an apostrophe between digits";
    case '/': return "a slash between digits";
    case '*': return "a star between digits";
    case '^': return "a caret between digits";
    case '_': return "an underscore between digits";
    default: return nullptr;
    }
}

// The digits from `from` to `end` ([sign] digits [. digits]) as a double; false when they give none.
bool ReadMantissa(std::string_view s, std::size_t from, std::size_t end, double& value)
{
    if (from < end && s[from] == '+') ++from;
    const std::string digits(s.substr(from, end - from));
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return r.ec == std::errc() && r.ptr == digits.data() + digits.size();
}

WrittenNumber Misspelt(std::string_view s, std::size_t begin, const char* problem,
                       WrittenNumber::Kind kind = WrittenNumber::Kind::Malformed)
{
    WrittenNumber n;
    n.status = WrittenNumber::Status::Misspelt;
    n.kind = kind;
    n.begin = begin;
    n.end = begin;
    n.problem = problem;
    n.text = TokenAt(s, begin);
    return n;
}

}  // namespace

bool BeginsWithNoCase(std::string_view text, std::string_view key)
{
    if (key.size() > text.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (Lower(text[i]) != Lower(key[i])) return false;
    return true;
}

bool ContainsNoCase(std::string_view text, std::string_view word)
{
    if (word.empty()) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at)
        if (BeginsWithNoCase(text.substr(at), word)) return true;
    return false;
}

bool IsNonFiniteWord(std::string_view word)
{
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.remove_prefix(1);
    for (std::string_view w : {"nan", "inf", "infinity"})
        if (word.size() == w.size() && BeginsWithNoCase(word, w)) return true;
    return false;
}

bool BeginsNumber(std::string_view s, std::size_t i)
{
    auto digitAt = [&](std::size_t k) { return k < s.size() && IsDigit(s[k]); };
    if (digitAt(i)) return true;
    if (i >= s.size()) return false;
    if (s[i] == '.') return digitAt(i + 1);
    if (s[i] == '+' || s[i] == '-') return digitAt(i + 1) || (i + 1 < s.size() && s[i + 1] == '.' && digitAt(i + 2));
    return false;
}

std::size_t FindNumberStart(std::string_view text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
        if (BeginsNumber(text, i)) return i;
    return std::string_view::npos;
}

WrittenNumber ReadWrittenNumber(std::string_view s, std::size_t pos, bool commaSeparates)
{
    while (pos < s.size() && IsSpaceOrTab(s[pos])) ++pos;
    WrittenNumber none;
    none.begin = none.end = pos;
    if (pos >= s.size()) return none;

    std::size_t i = pos;
    if (s[i] == '+' || s[i] == '-') ++i;
    // "nan", "inf", "infinity" as a word of their own ("Infrared" is a word, not a number).
    for (std::string_view w : {"infinity", "inf", "nan"}) {
        if (!BeginsWithNoCase(s.substr(i), w)) continue;
        const std::size_t after = i + w.size();
        if (after < s.size() && (IsLetter(s[after]) || IsDigit(s[after]) || s[after] == '_')) continue;
        return Misspelt(s, pos, "not a finite number", WrittenNumber::Kind::NotFinite);
    }

    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return none;
    const std::size_t mantissaEnd = i;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        const std::size_t e = ExponentDigitsEnd(s, i + 1);
        if (e == i + 1) {
            // "4.5eV", "1e": the number it begins with stands before the e.
            WrittenNumber n = Misspelt(s, pos, "an exponent without digits");
            n.leading = ReadMantissa(s, pos, mantissaEnd, n.value);
            n.end = mantissaEnd;
            return n;
        }
        i = e;
    } else if (i < s.size() && (s[i] == 'd' || s[i] == 'D')) {
        // A D without digits after it is no exponent: the number ends before it.
        const std::size_t e = ExponentDigitsEnd(s, i + 1);
        if (e != i + 1) i = e;
    }
    // A mark is between digits when what follows it goes on with the number: a digit, a decimal
    // point and its digits ("1'.5", "1,.5"), or an exponent with its digits where none stood yet
    // ("1'e2"); read up to the mark, the number would be another one than meant.
    const auto digitAt = [&](std::size_t k) { return k < s.size() && IsDigit(s[k]); };
    const auto goesOn = [&](std::size_t k) {
        if (digitAt(k)) return true;
        if (k >= s.size()) return false;
        if (s[k] == '.') return digitAt(k + 1);
        const bool exponent = s[k] == 'e' || s[k] == 'E' || s[k] == 'd' || s[k] == 'D';
        return exponent && i == mantissaEnd && ExponentDigitsEnd(s, k + 1) != k + 1;
    };
    if (i < s.size() && goesOn(i + 1) && !(s[i] == ',' && commaSeparates))
        if (const char* mark = MarkBetweenDigits(s[i])) return Misspelt(s, pos, mark);

    // from_chars takes no leading '+' and no D for the exponent.
    const std::size_t from = s[pos] == '+' ? pos + 1 : pos;
    std::string number(s.substr(from, i - from));
    if (i > mantissaEnd) number[mantissaEnd - from] = 'e';
    double value = 0.0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small for a double is its nearest double, 0; too large is no number.
        const bool tiny = i > mantissaEnd && s[mantissaEnd + 1] == '-';
        if (!tiny) return Misspelt(s, pos, "too large for a number", WrittenNumber::Kind::TooLarge);
        value = s[pos] == '-' ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || r.ptr != number.data() + number.size()) {
        return Misspelt(s, pos, "not a number");
    }
    WrittenNumber n;
    if (i < s.size() && RunsOn(s[i])) {
        n = Misspelt(s, pos, "no blank between the number and what follows it");
        n.runsOn = true;
        n.leading = true;
    } else {
        n.status = WrittenNumber::Status::Read;
        n.begin = pos;
    }
    n.value = value;
    n.end = i;
    return n;
}

std::string MisspeltText(const WrittenNumber& n) { return "\"" + n.text + "\" (" + n.problem + ")"; }

std::string ShortNumber(double x)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", x);
    return b;
}

std::string ValueAsRead(double value)
{
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, value);
    return r.ec == std::errc() ? std::string(b, r.ptr) : std::string();
}

std::string TakenNumberText(const WrittenNumber& n, std::string_view unit)
{
    std::string text = MisspeltText(n) + "; the number it begins with is taken: " + ValueAsRead(n.value);
    if (!unit.empty()) text += " " + std::string(unit);
    return text;
}

namespace {

// The bytes of the character that begins at `at`: a well-formed UTF-8 sequence, or one byte.
std::size_t CharacterBytes(std::string_view text, std::size_t at)
{
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return 1;
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F, least = 0x80;
    else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F, least = 0x800;
    else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07, least = 0x10000;
    if (length == 0 || at + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k) {
        const auto t = static_cast<unsigned char>(text[at + k]);
        if ((t & 0xC0) != 0x80) return 1;
        code = (code << 6) | (t & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 1;
    return length;
}

}  // namespace

std::size_t CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += CharacterBytes(text, at)) ++count;
    return count;
}

std::string_view FirstCharacters(std::string_view text, std::size_t characters)
{
    std::size_t at = 0;
    for (std::size_t n = 0; n < characters && at < text.size(); ++n) at += CharacterBytes(text, at);
    return text.substr(0, at);
}
