// The file-name list panel of a batch row and the definition-file panel of the batch: load, save,
// insert, replace, move, remove and close.
#include <algorithm>

#include "app/startup.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "batch/listfiles.h"
#include "batch/listpanels.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "results/panelhandles.h"

namespace {

// Both panels use this one control id, so the helpers below need only a panel handle. If either
// panel's resource gets another number for its list, the assertion stops the build.
constexpr int kList = 3;   // the list box of both panels
static_assert(PANEL_BATCHFILELIST_FILES == kList && PANEL_BATCHDEFFILE_DEFFILES == kList);

std::string BdfFolder() { return MakePathname(GetProjectDir(), "bdf"); }

// The load, save and remove callbacks serve either panel and branch on this comparison of handles.
bool IsDefPanel(int panel) { return panel == PanelHandle(PanelId::batchdeffile); }

int PanelInt(int panel, int control)
{
    int v = 0;
    GetCtrlVal(panel, control, &v);
    return v;
}

// The row the file-name list panel edits (control 13), or null.
BatchParameter* EditedRow(int panel)
{
    // The row number comes from the panel itself and is checked against 0 to MAX_BATCH_PARAMETERS
    // - 1 before it indexes the array, so every caller has to be ready for null.
    const int bpN = PanelInt(panel, PANEL_BATCHFILELIST_ROW);
    return bpN >= 0 && bpN < MAX_BATCH_PARAMETERS ? &theBatch.bp[static_cast<std::size_t>(bpN)] : nullptr;
}

// Dims the save button when the list is saved and enables it when it is not. It touches the button
// only; listSaved of the row or defListSaved of the batch has to be set beside it by the caller.
void MarkSaved(int panel, int saveButton, bool saved)
{
    SetCtrlAttribute(panel, saveButton, CtrlAttr::Dimmed, saved ? 1 : 0);
}

std::string NamePart(const std::string& path) { return SplitPath(path).name; }

// The multi-file dialog of a file kind: its folder, pattern and title.
struct FileDialog {
    // Compared with the kind that the edit callbacks pass on: FILEKIND_DEF from the
    // definition-file panel, the panel's FILEKIND control from the other one.
    int kind;
    const char* folder;
    const char* pattern;
    const char* title;
};
// Kinds 5, 21 and 22 pick from the same folder with the same pattern, and kind 30 looks in "def"
// but for another extension. A kind without an entry here gets no dialog, so its insert buttons
// leave the list as it is.
constexpr FileDialog kDialogs[] = {
    {0, "def", "*.def", "Select def-files with a VORNA problem"},
    {1, "spectrum", "*.spe", "Select a spectrum file as a batch parameter"},
    {2, "absorption", "*.abs", "Select an absorption file as a batch parameter"},
    {3, "filter", "*.ftr", "Select a filter file as a batch parameter"},
    {4, "generation", "*.gen", "Select a generation file as a batch parameter"},
    {5, "optcapt", "*.opt", "Select an optical capture file as a batch parameter"},
    {21, "optcapt", "*.opt", "Select an optical capture file as a batch parameter"},
    {22, "optcapt", "*.opt", "Select an optical capture file as a batch parameter"},
    {26, "grading", "*.grd", "Select a composition grading file as a batch parameter"},
    {30, "def", "*.wp2", "Select an initial work point file as a batch parameter"},
    {31, "materials", "*.material", "Select a material file as a batch parameter"},
};

// Exchanges label and value of items a and b.
void SwapItems(int panel, int a, int b)
{
    // All four strings are read first, because deleting an item loses its label and value. Each
    // position is then deleted and refilled before the next is touched, so the other index stays
    // valid. With p, q, r, s and a = 1, b = 2: p, r, s, then p, r, r, s, then p, r, s, and at last
    // p, r, q, s.
    std::string la, va, lb, vb;
    GetLabelFromIndex(panel, kList, a, &la);
    GetValueFromIndex(panel, kList, a, &va);
    GetLabelFromIndex(panel, kList, b, &lb);
    GetValueFromIndex(panel, kList, b, &vb);
    DeleteListItem(panel, kList, a, 1);
    InsertListItem(panel, kList, a, lb, vb);
    DeleteListItem(panel, kList, b, 1);
    InsertListItem(panel, kList, b, la, va);
}

// Move up (up true) or down: the selected item exchanges with its neighbour; the selection stays at
// the same index. Nothing happens at the ends.
void MoveSelected(int panel, bool up)
{
    // The -1 stands for "nothing selected" and is caught by the range test below.
    int s = -1, n = 0;
    GetCtrlIndex(panel, kList, &s);
    GetNumListItems(panel, kList, &n);
    const int other = up ? s - 1 : s + 1;
    // With 3 items and the last one selected (s = 2), moving down gives other = 3, which is not
    // below n, so the list is left alone; moving up from s = 0 gives -1 and ends the same way.
    if (s < 0 || other < 0 || other >= n) return;
    SwapItems(panel, s, other);
    // Index s was deleted and filled again during the exchange, so the selection is set
    // explicitly. It now rests on the former neighbour, not on the item that was moved.
    SetCtrlIndex(panel, kList, s);
}

enum class Place { Before, After, Replace };

// Asks for files and puts them, in the dialog's order, before, after or in the place of the selected
// item (at the end when nothing is selected).
void InsertChosenFiles(int panel, Place place, int kind)
{
    const FileDialog* d = nullptr;
    for (const FileDialog& f : kDialogs)
        if (f.kind == kind) d = &f;
    if (!d) return;
    std::vector<std::string> paths;
    // A result of zero or less ends the edit here, before the list is touched; a cancelled Replace
    // therefore keeps the selected item.
    if (MultiFileSelectPopup(MakePathname(GetProjectDir(), d->folder), d->pattern, kind == 0 ? "" : d->pattern,
                             d->title, 0, 1, 1, 0, &paths) <= 0)
        return;
    int s = -1, n = 0;
    GetCtrlIndex(panel, kList, &s);
    GetNumListItems(panel, kList, &n);
    // The end of the list is the starting choice and stays so when no item is selected, whatever
    // the place asked for.
    int at = n;
    if (s >= 0) {
        if (place == Place::Before) at = s;
        if (place == Place::After) at = s + 1;
        if (place == Place::Replace) {
            // The old item goes first and n follows it, so that the new files fill the gap from
            // index s. With 4 items, s = 1 and two files chosen, n drops to 3, the files land at 1
            // and 2, and the former items 2 and 3 end up at 3 and 4.
            DeleteListItem(panel, kList, s, 1);
            --n;
            at = s;
        }
    }
    for (const std::string& path : paths) {
        // The limit is tested for each file, so the files that still fit are kept and only the
        // rest of the choice is dropped.
        if (n >= MAX_DATA_LINES) {
            MessagePopup("Warning: Number of files", Fmt("%s<A list holds at most %i files.", MAX_DATA_LINES));
            break;
        }
        // An index at or past the end is passed as -1, which appends. Both at and n advance after
        // each file, which keeps the dialog's order: with n = 3 and at = 3 the first file is
        // appended, and with both at 4 so is the next. The label is the name and the value the
        // full path; the rest of the code relies on that split.
        InsertListItem(panel, kList, at >= n ? -1 : at, NamePart(path), path);
        ++at;
        ++n;
    }
}

// Move, insert or replace on either panel; true when the list counts as edited (every insert, also
// a cancelled one; not a move).
bool EditList(int panel, int control, int kind)
{
    // The result steers the save state in the callers: only true makes them enable the save button
    // and clear the saved flag.
    switch (control) {
    case PANEL_BATCHFILELIST_UP: MoveSelected(panel, true); return false;
    case PANEL_BATCHFILELIST_DOWN: MoveSelected(panel, false); return false;
    case PANEL_BATCHFILELIST_INSERTBEFORE: InsertChosenFiles(panel, Place::Before, kind); return true;
    case PANEL_BATCHFILELIST_INSERTAFTER: InsertChosenFiles(panel, Place::After, kind); return true;
    case PANEL_BATCHFILELIST_REPLACE: InsertChosenFiles(panel, Place::Replace, kind); return true;
    default: return false;
    }
}
// EditList and the shared load, save and remove callbacks use the PANEL_BATCHFILELIST constants
// for either panel. That works only while the ids are equal, so a renumbered control has to fail
// the build here.
static_assert(PANEL_BATCHFILELIST_UP == PANEL_BATCHDEFFILE_UP && PANEL_BATCHFILELIST_DOWN == PANEL_BATCHDEFFILE_DOWN &&
              PANEL_BATCHFILELIST_INSERTBEFORE == PANEL_BATCHDEFFILE_INSERTBEFORE &&
              PANEL_BATCHFILELIST_INSERTAFTER == PANEL_BATCHDEFFILE_INSERTAFTER &&
              PANEL_BATCHFILELIST_REPLACE == PANEL_BATCHDEFFILE_REPLACE &&
              PANEL_BATCHFILELIST_SAVE == PANEL_BATCHDEFFILE_SAVE &&
              PANEL_BATCHFILELIST_LISTFILE == PANEL_BATCHDEFFILE_LISTFILE);

// Load of the definition-file panel: the chosen list file, or with the default request the default
// list (which, when its file is missing, has filled the list from the "def" folder already).
int LoadDefinitionFileList(int panel, int eventData2)
{
    std::string path, name;
    if (eventData2 < 0) {
        // Zero means the default list file exists and path now points to it, so reading goes on
        // below. Otherwise there is no file to read, and going on would replace the list just
        // filled.
        if (SetDefaultFileList(path, name, FILEKIND_DEF, -1) != 0) return -1;
    } else if (FileSelectPopup(BdfFolder(), "*.bdf", "*.bdf", "Setting the Batch: select a file with definition filenames",
                               VAL_LOAD_BUTTON, 0, 0, 1, 0, &path) != VAL_EXISTING_FILE_SELECTED) {
        return -1;
    }
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_LIST);
    // ReadBDF takes its file from defListPath, not from an argument, so the path has to be stored
    // before the call.
    theBatch.defListPath = path;
    theBatch.defListName = NamePart(path);
    // Row number -1 selects the definition list; on success the names are in deffilenamelist.
    const int n = ReadBDF(theBatch, -1);
    if (n < 0) return -1;
    SetCtrlVal(panel, PANEL_BATCHDEFFILE_LISTFILE, theBatch.defListName);
    // deffilepaths is rebuilt in step with deffilenamelist, so entry i of both means the same
    // file.
    theBatch.deffilepaths.clear();
    for (const std::string& entry : theBatch.deffilenamelist) {
        std::string full;
        CheckVORNAPaths(&full, nullptr, entry, FILEKIND_DEF);
        theBatch.deffilepaths.push_back(full);
    }
    theBatch.numberOfDeffiles = n;
    theBatch.defListSaved = 1;
    MarkSaved(panel, PANEL_BATCHDEFFILE_SAVE, true);
    ShowDefinitionFiles();
    return 0;
}

// The definition-file panel's list, as its edits left it, becomes the batch's list of files.
void TakeDefinitionFileList(int panel)
{
    // The item values are taken because they hold the full paths. The names and the count of the
    // batch are not changed here; CloseBatchDefFilePanel sets those.
    int n = 0;
    GetNumListItems(panel, kList, &n);
    theBatch.deffilepaths.assign(static_cast<std::size_t>(std::max(n, 0)), "");
    for (int i = 0; i < n; ++i) GetValueFromIndex(panel, kList, i, &theBatch.deffilepaths[static_cast<std::size_t>(i)]);
}

}  // namespace

// Rebuilds the list box from stored names: the label is the name and the value the path found for
// it. ListFolderKind is applied first, because kinds 21 and 22 share the folder of the optical
// capture files.
void FillNameList(int panel, int control, const std::vector<std::string>& names, int kind)
{
    ClearListCtrl(panel, control);
    for (const std::string& entry : names) {
        std::string full;
        CheckVORNAPaths(&full, nullptr, entry, ListFolderKind(kind));
        InsertListItem(panel, control, -1, NamePart(entry), full);
    }
}

int LoadFileNameList(int panel, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    // The default request in eventData2 matters to the definition panel only; for a batch row the
    // dialog below is always opened.
    if (IsDefPanel(panel)) return LoadDefinitionFileList(panel, eventData2);
    std::string path;
    if (FileSelectPopup(BdfFolder(), "*.bdf", "*.bdf", "Setting a Batch Parameter: select a file with filenames",
                        VAL_LOAD_BUTTON, 0, 0, 1, 0, &path) != VAL_EXISTING_FILE_SELECTED)
        return -1;
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_BATCH_NAMES);
    const int bpN = PanelInt(panel, PANEL_BATCHFILELIST_ROW);
    BatchParameter* row = EditedRow(panel);
    if (!row) return -1;
    const int kind = PanelInt(panel, PANEL_BATCHFILELIST_FILEKIND);
    // ReadBDF decides by valuesAreFileNames whether it reads names or numbers, and it opens
    // listpath. Both must be set before the call, or the file would be read as the row's former
    // kind of list.
    row->fromList = row->valuesAreFileNames = 1;
    row->listpath = path;
    row->listname = NamePart(path);
    const int n = ReadBDF(theBatch, bpN);
    if (n < 0) return -1;
    SetCtrlVal(panel, PANEL_BATCHFILELIST_LISTFILE, row->listname);
    // Uses the names that ReadBDF has just stored in the row, so it has to come after the read.
    FillNameList(panel, kList, row->valuelistChartype, kind);
    row->numberOfFileNames = row->numberOfListEntries = n;
    row->listSaved = 1;
    MarkSaved(panel, PANEL_BATCHFILELIST_SAVE, true);
    return 0;
}

int SaveFileNameList(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const bool def = IsDefPanel(panel);
    std::string proposed;
    GetCtrlVal(panel, PANEL_BATCHFILELIST_LISTFILE, &proposed);
    if (proposed.empty()) proposed = "*.bdf";
    std::string path;
    if (FileSelectPopup(BdfFolder(), proposed, "*.bdf",
                        def ? "Select a file to save the list of VORNA definition files"
                            : "Select a file to save the list of filenames (as batch parameter)",
                        VAL_SAVE_BUTTON, 0, 0, 1, 1, &path) <= 0)
        return -1;
    // The items are taken from the panel's list box, not from the batch, so unconfirmed edits are
    // saved too. On failure the button and the saved flags stay as they were.
    if (SaveFileNameListInFile(path, def ? FILEKIND_LIST : FILEKIND_BATCH_NAMES) < 0) return -1;
    const std::string name = NamePart(path);
    MarkSaved(panel, PANEL_BATCHFILELIST_SAVE, true);
    SetCtrlVal(panel, PANEL_BATCHFILELIST_LISTFILE, name);
    if (def) {
        theBatch.defListSaved = 1;
        theBatch.defListPath = path;
        theBatch.defListName = name;
    } else if (BatchParameter* row = EditedRow(panel)) {
        row->listSaved = 1;
        row->listname = name;
        row->listpath = path;
    }
    return 0;
}

int InsertFileInBatch(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int panel = PanelHandle(PanelId::batchfilelist);
    // A move returns false and ends here with the save state unchanged. The names themselves reach
    // the row only when CloseBatchFilePanel copies them.
    if (!EditList(panel, control, PanelInt(panel, PANEL_BATCHFILELIST_FILEKIND))) return 0;
    MarkSaved(panel, PANEL_BATCHFILELIST_SAVE, false);
    if (BatchParameter* row = EditedRow(panel)) row->listSaved = 0;
    return 0;
}

int RemoveFileFromBatch(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int n = 0, s = -1;
    GetNumListItems(panel, kList, &n);
    // The test comes before the deletion: a list of 3 may shrink to 2, a list of 2 may not shrink.
    if (n <= 2) {
        MessagePopup("Warning: Number of files", "At least 2 filenames should be present in the list.");
        return 0;
    }
    GetCtrlIndex(panel, kList, &s);
    if (s >= 0) DeleteListItem(panel, kList, s, 1);
    MarkSaved(panel, PANEL_BATCHFILELIST_SAVE, false);
    if (IsDefPanel(panel))
        theBatch.defListSaved = 0;
    else if (BatchParameter* row = EditedRow(panel))
        row->listSaved = 0;
    return 0;
}

int CloseBatchFilePanel(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const int bpN = PanelInt(panel, PANEL_BATCHFILELIST_ROW);
    BatchParameter* row = EditedRow(panel);
    int n = 0;
    GetNumListItems(panel, kList, &n);
    // A shorter list is refused before the row is changed, so the row keeps its former names and
    // counts.
    if (n < 2) {
        MessagePopup("Error in CloseBatchFilePanel()", "You should set at least two filenames");
        return -1;
    }
    if (!row) return -1;
    // Each file is one step of the row, so a list of 5 files gives 5 steps.
    row->numberOfListEntries = row->numberOfFileNames = row->numberOfSteps = n;
    // The names, not the full paths: each is sought in its kind's folder when the batch runs.
    row->valuelistChartype.assign(static_cast<std::size_t>(n), "");
    for (int i = 0; i < n; ++i) GetLabelFromIndex(panel, kList, i, &row->valuelistChartype[static_cast<std::size_t>(i)]);
    // A row that is not null also proves that bpN is within range, so it can index batchControls
    // here.
    SetCtrlVal(PanelHandle(PanelId::batch), batchControls[static_cast<std::size_t>(bpN)][BC_LISTTEXT], ListDescription(*row));
    SetCtrlVal(PanelHandle(PanelId::batch), batchControls[static_cast<std::size_t>(bpN)][BC_STEPS], row->numberOfSteps);
    return 0;
}

int InsertDeffileInBatch(int panel, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    const bool edited = EditList(panel, control, FILEKIND_DEF);
    // Done before the test of edited, because a move does not count as an edit but does change the
    // order of the paths in the batch.
    TakeDefinitionFileList(panel);
    if (!edited) return 0;
    MarkSaved(panel, PANEL_BATCHDEFFILE_SAVE, false);
    theBatch.defListSaved = 0;
    return 0;
}

int RemoveDeffileFromBatch(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int n = 0, s = -1;
    GetNumListItems(panel, kList, &n);
    if (n <= MIN_BATCH_DEFINITION_FILES) {
        MessagePopup("Warning: Number of files", "At least 2 definition files should be present in the list.");
        return 0;
    }
    GetCtrlIndex(panel, kList, &s);
    if (s >= 0) DeleteListItem(panel, kList, s, 1);
    // Copies the shortened list at once, so deffilepaths follows the panel without waiting for it
    // to be closed.
    TakeDefinitionFileList(panel);
    return 0;
}

int CloseBatchDefFilePanel(int panel, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Refreshes the paths first; their number then sets the size of the name list and the count
    // shown on the batch panel.
    TakeDefinitionFileList(panel);
    const int n = static_cast<int>(theBatch.deffilepaths.size());
    SetCtrlVal(PanelHandle(PanelId::batch), PANEL_BATCH_NUMBEROFDEFFILES, n);
    // The list closed with is the batch's list from now on, so that opening the set-up panel again
    // keeps it rather than taking the default list anew.
    theBatch.deffilenamelist.assign(static_cast<std::size_t>(n), "");
    for (int i = 0; i < n; ++i) GetLabelFromIndex(panel, kList, i, &theBatch.deffilenamelist[static_cast<std::size_t>(i)]);
    theBatch.numberOfDeffiles = n;
    SetShortCellInfoForBatch();
    HidePanel(panel);
    DisplayPanel(PanelHandle(PanelId::batch));
    DimUnDimActionButtons();
    return 0;
}
