// The script editor panel: the script text box with the proposal lists that follow the caret,
// taking proposals (one at a time or the first of each list with F3), loading and saving script
// files, the internal script file that the action panel runs, and the action panel's two script
// controls.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "app/panels.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "panel_ids.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/scripteditor.h"

using namespace script_detail;

namespace {

// The position in this array is the number of the argument part, 0 to 3. InsertArgument turns a
// clicked list back into its part by that position, so the order must stay.
constexpr std::array<int, 4> kArgumentLists = {PANEL_SCRIPTEDITOR_ARGUMENT1, PANEL_SCRIPTEDITOR_ARGUMENT2,
                                               PANEL_SCRIPTEDITOR_ARGUMENT3, PANEL_SCRIPTEDITOR_ARGUMENT4};

int Panel() { return PanelHandle(PanelId::scripteditor); }

bool IsPunctuation(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }

// The caret of the script text box: its line and its column in that line.
void Caret(int& line, int& column)
{
    // A position that cannot be read stays 0, the start of the text. The column is not held to the
    // length of the line; EditScript does that itself before it indexes with it.
    line = column = 0;
    GetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, CtrlAttr(SCRIPT_CARET_LINE_ATTRIBUTE), &line);
    GetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, CtrlAttr(SCRIPT_CARET_COLUMN_ATTRIBUTE), &column);
    line = std::max(line, 0);
    column = std::max(column, 0);
}

void SetCaret(int line, int column)
{
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, CtrlAttr(SCRIPT_CARET_LINE_ATTRIBUTE), line);
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, CtrlAttr(SCRIPT_CARET_COLUMN_ATTRIBUTE), column);
}

int LineCount()
{
    int n = 0;
    GetNumTextBoxLines(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, &n);
    return n;
}

std::string LineAt(int index)
{
    // An index outside the text gives an empty string, so the caret line of an empty text box can
    // be asked for without a test.
    std::string text;
    if (index >= 0 && index < LineCount()) GetTextBoxLine(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, index, &text);
    return text;
}

void SetLineAt(int index, const std::string& text)
{
    // An index at or past the last line appends instead of replacing (-1 is the end of the box).
    // That is how an empty text box gets its first line.
    if (index < LineCount()) ReplaceTextBoxLine(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, index, text);
    else InsertTextBoxLine(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, -1, text);
}

void MarkChanged()
{
    // An active save button with a dimmed file name shows that the text may differ from the file;
    // MarkSaved turns both round again.
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_SAVE, CtrlAttr::Dimmed, 0);
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_FILENAME, CtrlAttr::Dimmed, 1);
}

void MarkSaved(const std::string& path)
{
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_SAVE, CtrlAttr::Dimmed, 1);
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_FILENAME, CtrlAttr::Dimmed, 0);
    SetCtrlVal(Panel(), PANEL_SCRIPTEDITOR_FILENAME, SplitPath(path).name);
    // The full path is kept here because SaveScript reads it back from this control as the target
    // of the next save; the file name control shows only the last part.
    SetCtrlVal(Panel(), PANEL_SCRIPTEDITOR_PATH, path);
}

bool Dimmed(int control)
{
    int d = 0;
    GetCtrlAttribute(Panel(), control, CtrlAttr::Dimmed, &d);
    return d != 0;
}

// A proposal as read back from a list. A negative value marks it inactive: shown for information,
// but not taken as an argument or value. In the argument lists a value of 1 means that a further
// part follows after a dot.
struct ListItem {
    std::string label;
    int value = 0;
};

// The proposal of a list at a position; the label without its colour escapes.
ListItem ItemAt(int control, int index)
{
    ListItem item;
    GetLabelFromIndex(Panel(), control, index, &item.label);
    GetValueFromIndex(Panel(), control, index, &item.value);
    // The colour escapes must go before the label is compared with a typed word or put into a
    // script line. A gray "Eg" is stored with an escape before and after it and comes back as
    // plain "Eg".
    if (item.value < 0) {
        // Inactive proposals are labelled "\033fgA0A0A0<label>\033fg000000".
        const std::string head = "\033fgA0A0A0", tail = "\033fg000000";
        if (item.label.rfind(head, 0) == 0) item.label = item.label.substr(head.size());
        if (item.label.size() >= tail.size() && item.label.compare(item.label.size() - tail.size(), tail.size(), tail) == 0)
            item.label.resize(item.label.size() - tail.size());
    }
    return item;
}

int Items(int control)
{
    int n = 0;
    GetNumListItems(Panel(), control, &n);
    return n;
}

void FillList(int control, const std::vector<Proposal>& proposals)
{
    ClearListCtrl(Panel(), control);
    for (const Proposal& p : proposals) {
        // Inactive proposals are shown in gray and keep their value.
        const std::string label = p.value < 0 ? "\033fgA0A0A0" + p.label + "\033fg000000" : p.label;
        // Appending keeps the order of the proposals, which matters because F3 takes the item at
        // position 0 of each list.
        InsertListItem(Panel(), control, -1, label, p.value);
    }
}

// Joins the parts of a line again: "set", "layer1", "Eg" and "1.2" give "set layer1.Eg 1.2". An
// empty part is left out together with its dot, and the blank after the command is written even
// when no argument follows.
std::string Rebuild(const ScriptLineParts& parts)
{
    std::string line = parts.command + " " + parts.parts[0];
    for (int p = 1; p < 4; ++p)
        if (!parts.parts[static_cast<std::size_t>(p)].empty()) line += "." + parts.parts[static_cast<std::size_t>(p)];
    if (!parts.value.empty()) line += " " + parts.value;
    return line;
}

void RefillWholeLine(int index)
{
    // The length of the line is passed as the caret, so the lists answer to the whole line
    // wherever the caret stands in it.
    const std::string line = LineAt(index);
    PopulateScriptEditLists(line, static_cast<int>(line.size()), EVENT_COMMIT);
}

bool IsGeneralIndexProposal(const std::string& label)
{
    // True for a label such as "xvector[index]", where the index is a placeholder that the user
    // has to fill in. ReplaceArgument then inserts only the name of the vector.
    std::string vectorName, rest;
    return isScriptVector(label, &vectorName, &rest) && rest.rfind("[index]", 0) == 0;
}

bool IsVectorName(const std::string& label) { return isScriptVector(label, nullptr, nullptr); }

// Writes the lines of the text box into a file opened for writing; stops at the first line that
// cannot be written.
bool WriteTextBox(int file)
{
    const int n = LineCount();
    for (int i = 0; i < n; ++i)
        if (WriteLine(file, LineAt(i)) < 0) return false;
    return true;
}

std::string ScriptFolder() { return MakePathname(GetProjectDir(), "script"); }

}  // namespace

void PopulateScriptEditLists(const std::string& line, int caret, int event)
{
    // Only a change of the text passes true as the last argument; a refill after a click, an arrow
    // key or a taken proposal passes false.
    const ScriptProposals s = ProposeForScriptLine(line, caret, event == EVENT_VAL_CHANGED);
    FillList(PANEL_SCRIPTEDITOR_COMMANDS, s.commands);
    for (std::size_t p = 0; p < 4; ++p) FillList(kArgumentLists[p], s.arguments[p]);
    FillList(PANEL_SCRIPTEDITOR_VALUES, s.values);
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_COMMANDS, CtrlAttr::Dimmed, s.commandDimmed ? 1 : 0);
    // The lists have new contents by now, but the argument and value lists keep their former
    // dimming when the arguments were not examined. F3 and InsertValue decide by that dimming
    // whether a value may be taken.
    if (!s.argumentsExamined) return;
    for (std::size_t p = 0; p < 4; ++p)
        SetCtrlAttribute(Panel(), kArgumentLists[p], CtrlAttr::Dimmed, s.argumentDimmed[p] ? 1 : 0);
    SetCtrlAttribute(Panel(), PANEL_SCRIPTEDITOR_VALUES, CtrlAttr::Dimmed, s.valueDimmed ? 1 : 0);
}

void RemoveDoubleSpacesAndPunctuation(std::string& text)
{
    // A line that begins with punctuation is left as it is, so that a doubled mark at its start,
    // such as "//", survives.
    if (text.empty() || IsPunctuation(text[0])) return;
    std::string out;
    for (char c : text) {
        const bool separator = c == ' ' || IsPunctuation(c);
        // Each character is compared with the last one kept, so a run of any length shrinks to
        // one: "a...b  c" becomes "a.b c". Two different separators side by side, such as a dot
        // and a blank, both stay.
        if (separator && !out.empty() && out.back() == c) continue;
        out += c;
    }
    text = out;
}

void ConvertTabsToSpace(std::string& text) { std::replace(text.begin(), text.end(), '\t', ' '); }

// Tells what has to follow the argument typed so far: a dot when a further part is expected, a
// blank when the argument is complete, nothing when the line already ends in a separator or has a
// value. The answer comes from the lists on the panel, so they must still hold the proposals for
// the last part of this line.
std::string TerminatorCharacter(const std::string& line)
{
    if (line.empty() || line.back() == '.' || line.back() == ' ') return "";
    const ScriptLineParts parts = DecomposeScriptLine(line);
    if (parts.command.empty() || !parts.value.empty()) return "";
    // With no argument yet, or with all four parts given, no dot can follow.
    if (parts.parts[0].empty() || !parts.parts[3].empty()) return " ";
    // Finds the last part given, which selects the list to search: "set layer1.Eg" gives 1, the
    // second list. The fourth part needs no look, since a line that has one has returned above.
    int deepest = 0;
    for (int p = 1; p < 3; ++p)
        if (!parts.parts[static_cast<std::size_t>(p)].empty()) deepest = p;
    const int list = kArgumentLists[static_cast<std::size_t>(deepest)];
    const int n = Items(list);
    if (n == 0) return " ";
    for (int i = 0; i < n; ++i) {
        const ListItem item = ItemAt(list, i);
        // Inactive proposals do not count as a match. A name that the list does not offer falls
        // through to the blank below.
        if (item.value < 0 || !EqualNoCase(item.label, parts.parts[static_cast<std::size_t>(deepest)])) continue;
        return item.value == 1 ? "." : " ";
    }
    return " ";
}

void ReplaceCommand(const std::string& command)
{
    int index = 0, column = 0;
    Caret(index, column);
    ScriptLineParts parts = DecomposeScriptLine(LineAt(index));
    parts.command = command;
    const std::string line = Rebuild(parts);
    SetLineAt(index, line);
    // The caret goes behind the blank after the command, where the argument starts: column 4 for
    // "set".
    SetCaret(index, static_cast<int>(command.size()) + 1);
    RefillWholeLine(index);
}

// Puts a proposal into one part of the argument on the caret line and keeps the other parts and
// the value. What follows the name is then worked out from the new line, so that the next list can
// open at once.
void ReplaceArgument(const std::string& name, int part)
{
    int index = 0, column = 0;
    Caret(index, column);
    ScriptLineParts parts = DecomposeScriptLine(LineAt(index));
    const bool general = IsGeneralIndexProposal(name);
    std::string vectorName;
    if (general) isScriptVector(name, &vectorName, nullptr);
    // For "xvector[index]" only "xvector" goes in, without a terminator, so that the user can type
    // the index directly behind it.
    parts.parts[static_cast<std::size_t>(part)] = general ? vectorName : name;
    std::string line = Rebuild(parts);
    std::string terminator;
    if (!general) {
        // Has to come before the refill below, because TerminatorCharacter looks the name up in
        // the list it was taken from.
        terminator = TerminatorCharacter(line);
        line += terminator;
    }
    SetLineAt(index, line);
    SetCaret(index, static_cast<int>(line.size()));
    // Without a terminator the line has a value or already ends in a separator, and the lists stay
    // as they are.
    if (general || terminator == "." || terminator == " ") PopulateScriptEditLists(line, static_cast<int>(line.size()), EVENT_VAL_CHANGED);
}

// Replaces the value of the caret line and puts the caret at its end. The lists are not refilled.
void ReplaceValue(const std::string& value)
{
    int index = 0, column = 0;
    Caret(index, column);
    ScriptLineParts parts = DecomposeScriptLine(LineAt(index));
    parts.value = value;
    const std::string line = Rebuild(parts);
    SetLineAt(index, line);
    SetCaret(index, static_cast<int>(line.size()));
}

int SciptEditAccept(int panel, int event, void*, int eventData1, int)
{
    if (event != EVENT_KEYPRESS) return 0;
    if (eventData1 == (VAL_MENUKEY_MODIFIER | 'S') || eventData1 == (VAL_MENUKEY_MODIFIER | 's')) {
        // The -1 asks SaveScript to write to the known file without a dialog. Returning 1 swallows
        // the key, so that it does not reach the text box as well.
        SaveScript(panel, PANEL_SCRIPTEDITOR_SAVE, EVENT_COMMIT, nullptr, 0, -1);
        return 1;
    }
    if (eventData1 != VAL_F3_VKEY) return 0;

    MarkChanged();
    int index = 0, column = 0;
    Caret(index, column);
    const std::string old = LineAt(index);
    // Read before any refill changes it. With the command list and all four argument lists dimmed,
    // the next thing to take is a value.
    bool allDimmed = Dimmed(PANEL_SCRIPTEDITOR_COMMANDS);
    for (int list : kArgumentLists) allDimmed = allDimmed && Dimmed(list);
    std::string line;
    bool refill = false, stop = false, valueStage = false;
    int lastTaken = -1;
    // Without a command proposal the line is only tidied and written back.
    if (Items(PANEL_SCRIPTEDITOR_COMMANDS) == 0) {
        line = old;
    } else {
        // The line is built anew from the first item of each list, not from the typed text, so
        // typed parts remain only as far as the lists lead with them.
        line = ItemAt(PANEL_SCRIPTEDITOR_COMMANDS, 0).label + " ";
        refill = true;
        for (int p = 0; p < 4 && !stop; ++p) {
            const int list = kArgumentLists[static_cast<std::size_t>(p)];
            if (Items(list) == 0) break;
            if (p == 3) refill = true;
            const ListItem first = ItemAt(list, 0);
            // An inactive first proposal ends the argument here; nothing is added behind it.
            if (first.value < 0) {
                stop = true;
                break;
            }
            line += (p > 0 ? "." : "") + first.label;
            lastTaken = p;
            // A vector name completes the argument, so a blank follows and the later lists are not
            // consulted.
            if (IsVectorName(first.label)) {
                line += " ";
                stop = true;
                refill = true;
            } else {
                refill = false;
            }
        }
        if (allDimmed) {
            line += " ";
            if (Items(PANEL_SCRIPTEDITOR_VALUES) > 0) {
                valueStage = true;
                const ListItem value = ItemAt(PANEL_SCRIPTEDITOR_VALUES, 0);
                // This adds a second blank after the one above; RemoveDoubleSpacesAndPunctuation
                // below reduces the pair to one.
                if (value.value >= 0) line += " " + value.label;
            }
        }
        // A terminator is wanted only after parts one to three, and not when a vector name has
        // added its own blank or an inactive proposal has stopped the line.
        if (lastTaken >= 0 && lastTaken <= 2 && !stop && !valueStage) {
            const std::string t = TerminatorCharacter(line);
            line += t;
            if (!t.empty()) refill = true;
        }
    }
    // Must precede SetCaret, since the caret is placed by the length of the tidied line.
    RemoveDoubleSpacesAndPunctuation(line);
    SetLineAt(index, line);
    SetCaret(index, static_cast<int>(line.size()));
    if (refill) PopulateScriptEditLists(line, static_cast<int>(line.size()), EVENT_COMMIT);
    return 0;
}

int EditScript(int panel, int control, int event, void*, int eventData1, int)
{
    int index = 0, column = 0;
    Caret(index, column);
    // The caret has not moved yet when the key arrives, so the line it is going to is worked out
    // here and the lists are filled for that one. Left at column 0 leads to the line above and
    // right at the end of a line to the one below; the target is held within the text. Other keys
    // are left to the change event.
    if (event == EVENT_KEYPRESS) {
        const int last = std::max(LineCount() - 1, 0);
        const std::string here = LineAt(index);
        int target = index;
        if (eventData1 == VAL_UP_ARROW_VKEY) target = std::max(index - 1, 0);
        else if (eventData1 == VAL_DOWN_ARROW_VKEY) target = std::min(index + 1, last);
        else if (eventData1 == VAL_LEFT_ARROW_VKEY && column == 0) target = std::max(index - 1, 0);
        else if (eventData1 == VAL_RIGHT_ARROW_VKEY && column >= static_cast<int>(here.size()))
            target = std::min(index + 1, last);
        else if (eventData1 != VAL_LEFT_ARROW_VKEY && eventData1 != VAL_RIGHT_ARROW_VKEY) return 0;
        RefillWholeLine(target);
        return 0;
    }
    if (event == EVENT_LEFT_CLICK) {
        RefillWholeLine(index);
        return 0;
    }
    if (event != EVENT_VAL_CHANGED) return 0;
    (void)panel;
    (void)control;
    MarkChanged();
    std::string line = LineAt(index);
    // The caret can lie past the text that was read, and the column is used as an index below.
    column = std::min(column, static_cast<int>(line.size()));
    const auto separator = [](char c) { return c == '.' || c == ' '; };
    // Of two separators in a row before the caret, the one nearest the caret is removed, so the
    // earlier one wins. Typing a dot after "set " gives "set ." with the caret at 5; the dot at
    // index 4 goes and the caret returns to 4. Lines that begin with punctuation are exempt.
    if (!line.empty() && !IsPunctuation(line[0]) && column >= 2 && separator(line[static_cast<std::size_t>(column - 1)]) &&
        separator(line[static_cast<std::size_t>(column - 2)])) {
        line.erase(static_cast<std::size_t>(column - 1), 1);
        --column;
        SetLineAt(index, line);
        SetCaret(index, column);
    }
    PopulateScriptEditLists(line, column, EVENT_VAL_CHANGED);
    return 0;
}

int InsertCommand(int, int control, int event, void*, int, int)
{
    if (event != EVENT_LEFT_DOUBLE_CLICK) return 0;
    int index = -1;
    GetCtrlIndex(Panel(), control, &index);
    // The index stays -1 when the list has no selection, and then nothing is changed.
    if (index < 0) return 0;
    MarkChanged();
    ReplaceCommand(ItemAt(control, index).label);
    return 0;
}

int InsertArgument(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    int index = -1;
    GetCtrlIndex(Panel(), control, &index);
    if (index < 0) return 0;
    MarkChanged();
    const ListItem item = ItemAt(control, index);
    if (item.value < 0) return 0;   // an inactive proposal is only information
    // A control that is none of the four lists gives 4, which the test below turns away.
    const int part = static_cast<int>(std::find(kArgumentLists.begin(), kArgumentLists.end(), control) - kArgumentLists.begin());
    if (part < 4) ReplaceArgument(item.label, part);
    return 0;
}

int InsertValue(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // A value is taken only once the command list and all argument lists are dimmed, the same
    // condition as for F3; until then a click on a value does nothing.
    bool allDimmed = Dimmed(PANEL_SCRIPTEDITOR_COMMANDS);
    for (int list : kArgumentLists) allDimmed = allDimmed && Dimmed(list);
    if (!allDimmed) return 0;
    int index = -1;
    GetCtrlIndex(Panel(), control, &index);
    if (index < 0) return 0;
    MarkChanged();
    const ListItem item = ItemAt(control, index);
    if (item.value < 0) return 0;   // an inactive proposal is only information
    ReplaceValue(item.label);
    return 0;
}

int LoadScript(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    std::string path;
    if (FileSelectPopup(ScriptFolder(), "*.script", "", "Select a Script File", VAL_SELECT_BUTTON, 0, 0, 1, 0, &path) !=
        VAL_EXISTING_FILE_SELECTED)
        return 0;
    const int in = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (in < 0) {
        MarkChanged();
        return 0;
    }
    // The whole file first: a script shown cut at a line that cannot be read (a NUL) would be saved
    // back cut over the file. Such a file is refused, and the editor keeps what it holds.
    std::vector<std::string> lines;
    std::string line;
    int status = 0;
    while ((status = ReadLine(in, line)) >= 0) lines.push_back(line);
    // The text of the error is fetched before CloseFile, a further file operation that could
    // replace it. The normal end of the file also gives a negative status, but only kReadLineError
    // refuses the script.
    const std::string failure = status == kReadLineError ? GetFmtIOErrorString(GetFmtIOError()) : std::string();
    CloseFile(in);
    if (!failure.empty()) {
        VORNAErrorMessage("Error whilst loading a script in the script editor",
                          failure + "\nThe editor keeps its script.\nFile: " + path);
        return 0;
    }
    // The internal file is renewed together with the text box, so that ExecuteScript runs the
    // script just loaded. If it cannot be opened, the editor still shows the script.
    const int internal = OpenFile(ToPlatformPath(uirscriptfile), FileAccess::Write);
    std::string text;
    bool first = true;
    for (std::string& l : lines) {
        // Written before the tabs are replaced: the internal file keeps them, while the text box
        // gets blanks.
        if (internal > 0) WriteLine(internal, l);
        ConvertTabsToSpace(l);
        // The line break goes between lines only, so the text box does not end with an extra empty
        // line.
        text += (first ? "" : "\n") + l;
        first = false;
    }
    ResetTextBox(Panel(), PANEL_SCRIPTEDITOR_SCRIPT, text);
    if (internal > 0) CloseFile(internal);
    MarkSaved(path);
    return 0;
}

int SaveScript(int, int, int event, void*, int, int eventData2)
{
    if (event != EVENT_COMMIT) return 0;
    std::string shown;
    GetCtrlVal(Panel(), PANEL_SCRIPTEDITOR_PATH, &shown);
    std::string path;
    long long size = 0;
    // An empty path, or one that contains "not saved" in either case, counts as no name, and the
    // dialog then suggests "filename.script".
    const bool named = !shown.empty() && !ContainsNoCase(shown, "not saved");
    // The dialog is skipped only for a negative eventData2, as Ctrl+S sends, and only while the
    // named file still exists.
    if (named && eventData2 < 0 && GetFileSize(ToPlatformPath(shown), size) >= 0) {
        path = shown;
    } else {
        const std::string suggested = named ? shown : "filename.script";
        if (FileSelectPopup(ScriptFolder(), suggested, "*.script", "Save a Script File", VAL_SAVE_BUTTON, 0, 0, 1, 1,
                            &path) <= 0)
            return 0;
    }
    const int out = OpenFile(ToPlatformPath(path), FileAccess::Write);
    if (out < 0) return 0;
    const int internal = OpenFile(ToPlatformPath(uirscriptfile), FileAccess::Write);
    const int n = LineCount();
    for (int i = 0; i < n; ++i) {
        const std::string line = LineAt(i);
        WriteLine(out, line);
        if (internal > 0 && WriteLine(internal, line) < 0) break;
    }
    // When closing fails, MarkSaved is not reached, so the save button and the path stay as they
    // were.
    const bool written = CloseFile(out) == 0;
    if (internal > 0) CloseFile(internal);
    if (!written) {
        VORNAErrorMessage("Save a Script File", "The script could not be written completely:\n" + path);
        return 0;
    }
    MarkSaved(path);
    return 0;
}

int CloseScriptEditor(int, int control, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // Only this button copies the text into the internal file that the action panel runs. Any
    // other control bound here leaves that file untouched.
    if (control == PANEL_SCRIPTEDITOR_KEEPCLOSE) {
        const int internal = OpenFile(ToPlatformPath(uirscriptfile), FileAccess::Write);
        if (internal > 0) {
            WriteTextBox(internal);
            CloseFile(internal);
        }
    }
    return 0;
}

int CheckScriptSyntax(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    MessagePopup("Message from CheckScriptSyntax()", "This function has still to be written 6-3-2011");
    return 0;
}

int ShowScript(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    // The editor runs as a modal popup: the loop holds until one of its two close buttons is
    // committed or GetUserEvent returns a negative value.
    InstallPopup(Panel());
    for (;;) {
        int panel = 0, control = 0;
        const int e = GetUserEvent(1, &panel, &control);
        if (e < 0) break;
        if (e == EVENT_COMMIT && panel == Panel() &&
            (control == PANEL_SCRIPTEDITOR_KEEPCLOSE || control == PANEL_SCRIPTEDITOR_DISCARDCLOSE))
            break;
    }
    RemovePopup(Panel());
    long long size = 0;
    // A missing internal file counts as empty, so the execute control of the action panel is
    // active only when there is something to run.
    if (GetFileSize(ToPlatformPath(uirscriptfile), size) < 0) size = 0;
    SetCtrlAttribute(PanelHandle(PanelId::actie), PANEL_ACTIE_EXECUTESCRIPT, CtrlAttr::Dimmed, size > 0 ? 0 : 1);
    return 0;
}

int ExecuteScript(int, int, int event, void*, int, int)
{
    if (event != EVENT_COMMIT) return 0;
    long long size = 0;
    if (uirscriptfile.empty() || GetFileSize(ToPlatformPath(uirscriptfile), size) < 0) {
        MessagePopup("Invalid Script File", "No valid script file is loaded");
        return 0;
    }
    int run = 1;
    // RunScriptFile completes the path in place, so it gets a copy and uirscriptfile keeps its
    // value.
    std::string path = uirscriptfile;
    RunScriptFile(path, &run);
    return 0;
}
