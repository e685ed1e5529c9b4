/*
 * Builds a comment header, shows it in a popup and, once confirmed, writes it to an open file with
 * "> " before each line. PrepareCommentLines supplies the proposed text; WriteCommentLinesInFile
 * reads the lines back from the text box, so what the box holds after the answer is what reaches
 * the file. Without a panel, on cancel or on an event error nothing is written.
 */
#include "problemfile/commentheader.h"

#include "results/panelhandles.h"
#include "model/version.h"
#include "model/remarks.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "model/globals.h"

namespace {

constexpr std::size_t kHeaderCapacity = 2047;   // characters of the whole prepared text
constexpr std::size_t kLineCapacity = 263;      // characters of one line taken back from the box

}  // namespace

std::vector<std::string> PrepareCommentLines(const std::string& title) {
    int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
    GetSystemDate(month, day, year);
    GetSystemTime(hours, minutes, seconds);
    std::vector<std::string> lines;
    lines.push_back(VERSION);
    lines.push_back(Fmt("VORNA %s, saved on \t%i[w2p0]-%i[w2p0]-%i[w4] at %i[w2p0]:%i[w2p0]:%i[w2p0]", title, day,
                        month, year, hours, minutes, seconds));
    const std::string& problem = wp.problemname;
    if (!problem.empty()) {
        // The present date and time are the starting values, and they stand wherever the two calls
        // below leave them untouched.
        int fm = month, fd = day, fy = year, fh = hours, fmin = minutes, fs = seconds;
        GetVORNAFileDate(problem, fm, fd, fy);
        GetVORNAFileTime(problem, fh, fmin, fs);
        lines.push_back("problem definition file loaded :");
        lines.push_back(problem);
        lines.push_back(Fmt("last saved: \t%i[w2p0]-%i[w2p0]-%i[w4] at %i[w2p0]:%i[w2p0]:%i[w2p0]", fd, fm, fy, fh,
                            fmin, fs));
    } else {
        lines.push_back("no problem definition file loaded ");
    }
    // Keep the whole text (each line with its line end) within its bound.
    std::size_t used = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (used + lines[i].size() + 1 > kHeaderCapacity) {
            // With 2000 characters used, a line of 100 is cut to 2047 - 2000 - 1 = 46, and the
            // lines after it are dropped. Comparing first keeps the unsigned subtraction from
            // wrapping when no room is left.
            lines[i].resize(kHeaderCapacity > used + 1 ? kHeaderCapacity - used - 1 : 0);
            lines.resize(i + 1);
            break;
        }
        used += lines[i].size() + 1;
    }
    return lines;
}

void WriteCommentLinesInFile(int file, const std::string& title) {
    const int panel = PanelHandle(PanelId::AddComment);
    if (panel <= 0) return;
    std::string text;
    for (const std::string& line : PrepareCommentLines(title)) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    ResetTextBox(panel, PANEL_ADDCOMMENT_TEXT, text);
    InstallPopup(panel);
    bool confirmed = false;
    for (;;) {
        int eventPanel = 0, control = 0;
        const int event = GetUserEvent(1, &eventPanel, &control);
        if (event < 0) break;  // nothing can answer the popup: leave the file without a header
        if (event != EVENT_COMMIT || eventPanel != panel) continue;
        if (control == PANEL_ADDCOMMENT_CONFIRM) {
            confirmed = true;
            break;
        }
        if (control == PANEL_ADDCOMMENT_CANCEL) break;
    }
    // Every way out of the loop passes here, so the popup is taken down whatever the answer was.
    RemovePopup(panel);
    if (!confirmed) return;

    int count = 0;
    GetNumTextBoxLines(panel, PANEL_ADDCOMMENT_TEXT, &count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(panel, PANEL_ADDCOMMENT_TEXT, i, &line);
        // The bound applies before the mark is added, so a written line can reach 265 characters
        // plus its line end.
        if (line.size() > kLineCapacity) line.resize(kLineCapacity);
        out += "> " + line + "\n";
    }
    // An unmarked empty line closes the header, even when the box gave no lines.
    out += "\n";
    WriteText(file, out);
}
