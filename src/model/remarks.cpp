#include "model/remarks.h"

#include <algorithm>
#include <cctype>

#include "platform/fmtio.h"
#include "platform/util.h"

bool IsNewProblemName(const std::string& name)
{
    const std::string target = NEW_PROBLEM_NAME;
    if (name.size() != target.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != target[i]) return false;
    return true;
}

namespace {

// Three clock values of a problem file: the system clock's for the new problem, else the file's; the
// values stay as they are when the file gives none.
void FileStampOrNow(const std::string& name, int& a, int& b, int& c, void (*now)(int&, int&, int&),
                    int (*ofFile)(const std::string&, int&, int&, int&))
{
    if (IsNewProblemName(name)) {
        now(a, b, c);
        return;
    }
    int x = a, y = b, z = c;
    if (ofFile(ToPlatformPath(name), x, y, z) == kFileOk) {
        a = x;
        b = y;
        c = z;
    }
}

}  // namespace

void GetVORNAFileDate(const std::string& name, int& month, int& day, int& year)
{
    FileStampOrNow(name, month, day, year, GetSystemDate, GetFileDate);
}

void GetVORNAFileTime(const std::string& name, int& hours, int& minutes, int& seconds)
{
    FileStampOrNow(name, hours, minutes, seconds, GetSystemTime, GetFileTime);
}
