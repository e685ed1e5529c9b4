// The user-interface model: panels, controls, events and popups, headless.
//
// Every panel of the program lives here as plain data: the Qt front end shows the displayed panels as
// windows and feeds user input back through the same calls; scripts, the command line and tests drive the
// model directly. Handles are positive ints; a call on an unknown panel, control, plot or item returns one of
// the negative UIE_ codes below and never crashes.
//
// Events: setting a value or recalling a panel state from code never fires a callback. User input (the front
// end or the Simulate* calls of tests) fires the control's callback with eventData2 = 0; scripts call the
// callbacks directly with eventData2 = -1. A non-zero return of a callback swallows the event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// Error codes (all negative) and constants

enum : int {
    UIE_NoError = 0,
    UIE_Failure = -1,            // general failure (nothing more specific fits)
    UIE_PanelFileError = -2,     // the panel file could not be read or is malformed
    UIE_ResourceNotFound = -3,   // no panel with that resource number in the panel file
    UIE_InvalidPanel = -4,       // unknown panel handle
    UIE_NotAPopup = -5,          // RemovePopup on a panel that is not an installed popup
    UIE_InvalidControl = -12,    // unknown control identifier on that panel
    UIE_InvalidAttribute = -13,  // attribute not applicable to that control / value of the wrong kind
    UIE_WrongDataType = -14,     // value of a type that the control cannot hold
    UIE_IndexOutOfRange = -15,   // list / text-box / table / tree index outside the items
    UIE_InvalidPlot = -16,       // unknown plot handle on that graph
    UIE_ValueNotFound = -17,     // GetIndexFromValue: no item has that value
    UIE_NoEventSource = -18,     // a modal wait that nothing can answer (headless, no scripted input)
    UIE_FileError = -19,         // panel-state file could not be read or written
    UIE_NoFrontEnd = -20,        // the operation needs the front end (printing, pictures) and none is present
    UIE_NotAGraph = -21,         // graph operation on a control that is not a graph
    UIE_NotAList = -22,          // list operation on a control that is not a ring / list / tree
    UIE_NotOperable = -23,       // user input on a control the user cannot reach (dimmed, hidden, indicator,
                                 // outside the topmost modal popup, or not for use while a calculation runs)
    UIE_ValueNotAccepted = -24,  // user input a numeric control cannot take (not a number, out of its range)
};

// Event codes passed to callbacks and returned by GetUserEvent.
enum : int {
    EVENT_NONE = 0,
    EVENT_COMMIT = 1,
    EVENT_VAL_CHANGED = 2,
    EVENT_LEFT_CLICK = 3,
    EVENT_LEFT_DOUBLE_CLICK = 4,
    EVENT_RIGHT_CLICK = 5,
    EVENT_RIGHT_DOUBLE_CLICK = 6,
    EVENT_KEYPRESS = 7,
    EVENT_GOT_FOCUS = 8,
    EVENT_LOST_FOCUS = 9,
    EVENT_DISCARD = 10,
    EVENT_CLOSE = 11,
    EVENT_PANEL_SIZE = 12,
    EVENT_PANEL_MOVE = 13,
    EVENT_MARK_STATE_CHANGE = 14,
    EVENT_SELECTION_CHANGE = 15,
    EVENT_USER = 1000,           // user events posted with QueueUserEvent are >= 1000 (the editors use 2000)
};

constexpr int VAL_AUTO_CENTER = -2147483647;   // panel top/left "centred" value
constexpr int VAL_ENTIRE_OBJECT = -1;          // DeleteGraphPlot: all plots
constexpr int VAL_ALL_OBJECTS = -1;
constexpr int VAL_IMMEDIATE_DRAW = 1;          // DeleteGraphPlot / plot refresh modes (no effect headless)
constexpr int VAL_DELAYED_DRAW = 0;
constexpr int VAL_SIBLING = 0;                 // InsertTreeItem relation
constexpr int VAL_CHILD = 1;
constexpr int VAL_FIRST = 0;                   // InsertTreeItem / InsertListItem position
constexpr int VAL_LAST = -1;
constexpr int VAL_NEXT = -2;                   // InsertTreeItem position: right after relativeIndex's subtree
constexpr int VAL_PREV = -3;                   // InsertTreeItem position: right before relativeIndex
constexpr int VAL_NO_CURSOR = -1;

// Colours are 0xRRGGBB.
constexpr int VAL_BLACK = 0x000000, VAL_WHITE = 0xFFFFFF, VAL_RED = 0xFF0000, VAL_GREEN = 0x00FF00,
              VAL_BLUE = 0x0000FF, VAL_YELLOW = 0xFFFF00, VAL_CYAN = 0x00FFFF, VAL_MAGENTA = 0xFF00FF,
              VAL_GRAY = 0x808080, VAL_DK_GRAY = 0x404040, VAL_LT_GRAY = 0xCCCCCC, VAL_DK_RED = 0x800000,
              VAL_DK_GREEN = 0x008000, VAL_DK_BLUE = 0x000080, VAL_DK_YELLOW = 0x808000,
              VAL_DK_CYAN = 0x008080, VAL_DK_MAGENTA = 0x800080, VAL_TRANSPARENT = 0x1000000;
int MakeColor(int red, int green, int blue);

// Control kinds. The numeric style code is the CtrlAttr::CtrlStyle attribute; font scaling uses it.
enum class CtrlKind {
    Numeric,        // 100
    String,         // 150
    TextMessage,    // 160
    TextBox,        // 170
    CommandButton,  // 200
    PictureButton,  // 204
    ToggleButton,   // 224
    CheckBox,       // 231
    BinarySwitch,   // 240
    Led,            // 280
    Ring,           // 300
    ListBox,        // 340
    Graph,          // 440
    Tree,           // 512
    Table,          // 600
    Decoration,     // 700
    Picture,        // 710
    Timer,          // 720
    Canvas,         // 730
};
int CtrlStyleOf(CtrlKind kind);

enum class DataType { Int = 1, Double = 2, String = 3 };

// Control attributes. The numbers are those some callers pass by number; attributes not listed here can
// still be set and read back by number (CtrlAttr(n)): the model keeps them as plain values.
enum class CtrlAttr : int {
    Dimmed = 500,
    CtrlMode = 510,           // int: CTRL_MODE_*
    Visible = 530,
    CallbackData = 540,       // read-only through attributes; set with InstallCtrlCallback
    Top = 600, Left = 601, Width = 602, Height = 603,
    LabelText = 641,          // string
    LabelColor = 650,
    LabelPointSize = 652,
    LabelFont = 653,          // string
    LabelBold = 655,
    TextColor = 680,
    TextBgColor = 681,
    TextPointSize = 682,
    TextFont = 683,           // string
    TextBold = 685,
    BackColor = 690,          // control frame / fill colour (also the on-colour of switches and LEDs)
    DataTypeAttr = 700,       // read-only: DataType as int
    CtrlStyle = 701,          // read-only: style code
    MinValue = 710, MaxValue = 711, Increment = 712,
    Format = 720,             // int: FMT_* number format
    Precision = 721,
    MaxEntryLength = 730,     // string controls: capacity of the text (0 = unbounded)
    ScaleContentsOnResize = 800,
    // Graphs
    XName = 900, YName = 901, XMapMode = 902, YMapMode = 903, XLabelVisible = 904, YLabelVisible = 905,
    XFormat = 906, YFormat = 907, XPrecision = 908, YPrecision = 909,
    NumPlots = 920,           // read-only
    FirstPlot = 921,          // read-only: handle of the first plot or 0
    GraphBackColor = 930,
    PlotBgColor = 931,
    LegendVisible = 940,
    // Ours: the unit shown beside the field of a value control (string; "" = none).
    Unit = 2000,
    // Ours: 1 when the user may operate the control while a calculation runs (see SetUserInputBusy).
    OperableWhileBusy = 2001,
    // Ours: 1 for a text box whose text the user reads, selects and clicks but does not type into (a summary
    // that a double click opens for editing).
    NoEditText = 2002,
    // Ours: what a message calls the control's value where its caption alone does not say whose value it is
    // (the "step" of the I-V row is the "I-V increment"); string, "" = the caption.
    ValueName = 2003,
};
constexpr int CTRL_MODE_NORMAL = 1;      // user input fires the callback
constexpr int CTRL_MODE_HOT = 2;         // user input fires the callback and queues a user event
constexpr int CTRL_MODE_VALIDATE = 3;    // like hot (value checked against the range first)
constexpr int CTRL_MODE_INDICATOR = 4;   // the user cannot operate it
constexpr int FMT_FLOATING = 1, FMT_SCIENTIFIC = 2, FMT_ENGINEERING = 3, FMT_DECIMAL = 4, FMT_HEX = 5;
constexpr int VAL_LINEAR = 0, VAL_LOG = 1;        // axis map modes
constexpr int VAL_MANUAL = 0, VAL_AUTOSCALE = 1;  // axis scaling modes

enum class PanelAttr : int {
    Title = 1000,             // string
    Top = 1001, Left = 1002, Width = 1003, Height = 1004,   // Top/Left accept VAL_AUTO_CENTER
    Visible = 1005,           // read-only here: use DisplayPanel / HidePanel
    Dimmed = 1006,
    BackColor = 1007,
    ScaleContentsOnResize = 1008,
    ResourceNumber = 1009,    // read-only
    IsPopup = 1010,           // read-only: 1 while installed as a popup
    Parent = 1011,            // read-only: 0 for top-level panels
    CallbackName = 1012,      // read-only
    TitleBarVisible = 1013,
    Floating = 1014,          // 1: a small window that stays in front of the program's other windows
};

enum class PlotAttr : int {
    Color = 1, Visible = 2, LineStyle = 3, PlotStyle = 4, PointStyle = 5, LineWidth = 6,
    LegendText = 7, NextPlot = 8 /* read-only: next plot handle or 0 */, FillColor = 9, TextFont = 10,
    TextPointSize = 11,
};
enum class Axis { X = 0, Y = 1, Y2 = 2 };

constexpr int UI_TEXT_CAPACITY_UNBOUNDED = 0;

// ---------------------------------------------------------------------------------------------------------
// Callbacks

using CtrlCallback = int (*)(int panel, int control, int event, void* callbackData, int eventData1,
                             int eventData2);
using PanelCallback = int (*)(int panel, int event, void* callbackData, int eventData1, int eventData2);

// The table that binds callback names of the panel file to functions (generated from the panel file).
struct CallbackBinding {
    const char* name;
    CtrlCallback function;
};
const CallbackBinding* PanelCallbackTable(std::size_t* n);
// Further names that panel files may bind (tests, plug-ins); looked up before the generated table.
void RegisterCallbackName(const std::string& name, CtrlCallback function);
// Panel callbacks named on panel lines of the panel file (events of the panel itself, e.g. EVENT_CLOSE).
struct PanelCallbackBinding {
    const char* name;
    PanelCallback function;
};
const PanelCallbackBinding* PanelPanelCallbackTable(std::size_t* n);
void RegisterPanelCallbackName(const std::string& name, PanelCallback function);
// The fingerprint of the panel file the callback table was generated from.
std::uint64_t PanelFileFingerprint();

// ---------------------------------------------------------------------------------------------------------
// Panels

// Path of the panel file; by default "vorna.panels" in the program folder.
void SetPanelFilePath(const std::string& path);
std::string GetPanelFilePath();
// Checks the whole panel file; returns 0 or UIE_PanelFileError with a message naming the line in *message.
int ValidatePanelFile(const std::string& path, std::string* message);
// The message of the last panel-file failure of LoadPanel ("" when none); it names the file and line.
std::string GetPanelFileError();

// Loads a panel; its controls are built when anything first reaches them (a value, an attribute, the
// list of its controls), which no caller can tell from their having been built at once.
int LoadPanel(int parentPanel, const std::string& panelFile, int resourceNumber);  // handle or < 0
// Runs `action` on the panel's controls: at once when they are built, else as they are built, before
// anything else reaches them (actions in the order they were given). An action given a key replaces
// a waiting one with the same key: for an action that sets again all that the earlier one set, so
// that a panel never built keeps one of it. UIE_InvalidPanel for no panel.
int WhenControlsBuilt(int panel, std::function<void()> action, const std::string& key = {});
bool ControlsBuilt(int panel);
int DuplicatePanel(int destParent, int panel, const std::string& newTitle, int top, int left);
int DiscardPanel(int panel);
int DisplayPanel(int panel);
int HidePanel(int panel);
int SetActivePanel(int panel);
int GetActivePanel();
// How often a panel was made active so far; the front end brings the panels made active since it last looked
// to the front, one after the other, so that the last one made active ends on top.
int ActivationRequests();
// The panel of activation request number `request` (1 for the first SetActivePanel call); 0 for a request not
// made yet or too long ago to be kept.
int ActivatedPanel(int request);
int InstallPopup(int panel);
int RemovePopup(int panel);   // panel 0: the topmost popup
// The installed popups, the lowest first and the topmost (the one the user may operate) last.
std::vector<int> InstalledPopups();
int SetPanelAttribute(int panel, PanelAttr attr, int value);
int SetPanelAttribute(int panel, PanelAttr attr, const std::string& value);
inline int SetPanelAttribute(int panel, PanelAttr attr, const char* value) {
    return SetPanelAttribute(panel, attr, std::string(value ? value : ""));
}
int GetPanelAttribute(int panel, PanelAttr attr, int* value);
int GetPanelAttribute(int panel, PanelAttr attr, std::string* value);
int GetPanelAttribute(int panel, PanelAttr attr, char* buffer, std::size_t capacity);
int InstallPanelCallback(int panel, PanelCallback callback, void* callbackData);
int GetPanelCallback(int panel, PanelCallback* callback, void** callbackData);

// Enumeration: top-level panels in load order; controls of a panel in the order of the panel file.
// Return 0 when there is none.
int GetFirstPanel();
int GetNextPanel(int panel);
int GetFirstCtrl(int panel);
int GetNextCtrl(int panel, int control);
std::vector<int> GetPanelControls(int panel);   // all control ids, in order
bool PanelExists(int panel);
bool ControlExists(int panel, int control);
CtrlKind GetCtrlKind(int panel, int control);   // CtrlKind::Decoration when unknown

// Panel states: all control values of a panel under an index in a file (our plain-text format).
int SavePanelState(int panel, const std::string& path, int index);
int RecallPanelState(int panel, const std::string& path, int index);

// ---------------------------------------------------------------------------------------------------------
// Controls

// Text boxes: SetCtrlVal appends the text (ResetTextBox replaces). Rings, lists and trees: SetCtrlVal
// selects the item with that value. Numeric controls with a range keep the value inside it.
int SetCtrlVal(int panel, int control, int value);
int SetCtrlVal(int panel, int control, double value);
int SetCtrlVal(int panel, int control, const std::string& value);
inline int SetCtrlVal(int panel, int control, const char* value) {
    return SetCtrlVal(panel, control, std::string(value ? value : ""));
}
int GetCtrlVal(int panel, int control, int* value);
int GetCtrlVal(int panel, int control, double* value);
int GetCtrlVal(int panel, int control, std::string* value);
// Text into a caller's buffer of `capacity` bytes (terminating zero included): the text is cut to fit.
int GetCtrlVal(int panel, int control, char* buffer, std::size_t capacity);
int DefaultCtrl(int panel, int control);   // back to the default of the panel file

int SetCtrlAttribute(int panel, int control, CtrlAttr attr, int value);
int SetCtrlAttribute(int panel, int control, CtrlAttr attr, double value);
int SetCtrlAttribute(int panel, int control, CtrlAttr attr, const std::string& value);
inline int SetCtrlAttribute(int panel, int control, CtrlAttr attr, const char* value) {
    return SetCtrlAttribute(panel, control, attr, std::string(value ? value : ""));
}
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, int* value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, double* value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, std::string* value);
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, char* buffer, std::size_t capacity);

int InstallCtrlCallback(int panel, int control, CtrlCallback callback, void* callbackData);
int GetCtrlCallback(int panel, int control, CtrlCallback* callback, void** callbackData);

// Rings, list boxes (items with label, value and check mark). Index -1 in InsertListItem appends.
int ClearListCtrl(int panel, int control);
int InsertListItem(int panel, int control, int index, const std::string& label, int value);
int InsertListItem(int panel, int control, int index, const std::string& label, double value);
int InsertListItem(int panel, int control, int index, const std::string& label, const std::string& value);
inline int InsertListItem(int panel, int control, int index, const std::string& label, const char* value) {
    return InsertListItem(panel, control, index, label, std::string(value ? value : ""));
}
int DeleteListItem(int panel, int control, int index, int count);   // count -1: to the end
int GetNumListItems(int panel, int control, int* count);
int GetIndexFromValue(int panel, int control, int* index, int value);
int GetIndexFromValue(int panel, int control, int* index, double value);
int GetIndexFromValue(int panel, int control, int* index, const std::string& value);
int GetValueFromIndex(int panel, int control, int index, int* value);
int GetValueFromIndex(int panel, int control, int index, double* value);
int GetValueFromIndex(int panel, int control, int index, std::string* value);
int GetLabelFromIndex(int panel, int control, int index, std::string* label);
int GetLabelFromIndex(int panel, int control, int index, char* buffer, std::size_t capacity);
int ReplaceListItem(int panel, int control, int index, const std::string& label, int value);
int SetCtrlIndex(int panel, int control, int index);
int GetCtrlIndex(int panel, int control, int* index);   // -1 when empty
int CheckListItem(int panel, int control, int index, int checked);
int IsListItemChecked(int panel, int control, int index, int* checked);

// Text boxes.
int ResetTextBox(int panel, int control, const std::string& text);   // text may hold '\n'
int InsertTextBoxLine(int panel, int control, int index, const std::string& text);   // index -1 appends
int ReplaceTextBoxLine(int panel, int control, int index, const std::string& text);
// Replaces line `index` (from 0), appending empty lines first until it exists (at most 100000
// lines, so that a wild index cannot grow a box without end); negative for a bad index.
int ChangeTextBoxLine(int panel, int control, int index, const std::string& text);
int DeleteTextBoxLine(int panel, int control, int index);
int GetNumTextBoxLines(int panel, int control, int* count);
int GetTextBoxLine(int panel, int control, int index, std::string* text);

// Tables (cells addressed by 1-based column and row).
int InsertTableRows(int panel, int control, int index, int count);   // index -1 appends
int DeleteTableRows(int panel, int control, int index, int count);   // count -1: to the end
int InsertTableColumns(int panel, int control, int index, int count);
int GetNumTableRows(int panel, int control, int* rows);
int GetNumTableColumns(int panel, int control, int* columns);
int SetTableCellVal(int panel, int control, int column, int row, int value);
int SetTableCellVal(int panel, int control, int column, int row, double value);
int SetTableCellVal(int panel, int control, int column, int row, const std::string& value);
int GetTableCellVal(int panel, int control, int column, int row, int* value);
int GetTableCellVal(int panel, int control, int column, int row, double* value);
int GetTableCellVal(int panel, int control, int column, int row, std::string* value);

// Trees: items with a parent, a label, an integer value, a label colour and a check mark. Item indices are
// positions in the flat list (parents before children). relation VAL_SIBLING / VAL_CHILD of relativeIndex
// (-1: top level); position VAL_FIRST / VAL_LAST among those. Returns the new item's index.
int InsertTreeItem(int panel, int control, int relation, int relativeIndex, int position,
                   const std::string& label, int value);
enum class TreeItemAttr { LabelText, LabelColor, Value, Checked, Collapsed, Dimmed };
int SetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, int value);
int SetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, const std::string& value);
int GetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, int* value);
int GetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, std::string* value);
int GetTreeItemParent(int panel, int control, int index, int* parent);   // -1 for top level
int SetActiveTreeItem(int panel, int control, int index);
int GetActiveTreeItem(int panel, int control, int* index);
// ClearListCtrl, GetNumListItems, DeleteListItem, GetValueFromIndex, GetLabelFromIndex and GetIndexFromValue
// also work on trees (deleting an item deletes its children).

// ---------------------------------------------------------------------------------------------------------
// Graphs. A plot keeps its own copy of the points; the returned handle is positive.

int PlotXY(int panel, int control, const double* x, const double* y, int count, int plotStyle = 0,
           int pointStyle = 0, int lineStyle = 0, int color = VAL_BLACK);
int PlotY(int panel, int control, const double* y, int count, int plotStyle = 0, int pointStyle = 0,
          int lineStyle = 0, int color = VAL_BLACK);
int PlotPoint(int panel, int control, double x, double y, int pointStyle, int color);
int PlotText(int panel, int control, double x, double y, const std::string& text, int color,
             int backgroundColor = VAL_TRANSPARENT);
int PlotLine(int panel, int control, double x1, double y1, double x2, double y2, int color);
int PlotRectangle(int panel, int control, double x1, double y1, double x2, double y2, int color,
                  int fillColor = VAL_TRANSPARENT);
int PlotOval(int panel, int control, double x1, double y1, double x2, double y2, int color,
             int fillColor = VAL_TRANSPARENT);
int DeleteGraphPlot(int panel, int control, int plot, int refresh = VAL_IMMEDIATE_DRAW);  // plot -1: all
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int value);
int SetPlotAttribute(int panel, int control, int plot, PlotAttr attr, const std::string& value);
int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, int* value);
int GetPlotAttribute(int panel, int control, int plot, PlotAttr attr, std::string* value);
enum class PlotKind { XY, Point, Text, Line, Rectangle, Oval };
// Read back a plot's own points (tests and the front end).
int GetPlotData(int panel, int control, int plot, std::vector<double>* x, std::vector<double>* y);
int GetPlotKind(int panel, int control, int plot, PlotKind* kind);
int GetPlotText(int panel, int control, int plot, std::string* text);
int GetGraphPlots(int panel, int control, std::vector<int>* plots);   // handles in drawing order

int SetAxisRange(int panel, int control, int xScaling, double xmin, double xmax, int yScaling, double ymin,
                 double ymax);   // scaling: VAL_MANUAL / VAL_AUTOSCALE; -1 leaves that axis unchanged
int GetAxisRange(int panel, int control, int* xScaling, double* xmin, double* xmax, int* yScaling,
                 double* ymin, double* ymax);
int SetAxisScalingMode(int panel, int control, Axis axis, int mode, double min, double max);
int GetAxisScalingMode(int panel, int control, Axis axis, int* mode, double* min, double* max);
int SetAxisName(int panel, int control, Axis axis, const std::string& name);
int GetAxisName(int panel, int control, Axis axis, std::string* name);
int SetAxisMapMode(int panel, int control, Axis axis, int mapMode);   // VAL_LINEAR / VAL_LOG
int GetAxisMapMode(int panel, int control, Axis axis, int* mapMode);
// Graph cursors (1-based). The cursor stands on a plot and a point index of it (or free at x, y).
int SetGraphCursor(int panel, int control, int cursor, double x, double y);
int GetGraphCursor(int panel, int control, int cursor, double* x, double* y);
int SetGraphCursorIndex(int panel, int control, int cursor, int plot, int pointIndex);
int GetGraphCursorIndex(int panel, int control, int cursor, int* plot, int* pointIndex);

// ---------------------------------------------------------------------------------------------------------
// Events and the event loop

// User events. QueueUserEvent posts (event, panel, control); GetUserEvent(wait) returns the next one:
// the event code, or 0 when none is queued and wait == 0. With wait != 0, scripted user actions (see
// PushUserAction) run first, one at a time, until an event is queued; then, only where a user can answer
// (UserCanAnswer), the front end waits for the user's input. Otherwise, with nothing queued and no action
// left, it returns UIE_NoEventSource at once (never hangs), with *panel = *control = 0, and the caller takes
// the answer that changes nothing.
int QueueUserEvent(int event, int panel, int control);
int GetUserEvent(int wait, int* panel, int* control);
// Runs the user-interface loop: the front end's loop where a user can answer, else the scripted actions
// until none is left or a callback quits.
int RunUserInterface();
int QuitUserInterface(int returnCode);
// Lets an interactive front end (UserCanAnswer) bring its windows in line with the model and redraw, as
// often as its own pacing allows; runs no callback. Headless it does nothing: pictures and printing draw
// from the model when they are taken.
int ProcessDrawEvents();
int ProcessSystemEvents(); // same as ProcessDrawEvents (runs no callback)

// Key modifiers and screen.
int IsShiftHeld();
int IsCtrlHeld();
void SetKeyModifiers(bool shift, bool ctrl);   // front end / tests
int GetScreenSize(int* height, int* width);   // height first
void SetScreenSize(int width, int height);     // headless default 1920 x 1080

// ---------------------------------------------------------------------------------------------------------
// Popups. Headless, a responder answers them; tests install their own and read back what was shown.

enum class PopupKind { Message, Confirm, FileSelect, MultiFileSelect, Prompt };
struct PopupRequest {
    PopupKind kind = PopupKind::Message;
    std::string title;
    std::string message;           // message / confirm text; for file popups the default file name or pattern
    std::string defaultDirectory;  // file popups
    std::string defaultFileSpec;
    std::string fileTypeList;      // file popups: the patterns offered, separated by ';' ("*.vorna; *.vor")
    std::string buttonLabel;
    bool restrictDirectory = false;
    bool restrictExtension = false;
    bool allowCancel = true;
    bool allowMakeDirectory = false;
    int selectionType = 0;         // file popups: 0 load (existing file), 1 save (new name allowed)
};
struct PopupAnswer {
    int result = 0;                       // Confirm: 1 yes, 0 no; FileSelect: 0 cancel, 1 existing, 2 new
    std::vector<std::string> paths;       // chosen file(s)
    std::string text;                     // Prompt answer
};
using PopupResponder = std::function<PopupAnswer(const PopupRequest&)>;
// Sets the responder; an empty function restores the default one (message to stderr, the non-destructive
// answer: Confirm 0, FileSelect 0).
void SetPopupResponder(PopupResponder responder);

int MessagePopup(const std::string& title, const std::string& message);
int ConfirmPopup(const std::string& title, const std::string& message);   // 1 yes, 0 no
// Returns 0 (cancel), 1 (existing file) or 2 (new file name); the chosen path is written into *path.
int FileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                    const std::string& fileTypeList, const std::string& title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    std::string* path);
// Bounded form: the path is cut to capacity - 1 characters (a path that does not fit counts as cancel).
int FileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                    const std::string& fileTypeList, const std::string& title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    char* path, std::size_t capacity);
// Returns 0 (cancel) or the number of files chosen (all paths in *paths).
int MultiFileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                         const std::string& fileTypeList, const std::string& title, int restrictDirectory,
                         int restrictExtension, int allowCancel, int allowMakeDirectory,
                         std::vector<std::string>* paths);
int PromptPopup(const std::string& title, const std::string& message, std::string* answer,
                std::size_t capacity);
constexpr int VAL_LOAD_BUTTON = 0, VAL_SAVE_BUTTON = 1, VAL_SELECT_BUTTON = 2, VAL_OK_DONE_BUTTON = 3;
constexpr int VAL_NO_FILE_SELECTED = 0, VAL_EXISTING_FILE_SELECTED = 1, VAL_NEW_FILE_SELECTED = 2;

// ---------------------------------------------------------------------------------------------------------
// The standard output window: a text sink shown by the front end, captured by tests.

void StdOutWrite(const std::string& text);   // appends (text may hold '\n')
int Cls();                                     // clears the window
std::string StdOutText();                      // the whole text
using StdOutListener = std::function<void(const std::string& appended, bool cleared)>;
void SetStdOutListener(StdOutListener listener);   // the front end follows the window
void SetStdOutEcho(bool echoToProcessStdout);      // headless runs may echo to stdout (default off)

// ---------------------------------------------------------------------------------------------------------
// Printing and pictures come from the front end: it registers handlers; without one these return
// UIE_NoFrontEnd. control -1 means the whole panel.

enum class PictureFormat { Jpeg = 1, Bmp = 2, Png = 3 };
struct FrontEndHooks {
    std::function<int(int panel, int control, const std::string& path, PictureFormat format, int quality)>
        savePicture;
    std::function<int(int panel)> printPanel;
    std::function<void()> processDrawEvents;          // called by ProcessDrawEvents, interactive only
    std::function<int()> runUserInterface;            // RunUserInterface hands the loop to the front end
    std::function<void()> quitUserInterface;
    // GetUserEvent(wait) with nothing queued: process user input until an event is queued; false when it
    // cannot (the application is closing): GetUserEvent then returns UIE_NoEventSource.
    std::function<bool()> waitForEvents;
    // Somebody can use the front end's windows. A front end that draws only into memory (Qt's offscreen
    // platform) registers with false: its pictures and printing serve, but no modal wait and no event loop
    // is handed to it, since no user could ever end them, and it is not asked to draw while the program runs.
    bool interactive = false;
};
void SetFrontEndHooks(FrontEndHooks hooks);
// A front end started only when the run first needs it: a picture, printing, or the screen's size. The
// loader is called once, at that moment, and sets the front end's hooks (and the screen size) if it can.
void SetFrontEndLoader(std::function<void()> loader);
// True when a user can answer a modal wait or a popup: an interactive front end is registered. Headless
// (no front end, or one that draws only into memory) it is false: waits end at once as UIE_NoEventSource.
bool UserCanAnswer();
int SavePanelPicture(int panel, int control, const std::string& path, PictureFormat format, int quality);
int PrintPanel(int panel);

// ---------------------------------------------------------------------------------------------------------
// Test and front-end drivers: user input.

// Sets the value as the user would and fires the control's callback (EVENT_COMMIT, eventData2 = 0); in a
// popup or a hot / validate control the commit also queues (EVENT_COMMIT, panel, control) for GetUserEvent.
// A command or picture button is committed by a click, so SimulateCommit(panel, control) on one is
// SimulateClick. Returns the callback's return or a UIE_ code.
int SimulateCommit(int panel, int control);
int SimulateCommit(int panel, int control, int value);
int SimulateCommit(int panel, int control, double value);
int SimulateCommit(int panel, int control, const std::string& value);
// Any other event of a control (right click, double click, ...), fired as user input.
int SimulateEvent(int panel, int control, int event, int eventData1 = 0);
// The user's click on a button, in the run-time's order: EVENT_LEFT_CLICK as the mouse goes down, then, unless
// the callback swallowed the click (returned non-zero), EVENT_COMMIT as it comes up. Callbacks written for
// either event act. Returns the last callback's return or a UIE_ code.
int SimulateClick(int panel, int control);
// An event of a panel itself (the user closes its window: EVENT_CLOSE), fired to the panel callback.
// Returns the callback's return, 0 when the panel has none, or UIE_InvalidPanel.
int SimulatePanelEvent(int panel, int event, int eventData1 = 0);

// The user closes a panel's window (its title-bar close, or Esc in a popup). A panel with a panel callback
// gets EVENT_CLOSE and the callback decides; a popup without one is closed as its own button closes it
// (DismissControl, clicked); a panel with a "Cancel" button while a modal wait runs (an editor) is
// cancelled with it (or stays while it is dimmed); any other panel is hidden, and when that leaves no panel on the screen the
// nothing-shown handler runs (the program shows its main panel again). The program never ends here. Returns
// the callback's return, 0, or UIE_InvalidPanel.
int UserClosesPanel(int panel);
// Whether Esc in the panel's window is its title-bar close: in a popup, and in an editor that a modal wait
// keeps open with its own "Cancel" button. Elsewhere (result panels, the main panel) Esc closes nothing.
bool EscapeClosesPanel(int panel);
// The button that closes a popup without a panel callback when the user closes its window: the usable
// command button labelled "Cancel", else "Close", else "Quit" or "Exit", else the popup's only command
// button (an "OK" that merely confirms). 0 when there is none: the popup then stays.
int DismissControl(int panel);
void SetNothingShownHandler(std::function<void()> handler);

// While a calculation runs the user may operate only the controls marked OperableWhileBusy and those of an
// installed popup: other input is dropped (UIE_NotOperable), never kept for later, and the front end shows
// those controls dimmed. A commit of a hot control is queued for GetUserEvent while busy, so that the running
// calculation can find a stop between its steps.
void SetUserInputBusy(bool busy);
bool UserInputBusy();
// Whether the user can operate the control now, as user input would find it (0 or a UIE_ code).
int UserCanOperate(int panel, int control);

// User input that a numeric control cannot take: text that is not a number, or a number outside the
// control's range. Nothing is stored or clamped: a "Value not accepted" message names the control, what was
// typed and the range, and UIE_ValueNotAccepted is returned. SimulateCommit with a value out of range of a
// numeric control comes here too.
int RefuseUserValue(int panel, int control, const std::string& typed);
// 0 when the user's number fits the numeric control (inside its range; whole for an int control), else
// RefuseUserValue's message and result.
int AcceptUserNumber(int panel, int control, double value);
// A check of the program's own for a number the user types into a numeric control, made after its range:
// the reason the value cannot be taken (a quantity that must lie above 0, say, where a minimum cannot say
// so), or nothing. AcceptUserNumber refuses the value with that reason. An empty check removes it.
using UserNumberCheck = std::function<std::optional<std::string>(double)>;
void SetUserNumberCheck(int panel, int control, UserNumberCheck check);

// Scripted user actions: GetUserEvent(wait = 1) and RunUserInterface consume them one at a time while
// nothing is queued, as if the user acted while the loop waited. An action may commit controls (which runs
// their callbacks and may queue events).
void PushUserAction(std::function<void()> action);
std::size_t PendingUserActions();

// Back to an empty model (all panels discarded, queues emptied, responder/hooks/screen reset). Tests.
void ResetUserInterface();
