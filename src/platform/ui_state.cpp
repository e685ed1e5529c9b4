// Panel states: the values of all controls of a panel saved under an index in a file, and recalled from it.
//
// File format (plain text, one state per section, sections in any order):
//   VORNA panel states
//   state <index>
//   <one line per control: fields separated by tabs, texts with \t \n \\ escaped>
//   end
// Control lines: "V <id> i|d|s <value>" (plain value), "L <id> <selected> <n> then per item
// <type> <value> <checked> <label>" (rings, lists), "T <id> <n> <lines...>" (text boxes),
// "R <id> <active> <n> then per item <parent> <value> <colour> <checked> <collapsed> <dimmed> <label>"
// (trees), "B <id> <rows> <columns> <type> <cells row by row>" (tables). Graphs are not saved.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <fmt/format.h>

#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/ui_internal.h"

using namespace uimodel;

namespace {

// ReadStates compares the first line with this text exactly, so changing it makes files already
// saved unreadable.
const char* kHeader = "VORNA panel states";

// Leaves no raw tab or line break in a text, since those separate fields and lines in the file. A
// carriage return is escaped too, because ReadStates drops one at the end of a line. The backslash
// is doubled so that Unescape can tell a typed backslash followed by t from an escaped tab.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Reverses Escape. A backslash before any character other than t, n or r yields that character,
// which covers the doubled backslash; a single one at the very end is kept as it is.
std::string Unescape(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            char e = s[++i];
            out += e == 't' ? '\t' : e == 'n' ? '\n' : e == 'r' ? '\r' : e;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> f;
    std::string cur;
    for (char c : line) {
        if (c == '\t') {
            f.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last field is added even when empty, so n tabs give n + 1 fields. A list item with an
    // empty label ends its line with a tab and still gets its label field back.
    f.push_back(cur);
    return f;
}

// Writes two fields, a type letter and the text, so that the value comes back as the same variant
// alternative. The "{}" format gives the shortest decimal text that reads back as the same double.
void PutValue(std::vector<std::string>& f, const Value& v) {
    if (auto i = std::get_if<int>(&v)) {
        f.push_back("i");
        f.push_back(std::to_string(*i));
    } else if (auto d = std::get_if<double>(&v)) {
        f.push_back("d");
        f.push_back(fmt::format("{}", *d));
    } else {
        f.push_back("s");
        f.push_back(Escape(std::get<std::string>(v)));
    }
}

// Takes the two fields PutValue wrote and moves k past them. k has moved even when the conversion
// fails, so a caller must give up on the line after a false result.
bool TakeValue(const std::vector<std::string>& f, std::size_t& k, Value* v) {
    if (k + 1 >= f.size()) return false;
    const std::string& t = f[k];
    const std::string& s = f[k + 1];
    k += 2;
    // stoi and stod throw on text that is no number or is out of range; here that becomes an
    // ordinary false.
    try {
        if (t == "i") *v = std::stoi(s);
        else if (t == "d") *v = std::stod(s);
        else if (t == "s") *v = Unescape(s);
        else return false;
    } catch (...) {
        return false;
    }
    return true;
}

// Unlike TakeValue, moves k only on success.
bool TakeInt(const std::vector<std::string>& f, std::size_t& k, int* v) {
    if (k >= f.size()) return false;
    try {
        std::size_t pos = 0;
        *v = std::stoi(f[k], &pos);
        // The whole field must be a number: for "12x" pos is 2 but the size is 3, so it is
        // refused.
        if (pos != f[k].size()) return false;
    } catch (...) {
        return false;
    }
    ++k;
    return true;
}

// SplitTabs undoes this only if no field holds a raw tab, so texts must pass through Escape first.
std::string Join(const std::vector<std::string>& f) {
    std::string s;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (i) s += '\t';
        s += f[i];
    }
    return s;
}

// Builds the line that ApplyLine reads back; the two must agree on the order of the fields. An
// empty result means the control has nothing to save, and SavePanelState leaves it out.
std::string ControlLine(const Control& c) {
    std::vector<std::string> f;
    switch (c.kind) {
    case CtrlKind::Graph:
    case CtrlKind::Decoration:
    case CtrlKind::Picture:
    case CtrlKind::Timer:
    case CtrlKind::Canvas:
        return "";
    case CtrlKind::Ring:
    case CtrlKind::ListBox:
        // The item count goes before the items because the reader relies on it. A ring with
        // identifier 5, its second item selected and two int items gives, with tabs shown as
        // spaces, "L 5 1 2 i 10 0 Off i 20 0 On".
        f = {"L", std::to_string(c.id), std::to_string(c.index), std::to_string(c.items.size())};
        for (const auto& item : c.items) {
            PutValue(f, item.value);
            f.push_back(item.checked ? "1" : "0");
            f.push_back(Escape(item.label));
        }
        break;
    case CtrlKind::TextBox:
        f = {"T", std::to_string(c.id), std::to_string(c.lines.size())};
        for (const auto& l : c.lines) f.push_back(Escape(l));
        break;
    case CtrlKind::Tree:
        f = {"R", std::to_string(c.id), std::to_string(c.activeTree), std::to_string(c.tree.size())};
        for (const auto& t : c.tree) {
            f.push_back(std::to_string(t.parent));
            f.push_back(std::to_string(t.value));
            f.push_back(std::to_string(t.labelColor));
            f.push_back(t.checked ? "1" : "0");
            f.push_back(t.collapsed ? "1" : "0");
            f.push_back(t.dimmed ? "1" : "0");
            f.push_back(Escape(t.label));
        }
        break;
    case CtrlKind::Table:
        // The reader takes exactly rows times columns cells, so each row must hold c.columns of
        // them.
        f = {"B", std::to_string(c.id), std::to_string(c.cells.size()), std::to_string(c.columns)};
        for (const auto& row : c.cells)
            for (const auto& cell : row) PutValue(f, cell);
        break;
    default:
        f = {"V", std::to_string(c.id)};
        PutValue(f, c.value);
        break;
    }
    return Join(f);
}

// Applies one control line to the panel (no callback runs). Unknown controls are passed over.
bool ApplyLine(Panel& p, const std::string& line) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() < 2) return false;
    std::size_t k = 1;
    int id = 0;
    if (!TakeInt(f, k, &id)) return false;
    // Stays null when the panel has no such control. The branches below still read the whole line,
    // so a malformed line fails even then.
    Control* c = nullptr;
    for (auto& x : p.controls)
        if (x.id == id) c = &x;
    const std::string& tag = f[0];
    if (tag == "V") {
        Value v;
        if (!TakeValue(f, k, &v)) return false;
        if (c) StoreValue(*c, v);
        return true;
    }
    if (tag == "L") {
        int sel = 0, n = 0;
        if (!TakeInt(f, k, &sel) || !TakeInt(f, k, &n) || n < 0) return false;
        std::vector<ListItem> items;
        for (int i = 0; i < n; ++i) {
            ListItem item;
            int checked = 0;
            // The last test makes sure a label field is left before f[k++] reads it.
            if (!TakeValue(f, k, &item.value) || !TakeInt(f, k, &checked) || k >= f.size()) return false;
            item.checked = checked != 0;
            item.label = Unescape(f[k++]);
            items.push_back(std::move(item));
        }
        // A line whose tag does not fit the control's present kind is passed over, as for an
        // unknown control.
        if (c && IsListKind(c->kind)) {
            c->items = std::move(items);
            // A selection outside the list falls back to the first item: 5 saved with three items
            // becomes 0. An empty list gets -1.
            c->index = sel >= 0 && sel < static_cast<int>(c->items.size()) ? sel : (c->items.empty() ? -1 : 0);
        }
        return true;
    }
    if (tag == "T") {
        int n = 0;
        // n < 0 is tested first because k + n is unsigned arithmetic. Here k is 3, so two text
        // lines need at least five fields.
        if (!TakeInt(f, k, &n) || n < 0 || k + n > f.size()) return false;
        std::vector<std::string> lines;
        for (int i = 0; i < n; ++i) lines.push_back(Unescape(f[k++]));
        if (c && c->kind == CtrlKind::TextBox) c->lines = std::move(lines);
        return true;
    }
    if (tag == "R") {
        int active = 0, n = 0;
        if (!TakeInt(f, k, &active) || !TakeInt(f, k, &n) || n < 0) return false;
        std::vector<TreeItem> tree;
        for (int i = 0; i < n; ++i) {
            TreeItem t;
            int checked = 0, collapsed = 0, dimmed = 0;
            if (!TakeInt(f, k, &t.parent) || !TakeInt(f, k, &t.value) || !TakeInt(f, k, &t.labelColor) ||
                !TakeInt(f, k, &checked) || !TakeInt(f, k, &collapsed) || !TakeInt(f, k, &dimmed) || k >= f.size())
                return false;
            // A parent must stand before its children: item 0 may only have -1, item 2 may have
            // -1, 0 or 1. This keeps every parent index valid and rules out loops.
            if (t.parent < -1 || t.parent >= i) return false;
            t.checked = checked != 0;
            t.collapsed = collapsed != 0;
            t.dimmed = dimmed != 0;
            t.label = Unescape(f[k++]);
            tree.push_back(std::move(t));
        }
        if (c && c->kind == CtrlKind::Tree) {
            c->tree = std::move(tree);
            // An active item out of range becomes the first one, or -1 in an empty tree.
            c->activeTree = active >= 0 && active < n ? active : (n ? 0 : -1);
        }
        return true;
    }
    if (tag == "B") {
        int rows = 0, cols = 0;
        if (!TakeInt(f, k, &rows) || !TakeInt(f, k, &cols) || rows < 0 || cols < 0) return false;
        std::vector<std::vector<Value>> cells(rows, std::vector<Value>(cols));
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col)
                if (!TakeValue(f, k, &cells[r][col])) return false;
        if (c && c->kind == CtrlKind::Table) {
            c->cells = std::move(cells);
            c->columns = cols;
        }
        return true;
    }
    return false;
}

// Reads the sections of a state file: index -> control lines. False when the file exists but is not one.
bool ReadStates(const std::string& path, std::map<int, std::vector<std::string>>* states, bool* exists) {
    // Opened as binary, so line ends arrive unchanged and a carriage return is removed by hand
    // below.
    std::ifstream in(path, std::ios::binary);
    *exists = static_cast<bool>(in);
    // A file that cannot be opened counts as holding no states; *exists tells the caller. Saving
    // then starts a new file, while recalling fails.
    if (!in) return true;
    std::string line;
    if (!std::getline(in, line)) return true;   // an empty file holds no state
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != kHeader) return false;
    // Points to the section being read, null between sections. Adding entries to a std::map does
    // not move the others, so the pointer stays good.
    std::vector<std::string>* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Control lines start with a one-letter tag and a tab, so they cannot be taken for "state
        // " or "end".
        if (line.rfind("state ", 0) == 0) {
            int index = 0;
            try {
                index = std::stoi(line.substr(6));
            } catch (...) {
                return false;
            }
            current = &(*states)[index];
            // If an index occurs twice in the file, the later section replaces the earlier one.
            current->clear();
        } else if (line == "end") {
            current = nullptr;
        } else if (!line.empty()) {
            // Text outside a section means this is not a state file; blank lines are skipped
            // anywhere.
            if (!current) return false;
            current->push_back(line);
        }
    }
    return true;
}

}  // namespace

// Reads all the states in the file, replaces the one at this index and writes everything back, so
// states under other indexes are kept. They come out in ascending order of index.
int SavePanelState(int panel, const std::string& path, int index) {
    Panel* p = BuiltPanel(panel);
    if (!p) return UIE_InvalidPanel;
    std::map<int, std::vector<std::string>> states;
    bool exists = false;
    if (!ReadStates(path, &states, &exists)) return UIE_FileError;   // never overwrite a foreign file
    std::vector<std::string>& lines = states[index];
    lines.clear();
    for (const auto& c : p->controls) {
        std::string l = ControlLine(c);
        if (!l.empty()) lines.push_back(l);
    }
    // A file opened for writing replaces the old one only when complete: a failed write leaves
    // the old states intact.
    const int out = OpenFile(path, FileAccess::Write);
    if (out <= 0) return UIE_FileError;
    std::string text = std::string(kHeader) + "\n";
    for (const auto& [i, ls] : states) {
        text += "state " + std::to_string(i) + "\n";
        for (const auto& l : ls) text += l + "\n";
        text += "end\n";
    }
    WriteText(out, text);
    return CloseFile(out) == 0 ? 0 : UIE_FileError;
}

// Controls the saved state does not mention keep their present contents. A missing file, an index
// not in it and a malformed line all give UIE_FileError.
int RecallPanelState(int panel, const std::string& path, int index) {
    Panel* p = BuiltPanel(panel);
    if (!p) return UIE_InvalidPanel;
    std::map<int, std::vector<std::string>> states;
    bool exists = false;
    if (!ReadStates(path, &states, &exists) || !exists) return UIE_FileError;
    auto it = states.find(index);
    if (it == states.end()) return UIE_FileError;
    // Check every line first, so that a damaged state changes nothing.
    Panel scratch = *p;
    // The lines are applied to the copy, so returning halfway leaves the real panel as it was.
    for (const auto& l : it->second)
        if (!ApplyLine(scratch, l)) return UIE_FileError;
    // Only the controls are taken over; the panel's own attributes and visibility are not part of
    // a state. The old controls are destroyed, so pointers to them must be looked up again.
    p->controls = std::move(scratch.controls);
    return 0;
}
