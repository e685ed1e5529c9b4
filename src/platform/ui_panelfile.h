// Reader of the panel file (data/vorna.panels). Header-only, so that the build-time generator
// (tools/panelgen.cpp) and the run-time loader share one parser and one set of error messages.
// The format is described in the comment block at the top of the panel file itself.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstring>
#include <istream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace panelfile {

using namespace std::string_view_literals;

struct Item {
    std::string label;
    std::string value;   // as written; converted to the control's data type by the loader
};

struct Control {
    int line = 0;
    int id = 0;
    std::string name;
    std::string kind;       // numeric, string, textmsg, textbox, button, picbutton, toggle, checkbox, switch,
                            // led, ring, list, graph, tree, table, deco, picture, timer, canvas
    std::string dataType;   // int, double, string
    std::string label;
    bool hasDefault = false, hasMin = false, hasMax = false, hasInc = false;
    std::string defaultValue, minValue, maxValue, increment;
    std::string callback;
    int top = -1, left = -1, width = 0, height = 0;   // -1 / 0: laid out by the front end
    std::string mode;       // normal, hot, validate, indicator ("" = the kind's default)
    int visible = 1, dimmed = 0;
    int maxLength = 0;      // string controls: 0 = unbounded
    int precision = -1;     // numeric controls: -1 = default
    std::string format;     // floating, scientific, engineering, decimal, hex
    std::string unit;       // value controls: the unit shown beside the field ("" = none)
    std::string xTitle, yTitle;   // graphs: axis titles
    int xLog = 0, yLog = 0;       // graphs: 1 = logarithmic axis
    std::vector<Item> items;
};

struct Panel {
    int line = 0;
    int resource = 0;
    std::string handle;     // name of the handle global in the program
    std::string constant;   // identifier constant, e.g. PANEL_ACTIE
    std::string title;
    std::string code;       // panel-size code ("-" when the panel has no line in the panel-size file)
    int loadOrder = 0;
    int width = 600, height = 400;
    std::string callback;   // panel callback (panel events such as close)
    std::vector<Control> controls;
};

struct File {
    std::vector<Panel> panels;
};

// The kinds that show a value in a field and so may carry a unit beside it.
inline bool TakesUnit(const std::string& kind) {
    return kind == "numeric" || kind == "string" || kind == "ring";
}

inline const std::vector<std::string>& ControlKinds() {
    static const std::vector<std::string> kinds = {
        "numeric", "string", "textmsg", "textbox", "button", "picbutton", "toggle", "checkbox", "switch",
        "led", "ring", "list", "graph", "tree", "table", "deco", "picture", "timer", "canvas"};
    return kinds;
}

namespace detail {

inline bool IsIdentifier(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

inline bool ParseInt(const std::string& s, int* out) {
    if (s.empty()) return false;
    std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
        v = v * 10 + (s[i] - '0');
        if (v > 2147483647LL) return false;
    }
    *out = static_cast<int>(s[0] == '-' ? -v : v);
    return true;
}

inline bool ParseNumber(const std::string& s) {
    if (s.empty()) return false;
    try {
        std::size_t pos = 0;
        (void)std::stod(s, &pos);
        return pos == s.size();
    } catch (...) {
        return false;
    }
}

// A token is a bare word, a "quoted text" (with \" \\ \n \t escapes) or key=value / key="quoted".
struct Token {
    std::string key;    // empty for a positional token
    std::string value;
    bool quoted = false;
};

inline bool Tokenise(const std::string& line, std::vector<Token>* tokens, std::string* error) {
    std::size_t i = 0, n = line.size();
    while (i < n) {
        while (i < n && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= n || line[i] == '#') break;
        Token t;
        std::size_t start = i;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '"' && line[i] != '=') ++i;
        if (i < n && line[i] == '=') {
            t.key.assign(line, start, i - start);
            if (t.key.empty()) { *error = "'=' without a key"; return false; }
            ++i;
        } else if (i > start) {
            t.value.assign(line, start, i - start);
            tokens->push_back(std::move(t));
            continue;
        }
        if (i < n && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < n) {
                // The text up to the next quote or escape goes in whole.
                std::size_t run = i;
                while (run < n && line[run] != '"' && line[run] != '\\') ++run;
                t.value.append(line, i, run - i);
                i = run;
                if (i >= n) break;
                char c = line[i++];
                if (c == '"') { closed = true; break; }
                if (i < n) {
                    char e = line[i++];
                    c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                t.value += c;
            }
            if (!closed) { *error = "unterminated quoted text"; return false; }
            t.quoted = true;
            if (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                *error = "text directly after a closing quote";
                return false;
            }
        } else {
            start = i;
            while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
            t.value = line.substr(start, i - start);
            if (t.value.find('"') != std::string::npos || t.value.find('=') != std::string::npos) {
                *error = "misplaced '\"' or '=' in \"" + t.value + "\"";
                return false;
            }
        }
        tokens->push_back(std::move(t));
    }
    return true;
}

}  // namespace detail

// Reads the file line by line: feed it every line with its number, in order. The checks that span
// panels (resource numbers, constants and handles used once) hold over the panel lines fed to it, so
// that a reader may feed the panel lines of a file first and the lines of one panel later.
class Parser {
public:
    Parser(std::string name, File* file) : name_(std::move(name)), file_(file) {}

    // False on a malformed line, with *error set to "<name> line <n>: <what>".
    bool Line(const std::string& raw, int lineNo, std::string* error) {
        using detail::Token;
        auto fail = [&](const std::string& what) {
            *error = name_ + " line " + std::to_string(lineNo) + ": " + what;
            return false;
        };
        std::vector<Token>& t = tokens_;
        t.clear();   // the same tokens' room serves every line
        std::string terr;
        if (!detail::Tokenise(raw, &t, &terr)) return fail(terr);
        if (t.empty()) return true;
        if (!t[0].key.empty() || t[0].quoted) return fail("a line must start with panel, ctrl or item");
        const std::string& what = t[0].value;
        if (what == "panel"sv) {
            // panel <resource> <handle> <CONSTANT> key=value...
            if (t.size() < 4 || !t[1].key.empty() || !t[2].key.empty() || !t[3].key.empty())
                return fail("expected: panel <resource> <handle> <CONSTANT> load=<n> code=\"...\" title=\"...\"");
            Panel p;
            p.line = lineNo;
            if (!detail::ParseInt(t[1].value, &p.resource) || p.resource <= 0)
                return fail("panel resource number \"" + t[1].value + "\" is not a positive integer");
            if (!resources_.insert(p.resource).second)
                return fail("panel resource number " + t[1].value + " used twice");
            p.handle = t[2].value;
            p.constant = t[3].value;
            if (!detail::IsIdentifier(p.handle)) return fail("panel handle \"" + p.handle + "\" is not a name");
            if (!detail::IsIdentifier(p.constant))
                return fail("panel constant \"" + p.constant + "\" is not a name");
            if (!constants_.insert(p.constant).second) return fail("panel constant " + p.constant + " used twice");
            if (!handles_.insert(p.handle).second) return fail("panel handle " + p.handle + " used twice");
            bool haveLoad = false;
            for (std::size_t k = 4; k < t.size(); ++k) {
                const Token& kv = t[k];
                if (kv.key.empty()) return fail("unexpected \"" + kv.value + "\" (expected key=value)");
                if (kv.key == "title"sv) p.title = kv.value;
                else if (kv.key == "callback"sv) {
                    if (!detail::IsIdentifier(kv.value)) return fail("callback \"" + kv.value + "\" is not a name");
                    p.callback = kv.value;
                }
                else if (kv.key == "code"sv) p.code = kv.value;
                else if (kv.key == "load"sv) {
                    if (!detail::ParseInt(kv.value, &p.loadOrder) || p.loadOrder <= 0)
                        return fail("load order \"" + kv.value + "\" is not a positive integer");
                    haveLoad = true;
                } else if (kv.key == "width"sv || kv.key == "height"sv) {
                    int v = 0;
                    if (!detail::ParseInt(kv.value, &v) || v <= 0)
                        return fail(kv.key + " \"" + kv.value + "\" is not a positive integer");
                    (kv.key == "width"sv ? p.width : p.height) = v;
                } else
                    return fail("unknown panel key \"" + kv.key + "\"");
            }
            if (!haveLoad) return fail("panel without load=<n>");
            file_->panels.push_back(std::move(p));
        } else if (what == "ctrl"sv) {
            // ctrl <id> <NAME> <kind> <type> key=value...
            if (file_->panels.empty()) return fail("control before the first panel line");
            if (t.size() < 5 || !t[1].key.empty() || !t[2].key.empty() || !t[3].key.empty() || !t[4].key.empty())
                return fail("expected: ctrl <id> <NAME> <kind> <int|double|string> key=value...");
            Panel& p = file_->panels.back();
            Control c;
            c.line = lineNo;
            if (!detail::ParseInt(t[1].value, &c.id) || c.id <= 0)
                return fail("control identifier \"" + t[1].value + "\" is not a positive integer");
            c.name = t[2].value;
            if (!detail::IsIdentifier(c.name)) return fail("control name \"" + c.name + "\" is not a name");
            c.kind = t[3].value;
            bool kindOk = false;
            for (const auto& k : ControlKinds()) kindOk = kindOk || k == c.kind;
            if (!kindOk) return fail("unknown control kind \"" + c.kind + "\"");
            c.dataType = t[4].value;
            if (c.dataType != "int"sv && c.dataType != "double"sv && c.dataType != "string"sv)
                return fail("unknown data type \"" + c.dataType + "\" (int, double or string)");
            if ((c.kind == "textbox"sv || c.kind == "textmsg"sv || c.kind == "string"sv) && c.dataType != "string"sv)
                return fail("a " + c.kind + " control holds text: its data type is string");
            for (const auto& o : p.controls) {
                if (o.id == c.id)
                    return fail("control identifier " + std::to_string(c.id) + " used twice in panel " + p.constant +
                                " (first on line " + std::to_string(o.line) + ")");
                if (o.name == c.name)
                    return fail("control name " + c.name + " used twice in panel " + p.constant);
            }
            for (std::size_t k = 5; k < t.size(); ++k) {
                Token& kv = t[k];
                if (kv.key.empty()) return fail("unexpected \"" + kv.value + "\" (expected key=value)");
                auto intValue = [&](int* out, int lo) {
                    return detail::ParseInt(kv.value, out) && *out >= lo;
                };
                if (kv.key == "label"sv) c.label = std::move(kv.value);
                else if (kv.key == "callback"sv) {
                    if (!detail::IsIdentifier(kv.value)) return fail("callback \"" + kv.value + "\" is not a name");
                    c.callback = std::move(kv.value);
                } else if (kv.key == "default"sv) { c.defaultValue = std::move(kv.value); c.hasDefault = true; }
                else if (kv.key == "min"sv || kv.key == "max"sv || kv.key == "inc"sv) {
                    if (!detail::ParseNumber(kv.value)) return fail(kv.key + " \"" + kv.value + "\" is not a number");
                    if (kv.key == "min"sv) { c.minValue = kv.value; c.hasMin = true; }
                    else if (kv.key == "max"sv) { c.maxValue = kv.value; c.hasMax = true; }
                    else { c.increment = kv.value; c.hasInc = true; }
                } else if (kv.key == "top"sv || kv.key == "left"sv) {
                    if (!intValue(kv.key == "top"sv ? &c.top : &c.left, 0))
                        return fail(kv.key + " \"" + kv.value + "\" is not a non-negative integer");
                } else if (kv.key == "width"sv || kv.key == "height"sv) {
                    if (!intValue(kv.key == "width"sv ? &c.width : &c.height, 1))
                        return fail(kv.key + " \"" + kv.value + "\" is not a positive integer");
                } else if (kv.key == "mode"sv) {
                    if (kv.value != "normal"sv && kv.value != "hot"sv && kv.value != "validate"sv && kv.value != "indicator"sv)
                        return fail("unknown mode \"" + kv.value + "\" (normal, hot, validate or indicator)");
                    c.mode = kv.value;
                } else if (kv.key == "visible"sv || kv.key == "dimmed"sv) {
                    if (kv.value != "0"sv && kv.value != "1"sv) return fail(kv.key + " must be 0 or 1");
                    (kv.key == "visible"sv ? c.visible : c.dimmed) = kv.value == "1"sv;
                } else if (kv.key == "maxlen"sv) {
                    if (!intValue(&c.maxLength, 0)) return fail("maxlen \"" + kv.value + "\" is not a count");
                } else if (kv.key == "precision"sv) {
                    if (!intValue(&c.precision, 0) || c.precision > 15)
                        return fail("precision \"" + kv.value + "\" is not 0..15");
                } else if (kv.key == "format"sv) {
                    if (kv.value != "floating"sv && kv.value != "scientific"sv && kv.value != "engineering"sv &&
                        kv.value != "decimal"sv && kv.value != "hex"sv)
                        return fail("unknown format \"" + kv.value + "\"");
                    c.format = kv.value;
                } else if (kv.key == "unit"sv) {
                    if (!TakesUnit(c.kind))
                        return fail("unit on a " + c.kind + " control (only numeric, string and ring controls "
                                    "show a unit)");
                    c.unit = std::move(kv.value);
                } else if (kv.key == "xtitle"sv || kv.key == "ytitle"sv || kv.key == "xlog"sv || kv.key == "ylog"sv) {
                    if (c.kind != "graph"sv) return fail(kv.key + " on a " + c.kind + " control (graphs only)");
                    if (kv.key == "xtitle"sv) c.xTitle = std::move(kv.value);
                    else if (kv.key == "ytitle"sv) c.yTitle = std::move(kv.value);
                    else {
                        if (kv.value != "0"sv && kv.value != "1"sv) return fail(kv.key + " must be 0 or 1");
                        (kv.key == "xlog"sv ? c.xLog : c.yLog) = kv.value == "1"sv;
                    }
                } else
                    return fail("unknown control key \"" + kv.key + "\"");
            }
            if (c.hasDefault && c.dataType != "string"sv && !detail::ParseNumber(c.defaultValue))
                return fail("default \"" + c.defaultValue + "\" is not a number");
            p.controls.push_back(std::move(c));
        } else if (what == "item"sv) {
            // item "label" <value>
            if (file_->panels.empty() || file_->panels.back().controls.empty())
                return fail("item before the first control line");
            Control& c = file_->panels.back().controls.back();
            if (c.kind != "ring"sv && c.kind != "list"sv && c.kind != "tree"sv)
                return fail("item on a control that is not a ring, list or tree");
            if (t.size() != 3 || !t[1].key.empty() || !t[2].key.empty())
                return fail("expected: item \"label\" <value>");
            if (c.dataType != "string"sv && !detail::ParseNumber(t[2].value))
                return fail("item value \"" + t[2].value + "\" is not a number");
            c.items.push_back({std::move(t[1].value), std::move(t[2].value)});
        } else {
            return fail("unknown line kind \"" + what + "\" (panel, ctrl or item)");
        }
        return true;
    }

private:
    std::string name_;
    File* file_;
    std::vector<detail::Token> tokens_;
    std::set<int> resources_;
    std::set<std::string> constants_, handles_;
};

// Parses the whole file. On failure returns false and sets *error to "<name> line <n>: <what>".
inline bool Parse(std::istream& in, const std::string& name, File* file, std::string* error) {
    file->panels.clear();
    Parser parser(name, file);
    std::string raw;
    int lineNo = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (!parser.Line(raw, lineNo, error)) return false;
    }
    if (in.bad()) {
        *error = name + ": read error";
        return false;
    }
    return true;
}

// A fingerprint of a panel file's bytes. The build keeps that of the file it generated the program's
// identifiers and callback table from; a file with the same fingerprint is known to be well formed.
inline std::uint64_t Fingerprint(std::string_view text) {
    std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ text.size();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        h = (h ^ w) * 0x100000001b3ULL;
        h ^= h >> 29;
    }
    for (; i < text.size(); ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001b3ULL;
    return h ^ (h >> 32);
}

}  // namespace panelfile
