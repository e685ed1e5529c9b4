// Formatting, scanning and line-based text files.
//
// The program builds every text (messages, panel texts, file lines) from format strings in one
// notation, and reads its own files back with scan strings in the matching notation. This module
// is the only place that knows that notation; it is built on {fmt}.
//
// FORMAT STRINGS (Fmt, FmtInto, FmtFile)
//   Literal text with conversion items. An item is '%', a type letter, and optional modifiers in
//   square brackets in any order. "%%" writes '%', "%<" writes '<', "%>" writes '>'.
//   An opening "%s<" (optionally "%s[mods]<") names the target and writes nothing.
//   Target modifiers:
//     a      append to what the target already holds (FmtInto only; Fmt has nothing to append to)
//     wN w*  the target holds at most N characters; longer text is cut, shorter text is NOT padded
//     q      accepted, no effect
//   Item types:
//     %s  a text argument, unchanged
//     %i  an integer argument (int or long) in decimal; a minus sign when negative, never a plus
//     %d  same as %i
//     %x  an integer in lower-case hexadecimal
//     %f  a double; fixed-point with six decimals unless modified ("%f" of 3 is "3.000000")
//   Item modifiers:
//     wN w*  at least N characters, right-aligned and padded with blanks on the left; a longer
//            result is written in full. w* takes N from the next argument (an int).
//     pN p*  %f: N digits after the decimal point. p* takes N from the next argument.
//            %i/%x with p0: pad with zeros instead of blanks ("%i[w2p0]" of 5 is "05").
//     eN     %f: scientific notation, one digit before the point, lower-case 'e', the exponent's
//            sign always written, at least N exponent digits ("%f[w9p3e2]" of 1.5e-7 is
//            "1.500e-07"). A larger exponent is written in full (1e-100 -> "1.000e-100").
//     q, d, t..., x..., b..., the empty "[]": accepted, no effect when formatting
//   The '*' arguments are taken in the order in which the stars appear in the format, before the
//   item's own value; the target's w* comes first of all.
//   An argument whose type does not fit its item, or a missing argument, makes the call fail:
//   FmtInto/FmtFile return kFmtBadFormat and leave what was formatted before that item.
//   %s of a number and %f/%i of a text are such failures; %f of an int and %i of a double convert.
//
// SCAN STRINGS (Scan)
//   "%s>" (or "%s[i*]>" to start at the index given by an int argument, or "%s[iN]>") names the
//   source text; then items, each consuming characters of the source:
//     %i  one decimal integer after any white space                              target int* / long*
//     %f  one real (sign, digits, point, exponent e/E) after any white space      target double*
//     %Ni %Nf (N a count, e.g. "%9f") up to N numbers separated by white space
//            into consecutive elements; stops at the first item that is not a number.
//            target std::span<int> / std::span<double> / std::vector<>*; never written beyond its
//            size. Counts as one satisfied item when at least one number was read.
//     %s  one word (after white space, up to the next white space)                target std::string*
//     modifiers of %s:
//       t0     the rest of the line (after leading blanks), blanks inside included
//       tN     read up to (not including) the character with code N; several t's: any of them
//       t#     (with d) skip up to the first character that begins a number: a digit, or '+', '-'
//              or '.' directly followed by a digit (or by '.' and a digit)
//       x      the terminator is consumed as well
//       d      discard: the item needs no target (still counts as satisfied)
//       wN w*  keep at most N characters (the rest of what the item reads is dropped)
//       q      accepted, no effect
//     %f[d] %i[d] read and discard a number.
//     Literal text must stand at that point of the source (white space in the format matches any
//     run of white space, including none).
//   When an item finds nothing it can take, the scan stops; later targets keep their values.
//   Scan returns the number of items satisfied, the discarding ones included
//   (a complete "%s>%s[dt#]%i" returns 2), or kFmtBadFormat for a format it cannot parse or a
//   target of the wrong type.
//
// FILES
//   Integer handles (>0) to text files. ReadLine returns the line without its line end ("\n" or
//   "\r\n"); a last line without a line end reads the same. Results: the number of characters
//   stored, kReadLineError (-1) on a read failure or a bad handle, kReadLineEof (-2) when no
//   characters are left. A line longer than the maximum is cut; its rest is skipped.
//   A line that holds a NUL byte is never handed out: a number cut there would be read as another
//   number. ReadLine gives kReadLineError for it, with kFmtIONulInLine, whose text names the file
//   and the line, so that every reader refuses such a file as it refuses a read failure.
//   WriteLine writes the text and '\n'. GetFmtIOError gives the code of the last file failure.
//
//   A file opened for Write is written beside its target, into "<path>.tmp-<unique>" in the same
//   folder, and takes the target's place only when CloseFile has written all of it out: the old
//   file stays as it was until then, and stays as it was for good when any write, the final flush
//   or the replacing fails. The first failure is remembered: later writes to the handle fail at
//   once, and CloseFile removes the temporary file and returns -1 with the failure's code. A
//   caller that writes a file must therefore check CloseFile (a full disk often shows only there,
//   when the last buffered text goes out) and report a failure naming the file.
//   A handle opened for Write and never closed is discarded with its temporary file at the end of
//   the program. A link is followed (the file it points to is replaced); the new file keeps the
//   permissions of the old one; a device or a pipe is written in place, never replaced (a pipe that
//   nobody reads refuses the opening at once rather than wait for a reader). Append and Truncate
//   write the file in place, for logs that must keep every line written before an abnormal end.
//   Every save of the program, text or picture, goes through OpenFile, so that no save ever puts a
//   file in the place of anything but a regular file.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int kFmtBadFormat = -1;   // Fmt/Scan: malformed format or argument mismatch
constexpr int kReadLineError = -1;  // ReadLine: read failure or bad handle
constexpr int kReadLineEof = -2;    // ReadLine: no characters left

// Codes of the last file failure (GetFmtIOError).
enum FmtIOErrorCode {
    kFmtIONoError = 0,
    kFmtIOFileNotFound = 1,
    kFmtIOGeneralError = 2,
    kFmtIOBadArgument = 3,
    kFmtIOOutOfMemory = 4,
    kFmtIOTooManyFiles = 5,
    kFmtIOAccessDenied = 6,
    kFmtIOBadHandle = 7,
    kFmtIODiskFull = 8,
    kFmtIONulInLine = 9,   // ReadLine: the line holds a NUL byte (not a text file)
    kFmtIONotAFile = 10,   // OpenFile for Read: a pipe, a device or a socket, not a file with a content
};

// One value handed to a formatting call.
struct FmtArg {
    enum class Kind { Int, Real, Text };
    Kind kind;
    long long i = 0;
    double d = 0.0;
    std::string_view s;

    FmtArg(int v) : kind(Kind::Int), i(v) {}
    FmtArg(long v) : kind(Kind::Int), i(v) {}
    FmtArg(long long v) : kind(Kind::Int), i(v) {}
    FmtArg(unsigned v) : kind(Kind::Int), i(v) {}
    FmtArg(unsigned long v) : kind(Kind::Int), i(static_cast<long long>(v)) {}
    FmtArg(short v) : kind(Kind::Int), i(v) {}
    FmtArg(double v) : kind(Kind::Real), d(v) {}
    FmtArg(float v) : kind(Kind::Real), d(v) {}
    FmtArg(const char* v) : kind(Kind::Text), s(v ? v : "") {}
    FmtArg(char* v) : kind(Kind::Text), s(v ? v : "") {}
    FmtArg(const std::string& v) : kind(Kind::Text), s(v) {}
    FmtArg(std::string_view v) : kind(Kind::Text), s(v) {}
};

// Formats into target following the target modifiers of the format ([a] appends, [wN] bounds).
// Returns the number of characters written by this call, or kFmtBadFormat.
int FmtIntoV(std::string& target, std::string_view format, std::span<const FmtArg> args);

// The text of a format (the target modifiers' bound applies, [a] has nothing to append to).
template <class... Args>
std::string Fmt(std::string_view format, const Args&... args) {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    std::string out;
    FmtIntoV(out, format, std::span<const FmtArg>(list, sizeof...(Args)));
    return out;
}

// A real in the fixed form ("%f[w*p*]") or, with `exponent`, the exponent form ("%f[w*p*e2]"), with as
// many more digits after the point as it takes for the text to read back as the same number (a value
// the precision holds is written exactly as the form writes it). A reader that takes the text finds the
// value that was written, to the bit; a value no fixed text of 20 decimals holds is written in its
// shortest exact form. With `unit` other than 1 the value is one converted from another unit (value =
// kept * unit): the form's own digits stand for it when they read back to within the last bits of the
// kept value (0.30000000000000004 um is written 3.000e-07 m); more digits are written only where they
// read back exactly.
std::string FmtRealThatReadsBack(double value, int width, int precision, bool exponent = false, double unit = 1.0);

// The real in the form's own digits (as above, without more), and whether they stand for it: they read
// back as the same number or, with `unit` other than 1, to within the last bits of the kept value.
// Where they do not, FmtRealThatReadsBack writes a text that reads back as `value` itself.
struct FormDigits {
    std::string text;
    bool stand = false;
};
FormDigits FormDigitsOf(double value, int width, int precision, bool exponent = false, double unit = 1.0);

// Formats into a text buffer: replaces its content, or appends with "%s[a]<".
template <class... Args>
int FmtInto(std::string& target, std::string_view format, const Args&... args) {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    return FmtIntoV(target, format, std::span<const FmtArg>(list, sizeof...(Args)));
}

// Formats and writes to an open file (no line end is added). Returns the number of characters
// written, kFmtBadFormat, or -1 on a write failure (GetFmtIOError tells which).
int FmtFileV(int handle, std::string_view format, std::span<const FmtArg> args);
template <class... Args>
int FmtFile(int handle, std::string_view format, const Args&... args) {
    const FmtArg list[] = {FmtArg(args)..., FmtArg(0)};
    return FmtFileV(handle, format, std::span<const FmtArg>(list, sizeof...(Args)));
}

// One target (or '*' value) of a scan.
struct ScanArg {
    enum class Kind { Value, Int, Long, Real, Text, IntArray, RealArray };
    Kind kind;
    long long value = 0;      // Kind::Value: an int for a '*' modifier
    void* p = nullptr;        // the target
    std::size_t capacity = 1; // elements the target can take

    ScanArg(int v) : kind(Kind::Value), value(v) {}
    ScanArg(int* t) : kind(Kind::Int), p(t) {}
    ScanArg(long* t) : kind(Kind::Long), p(t) {}
    ScanArg(double* t) : kind(Kind::Real), p(t) {}
    ScanArg(std::string* t) : kind(Kind::Text), p(t) {}
    ScanArg(std::span<int> t) : kind(Kind::IntArray), p(t.data()), capacity(t.size()) {}
    ScanArg(std::span<double> t) : kind(Kind::RealArray), p(t.data()), capacity(t.size()) {}
    ScanArg(std::vector<int>* t) : kind(Kind::IntArray), p(t->data()), capacity(t->size()) {}
    ScanArg(std::vector<double>* t) : kind(Kind::RealArray), p(t->data()), capacity(t->size()) {}
};

int ScanV(std::string_view source, std::string_view format, std::span<const ScanArg> args);

// Scans source by format into the targets (pointers, spans, or int values for '*').
// Returns the number of items satisfied, or kFmtBadFormat.
template <class... Args>
int Scan(std::string_view source, std::string_view format, Args&&... args) {
    const ScanArg list[] = {ScanArg(args)..., ScanArg(0)};
    return ScanV(source, format, std::span<const ScanArg>(list, sizeof...(Args)));
}

// ---- text files -------------------------------------------------------------------------------

enum class FileAccess {
    Read,       // existing file, read only
    Write,      // a new content: replaces the file (or creates it) at a successful CloseFile
    Append,     // created when missing, writes at the end, in place
    Truncate,   // created or emptied at once and written in place (a log started afresh)
};

// Opens a text file. Returns a handle > 0, or -1 (GetFmtIOError gives the reason). Write refuses
// a target that exists and may not be written, as writing it in place would.
int OpenFile(const std::string& path, FileAccess access);
// Closes a handle. Returns 0, or -1 for a handle that is not open or, for Write, when the file
// could not be written completely (the old file is then left as it was; GetFmtIOError tells why).
int CloseFile(int handle);
// Pushes what was written to an open file out to the operating system (for Write: to its
// temporary file). Returns 0 or -1.
int FlushFile(int handle);
// Reads one line into line (at most maxChars characters when maxChars >= 0).
int ReadLine(int handle, std::string& line, int maxChars = -1);
// Writes count characters of text (all when count < 0) and a line end. Returns the characters
// written (line end excluded) or -1.
int WriteLine(int handle, std::string_view text, int count = -1);
// Writes text as it stands. Returns the characters written or -1.
int WriteText(int handle, std::string_view text);
// Code of the last file failure (FmtIOErrorCode) and a short text for it.
int GetFmtIOError();
std::string GetFmtIOErrorString(int code);
// The reason of the last file failure as the system gives it ("Permission denied", "No space left
// on device"); a failure that did not come from the system gives the text of its code.
std::string GetFmtIOErrorReason();

// Test hook: `observer` is told the path of every OpenFile from now (an empty one switches it off), so
// that a test can see how often a reader opens a file.
void ObserveFileOpensForTesting(std::function<void(const std::string& path, FileAccess access)> observer);

// Test hook: the n-th write from now (WriteText, WriteLine, FmtFile; each WriteLine counts its
// text and its line end) to a file open for Write, Append or Truncate fails as on a full disk.
// n <= 0 switches it off; it switches itself off once it has struck.
void FailNthFileWriteForTesting(int n);

// ---- text helpers -----------------------------------------------------------------------------

// Position of pattern in buffer[start, start + count) (count < 0: to the end), or -1.
// fromRight searches for the last occurrence.
int FindPattern(std::string_view buffer, int start, int count, std::string_view pattern,
                bool caseSensitive, bool fromRight);
// Length of a text up to its first NUL (texts taken from fixed buffers).
int StringLength(std::string_view text);
// The program's files and units are Latin-1; a document written from them is UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);
