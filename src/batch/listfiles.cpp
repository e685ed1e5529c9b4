// List files: writers from the list panels, the reader into the batch, and the default list of a kind.
#include "batch/listfiles.h"

#include <vector>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "results/panelhandles.h"

namespace {

constexpr const char* kNameListTitle = "VORNA file with filenames for a batch parameter";
constexpr const char* kDefListTitle = "VORNA file with a list of definition file names for batch operation";
constexpr const char* kValueListTitle = "VORNA file with a parameter value list of a batch parameter";

constexpr const char* kReadDefTitle = "Error from ReadBDF() during reading of a definition file list";
constexpr const char* kReadRowTitle = "Error from ReadBDF() during reading of a parameter file name list";
constexpr const char* kReadValuesTitle = "Error from ReadBDF() during reading of a parameter value list";

// The default list file of a kind and the folder pattern listed when it is missing.
struct DefaultList {
    // The key by which DefaultOf finds the entry.
    int kind;
    const char* file;
    const char* folder;
    const char* pattern;
};
// Kinds 5 and 21 share one default list file, while 22 has its own; all three draw on the same
// folder and pattern when the file is missing.
constexpr DefaultList kDefaults[] = {
    {0, "default definition file list.bdf", "def", "*.def"},
    {1, "default spectrum file list.bdf", "spectrum", "*.spe"},
    {2, "default absorption file list.bdf", "absorption", "*.abs"},
    {3, "default filter file list.bdf", "filter", "*.ftr"},
    {4, "default generation file list.bdf", "generation", "*.gen"},
    {5, "default optcapt_n file list.bdf", "optcapt", "*.opt"},
    {21, "default optcapt_n file list.bdf", "optcapt", "*.opt"},
    {22, "default optcapt_p file list.bdf", "optcapt", "*.opt"},
    {26, "default composition file list.bdf", "grading", "*.grd"},
    {30, "default initial workingpoint file list.bdf", "def", "*.wp2"},
    {31, "default material file list.bdf", "materials", "*.material"},
};

// Null for a kind without a default list; SetDefaultFileList then gives up before it changes
// anything.
const DefaultList* DefaultOf(int kind)
{
    for (const DefaultList& d : kDefaults)
        if (d.kind == kind) return &d;
    return nullptr;
}

}  // namespace

// Kinds 21 and 22 are told apart for their titles and default lists, but their files are sought as
// optical capture files. Any other kind passes unchanged, so 26 stays 26.
int ListFolderKind(int kind) { return kind == 21 || kind == 22 ? FILEKIND_OPTCAPT : kind; }

// The kind decides both the title written in the file and the panel whose list box supplies the
// names. The result is the number of items in that list, or -1 on failure.
int SaveFileNameListInFile(const std::string& path, int kind)
{
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) return -1;
    int panel = 0, control = 0;
    if (kind == FILEKIND_BATCH_NAMES) {
        WriteCommentLinesInFile(f, kNameListTitle);
        panel = PanelHandle(PanelId::batchfilelist);
        control = PANEL_BATCHFILELIST_FILES;
    } else if (kind == FILEKIND_LIST) {
        WriteCommentLinesInFile(f, kDefListTitle);
        panel = PanelHandle(PanelId::batchdeffile);
        control = PANEL_BATCHDEFFILE_DEFFILES;
    } else {
        WriteCommentLinesInFile(f, "VORNA filetype not recognised in SaveFileNameListInFile()");
        CloseFile(f);
        return -1;
    }
    FmtFile(f, "\n");
    int n = 0;
    GetNumListItems(panel, control, &n);
    if (n < 2) {
        VORNAErrorMessage("Error during saving a filename list, in SaveFileNameListInFile()",
                          "The number of files should be at least 2");
        CloseFile(f);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        std::string label;
        if (GetLabelFromIndex(panel, control, i, &label) < 0) continue;
        // The label is written, so the file holds names rather than full paths; a loaded list has
        // its names sought again in the folder of their kind.
        FmtFile(f, "file: %s\n", label);
    }
    // Written data may still be buffered until the file is closed, so a failing close counts as a
    // failed save and success is reported only after it.
    if (CloseFile(f) != 0) {
        ReportFileNotWritten("Saving a list of file names", path);
        return -1;
    }
    return n;
}

int SaveFileParameterListInFile(const std::string& path)
{
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (f < 0) return -1;
    WriteCommentLinesInFile(f, kValueListTitle);
    FmtFile(f, "\n");
    const int panel = PanelHandle(PanelId::batchfiletable);
    int n = 0;
    GetNumTableRows(panel, PANEL_BATCHFILETABLE_VALUES, &n);
    if (n < 2) {
        VORNAErrorMessage("Error during saving a parameter list, in SaveFileNameListInFile()",
                          "The number of parameters should be at least 2");
        CloseFile(f);
        return -1;
    }
    // Table rows are counted from 1, unlike the items of a list box, hence the loop from 1 up to
    // and including n. The values stand in column 1.
    for (int row = 1; row <= n; ++row) {
        double v = 0;
        if (GetTableCellVal(panel, PANEL_BATCHFILETABLE_VALUES, 1, row, &v) < 0) continue;
        FmtFile(f, "%f[w16e2p8]\n", v);
    }
    if (CloseFile(f) != 0) {
        ReportFileNotWritten("Saving a list of parameter values", path);
        return -1;
    }
    return n;
}

// A negative bpN reads the batch's definition list, any other the list of that row, as names or as
// numbers. The path must already be stored in the batch. Returns the number of entries read, or -1
// after which the stored entries are unchanged.
int ReadBDF(Batch& batch, int bpN)
{
    const bool defList = bpN < 0;
    if (!defList && bpN >= MAX_BATCH_PARAMETERS) return -1;
    BatchParameter* row = defList ? nullptr : &batch.bp[static_cast<std::size_t>(bpN)];
    // The order of this test matters: row is null for the definition list and must not be reached
    // then.
    const bool names = defList || row->valuesAreFileNames == 1;
    const std::string& path = defList ? batch.defListPath : row->listpath;
    const char* title = defList ? kReadDefTitle : kReadRowTitle;
    if (path.empty()) {
        VORNAErrorMessage(title, "Filename empty");
        return -1;
    }
    long long size = 0;
    // Serves only to test that the file is there; the size itself is not used.
    if (GetFileSize(ToPlatformPath(path), size) < 0) {
        VORNAErrorMessage(title, "File not found: " + path);
        return -1;
    }
    const int kind = names ? FILEKIND_BATCH_NAMES : FILEKIND_BATCH_VALUES;
    // Counting first gives a file without entries its own message, before anything is read.
    if (tel_lijnen_in_file(path, kind) <= 0) {
        if (names)
            VORNAErrorMessage(title, "The file contains no filenames");
        else
            VORNAErrorMessage(kReadValuesTitle, "The file contains no parameter values");
        return -1;
    }
    if (names) {
        // Reads into a local list and moves it into the batch only when names were found, so a
        // failed read keeps the former list.
        std::vector<std::string> read;
        const int n = lees_char_file(path, read);
        if (n <= 0) return -1;
        if (defList) {
            batch.deffilenamelist = std::move(read);
            batch.numberOfDeffiles = n;
        } else {
            row->valuelistChartype = std::move(read);
            row->numberOfSteps = row->numberOfListEntries = row->numberOfFileNames = n;
        }
        return n;
    }
    // Only a row with numbers gets here, because names is true for the definition list; row is
    // therefore not null.
    std::vector<double> values;
    const int n = lees_file(path, values, nullptr, FILEKIND_BATCH_VALUES);
    if (n <= 0) return -1;
    row->valuelist = std::move(values);
    row->numberOfSteps = row->numberOfListEntries = row->numberOfValues = n;
    return n;
}

// Returns 0 only when the default list file exists; then just the path and name are set and the
// caller has to read the file. When it is missing, the panel's list is filled from the folder
// instead.
int SetDefaultFileList(std::string& fullpath, std::string& name, int kind, int bpN)
{
    const DefaultList* d = DefaultOf(kind);
    if (!d) return -1;
    name = d->file;
    CheckVORNAPaths(&fullpath, nullptr, name, FILEKIND_BATCH_NAMES);
    if (GetFileInfo(ToPlatformPath(fullpath))) return 0;

    std::vector<std::string> files = ListFolderFiles(MakePathname(GetProjectDir(), d->folder), d->pattern);
    // At most two files are proposed: of 7 found the first two stay, and a single one stays alone.
    if (files.size() > 2) files.resize(2);
    const bool defList = kind == FILEKIND_DEF;
    const int panel = defList ? PanelHandle(PanelId::batchdeffile) : PanelHandle(PanelId::batchfilelist);
    const int control = defList ? PANEL_BATCHDEFFILE_DEFFILES : PANEL_BATCHFILELIST_FILES;
    // From here on the list box and the batch are filled with the same files, so that the panel
    // shows what the batch holds.
    ClearListCtrl(panel, control);
    for (const std::string& file : files) {
        std::string full;
        CheckVORNAPaths(&full, nullptr, file, ListFolderKind(kind));
        InsertListItem(panel, control, -1, file, full);
    }
    const int n = static_cast<int>(files.size());
    if (defList) {
        theBatch.deffilepaths.clear();
        for (const std::string& file : files) {
            std::string full;
            CheckVORNAPaths(&full, nullptr, file, FILEKIND_DEF);
            theBatch.deffilepaths.push_back(full);
        }
        theBatch.numberOfDeffiles = n;
        // The proposed list exists in no file yet, so it is marked as not saved.
        theBatch.defListSaved = 0;
    } else if (bpN >= 0 && bpN < MAX_BATCH_PARAMETERS) {
        BatchParameter& row = theBatch.bp[static_cast<std::size_t>(bpN)];
        row.valuelistChartype = files;
        row.numberOfListEntries = row.numberOfFileNames = n;
        row.listSaved = 0;
    }
    // Returned although the list may have been filled: it tells the caller that there is no list
    // file to read.
    return -1;
}
