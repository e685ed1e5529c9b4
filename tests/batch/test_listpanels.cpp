// List files and the list panels of the batch: the list-file layout to the byte and read back, the
// default list of a kind, the operations of the file-name list, definition-file and value table panels,
// and a batch over three definition files set up through its panels.
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/deffile_panels.h"
#include "../app/shell_fixture.h"
#include "../common/read_file.h"
#include "app/runcontrol.h"
#include "batch/batchkeys.h"
#include "batch/batchpanel.h"
#include "batch/batchrun.h"
#include "batch/listfiles.h"
#include "batch/listpanels.h"
#include "model/conversion.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "model/version.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/deffile.h"
#include "results/panelhandles.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPopupAndLog = 3;
std::vector<std::string> seenProblems;

int NoteProblem(Batch*, void*)
{
    seenProblems.push_back(parameterset1.problemname);
    return 0;
}

// A program folder of its own (with "bdf", "def", "spectrum" and "optcapt" folders), a fixed clock
// and version line for the comment header, and popups that are noted and answered by `answer`.
class ListPanels : public StartedShell {
protected:
    std::vector<std::string> messages;   // "title|text" of every message popup and error report
    std::vector<std::string> chosen;     // the files a file dialog hands over (none: cancelled)
    std::string saveAs;                  // the file a save dialog hands over

    void SetUp() override
    {
        StartedShell::SetUp();
        SetProjectDir(dir.string());
        for (const char* sub : {"bdf", "def", "spectrum", "optcapt"}) fs::create_directories(dir / sub);
        InstallBatchServices();
        InitialiseBatch(theBatch);
        ErrorMessageMode = kPopupAndLog;   // reports reach the responder as message popups
        SetPopupResponder([this](const PopupRequest& r) {
            PopupAnswer a;
            if (r.kind == PopupKind::Message) messages.push_back(r.title + "|" + r.message);
            if (r.kind == PopupKind::MultiFileSelect && !chosen.empty()) {
                a.result = static_cast<int>(chosen.size());
                a.paths = chosen;
            }
            if (r.kind == PopupKind::FileSelect && !saveAs.empty()) {
                a.result = fs::exists(saveAs) ? 1 : 2;
                a.paths = {saveAs};
            }
            return a;
        });
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 0;
        t.tm_mday = 9;
        t.tm_hour = 7;
        t.tm_min = 5;
        t.tm_sec = 3;
        t.tm_isdst = -1;
        const std::time_t when = std::mktime(&t);
        SetSystemClock([when] { return when; });
        VERSION = "VORNA 3.3.03 test build";
        wp.problemname.clear();
        seenProblems.clear();
    }
    void TearDown() override
    {
        SetSystemClock(nullptr);
        batchLoopHooks = BatchLoopHooks{};
        StartedShell::TearDown();
    }
    void Write(const fs::path& p, const std::string& text) { std::ofstream(dir / p, std::ios::binary) << text; }
    bool Reported(const std::string& part) const
    {
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos) return true;
        return false;
    }
    static void ConfirmHeader() { PushUserAction([] { SimulateCommit(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CONFIRM); }); }
    static std::vector<std::string> Labels(int panel, int control)
    {
        int n = 0;
        GetNumListItems(panel, control, &n);
        std::vector<std::string> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) GetLabelFromIndex(panel, control, i, &v[static_cast<std::size_t>(i)]);
        return v;
    }
    static void SetList(int panel, int control, const std::vector<std::string>& labels)
    {
        ClearListCtrl(panel, control);
        for (const std::string& l : labels) InsertListItem(panel, control, -1, l, "/elsewhere/" + l);
    }
    static int Dimmed(int panel, int control)
    {
        int d = 0;
        GetCtrlAttribute(panel, control, CtrlAttr::Dimmed, &d);
        return d;
    }
};

std::string Header(const std::string& title)
{
    return "> VORNA 3.3.03 test build\n"
           "> VORNA " + title + ", saved on \t09-01-2026 at 07:05:03\n"
           "> no problem definition file loaded \n"
           "\n";
}

// Each kind of list file as written, byte for byte, and the same entries read back.
TEST_F(ListPanels, ListFilesHoldTheirLayoutAndReadBack)
{
    SetList(PanelHandle(PanelId::batchfilelist), PANEL_BATCHFILELIST_FILES, {"AM1_5G 1 sun.spe", "AM0.spe", "red.spe"});
    SetList(PanelHandle(PanelId::batchdeffile), PANEL_BATCHDEFFILE_DEFFILES, {"cell a.def", "cell b.def"});
    const double values[] = {0.1, -2.5e12, 300.0};
    FillValueTable(PanelHandle(PanelId::batchfiletable), {values[0], values[1], values[2]});

    const struct {
        const char* file;
        int kind;   // 7 file names of a row, 12 definition files, 6 values
        std::string expected;
    } cases[] = {
        {"names.bdf", FILEKIND_BATCH_NAMES,
         Header("VORNA file with filenames for a batch parameter") +
             "\nfile: AM1_5G 1 sun.spe\nfile: AM0.spe\nfile: red.spe\n"},
        {"defs.bdf", FILEKIND_LIST,
         Header("VORNA file with a list of definition file names for batch operation") +
             "\nfile: cell a.def\nfile: cell b.def\n"},
        {"values.bdf", FILEKIND_BATCH_VALUES,
         Header("VORNA file with a parameter value list of a batch parameter") +
             "\n  1.00000000e-01\n -2.50000000e+12\n  3.00000000e+02\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir / "bdf" / c.file).string();
        ConfirmHeader();
        const int written = c.kind == FILEKIND_BATCH_VALUES ? SaveFileParameterListInFile(path)
                                                             : SaveFileNameListInFile(path, c.kind);
        EXPECT_EQ(written, c.kind == FILEKIND_LIST ? 2 : 3);
        EXPECT_EQ(ReadFile(path), c.expected);

        // Read back into the batch, the way the list's panel reads it.
        InitialiseBatch(theBatch);
        int n = 0;
        if (c.kind == FILEKIND_LIST) {
            theBatch.defListPath = path;
            n = ReadBDF(theBatch, -1);
            EXPECT_EQ(theBatch.deffilenamelist, (std::vector<std::string>{"cell a.def", "cell b.def"}));
            EXPECT_EQ(theBatch.numberOfDeffiles, 2);
        } else {
            BatchParameter& row = theBatch.bp[4];
            row.listpath = path;
            row.valuesAreFileNames = c.kind == FILEKIND_BATCH_NAMES ? 1 : 0;
            n = ReadBDF(theBatch, 4);
            if (c.kind == FILEKIND_BATCH_NAMES) {
                EXPECT_EQ(row.valuelistChartype, (std::vector<std::string>{"AM1_5G 1 sun.spe", "AM0.spe", "red.spe"}));
                EXPECT_EQ(row.numberOfFileNames, 3);
            } else {
                ASSERT_EQ(row.valuelist.size(), 3u);
                for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(row.valuelist[i], values[i]);
                EXPECT_EQ(row.numberOfValues, 3);
            }
            EXPECT_EQ(row.numberOfSteps, 3);
            EXPECT_EQ(row.numberOfListEntries, 3);
        }
        EXPECT_EQ(n, c.kind == FILEKIND_LIST ? 2 : 3);
    }

    // Declined header: the file starts with the empty line and reads the same.
    const std::string declined = (dir / "bdf" / "plain.bdf").string();
    PushUserAction([] { SimulateCommit(PanelHandle(PanelId::AddComment), PANEL_ADDCOMMENT_CANCEL); });
    ASSERT_EQ(SaveFileNameListInFile(declined, FILEKIND_LIST), 2);
    EXPECT_EQ(ReadFile(declined), "\nfile: cell a.def\nfile: cell b.def\n");
}

// A list of one entry is refused: the file keeps its header and empty line, nothing else.
TEST_F(ListPanels, WritersRefuseListsOfFewerThanTwoEntries)
{
    SetList(PanelHandle(PanelId::batchfilelist), PANEL_BATCHFILELIST_FILES, {"only.spe"});
    const std::string names = (dir / "bdf" / "one.bdf").string();
    EXPECT_EQ(SaveFileNameListInFile(names, FILEKIND_BATCH_NAMES), -1);
    EXPECT_EQ(ReadFile(names), "\n");
    EXPECT_TRUE(Reported("The number of files should be at least 2"));

    FillValueTable(PanelHandle(PanelId::batchfiletable), {1.0});
    const std::string values = (dir / "bdf" / "onevalue.bdf").string();
    EXPECT_EQ(SaveFileParameterListInFile(values), -1);
    EXPECT_TRUE(Reported("The number of parameters should be at least 2"));

    // A kind that is no list of names writes nothing but the (here declined) header.
    EXPECT_EQ(SaveFileNameListInFile(names, FILEKIND_SPECTRUM), -1);
    EXPECT_EQ(ReadFile(names), "");
    EXPECT_EQ(SaveFileNameListInFile((dir / "no such folder" / "x.bdf").string(), FILEKIND_BATCH_NAMES), -1);
}

// What the reader takes as an entry, and a failure that leaves the batch as it was.
TEST_F(ListPanels, ReaderTakesEntryLinesOnly)
{
    std::string many;
    for (int i = 0; i < 2600; ++i) many += "file: f" + std::to_string(i) + ".spe\n";
    Write("bdf/many.bdf", many);
    Write("bdf/mixed.bdf", "a plain title line\nFILE:Upper.spe\nfile:tight.spe\n file: indented.spe\n\nfile:   blanks.spe\n");
    Write("bdf/values.bdf", "> 12 header lines begin with a mark\nvalues\n 0.5 volts\nabc\n-3e2\n");

    BatchParameter& row = theBatch.bp[0];
    row.valuesAreFileNames = 1;
    row.listpath = (dir / "bdf" / "mixed.bdf").string();
    ASSERT_EQ(ReadBDF(theBatch, 0), 3);
    EXPECT_EQ(row.valuelistChartype, (std::vector<std::string>{"Upper.spe", "tight.spe", "blanks.spe"}));
    row.listpath = (dir / "bdf" / "many.bdf").string();
    EXPECT_EQ(ReadBDF(theBatch, 0), MAX_DATA_LINES);
    EXPECT_EQ(row.valuelistChartype.size(), static_cast<std::size_t>(MAX_DATA_LINES));

    row.valuesAreFileNames = 0;
    row.listpath = (dir / "bdf" / "values.bdf").string();
    ASSERT_EQ(ReadBDF(theBatch, 0), 2);
    EXPECT_EQ(row.valuelist, (std::vector<double>{0.5, -300.0}));

    // A list of names read as values has no entries, and a missing file is named: nothing changes.
    row.listpath = (dir / "bdf" / "mixed.bdf").string();
    EXPECT_EQ(ReadBDF(theBatch, 0), -1);
    EXPECT_TRUE(Reported("The file contains no parameter values"));
    row.listpath = (dir / "bdf" / "missing.bdf").string();
    EXPECT_EQ(ReadBDF(theBatch, 0), -1);
    EXPECT_TRUE(Reported("File not found: " + row.listpath));
    EXPECT_EQ(row.valuelist, (std::vector<double>{0.5, -300.0}));
    EXPECT_EQ(row.numberOfValues, 2);
    theBatch.defListPath.clear();
    EXPECT_EQ(ReadBDF(theBatch, -1), -1);
    EXPECT_TRUE(Reported("Filename empty"));
}

// The default list of a kind: its file when present, else the first two files of the kind's folder.
TEST_F(ListPanels, DefaultListOfAKind)
{
    for (const char* f : {"c.opt", "a.opt", "b.opt", "notes.txt"}) Write(fs::path("optcapt") / f, "400 1e-17\n");
    fs::create_directories(dir / "optcapt" / "0folder.opt");
    std::string path, name;
    theBatch.bp[2].valuelistChartype.assign(2, "");
    EXPECT_EQ(SetDefaultFileList(path, name, 22, 2), -1);
    EXPECT_EQ(name, "default optcapt_p file list.bdf");
    EXPECT_EQ(path, MakePathname((dir / "bdf").string(), name));
    EXPECT_EQ(Labels(PanelHandle(PanelId::batchfilelist), PANEL_BATCHFILELIST_FILES), (std::vector<std::string>{"a.opt", "b.opt"}));
    std::string value;
    GetValueFromIndex(PanelHandle(PanelId::batchfilelist), PANEL_BATCHFILELIST_FILES, 1, &value);
    EXPECT_EQ(value, (dir / "optcapt" / "b.opt").string());
    EXPECT_EQ(theBatch.bp[2].valuelistChartype, (std::vector<std::string>{"a.opt", "b.opt"}));
    EXPECT_EQ(theBatch.bp[2].listSaved, 0);

    Write("bdf/default optcapt_p file list.bdf", "file: c.opt\nfile: a.opt\n");
    EXPECT_EQ(SetDefaultFileList(path, name, 22, 2), 0);
    EXPECT_EQ(SetDefaultFileList(path, name, 21, 2), -1);
    EXPECT_EQ(name, "default optcapt_n file list.bdf");
}

// Every operation of the two file-name panels, on a list of three items with the middle one selected
// unless the case says otherwise; the list starts as saved.
TEST_F(ListPanels, NameListOperations)
{
    const int files = PanelHandle(PanelId::batchfilelist), defs = PanelHandle(PanelId::batchdeffile);
    const std::vector<std::string> abc = {"a", "b", "c"};
    const struct {
        const char* what;
        int panel, control;
        std::vector<std::string> start;
        int selected;
        std::vector<std::string> chosen;   // the dialog's answer (empty: cancelled)
        std::vector<std::string> expected;
        int savedAfter;                    // 1: the list still counts as saved
        const char* message;
    } cases[] = {
        {"up on the first", files, PANEL_BATCHFILELIST_UP, abc, 0, {}, abc, 1, nullptr},
        {"down on the last", files, PANEL_BATCHFILELIST_DOWN, abc, 2, {}, abc, 1, nullptr},
        {"up", files, PANEL_BATCHFILELIST_UP, abc, 1, {}, {"b", "a", "c"}, 1, nullptr},
        {"down", defs, PANEL_BATCHDEFFILE_DOWN, abc, 1, {}, {"a", "c", "b"}, 1, nullptr},
        {"insert after the last", files, PANEL_BATCHFILELIST_INSERTAFTER, abc, 2, {"/x/p", "/x/q", "/x/r"},
         {"a", "b", "c", "p", "q", "r"}, 0, nullptr},
        {"insert before", files, PANEL_BATCHFILELIST_INSERTBEFORE, abc, 1, {"/x/p", "/x/q"}, {"a", "p", "q", "b", "c"}, 0,
         nullptr},
        {"replace", files, PANEL_BATCHFILELIST_REPLACE, abc, 1, {"/x/p", "/x/q", "/x/r"}, {"a", "p", "q", "r", "c"}, 0,
         nullptr},
        {"replace on the definition files", defs, PANEL_BATCHDEFFILE_REPLACE, abc, 0, {"/x/p", "/x/q"},
         {"p", "q", "b", "c"}, 0, nullptr},
        {"insert after, nothing selected", defs, PANEL_BATCHDEFFILE_INSERTAFTER, {}, -1, {"/x/p"}, {"p"}, 0, nullptr},
        {"cancelled insert", files, PANEL_BATCHFILELIST_INSERTAFTER, abc, 1, {}, abc, 0, nullptr},
        {"remove", files, PANEL_BATCHFILELIST_REMOVE, abc, 1, {}, {"a", "c"}, 0, nullptr},
        {"remove at two", files, PANEL_BATCHFILELIST_REMOVE, {"a", "b"}, 1, {}, {"a", "b"}, 1,
         "Warning: Number of files|At least 2 filenames should be present in the list."},
        {"remove a definition file", defs, PANEL_BATCHDEFFILE_REMOVE, abc, 0, {}, {"b", "c"}, 1, nullptr},
        {"remove at two definition files", defs, PANEL_BATCHDEFFILE_REMOVE, {"a", "b"}, 0, {}, {"a", "b"}, 1,
         "Warning: Number of files|At least 2 definition files should be present in the list."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        SetList(c.panel, 3, c.start);
        if (c.selected >= 0) SetCtrlIndex(c.panel, 3, c.selected);
        SetCtrlVal(files, PANEL_BATCHFILELIST_ROW, 1);
        SetCtrlVal(files, PANEL_BATCHFILELIST_FILEKIND, FILEKIND_SPECTRUM);
        SetCtrlAttribute(c.panel, PANEL_BATCHFILELIST_SAVE, CtrlAttr::Dimmed, 1);
        theBatch.bp[1].listSaved = theBatch.defListSaved = 1;
        chosen = c.chosen;
        EXPECT_EQ(SimulateCommit(c.panel, c.control), 0);
        EXPECT_EQ(Labels(c.panel, 3), c.expected);
        EXPECT_EQ(Dimmed(c.panel, PANEL_BATCHFILELIST_SAVE), c.savedAfter);
        EXPECT_EQ(c.panel == defs ? theBatch.defListSaved : theBatch.bp[1].listSaved, c.savedAfter);
        if (c.message)
            EXPECT_EQ(messages, std::vector<std::string>{c.message});
        else
            EXPECT_TRUE(messages.empty()) << messages.front();
        if (c.control == PANEL_BATCHFILELIST_UP || c.control == PANEL_BATCHFILELIST_DOWN) {
            int s = -1;
            GetCtrlIndex(c.panel, 3, &s);
            EXPECT_EQ(s, c.selected);
        }
    }
    // A chosen file is labelled by its name and keeps its full path as value.
    chosen = {"/x/y/cell.def"};
    SetCtrlIndex(defs, 3, 1);
    SimulateCommit(defs, PANEL_BATCHDEFFILE_INSERTBEFORE);
    std::string label, value;
    GetLabelFromIndex(defs, 3, 1, &label);
    GetValueFromIndex(defs, 3, 1, &value);
    EXPECT_EQ(label, "cell.def");
    EXPECT_EQ(value, "/x/y/cell.def");
}

// Load, save and close of a row's file-name list, and what the row and the batch set-up panel show.
TEST_F(ListPanels, NameListOfARowIsSavedLoadedAndTaken)
{
    BatchParameter& row = theBatch.bp[0];
    theBatch.nbp = 1;
    row.label1 = 20;
    row.label2 = 307;
    row.label3 = row.label4 = -1;
    row.fromList = row.valuesAreFileNames = 1;
    row.listfilekind = FILEKIND_SPECTRUM;
    const int p = PanelHandle(PanelId::batchfilelist);
    SetCtrlVal(p, PANEL_BATCHFILELIST_ROW, 0);
    SetCtrlVal(p, PANEL_BATCHFILELIST_FILEKIND, FILEKIND_SPECTRUM);
    SetList(p, 3, {"a.spe", "b.spe", "c.spe"});
    saveAs = (dir / "bdf" / "mylist.bdf").string();
    ASSERT_EQ(SimulateCommit(p, PANEL_BATCHFILELIST_SAVE), 0);
    EXPECT_EQ(row.listname, "mylist.bdf");
    ASSERT_EQ(SimulateCommit(p, PANEL_BATCHFILELIST_CLOSE), 0);
    std::string shown;
    GetCtrlVal(PanelHandle(PanelId::batch), batchControls[0][BC_LISTTEXT], &shown);
    EXPECT_EQ(shown, "3 spectrum files saved in mylist.bdf");
    EXPECT_EQ(row.valuelistChartype, (std::vector<std::string>{"a.spe", "b.spe", "c.spe"}));
    EXPECT_EQ(row.numberOfSteps, 3);

    chosen = {"/x/d.spe"};
    SetCtrlIndex(p, 3, 2);
    SimulateCommit(p, PANEL_BATCHFILELIST_INSERTAFTER);
    SimulateCommit(p, PANEL_BATCHFILELIST_CLOSE);
    GetCtrlVal(PanelHandle(PanelId::batch), batchControls[0][BC_LISTTEXT], &shown);
    EXPECT_EQ(shown, "unsaved list of 4 spectrum files");
    // Names, not the paths chosen: a file is sought in its kind's folder when used.
    EXPECT_EQ(row.valuelistChartype.back(), "d.spe");

    // A list with folders in its entries shows bare names and keeps the folders in the values.
    Write("bdf/folders.bdf", "file: /data/x.spe\nfile: y.spe\n");
    saveAs = (dir / "bdf" / "folders.bdf").string();
    ASSERT_EQ(SimulateCommit(p, PANEL_BATCHFILELIST_LOAD), 0);
    EXPECT_EQ(Labels(p, 3), (std::vector<std::string>{"x.spe", "y.spe"}));
    std::string value;
    GetValueFromIndex(p, 3, 0, &value);
    EXPECT_EQ(value, "/data/x.spe");
    GetValueFromIndex(p, 3, 1, &value);
    EXPECT_EQ(value, (dir / "spectrum" / "y.spe").string());
    EXPECT_EQ(row.listSaved, 1);
    EXPECT_EQ(Dimmed(p, PANEL_BATCHFILELIST_SAVE), 1);

    // Below two files the close is refused and the row keeps its list.
    SetList(p, 3, {"only.spe"});
    messages.clear();
    EXPECT_EQ(CloseBatchFilePanel(p, PANEL_BATCHFILELIST_CLOSE, EVENT_COMMIT, nullptr, 0, 0), -1);
    EXPECT_EQ(messages, std::vector<std::string>{"Error in CloseBatchFilePanel()|You should set at least two filenames"});
    EXPECT_EQ(row.valuelistChartype.size(), 2u);
}

// The value table: the text box taken over (in order or sorted), its notation, and the two closes.
TEST_F(ListPanels, ValueTableTakesTheTextBox)
{
    const int p = PanelHandle(PanelId::batchfiletable);
    theBatch.nbp = 1;
    theBatch.bp[0].label1 = 10;
    SetCtrlVal(p, PANEL_BATCHFILETABLE_ROW, 0);
    const auto table = [p] {
        int n = 0;
        GetNumTableRows(p, PANEL_BATCHFILETABLE_VALUES, &n);
        std::vector<double> v(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) GetTableCellVal(p, PANEL_BATCHFILETABLE_VALUES, 1, i + 1, &v[static_cast<std::size_t>(i)]);
        return v;
    };
    const auto text = [p] {
        int n = 0;
        GetNumTextBoxLines(p, PANEL_BATCHFILETABLE_TEXT, &n);
        std::string all;
        for (int i = 0; i < n; ++i) {
            std::string line;
            GetTextBoxLine(p, PANEL_BATCHFILETABLE_TEXT, i, &line);
            all += line + "|";
        }
        return all;
    };
    const struct {
        const char* typed;
        int control;
        std::vector<double> values;
        std::string shown;
    } cases[] = {
        {"1\nabc\n2e-3\n", PANEL_BATCHFILETABLE_UPDATE, {1, 0.002}, "  1.00000000e+00|  2.00000000e-03|"},
        {"5\n10\n100", PANEL_BATCHFILETABLE_UPDATE, {5, 10, 100}, "      5.00000000|     10.00000000|    100.00000000|"},
        {"3\n1\n2", PANEL_BATCHFILETABLE_ASCENDING, {1, 2, 3}, "      1.00000000|      2.00000000|      3.00000000|"},
        {"3\n1\n2", PANEL_BATCHFILETABLE_DESCENDING, {3, 2, 1}, "      3.00000000|      2.00000000|      1.00000000|"},
        {"3\n1\n2", PANEL_BATCHFILETABLE_UPDATE, {3, 1, 2}, "      3.00000000|      1.00000000|      2.00000000|"},
        {"1e6\n0.01", PANEL_BATCHFILETABLE_UPDATE, {1e6, 0.01}, "1000000.00000000|      0.01000000|"},
        {"1.5e6\n1", PANEL_BATCHFILETABLE_UPDATE, {1.5e6, 1}, "  1.50000000e+06|  1.00000000e+00|"},
        {"0\n7 V", PANEL_BATCHFILETABLE_UPDATE, {0, 7}, "  0.00000000e+00|  7.00000000e+00|"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ResetTextBox(p, PANEL_BATCHFILETABLE_TEXT, c.typed);
        SetCtrlAttribute(p, PANEL_BATCHFILETABLE_SAVE, CtrlAttr::Dimmed, 1);
        theBatch.bp[0].listSaved = 1;
        ASSERT_EQ(SimulateCommit(p, c.control), 0);
        EXPECT_EQ(table(), c.values);
        EXPECT_EQ(text(), c.shown);
        EXPECT_EQ(Dimmed(p, PANEL_BATCHFILETABLE_SAVE), 0);
        EXPECT_EQ(theBatch.bp[0].listSaved, 0);
    }

    // The close that takes the table leaves typed text out; the other takes it.
    ResetTextBox(p, PANEL_BATCHFILETABLE_TEXT, "7\n8\n9");
    ASSERT_EQ(SimulateCommit(p, PANEL_BATCHFILETABLE_CLOSE), 0);
    EXPECT_EQ(theBatch.bp[0].valuelist, (std::vector<double>{0, 7}));
    std::string shown;
    GetCtrlVal(PanelHandle(PanelId::batch), batchControls[0][BC_LISTTEXT], &shown);
    EXPECT_EQ(shown, "unsaved list of 2 parameter values");
    ASSERT_EQ(SimulateCommit(p, PANEL_BATCHFILETABLE_CLOSEWITHTEXT), 0);
    EXPECT_EQ(theBatch.bp[0].valuelist, (std::vector<double>{7, 8, 9}));
    EXPECT_EQ(theBatch.bp[0].numberOfSteps, 3);

    // Saved into a list file, the row is described by that file; one row is kept as one step.
    saveAs = (dir / "bdf" / "temperatures.bdf").string();
    ASSERT_EQ(SimulateCommit(p, PANEL_BATCHFILETABLE_SAVE), 0);
    SimulateCommit(p, PANEL_BATCHFILETABLE_CLOSE);
    GetCtrlVal(PanelHandle(PanelId::batch), batchControls[0][BC_LISTTEXT], &shown);
    EXPECT_EQ(shown, "list of 3 values saved in temperatures.bdf");
    ResetTextBox(p, PANEL_BATCHFILETABLE_TEXT, "300");
    SimulateCommit(p, PANEL_BATCHFILETABLE_CLOSEWITHTEXT);
    EXPECT_EQ(theBatch.bp[0].valuelist, (std::vector<double>{300}));
    EXPECT_EQ(theBatch.bp[0].numberOfSteps, 1);
}

// A batch over three definition files set up through its panels: switched on it takes the first two
// files of the "def" folder, a third is inserted after them, the batch runs the three in that order,
// and removing down to two files is refused at the third removal.
TEST_F(ListPanels, BatchOverThreeDefinitionFilesThroughThePanels)
{
    const std::string source = std::string(VORNA_SOURCE_DIR) + "/data/def/";
    for (const char* f : {"CdTe_SnO2_CdS_CdTe.def", "CIGS_ZnO_CdS_CIGS.def", "Si_pn_homojunction.def"})
        fs::copy_file(source + f, dir / "def" / f);
    ASSERT_EQ(LoadProblemDefinition(source + "Si_pn_homojunction.def", parameterset1), 1);
    parameterset1_to_2(zonnecel, parameterset1);
    batchLoopHooks.calculate = NoteProblem;

    const int b = PanelHandle(PanelId::batch), d = PanelHandle(PanelId::batchdeffile);
    ShowBatch(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH, EVENT_COMMIT, nullptr, 0, 0);
    ASSERT_EQ(SimulateCommit(b, PANEL_BATCH_DEFFILESWITCH, 1), 0);
    EXPECT_EQ(Labels(d, 3), (std::vector<std::string>{"CIGS_ZnO_CdS_CIGS.def", "CdTe_SnO2_CdS_CdTe.def"}));
    int visible = 0;
    GetCtrlAttribute(b, PANEL_BATCH_DEFFILES, CtrlAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);

    ASSERT_EQ(SimulateCommit(b, PANEL_BATCH_DEFFILES), 0);
    GetPanelAttribute(d, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);
    SetCtrlIndex(d, 3, 1);
    chosen = {(dir / "def" / "Si_pn_homojunction.def").string()};
    ASSERT_EQ(SimulateCommit(d, PANEL_BATCHDEFFILE_INSERTAFTER), 0);
    ASSERT_EQ(SimulateCommit(d, PANEL_BATCHDEFFILE_CLOSE), 0);
    int count = 0;
    GetCtrlVal(b, PANEL_BATCH_NUMBEROFDEFFILES, &count);
    EXPECT_EQ(count, 3);
    GetPanelAttribute(b, PanelAttr::Visible, &visible);
    EXPECT_EQ(visible, 1);

    Simulate(PanelHandle(PanelId::actie), PANEL_ACTIE_BATCH, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(seenProblems, (std::vector<std::string>{"CIGS_ZnO_CdS_CIGS.def", "CdTe_SnO2_CdS_CdTe.def",
                                                      "Si_pn_homojunction.def"}));
    // Opening the set-up panel again keeps the list the user closed with.
    ShowBatch(PanelHandle(PanelId::actie), PANEL_ACTIE_PARAMETERBATCH, EVENT_COMMIT, nullptr, 0, 0);
    EXPECT_EQ(Labels(d, 3).size(), 3u);

    SetCtrlIndex(d, 3, 0);
    ASSERT_EQ(SimulateCommit(d, PANEL_BATCHDEFFILE_REMOVE), 0);
    EXPECT_EQ(Labels(d, 3).size(), 2u);
    messages.clear();
    ASSERT_EQ(SimulateCommit(d, PANEL_BATCHDEFFILE_REMOVE), 0);
    EXPECT_EQ(Labels(d, 3), (std::vector<std::string>{"CdTe_SnO2_CdS_CdTe.def", "Si_pn_homojunction.def"}));
    EXPECT_EQ(messages, std::vector<std::string>{
                            "Warning: Number of files|At least 2 definition files should be present in the list."});
}

}  // namespace
