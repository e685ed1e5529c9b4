// The remarks boxes: what each box shows of the problem, and the boxes of the program's own panels.
#include "app/remarks_panels.h"

#include <algorithm>
#include <vector>

#include "app/panels.h"
#include "model/remarks.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace {

// Index -1 puts the line after the last one, so a box shows its lines in the order of the calls.
void append_line(const RemarksBox& box, const std::string& text) { InsertTextBoxLine(box.panel, box.control, -1, text); }

}  // namespace

void InitializeRemarksIn(const RemarksBoxes& boxes, const std::string& problemName)
{
    // What each box gets: emptied, then its lines.
    struct Step {
        RemarksBox box;
        // When true the box is emptied and text is not used.
        bool reset;
        std::string text;
    };
    std::vector<Step> steps;
    // Every box gets its reset before any of its lines, so running the steps again replaces the
    // lines instead of doubling them.
    steps.push_back({boxes.cell, true, ""});
    for (const RemarksBox& box : boxes.results) steps.push_back({box, true, ""});
    steps.push_back({boxes.action, true, ""});

    const PathParts parts = SplitPath(problemName);
    steps.push_back({boxes.cell, false, Fmt("%s[w155q]<%s[q]%s[q]", parts.drive, parts.dir)});
    steps.push_back({boxes.cell, false, Fmt("%s[w155q]<%s[q]", parts.name)});
    const std::string problem_line = Fmt("%s[w155q]<Problem file: %s[q]", problemName);
    for (const RemarksBox& box : boxes.results) steps.push_back({box, false, problem_line});
    steps.push_back({boxes.action, false, problem_line});
    // With an empty name there is no file to date, so the boxes get no date line.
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
    // Collects each panel handle once, in order of first use, so boxes sharing a panel would share
    // one callback.
    for (const Step& step : steps)
        if (std::find(panels.begin(), panels.end(), step.box.panel) == panels.end()) panels.push_back(step.box.panel);
    for (int panel : panels) {
        std::vector<Step> own;
        for (const Step& step : steps)
            if (step.box.panel == panel) own.push_back(step);
        // The callback owns its steps, texts included, because it may run after this function has
        // returned and its locals are gone.
        WhenControlsBuilt(panel, [own = std::move(own)] {
            for (const Step& step : own) {
                if (step.reset) ResetTextBox(step.box.panel, step.box.control, "");
                else append_line(step.box, step.text);
            }
        }, "remarks");
    }
}


RemarksBoxes ProgramRemarksBoxes()
{
    // An entry of results left unassigned would keep panel 0 and control 0 and still be written
    // to, so all eight must be filled.
    RemarksBoxes boxes;
    boxes.cell = {PanelHandle(PanelId::cell), PANEL_CELL_REMARKS};
    boxes.results[0] = {PanelHandle(PanelId::iv), PANEL_IV_REMARKS};
    boxes.results[1] = {PanelHandle(PanelId::recresult), PANEL_RECRESULT_REMARKS};
    boxes.results[2] = {PanelHandle(PanelId::AS), PANEL_AS_REMARKS};
    boxes.results[3] = {PanelHandle(PanelId::cv), PANEL_CV_REMARKS};
    boxes.results[4] = {PanelHandle(PanelId::cf), PANEL_CF_REMARKS};
    boxes.results[5] = {PanelHandle(PanelId::qe), PANEL_QE_REMARKS};
    boxes.results[6] = {PanelHandle(PanelId::ac), PANEL_AC_REMARKS};
    boxes.results[7] = {PanelHandle(PanelId::eb), PANEL_EB_REMARKS};
    boxes.action = {PanelHandle(PanelId::actie), PANEL_ACTIE_PROBLEM};
    return boxes;
}

void InitializeRemarks(const std::string& problemName) { InitializeRemarksIn(ProgramRemarksBoxes(), problemName); }
