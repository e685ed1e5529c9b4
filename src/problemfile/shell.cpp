#include "problemfile/shell.h"

#include "results/panelhandles.h"
#include "model/errors.h"
#include "panel_ids.h"
#include "platform/ui.h"

namespace {

// Headless runs that never load the panels keep the remarks here.
std::vector<std::string> remarksWithoutPanels;

// The cell panel's text box holds the remarks once the panels are loaded; a handle that no
// longer names a loaded panel counts as none.
bool CellPanelLoaded() {
    int count = 0;
    return PanelHandle(PanelId::cell) > 0 && GetNumTextBoxLines(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS, &count) >= 0;
}

}  // namespace

void ClearRemarksBox() {
    if (CellPanelLoaded()) ResetTextBox(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS, "");
    else remarksWithoutPanels.clear();
}

void AppendRemarksBoxLine(const std::string& text) {
    if (CellPanelLoaded()) InsertTextBoxLine(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS, -1, text);
    else remarksWithoutPanels.push_back(text);
}

std::vector<std::string> GetRemarksBoxLines() {
    if (!CellPanelLoaded()) return remarksWithoutPanels;
    std::vector<std::string> lines;
    int count = 0;
    if (GetNumTextBoxLines(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS, &count) < 0) return lines;
    for (int i = 0; i < count; ++i) {
        std::string line;
        GetTextBoxLine(PanelHandle(PanelId::cell), PANEL_CELL_USERREMARKS, i, &line);
        lines.push_back(line);
    }
    return lines;
}

void ReportProblemFileError(const std::string& title, const std::string& message) {
    VORNAErrorMessage(title, message);
}

double Tfront = 1.0;
