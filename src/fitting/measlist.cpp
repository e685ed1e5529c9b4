// The measurement list and the "Add measurements" popup.
#include "fitting/measlist.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "model/filekinds.h"
#include "panel_ids.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

// Keeps one list with the measurements of all four kinds, of which the popup shows one kind at a
// time. A popup item carries the position of its record in the whole list as its value, and the
// callbacks find the record back through it. Changes of the order or the number of records go
// through InsertMeasurementsInStack, which renumbers the records before the popup is filled again.
// The check marks of the popup and the shown flags of the records mirror each other, and
// showAllMeasurements is called after they have been brought into step.
std::vector<Measurement> metingen;
// The kind the popup works on. LoadMetingen sets it before the popup opens; AddReplaceMeasurement
// takes its file filter and the kind of new records from it.
int currentmetingtype = MEASUREMENT_IV;

namespace {

// A handle of -2 means that there is no plot. The handle is reset even when the panel does not
// exist, so a second call for the same plot does nothing.
void DeletePlot(int panel, int graph, int& handle)
{
    if (handle != -2 && panel > 0) DeleteGraphPlot(panel, graph, handle, VAL_IMMEDIATE_DRAW);
    handle = -2;
}

// The index runs over the whole list, the kindIndex over the records of the given kind only. For a
// list IV, CV, IV and kind IV the indexes become 0, 1, 2 and the two IV records get kindIndex 0
// and 1; the CV record keeps the kindIndex it had.
void Renumber(int kind)
{
    int kindIndex = 0;
    for (std::size_t i = 0; i < metingen.size(); ++i) {
        metingen[i].index = static_cast<int>(i);
        if (metingen[i].kind == kind) metingen[i].kindIndex = kindIndex++;
    }
}

std::string FileFilter(int kind)
{
    switch (kind) {
    case MEASUREMENT_QE: return "*.qe";
    case MEASUREMENT_IV: return "*.iv";
    case MEASUREMENT_CV: return "*.cv";
    case MEASUREMENT_CF: return "*.cf";
    default: return "*.*";
    }
}

std::string MeasurementsFolder()
{
    std::string folder;
    CheckVORNAPaths(&folder, nullptr, "x", FILEKIND_MEASUREMENTS);
    return SplitPath(folder).dir;
}

// Gives nullptr for an index outside the list, so the -1 that callers start from is harmless. The
// pointer leads into the vector and must not be kept across an insertion or a removal.
Measurement* RecordWithIndex(int index)
{
    if (index < 0 || index >= static_cast<int>(metingen.size())) return nullptr;
    return &metingen[static_cast<std::size_t>(index)];
}

}  // namespace

// The plot handles live inside the data blocks, so the plots are deleted first; after the resets
// nothing would know them any more.
void clearMeasurementData(Measurement& m)
{
    if (m.ivmeasdata) DeletePlot(PanelHandle(PanelId::iv), PANEL_IV_JVGRAPH, m.ivmeasdata->plot);
    if (m.cvmeasdata) {
        DeletePlot(PanelHandle(PanelId::cv), PANEL_CV_CAPACITANCEGRAPH, m.cvmeasdata->plotC);
        DeletePlot(PanelHandle(PanelId::cv), PANEL_CV_CONDUCTANCEGRAPH, m.cvmeasdata->plotG);
        DeletePlot(PanelHandle(PanelId::cv), PANEL_CV_MOTTSCHOTTKYGRAPH, m.cvmeasdata->plotMott);
        DeletePlot(PanelHandle(PanelId::cv), PANEL_CV_DOPINGGRAPH, m.cvmeasdata->plotNapp);
    }
    if (m.cfmeasdata) {
        DeletePlot(PanelHandle(PanelId::cf), PANEL_CF_CAPACITANCEGRAPH, m.cfmeasdata->plotC);
        DeletePlot(PanelHandle(PanelId::cf), PANEL_CF_CONDUCTANCEGRAPH, m.cfmeasdata->plotG);
        DeletePlot(PanelHandle(PanelId::cf), PANEL_CF_GOVERFGRAPH, m.cfmeasdata->plotG_w);
        DeletePlot(PanelHandle(PanelId::cf), PANEL_CF_NYQUISTGRAPH, m.cfmeasdata->plotZ);
        DeletePlot(PanelHandle(PanelId::AS), PANEL_AS_RESULTSGRAPH, m.cfmeasdata->plotAS);
    }
    if (m.qemeasdata) DeletePlot(PanelHandle(PanelId::qe), PANEL_QE_QEGRAPH, m.qemeasdata->plot);
    // This range test relies on MEASUREMENT_QE being the lowest and MEASUREMENT_CF the highest
    // kind. A record of another kind keeps its data and its shown flag.
    if (m.kind < MEASUREMENT_QE || m.kind > MEASUREMENT_CF) return;
    m.ivmeasdata.reset();
    m.cvmeasdata.reset();
    m.cfmeasdata.reset();
    m.qemeasdata.reset();
    m.shown = 0;
    m.npoints = 0;
}

void ClearMeasurementList()
{
    // Clearing the vector alone would leave the curves on the graphs without a handle to delete
    // them by.
    for (Measurement& m : metingen) clearMeasurementData(m);
    metingen.clear();
}

// Only forgets the handles and deletes nothing from the graphs: once a handle is -2, DeletePlot
// can no longer remove its curve.
void HideAllMeasurements()
{
    for (Measurement& m : metingen) {
        m.shown = 0;
        if (m.ivmeasdata) m.ivmeasdata->plot = -2;
        if (m.cvmeasdata) m.cvmeasdata->plotC = m.cvmeasdata->plotG = m.cvmeasdata->plotMott = m.cvmeasdata->plotNapp = -2;
        if (m.cfmeasdata)
            m.cfmeasdata->plotC = m.cfmeasdata->plotG = m.cfmeasdata->plotG_w = m.cfmeasdata->plotZ = m.cfmeasdata->plotAS = -2;
        if (m.qemeasdata) m.qemeasdata->plot = -2;
    }
}

// The position counts in the whole list, not within the kind. The operation either swaps two
// neighbours, removes a record, or sets insertAt, the place where the files in paths are then read
// in; a replacement does the last two in turn.
int InsertMeasurementsInStack(const std::vector<std::string>& paths, int position, int operation, int fitcode,
                              int kind)
{
    const int size = static_cast<int>(metingen.size());
    // A position the callers never give (beyond the list) is taken as its end.
    position = std::clamp(position, 0, std::max(0, size - 1));
    // Stays -1 for the operations that add nothing, which skips the reading of files below.
    int insertAt = -1;
    switch (operation) {
    case MEASLIST_MOVE_UP:
        if (position < 1 || position >= size) return 0;
        std::swap(metingen[position - 1], metingen[position]);
        break;
    case MEASLIST_MOVE_DOWN:
        if (position + 1 >= size) return 0;
        std::swap(metingen[position], metingen[position + 1]);
        break;
    case MEASLIST_DELETE:
    case MEASLIST_REPLACE:
        if (size == 0) return 0;
        clearMeasurementData(metingen[position]);
        metingen.erase(metingen.begin() + position);
        // The new records take the place of the removed one. If that was the last, position now
        // equals the size of the list, which is still a valid place to insert.
        if (operation == MEASLIST_REPLACE) insertAt = position;
        break;
    case MEASLIST_INSERT_BEFORE: insertAt = size == 0 ? 0 : position; break;
    case MEASLIST_INSERT_AFTER: insertAt = size == 0 ? 0 : position + 1; break;
    default: break;
    }
    if (insertAt >= 0) {
        for (const std::string& path : paths) {
            Measurement record;
            ConstructMeasurementListItem(path, record, fitcode, kind);
            metingen.insert(metingen.begin() + insertAt, std::move(record));
            // Keeps the files in the order of paths: A and B inserted at 2 end up at 2 and 3.
            ++insertAt;
        }
    }
    // Has to come before the popup is filled, because FillMeasurementList stores the new indexes
    // as item values.
    Renumber(kind);
    if (fitcode == FITCODE_LIST && PanelHandle(PanelId::measload) > 0)
        FillMeasurementList(PanelHandle(PanelId::measload), PANEL_MEASLOAD_LIST, kind);
    return 0;
}

int KiesCurveFitMeting(int kind, std::string& path, int fitcode)
{
    // Indexed by kind, so the order of the titles must follow the values of the kinds; the range
    // test below guards the access.
    static const char* const kTitles[] = {"Select a file with a QE-measurement", "Select a file with an IV-measurement",
                                          "Select a file with a CV-measurement", "Select a file with a Cf-measurement"};
    if (kind < MEASUREMENT_QE || kind > MEASUREMENT_CF) return 0;
    const std::string filter = FileFilter(kind);
    std::string chosen;
    const int r = FileSelectPopup(MeasurementsFolder(), filter, filter, kTitles[kind], VAL_LOAD_BUTTON, 0, 0, 1, 0,
                                  &chosen);
    if (r != VAL_EXISTING_FILE_SELECTED) return 0;
    path = chosen;
    // The record goes to the front of the list, which shifts the index of the others by one. A
    // fitcode of a curve-fitter row makes ConstructMeasurementListItem copy the points into that
    // row as well.
    InsertMeasurementsInStack({chosen}, 0, MEASLIST_INSERT_BEFORE, fitcode, kind);
    return 1;
}

// The panel that the call comes from decides the kind. The function stays in its own event loop
// until the popup is closed, and then redraws the measurements.
int LoadMetingen(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int kind = -1;
    const char* title = nullptr;
    if (panel == PanelHandle(PanelId::iv)) {
        kind = MEASUREMENT_IV;
        title = "Manage IV measurements";
    } else if (panel == PanelHandle(PanelId::cv)) {
        kind = MEASUREMENT_CV;
        title = "Manage CV measurements";
    } else if (panel == PanelHandle(PanelId::cf)) {
        kind = MEASUREMENT_CF;
        title = "Manage Cf measurements";
    } else if (panel == PanelHandle(PanelId::qe)) {
        kind = MEASUREMENT_QE;
        title = "Manage QE measurements";
    } else {
        return 0;
    }
    currentmetingtype = kind;
    SetPanelAttribute(PanelHandle(PanelId::measload), PanelAttr::Title, title);
    FillMeasurementList(PanelHandle(PanelId::measload), PANEL_MEASLOAD_LIST, kind);
    InstallPopup(PanelHandle(PanelId::measload));
    for (;;) {
        int p = 0, c = 0;
        // Nothing can answer the popup (a run without a user): it closes as it stands.
        if (GetUserEvent(1, &p, &c) < 0) break;
        if (p == PanelHandle(PanelId::measload) && c == PANEL_MEASLOAD_CLOSE) break;
    }
    RemovePopup(PanelHandle(PanelId::measload));
    showAllMeasurements();
    return 0;
}

// Does nothing itself: the loop in LoadMetingen watches for the close button and removes the
// popup.
int CloseMeasurementPopup(int, int, int, void*, int, int) { return 0; }

int FillMeasurementList(int panel, int list, int kind)
{
    ClearListCtrl(panel, list);
    // Counts the rows of the popup, which differ from the record indexes. For a list IV, CV, IV
    // the IV rows 0 and 1 carry the values 0 and 2.
    int item = 0;
    for (const Measurement& m : metingen) {
        if (m.kind != kind) continue;
        const PathParts parts = SplitPath(m.path);
        InsertListItem(panel, list, -1, parts.name, m.index);
        // The mark must be set before ShowInfoOnMeasurement runs below, since that copies the
        // marks back into the shown flags; an unmarked item would hide its record.
        CheckListItem(panel, list, item, m.shown == 1 ? 1 : 0);
        ++item;
    }
    ShowInfoOnMeasurement(panel, list, EVENT_MARK_STATE_CHANGE, nullptr, 0, 0);
    return 0;
}

// The control argument is compared with the MEASLIST_ codes and passed on as the operation, so a
// caller has to give one of those.
int AddReplaceMeasurement(int panel, int control, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    int items = 0;
    GetNumListItems(panel, PANEL_MEASLOAD_LIST, &items);
    int position = 0;
    if (items > 0) {
        int index = 0;
        GetCtrlIndex(panel, PANEL_MEASLOAD_LIST, &index);
        // Turns the selected row into an index in the whole list. A negative row, when nothing is
        // selected, is taken as the first.
        GetValueFromIndex(panel, PANEL_MEASLOAD_LIST, std::max(0, index), &position);
    } else if (control == MEASLIST_REPLACE || control == MEASLIST_DELETE) {
        // With no item of this kind, position is still 0 and could point at a record of another
        // kind, so nothing may be replaced or deleted.
        ShowInfoOnMeasurement(panel, PANEL_MEASLOAD_LIST, EVENT_MARK_STATE_CHANGE, nullptr, 0, 0);
        return 0;
    }
    std::vector<std::string> paths;
    if (control == MEASLIST_INSERT_AFTER || control == MEASLIST_INSERT_BEFORE || control == MEASLIST_REPLACE) {
        // A script asks nothing: without a user there is no file to choose.
        if (eventData2 == -1) return 0;
        const std::string filter = FileFilter(currentmetingtype);
        if (MultiFileSelectPopup(MeasurementsFolder(), filter, "", "Select (a) measurement file(s)", 1, 1, 1, 1,
                                 &paths) <= 0 ||
            paths.empty())
            return 0;
    }
    InsertMeasurementsInStack(paths, position, control, FITCODE_LIST, currentmetingtype);
    ShowInfoOnMeasurement(panel, PANEL_MEASLOAD_LIST, EVENT_MARK_STATE_CHANGE, nullptr, 0, 0);
    return 0;
}

// Serves as a callback and is also called directly after the list changes. It first takes over all
// check marks, then describes the selected record, then redraws.
int ShowInfoOnMeasurement(int panel, int list, int event, void*, int, int)
{
    if (event != EVENT_MARK_STATE_CHANGE && event != EVENT_COMMIT && event != EVENT_VAL_CHANGED &&
        event != EVENT_SELECTION_CHANGE)
        return 0;
    int items = 0;
    GetNumListItems(panel, list, &items);
    if (items == 0) {
        ResetTextBox(panel, PANEL_MEASLOAD_INFO, "");
        SetCtrlAttribute(panel, PANEL_MEASLOAD_REPLACE, CtrlAttr::Dimmed, 1);
        SetCtrlAttribute(panel, PANEL_MEASLOAD_DELETE, CtrlAttr::Dimmed, 1);
        return 0;
    }
    SetCtrlAttribute(panel, PANEL_MEASLOAD_REPLACE, CtrlAttr::Dimmed, 0);
    SetCtrlAttribute(panel, PANEL_MEASLOAD_DELETE, CtrlAttr::Dimmed, 0);
    // Every item's check mark is the shown flag of its record.
    for (int i = 0; i < items; ++i) {
        int value = -1, checked = 0;
        // The value starts at -1, so an item that yields no value matches no record.
        GetValueFromIndex(panel, list, i, &value);
        IsListItemChecked(panel, list, i, &checked);
        if (Measurement* m = RecordWithIndex(value)) m->shown = checked ? 1 : 0;
    }
    int current = 0, value = -1;
    GetCtrlIndex(panel, list, &current);
    GetValueFromIndex(panel, list, std::max(0, current), &value);
    ResetTextBox(panel, PANEL_MEASLOAD_INFO, "");
    if (const Measurement* m = RecordWithIndex(value)) {
        // The panels show UTF-8: the superscript two is written as such there.
        int month = 0, day = 0, year = 0, hours = 0, minutes = 0, seconds = 0;
        GetFileDate(m->path, month, day, year);
        GetFileTime(m->path, hours, minutes, seconds);
        // The last line is built from the data block that the record holds, as each kind has its
        // own items to show.
        std::string last = fmt::format("Temperature: {:f} K; ", m->temperature);
        if (m->qemeasdata) last += fmt::format("Bias voltage: {:f} V; Pin: {:f} W/m\xC2\xB2", m->qemeasdata->bias, m->qemeasdata->Pin);
        if (m->ivmeasdata) last += fmt::format("Pin: {:f} W/m\xC2\xB2", m->ivmeasdata->Pin);
        if (m->cvmeasdata) last += fmt::format("f: {:f} Hz", m->cvmeasdata->frequency);
        if (m->cfmeasdata) last += fmt::format("Bias voltage: {:f} V", m->cfmeasdata->bias);
        for (const std::string& line :
             {fmt::format("Measurement {}", m->kindIndex + 1), "path: " + m->path,
              fmt::format("date: {}-{}-{}, {}:{}:{}", day, month, year, hours, minutes, seconds),
              fmt::format("Cell area: {:f} cm\xC2\xB2", m->area), last})
            InsertTextBoxLine(panel, PANEL_MEASLOAD_INFO, -1, line);
    }
    showAllMeasurements();
    return 0;
}

int AutomatedMeasChecking(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int items = 0;
    GetNumListItems(panel, PANEL_MEASLOAD_LIST, &items);
    for (int i = 0; i < items; ++i) {
        int checked = 0, value = -1;
        IsListItemChecked(panel, PANEL_MEASLOAD_LIST, i, &checked);
        GetValueFromIndex(panel, PANEL_MEASLOAD_LIST, i, &value);
        // Check all marks every item, invert turns the present mark round, and any other control
        // removes the mark.
        const int mark = control == PANEL_MEASLOAD_CHECKALL ? 1 : control == PANEL_MEASLOAD_INVERT ? (checked ? 0 : 1) : 0;
        // Flag and mark are set together, so that a later ShowInfoOnMeasurement, which reads the
        // marks, does not undo the change.
        if (Measurement* m = RecordWithIndex(value)) m->shown = mark;
        CheckListItem(panel, PANEL_MEASLOAD_LIST, i, mark);
    }
    showAllMeasurements();
    return 0;
}
