#include "problemfile/linereader.h"

#include "platform/fmtio.h"
#include "problemfile/shell.h"

namespace {

bool IsCommentChar(char c) {
    return c == '>' || c == '<' || c == '*' || c == '!' || c == '/' || c == '\\';
}

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

bool IsCommentLine(const std::string& line) { return !line.empty() && IsCommentChar(line[0]); }

int ReadNonCommentLine(int file, std::string& line, int maxLength, int fileKind) {
    for (;;) {
        int n = ReadLine(file, line, maxLength < 0 ? 0 : maxLength);
        if (n < 0) return n == kReadLineEof ? kLineEndOfFile : kLineReadError;
        if (n > 0 && IsCommentLine(line)) {
            std::size_t start = 1;
            while (start < line.size() && line[start] == ' ') ++start;
            line.erase(0, start);
            if (fileKind == kFileKindDefinition) AppendRemarksBoxLine(line);
            continue;
        }
        return n;
    }
}

int ReadNonEmptyNonCommentLine(int file, std::string& line, int maxLength, int fileKind,
                               int reportIOErrors, int reportEof) {
    for (;;) {
        int n = ReadNonCommentLine(file, line, maxLength, fileKind);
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
            if (!IsWhite(c)) { blank = false; break; }
        if (blank) continue;
        return n;
    }
}
