#include "model/remarks.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace {

// Lines appended by ChangeTextBoxLine at most: a wild index must not grow a box without end.
constexpr int kMaxTextBoxLines = 100000;

void append_line(const RemarksBox& box, const std::string& text) { InsertTextBoxLine(box.panel, box.control, -1, text); }

} // namespace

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

void InitializeRemarksIn(const RemarksBoxes& boxes, const std::string& problemName)
{
    // What each box gets: emptied, then its lines.
    struct Step {
        RemarksBox box;
        bool reset;
        std::string text;
    };
    std::vector<Step> steps;
    steps.push_back({boxes.cell, true, ""});
    for (const RemarksBox& box : boxes.results) steps.push_back({box, true, ""});
    steps.push_back({boxes.action, true, ""});

    const PathParts parts = SplitPath(problemName);
    steps.push_back({boxes.cell, false, Fmt("%s[w155q]<%s[q]%s[q]", parts.drive, parts.dir)});
    steps.push_back({boxes.cell, false, Fmt("%s[w155q]<%s[q]", parts.name)});
    const std::string problem_line = Fmt("%s[w155q]<Problem file: %s[q]", problemName);
    for (const RemarksBox& box : boxes.results) steps.push_back({box, false, problem_line});
    steps.push_back({boxes.action, false, problem_line});
    if (!problemName.empty()) {
        // A file whose date cannot be read shows zeros rather than stale numbers.
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        GetVORNAFileDate(problemName, month, day, year);
        GetVORNAFileTime(problemName, hours, minutes, seconds);
        const std::string date_line =
            IsNewProblemName(problemName)
                ? Fmt("%s[w155]<set up on: %i-%i-%i at %i:%i:%i", day, month, year, hours, minutes, seconds)
                : Fmt("%s[w155q]<last saved: %i-%i-%i at %i:%i:%i", day, month, year, hours, minutes, seconds);
        steps.push_back({boxes.cell, false, date_line});
        for (const RemarksBox& box : boxes.results) steps.push_back({box, false, date_line});
    }

    // Each panel's boxes are written as its controls are built, in the order above (see LoadPanel).
    std::vector<int> panels;
    for (const Step& step : steps)
        if (std::find(panels.begin(), panels.end(), step.box.panel) == panels.end()) panels.push_back(step.box.panel);
    for (int panel : panels) {
        std::vector<Step> own;
        for (const Step& step : steps)
            if (step.box.panel == panel) own.push_back(step);
        WhenControlsBuilt(panel, [own = std::move(own)] {
            for (const Step& step : own) {
                if (step.reset) ResetTextBox(step.box.panel, step.box.control, "");
                else append_line(step.box, step.text);
            }
        }, "remarks");
    }
}

int ChangeTextBoxLine(int panel, int control, int index, const std::string& text)
{
    if (index < 0 || index >= kMaxTextBoxLines) return UIE_IndexOutOfRange;
    int count = 0;
    const int status = GetNumTextBoxLines(panel, control, &count);
    if (status < 0) return status;
    while (count <= index) {
        const int inserted = InsertTextBoxLine(panel, control, -1, "");
        if (inserted < 0) return inserted;
        ++count;
    }
    return ReplaceTextBoxLine(panel, control, index, text);
}
