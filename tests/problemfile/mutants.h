// Damaged versions of a file, for the tests that feed every reader of outside files with what
// a disk, an editor or another program can make of a good file: lines lost, repeated, swapped
// or cut, a number replaced by something that is no number (or by one the device cannot have),
// bytes inserted or changed, the file cut short or empty, a byte-order mark, Windows line ends,
// a line longer than any reader holds. The mutants are made with a fixed seed, so a failure
// names a mutant that the next run makes again.
#pragma once

#include <cctype>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace mutants {

struct Mutant {
    std::string what;          // the edits made, for the trace of a failure
    std::string text;
    // Set when the only edit replaced the first number after a line's first colon (the value
    // of a key line): the line's number (from 1) and the text put in place of the number.
    int valueLine = 0;
    std::string valueText;
};

// What can stand where a number was. Of these, Unreadable() tells which no reader may take as
// a number; the rest are numbers, some of which a quantity cannot have, or numbers that run into
// text ("3x", "1e"), which the readers of key lines take as the number they begin with, reported.
inline const std::vector<std::string>& NumberGarbage() {
    static const std::vector<std::string> g = {
        "nan", "NaN", "inf", "-inf", "Infinity", "1e999", "-1e999", "", "abc", "1e", "2.5.1", "3x", "+", "-",
        ".", "0x1p3", "1e308", "-1e308", "1e-320", "-1", "-0", "0", "99999999999999999999"};
    return g;
}

inline bool Unreadable(const std::string& garbage) {
    for (const char* number : {"1e308", "-1e308", "1e-320", "-1", "-0", "0", "99999999999999999999", "1e", "3x"})
        if (garbage == number) return false;
    return true;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size()) out += '\n';
    }
    return out;
}

namespace detail {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A number token: a digit (or a sign or point right before one) that does not continue a word
// or another number, then digits, points and an exponent.
struct Token {
    std::size_t at, length;
};

inline std::vector<Token> NumberTokens(const std::string& line) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        const bool starts = IsDigit(c) || ((c == '-' || c == '+' || c == '.') && i + 1 < line.size() &&
                                           IsDigit(line[i + 1]));
        const char before = i > 0 ? line[i - 1] : ' ';
        const bool continues = std::isalnum(static_cast<unsigned char>(before)) || before == '_' || before == '.';
        if (!starts || continues) {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < line.size() && (IsDigit(line[j]) || line[j] == '.')) ++j;
        if (j < line.size() && (line[j] == 'e' || line[j] == 'E')) {
            std::size_t k = j + 1;
            if (k < line.size() && (line[k] == '+' || line[k] == '-')) ++k;
            if (k < line.size() && IsDigit(line[k])) {
                while (k < line.size() && IsDigit(line[k])) ++k;
                j = k;
            }
        }
        out.push_back({i, j - i});
        i = j;
    }
    return out;
}

// True when only blanks stand between the line's first colon and position `at`.
inline bool FirstAfterColon(const std::string& line, std::size_t at) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos || colon > at) return false;
    for (std::size_t k = colon + 1; k < at; ++k)
        if (line[k] != ' ' && line[k] != '\t') return false;
    return true;
}

}  // namespace detail

// `count` mutants of `seed`, made with the random seed `randomSeed`. The kinds of edit take turns,
// so every kind is among the first few dozen; every fourth mutant has a second edit on top.
// Inserted and changed bytes are never a path separator, so that no damaged file name can point
// outside the folder of the test.
inline std::vector<Mutant> Make(const std::string& seed, unsigned randomSeed, int count) {
    // The generator is the same everywhere; the standard library's distributions and shuffle are
    // not, so the picks are made here.
    std::mt19937 random(randomSeed);
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : static_cast<std::size_t>(random()) % n; };
    const std::string bytes = std::string("\r\t :;,.-+eE0159[]()#>!\"'%\x7f\x80\xfe\xff\xef\xbb\xbf") + '\0';
    const std::vector<std::string> empties = {"", "\n", "\r\n", "  \n\t\n", "\xEF\xBB\xBF"};
    constexpr int kKinds = 13;

    // One edit of the given kind; returns its name. A value replacement sets valueLine/valueText.
    auto edit = [&](int kind, Mutant& m) -> std::string {
        std::vector<std::string> l = Lines(m.text);
        switch (kind) {
        case 0: {
            l.erase(l.begin() + static_cast<long>(pick(l.size())));
            m.text = Join(l);
            return "line deleted";
        }
        case 1: {
            const std::size_t at = pick(l.size());
            const std::string line = l[at];
            l.insert(l.begin() + static_cast<long>(at), 1 + pick(12), line);
            m.text = Join(l);
            return "line repeated";
        }
        case 2: {
            for (std::size_t s = 0, n = 1 + pick(4); s < n; ++s) std::swap(l[pick(l.size())], l[pick(l.size())]);
            m.text = Join(l);
            return "lines swapped";
        }
        case 3: {
            std::string& line = l[pick(l.size())];
            line.resize(pick(line.size() + 1));
            m.text = Join(l);
            return "line cut";
        }
        case 4: {
            // A number of a line that holds one, replaced by garbage.
            std::vector<std::size_t> withNumbers;
            for (std::size_t i = 0; i < l.size(); ++i)
                if (!detail::NumberTokens(l[i]).empty()) withNumbers.push_back(i);
            if (withNumbers.empty()) return "no number to replace";
            const std::size_t at = withNumbers[pick(withNumbers.size())];
            const std::vector<detail::Token> tokens = detail::NumberTokens(l[at]);
            const detail::Token t = tokens[pick(tokens.size())];
            const std::string garbage = NumberGarbage()[pick(NumberGarbage().size())];
            const bool value = detail::FirstAfterColon(l[at], t.at);
            l[at].replace(t.at, t.length, garbage);
            m.text = Join(l);
            if (value) {
                m.valueLine = static_cast<int>(at) + 1;
                m.valueText = garbage;
            }
            return "number replaced by \"" + garbage + "\"";
        }
        case 5: {
            const std::size_t at = pick(m.text.size() + 1);
            std::string inserted;
            for (std::size_t b = 0, n = 1 + pick(8); b < n; ++b) inserted += bytes[pick(bytes.size())];
            m.text.insert(at, inserted);
            return "bytes inserted";
        }
        case 6: {
            if (m.text.empty()) return "no byte to change";
            for (std::size_t b = 0, n = 1 + pick(6); b < n; ++b) m.text[pick(m.text.size())] = bytes[pick(bytes.size())];
            return "bytes changed";
        }
        case 7: {
            m.text.resize(pick(m.text.size() + 1));
            return "file truncated";
        }
        case 8: {
            m.text = empties[pick(empties.size())];
            return "file empty";
        }
        case 9: {
            m.text = "\xEF\xBB\xBF" + m.text;
            return "byte-order mark";
        }
        case 10: {
            for (std::size_t i = l.size(); i > 1; --i) std::swap(l[i - 1], l[pick(i)]);
            m.text = Join(l);
            return "lines shuffled";
        }
        case 11: {
            std::string& line = l[pick(l.size())];
            line.insert(pick(line.size() + 1), std::string(120 + pick(300), "x9"[pick(2)]));
            m.text = Join(l);
            return "line made too long";
        }
        default: {
            for (std::string& line : l) line += '\r';
            m.text = Join(l);
            return "Windows line ends";
        }
        }
    };

    std::vector<Mutant> out;
    out.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        Mutant m;
        m.text = seed;
        m.what = edit(k % kKinds, m);
        if (k % 4 == 3) {
            m.what += ", " + edit(static_cast<int>(pick(kKinds)), m);
            m.valueLine = 0;   // a second edit may have moved or hidden the value
        }
        m.what = "mutant " + std::to_string(k) + ": " + m.what;
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace mutants
