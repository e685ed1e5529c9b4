// The value table panel of a batch row: a table of the values and a text box in which the user types
// or pastes them; load, save, take the text over (optionally sorted) and close.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "batch/batchpanel.h"
#include "batch/listfiles.h"
#include "batch/listpanels.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace {

constexpr int kTable = PANEL_BATCHFILETABLE_VALUES;
constexpr std::size_t kTextLineLength = 123;   // a line of the text box is read up to this length

BatchParameter* EditedRow(int panel, int* bpN = nullptr)
{
    int r = -1;
    GetCtrlVal(panel, PANEL_BATCHFILETABLE_ROW, &r);
    if (bpN) *bpN = r;
    return r >= 0 && r < MAX_BATCH_PARAMETERS ? &theBatch.bp[static_cast<std::size_t>(r)] : nullptr;
}

// The number a line begins with (after blanks); the rest of the line is ignored.
bool LeadingNumber(std::string line, double& v)
{
    if (line.size() > kTextLineLength) line.resize(kTextLineLength);
    std::size_t p = 0;
    while (p < line.size() && IsSpaceOrTab(line[p])) ++p;
    if (p == line.size()) return false;
    const WrittenNumber n = ReadWrittenNumber(line, p);
    if (!n.Read()) return false;
    v = n.value;
    return true;
}

std::vector<double> TableValues(int panel)
{
    int n = 0;
    GetNumTableRows(panel, kTable, &n);
    std::vector<double> values(static_cast<std::size_t>(n), 0.0);
    for (int row = 1; row <= n; ++row) GetTableCellVal(panel, kTable, 1, row, &values[static_cast<std::size_t>(row - 1)]);
    return values;
}

void ShowOnBatchPanel(int bpN, const BatchParameter& row)
{
    SetCtrlVal(PanelHandle(PanelId::batch), batchControls[static_cast<std::size_t>(bpN)][BC_LISTTEXT], ListDescription(row));
    SetCtrlVal(PanelHandle(PanelId::batch), batchControls[static_cast<std::size_t>(bpN)][BC_STEPS], row.numberOfSteps);
}

}  // namespace

void FillValueTable(int panel, const std::vector<double>& values)
{
    int columns = 0;
    GetNumTableColumns(panel, kTable, &columns);
    if (columns < 1) InsertTableColumns(panel, kTable, -1, 1);
    DeleteTableRows(panel, kTable, 1, -1);
    if (values.empty()) return;
    InsertTableRows(panel, kTable, -1, static_cast<int>(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i) SetTableCellVal(panel, kTable, 1, static_cast<int>(i) + 1, values[i]);
}

std::string ValueTableText(const std::vector<double>& values)
{
    double largest = 0.0, smallest = 1e30;
    for (double v : values) {
        largest = std::max(largest, std::fabs(v));
        smallest = std::min(smallest, std::fabs(v));
    }
    const char* format = largest > 1e6 || smallest < 0.01 ? "%f[w16e2p8]" : "%f[w16p8]";
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += '\n';
        text += Fmt(format, values[i]);
    }
    return text;
}

int LoadBatchParameterList(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup(MakePathname(GetProjectDir(), "bdf"), "*.bdf", "*.bdf",
                        "Setting a Batch Parameter: select a file with parameter values", VAL_LOAD_BUTTON, 0, 0, 1, 0,
                        &path) != VAL_EXISTING_FILE_SELECTED)
        return -1;
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_BATCH_VALUES);
    int bpN = -1;
    BatchParameter* row = EditedRow(panel, &bpN);
    if (!row) return -1;
    row->fromList = 1;
    row->valuesAreFileNames = 0;
    row->listpath = path;
    row->listname = SplitPath(path).name;
    const int n = ReadBDF(theBatch, bpN);
    if (n < 0) return -1;
    row->numberOfListEntries = row->numberOfValues = n;
    row->listSaved = 1;
    FillValueTable(panel, row->valuelist);
    ResetTextBox(panel, PANEL_BATCHFILETABLE_TEXT, ValueTableText(row->valuelist));
    SetCtrlAttribute(panel, PANEL_BATCHFILETABLE_SAVE, CtrlAttr::Dimmed, 1);
    return 0;
}

int SaveBatchParameterList(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup(MakePathname(GetProjectDir(), "bdf"), "*.bdf", "*.bdf",
                        "Select a file to save the list of parameter values", VAL_SAVE_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    if (SaveFileParameterListInFile(path) < 0) return -1;
    if (BatchParameter* row = EditedRow(panel)) {
        row->listSaved = 1;
        row->listpath = path;
        row->listname = SplitPath(path).name;
    }
    SetCtrlAttribute(panel, PANEL_BATCHFILETABLE_SAVE, CtrlAttr::Dimmed, 1);
    return 0;
}

int UpdateTable(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int lines = 0;
    GetNumTextBoxLines(panel, PANEL_BATCHFILETABLE_TEXT, &lines);
    std::vector<double> values;
    for (int i = 0; i < lines; ++i) {
        std::string line;
        double v = 0;
        if (GetTextBoxLine(panel, PANEL_BATCHFILETABLE_TEXT, i, &line) >= 0 && LeadingNumber(line, v)) values.push_back(v);
        if (static_cast<int>(values.size()) >= MAX_DATA_LINES) break;
    }
    if (control == PANEL_BATCHFILETABLE_ASCENDING || control == PANEL_BATCHFILETABLE_DESCENDING) {
        const bool ascending = control == PANEL_BATCHFILETABLE_ASCENDING;
        // Exchange sort: each later value that belongs before position i changes places with it.
        for (std::size_t i = 0; i + 1 < values.size(); ++i)
            for (std::size_t j = i + 1; j < values.size(); ++j)
                if (ascending ? values[j] < values[i] : values[j] > values[i]) std::swap(values[i], values[j]);
    }
    SetCtrlAttribute(panel, kTable, CtrlAttr::Format, FMT_FLOATING);
    SetCtrlAttribute(panel, kTable, CtrlAttr::Precision, 8);
    FillValueTable(panel, values);
    ResetTextBox(panel, PANEL_BATCHFILETABLE_TEXT, ValueTableText(values));
    SetCtrlAttribute(panel, PANEL_BATCHFILETABLE_SAVE, CtrlAttr::Dimmed, 0);
    if (BatchParameter* row = EditedRow(panel)) row->listSaved = 0;
    return 0;
}

int CloseBatchParameterInputPanel(int panel, int control, int event, void* data, int e1, int e2)
{
    if (event != EVENT_COMMIT) return 0;
    if (control == PANEL_BATCHFILETABLE_CLOSEWITHTEXT)
        UpdateTable(panel, PANEL_BATCHFILETABLE_UPDATE, EVENT_COMMIT, data, e1, e2);
    int bpN = -1;
    BatchParameter* row = EditedRow(panel, &bpN);
    if (!row) return -1;
    row->valuelist = TableValues(panel);
    const int n = static_cast<int>(row->valuelist.size());
    row->numberOfListEntries = row->numberOfValues = row->numberOfSteps = n;
    ShowOnBatchPanel(bpN, *row);
    return 0;
}
