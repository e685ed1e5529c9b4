#include "model/version.h"

#include <filesystem>

#include "platform/fmtio.h"
#include "platform/util.h"

std::string VERSION;

// The line lives in a 120-byte buffer in the file heads that readers of older files expect; a
// longer program name is cut so the line keeps that bound.
static constexpr std::size_t kVersionCapacity = 119;

// The line names the program by its file name: the folder it was started from says nothing about
// the version and would differ between two runs of the same program.
std::string BuildVersionLine(const std::string& programPath)
{
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    if (GetFileDate(programPath, month, day, year) < 0 || GetFileTime(programPath, hours, minutes, seconds) < 0) {
        GetSystemDate(month, day, year);
        GetSystemTime(hours, minutes, seconds);
    }
    std::string line;
    FmtInto(line, "%s[q]<%s BRENNIX: Version %s[q], dated %i[w2p0]-%i[w2p0]-%i[w4], %i[w2p0]:%i[w2p0]:%i[w2p0]",
            PRODUCT_TEXT, std::filesystem::path(programPath).filename().string(), day, month, year, hours, minutes, seconds);
    if (line.size() > kVersionCapacity)
        line.resize(kVersionCapacity);
    return line;
}
