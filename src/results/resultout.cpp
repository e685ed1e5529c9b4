/*
 * Turns result values into text and carries finished lines to their destination. A writer opens a
 * ResultOutput, sends text through ResultWriteLine or ResultWriteText with the handle it holds,
 * and ends with CloseResultOutput. ResultNumber replaces values that are not finite by a marker
 * and counts them in one counter shared by all outputs; opening notes the count and closing
 * reports the difference. The date functions at the end are independent of this.
 */
#include "results/resultout.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/errors.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace {
// Only ever rises: readers work with differences between two readings, so resetting it would break
// the count of an output that is still open.
int notComputedCount = 0;
}  // namespace

std::string ResultNumber(std::string_view item, double value) {
    if (std::isfinite(value)) return Fmt(item, value);
    ++notComputedCount;
    // The width the item gives a value that is not a number, whatever its sign.
    const std::size_t width =
        std::max(Fmt(item, std::numeric_limits<double>::quiet_NaN()).size(), RESULT_NOT_COMPUTED.size());
    // The width is at least the marker's own length, so this unsigned subtraction cannot wrap
    // around. With a field of 16 and the three-letter marker, 13 blanks come first.
    return std::string(width - RESULT_NOT_COMPUTED.size(), ' ') + std::string(RESULT_NOT_COMPUTED);
}

int ResultNotComputedCount() { return notComputedCount; }

void ReportNotComputedValues(const std::string& title, int countBefore) {
    // With 5 markers at the first reading and 8 now, 3 are reported.
    const int n = notComputedCount - countBefore;
    if (n <= 0) return;
    VORNAErrorMessage(title, n == 1 ? std::string("1 value could not be computed (it is not a finite number): "
                                                  "it is written as NaN.")
                                    : Fmt("%i values could not be computed (they are not finite numbers): "
                                          "they are written as NaN.",
                                          n));
}

int ResultWriteText(int handle, std::string_view text) {
    if (handle == STDIO_WINDOW_HANDLE) {
        StdOutWrite(std::string(text));
        return static_cast<int>(text.size());
    }
    return WriteText(handle, text);
}

int ResultWriteLine(int handle, std::string_view text) {
    // The window gets text and line break in one call. The returned length leaves out the added
    // break.
    if (handle == STDIO_WINDOW_HANDLE) {
        std::string line(text);
        line += '\n';
        StdOutWrite(line);
        return static_cast<int>(text.size());
    }
    return WriteLine(handle, text);
}

ResultOutput OpenResultOutput(int mode, int handle, const std::string& folder, const std::string& pattern,
                              const std::string& title, const std::string& errorTitle) {
    ResultOutput out;
    out.errorTitle = errorTitle;
    // Noted before the mode is looked at, so markers written earlier by other writers are not
    // charged to this output.
    out.notComputedAtOpen = notComputedCount;
    switch (mode) {
    case WRITER_MODE_WINDOW:
        Cls();
        out.handle = STDIO_WINDOW_HANDLE;
        out.open = true;
        return out;
    case WRITER_MODE_USERFILE: {
        std::string path;
        const int chosen = FileSelectPopup(MakePathname(GetProjectDir(), folder), pattern, pattern, title,
                                           VAL_SAVE_BUTTON, 0, 1, 1, 1, &path);
        if (chosen < 1) return out;
        const int h = OpenFile(ToPlatformPath(path), FileAccess::Write);
        if (h <= 0) {
            VORNAErrorMessage(errorTitle, Fmt("The file %s could not be opened for writing: %s", path,
                                              GetFmtIOErrorReason()));
            return out;
        }
        // The output counts as open only from here, after both the dialog and the opening have
        // succeeded. Setting ownsFile is what makes CloseResultOutput close the handle.
        out.handle = h;
        out.open = true;
        out.ownsFile = true;
        out.path = path;
        return out;
    }
    case WRITER_MODE_HANDLE:
        if (handle <= 0) {
            VORNAErrorMessage(errorTitle, "No open file was handed to the writer: nothing written.");
            return out;
        }
        out.handle = handle;
        out.open = true;
        return out;
    // The recording and script modes also end here, with a closed output and no message.
    default:
        return out;
    }
}

int CloseResultOutput(ResultOutput& output) {
    if (output.open) ReportNotComputedValues(output.errorTitle, output.notComputedAtOpen);
    int result = 0;
    if (output.open && output.ownsFile && CloseFile(output.handle) != 0) {
        ReportFileNotWritten(output.errorTitle, output.path);
        result = -1;
    }
    // Cleared even when closing failed, so a second call neither reports again nor closes the
    // handle twice.
    output.open = false;
    output.ownsFile = false;
    return result;
}

std::string FormatDateLong(int day, int month, int year, int hours, int minutes, int seconds) {
    // Hour 9, minute 7, second 2 gives 09:07:02 here and 9:07:02 in the short form.
    return Fmt("%i[w2p0]-%i[w2p0]-%i at %i[w2p0]:%i[w2p0]:%i[w2p0]", day, month, year, hours, minutes, seconds);
}

std::string FormatDateShort(int day, int month, int year, int hours, int minutes, int seconds) {
    return Fmt("%i-%i-%i at %i:%i[w2p0]:%i[w2p0]", day, month, year, hours, minutes, seconds);
}

std::string FileDateText(const std::string& path, bool longForm) {
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    const std::string p = ToPlatformPath(path);
    // The platform call delivers the month before the day, while the format functions take the day
    // first.
    if (GetFileDate(p, month, day, year) != kFileOk || GetFileTime(p, hours, minutes, seconds) != kFileOk)
        return "date unknown (file not found)";
    return longForm ? FormatDateLong(day, month, year, hours, minutes, seconds)
                    : FormatDateShort(day, month, year, hours, minutes, seconds);
}
