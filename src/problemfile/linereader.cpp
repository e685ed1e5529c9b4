/*
 * Turns an open text file into significant lines, in three layers. ReadNonCommentLine takes raw
 * lines, counts them and diverts comments; ReadNonEmptyNonCommentLine loops over it to drop blank
 * lines and can report failures; ReadSignificantLines loops over that to collect a whole file or
 * nothing. The caller's line counter ties the calls together: 0 marks the first line, so it must
 * be kept between calls on one file.
 */
#include "problemfile/linereader.h"

#include <string_view>

#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "model/errors.h"
#include "problemfile/shell.h"

namespace {

bool IsCommentChar(char c) {
    return c == '>' || c == '<' || c == '*' || c == '!' || c == '/' || c == '\\';
}

// The UTF-8 encoding of the byte-order mark U+FEFF.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::string LineTooLongText(int maxLength) {
    return "The line is longer than " + std::to_string(maxLength) + " characters and was not read.";
}

std::string LineTooLongQuote(const std::string& line) {
    constexpr std::size_t kQuoted = 80;
    // A line of 80 characters is quoted whole; one of 81 becomes its first 80 and three dots.
    return line.size() > kQuoted ? line.substr(0, kQuoted) + "..." : line;
}

bool IsCommentLine(const std::string& line) { return !line.empty() && IsCommentChar(line[0]); }

int ReadNonCommentLine(int file, std::string& line, int maxLength, int fileKind, long* lineNumber,
                       std::vector<std::string>* remarks) {
    for (;;) {
        // The mark takes three bytes of the first line, so that line may keep three more.
        const bool first = lineNumber != nullptr && *lineNumber == 0;
        const int limit = maxLength < 0 ? 0 : maxLength;
        int n = ReadLine(file, line, first ? limit + static_cast<int>(kByteOrderMark.size()) : limit);
        if (n < 0) return n == kReadLineEof ? kLineEndOfFile : kLineReadError;
        // Counted before the comment test, so skipped comments keep their numbers; an end of file
        // or a read error adds nothing.
        if (lineNumber != nullptr) ++*lineNumber;
        if (first) {
            if (line.starts_with(kByteOrderMark)) line.erase(0, kByteOrderMark.size());
            // Without a mark the three extra bytes are text: with a limit of 1023, a first line of
            // 1026 is cut back to 1023 here.
            if (line.size() > static_cast<std::size_t>(limit)) line.resize(limit);
            n = static_cast<int>(line.size());
        }
        if (n > 0 && IsCommentLine(line)) {
            std::size_t start = 1;
            while (start < line.size() && line[start] == ' ') ++start;
            // Only spaces are dropped after the comment character, not tabs; a lone ">" leaves an
            // empty remark, which is still passed on.
            line.erase(0, start);
            if (fileKind == kFileKindDefinition) {
                if (remarks != nullptr) remarks->push_back(line);
                else AppendRemarksBoxLine(line);
            }
            continue;
        }
        return n;
    }
}

int ReadNonEmptyNonCommentLine(int file, std::string& line, int maxLength, int fileKind,
                               int reportIOErrors, int reportEof, long* lineNumber,
                               std::vector<std::string>* remarks) {
    for (;;) {
        int n = ReadNonCommentLine(file, line, maxLength, fileKind, lineNumber, remarks);
        if (n == kLineReadError) {
            if (reportIOErrors)
                ReportProblemFileError(kLineReaderErrorTitle,
                                       std::string(kLineReaderIOErrorText) +
                                           GetFmtIOErrorString(GetFmtIOError()));
            return kLineReadError;
        }
        if (n == kLineEndOfFile) {
            if (reportEof) ReportProblemFileError(kLineReaderErrorTitle, kLineReaderEofText);
            return kLineEndOfFile;
        }
        if (n == 0) continue;
        bool blank = true;
        for (char c : line)
            if (!IsWhiteSpace(c)) { blank = false; break; }
        if (blank) continue;
        return n;
    }
}

bool ReadSignificantLines(int file, int maxLength, int fileKind, const std::string& title, const std::string& path,
                          std::vector<NumberedLine>& lines)
{
    lines.clear();
    long number = 0;
    std::string line;
    for (;;) {
        // Both report flags are 0 because a read error is reported below, with the caller's title
        // and path, and the end of the file is the normal finish.
        const int n = ReadNonEmptyNonCommentLine(file, line, maxLength, fileKind, 0, 0, &number);
        if (n == kLineEndOfFile) return true;
        if (n == kLineReadError) {
            // Lines gathered before the failure are dropped, so the caller can't act on part of a
            // file.
            lines.clear();
            ReportInputRefused(title, GetFmtIOErrorString(GetFmtIOError()) + "\nNothing was set.\nFile: " + path);
            return false;
        }
        lines.push_back({number, line});
    }
}
