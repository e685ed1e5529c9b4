// Internal state of the user-interface model, shared by ui.cpp, ui_graph.cpp and ui_state.cpp.
// Not for use outside src/platform.
#pragma once

#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_panelfile.h"

namespace uimodel {

using Value = std::variant<int, double, std::string>;

struct ListItem {
    std::string label;
    Value value;
    bool checked = false;
};

struct TreeItem {
    std::string label;
    int value = 0;
    int parent = -1;   // index of the parent item, -1 at the top level
    int labelColor = VAL_BLACK;
    bool checked = false, collapsed = false, dimmed = false;
};

struct Plot {
    int handle = 0;
    PlotKind kind = PlotKind::XY;
    std::vector<double> x, y;
    std::string text;
    std::map<int, Value> attrs;
};

struct AxisState {
    int scaling = VAL_AUTOSCALE;
    double min = 0.0, max = 10.0;
    std::string name;
    int mapMode = VAL_LINEAR;
};

struct Cursor {
    double x = 0.0, y = 0.0;
    int plot = -1, index = -1;
};

struct Control {
    int id = 0;
    std::string name;
    CtrlKind kind = CtrlKind::Numeric;
    DataType type = DataType::Double;
    Value value = 0.0;
    Value defaultValue = 0.0;
    std::map<int, Value> attrs;
    CtrlCallback callback = nullptr;
    void* callbackData = nullptr;
    std::string callbackName;
    // rings and lists
    std::vector<ListItem> items;
    int index = -1;
    // text boxes
    std::vector<std::string> lines;
    // trees
    std::vector<TreeItem> tree;
    int activeTree = -1;
    // tables: cells[row][column]
    int columns = 0;
    std::vector<std::vector<Value>> cells;
    // graphs
    std::vector<Plot> plots;
    int nextPlot = 1;
    AxisState axes[3];
    std::vector<Cursor> cursors = std::vector<Cursor>(2);
};

// A panel of a panel file. Its controls are read from the file's text when a loaded panel first needs
// them, unless the whole file had to be read at once (a file other than the one the program was built
// from, which must be checked whole).
struct PanelRecord {
    panelfile::Panel panel;                     // its panel line; its controls once read
    bool parsed = false;
    std::shared_ptr<const std::string> text;    // the file, while the controls are still to be read
    std::size_t begin = 0, end = 0;             // the panel's lines in it, its panel line first
    int firstLine = 0;                          // the number of its panel line
    std::string path;
};

struct PanelFileCache {
    std::string path;
    long long stamp = -1;
    std::vector<std::shared_ptr<PanelRecord>> panels;
};

struct Panel {
    int handle = 0;
    int resource = 0;
    int parent = 0;
    std::map<int, Value> attrs;
    std::vector<Control> controls;
    std::size_t lastFound = 0;   // where FindControl found a control last: its next search starts there
    bool visible = false;
    bool popup = false;
    PanelCallback callback = nullptr;
    void* callbackData = nullptr;
    // Until the controls are built: what they are built from, and what is to be done to them once
    // they are (in the order it was asked for).
    std::shared_ptr<PanelRecord> unbuilt;
    struct PendingAction {
        std::string key;
        std::function<void()> action;
    };
    std::vector<PendingAction> whenBuilt;
};

struct UserEvent {
    int event = 0, panel = 0, control = 0;
};

struct Model {
    std::map<int, Panel> panels;
    std::map<std::pair<int, int>, UserNumberCheck> numberChecks;   // by (panel, control)
    int nextHandle = 1;
    std::vector<int> popups;   // installed popups, topmost last
    int active = 0;
    int activations = 0;   // SetActivePanel calls so far: the front end raises the panel at each
    std::deque<int> activated;   // the panels of the latest SetActivePanel calls, oldest first
    std::deque<UserEvent> events;
    std::deque<std::function<void()>> actions;
    int waitDepth = 0;
    int runDepth = 0;
    bool quitRequested = false;
    int quitCode = 0;
    bool busy = false;                       // a calculation runs: see SetUserInputBusy
    std::function<void()> nothingShown;      // see SetNothingShownHandler
    bool shift = false, ctrl = false;
    int screenWidth = 1920, screenHeight = 1080;
    PopupResponder responder;
    FrontEndHooks hooks;
    std::function<void()> frontEndLoader;    // see SetFrontEndLoader
    std::string stdoutText;
    StdOutListener stdoutListener;
    bool stdoutEcho = false;
    std::string panelFilePath;
    std::string panelFileError;
    // the panel file read, cached by path and modification time
    PanelFileCache panelFile;
    std::map<std::string, CtrlCallback> extraCallbacks;
    std::map<std::string, PanelCallback> extraPanelCallbacks;
};

Model& M();
// The panel, its controls perhaps not built yet: for what concerns the panel itself.
Panel* FindPanel(int panel);
// The panel with its controls built.
Panel* BuiltPanel(int panel);
Control* FindControl(int panel, int control, int* error);
// Stores a value into a control as code would (no callback). Returns 0 or a UIE_ code.
int StoreValue(Control& c, const Value& v);
// Reads a control's value. Returns 0 or a UIE_ code.
int ReadValue(const Control& c, Value* v);
bool IsListKind(CtrlKind k);
// The colours and fonts every new control starts with.
void SetDefaultLook(Control& c);

}  // namespace uimodel
