#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- modifier lists ---------------------------------------------------------------------------

// One modifier of an item: a letter with a number, '*' (value from the arguments) or '#'.
struct Modifier {
    char letter = 0;
    int number = -1;   // -1: no number given
    bool star = false;
    bool hash = false;
};

// Parses "[...]" at format[pos] (pos at '['); on success pos is past ']'.
bool ParseModifiers(std::string_view format, std::size_t& pos, std::vector<Modifier>& mods) {
    mods.clear();
    if (pos >= format.size() || format[pos] != '[') return true;
    ++pos;
    while (pos < format.size() && format[pos] != ']') {
        const char c = format[pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
        Modifier m;
        m.letter = c;
        ++pos;
        if (pos < format.size() && format[pos] == '*') {
            m.star = true;
            ++pos;
        } else if (pos < format.size() && format[pos] == '#') {
            m.hash = true;
            ++pos;
        } else if (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos]))) {
            long n = 0;
            while (pos < format.size() && std::isdigit(static_cast<unsigned char>(format[pos]))) {
                n = n * 10 + (format[pos] - '0');
                if (n > 1000000) return false;
                ++pos;
            }
            m.number = static_cast<int>(n);
        }
        mods.push_back(m);
    }
    if (pos >= format.size()) return false;  // no closing bracket
    ++pos;
    return true;
}

// ---- formatting -------------------------------------------------------------------------------

class ArgReader {
public:
    explicit ArgReader(std::span<const FmtArg> args) : args_(args) {}
    const FmtArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }
    // An int for a '*' modifier; false when missing or not an integer.
    bool NextInt(int& v) {
        const FmtArg* a = Next();
        if (!a || a->kind != FmtArg::Kind::Int) return false;
        v = static_cast<int>(std::clamp<long long>(a->i, -1000000, 1000000));
        return true;
    }

private:
    std::span<const FmtArg> args_;
    std::size_t next_ = 0;
};

// Scientific notation with one digit before the point, 'e', the exponent's sign always written
// and at least expDigits exponent digits.
std::string Scientific(double v, int precision, int expDigits) {
    std::string s = fmt::format("{:.{}e}", v, precision);
    const std::size_t e = s.find('e');
    if (e == std::string::npos || e + 2 > s.size()) return s;  // nan, inf
    const char sign = s[e + 1];
    std::string digits = s.substr(e + 2);
    // {fmt} writes at least two digits; trim or pad to the requested count, never losing digits.
    while (digits.size() > 1 && static_cast<int>(digits.size()) > expDigits && digits[0] == '0')
        digits.erase(0, 1);
    while (static_cast<int>(digits.size()) < expDigits) digits.insert(0, 1, '0');
    return s.substr(0, e + 1) + sign + digits;
}

// A real as the "f" item writes it: `precision` digits after the point (6 where negative, at most 60),
// in scientific form with `expDigits` exponent digits where that is not negative, right-aligned in
// `width`.
std::string RealText(double v, int width, int precision, int expDigits) {
    const int p = std::clamp(precision < 0 ? 6 : precision, 0, 60);
    std::string text = expDigits >= 0 ? Scientific(v, p, std::min(expDigits, 9)) : fmt::format("{:.{}f}", v, p);
    if (width > static_cast<int>(text.size())) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

// Formats one item. Returns false on a modifier or argument that does not fit.
bool FormatItem(char type, const std::vector<Modifier>& mods, ArgReader& args, std::string& out) {
    int width = -1;
    int precision = -1;
    int expDigits = -1;
    for (const Modifier& m : mods) {
        switch (m.letter) {
        case 'w':
            if (m.star) {
                if (!args.NextInt(width)) return false;
            } else {
                width = m.number;
            }
            break;
        case 'p':
            if (m.star) {
                if (!args.NextInt(precision)) return false;
            } else {
                precision = m.number;
            }
            break;
        case 'e':
            expDigits = m.number < 0 ? 2 : m.number;
            break;
        default:
            // q, d, t, x, b, o, r ... do not change how a value is written.
            if (m.star) {
                int ignored;
                if (!args.NextInt(ignored)) return false;
            }
            break;
        }
    }
    const FmtArg* a = args.Next();
    if (!a) return false;

    std::string text;
    bool zeroPad = false;
    switch (type) {
    case 's':
        if (a->kind != FmtArg::Kind::Text) return false;
        text.assign(a->s.begin(), std::find(a->s.begin(), a->s.end(), '\0'));
        break;
    case 'i':
    case 'd':
    case 'x': {
        long long v;
        if (a->kind == FmtArg::Kind::Int) {
            v = a->i;
        } else if (a->kind == FmtArg::Kind::Real) {
            v = static_cast<long long>(a->d);
        } else {
            return false;
        }
        zeroPad = precision == 0;
        text = type == 'x' ? fmt::format("{:x}", v) : fmt::format("{}", v);
        break;
    }
    case 'f': {
        double v;
        if (a->kind == FmtArg::Kind::Real) {
            v = a->d;
        } else if (a->kind == FmtArg::Kind::Int) {
            v = static_cast<double>(a->i);
        } else {
            return false;
        }
        text = RealText(v, -1, precision, expDigits);
        break;
    }
    default:
        return false;
    }

    if (width > static_cast<int>(text.size())) {
        const std::size_t fill = static_cast<std::size_t>(width) - text.size();
        if (zeroPad) {
            const std::size_t at = (!text.empty() && text[0] == '-') ? 1 : 0;
            text.insert(at, fill, '0');
        } else {
            text.insert(0, fill, ' ');
        }
    }
    out += text;
    return true;
}

}  // namespace

int FmtIntoV(std::string& target, std::string_view format, std::span<const FmtArg> argList) {
    ArgReader args(argList);
    std::vector<Modifier> mods;
    std::size_t pos = 0;

    // The target: "%s<" or "%s[...]<" at the very start.
    bool append = false;
    int bound = -1;
    if (format.size() >= 2 && format[0] == '%' && format[1] == 's') {
        std::size_t p = 2;
        if (ParseModifiers(format, p, mods) && p < format.size() && format[p] == '<') {
            for (const Modifier& m : mods) {
                if (m.letter == 'a') append = true;
                if (m.letter == 'w') {
                    if (m.star) {
                        if (!args.NextInt(bound)) return kFmtBadFormat;
                    } else {
                        bound = m.number;
                    }
                }
            }
            pos = p + 1;
        }
    }

    std::string out;
    bool ok = true;
    while (pos < format.size()) {
        const char c = format[pos];
        if (c != '%') {
            out += c;
            ++pos;
            continue;
        }
        ++pos;
        if (pos >= format.size()) {
            ok = false;
            break;
        }
        const char t = format[pos];
        if (t == '%' || t == '<' || t == '>') {
            out += t;
            ++pos;
            continue;
        }
        ++pos;
        if (!ParseModifiers(format, pos, mods) || !FormatItem(t, mods, args, out)) {
            ok = false;
            break;
        }
    }

    const std::size_t before = append ? target.size() : 0;
    if (!append) target.clear();
    target += out;
    if (bound >= 0 && target.size() > static_cast<std::size_t>(bound)) target.resize(bound);
    const int written = static_cast<int>(target.size() > before ? target.size() - before : 0);
    return ok ? written : kFmtBadFormat;
}

// ---- scanning ---------------------------------------------------------------------------------

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads an integer at s[pos] after white space. Advances pos on success.
bool ReadInteger(std::string_view s, std::size_t& pos, long long& v) {
    std::size_t i = pos;
    while (i < s.size() && IsWhiteSpace(s[i])) ++i;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t digits = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j == digits) return false;
    const std::string number{s.substr(i, j - i)};
    errno = 0;
    const long long r = std::strtoll(number.c_str(), nullptr, 10);
    if (errno == ERANGE) return false;
    v = r;
    pos = j;
    return true;
}

// Reads a real (sign, digits with an optional point, optional exponent) at s[pos] after white space,
// as the run-time's scan does: an "e" without digits is no exponent. (The readers of what users write
// take their numbers by the one rule of numbertext.h instead.)
bool ReadReal(std::string_view s, std::size_t& pos, double& v) {
    std::size_t i = pos;
    while (i < s.size() && IsWhiteSpace(s[i])) ++i;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t mantissaDigits = 0;
    while (j < s.size() && IsDigit(s[j])) ++j, ++mantissaDigits;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && IsDigit(s[j])) ++j, ++mantissaDigits;
    }
    if (mantissaDigits == 0) return false;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && IsDigit(s[k])) {
            while (k < s.size() && IsDigit(s[k])) ++k;
            j = k;
        }
    }
    const std::string number{s.substr(i, j - i)};
    v = std::strtod(number.c_str(), nullptr);
    pos = j;
    return true;
}

class ScanArgReader {
public:
    explicit ScanArgReader(std::span<const ScanArg> args) : args_(args) {}
    const ScanArg* Next() { return next_ < args_.size() ? &args_[next_++] : nullptr; }
    bool NextValue(int& v) {
        const ScanArg* a = Next();
        if (!a || a->kind != ScanArg::Kind::Value) return false;
        v = static_cast<int>(a->value);
        return true;
    }

private:
    std::span<const ScanArg> args_;
    std::size_t next_ = 0;
};

enum class ItemResult { Satisfied, Failed, BadFormat };

ItemResult ScanString(std::string_view s, std::size_t& pos, const std::vector<Modifier>& mods,
                      ScanArgReader& args) {
    bool discard = false;
    bool consumeTerminator = false;
    bool toNumber = false;
    bool restOfLine = false;
    int maxChars = -1;
    std::string terminators;
    for (const Modifier& m : mods) {
        switch (m.letter) {
        case 'd': discard = true; break;
        case 'x': consumeTerminator = true; break;
        case 'q': break;
        case 'w':
            if (m.star) {
                if (!args.NextValue(maxChars)) return ItemResult::BadFormat;
            } else {
                maxChars = m.number;
            }
            break;
        case 't':
            if (m.hash) {
                toNumber = true;
            } else if (m.number == 0) {
                restOfLine = true;
            } else if (m.number > 0 && m.number < 256) {
                terminators += static_cast<char>(m.number);
            } else {
                return ItemResult::BadFormat;
            }
            break;
        default:
            if (m.star) {
                int ignored;
                if (!args.NextValue(ignored)) return ItemResult::BadFormat;
            }
            break;
        }
    }
    std::string* target = nullptr;
    if (!discard) {
        const ScanArg* a = args.Next();
        if (!a || a->kind != ScanArg::Kind::Text) return ItemResult::BadFormat;
        target = static_cast<std::string*>(a->p);
    }

    std::size_t i = pos;
    std::string_view taken;
    if (toNumber) {
        std::size_t k = i;
        while (k < s.size() && !BeginsNumber(s, k)) ++k;
        if (k >= s.size()) return ItemResult::Failed;
        taken = s.substr(i, k - i);
        i = k;
    } else {
        // Leading white space is skipped, also a tab that would end the item: the text after
        // a run of tab-separated numbers is read as the next field, not as an empty one.
        while (i < s.size() && IsWhiteSpace(s[i])) ++i;
        if (i >= s.size() && !consumeTerminator) return ItemResult::Failed;
        std::size_t k = i;
        if (restOfLine && terminators.empty()) {
            k = s.size();
        } else if (!terminators.empty()) {
            while (k < s.size() && terminators.find(s[k]) == std::string::npos) ++k;
            if (k >= s.size() && consumeTerminator) return ItemResult::Failed;
        } else {
            while (k < s.size() && !IsWhiteSpace(s[k])) ++k;
        }
        taken = s.substr(i, k - i);
        i = k;
        if (consumeTerminator && i < s.size()) ++i;
    }
    if (maxChars >= 0 && taken.size() > static_cast<std::size_t>(maxChars)) taken = taken.substr(0, maxChars);
    if (target) target->assign(taken.begin(), std::find(taken.begin(), taken.end(), '\0'));
    pos = i;
    return ItemResult::Satisfied;
}

ItemResult ScanNumber(char type, int count, std::string_view s, std::size_t& pos,
                      const std::vector<Modifier>& mods, ScanArgReader& args) {
    bool discard = false;
    for (const Modifier& m : mods) {
        if (m.letter == 'd') discard = true;
        if (m.star) {
            int ignored;
            if (!args.NextValue(ignored)) return ItemResult::BadFormat;
        }
    }
    const bool real = type == 'f';
    const ScanArg* a = nullptr;
    std::size_t capacity = static_cast<std::size_t>(count);
    if (!discard) {
        a = args.Next();
        if (!a) return ItemResult::BadFormat;
        using K = ScanArg::Kind;
        const bool fits = real ? (a->kind == K::Real || a->kind == K::RealArray)
                               : (a->kind == K::Int || a->kind == K::Long || a->kind == K::IntArray);
        if (!fits || a->p == nullptr) return ItemResult::BadFormat;
        capacity = std::min(capacity, a->capacity);
    }
    int read = 0;
    for (int n = 0; n < count; ++n) {
        double d = 0.0;
        long long v = 0;
        const bool got = real ? ReadReal(s, pos, d) : ReadInteger(s, pos, v);
        if (!got) break;
        if (a && static_cast<std::size_t>(n) < capacity) {
            switch (a->kind) {
            case ScanArg::Kind::Real:
            case ScanArg::Kind::RealArray: static_cast<double*>(a->p)[n] = d; break;
            case ScanArg::Kind::Int:
            case ScanArg::Kind::IntArray:
                if (v < INT32_MIN || v > INT32_MAX) return ItemResult::Failed;
                static_cast<int*>(a->p)[n] = static_cast<int>(v);
                break;
            case ScanArg::Kind::Long: static_cast<long*>(a->p)[n] = static_cast<long>(v); break;
            default: break;
            }
        }
        ++read;
        if (a && static_cast<std::size_t>(read) >= capacity) break;
    }
    return read > 0 ? ItemResult::Satisfied : ItemResult::Failed;
}

}  // namespace

int ScanV(std::string_view source, std::string_view format, std::span<const ScanArg> argList) {
    ScanArgReader args(argList);
    std::vector<Modifier> mods;

    // The source: "%s>" or "%s[...]>" (iN / i* give the index where reading starts).
    if (format.size() < 3 || format[0] != '%' || format[1] != 's') return kFmtBadFormat;
    std::size_t fpos = 2;
    if (!ParseModifiers(format, fpos, mods) || fpos >= format.size() || format[fpos] != '>')
        return kFmtBadFormat;
    ++fpos;
    std::size_t pos = 0;
    for (const Modifier& m : mods) {
        if (m.letter != 'i') continue;
        int start = m.number;
        if (m.star && !args.NextValue(start)) return kFmtBadFormat;
        if (start < 0) return kFmtBadFormat;
        pos = std::min(static_cast<std::size_t>(start), source.size());
    }

    int satisfied = 0;
    while (fpos < format.size()) {
        const char c = format[fpos];
        if (IsWhiteSpace(c)) {
            while (pos < source.size() && IsWhiteSpace(source[pos])) ++pos;
            ++fpos;
            continue;
        }
        if (c != '%' || (fpos + 1 < format.size() && format[fpos + 1] == '%')) {
            // Literal text must stand here.
            if (pos >= source.size() || source[pos] != c) return satisfied;
            ++pos;
            fpos += c == '%' ? 2 : 1;
            continue;
        }
        ++fpos;
        int count = -1;
        while (fpos < format.size() && IsDigit(format[fpos])) {
            count = (count < 0 ? 0 : count * 10) + (format[fpos] - '0');
            if (count > 1000000) return kFmtBadFormat;
            ++fpos;
        }
        if (fpos >= format.size()) return kFmtBadFormat;
        const char type = format[fpos++];
        if (!ParseModifiers(format, fpos, mods)) return kFmtBadFormat;
        ItemResult r;
        if (type == 's' && count < 0) {
            r = ScanString(source, pos, mods, args);
        } else if (type == 'i' || type == 'd' || type == 'f') {
            r = ScanNumber(type == 'f' ? 'f' : 'i', count < 0 ? 1 : count, source, pos, mods, args);
        } else {
            return kFmtBadFormat;
        }
        if (r == ItemResult::BadFormat) return kFmtBadFormat;
        if (r == ItemResult::Failed) return satisfied;
        ++satisfied;
    }
    return satisfied;
}

// ---- text files -------------------------------------------------------------------------------

namespace {

// One open file. For Write, the text goes to `temp` and replaces `target` at a successful close.
struct OpenTextFile {
    std::FILE* f = nullptr;
    FileAccess access = FileAccess::Read;
    std::string target;
    std::string temp;
    int failure = kFmtIONoError;   // Write: the first failure, which dooms the file
    int failureErrno = 0;          // the system's number of that failure
    long linesRead = 0;            // Read: lines handed out so far
};

std::map<int, OpenTextFile>& OpenFiles();

// Files opened for Write that were never closed are given up at the end of the program, so that
// no temporary file is left behind and no half-written text replaces a file.
void GiveUpUnfinishedFiles() {
    auto& files = OpenFiles();
    for (auto it = files.begin(); it != files.end();) {
        if (it->second.access != FileAccess::Write) {
            ++it;
            continue;
        }
        std::fclose(it->second.f);
        std::remove(it->second.temp.c_str());
        it = files.erase(it);
    }
}

// The table outlives every static object, so that a file closed at the end of the program is
// still found.
std::map<int, OpenTextFile>& OpenFiles() {
    static auto* files = [] {
        auto* table = new std::map<int, OpenTextFile>;
        std::atexit(GiveUpUnfinishedFiles);
        return table;
    }();
    return *files;
}
int nextHandle = 1;
int lastIOError = kFmtIONoError;
std::string nulLineText;   // the text of the last kFmtIONulInLine
int writesUntilFailure = 0;   // FailNthFileWriteForTesting
std::function<void(const std::string&, FileAccess)> openObserver;   // ObserveFileOpensForTesting

int CodeOfErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return kFmtIOFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return kFmtIOAccessDenied;
    case EMFILE:
    case ENFILE: return kFmtIOTooManyFiles;
    case ENOMEM: return kFmtIOOutOfMemory;
    case EINVAL:
    case ENAMETOOLONG: return kFmtIOBadArgument;
    case ENOSPC:
    case EDQUOT: return kFmtIODiskFull;
    default: return kFmtIOGeneralError;
    }
}

// The system's number of the last failure that came from the system, kept beside its code so
// that a report can give the system's own reason (0: the failure did not come from the system).
int lastIOErrno = 0;

int ErrnoToCode(int e) {
    lastIOErrno = e;
    return CodeOfErrno(e);
}

OpenTextFile* Lookup(int handle) {
    auto it = OpenFiles().find(handle);
    if (it == OpenFiles().end()) {
        lastIOError = kFmtIOBadHandle;
        lastIOErrno = 0;
        return nullptr;
    }
    return &it->second;
}

int Register(OpenTextFile entry) {
    const int handle = nextHandle++;
    OpenFiles()[handle] = std::move(entry);
    lastIOError = kFmtIONoError;
    return handle;
}

// Creates a new, private file beside target for its next content, after removing what killed runs
// left there: "<target>.tmp-<random part>", so that a left-over file shows what it belonged to. It
// stays locked while it is written, so that no other run takes it for a left-over. Returns the open
// descriptor or -1 with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temp) {
    const std::filesystem::path t(target);
    const std::string folder = t.parent_path().string();
    const std::string shortPrefix = (folder.empty() ? std::string() : folder + "/") + ".vorna.tmp-";
    RemoveStalePrivateFiles(target + ".tmp-", "");
    RemoveStalePrivateFiles(shortPrefix, "");
    int fd = CreatePrivateFile(target + ".tmp-", "", temp);
    // The target's name leaves no room for the suffix: a short hidden name in the same folder.
    if (fd < 0 && errno == ENAMETOOLONG) fd = CreatePrivateFile(shortPrefix, "", temp);
    return fd;
}

// Opens a file for Write: a handle, -1 on a failure, or -2 when the target is to be written in place.
int OpenForReplacing(const std::string& path) {
    // A link is followed, so that the file it points to gets the new content and the link stays.
    std::string target = path;
    std::error_code ec;
    if (std::filesystem::is_symlink(path, ec)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec);
        if (!ec) target = resolved.string();
    }
    struct stat old{};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Replacing would succeed where writing in place is refused: keep the refusal.
    if (exists && ::access(target.c_str(), W_OK) != 0) {
        lastIOError = ErrnoToCode(errno);
        return -1;
    }
    // A device or a pipe is no file with a content to keep: it is written in place, never replaced.
    if (exists && !S_ISREG(old.st_mode)) return -2;
    std::string temp;
    errno = 0;
    const int fd = CreateTemporaryBeside(target, temp);
    if (fd < 0) {
        lastIOError = ErrnoToCode(errno);
        return -1;
    }
    // The new file keeps the permissions of the one it replaces.
    if (exists) (void)::fchmod(fd, old.st_mode & 07777);
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        lastIOError = ErrnoToCode(errno);
        ::close(fd);
        std::remove(temp.c_str());
        return -1;
    }
    OpenTextFile e;
    e.f = f;
    e.access = FileAccess::Write;
    e.target = std::move(target);
    e.temp = std::move(temp);
    return Register(std::move(e));
}

// Writes everything out to the temporary file, closes it and puts it in the target's place.
// Returns kFmtIONoError or the code of the first failure; the temporary file is gone either way.
int FinishReplacing(OpenTextFile& e) {
    int failure = e.failure;
    if (failure != kFmtIONoError) lastIOErrno = e.failureErrno;
    if (failure == kFmtIONoError && std::fflush(e.f) != 0) failure = ErrnoToCode(errno);
    // On the disk before it replaces the old file: a crash leaves the old or the new file whole.
    if (failure == kFmtIONoError && ::fsync(::fileno(e.f)) != 0) failure = ErrnoToCode(errno);
    // Put in place while still open and locked, so that no other run takes it for a left-over
    // first; its content is already on the disk.
    if (failure == kFmtIONoError && std::rename(e.temp.c_str(), e.target.c_str()) != 0)
        failure = ErrnoToCode(errno);
    std::fclose(e.f);
    if (failure != kFmtIONoError) {
        std::remove(e.temp.c_str());
        return failure;
    }
    // The new name on the disk too; a folder that cannot be synchronised changes nothing here.
    const std::string folder = std::filesystem::path(e.target).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return kFmtIONoError;
}

// Opens a file to be written in place. The opening itself never waits: a pipe that nobody reads
// refuses at once (ENXIO) instead of hanging the program until a reader comes; once open, writes
// wait as usual for a reader that is slow.
std::FILE* OpenInPlace(const std::string& path, FileAccess access) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK |
                      (access == FileAccess::Truncate ? O_TRUNC : O_APPEND);
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return nullptr;
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, access == FileAccess::Truncate ? "wb" : "ab");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

// Opens a file to be read. Only a regular file is read: a pipe without a writer would hold the
// program at the opening, and a device or a pipe holds no content that can be read twice. The
// opening never waits (O_NONBLOCK); the file is then read as usual.
std::FILE* OpenForReading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st{};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        const int saved = statted ? 0 : errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return f;
}

}  // namespace

int OpenFile(const std::string& path, FileAccess access) {
    if (openObserver) openObserver(path, access);
    if (path.empty() || path.find('\0') != std::string::npos) {
        lastIOError = kFmtIOBadArgument;
        lastIOErrno = 0;
        return -1;
    }
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        lastIOError = ErrnoToCode(EISDIR);  // a folder is not a text file
        return -1;
    }
    if (access == FileAccess::Write) {
        const int handle = OpenForReplacing(path);
        if (handle != -2) return handle;
        access = FileAccess::Truncate;
    }
    errno = 0;
    std::FILE* f = access == FileAccess::Read ? OpenForReading(path) : OpenInPlace(path, access);
    if (!f) {
        // errno 0: opened, but not a regular file.
        lastIOError = errno == 0 ? kFmtIONotAFile : ErrnoToCode(errno);
        return -1;
    }
    OpenTextFile e;
    e.f = f;
    e.access = access;
    e.target = path;
    return Register(std::move(e));
}

int CloseFile(int handle) {
    OpenTextFile* e = Lookup(handle);
    if (!e) return -1;
    OpenTextFile entry = std::move(*e);
    OpenFiles().erase(handle);
    if (entry.access == FileAccess::Write) {
        lastIOError = FinishReplacing(entry);
        return lastIOError == kFmtIONoError ? 0 : -1;
    }
    if (std::fclose(entry.f) != 0) {
        lastIOError = ErrnoToCode(errno);
        return -1;
    }
    lastIOError = kFmtIONoError;
    return 0;
}

int FlushFile(int handle) {
    OpenTextFile* e = Lookup(handle);
    if (!e) return -1;
    if (e->failure != kFmtIONoError) {
        lastIOError = e->failure;
        lastIOErrno = e->failureErrno;
        return -1;
    }
    if (std::fflush(e->f) != 0) {
        lastIOError = ErrnoToCode(errno);
        if (e->access == FileAccess::Write) {
            e->failure = lastIOError;
            e->failureErrno = lastIOErrno;
        }
        return -1;
    }
    return 0;
}

int ReadLine(int handle, std::string& line, int maxChars) {
    OpenTextFile* e = Lookup(handle);
    if (!e) return kReadLineError;
    std::FILE* f = e->f;
    // The program reads its files on one thread: characters are taken without locking the stream
    // for each, and gathered a block at a time. A line within one block goes straight into `line`,
    // whose room serves line after line; a longer one is gathered in `text` first.
    std::string text;
    bool nul = false;
    int c = getc_unlocked(f);
    if (c == EOF) {
        lastIOError = std::ferror(f) ? kFmtIOGeneralError : kFmtIONoError;
        return std::ferror(f) ? kReadLineError : kReadLineEof;
    }
    // Only what is kept is stored (and one character more, for a line end "\r\n"): a line without
    // an end, as an endless device gives, does not fill the memory.
    const std::size_t keep = maxChars >= 0 ? static_cast<std::size_t>(maxChars) + 1 : std::string::npos;
    char block[256];
    std::size_t held = 0;
    while (c != EOF && c != '\n') {
        if (c == 0) nul = true;
        if (text.size() + held < keep) {
            block[held++] = static_cast<char>(c);
            if (held == sizeof block) {
                text.append(block, held);
                held = 0;
            }
        }
        c = getc_unlocked(f);
    }
    if (c == EOF && std::ferror(f)) {
        lastIOError = kFmtIOGeneralError;
        return kReadLineError;
    }
    ++e->linesRead;
    if (nul) {
        nulLineText = "line " + std::to_string(e->linesRead) + " of " + e->target +
                      " holds a NUL byte: this is not a text file, and it is not read";
        lastIOError = kFmtIONulInLine;
        lastIOErrno = 0;
        return kReadLineError;
    }
    if (text.empty()) {
        line.assign(block, held);
    } else {
        text.append(block, held);
        line = std::move(text);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (e->linesRead == 1) DropByteOrderMark(line);
    if (maxChars >= 0 && line.size() > static_cast<std::size_t>(maxChars)) line.resize(maxChars);
    lastIOError = kFmtIONoError;
    return static_cast<int>(line.size());
}

int WriteText(int handle, std::string_view text) {
    OpenTextFile* e = Lookup(handle);
    if (!e) return -1;
    // A file that already lost text is not written further: it can no longer become whole.
    if (e->failure != kFmtIONoError) {
        lastIOError = e->failure;
        lastIOErrno = e->failureErrno;
        return -1;
    }
    bool failed = false;
    errno = 0;
    if (e->access != FileAccess::Read && writesUntilFailure > 0 && --writesUntilFailure == 0) {
        errno = ENOSPC;
        failed = true;
    } else if (!text.empty() && std::fwrite(text.data(), 1, text.size(), e->f) != text.size()) {
        failed = true;
    }
    if (failed) {
        lastIOError = ErrnoToCode(errno);
        if (e->access == FileAccess::Write) {
            e->failure = lastIOError;
            e->failureErrno = lastIOErrno;
        }
        return -1;
    }
    lastIOError = kFmtIONoError;
    return static_cast<int>(text.size());
}

int WriteLine(int handle, std::string_view text, int count) {
    if (count >= 0 && static_cast<std::size_t>(count) < text.size()) text = text.substr(0, count);
    const int n = WriteText(handle, text);
    if (n < 0) return -1;
    if (WriteText(handle, "\n") < 0) return -1;
    return n;
}

void FailNthFileWriteForTesting(int n) { writesUntilFailure = n > 0 ? n : 0; }

void ObserveFileOpensForTesting(std::function<void(const std::string& path, FileAccess access)> observer) {
    openObserver = std::move(observer);
}

int FmtFileV(int handle, std::string_view format, std::span<const FmtArg> args) {
    std::string text;
    const int r = FmtIntoV(text, format, args);
    if (r == kFmtBadFormat) return kFmtBadFormat;
    return WriteText(handle, text);
}

int GetFmtIOError() { return lastIOError; }

std::string GetFmtIOErrorReason() {
    if (lastIOError != kFmtIONoError && lastIOErrno != 0 && CodeOfErrno(lastIOErrno) == lastIOError)
        return std::strerror(lastIOErrno);
    return GetFmtIOErrorString(lastIOError);
}

std::string GetFmtIOErrorString(int code) {
    switch (code) {
    case kFmtIONoError: return "No error";
    case kFmtIOFileNotFound: return "File not found";
    case kFmtIOGeneralError: return "General input-output error";
    case kFmtIOBadArgument: return "Invalid argument";
    case kFmtIOOutOfMemory: return "Out of memory";
    case kFmtIOTooManyFiles: return "Too many files open";
    case kFmtIOAccessDenied: return "Access denied";
    case kFmtIOBadHandle: return "Invalid file handle";
    case kFmtIODiskFull: return "Disk full";
    case kFmtIONulInLine: return nulLineText;
    case kFmtIONotAFile: return "Not a file (a pipe or a device)";
    default: return "Unknown file error";
    }
}

// ---- text helpers -----------------------------------------------------------------------------

int FindPattern(std::string_view buffer, int start, int count, std::string_view pattern,
                bool caseSensitive, bool fromRight) {
    if (start < 0 || static_cast<std::size_t>(start) > buffer.size()) return -1;
    std::string_view region = buffer.substr(start);
    if (count >= 0 && static_cast<std::size_t>(count) < region.size()) region = region.substr(0, count);
    if (pattern.size() > region.size()) return -1;
    auto same = [caseSensitive](char a, char b) {
        return caseSensitive ? a == b
                             : std::tolower(static_cast<unsigned char>(a)) ==
                                   std::tolower(static_cast<unsigned char>(b));
    };
    const std::size_t last = region.size() - pattern.size();
    for (std::size_t k = 0; k <= last; ++k) {
        const std::size_t at = fromRight ? last - k : k;
        if (std::equal(pattern.begin(), pattern.end(), region.begin() + at, same))
            return start + static_cast<int>(at);
    }
    return -1;
}

FormDigits FormDigitsOf(double value, int width, int precision, bool exponent, double unit)
{
    // As Fmt writes "%f[w*p*e2]" ("%f[w*p*]" without `exponent`) of these, without reading the form.
    const int w = std::clamp(width, -1000000, 1000000), p = std::clamp(precision, -1000000, 1000000);
    FormDigits f{RealText(value, w, p, exponent ? 2 : -1), true};
    if (!std::isfinite(value)) return f;
    const double read = std::strtod(f.text.c_str(), nullptr);
    if (read == value) return f;
    // A value worked out in the unit the program keeps it in carries the rounding of that sum in its
    // last bits (0.1 + 0.2 um is 0.30000000000000004 um): the form's own digits stand for it when, in
    // that unit, they read back to within the last bit or two.
    const bool converted = unit != 1.0 && unit != 0.0 && std::isfinite(unit);
    if (converted) {
        const double kept = value / unit;
        const double lastBits = 2.0 * (std::nextafter(std::fabs(kept), HUGE_VAL) - std::fabs(kept));
        if (std::fabs(read / unit - kept) <= lastBits) return f;
    }
    f.stand = false;
    return f;
}

std::string FmtRealThatReadsBack(double value, int width, int precision, bool exponent, double unit)
{
    FormDigits f = FormDigitsOf(value, width, precision, exponent, unit);
    if (f.stand) return std::move(f.text);
    // Past the form's digits the text reads back as this very number, to the bit: a number one unit
    // off in its last digit would be another value, and the next save another file.
    const int w = std::clamp(width, -1000000, 1000000);
    for (int p = precision + 1; p <= (exponent ? 17 : 20); ++p) {
        std::string text = RealText(value, w, p, exponent ? 2 : -1);
        if (std::strtod(text.c_str(), nullptr) == value) return text;
    }
    std::string shortest = fmt::format("{}", value);
    if (static_cast<int>(shortest.size()) < width) shortest.insert(0, width - shortest.size(), ' ');
    return shortest;
}

int StringLength(std::string_view text) {
    return static_cast<int>(std::find(text.begin(), text.end(), '\0') - text.begin());
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
