// The scale settings file (".scl"): the mode, minimum and maximum of both axes of the graph scaling
// panel, written and read by the panel's two buttons.
#include <string>

#include "model/errors.h"
#include "model/filekinds.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/linereader.h"
#include "results/panelhandles.h"
#include "script/script.h"
#include "script/script_internal.h"

using namespace script_detail;

namespace {

// Saves the axis settings of the scale panel as lines of key and number, and restores them. One
// table ties each key to its control and drives both directions, so a setting is added in a single
// place. Saving writes a comment header and then a line per table row. Loading collects the lines
// before it changes a control, matches them by key in whatever order they come, and finally
// commits the two mode controls.
struct ScaleRow {
    const char* written;   // key as written
    const char* key;       // what the reader looks for at the start of a line
    // Selects the type of the control's value: int when true, double when false. Reading and
    // setting must both follow it.
    bool mode;
    int control;
};

// Each key must be the beginning of its written text, or a saved line would not be found again. No
// key may begin another, because the reader stops at the first match.
const ScaleRow kScaleRows[] = {
    {"xaxis mode : ", "xaxis mode", true, PANEL_SCALE_XMANUAL},
    {"xaxis minimum : ", "xaxis min", false, PANEL_SCALE_XMIN},
    {"xaxis maximum : ", "xaxis max", false, PANEL_SCALE_XMAX},
    {"yaxis mode : ", "yaxis mode", true, PANEL_SCALE_YMANUAL},
    {"yaxis minimum : ", "yaxis min", false, PANEL_SCALE_YMIN},
    {"yaxis maximum : ", "yaxis max", false, PANEL_SCALE_YMAX},
};

std::string ScalingFolder() { return MakePathname(GetProjectDir(), "scaling"); }

}  // namespace

// Writes to a file the caller has opened and leaves it open. A mode of 1 on the x axis becomes
// "xaxis mode : 1 ".
void SaveScaleSettingsInFile(int file)
{
    const int p = PanelHandle(PanelId::scale);
    for (const ScaleRow& r : kScaleRows) {
        if (r.mode) {
            int v = 0;
            GetCtrlVal(p, r.control, &v);
            WriteLine(file, std::string(r.written) + std::to_string(v) + " ");
        } else {
            double v = 0.0;
            GetCtrlVal(p, r.control, &v);
            WriteLine(file, std::string(r.written) + Fmt("%f[w13p4e2]", v) + " ");
        }
    }
}

// Returns 0 whether or not settings were applied. The path may be altered by the path check, and
// the messages show it in that form.
int SetScaleSettingsFromFile(std::string& path)
{
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_SCALING);
    long long size = 0;
    // The size itself is not used; a negative result ends the load quietly before the file is
    // opened.
    if (GetFileSize(ToPlatformPath(path), size) < 0) return 0;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) return 0;
    // A file that cannot be read to its end leaves the scales as they were.
    std::vector<NumberedLine> lines;
    const bool whole = ReadSignificantLines(f, SCRIPT_LINE_LENGTH, -1, "Error whilst reading the scale settings", path,
                                            lines);
    // Closed before the result is tested, so the handle is released on both routes.
    CloseFile(f);
    if (!whole) return 0;
    // Lines that match no key are passed over, a key that is absent leaves its control alone, and
    // of a repeated key the last one with a number wins.
    for (const NumberedLine& read : lines) {
        const std::string& line = read.text;
        // Copied out here because the inner variable, also called read, hides the loop's one.
        const long number = read.number;
        for (const ScaleRow& r : kScaleRows) {
            if (!Begins(line, r.key)) continue;
            // The number is looked for after the first colon: "xaxis minimum : 2.5" matches "xaxis
            // min" and " 2.5" is passed on.
            const std::size_t colon = line.find(':');
            const WrittenNumber read =
                colon == std::string::npos ? WrittenNumber{} : NumberAtStart(std::string_view(line).substr(colon + 1));
            const double v = read.value;
            // A key without a number keeps the control's value, and says so.
            if (!read.Read()) {
                VORNAErrorMessage("Error whilst reading the scale settings",
                                  "No number after the key; the setting keeps its value.\nFile: " + path + ", line " +
                                      std::to_string(number) + "\nLine: \"" + line + "\"");
                break;
            }
            if (r.mode) SetCtrlVal(PanelHandle(PanelId::scale), r.control, static_cast<int>(v));
            else SetCtrlVal(PanelHandle(PanelId::scale), r.control, v);
            break;
        }
    }
    // Done after the loop, so that the callbacks find the mode and limits of both axes already in
    // place.
    CommitCallback(PanelHandle(PanelId::scale), PANEL_SCALE_XMANUAL, nullptr, 0, 0);
    CommitCallback(PanelHandle(PanelId::scale), PANEL_SCALE_YMANUAL, nullptr, 0, 0);
    return 0;
}

int SaveScaleSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    // A result of 0 or less means there is no file to write, and the callback leaves with -1
    // before opening anything.
    if (FileSelectPopup(ScalingFolder(), "*.scl", "*.scl", "Select a file to save the VORNA scaling settings",
                        VAL_SAVE_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) {
        ReportFileNotWritten("Error whilst saving the scale settings", path);
        return 0;
    }
    WriteCommentLinesInFile(f, "Scale settings file");
    SaveScaleSettingsInFile(f);
    // A failure that shows only at closing is reported in the same way as a failed open.
    if (CloseFile(f) != 0) ReportFileNotWritten("Error whilst saving the scale settings", path);
    return 0;
}

int LoadScaleSettings(int, int, int event, void*, int, int)
{
    if (event != EVENT_LEFT_CLICK) return 0;
    std::string path;
    if (FileSelectPopup(ScalingFolder(), "*.scl", "*.scl", "Select a file with a VORNA Scale settings",
                        VAL_LOAD_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    // Applies the settings straight to the panel; the returned value carries no information and is
    // ignored.
    SetScaleSettingsFromFile(path);
    return 0;
}
