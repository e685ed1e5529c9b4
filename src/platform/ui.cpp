// The user-interface model: panels and controls, values and attributes, lists, text boxes, tables, trees,
// events, popups and the standard output window. Graphs are in ui_graph.cpp, panel states in ui_state.cpp.
#include "platform/ui.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/numbertext.h"
#include "platform/ui_internal.h"
#include "platform/util.h"

namespace uimodel {

// The model is made at the first call, so code that runs before main can already use it. The
// reference stays the same for the whole run: ResetUserInterface assigns a fresh Model into it
// rather than making another, so a reference kept across a call still names the current state.
Model& M() {
    // Never destroyed: the process's end frees it at once, where taking its panels apart control by
    // control cost as much as building them.
    static Model& model = *new Model;
    return model;
}

// Looks up the handle without building the panel's controls, which is enough for titles,
// visibility and callbacks; code that touches p->controls goes through BuiltPanel or FindControl.
// The pointer is good only while the panel exists, so it is looked up again after a callback that
// may have discarded it.
Panel* FindPanel(int panel) {
    auto it = M().panels.find(panel);
    return it == M().panels.end() ? nullptr : &it->second;
}

// Reaching a control goes through BuiltPanel, so the first lookup on a freshly loaded panel builds
// its controls and runs the actions that waited for them. error may be null; otherwise it gets 0
// or the reason for the null result. The pointer leads into the panel's own list and ends with it.
Control* FindControl(int panel, int control, int* error) {
    Panel* p = BuiltPanel(panel);
    if (!p) {
        if (error) *error = UIE_InvalidPanel;
        return nullptr;
    }
    // Callers come back to the control they just used or go on to the next: the search starts where
    // the last one ended and goes round.
    const std::size_t n = p->controls.size();
    // A remembered place past the end of the list falls back to 0. With 5 controls and lastFound 3
    // the loop tries 3, 4, 0, 1, 2, each once; a panel without controls skips the loop and reports
    // UIE_InvalidControl.
    std::size_t i = p->lastFound < n ? p->lastFound : 0;
    for (std::size_t k = 0; k < n; ++k, i = i + 1 == n ? 0 : i + 1)
        if (p->controls[i].id == control) {
            p->lastFound = i;
            if (error) *error = 0;
            return &p->controls[i];
        }
    if (error) *error = UIE_InvalidControl;
    return nullptr;
}

// The kinds whose value is a selected entry (items and index) and not c.value. Trees are not among
// them: they keep their entries in c.tree with activeTree, so callers that serve both test for
// Tree as well.
bool IsListKind(CtrlKind k) { return k == CtrlKind::Ring || k == CtrlKind::ListBox; }

void SetDefaultLook(Control& c) {
    auto set = [&c](CtrlAttr a, Value v) { c.attrs.insert_or_assign(static_cast<int>(a), std::move(v)); };
    set(CtrlAttr::TextColor, VAL_BLACK);
    set(CtrlAttr::LabelColor, VAL_BLACK);
    set(CtrlAttr::BackColor, VAL_WHITE);
    set(CtrlAttr::LabelPointSize, 13);
    set(CtrlAttr::TextPointSize, 13);
    set(CtrlAttr::LabelFont, std::string("NIDialog"));
    set(CtrlAttr::TextFont, std::string("NIDialog"));
}

namespace {

// Reads a numeric attribute whichever way it was stored: a real number is rounded to the nearest
// whole one, halves away from zero (2.5 gives 3). A missing attribute, or one holding a text,
// gives the fallback.
int AttrInt(const std::map<int, Value>& attrs, int key, int fallback) {
    auto it = attrs.find(key);
    if (it == attrs.end()) return fallback;
    if (auto i = std::get_if<int>(&it->second)) return *i;
    if (auto d = std::get_if<double>(&it->second)) return static_cast<int>(std::lround(*d));
    return fallback;
}

// On false *out is left as it was, so a caller must look at the result before it uses the number,
// as StoreValue does with hasLo and hasHi.
bool AttrDouble(const std::map<int, Value>& attrs, int key, double* out) {
    auto it = attrs.find(key);
    if (it == attrs.end()) return false;
    if (auto i = std::get_if<int>(&it->second)) { *out = *i; return true; }
    if (auto d = std::get_if<double>(&it->second)) { *out = *d; return true; }
    return false;
}

// Index 2 of a Value is the text. Two numbers compare by value across the kinds, so the int 3
// equals the double 3.0, while the text "3" equals no number. The comparison is exact, without a
// tolerance.
bool ValuesEqual(const Value& a, const Value& b) {
    if (a.index() == 2 || b.index() == 2) return a.index() == b.index() && std::get<2>(a) == std::get<2>(b);
    double x = a.index() == 0 ? std::get<0>(a) : std::get<1>(a);
    double y = b.index() == 0 ? std::get<0>(b) : std::get<1>(b);
    return x == y;
}

// Brings a value to a data type; false when the kinds do not mix (text against number).
bool Convert(const Value& v, DataType type, Value* out) {
    // On false *out keeps what it had. Callers turn false into an error code of their own, such as
    // UIE_WrongDataType in StoreValue and GetTyped.
    switch (type) {
    case DataType::Int:
        if (auto i = std::get_if<int>(&v)) { *out = *i; return true; }
        if (auto d = std::get_if<double>(&v)) {
            // An infinite or NaN value has no whole number, and a cast of a double outside the
            // range of int is undefined, so both are refused before the cast.
            if (!std::isfinite(*d)) return false;
            double r = std::round(*d);
            // The range is tested after rounding, on the number that will be cast: 2147483647.4
            // rounds to 2147483647 and is taken, 2147483647.5 rounds to 2147483648 and is refused.
            if (r > 2147483647.0 || r < -2147483648.0) return false;
            *out = static_cast<int>(r);
            return true;
        }
        return false;
    case DataType::Double:
        if (auto i = std::get_if<int>(&v)) { *out = static_cast<double>(*i); return true; }
        if (auto d = std::get_if<double>(&v)) { *out = *d; return true; }
        return false;
    // A number is not written out as a text here, nor is a text read as a number above: mixing the
    // two is left to the caller.
    case DataType::String:
        if (auto s = std::get_if<std::string>(&v)) { *out = *s; return true; }
        return false;
    }
    return false;
}

// A control's longest entry counts characters, as the entry field on the screen counts them, and a
// text is never cut inside one.
std::string CutText(const std::string& s, int maxLength) {
    // A limit of 0 or less means no limit. A text has no more characters than bytes, so one of at
    // most maxLength bytes needs no counting. A longer one may still fit: "5µm" is 4 bytes in
    // UTF-8 but 3 characters, and FirstCharacters returns it whole for a limit of 3.
    if (maxLength > 0 && s.size() > static_cast<std::size_t>(maxLength))
        return std::string(FirstCharacters(s, static_cast<std::size_t>(maxLength)));
    return s;
}

// The capacity includes the closing null: "hello" into a buffer of 4 gives "hel". The count is in
// bytes, unlike that of CutText. A null buffer or a capacity of 0 is left alone, since there is no
// room even for the null.
void CopyBounded(const std::string& s, char* buffer, std::size_t capacity) {
    if (!buffer || capacity == 0) return;
    std::size_t n = std::min(s.size(), capacity - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
}

// The result has one line more than the text has '\n', so it is never empty: "" gives one empty
// line and "a\n" gives "a" and "". StoreValue relies on this when it takes add[0]. Each '\r' is
// dropped, wherever it stands.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : text) {
        if (ch == '\n') {
            out.push_back(cur);
            cur.clear();
        } else if (ch != '\r') {
            cur += ch;
        }
    }
    out.push_back(cur);
    return out;
}

}  // namespace

// The one road by which a value enters a control, whether from the program (SetValue), the panel
// file (BuildControl), the user (CommitWith) or a changed limit (SetAttr). What it does depends on
// where the kind keeps its value: a list or tree selects the entry with that value, a text box
// appends, the others convert and limit it. It runs no callback. Graphs and tables have no single
// value and are refused.
int StoreValue(Control& c, const Value& v) {
    if (c.kind == CtrlKind::Graph || c.kind == CtrlKind::Table) return UIE_WrongDataType;
    if (IsListKind(c.kind)) {
        // A list takes the value as a choice among its entries. With duplicates the first match is
        // selected; without a match the selection stays as it was.
        for (std::size_t i = 0; i < c.items.size(); ++i)
            if (ValuesEqual(c.items[i].value, v)) {
                c.index = static_cast<int>(i);
                return 0;
            }
        return UIE_ValueNotFound;
    }
    if (c.kind == CtrlKind::Tree) {
        // Tree items carry whole numbers, so the value has to be an int as it comes: a double is
        // refused, even 2.0, because nothing is converted here.
        auto i = std::get_if<int>(&v);
        if (!i) return UIE_WrongDataType;
        for (std::size_t k = 0; k < c.tree.size(); ++k)
            if (c.tree[k].value == *i) {
                c.activeTree = static_cast<int>(k);
                return 0;
            }
        return UIE_ValueNotFound;
    }
    if (c.kind == CtrlKind::TextBox) {
        auto s = std::get_if<std::string>(&v);
        if (!s) return UIE_WrongDataType;
        // Appends, as the run-time does: the text continues the last line; '\n' starts new lines.
        std::vector<std::string> add = SplitLines(*s);
        // The first piece needs a line to continue, and an empty box has none. For example, "c\nd"
        // added to the line "ab" gives the two lines "abc" and "d".
        if (c.lines.empty()) c.lines.emplace_back();
        c.lines.back() += add[0];
        for (std::size_t k = 1; k < add.size(); ++k) c.lines.push_back(add[k]);
        // Appending an empty text to an empty box would leave the one empty line made above; it is
        // taken away again so that the box still counts 0 lines.
        if (c.lines.size() == 1 && c.lines[0].empty()) c.lines.clear();
        return 0;
    }
    Value converted;
    if (!Convert(v, c.type, &converted)) return UIE_WrongDataType;
    // Numbers from the program or the panel file are brought to the nearest limit without a
    // report. A number the user types has already passed AcceptUserNumber, which refuses what lies
    // outside.
    if (c.kind == CtrlKind::Numeric && c.type != DataType::String) {
        double lo, hi;
        bool hasLo = AttrDouble(c.attrs, static_cast<int>(CtrlAttr::MinValue), &lo);
        bool hasHi = AttrDouble(c.attrs, static_cast<int>(CtrlAttr::MaxValue), &hi);
        if (c.type == DataType::Int) {
            int x = std::get<int>(converted);
            // Limits are kept as real numbers, so for a whole-number control they are rounded
            // inwards: a maximum of 9.5 gives 9 and a minimum of 0.5 gives 1. Rounding the other
            // way would leave the value outside its range. The minimum is applied last, so it wins
            // where the two cross.
            if (hasHi && x > hi) x = static_cast<int>(std::floor(hi));
            if (hasLo && x < lo) x = static_cast<int>(std::ceil(lo));
            converted = x;
        } else {
            double x = std::get<double>(converted);
            if (hasHi && x > hi) x = hi;
            if (hasLo && x < lo) x = lo;
            converted = x;
        }
    }
    // A text is cut after the conversion, once it is known to be one. A control without
    // MaxEntryLength reads 0 here, which CutText takes as no limit.
    if (auto s = std::get_if<std::string>(&converted))
        converted = CutText(*s, AttrInt(c.attrs, static_cast<int>(CtrlAttr::MaxEntryLength), 0));
    c.value = converted;
    return 0;
}

// The counterpart of StoreValue: it reads from the place where the kind keeps its value. A list or
// tree with nothing selected gives UIE_IndexOutOfRange and leaves *v alone, so callers must not
// use *v after an error.
int ReadValue(const Control& c, Value* v) {
    if (c.kind == CtrlKind::Graph || c.kind == CtrlKind::Table) return UIE_WrongDataType;
    if (IsListKind(c.kind)) {
        if (c.index < 0 || c.index >= static_cast<int>(c.items.size())) return UIE_IndexOutOfRange;
        *v = c.items[c.index].value;
        return 0;
    }
    if (c.kind == CtrlKind::Tree) {
        if (c.activeTree < 0 || c.activeTree >= static_cast<int>(c.tree.size())) return UIE_IndexOutOfRange;
        *v = c.tree[c.activeTree].value;
        return 0;
    }
    if (c.kind == CtrlKind::TextBox) {
        std::string all;
        for (std::size_t k = 0; k < c.lines.size(); ++k) {
            // The break goes between lines and not after the last, so "a" and "b" read as "a\nb",
            // and SplitLines turns that back into the same two lines.
            if (k) all += '\n';
            all += c.lines[k];
        }
        *v = all;
        return 0;
    }
    *v = c.value;
    return 0;
}

}  // namespace uimodel

using namespace uimodel;

// ---------------------------------------------------------------------------------------------------------
// Colours, kinds

int MakeColor(int red, int green, int blue) {
    // Packs the parts as 0xRRGGBB. Each part is clamped to 0 to 255 first, since a larger one
    // would spill into its neighbour's bits: MakeColor(300, 128, 0) is 0xFF8000, the same as for
    // 255.
    auto clamp = [](int x) { return std::clamp(x, 0, 255); };
    return (clamp(red) << 16) | (clamp(green) << 8) | clamp(blue);
}

// The number a program reads as CtrlAttr::CtrlStyle. The switch has no default case, so a compiler
// that checks enumerations can point at a kind added without a number here; 0 is returned for a
// value outside the list.
int CtrlStyleOf(CtrlKind kind) {
    switch (kind) {
    case CtrlKind::Numeric: return 100;
    case CtrlKind::String: return 150;
    case CtrlKind::TextMessage: return 160;
    case CtrlKind::TextBox: return 170;
    case CtrlKind::CommandButton: return 200;
    case CtrlKind::PictureButton: return 204;
    case CtrlKind::ToggleButton: return 224;
    case CtrlKind::CheckBox: return 231;
    case CtrlKind::BinarySwitch: return 240;
    case CtrlKind::Led: return 280;
    case CtrlKind::Ring: return 300;
    case CtrlKind::ListBox: return 340;
    case CtrlKind::Graph: return 440;
    case CtrlKind::Tree: return 512;
    case CtrlKind::Table: return 600;
    case CtrlKind::Decoration: return 700;
    case CtrlKind::Picture: return 710;
    case CtrlKind::Timer: return 720;
    case CtrlKind::Canvas: return 730;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The panel file

void SetPanelFilePath(const std::string& path) { M().panelFilePath = path; }

// A path set with SetPanelFilePath wins; without one the file is looked for in the project
// directory. LoadPanel comes here when it is given an empty file name.
std::string GetPanelFilePath() {
    if (!M().panelFilePath.empty()) return M().panelFilePath;
    return MakePathname(GetProjectDir(), "vorna.panels");
}

// The text of the latest fault in loading or building a panel. LoadPanel clears it when it
// succeeds, so it is read after a failure and before the next load.
std::string GetPanelFileError() { return M().panelFileError; }

void RegisterCallbackName(const std::string& name, CtrlCallback function) {
    // A name registered here is found before the same name in the generated table, and a null
    // function takes the registration away. The name is looked up when a control is built, so it
    // has to be registered before anything reaches the panel's controls; a control already built
    // keeps the function it found.
    if (function) M().extraCallbacks[name] = function;
    else M().extraCallbacks.erase(name);
}

void RegisterPanelCallbackName(const std::string& name, PanelCallback function) {
    // As for controls, but the name is looked up in LoadPanel itself: registering it after the
    // panel was loaded has no effect on that panel.
    if (function) M().extraPanelCallbacks[name] = function;
    else M().extraPanelCallbacks.erase(name);
}

namespace {

// Parses the whole file straight from the stream, past the cache and without leaving controls for
// later. ValidatePanelFile needs this: it has to meet each fault in the file, not just those in
// the panel lines.
bool ReadPanelFile(const std::string& path, panelfile::File* file, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open the panel file " + path;
        return false;
    }
    return panelfile::Parse(in, path, file, error);
}

// Feeds the lines of text[begin, end) to the parser, the first with number firstLine.
bool ParseLines(const std::string& text, std::size_t begin, std::size_t end, int firstLine,
                panelfile::Parser& parser, std::string* error) {
    std::string line;
    int lineNo = firstLine;
    // The counting starts at firstLine, so a message names the line of the file even when a single
    // panel's lines are parsed long after the rest. A break at the very end makes no extra line:
    // "a\nb\n" gives two.
    for (std::size_t at = begin; at < end; ++lineNo) {
        const std::size_t nl = text.find('\n', at);
        const std::size_t stop = nl == std::string::npos || nl > end ? end : nl;
        line.assign(text, at, stop - at);
        // A file with \r\n line ends reads like one with \n: the '\r' left before the break is
        // taken off.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.Line(line, lineNo, error)) return false;
        at = stop + 1;
    }
    return true;
}

// Does the line text[at, end) begin with the word "panel"?
bool IsPanelLine(const std::string& text, std::size_t at, std::size_t end) {
    while (at < end && (IsSpaceOrTab(text[at]) || text[at] == '\r')) ++at;
    if (end - at < 5 || text.compare(at, 5, "panel") != 0) return false;
    at += 5;
    // The word has to end here, so "panel 3" and "panel\"x\"" begin a panel while "panels" does
    // not.
    return at == end || IsSpaceOrTab(text[at]) || text[at] == '\r' || text[at] == '"';
}

// Reads a panel file into its panel records. The file the program was built from (the same
// fingerprint) was checked whole by the build: only its panel lines are read now, and a panel's other
// lines when the panel is first built. Any other file is read and checked whole, so that a fault
// anywhere in it is reported at once.
bool ReadPanelRecords(const std::string& path, std::vector<std::shared_ptr<PanelRecord>>* records,
                      std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot open the panel file " + path;
        return false;
    }
    // The text is shared by the records that still need their part of it: each holds it until its
    // controls are read (ReadControls), and the last one to let go frees it.
    auto text = std::make_shared<std::string>();
    {
        // Read whole, into room for the size the file has now (more if it grows meanwhile).
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        text->resize(ec ? 0 : static_cast<std::size_t>(size));
        in.read(text->data(), static_cast<std::streamsize>(text->size()));
        // Keeps just what was read, should the file be shorter than its size said. A short read
        // also ends the stream, so the loop below does not start; after a full read the stream is
        // still good, and the loop takes whatever lies beyond that size.
        text->resize(static_cast<std::size_t>(in.gcount()));
        char buffer[65536];
        while (in && (in.read(buffer, sizeof buffer) || in.gcount() > 0)) text->append(buffer, in.gcount());
        // Reaching the end of the file also makes the stream fail, so only bad() tells a real read
        // error from a normal end.
        if (in.bad()) {
            *error = path + ": read error";
            return false;
        }
    }
    records->clear();
    panelfile::File file;
    panelfile::Parser parser(path, &file);
    // Decides how much is parsed now. A matching fingerprint means that the content is what the
    // build checked, so reading the panel lines is enough; any difference leads to the full parse,
    // whose records are marked parsed and keep no text.
    if (panelfile::Fingerprint(*text) != PanelFileFingerprint()) {
        if (!ParseLines(*text, 0, text->size(), 1, parser, error)) return false;
        for (auto& p : file.panels) {
            auto r = std::make_shared<PanelRecord>();
            r->panel = std::move(p);
            r->parsed = true;
            r->path = path;
            records->push_back(std::move(r));
        }
        return true;
    }
    int lineNo = 0;
    std::string line;
    // The one parser sees the panel lines and nothing between them, so file.panels gets the panel
    // headers in the order of the records made here. The lines are still counted one by one, since
    // each record must know the number of its first line.
    for (std::size_t at = 0; at < text->size();) {
        const std::size_t nl = text->find('\n', at);
        const std::size_t end = nl == std::string::npos ? text->size() : nl;
        ++lineNo;
        if (IsPanelLine(*text, at, end)) {
            if (!ParseLines(*text, at, end, lineNo, parser, error)) return false;
            // A record's part of the text runs from its own panel line to the next one. With panel
            // lines at 0 and 400 in a text of 900 bytes the parts are [0, 400) and [400, 900); the
            // last end is set after the loop.
            if (!records->empty()) records->back()->end = at;
            auto r = std::make_shared<PanelRecord>();
            r->text = text;
            r->begin = at;
            r->firstLine = lineNo;
            r->path = path;
            records->push_back(std::move(r));
        }
        at = end + 1;
    }
    if (!records->empty()) records->back()->end = text->size();
    // Record k belongs to panel k because each panel line added one of both. The headers are moved
    // out only now, since the parser goes on working in file.panels until the last panel line is
    // read.
    for (std::size_t k = 0; k < records->size(); ++k) (*records)[k]->panel = std::move(file.panels[k]);
    return true;
}

// Reads the controls of a panel whose lines were left for later.
bool ReadControls(PanelRecord& r, std::string* error) {
    // Nothing is left to do for a record of a fully read file, or for one that an earlier panel of
    // the same record has already had read: panels loaded twice from one resource share the
    // record.
    if (r.parsed) return true;
    panelfile::File file;
    panelfile::Parser parser(r.path, &file);
    if (!r.text || !ParseLines(*r.text, r.begin, r.end, r.firstLine, parser, error)) {
        // The parser words its own faults; this message stands in where it gave none, as when the
        // record holds no text.
        if (error->empty()) *error = r.path + ": the panel file is gone";
        return false;
    }
    // The part begins with the panel line, so the parse gives the whole panel again. Only its
    // controls are taken; the header stays the one read with the file.
    if (!file.panels.empty()) r.panel.controls = std::move(file.panels.front().controls);
    // The record counts as read only after a parse without a fault, and lets go of the shared text
    // at the same time. After a failure it keeps both its state and its text.
    r.parsed = true;
    r.text.reset();
    return true;
}

// The panel file's records, cached by path and modification time.
const std::vector<std::shared_ptr<PanelRecord>>* CachedPanelFile(const std::string& path, std::string* error) {
    // The result points into the model's cache and lasts until the cache is filled anew. A failed
    // read returns null and leaves the old records in place. Panels waiting to be built hold their
    // records themselves, so replacing the cache takes nothing from them.
    PanelFileCache& cache = M().panelFile;
    std::error_code ec;
    auto stamp = std::filesystem::last_write_time(path, ec);
    // A file whose time cannot be read gets the mark -2, which the next test refuses to match, so
    // such a file is read again at each load.
    long long s = ec ? -2 : static_cast<long long>(stamp.time_since_epoch().count());
    if (cache.path == path && cache.stamp == s && s != -2) return &cache.panels;
    std::vector<std::shared_ptr<PanelRecord>> records;
    if (!ReadPanelRecords(path, &records, error)) return nullptr;
    cache.panels = std::move(records);
    cache.path = path;
    cache.stamp = s;
    return &cache.panels;
}

// Functions registered by the program come first, then the generated table; null when neither has
// the name, which BuildControl and LoadPanel report as a fault of the panel file.
CtrlCallback LookUpCallback(const std::string& name) {
    auto it = M().extraCallbacks.find(name);
    if (it != M().extraCallbacks.end()) return it->second;
    // The generated table by name: a panel file binds a callback to most of its fifteen hundred
    // controls, and a search through the table for each cost more than the rest of building them.
    static const std::unordered_map<std::string_view, CtrlCallback> byName = [] {
        // Built once, at the first lookup that gets this far. The keys are views of the names in
        // the table and not copies, so the table has to stay in place as long as the program runs.
        std::unordered_map<std::string_view, CtrlCallback> m;
        std::size_t n = 0;
        const CallbackBinding* table = PanelCallbackTable(&n);
        m.reserve(n);
        for (std::size_t i = 0; i < n; ++i) m.emplace(table[i].name, table[i].function);   // the first of a name
        return m;
    }();
    auto found = byName.find(name);
    return found == byName.end() ? nullptr : found->second;
}

// The same order as for controls: registered names before the generated table, where the first
// entry of a name counts. The table is searched directly, since this runs just once for a panel.
PanelCallback LookUpPanelCallback(const std::string& name) {
    auto it = M().extraPanelCallbacks.find(name);
    if (it != M().extraPanelCallbacks.end()) return it->second;
    std::size_t n = 0;
    const PanelCallbackBinding* table = PanelPanelCallbackTable(&n);
    for (std::size_t i = 0; i < n; ++i)
        if (name == table[i].name) return table[i].function;
    return nullptr;
}

CtrlKind KindFromName(const std::string& k) {
    static const std::pair<const char*, CtrlKind> kinds[] = {
        {"numeric", CtrlKind::Numeric},       {"string", CtrlKind::String},
        {"textmsg", CtrlKind::TextMessage},   {"textbox", CtrlKind::TextBox},
        {"button", CtrlKind::CommandButton},  {"picbutton", CtrlKind::PictureButton},
        {"toggle", CtrlKind::ToggleButton},   {"checkbox", CtrlKind::CheckBox},
        {"switch", CtrlKind::BinarySwitch},   {"led", CtrlKind::Led},
        {"ring", CtrlKind::Ring},             {"list", CtrlKind::ListBox},
        {"graph", CtrlKind::Graph},           {"tree", CtrlKind::Tree},
        {"table", CtrlKind::Table},           {"deco", CtrlKind::Decoration},
        {"picture", CtrlKind::Picture},       {"timer", CtrlKind::Timer},
        {"canvas", CtrlKind::Canvas}};
    // The words are those of the panel file, matched exactly and with case. An unknown word
    // becomes a Decoration, which BuildControl makes an indicator unless the file gives it another
    // mode.
    for (const auto& [name, kind] : kinds)
        if (k == name) return kind;
    return CtrlKind::Decoration;
}

// Numbers are rounded for a whole-number control: "2.5" gives 3. std::stod throws on a text that
// does not begin with a number, so the text has to be checked before it comes here.
Value ParseValue(const std::string& text, DataType type) {
    switch (type) {
    case DataType::Int: return static_cast<int>(std::lround(std::stod(text)));
    case DataType::Double: return std::stod(text);
    case DataType::String: return text;
    }
    return 0;
}

// Shared by LoadPanel and BuildControl, so that a missing function is reported in the same words
// whether it is noticed at loading or at building.
std::string UnknownCallback(const panelfile::Control& pc, const std::string& fileName) {
    return fileName + " line " + std::to_string(pc.line) + ": callback \"" + pc.callback +
           "\" is not a function of the program";
}

// Builds a control from its panel-file record. Returns false (with *error naming the line) for a callback
// name that the program does not have.
bool BuildControl(const panelfile::Control& pc, const std::string& fileName, Control* out, std::string* error) {
    // The control is put together in a local and moved to *out at the end, so a failure leaves
    // *out as it was. The order matters inside: attributes come before the default value, because
    // StoreValue reads the limits from them.
    Control c;
    c.id = pc.id;
    c.name = pc.name;
    c.kind = KindFromName(pc.kind);
    // Only "int" and "string" are looked for; anything else, an absent type included, makes a real
    // number.
    c.type = pc.dataType == "int" ? DataType::Int : pc.dataType == "string" ? DataType::String : DataType::Double;
    auto A = [&](CtrlAttr a) { return static_cast<int>(a); };
    c.attrs[A(CtrlAttr::LabelText)] = pc.label;
    c.attrs[A(CtrlAttr::Visible)] = pc.visible;
    c.attrs[A(CtrlAttr::Dimmed)] = pc.dimmed;
    // A control that just shows something starts as an indicator, the others as hot. A mode word
    // in the file overrides this, whatever the kind; a word that is none of the four leaves the
    // kind's own mode.
    int mode = CTRL_MODE_HOT;
    if (c.kind == CtrlKind::TextMessage || c.kind == CtrlKind::Decoration || c.kind == CtrlKind::Picture ||
        c.kind == CtrlKind::Led || c.kind == CtrlKind::Timer)
        mode = CTRL_MODE_INDICATOR;
    if (pc.mode == "normal") mode = CTRL_MODE_NORMAL;
    else if (pc.mode == "hot") mode = CTRL_MODE_HOT;
    else if (pc.mode == "validate") mode = CTRL_MODE_VALIDATE;
    else if (pc.mode == "indicator") mode = CTRL_MODE_INDICATOR;
    c.attrs[A(CtrlAttr::CtrlMode)] = mode;
    // A negative position and a size of 0 or less mean that the file gave none. The attribute then
    // stays unset, and GetAttr answers 0 for it.
    if (pc.top >= 0) c.attrs[A(CtrlAttr::Top)] = pc.top;
    if (pc.left >= 0) c.attrs[A(CtrlAttr::Left)] = pc.left;
    if (pc.width > 0) c.attrs[A(CtrlAttr::Width)] = pc.width;
    if (pc.height > 0) c.attrs[A(CtrlAttr::Height)] = pc.height;
    if (pc.hasMin) c.attrs[A(CtrlAttr::MinValue)] = std::stod(pc.minValue);
    if (pc.hasMax) c.attrs[A(CtrlAttr::MaxValue)] = std::stod(pc.maxValue);
    if (pc.hasInc) c.attrs[A(CtrlAttr::Increment)] = std::stod(pc.increment);
    if (pc.maxLength > 0) c.attrs[A(CtrlAttr::MaxEntryLength)] = pc.maxLength;
    if (pc.precision >= 0) c.attrs[A(CtrlAttr::Precision)] = pc.precision;
    if (!pc.format.empty()) {
        // A format word that is none of the four named here shows as floating-point.
        int f = pc.format == "scientific" ? FMT_SCIENTIFIC : pc.format == "engineering" ? FMT_ENGINEERING
              : pc.format == "decimal" ? FMT_DECIMAL : pc.format == "hex" ? FMT_HEX : FMT_FLOATING;
        c.attrs[A(CtrlAttr::Format)] = f;
    } else if (pc.precision >= 0 && c.type == DataType::Double) {
        // A real number given a precision and no format shows in floating-point notation, as the
        // run-time's numerics do: the precision is the number of its decimals.
        c.attrs[A(CtrlAttr::Format)] = FMT_FLOATING;
    }
    if (!pc.unit.empty()) c.attrs[A(CtrlAttr::Unit)] = pc.unit;
    c.axes[0].name = pc.xTitle;
    c.axes[1].name = pc.yTitle;
    c.axes[0].mapMode = pc.xLog ? VAL_LOG : VAL_LINEAR;
    c.axes[1].mapMode = pc.yLog ? VAL_LOG : VAL_LINEAR;
    SetDefaultLook(c);
    // The value starts as the zero or the empty text of its type, so that it holds the kind of
    // Value that c.type promises even when the file gives no default.
    c.value = c.type == DataType::Int ? Value(0) : c.type == DataType::String ? Value(std::string()) : Value(0.0);
    for (const auto& item : pc.items) {
        // A tree keeps its entries in c.tree with whole-number values, whatever the control's
        // type; the other kinds keep them in c.items with values of that type, which is what
        // StoreValue compares with.
        if (c.kind == CtrlKind::Tree) {
            TreeItem t;
            t.label = item.label;
            t.value = static_cast<int>(std::lround(std::stod(item.value)));
            c.tree.push_back(t);
        } else {
            c.items.push_back({item.label, ParseValue(item.value, c.type), false});
        }
    }
    // The first entry is selected to begin with, as InsertItem does for the first one inserted. A
    // default value read below may move the selection.
    if (!c.items.empty()) c.index = 0;
    if (!c.tree.empty()) c.activeTree = 0;
    if (pc.hasDefault) {
        Value d = ParseValue(pc.defaultValue, c.type);
        // The default of a text box replaces its lines. The other kinds go through StoreValue, so
        // a list selects the entry with that value and a number outside the limits is brought to
        // the nearest one.
        if (c.kind == CtrlKind::TextBox) c.lines = SplitLines(std::get<std::string>(d));
        else StoreValue(c, d);
    }
    // Taken after the default was stored, so DefaultCtrl later gives back the limited or cut value
    // and not the text as written in the file.
    c.defaultValue = c.value;
    // A name without a function is a fault, while a control that names none is fine. The name is
    // kept beside the function until InstallCtrlCallback replaces both.
    if (!pc.callback.empty()) {
        c.callback = LookUpCallback(pc.callback);
        c.callbackName = pc.callback;
        if (!c.callback) {
            *error = UnknownCallback(pc, fileName);
            return false;
        }
    }
    *out = std::move(c);
    return true;
}

}  // namespace

// Checks a whole panel file without loading anything: each control is built aside and dropped, so
// a fault that LoadPanel would leave to the first use shows here. It stops at the first fault.
// message may be null; it is emptied when the file is good.
int ValidatePanelFile(const std::string& path, std::string* message) {
    panelfile::File f;
    std::string error;
    if (!ReadPanelFile(path, &f, &error)) {
        if (message) *message = error;
        return UIE_PanelFileError;
    }
    for (const auto& p : f.panels) {
        if (!p.callback.empty() && !LookUpPanelCallback(p.callback)) {
            if (message)
                *message = path + " line " + std::to_string(p.line) + ": panel callback \"" + p.callback +
                           "\" is not a function of the program";
            return UIE_PanelFileError;
        }
        for (const auto& pc : p.controls) {
            Control c;
            if (!BuildControl(pc, path, &c, &error)) {
                if (message) *message = error;
                return UIE_PanelFileError;
            }
        }
    }
    if (message) message->clear();
    return 0;
}

// Returns the handle of the new panel or an error code. It reads the header from the cached
// record, sets the panel's attributes and finds its callback; the controls wait for BuiltPanel.
// Parent 0 makes a top-level panel. The handle is drawn at the end, so a failed load uses none and
// leaves the list of panels unchanged.
int LoadPanel(int parentPanel, const std::string& panelFile, int resourceNumber) {
    Model& m = M();
    if (parentPanel != 0 && !FindPanel(parentPanel)) return UIE_InvalidPanel;
    std::string path = panelFile.empty() ? GetPanelFilePath() : panelFile;
    std::string error;
    const std::vector<std::shared_ptr<PanelRecord>>* records = CachedPanelFile(path, &error);
    if (!records) {
        m.panelFileError = error;
        std::cerr << error << "\n";
        return UIE_PanelFileError;
    }
    std::shared_ptr<PanelRecord> record;
    // The search does not stop at the first match, so the last panel with the number counts. The
    // shared pointer is copied: the record outlives a cache that is filled from another file
    // before the panel is built.
    for (const auto& r : *records)
        if (r->panel.resource == resourceNumber) record = r;
    if (!record) {
        m.panelFileError = path + ": no panel with resource number " + std::to_string(resourceNumber);
        return UIE_ResourceNotFound;
    }
    const panelfile::Panel* source = &record->panel;
    Panel panel;
    panel.resource = resourceNumber;
    panel.parent = parentPanel;
    auto A = [](PanelAttr a) { return static_cast<int>(a); };
    panel.attrs[A(PanelAttr::Title)] = source->title;
    panel.attrs[A(PanelAttr::Width)] = source->width;
    panel.attrs[A(PanelAttr::Height)] = source->height;
    panel.attrs[A(PanelAttr::Top)] = VAL_AUTO_CENTER;
    panel.attrs[A(PanelAttr::Left)] = VAL_AUTO_CENTER;
    panel.attrs[A(PanelAttr::Dimmed)] = 0;
    panel.attrs[A(PanelAttr::BackColor)] = VAL_LT_GRAY;
    panel.attrs[A(PanelAttr::TitleBarVisible)] = 1;
    // A panel that names a callback the program does not have is refused here, before it gets a
    // handle. A panel that names none is loaded without one.
    if (!source->callback.empty()) {
        panel.callback = LookUpPanelCallback(source->callback);
        panel.attrs[A(PanelAttr::CallbackName)] = source->callback;
        if (!panel.callback) {
            m.panelFileError = path + " line " + std::to_string(source->line) + ": panel callback \"" +
                               source->callback + "\" is not a function of the program";
            std::cerr << m.panelFileError << "\n";
            return UIE_PanelFileError;
        }
    }
    // A file read whole is not the one the program was built from: the callbacks its controls name
    // are checked now, so that a panel that could not be built is never loaded.
    if (record->parsed)
        for (const auto& pc : source->controls)
            if (!pc.callback.empty() && !LookUpCallback(pc.callback)) {
                m.panelFileError = UnknownCallback(pc, path);
                std::cerr << m.panelFileError << "\n";
                return UIE_PanelFileError;
            }
    // The controls are built when something first reaches them: most panels of a run are never shown
    // nor read, and building them all cost more than the rest of a short script's run.
    panel.unbuilt = std::move(record);
    panel.handle = m.nextHandle++;
    // A message left by an earlier failure would otherwise be taken for one about this load.
    m.panelFileError.clear();
    int handle = panel.handle;
    m.panels.emplace(handle, std::move(panel));
    return handle;
}

// The gate to a panel's controls: the first call after LoadPanel builds them, later calls return
// at once. The work goes in a fixed order: build aside, put in place, mark as built, then run the
// actions that waited. Null means that there is no such panel.
Panel* uimodel::BuiltPanel(int panel) {
    Panel* p = FindPanel(panel);
    if (!p || !p->unbuilt) return p;
    // Built aside and put in place whole: a build that fails for want of memory leaves the panel to
    // be built at the next reach.
    std::vector<Control> controls;
    std::string error;
    // A fault in the file does not stop the panel from counting as built: it keeps the controls
    // made before the fault, and the message goes to panelFileError and the error stream. Trying
    // again would meet the same fault at each reach.
    if (ReadControls(*p->unbuilt, &error)) {
        const PanelRecord& record = *p->unbuilt;
        controls.reserve(record.panel.controls.size());
        for (const auto& pc : record.panel.controls) {
            Control c;
            if (!BuildControl(pc, record.path, &c, &error)) break;
            controls.push_back(std::move(c));
        }
    }
    // The actions are taken out, and the panel is marked as built, before the first of them runs.
    // An action reaches controls through this same function, and with unbuilt still set it would
    // start the building again.
    std::vector<Panel::PendingAction> actions = std::move(p->whenBuilt);
    p->whenBuilt.clear();
    p->controls = std::move(controls);
    p->unbuilt.reset();
    if (!error.empty()) {
        M().panelFileError = error;
        std::cerr << error << "\n";
    }
    // What was asked of the controls before they were there, in the order it was asked.
    for (auto& a : actions) a.action();
    // Looked up afresh, because an action may have discarded the panel; p must not be used after
    // the loop.
    return FindPanel(panel);
}

namespace {

// Runs the action at once when the controls are there, else keeps it for BuiltPanel. It lets a
// caller prepare a panel without forcing the build. An empty action is ignored.
int AddWhenBuilt(int panel, std::function<void()> action, const std::string& key) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (!action) return 0;
    if (!p->unbuilt) {
        action();
        return 0;
    }
    // A later action replaces a waiting one with the same key and goes to the end of the queue: A
    // with key "k", then B without a key, then C with "k" leaves B, C. Actions without a key are
    // all kept.
    if (!key.empty())
        std::erase_if(p->whenBuilt, [&](const Panel::PendingAction& a) { return a.key == key; });
    p->whenBuilt.push_back({key, std::move(action)});
    return 0;
}

}  // namespace

int WhenControlsBuilt(int panel, std::function<void()> action, const std::string& key) {
    return AddWhenBuilt(panel, std::move(action), key);
}

// Answers without building anything, unlike ControlExists. It is false for an unknown handle too.
bool ControlsBuilt(int panel) {
    const Panel* p = FindPanel(panel);
    return p && !p->unbuilt;
}

int DuplicatePanel(int destParent, int panel, const std::string& newTitle, int top, int left) {
    Model& m = M();
    // The source is built first, since a copy of a panel still waiting would have no controls of
    // its own to copy. The copy takes over the values, attributes and callbacks as they are now.
    Panel* p = BuiltPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (destParent != 0 && !FindPanel(destParent)) return UIE_InvalidPanel;
    Panel copy = *p;
    // The copy starts hidden and is no popup, even if the source is one: a set popup flag without
    // an entry in m.popups would make InstallPopup do nothing for it. Child panels stay with the
    // source.
    copy.parent = destParent;
    copy.visible = false;
    copy.popup = false;
    copy.handle = m.nextHandle++;
    copy.attrs[static_cast<int>(PanelAttr::Title)] = newTitle;
    copy.attrs[static_cast<int>(PanelAttr::Top)] = top;
    copy.attrs[static_cast<int>(PanelAttr::Left)] = left;
    int handle = copy.handle;
    m.panels.emplace(handle, std::move(copy));
    return handle;
}

// The handles come back as a copy, the topmost popup last, so the caller may remove popups while
// walking through them.
std::vector<int> InstalledPopups() { return M().popups; }

int DiscardPanel(int panel) {
    Model& m = M();
    if (!FindPanel(panel)) return UIE_InvalidPanel;
    // Child panels go with their parent.
    std::vector<int> children;
    // The children are listed first and discarded afterwards: each call takes panels out of the
    // map, which must not happen while a loop is walking through it. Their own children go in the
    // same way.
    for (const auto& [h, p] : m.panels)
        if (p.parent == panel) children.push_back(h);
    for (int h : children) DiscardPanel(h);
    m.panels.erase(panel);
    // The handle is also taken out of the popups and the active panel, since Operable and
    // RemovePopup go by the last entry of that list.
    m.popups.erase(std::remove(m.popups.begin(), m.popups.end(), panel), m.popups.end());
    if (m.active == panel) m.active = 0;
    return 0;
}

// Shows the panel and makes it the active one, but does not count this as an activation request;
// only SetActivePanel does.
int DisplayPanel(int panel) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    p->visible = true;
    M().active = panel;
    return 0;
}

// Hiding the active panel leaves no panel active; hiding another one does not change which is
// active.
int HidePanel(int panel) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    p->visible = false;
    if (M().active == panel) M().active = 0;
    return 0;
}

// The front end looks at least at every redraw; a callback makes a few panels active at most.
constexpr std::size_t kActivationsKept = 16;

// Besides setting the active panel it numbers the request and remembers its panel. A front end
// compares ActivationRequests with the number it saw last and fetches each missed one with
// ActivatedPanel, so two requests within one callback are not merged into one.
int SetActivePanel(int panel) {
    if (!FindPanel(panel)) return UIE_InvalidPanel;
    Model& m = M();
    m.active = panel;
    ++m.activations;
    m.activated.push_back(panel);
    while (m.activated.size() > kActivationsKept) m.activated.pop_front();
    return 0;
}

int GetActivePanel() { return M().active; }
int ActivationRequests() { return M().activations; }

// Requests are numbered from 1, and the queue holds the latest of them. After 20 requests with 16
// kept, first is 20 - 16 + 1 = 5: request 5 is entry 0 and request 20 is entry 15. A number too
// old or not yet given returns 0.
int ActivatedPanel(int request) {
    const Model& m = M();
    const int first = m.activations - static_cast<int>(m.activated.size()) + 1;
    if (request < first || request > m.activations) return 0;
    return m.activated[static_cast<std::size_t>(request - first)];
}

// The last entry of M().popups is the topmost popup, the one Operable lets the user reach.
// Installing a panel that is already a popup changes nothing, so it stands in the list once and
// keeps its place.
int InstallPopup(int panel) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (p->popup) return 0;
    p->popup = true;
    p->visible = true;
    M().popups.push_back(panel);
    M().active = panel;
    return 0;
}

// Handle 0 stands for the topmost popup. A popup below the top can be removed as well; the topmost
// one of the rest becomes active then.
int RemovePopup(int panel) {
    Model& m = M();
    if (panel == 0) {
        if (m.popups.empty()) return UIE_NotAPopup;
        panel = m.popups.back();
    }
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (!p->popup) return UIE_NotAPopup;
    p->popup = false;
    p->visible = false;
    m.popups.erase(std::remove(m.popups.begin(), m.popups.end(), panel), m.popups.end());
    // Events of the removed popup that nobody read are dropped: a later modal loop must not see them.
    std::erase_if(m.events, [panel](const UserEvent& e) { return e.panel == panel && e.event < EVENT_USER; });
    // The popup underneath takes over. With none left no panel is active, and the program has to
    // name one itself if it wants one.
    m.active = m.popups.empty() ? 0 : m.popups.back();
    return 0;
}

// Attributes that are texts or are settled when the panel is made are refused. Visible goes
// through DisplayPanel and HidePanel so that the active panel follows, and a size must be at least
// 1. The rest are kept without a check.
int SetPanelAttribute(int panel, PanelAttr attr, int value) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    switch (attr) {
    case PanelAttr::Title:
    case PanelAttr::ResourceNumber:
    case PanelAttr::IsPopup:
    case PanelAttr::Parent:
    case PanelAttr::CallbackName:
        return UIE_InvalidAttribute;
    case PanelAttr::Visible:
        return value ? DisplayPanel(panel) : HidePanel(panel);
    case PanelAttr::Width:
    case PanelAttr::Height:
        if (value <= 0) return UIE_InvalidAttribute;
        break;
    default:
        break;
    }
    p->attrs[static_cast<int>(attr)] = value;
    return 0;
}

// The title is the only text of a panel that can be changed; the callback name can be read but not
// set.
int SetPanelAttribute(int panel, PanelAttr attr, const std::string& value) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (attr != PanelAttr::Title) return UIE_InvalidAttribute;
    p->attrs[static_cast<int>(attr)] = value;
    return 0;
}

// Visible, IsPopup, Parent and ResourceNumber come from the panel's own fields, not from its
// attributes, so they cannot disagree with what the other functions did. A number that was never
// set reads as 0.
int GetPanelAttribute(int panel, PanelAttr attr, int* value) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (!value) return UIE_Failure;
    switch (attr) {
    case PanelAttr::Visible: *value = p->visible ? 1 : 0; return 0;
    case PanelAttr::ResourceNumber: *value = p->resource; return 0;
    case PanelAttr::IsPopup: *value = p->popup ? 1 : 0; return 0;
    case PanelAttr::Parent: *value = p->parent; return 0;
    case PanelAttr::Title:
    case PanelAttr::CallbackName: return UIE_InvalidAttribute;
    default: break;
    }
    *value = AttrInt(p->attrs, static_cast<int>(attr), 0);
    return 0;
}

// A panel without a callback name gives an empty text and no error, so an empty result means that
// the file named none.
int GetPanelAttribute(int panel, PanelAttr attr, std::string* value) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (!value) return UIE_Failure;
    if (attr != PanelAttr::Title && attr != PanelAttr::CallbackName) return UIE_InvalidAttribute;
    auto it = p->attrs.find(static_cast<int>(attr));
    *value = it != p->attrs.end() && it->second.index() == 2 ? std::get<std::string>(it->second) : "";
    return 0;
}

int GetPanelAttribute(int panel, PanelAttr attr, char* buffer, std::size_t capacity) {
    std::string s;
    int r = GetPanelAttribute(panel, attr, &s);
    if (r == 0) CopyBounded(s, buffer, capacity);
    return r;
}

// Replaces whatever callback the panel file bound. A null callback leaves the panel without one,
// and UserClosesPanel then closes it without asking.
int InstallPanelCallback(int panel, PanelCallback callback, void* callbackData) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    p->callback = callback;
    p->callbackData = callbackData;
    return 0;
}

int GetPanelCallback(int panel, PanelCallback* callback, void** callbackData) {
    const Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    if (callback) *callback = p->callback;
    if (callbackData) *callbackData = p->callbackData;
    return 0;
}

// Gives the top-level panel with the lowest handle. Handles are drawn in rising order, so together
// with GetNextPanel this walks the top-level panels in the order in which they were made.
int GetFirstPanel() {
    for (const auto& [h, p] : M().panels)
        if (p.parent == 0) return h;
    return 0;
}

int GetNextPanel(int panel) {
    const auto& panels = M().panels;
    // The search starts after the handle whether or not that panel still exists, so a walk goes on
    // correctly when the panel it stands on has been discarded.
    for (auto it = panels.upper_bound(panel); it != panels.end(); ++it)
        if (it->second.parent == 0) return it->first;
    return 0;
}

// The result is an id, 0 for a panel without controls, or an error code, so a caller has to tell
// the three apart. It builds the panel's controls if they are still waiting.
int GetFirstCtrl(int panel) {
    Panel* p = BuiltPanel(panel);
    if (!p) return UIE_InvalidPanel;
    return p->controls.empty() ? 0 : p->controls.front().id;
}

// Follows the order of the panel file. The last control gives 0, which ends a walk, while a
// control that is not on the panel gives an error code.
int GetNextCtrl(int panel, int control) {
    Panel* p = BuiltPanel(panel);
    if (!p) return UIE_InvalidPanel;
    for (std::size_t i = 0; i < p->controls.size(); ++i)
        if (p->controls[i].id == control) return i + 1 < p->controls.size() ? p->controls[i + 1].id : 0;
    return UIE_InvalidControl;
}

// The ids are copied, so the caller may run callbacks while it walks through them, even ones that
// discard the panel. An unknown panel gives an empty list.
std::vector<int> GetPanelControls(int panel) {
    std::vector<int> ids;
    if (Panel* p = BuiltPanel(panel))
        for (const auto& c : p->controls) ids.push_back(c.id);
    return ids;
}

bool PanelExists(int panel) { return FindPanel(panel) != nullptr; }
bool ControlExists(int panel, int control) { return FindControl(panel, control, nullptr) != nullptr; }

// An unknown control is answered with Decoration as well, so this cannot serve as a test of
// existence; ControlExists does that.
CtrlKind GetCtrlKind(int panel, int control) {
    Control* c = FindControl(panel, control, nullptr);
    return c ? c->kind : CtrlKind::Decoration;
}

// ---------------------------------------------------------------------------------------------------------
// Values

namespace {

// The program's way to set a value. It works on dimmed, hidden and indicator controls too and
// tells nobody: no callback runs and no event is queued. CommitWith is the way for what a user
// enters.
int SetValue(int panel, int control, const Value& v) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    return StoreValue(*c, v);
}

// T and want must name the same type, since std::get<T> takes the converted value. *out is written
// only on success. Numbers are converted on the way: a value of 2.6 read as an int gives 3, while
// a text read as a number is UIE_WrongDataType.
template <typename T>
int GetTyped(int panel, int control, T* out, DataType want) {
    int err = 0;
    const Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    if (!out) return UIE_Failure;
    Value v;
    if ((err = ReadValue(*c, &v)) != 0) return err;
    Value conv;
    if (!Convert(v, want, &conv)) return UIE_WrongDataType;
    *out = std::get<T>(conv);
    return 0;
}

}  // namespace

int SetCtrlVal(int panel, int control, int value) { return SetValue(panel, control, value); }
int SetCtrlVal(int panel, int control, double value) { return SetValue(panel, control, value); }
int SetCtrlVal(int panel, int control, const std::string& value) { return SetValue(panel, control, value); }
int GetCtrlVal(int panel, int control, int* value) { return GetTyped(panel, control, value, DataType::Int); }
int GetCtrlVal(int panel, int control, double* value) {
    return GetTyped(panel, control, value, DataType::Double);
}
int GetCtrlVal(int panel, int control, std::string* value) {
    return GetTyped(panel, control, value, DataType::String);
}
int GetCtrlVal(int panel, int control, char* buffer, std::size_t capacity) {
    std::string s;
    int r = GetCtrlVal(panel, control, &s);
    if (r == 0) CopyBounded(s, buffer, capacity);
    return r;
}

// Puts back the value remembered when the control was built, already within its limits. A text box
// keeps its text in lines and is emptied instead. No callback runs.
int DefaultCtrl(int panel, int control) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    if (c->kind == CtrlKind::TextBox) {
        c->lines.clear();
        return 0;
    }
    c->value = c->defaultValue;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Control attributes

namespace {

// The three public overloads meet here with the value as a Value, whose index tells what the
// caller passed: 0 an int, 1 a double, 2 a text. Attributes that need a check or live outside
// c->attrs have a case of their own; the rest are stored as they come.
int SetAttr(int panel, int control, CtrlAttr attr, const Value& v) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    int key = static_cast<int>(attr);
    // Axis 0 is x and axis 1 is y, as BuildControl fills them and GetAttr reads them.
    auto axisOf = [](CtrlAttr a) {
        return (a == CtrlAttr::XName || a == CtrlAttr::XMapMode) ? 0 : 1;
    };
    switch (attr) {
    case CtrlAttr::CtrlStyle:
    case CtrlAttr::NumPlots:
    case CtrlAttr::FirstPlot:
    case CtrlAttr::CallbackData:
        return UIE_InvalidAttribute;
    case CtrlAttr::LabelText:
    case CtrlAttr::LabelFont:
    case CtrlAttr::TextFont:
    case CtrlAttr::Unit:
        if (v.index() != 2) return UIE_InvalidAttribute;
        c->attrs[key] = v;
        return 0;
    case CtrlAttr::XName:
    case CtrlAttr::YName:
        if (v.index() != 2) return UIE_InvalidAttribute;
        if (c->kind != CtrlKind::Graph) return UIE_NotAGraph;
        c->axes[axisOf(attr)].name = std::get<std::string>(v);
        return 0;
    case CtrlAttr::XMapMode:
    case CtrlAttr::YMapMode:
        if (v.index() != 0) return UIE_InvalidAttribute;
        if (c->kind != CtrlKind::Graph) return UIE_NotAGraph;
        c->axes[axisOf(attr)].mapMode = std::get<int>(v);
        return 0;
    case CtrlAttr::DataTypeAttr: {
        if (v.index() != 0) return UIE_InvalidAttribute;
        int t = std::get<int>(v);
        if (t < 1 || t > 3) return UIE_InvalidAttribute;
        DataType nt = static_cast<DataType>(t);
        if (nt == c->type) return 0;
        // The entries are tried first and changed in a second pass below, so an entry that does
        // not convert leaves the control as it was and not half changed.
        for (auto& item : c->items) {
            Value conv;
            if (!Convert(item.value, nt, &conv)) return UIE_WrongDataType;
        }
        Value conv;
        // The control's own value does not stand in the way: if it cannot be converted, such as a
        // text when numbers are wanted, it becomes the zero or the empty text of the new type.
        if (!Convert(c->value, nt, &conv))
            conv = nt == DataType::String ? Value(std::string()) : nt == DataType::Int ? Value(0) : Value(0.0);
        for (auto& item : c->items) {
            Value ci;
            Convert(item.value, nt, &ci);
            item.value = ci;
        }
        c->type = nt;
        c->value = conv;
        return 0;
    }
    case CtrlAttr::MaxEntryLength:
        if (v.index() != 0 || std::get<int>(v) < 0) return UIE_InvalidAttribute;
        c->attrs[key] = v;
        // A text already in the control is cut to the new limit at once; a limit of 0 removes the
        // limit and leaves the text alone.
        if (auto s = std::get_if<std::string>(&c->value)) c->value = CutText(*s, std::get<int>(v));
        return 0;
    case CtrlAttr::MinValue:
    case CtrlAttr::MaxValue:
    case CtrlAttr::Increment: {
        if (v.index() == 2) return UIE_InvalidAttribute;
        // Limits and increments are kept as real numbers even when an int was passed, which is
        // what AttrDouble and the rounding in StoreValue work with.
        c->attrs[key] = v.index() == 0 ? static_cast<double>(std::get<int>(v)) : std::get<double>(v);
        // Storing the value again brings it within the changed limits: a value of 50 becomes 20
        // when the maximum is set to 20. A copy is passed, because StoreValue writes to c->value
        // while it still works from its argument.
        if (c->kind == CtrlKind::Numeric && attr != CtrlAttr::Increment) StoreValue(*c, Value(c->value));
        return 0;
    }
    default:
        // A text may not replace a number that is already there, since readers such as AttrInt
        // would then silently fall back. An attribute not set before takes whatever comes first.
        if (v.index() == 2 && c->attrs.count(key) && c->attrs[key].index() != 2) return UIE_InvalidAttribute;
        c->attrs[key] = v;
        return 0;
    }
}

// The counterpart of SetAttr. The style, the type, the plots and the axes are read from the
// control itself, so they match its present state; the other attributes come from c->attrs.
int GetAttr(int panel, int control, CtrlAttr attr, Value* out) {
    int err = 0;
    const Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    int key = static_cast<int>(attr);
    switch (attr) {
    case CtrlAttr::CtrlStyle: *out = CtrlStyleOf(c->kind); return 0;
    case CtrlAttr::DataTypeAttr: *out = static_cast<int>(c->type); return 0;
    case CtrlAttr::NumPlots:
        if (c->kind != CtrlKind::Graph) return UIE_NotAGraph;
        *out = static_cast<int>(c->plots.size());
        return 0;
    case CtrlAttr::FirstPlot:
        if (c->kind != CtrlKind::Graph) return UIE_NotAGraph;
        *out = c->plots.empty() ? 0 : c->plots.front().handle;
        return 0;
    case CtrlAttr::XName:
    case CtrlAttr::YName:
        if (c->kind != CtrlKind::Graph) return UIE_NotAGraph;
        *out = c->axes[attr == CtrlAttr::XName ? 0 : 1].name;
        return 0;
    case CtrlAttr::XMapMode:
    case CtrlAttr::YMapMode:
        if (c->kind != CtrlKind::Graph) return UIE_NotAGraph;
        *out = c->axes[attr == CtrlAttr::XMapMode ? 0 : 1].mapMode;
        return 0;
    default: break;
    }
    auto it = c->attrs.find(key);
    if (it == c->attrs.end()) {
        // An attribute nobody has set still gives an answer, and it has to be of the right kind:
        // the text overload of GetCtrlAttribute refuses a number, and the number overloads refuse
        // a text.
        bool textual = attr == CtrlAttr::LabelText || attr == CtrlAttr::LabelFont || attr == CtrlAttr::TextFont ||
                       attr == CtrlAttr::Unit;
        // A graph shows its axis labels until the program hides them; a field is written on white until
        // the program colours it.
        const bool shownByDefault = attr == CtrlAttr::XLabelVisible || attr == CtrlAttr::YLabelVisible;
        *out = textual                             ? Value(std::string())
               : attr == CtrlAttr::TextBgColor ? Value(VAL_WHITE)
                                                   : Value(shownByDefault ? 1 : 0);
        return 0;
    }
    *out = it->second;
    return 0;
}

}  // namespace

int SetCtrlAttribute(int panel, int control, CtrlAttr attr, int value) {
    return SetAttr(panel, control, attr, value);
}
int SetCtrlAttribute(int panel, int control, CtrlAttr attr, double value) {
    return SetAttr(panel, control, attr, value);
}
int SetCtrlAttribute(int panel, int control, CtrlAttr attr, const std::string& value) {
    return SetAttr(panel, control, attr, value);
}

// A real number is rounded to an int on the way out, while a text attribute gives
// UIE_InvalidAttribute. *value is left alone on each error.
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, int* value) {
    Value v;
    int r = GetAttr(panel, control, attr, &v);
    if (r) return r;
    if (!value) return UIE_Failure;
    Value conv;
    if (!Convert(v, DataType::Int, &conv)) return UIE_InvalidAttribute;
    *value = std::get<int>(conv);
    return 0;
}
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, double* value) {
    Value v;
    int r = GetAttr(panel, control, attr, &v);
    if (r) return r;
    if (!value) return UIE_Failure;
    Value conv;
    if (!Convert(v, DataType::Double, &conv)) return UIE_InvalidAttribute;
    *value = std::get<double>(conv);
    return 0;
}
// Numbers are not written out as text here: asking for a numeric attribute as a string is an
// error.
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, std::string* value) {
    Value v;
    int r = GetAttr(panel, control, attr, &v);
    if (r) return r;
    if (!value) return UIE_Failure;
    if (v.index() != 2) return UIE_InvalidAttribute;
    *value = std::get<std::string>(v);
    return 0;
}
int GetCtrlAttribute(int panel, int control, CtrlAttr attr, char* buffer, std::size_t capacity) {
    std::string s;
    int r = GetCtrlAttribute(panel, control, attr, &s);
    if (r == 0) CopyBounded(s, buffer, capacity);
    return r;
}

// Replaces the function the panel file bound, so the name from the file is dropped as no longer
// true. FindControl has built the controls by then, which means that a later build cannot
// overwrite what is installed here.
int InstallCtrlCallback(int panel, int control, CtrlCallback callback, void* callbackData) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    c->callback = callback;
    c->callbackData = callbackData;
    c->callbackName.clear();
    return 0;
}

int GetCtrlCallback(int panel, int control, CtrlCallback* callback, void** callbackData) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    if (callback) *callback = c->callback;
    if (callbackData) *callbackData = c->callbackData;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Rings, lists and (through the same calls) trees

namespace {

// The entry check of the list functions: the control has to be a ring, a list box or a tree. err
// is written without a test on a wrong kind, so it must not be null.
Control* ListControl(int panel, int control, int* err) {
    Control* c = FindControl(panel, control, err);
    if (!c) return nullptr;
    if (!IsListKind(c->kind) && c->kind != CtrlKind::Tree) {
        *err = UIE_NotAList;
        return nullptr;
    }
    return c;
}

int ItemCount(const Control& c) {
    return static_cast<int>(c.kind == CtrlKind::Tree ? c.tree.size() : c.items.size());
}

// Serves lists and trees alike. For a tree the result is the index of the new item, as
// InsertTreeItem returns it; for a list it is 0. The value has to convert to the control's type,
// so a text cannot enter a list of numbers.
int InsertItem(int panel, int control, int index, const std::string& label, const Value& value) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (c->kind == CtrlKind::Tree) {
        auto i = std::get_if<int>(&value);
        if (!i) return UIE_WrongDataType;
        // A plain insertion into a tree adds a top-level item.
        return InsertTreeItem(panel, control, VAL_SIBLING, -1, VAL_LAST, label, *i);
    }
    Value conv;
    if (!Convert(value, c->type, &conv)) return UIE_WrongDataType;
    int n = static_cast<int>(c->items.size());
    // An index of -1 appends, and so does n itself: the valid places run from 0 to n, one more
    // than there are entries.
    if (index == -1) index = n;
    if (index < 0 || index > n) return UIE_IndexOutOfRange;
    c->items.insert(c->items.begin() + index, ListItem{label, conv, false});
    // The selection stays on the entry it was on, not on its number: with entry 1 of three
    // selected, an insertion at 1 makes it 2. The first entry put into a list with nothing
    // selected becomes the selected one.
    if (c->index < 0) c->index = 0;
    else if (index <= c->index && n > 0) ++c->index;
    return 0;
}

// Removes tree items [the items whose flag is set] and renumbers parents and the active item.
void RemoveTreeItems(Control& c, const std::vector<bool>& remove) {
    // Maps old places to new ones, with -1 for removed items. Removing 1 and 2 of five items gives
    // 0, -1, -1, 1, 2, so a kept child whose parent was 3 gets parent 1. An item kept while its
    // parent goes would move to the top level, so DeleteListItem flags the descendants too.
    std::vector<int> newIndex(c.tree.size(), -1);
    int k = 0;
    for (std::size_t i = 0; i < c.tree.size(); ++i)
        if (!remove[i]) newIndex[i] = k++;
    std::vector<TreeItem> kept;
    for (std::size_t i = 0; i < c.tree.size(); ++i)
        if (!remove[i]) {
            TreeItem t = c.tree[i];
            t.parent = t.parent >= 0 ? newIndex[t.parent] : -1;
            kept.push_back(t);
        }
    c.tree = std::move(kept);
    // A removed active item hands over to the first item, or to -1 when the tree is empty;
    // otherwise activeTree follows its item to the new place.
    if (c.activeTree >= 0) {
        int a = c.activeTree < static_cast<int>(newIndex.size()) ? newIndex[c.activeTree] : -1;
        c.activeTree = a >= 0 ? a : (c.tree.empty() ? -1 : 0);
    }
}

// Climbs the parent links until the top level (-1). An item does not count as its own descendant.
bool IsDescendant(const Control& c, int item, int ancestor) {
    for (int p = c.tree[item].parent; p >= 0; p = c.tree[p].parent)
        if (p == ancestor) return true;
    return false;
}

// Index just after the subtree of item.
int SubtreeEnd(const Control& c, int item) {
    // Relies on the order that InsertTreeItem keeps: an item's descendants stand directly after
    // it, without a gap. For A, its child B, B's child C and then D at the top, the subtree of A
    // ends at 3.
    int e = item + 1;
    while (e < static_cast<int>(c.tree.size()) && IsDescendant(c, e, item)) ++e;
    return e;
}

}  // namespace

// Both stores are emptied, whichever the kind uses, and -1 marks that nothing is selected, so
// ReadValue gives an error until an entry is added.
int ClearListCtrl(int panel, int control) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    c->items.clear();
    c->tree.clear();
    c->index = -1;
    c->activeTree = -1;
    return 0;
}

int InsertListItem(int panel, int control, int index, const std::string& label, int value) {
    return InsertItem(panel, control, index, label, value);
}
int InsertListItem(int panel, int control, int index, const std::string& label, double value) {
    return InsertItem(panel, control, index, label, value);
}
int InsertListItem(int panel, int control, int index, const std::string& label, const std::string& value) {
    return InsertItem(panel, control, index, label, value);
}

int DeleteListItem(int panel, int control, int index, int count) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    int n = ItemCount(*c);
    if (index < 0 || index >= n) return UIE_IndexOutOfRange;
    // A negative count, or one that reaches past the end, means everything from index on.
    if (count < 0 || index + count > n) count = n - index;
    if (c->kind == CtrlKind::Tree) {
        std::vector<bool> remove(c->tree.size(), false);
        for (int i = index; i < index + count; ++i) remove[i] = true;
        // The items below a removed one go with it. An item already flagged needs no further
        // search, which is why the inner loop stops on the flag.
        for (std::size_t i = 0; i < c->tree.size(); ++i)
            for (int j = index; j < index + count && !remove[i]; ++j)
                if (IsDescendant(*c, static_cast<int>(i), j)) remove[i] = true;
        RemoveTreeItems(*c, remove);
        return 0;
    }
    c->items.erase(c->items.begin() + index, c->items.begin() + index + count);
    // The selection follows its entry. With six entries and two deleted at 1, a selected 4 becomes
    // 2. If the selected entry itself goes, the one that moved into its place is selected, or the
    // last one when there is none.
    if (c->items.empty()) c->index = -1;
    else if (c->index >= index + count) c->index -= count;
    else if (c->index >= index) c->index = std::min(index, static_cast<int>(c->items.size()) - 1);
    return 0;
}

int GetNumListItems(int panel, int control, int* count) {
    int err = 0;
    const Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    if (!IsListKind(c->kind) && c->kind != CtrlKind::Tree) return UIE_NotAList;
    if (!count) return UIE_Failure;
    *count = ItemCount(*c);
    return 0;
}

namespace {
// Finds the first entry with an equal value. Numbers match across int and double, as ValuesEqual
// compares them. Without a match *index becomes -1 and the result is UIE_ValueNotFound, so a
// caller may test either.
int IndexFromValue(int panel, int control, int* index, const Value& v) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!index) return UIE_Failure;
    if (c->kind == CtrlKind::Tree) {
        for (std::size_t i = 0; i < c->tree.size(); ++i)
            if (ValuesEqual(Value(c->tree[i].value), v)) { *index = static_cast<int>(i); return 0; }
    } else {
        for (std::size_t i = 0; i < c->items.size(); ++i)
            if (ValuesEqual(c->items[i].value, v)) { *index = static_cast<int>(i); return 0; }
    }
    *index = -1;
    return UIE_ValueNotFound;
}

// Reads an entry's value without selecting it. A tree item gives its whole number, which a caller
// may also ask for as a double; a text asked for as a number is UIE_WrongDataType.
template <typename T>
int ValueFromIndex(int panel, int control, int index, T* out, DataType want) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!out) return UIE_Failure;
    if (index < 0 || index >= ItemCount(*c)) return UIE_IndexOutOfRange;
    Value v = c->kind == CtrlKind::Tree ? Value(c->tree[index].value) : c->items[index].value;
    Value conv;
    if (!Convert(v, want, &conv)) return UIE_WrongDataType;
    *out = std::get<T>(conv);
    return 0;
}
}  // namespace

int GetIndexFromValue(int panel, int control, int* index, int value) {
    return IndexFromValue(panel, control, index, value);
}
int GetIndexFromValue(int panel, int control, int* index, double value) {
    return IndexFromValue(panel, control, index, value);
}
int GetIndexFromValue(int panel, int control, int* index, const std::string& value) {
    return IndexFromValue(panel, control, index, value);
}
int GetValueFromIndex(int panel, int control, int index, int* value) {
    return ValueFromIndex(panel, control, index, value, DataType::Int);
}
int GetValueFromIndex(int panel, int control, int index, double* value) {
    return ValueFromIndex(panel, control, index, value, DataType::Double);
}
int GetValueFromIndex(int panel, int control, int index, std::string* value) {
    return ValueFromIndex(panel, control, index, value, DataType::String);
}

// The label is what the user reads, the value what the program gets; the two are independent of
// each other, and for a tree both sit in the item.
int GetLabelFromIndex(int panel, int control, int index, std::string* label) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!label) return UIE_Failure;
    if (index < 0 || index >= ItemCount(*c)) return UIE_IndexOutOfRange;
    *label = c->kind == CtrlKind::Tree ? c->tree[index].label : c->items[index].label;
    return 0;
}

int GetLabelFromIndex(int panel, int control, int index, char* buffer, std::size_t capacity) {
    std::string s;
    int r = GetLabelFromIndex(panel, control, index, &s);
    if (r == 0) CopyBounded(s, buffer, capacity);
    return r;
}

int ReplaceListItem(int panel, int control, int index, const std::string& label, int value) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (index < 0 || index >= ItemCount(*c)) return UIE_IndexOutOfRange;
    if (c->kind == CtrlKind::Tree) {
        c->tree[index].label = label;
        c->tree[index].value = value;
        return 0;
    }
    // The value is converted before anything is written, so a refused value leaves the label
    // unchanged too.
    Value conv;
    if (!Convert(Value(value), c->type, &conv)) return UIE_WrongDataType;
    c->items[index].label = label;
    c->items[index].value = conv;
    return 0;
}

// Selects by place, where SetCtrlVal selects by value; this is the way to reach the second of two
// entries with equal values. No callback runs.
int SetCtrlIndex(int panel, int control, int index) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (index < 0 || index >= ItemCount(*c)) return UIE_IndexOutOfRange;
    (c->kind == CtrlKind::Tree ? c->activeTree : c->index) = index;
    return 0;
}

// Gives -1, without an error, when nothing is selected, as after ClearListCtrl; GetCtrlVal reports
// an error in that state.
int GetCtrlIndex(int panel, int control, int* index) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!index) return UIE_Failure;
    *index = c->kind == CtrlKind::Tree ? c->activeTree : c->index;
    return 0;
}

// The check mark belongs to the entry and is independent of the selection, so several entries can
// be checked at a time.
int CheckListItem(int panel, int control, int index, int checked) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (index < 0 || index >= ItemCount(*c)) return UIE_IndexOutOfRange;
    (c->kind == CtrlKind::Tree ? c->tree[index].checked : c->items[index].checked) = checked != 0;
    return 0;
}

int IsListItemChecked(int panel, int control, int index, int* checked) {
    int err = 0;
    Control* c = ListControl(panel, control, &err);
    if (!c) return err;
    if (!checked) return UIE_Failure;
    if (index < 0 || index >= ItemCount(*c)) return UIE_IndexOutOfRange;
    *checked = (c->kind == CtrlKind::Tree ? c->tree[index].checked : c->items[index].checked) ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Text boxes

namespace {
// The entry check of the text box functions, like ListControl for lists: a null result comes with
// the reason in *err, which must not be null.
Control* TextBox(int panel, int control, int* err) {
    Control* c = FindControl(panel, control, err);
    if (!c) return nullptr;
    if (c->kind != CtrlKind::TextBox) {
        *err = UIE_WrongDataType;
        return nullptr;
    }
    return c;
}
}  // namespace

// Replaces the text, where SetCtrlVal appends to it. An empty text leaves no lines at all, and not
// the one empty line that SplitLines would give.
int ResetTextBox(int panel, int control, const std::string& text) {
    int err = 0;
    Control* c = TextBox(panel, control, &err);
    if (!c) return err;
    c->lines.clear();
    if (!text.empty()) c->lines = SplitLines(text);
    return 0;
}

// An index of -1, or the number of lines, appends. The text becomes a single entry even if it
// holds a line break, as it is not split here.
int InsertTextBoxLine(int panel, int control, int index, const std::string& text) {
    int err = 0;
    Control* c = TextBox(panel, control, &err);
    if (!c) return err;
    int n = static_cast<int>(c->lines.size());
    if (index == -1) index = n;
    if (index < 0 || index > n) return UIE_IndexOutOfRange;
    c->lines.insert(c->lines.begin() + index, text);
    return 0;
}

int ReplaceTextBoxLine(int panel, int control, int index, const std::string& text) {
    int err = 0;
    Control* c = TextBox(panel, control, &err);
    if (!c) return err;
    if (index < 0 || index >= static_cast<int>(c->lines.size())) return UIE_IndexOutOfRange;
    c->lines[index] = text;
    return 0;
}

int ChangeTextBoxLine(int panel, int control, int index, const std::string& text) {
    constexpr int kMaxTextBoxLines = 100000;
    if (index < 0 || index >= kMaxTextBoxLines) return UIE_IndexOutOfRange;
    int count = 0;
    const int status = GetNumTextBoxLines(panel, control, &count);
    if (status < 0) return status;
    while (count <= index) {
        const int inserted = InsertTextBoxLine(panel, control, -1, "");
        if (inserted < 0) return inserted;
        ++count;
    }
    return ReplaceTextBoxLine(panel, control, index, text);
}

int DeleteTextBoxLine(int panel, int control, int index) {
    int err = 0;
    Control* c = TextBox(panel, control, &err);
    if (!c) return err;
    if (index < 0 || index >= static_cast<int>(c->lines.size())) return UIE_IndexOutOfRange;
    c->lines.erase(c->lines.begin() + index);
    return 0;
}

int GetNumTextBoxLines(int panel, int control, int* count) {
    int err = 0;
    Control* c = TextBox(panel, control, &err);
    if (!c) return err;
    if (!count) return UIE_Failure;
    *count = static_cast<int>(c->lines.size());
    return 0;
}

int GetTextBoxLine(int panel, int control, int index, std::string* text) {
    int err = 0;
    Control* c = TextBox(panel, control, &err);
    if (!c) return err;
    if (!text) return UIE_Failure;
    if (index < 0 || index >= static_cast<int>(c->lines.size())) return UIE_IndexOutOfRange;
    *text = c->lines[index];
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Tables

namespace {
// The entry check of the table functions: null, with the reason in *err, for a missing control or
// one of another kind.
Control* TableControl(int panel, int control, int* err) {
    Control* c = FindControl(panel, control, err);
    if (!c) return nullptr;
    if (c->kind != CtrlKind::Table) {
        *err = UIE_WrongDataType;
        return nullptr;
    }
    return c;
}

// Cells are made with the table's own type, so GetCell can convert a cell nobody has written yet
// like any other.
Value EmptyCell(DataType t) {
    return t == DataType::Int ? Value(0) : t == DataType::String ? Value(std::string()) : Value(0.0);
}

// Columns and rows count from 1, and the cells are stored row by row from 0: column 2 of row 3 is
// cells[2][1]. The value is converted to the table's type, since one type serves the whole table.
int SetCell(int panel, int control, int column, int row, const Value& v) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    if (row < 1 || row > static_cast<int>(c->cells.size()) || column < 1 || column > c->columns)
        return UIE_IndexOutOfRange;
    Value conv;
    if (!Convert(v, c->type, &conv)) return UIE_WrongDataType;
    c->cells[row - 1][column - 1] = conv;
    return 0;
}

template <typename T>
int GetCell(int panel, int control, int column, int row, T* out, DataType want) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    if (!out) return UIE_Failure;
    if (row < 1 || row > static_cast<int>(c->cells.size()) || column < 1 || column > c->columns)
        return UIE_IndexOutOfRange;
    Value conv;
    if (!Convert(c->cells[row - 1][column - 1], want, &conv)) return UIE_WrongDataType;
    *out = std::get<T>(conv);
    return 0;
}
}  // namespace

int InsertTableRows(int panel, int control, int index, int count) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    int n = static_cast<int>(c->cells.size());
    // Rows count from 1, so appending means n + 1. New rows are made as wide as the table is now,
    // which keeps each row at c->columns cells; SetCell and GetCell check the column against that
    // number alone.
    if (index == -1) index = n + 1;
    if (index < 1 || index > n + 1 || count < 0) return UIE_IndexOutOfRange;
    c->cells.insert(c->cells.begin() + (index - 1), count, std::vector<Value>(c->columns, EmptyCell(c->type)));
    return 0;
}

int DeleteTableRows(int panel, int control, int index, int count) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    int n = static_cast<int>(c->cells.size());
    if (index < 1 || index > n) return UIE_IndexOutOfRange;
    // A negative or overlong count means the rest of the table: with 5 rows, index 4 and count 10
    // it becomes 2.
    if (count < 0 || index - 1 + count > n) count = n - index + 1;
    c->cells.erase(c->cells.begin() + (index - 1), c->cells.begin() + (index - 1 + count));
    return 0;
}

int InsertTableColumns(int panel, int control, int index, int count) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    if (index == -1) index = c->columns + 1;
    if (index < 1 || index > c->columns + 1 || count < 0) return UIE_IndexOutOfRange;
    // The existing rows are widened and the number is kept separately in c->columns, so a table
    // without rows still knows its width and gives it to the rows inserted later.
    for (auto& row : c->cells) row.insert(row.begin() + (index - 1), count, EmptyCell(c->type));
    c->columns += count;
    return 0;
}

int GetNumTableRows(int panel, int control, int* rows) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    if (!rows) return UIE_Failure;
    *rows = static_cast<int>(c->cells.size());
    return 0;
}

int GetNumTableColumns(int panel, int control, int* columns) {
    int err = 0;
    Control* c = TableControl(panel, control, &err);
    if (!c) return err;
    if (!columns) return UIE_Failure;
    *columns = c->columns;
    return 0;
}

int SetTableCellVal(int panel, int control, int column, int row, int value) {
    return SetCell(panel, control, column, row, value);
}
int SetTableCellVal(int panel, int control, int column, int row, double value) {
    return SetCell(panel, control, column, row, value);
}
int SetTableCellVal(int panel, int control, int column, int row, const std::string& value) {
    return SetCell(panel, control, column, row, value);
}
int GetTableCellVal(int panel, int control, int column, int row, int* value) {
    return GetCell(panel, control, column, row, value, DataType::Int);
}
int GetTableCellVal(int panel, int control, int column, int row, double* value) {
    return GetCell(panel, control, column, row, value, DataType::Double);
}
int GetTableCellVal(int panel, int control, int column, int row, std::string* value) {
    return GetCell(panel, control, column, row, value, DataType::String);
}

// ---------------------------------------------------------------------------------------------------------
// Trees

int InsertTreeItem(int panel, int control, int relation, int relativeIndex, int position,
                   const std::string& label, int value) {
    // The relation settles the new item's parent, the position its place among that parent's
    // children. c->tree is a flat list in reading order, each item followed directly by its
    // descendants, and the place is chosen so that this stays true. The result is the index of the
    // new item, or an error code.
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    if (c->kind != CtrlKind::Tree) return UIE_NotAList;
    int n = static_cast<int>(c->tree.size());
    if (relativeIndex < -1 || relativeIndex >= n) return UIE_IndexOutOfRange;
    if (relation != VAL_SIBLING && relation != VAL_CHILD) return UIE_Failure;
    int parent;
    // With relativeIndex -1 both relations give parent -1, a top-level item.
    if (relation == VAL_CHILD) parent = relativeIndex;
    else parent = relativeIndex >= 0 ? c->tree[relativeIndex].parent : -1;
    int at;
    if ((position == VAL_NEXT || position == VAL_PREV) && relation == VAL_SIBLING && relativeIndex >= 0) {
        // Before a sibling means at its own index; after it means behind its whole subtree, or the
        // new item would land among the sibling's children. For A, its child B and then C, the
        // place after A is 2 and not 1.
        at = position == VAL_PREV ? relativeIndex : SubtreeEnd(*c, relativeIndex);
    } else if (position == VAL_FIRST) {
        at = parent + 1;   // the first child sits right after its parent (index 0 for the top level)
    } else if (position == VAL_LAST || position == VAL_NEXT || position == VAL_PREV) {
        // Without a sibling to stand beside, next and previous mean the same as last: the end of
        // the parent's subtree, or the end of the list at the top level.
        at = parent >= 0 ? SubtreeEnd(*c, parent) : n;
    } else {
        return UIE_Failure;
    }
    TreeItem t;
    t.label = label;
    t.value = value;
    t.parent = parent;
    // The items from the new place on move up by one, so parent links that point there must
    // follow. The new item's own parent stands before the place and needs no change.
    for (auto& item : c->tree)
        if (item.parent >= at) ++item.parent;
    c->tree.insert(c->tree.begin() + at, t);
    // The active item keeps its meaning when it moves up. The first item put into a tree without
    // an active one becomes active.
    if (c->activeTree >= at) ++c->activeTree;
    if (c->activeTree < 0) c->activeTree = 0;
    return at;
}

namespace {
// The entry check for functions that name an item: it tests the index along with the kind, so
// callers use c->tree[index] without another test.
Control* TreeControl(int panel, int control, int index, int* err) {
    Control* c = FindControl(panel, control, err);
    if (!c) return nullptr;
    if (c->kind != CtrlKind::Tree) {
        *err = UIE_NotAList;
        return nullptr;
    }
    if (index < 0 || index >= static_cast<int>(c->tree.size())) {
        *err = UIE_IndexOutOfRange;
        return nullptr;
    }
    return c;
}
}  // namespace

// Takes the attributes that are numbers; the label is set with the overload for texts. The flags
// accept any value and treat everything but 0 as set.
int SetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, int value) {
    int err = 0;
    Control* c = TreeControl(panel, control, index, &err);
    if (!c) return err;
    TreeItem& t = c->tree[index];
    switch (attr) {
    case TreeItemAttr::LabelColor: t.labelColor = value; return 0;
    case TreeItemAttr::Value: t.value = value; return 0;
    case TreeItemAttr::Checked: t.checked = value != 0; return 0;
    case TreeItemAttr::Collapsed: t.collapsed = value != 0; return 0;
    case TreeItemAttr::Dimmed: t.dimmed = value != 0; return 0;
    case TreeItemAttr::LabelText: return UIE_InvalidAttribute;
    }
    return UIE_InvalidAttribute;
}

int SetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, const std::string& value) {
    int err = 0;
    Control* c = TreeControl(panel, control, index, &err);
    if (!c) return err;
    if (attr != TreeItemAttr::LabelText) return UIE_InvalidAttribute;
    c->tree[index].label = value;
    return 0;
}

int GetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, int* value) {
    int err = 0;
    Control* c = TreeControl(panel, control, index, &err);
    if (!c) return err;
    if (!value) return UIE_Failure;
    const TreeItem& t = c->tree[index];
    switch (attr) {
    case TreeItemAttr::LabelColor: *value = t.labelColor; return 0;
    case TreeItemAttr::Value: *value = t.value; return 0;
    case TreeItemAttr::Checked: *value = t.checked; return 0;
    case TreeItemAttr::Collapsed: *value = t.collapsed; return 0;
    case TreeItemAttr::Dimmed: *value = t.dimmed; return 0;
    case TreeItemAttr::LabelText: return UIE_InvalidAttribute;
    }
    return UIE_InvalidAttribute;
}

int GetTreeItemAttribute(int panel, int control, int index, TreeItemAttr attr, std::string* value) {
    int err = 0;
    Control* c = TreeControl(panel, control, index, &err);
    if (!c) return err;
    if (!value) return UIE_Failure;
    if (attr != TreeItemAttr::LabelText) return UIE_InvalidAttribute;
    *value = c->tree[index].label;
    return 0;
}

// The parent is given as an index into the list, -1 for a top-level item. Like each tree index it
// holds until the next insertion or deletion.
int GetTreeItemParent(int panel, int control, int index, int* parent) {
    int err = 0;
    Control* c = TreeControl(panel, control, index, &err);
    if (!c) return err;
    if (!parent) return UIE_Failure;
    *parent = c->tree[index].parent;
    return 0;
}

int SetActiveTreeItem(int panel, int control, int index) {
    int err = 0;
    Control* c = TreeControl(panel, control, index, &err);
    if (!c) return err;
    c->activeTree = index;
    return 0;
}

// Goes to FindControl directly, as there is no index to check: an empty tree is fine here and
// gives -1.
int GetActiveTreeItem(int panel, int control, int* index) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    if (c->kind != CtrlKind::Tree) return UIE_NotAList;
    if (!index) return UIE_Failure;
    *index = c->activeTree;
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// Events and the event loop

int QueueUserEvent(int event, int panel, int control) {
    // The program may queue events from EVENT_USER on; the numbers below are the model's own, such
    // as the commits queued by FireUserEvent, which RemovePopup drops along with their popup.
    if (event < EVENT_USER) return UIE_Failure;
    M().events.push_back({event, panel, control});
    return 0;
}

// Returns the next event: a queued one first. Without wait an empty queue gives 0. With wait it
// plays queued user actions one at a time, looking for an event after each, and then lets an
// interactive front end wait for the user. If neither can bring an event it returns
// UIE_NoEventSource, so an unattended run does not hang.
int GetUserEvent(int wait, int* panel, int* control) {
    Model& m = M();
    int dummyPanel = 0, dummyControl = 0;
    if (!panel) panel = &dummyPanel;
    if (!control) control = &dummyControl;
    *panel = 0;
    *control = 0;
    // While a wait is open, commits are queued for it (FireUserEvent) and an editor's Cancel
    // button closes it (WaitedCancelButton). It is a count because an action may open another wait
    // inside this one. Each way out of the loop goes through the decrement below.
    ++m.waitDepth;
    int result = 0;
    for (;;) {
        if (!m.events.empty()) {
            UserEvent e = m.events.front();
            m.events.pop_front();
            *panel = e.panel;
            *control = e.control;
            result = e.event;
            break;
        }
        if (!wait) break;
        if (!m.actions.empty()) {
            // Taken off the queue before it runs: the action may itself wait or add actions, and
            // must not find itself there again.
            std::function<void()> action = std::move(m.actions.front());
            m.actions.pop_front();
            action();
            continue;
        }
        // Only a user can answer from here on, and only an interactive front end has one.
        if (m.hooks.interactive && m.hooks.waitForEvents && m.hooks.waitForEvents()) continue;
        result = UIE_NoEventSource;
        break;
    }
    --m.waitDepth;
    return result;
}

// With an interactive front end its own loop runs. Otherwise the queued user actions are played in
// order until one asks to quit or none is left. runDepth counts the loops that are open, since a
// callback may start another one, and QuitUserInterface goes by it.
int RunUserInterface() {
    Model& m = M();
    if (m.hooks.interactive && m.hooks.runUserInterface) {
        ++m.runDepth;
        int r = m.hooks.runUserInterface();
        --m.runDepth;
        return r;
    }
    ++m.runDepth;
    // A request left over from before must not end this loop at its start.
    m.quitRequested = false;
    m.quitCode = 0;
    while (!m.quitRequested && !m.actions.empty()) {
        std::function<void()> action = std::move(m.actions.front());
        m.actions.pop_front();
        action();
    }
    int code = m.quitCode;
    // A quit ends only the innermost loop: the loop around it keeps running.
    m.quitRequested = false;
    m.quitCode = 0;
    --m.runDepth;
    return code;
}

int QuitUserInterface(int returnCode) {
    Model& m = M();
    // With no loop running a quit has nothing to end and is ignored, so it cannot stop a loop
    // started later.
    if (m.runDepth == 0) return 0;
    m.quitRequested = true;
    m.quitCode = returnCode;
    // The flag above ends the loop that plays queued actions; the hook tells a front end to end
    // its own. Both are used, since either kind of loop may be running.
    if (m.hooks.quitUserInterface) m.hooks.quitUserInterface();
    return 0;
}

int ProcessDrawEvents() {
    // Drawing is for somebody to see. Where nobody can, the model keeps every change and the front end
    // draws it when a picture is taken: a sweep nobody watches spends nothing on windows.
    const Model& m = M();
    if (m.hooks.interactive && m.hooks.processDrawEvents) m.hooks.processDrawEvents();
    return 0;
}

int ProcessSystemEvents() { return ProcessDrawEvents(); }

int IsShiftHeld() { return M().shift ? 1 : 0; }
int IsCtrlHeld() { return M().ctrl ? 1 : 0; }
void SetKeyModifiers(bool shift, bool ctrl) {
    M().shift = shift;
    M().ctrl = ctrl;
}

namespace {

// Starts a front end that waits to be needed (SetFrontEndLoader).
void StartPendingFrontEnd() {
    if (!M().frontEndLoader) return;
    // The loader is taken out and cleared before the call, so it runs once, and a loader that
    // itself asks for the screen size does not start a second time.
    std::function<void()> loader = std::move(M().frontEndLoader);
    M().frontEndLoader = nullptr;
    loader();
}

}  // namespace

int GetScreenSize(int* height, int* width) {
    // The size is the front end's screen where there is one.
    StartPendingFrontEnd();
    if (height) *height = M().screenHeight;
    if (width) *width = M().screenWidth;
    return 0;
}

// Width comes first here, while GetScreenSize takes the height first. A size of 0 or less leaves
// the old one in place.
void SetScreenSize(int width, int height) {
    if (width > 0) M().screenWidth = width;
    if (height > 0) M().screenHeight = height;
}

// ---------------------------------------------------------------------------------------------------------
// User input (front end and tests)

namespace {

// Checks that the user can reach the control: not dimmed, visible, not an indicator, on a visible panel
// that is not dimmed, and inside the topmost modal popup when one is installed.
int Operable(int panel, int control, Control** out) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    // Not null, because FindControl has just found a control on this panel. *out is set only when
    // the result is 0.
    Panel* p = FindPanel(panel);
    auto A = [](CtrlAttr a) { return static_cast<int>(a); };
    if (AttrInt(c->attrs, A(CtrlAttr::Dimmed), 0) || !AttrInt(c->attrs, A(CtrlAttr::Visible), 1) ||
        AttrInt(c->attrs, A(CtrlAttr::CtrlMode), CTRL_MODE_HOT) == CTRL_MODE_INDICATOR)
        return UIE_NotOperable;
    if (AttrInt(p->attrs, static_cast<int>(PanelAttr::Dimmed), 0)) return UIE_NotOperable;
    // Only the topmost popup takes input; the popups below it are as closed to the user as the
    // ordinary panels.
    if (!M().popups.empty() && M().popups.back() != panel) return UIE_NotOperable;
    // While the program is busy, popups stay usable, so its questions can be answered. On other
    // panels just the controls marked OperableWhileBusy react, such as a button that stops the
    // work.
    if (M().busy && !p->popup && !AttrInt(c->attrs, A(CtrlAttr::OperableWhileBusy), 0)) return UIE_NotOperable;
    *out = c;
    return 0;
}

// Up to ten significant digits without trailing zeros: 0.1 reads "0.1" and 1234567.891 stays
// whole, where ShortNumber would give 1.23457e+06. A refused number is shown to the user close to
// how it was typed.
std::string NumberText(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.10g", v);
    return buffer;
}

// The one road for a user's event on a control: the check, the callback, and then the event queue.
// The result is an error code, the callback's own answer or 0; anything but 0 from the callback
// swallows the event, and nothing is queued then.
int FireUserEvent(int panel, int control, int event, int eventData1) {
    Control* c = nullptr;
    int err = Operable(panel, control, &c);
    if (err) return err;
    // The mode, the function and its data are read before the call, because c must not be touched
    // after it.
    int mode = AttrInt(c->attrs, static_cast<int>(CtrlAttr::CtrlMode), CTRL_MODE_HOT);
    CtrlCallback cb = c->callback;
    void* data = c->callbackData;
    int r = cb ? cb(panel, control, event, data, eventData1, 0) : 0;
    // c may be gone now: the callback may have discarded the panel.
    if (r == 0 && event == EVENT_COMMIT && (mode == CTRL_MODE_HOT || mode == CTRL_MODE_VALIDATE)) {
        // A commit is queued only where somebody will read it: for a popup, during a wait or while
        // the program is busy. Otherwise commits would pile up and a later wait would return an
        // old one. The panel is looked up again, so one that the callback discarded gets no event.
        Panel* p = FindPanel(panel);
        if (p && (p->popup || M().waitDepth > 0 || M().busy)) M().events.push_back({EVENT_COMMIT, panel, control});
    }
    return r;
}

// What happens when the user enters a value: the control must be operable, the value must be
// accepted and stored, and only then does the commit go out, so the callback reads the new value.
// At the first failure nothing is fired.
int CommitWith(int panel, int control, const Value& v) {
    Control* c = nullptr;
    int err = Operable(panel, control, &c);
    if (err) return err;
    if (c->kind == CtrlKind::TextBox) {
        auto s = std::get_if<std::string>(&v);
        if (!s) return UIE_WrongDataType;
        c->lines = SplitLines(*s);   // the user edits the whole text
    } else if (c->kind == CtrlKind::Numeric && v.index() != 2) {
        // The user's number is taken as typed or not at all: a value outside the range is refused, not
        // clamped to the nearest end.
        if ((err = AcceptUserNumber(panel, control, v.index() == 0 ? std::get<int>(v) : std::get<double>(v))) != 0)
            return err;
        // The limits were checked just above, so the store has nothing to clamp here. A text given
        // to a numeric control takes the other branch, where StoreValue refuses it.
        if ((err = StoreValue(*c, v)) != 0) return err;
    } else if ((err = StoreValue(*c, v)) != 0) {
        return err;
    }
    return FireUserEvent(panel, control, EVENT_COMMIT, 0);
}

}  // namespace

// A click is two events in a row. A callback that answers the first with something other than 0
// stops the commit, and an error such as UIE_NotOperable does the same.
int SimulateClick(int panel, int control) {
    const int r = FireUserEvent(panel, control, EVENT_LEFT_CLICK, 0);
    if (r != 0) return r;
    return FireUserEvent(panel, control, EVENT_COMMIT, 0);
}
int SimulateCommit(int panel, int control) {
    // Committing a button is the same as clicking it, so its callback sees the left click first.
    // The other kinds commit the value they hold.
    const CtrlKind kind = GetCtrlKind(panel, control);
    if (kind == CtrlKind::CommandButton || kind == CtrlKind::PictureButton) return SimulateClick(panel, control);
    return FireUserEvent(panel, control, EVENT_COMMIT, 0);
}
int SimulateCommit(int panel, int control, int value) { return CommitWith(panel, control, value); }
int SimulateCommit(int panel, int control, double value) { return CommitWith(panel, control, value); }
int SimulateCommit(int panel, int control, const std::string& value) { return CommitWith(panel, control, value); }
int SimulateEvent(int panel, int control, int event, int eventData1) {
    return FireUserEvent(panel, control, event, eventData1);
}

// Tells the user why an entry was refused and changes no value. For a label "Width", the limits 0
// and 100, the unit "nm" and the typed text "500" the message says: Width: "500" cannot be taken.
// It takes a number, from 0 to 100 nm. The value stays as it was.
int RefuseUserValue(int panel, int control, const std::string& typed) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    // The name shown is the ValueName attribute if it holds a text, else the label, else the
    // control's number, so that the message does not begin with a bare colon.
    std::string label = std::get<std::string>(c->attrs[static_cast<int>(CtrlAttr::LabelText)]);
    if (auto it = c->attrs.find(static_cast<int>(CtrlAttr::ValueName));
        it != c->attrs.end() && it->second.index() == 2 && !std::get<std::string>(it->second).empty())
        label = std::get<std::string>(it->second);
    // A label of several lines is put on one, as the message has line breaks of its own.
    for (char& ch : label)
        if (ch == '\n') ch = ' ';
    if (label.empty()) label = "control " + std::to_string(control);
    std::string unit;
    if (auto it = c->attrs.find(static_cast<int>(CtrlAttr::Unit)); it != c->attrs.end() && it->second.index() == 2)
        unit = std::get<std::string>(it->second);
    auto bound = [&](CtrlAttr attr, double* out) {
        auto it = c->attrs.find(static_cast<int>(attr));
        if (it == c->attrs.end() || it->second.index() == 2) return false;
        *out = it->second.index() == 0 ? std::get<int>(it->second) : std::get<double>(it->second);
        return true;
    };
    double lo = 0, hi = 0;
    const bool hasLo = bound(CtrlAttr::MinValue, &lo), hasHi = bound(CtrlAttr::MaxValue, &hi);
    std::string range;
    if (hasLo && hasHi) range = "from " + NumberText(lo) + " to " + NumberText(hi);
    else if (hasLo) range = "from " + NumberText(lo) + " up";
    else if (hasHi) range = "up to " + NumberText(hi);
    // A field whose own check judges the number (a range kept by its record, not by the control) takes
    // no more than that check allows: it is not promised "any number".
    else if (!M().numberChecks.count({panel, control})) range = "any number";
    // The unit belongs to the limits, so it is left out where none are named.
    if (!unit.empty() && (hasLo || hasHi)) range += " " + unit;
    std::string what = c->type == DataType::Int ? "a whole number" : "a number";
    std::string message = label + ": \"" + typed + "\" cannot be taken.\nIt takes " + what +
                          (range.empty() ? "" : ", " + range) + ".\nThe value stays as it was.";
    MessagePopup("Value not accepted", message);
    // An error code even though the message has been shown: callers pass it on, and CommitWith
    // then neither stores the value nor fires the commit.
    return UIE_ValueNotAccepted;
}

// Decides whether a typed number may be taken, in a fixed order: is it a number the type can hold,
// does the field's own check accept it, does it lie within the control's limits. It stores
// nothing. A refusal has already been shown to the user when it returns.
int AcceptUserNumber(int panel, int control, double value) {
    int err = 0;
    Control* c = FindControl(panel, control, &err);
    if (!c) return err;
    auto bound = [&](CtrlAttr attr, double* out) {
        auto it = c->attrs.find(static_cast<int>(attr));
        if (it == c->attrs.end() || it->second.index() == 2) return false;
        *out = it->second.index() == 0 ? std::get<int>(it->second) : std::get<double>(it->second);
        return true;
    };
    double lo = 0, hi = 0;
    // A whole-number control refuses 2.5, where a value set by the program would be rounded: the
    // user should see that the entry was not what the field takes.
    const bool whole = c->type == DataType::Int && value != std::round(value);
    if (!std::isfinite(value) || whole || (c->type == DataType::Int && std::fabs(value) > 2147483647.0))
        return RefuseUserValue(panel, control, NumberText(value));
    // The control's own check speaks first: it knows what the value means (its unit, say), which the
    // range of the control does not tell.
    if (auto it = M().numberChecks.find({panel, control}); it != M().numberChecks.end() && it->second) {
        // The check gives a reason to refuse, or nothing to accept. The reason is shown with a
        // full stop added, so it should come without one.
        if (const std::optional<std::string> reason = it->second(value)) {
            MessagePopup("Value not accepted", *reason + ".\nThe value stays as it was.");
            return UIE_ValueNotAccepted;
        }
    }
    // A number equal to a limit is taken. A limit that was not set, or is a text, does not count.
    if ((bound(CtrlAttr::MinValue, &lo) && value < lo) || (bound(CtrlAttr::MaxValue, &hi) && value > hi))
        return RefuseUserValue(panel, control, NumberText(value));
    return 0;
}

void SetUserNumberCheck(int panel, int control, UserNumberCheck check) {
    // The check is kept by panel and control and not in the control, so it can be set before the
    // panel's controls are built. An empty function removes it.
    if (check) M().numberChecks[{panel, control}] = std::move(check);
    else M().numberChecks.erase({panel, control});
}

namespace {
// The "Cancel" button of a panel that a modal wait keeps open (an editor), or 0.
int WaitedCancelButton(int panel) {
    // Without an open wait the search is pointless: the button matters just for an editor whose
    // caller waits in GetUserEvent. The label must be exactly "Cancel" or "cancel", unlike in
    // DismissControl, which ignores case and trailing dots.
    if (M().waitDepth <= 0) return 0;
    for (int id : GetPanelControls(panel)) {
        std::string label;
        GetCtrlAttribute(panel, id, CtrlAttr::LabelText, &label);
        if (GetCtrlKind(panel, id) == CtrlKind::CommandButton && (label == "Cancel" || label == "cancel")) return id;
    }
    return 0;
}
}  // namespace

// Lets a front end ask whether the Escape key should close the panel. An ordinary panel is not
// closed by it: there has to be a popup, or an editor that can be cancelled.
bool EscapeClosesPanel(int panel) {
    Panel* p = FindPanel(panel);
    return p && (p->popup || WaitedCancelButton(panel) > 0);
}

int UserClosesPanel(int panel) {
    // What the close button of a window does. The panel's callback is asked first; then a popup is
    // left by its own button, a waiting editor by its Cancel, and a panel without a callback is
    // hidden. The buttons are clicked and not bypassed, so their callbacks tidy up as after a real
    // click.
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    const bool ownCallback = p->callback != nullptr;
    if (ownCallback) {
        // The panel's callback decides first. One that leaves the panel shown without swallowing the close
        // (a callback for keys only) lets a popup or an editor waiting for the user close as without it.
        const int r = SimulatePanelEvent(panel, EVENT_CLOSE);
        p = FindPanel(panel);
        // It ends here when the callback swallowed the close, discarded the panel or hid it: there
        // is nothing left to close.
        if (r != 0 || !p || !p->visible) return r;
    }
    if (p->popup) {
        // A popup without a clear way out stays open, since dismissing it by guesswork would
        // answer its question for the user.
        const int dismiss = DismissControl(panel);
        return dismiss > 0 ? SimulateClick(panel, dismiss) : 0;
    }
    // An editor that a modal wait keeps open (a panel with its own Cancel) is cancelled, never hidden
    // under its wait; while its Cancel is dimmed (an editor above it is open) the window stays.
    if (const int cancel = WaitedCancelButton(panel); cancel > 0) {
        Control* c = nullptr;
        return Operable(panel, cancel, &c) == 0 ? SimulateClick(panel, cancel) : 0;
    }
    if (ownCallback) return 0;   // the callback has had the close; the panel stays
    HidePanel(panel);
    // As long as another panel is visible the program goes on. When the last one has gone, the
    // handler decides what follows.
    for (const auto& [h, other] : M().panels)
        if (other.visible) return 0;
    // The handler is copied before the call, so it may set another one while it runs.
    if (auto handler = M().nothingShown) handler();
    return 0;
}

// Finds the button by which a panel is left: one labelled cancel, else close, else quit or exit,
// else the single operable button. With "OK" and "Close" it is "Close"; with "OK" alone it is
// "OK"; with "Yes" and "No" it is 0, as neither is a plain way out.
int DismissControl(int panel) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    auto lower = [](std::string t) {
        // Case, trailing dots and trailing blanks do not matter: "Cancel..." counts as "cancel".
        for (char& ch : t) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        while (!t.empty() && (t.back() == '.' || t.back() == ' ')) t.pop_back();
        return t;
    };
    std::vector<int> buttons;
    int byName[3] = {0, 0, 0};   // cancel, close, quit / exit
    for (int id : GetPanelControls(panel)) {
        if (GetCtrlKind(panel, id) != CtrlKind::CommandButton) continue;
        Control* c = nullptr;
        if (Operable(panel, id, &c) != 0) continue;   // dimmed or hidden: not a way out now
        buttons.push_back(id);
        std::string label;
        GetCtrlAttribute(panel, id, CtrlAttr::LabelText, &label);
        label = lower(label);
        const int rank = label == "cancel" ? 0 : label == "close" ? 1 : (label == "quit" || label == "exit") ? 2 : 3;
        // The first button of each rank is kept; rank 3 is a label without a meaning here, which
        // counts only in the list of buttons.
        if (rank < 3 && byName[rank] == 0) byName[rank] = id;
    }
    for (int id : byName)
        if (id > 0) return id;
    return buttons.size() == 1 ? buttons.front() : 0;
}

void SetNothingShownHandler(std::function<void()> handler) { M().nothingShown = std::move(handler); }

// While set, Operable closes the controls of ordinary panels to the user, and commits that get
// through are queued for the program to read with GetUserEvent.
void SetUserInputBusy(bool busy) { M().busy = busy; }
bool UserInputBusy() { return M().busy; }

// The same test that each simulated event makes, without firing anything, so a front end can show
// a control as it will react.
int UserCanOperate(int panel, int control) {
    Control* c = nullptr;
    return Operable(panel, control, &c);
}

int SimulatePanelEvent(int panel, int event, int eventData1) {
    Panel* p = FindPanel(panel);
    if (!p) return UIE_InvalidPanel;
    // The function and its data are copied before the call, which may discard the panel. Nothing
    // checks here whether the panel is visible or under a popup; that is left to the caller.
    PanelCallback cb = p->callback;
    void* data = p->callbackData;
    return cb ? cb(panel, event, data, eventData1, 0) : 0;
}

// Queued actions play the user's part in an unattended run: a wait in GetUserEvent, or
// RunUserInterface without a front end, takes them in the order they came. An action queued while
// another runs is played after those already waiting.
void PushUserAction(std::function<void()> action) {
    if (action) M().actions.push_back(std::move(action));
}

std::size_t PendingUserActions() { return M().actions.size(); }

// ---------------------------------------------------------------------------------------------------------
// Popups

namespace {

// Answers a popup when no responder is set: the text goes to the error stream and the program goes
// on without waiting. The names stand in the order of PopupKind, whose value is the index, so a
// new kind needs its name at the same place.
PopupAnswer DefaultResponder(const PopupRequest& r) {
    static const char* kinds[] = {"Message", "Confirm", "File selection", "Multiple file selection", "Prompt"};
    std::cerr << "[" << kinds[static_cast<int>(r.kind)] << "] " << r.title;
    if (!r.message.empty()) std::cerr << ": " << r.message;
    std::cerr << "\n";
    return PopupAnswer{};   // Confirm: no; file popups: cancel
}

PopupAnswer Ask(const PopupRequest& r) {
    // Copy: the responder may replace itself while it runs.
    PopupResponder responder = M().responder;
    return responder ? responder(r) : DefaultResponder(r);
}

// The extension (".iv") of the files a dialog offers: that of a default "*.iv" or of a default file name,
// else that of the first pattern of the type list ("*.vorna; *.vor"). Empty when none names one.
std::string OfferedExtension(const std::string& defaultFileSpec, const std::string& fileTypeList) {
    // For "*.vorna; *.vor" the cut at ';' leaves "*.vorna" and the last dot gives ".vorna". "*.*"
    // gives nothing, because an extension with a wildcard names no kind of file, and neither does
    // a dot in a directory name, as in "run.d/file".
    auto of = [](std::string pattern) -> std::string {
        const std::size_t end = pattern.find_first_of(";,");
        if (end != std::string::npos) pattern.resize(end);
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
        const std::size_t dot = pattern.rfind('.');
        if (dot == std::string::npos || pattern.find_first_of("/\\", dot) != std::string::npos) return "";
        const std::string ext = pattern.substr(dot);
        if (ext.size() < 2 || ext.find_first_of("*? ") != std::string::npos) return "";
        return ext;
    };
    std::string ext = of(defaultFileSpec);
    if (ext.empty()) ext = of(fileTypeList);
    return ext;
}

PopupRequest FileRequest(PopupKind kind, const std::string& dir, const std::string& fileSpec,
                         const std::string& typeList, const std::string& title, int buttonLabel,
                         int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory) {
    // Gathers the arguments of the file dialogs into one request, so that single and multiple
    // selection reach the responder in the same form. A button number outside the four labels gets
    // "OK".
    PopupRequest r;
    r.kind = kind;
    r.title = title;
    r.message = fileSpec;
    r.defaultDirectory = dir;
    r.defaultFileSpec = fileSpec;
    r.fileTypeList = typeList;
    static const char* labels[] = {"Load", "Save", "Select", "OK"};
    r.buttonLabel = buttonLabel >= 0 && buttonLabel <= 3 ? labels[buttonLabel] : "OK";
    r.restrictDirectory = restrictDirectory != 0;
    r.restrictExtension = restrictExtension != 0;
    r.allowCancel = allowCancel != 0;
    r.allowMakeDirectory = allowMakeDirectory != 0;
    r.selectionType = buttonLabel == VAL_SAVE_BUTTON ? 1 : 0;
    return r;
}

}  // namespace

void SetPopupResponder(PopupResponder responder) { M().responder = std::move(responder); }

int MessagePopup(const std::string& title, const std::string& message) {
    PopupRequest r;
    r.kind = PopupKind::Message;
    r.title = title;
    r.message = message;
    Ask(r);
    return 0;
}

int ConfirmPopup(const std::string& title, const std::string& message) {
    PopupRequest r;
    r.kind = PopupKind::Confirm;
    r.title = title;
    r.message = message;
    // Only the answer 1 is a yes; whatever else a responder returns counts as no.
    return Ask(r).result == 1 ? 1 : 0;
}

int FileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                    const std::string& fileTypeList, const std::string& title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    std::string* path) {
    PopupAnswer a = Ask(FileRequest(PopupKind::FileSelect, defaultDirectory, defaultFileSpec, fileTypeList, title,
                                    buttonLabel, restrictDirectory, restrictExtension, allowCancel,
                                    allowMakeDirectory));
    if (path) path->clear();
    // A path is returned only for the two results that mean a chosen file, and only if its name is
    // not empty. Otherwise *path stays empty, as it was cleared above.
    if (a.result != VAL_EXISTING_FILE_SELECTED && a.result != VAL_NEW_FILE_SELECTED) return VAL_NO_FILE_SELECTED;
    if (a.paths.empty() || a.paths.front().empty()) return VAL_NO_FILE_SELECTED;
    std::string chosen = a.paths.front();
    if (buttonLabel == VAL_SAVE_BUTTON) {
        // A name typed without an extension gets the one the dialog offers: the file is of that kind,
        // and the dialog's own filter would hide it otherwise.
        const std::string extension = OfferedExtension(defaultFileSpec, fileTypeList);
        namespace fs = std::filesystem;
        const fs::path typed(chosen);
        // With "*.iv" offered, "cell" becomes "cell.iv", while "cell.v2" already has an extension
        // and stays. Whether the file exists is asked again, because the dialog's answer was about
        // the name without the extension, and callers go by the result.
        if (!extension.empty() && !typed.filename().empty() && !typed.has_extension()) {
            chosen += extension;
            std::error_code ec;
            a.result = fs::exists(fs::path(chosen), ec) ? VAL_EXISTING_FILE_SELECTED : VAL_NEW_FILE_SELECTED;
        }
    }
    if (path) *path = chosen;
    return a.result;
}

int FileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                    const std::string& fileTypeList, const std::string& title, int buttonLabel,
                    int restrictDirectory, int restrictExtension, int allowCancel, int allowMakeDirectory,
                    char* path, std::size_t capacity) {
    std::string chosen;
    int r = FileSelectPopup(defaultDirectory, defaultFileSpec, fileTypeList, title, buttonLabel, restrictDirectory,
                            restrictExtension, allowCancel, allowMakeDirectory, &chosen);
    // Emptied before the tests below, so the buffer holds a valid empty text on each way out that
    // does not fill it.
    if (path && capacity > 0) path[0] = '\0';
    if (r == VAL_NO_FILE_SELECTED) return r;
    // The 1 is for the closing null: 259 bytes are the longest path for a buffer of 260.
    if (!path || chosen.size() + 1 > capacity) {
        // A cut path would name another file: a path that does not fit is refused.
        std::cerr << "File name too long (" << chosen.size() << " characters, room for "
                  << (capacity ? capacity - 1 : 0) << "): " << chosen << "\n";
        return VAL_NO_FILE_SELECTED;
    }
    CopyBounded(chosen, path, capacity);
    return r;
}

int MultiFileSelectPopup(const std::string& defaultDirectory, const std::string& defaultFileSpec,
                         const std::string& fileTypeList, const std::string& title, int restrictDirectory,
                         int restrictExtension, int allowCancel, int allowMakeDirectory,
                         std::vector<std::string>* paths) {
    PopupAnswer a = Ask(FileRequest(PopupKind::MultiFileSelect, defaultDirectory, defaultFileSpec, fileTypeList,
                                    title, VAL_SELECT_BUTTON, restrictDirectory, restrictExtension, allowCancel,
                                    allowMakeDirectory));
    if (paths) paths->clear();
    // Cancelling gives 0, the same as a choice in which no name is left after the empty ones are
    // dropped, so the returned number is the size of *paths.
    if (a.result <= 0) return 0;
    std::vector<std::string> chosen;
    for (const auto& p : a.paths)
        if (!p.empty()) chosen.push_back(p);
    if (paths) *paths = chosen;
    return static_cast<int>(chosen.size());
}

int PromptPopup(const std::string& title, const std::string& message, std::string* answer, std::size_t capacity) {
    PopupRequest r;
    r.kind = PopupKind::Prompt;
    r.title = title;
    r.message = message;
    PopupAnswer a = Ask(r);
    // The capacity is counted as for a C buffer, with one place for the closing null: 10 leaves
    // room for 9 characters. A capacity of 0 means no limit.
    if (answer) *answer = CutText(a.text, capacity > 0 ? static_cast<int>(capacity) - 1 : 0);
    return a.result;
}

// ---------------------------------------------------------------------------------------------------------
// The standard output window

void StdOutWrite(const std::string& text) {
    Model& m = M();
    m.stdoutText += text;
    if (m.stdoutEcho) std::cout << text << std::flush;
    if (m.stdoutListener) m.stdoutListener(text, false);
}

// Empties the kept text and tells the listener with true, which distinguishes this from a write of
// nothing. What was echoed to the process's output cannot be taken back.
int Cls() {
    Model& m = M();
    m.stdoutText.clear();
    if (m.stdoutListener) m.stdoutListener("", true);
    return 0;
}

std::string StdOutText() { return M().stdoutText; }
void SetStdOutListener(StdOutListener listener) { M().stdoutListener = std::move(listener); }
void SetStdOutEcho(bool echoToProcessStdout) { M().stdoutEcho = echoToProcessStdout; }

// ---------------------------------------------------------------------------------------------------------
// Front end, printing and pictures

void SetFrontEndHooks(FrontEndHooks hooks) { M().hooks = std::move(hooks); }

// The loader does not run here. It waits until something needs a front end: the screen size, a
// picture or a print.
void SetFrontEndLoader(std::function<void()> loader) { M().frontEndLoader = std::move(loader); }

bool UserCanAnswer() { return M().hooks.interactive; }

int SavePanelPicture(int panel, int control, const std::string& path, PictureFormat format, int quality) {
    if (!FindPanel(panel)) return UIE_InvalidPanel;
    // The panel and the control are checked first, so a wrong handle does not start a front end
    // for nothing. Control -1 stands for the whole panel and is not looked up.
    if (control != -1 && !ControlExists(panel, control)) return UIE_InvalidControl;
    StartPendingFrontEnd();
    // The hook is looked at only after the loader has run, since the loader may be what installs
    // it.
    if (!M().hooks.savePicture) return UIE_NoFrontEnd;
    return M().hooks.savePicture(panel, control, path, format, quality);
}

int PrintPanel(int panel) {
    if (!FindPanel(panel)) return UIE_InvalidPanel;
    StartPendingFrontEnd();
    if (!M().hooks.printPanel) return UIE_NoFrontEnd;
    return M().hooks.printPanel(panel);
}

void ResetUserInterface() {
    Model& m = M();
    // Everything goes at once: panels, popups, events, queued actions, registered callbacks,
    // hooks, the responder and the cached panel file. Pointers to panels and controls are void
    // afterwards. It must not be called from inside a running loop or wait, which lowers its depth
    // counter in the model when it ends.
    m = Model{};
}
