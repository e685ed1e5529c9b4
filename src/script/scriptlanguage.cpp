// The language description tables of the script editor, the model of a script line and the
// proposals that the editor shows for it.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/filekinds.h"
#include "platform/fmtio.h"
#include "platform/util.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "script/scripteditor.h"

using namespace script_detail;

// The tables are joined by position. Row 0 of the combinations holds indexes into ScriptCommands,
// and rows 1 to 4 hold indexes into the four ScriptArguments lists. Reordering one table, or
// inserting into it later, makes the stored positions wrong, so they are cleared and rebuilt
// together.
std::vector<std::string> ScriptCommands;
std::array<std::vector<std::string>, 4> ScriptArguments;
std::array<std::vector<int>, 6> AllowedCommandArgumentCombinations;
std::vector<ScriptIndexFormat> ScriptIndex;
// Position of each family's first member in its argument list. It stays -1 until the description
// names the family, and ReduceToFirst skips a family with -1.
int Argument_Leftcontact = -1, Argument_Layer1 = -1, Argument_Interface1 = -1, Argument_Defect1 = -1,
    Argument_IFDefect1 = -1;
std::string uirscriptfile;

namespace {

// Lengths in characters. Longer text is cut without a message, so a type field beyond column 120
// of a description line is lost and the line reads as VALUE_TYPE_NONE. A new type name must fit in
// 31 characters, or its entry can no longer match.
constexpr std::size_t kLineLimit = 120, kNameLimit = 29, kTypeLimit = 31, kFormatLimit = 31;

std::string Lower(std::string s)
{
    // The cast matters: std::tolower is undefined for negative values, which a plain char above
    // 127 can have.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    // A blank string has to leave here, because substr with npos as its start would throw.
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool IsPunctuation(char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; }

// A word that the description uses for a group of numbered or sided names. The table gets the
// members instead of the word, and `first` points to the global that records where they begin.
struct Family {
    int part;
    const char* word;
    std::vector<std::string> members;
    int* first;
};

const std::vector<Family>& Families()
{
    // The number of members matters as well as their names: ReduceToFirst takes that many
    // consecutive table positions as the family.
    static const std::vector<Family> families = {
        {0, "contact", {"contactleft", "contactright"}, &Argument_Leftcontact},
        {0, "layer", {"layer1", "layer2", "layer3", "layer4", "layer5", "layer6", "layer7"}, &Argument_Layer1},
        {0, "interface",
         {"interface1", "interface2", "interface3", "interface4", "interface5", "interface6"},
         &Argument_Interface1},
        {1, "defect", {"defect1", "defect2", "defect3", "defect4", "defect5", "defect6", "defect7"}, &Argument_Defect1},
        {1, "IFdefect", {"ifdefect1", "ifdefect2", "ifdefect3"}, &Argument_IFDefect1},
    };
    return families;
}

const Family* FamilyOf(int part, const std::string& name)
{
    for (const Family& f : Families())
        if (f.part == part && EqualNoCase(name, f.word)) return &f;
    return nullptr;
}

// The value type names, longer ones before the shorter ones they begin with.
struct TypeName {
    const char* name;
    int code;
};
const TypeName kTypeNames[] = {
    {"VALUE_TYPE_NONE", 0},           {"VALUE_TYPE_BINARY", 1},         {"VALUE_TYPE_INTEGER", 2},
    {"VALUE_TYPE_NUMBER", 3},         {"VALUE_TYPE_NAME", 4},           {"VALUE_TYPE_FILENAMELISTFILE", 29},
    {"VALUE_TYPE_FILENAME", 5},       {"VALUE_TYPE_PNG_FILENAME", 6},   {"VALUE_TYPE_SCRIPT_INDEX", 9},
    {"VALUE_TYPE_SCRIPT_SCALAR", 7},  {"VALUE_TYPE_SCRIPT_VECTORS", 8}, {"VALUE_TYPE_MATH_VVVVVVnxx", 28},
    {"VALUE_TYPE_MATH_VVVVVVn", 27},  {"VALUE_TYPE_MATH_VVV", 14},      {"VALUE_TYPE_MATH_VVii", 13},
    {"VALUE_TYPE_MATH_VVs", 12},      {"VALUE_TYPE_MATH_VV", 11},       {"VALUE_TYPE_MATH_Vxxn", 16},
    {"VALUE_TYPE_MATH_Vxn", 15},      {"VALUE_TYPE_MATH_V", 10},        {"VALUE_TYPE_MATH_sss", 18},
    {"VALUE_TYPE_MATH_ss", 17},       {"VALUE_TYPE_MATH_sVVVV", 21},    {"VALUE_TYPE_MATH_sVV", 22},
    {"VALUE_TYPE_MATH_sVsV", 20},     {"VALUE_TYPE_MATH_sV", 19},       {"VALUE_TYPE_MATH_sxx", 23},
    {"VALUE_TYPE_MATH_isV", 25},      {"VALUE_TYPE_MATH_i", 24},        {"VALUE_TYPE_SYSTEMCOMMAND", 26},
};

struct Combination {
    std::string command;
    std::array<std::string, 4> parts;
    int type = 0;
};

// The family positions are reset along with the lists. A leftover one would make ReduceToFirst
// fold unrelated entries of the next tables together.
void ClearTables()
{
    ScriptCommands.clear();
    for (auto& t : ScriptArguments) t.clear();
    for (auto& r : AllowedCommandArgumentCombinations) r.clear();
    ScriptIndex.clear();
    for (const Family& f : Families()) *f.first = -1;
}

int FindNoCaseIn(const std::vector<std::string>& table, const std::string& name)
{
    for (std::size_t i = 0; i < table.size(); ++i)
        if (EqualNoCase(table[i], name)) return static_cast<int>(i);
    return -1;
}

}  // namespace

namespace {

// The description file whose tables are still to be built: the editor builds them when it first
// proposes, since reading the description cost more than the rest of a short script's start.
std::string pendingDescription;

std::string DescriptionPath() { return MakePathname(GetProjectDir(), SCRIPT_DESCRIPTION_FILE); }

void ReportNoDescription()
{
    VORNAErrorMessage("Error in InitialiseScriptEditor",
                      std::string("Could not find or open the languagedescriptionfile\n") + SCRIPT_DESCRIPTION_FILE);
}

void BuildPendingTables()
{
    if (pendingDescription.empty()) return;
    const std::string description = std::move(pendingDescription);
    // The path is emptied before the file is opened, so there is one attempt per initialisation.
    // If the file has vanished since then, the error appears once and not at every refill. The
    // explicit clear is needed because a moved-from string has no guaranteed content.
    pendingDescription.clear();
    const int d = OpenFile(ToPlatformPath(description), FileAccess::Read);
    if (d < 0) {
        ReportNoDescription();
        return;
    }
    std::vector<std::string> lines;
    std::string line;
    while (ReadLine(d, line, 4096) >= 0) lines.push_back(line);
    CloseFile(d);
    BuildScriptLanguageTables(lines);
}

}  // namespace

// Splits "command;part;part;part;part;type" at the semicolons and returns the type code. For
// example, "set;layer;mobility;;;VALUE_TYPE_NUMBER" gives the command "set", the parts "layer" and
// "mobility", two empty parts and 3. Fields absent from a short line stay empty, and an absent or
// unknown type gives VALUE_TYPE_NONE.
int InterpretCommandArgumentCombination(const std::string& line, std::string& command, std::string& first,
                                        std::string& second, std::string& third, std::string& fourth)
{
    std::string* names[5] = {&command, &first, &second, &third, &fourth};
    for (std::string* n : names) n->clear();
    std::size_t at = 0;
    std::string type;
    for (int field = 0; field < 6; ++field) {
        const std::size_t end = std::min(line.find(';', at), line.size());
        std::string text = Trim(line.substr(at, end - at));
        if (field < 5) {
            if (text.size() > kNameLimit) text.resize(kNameLimit);
            *names[field] = text;
        } else {
            // The type ends at its first space, so a remark may follow it on the line.
            type = text.substr(0, std::min(text.find(' '), kTypeLimit));
        }
        if (end >= line.size()) break;
        at = end + 1;
    }
    // The first prefix match wins, which is why the order of kTypeNames counts. If
    // VALUE_TYPE_MATH_VV stood before VALUE_TYPE_MATH_VVs, the latter would come back as 11 and
    // not 12.
    for (const TypeName& t : kTypeNames)
        if (Begins(type, t.name)) return t.code;
    return VALUE_TYPE_NONE;
}

// Reads a line such as 0 "[number]" into the value 0 and the text [number]. Without a leading
// integer the value is 0, without quotes the text is empty, and without a closing quote the text
// runs to the end of the line.
void InterpretIndexFormat(const std::string& line, ScriptIndexFormat& format)
{
    long long v = 0;
    format.value = LeadingInteger(line, &v) ? static_cast<int>(v) : 0;
    format.text.clear();
    const std::size_t open = line.find('"');
    if (open == std::string::npos) return;
    const std::size_t close = line.find('"', open + 1);
    format.text = line.substr(open + 1, (close == std::string::npos ? line.size() : close) - open - 1);
    if (format.text.size() > kFormatLimit) format.text.resize(kFormatLimit);
}

// Combinations store only a family's first position, so a position must be reduced before it is
// compared with them. If Argument_Layer1 is 2, position 5 (layer4) becomes 2. Negative positions
// and names outside a family come back unchanged.
int ReduceToFirst(int part, int position)
{
    BuildPendingTables();
    if (position < 0) return position;
    for (const Family& f : Families()) {
        const int first = *f.first;
        if (f.part != part || first < 0) continue;
        if (position >= first && position < first + static_cast<int>(f.members.size())) return first;
    }
    return position;
}

// Works in two passes: the lines are first collected as combinations, then the name lists are
// filled, and only after that are names turned into positions. Lines before any section heading
// count as combinations.
void BuildScriptLanguageTables(const std::vector<std::string>& lines)
{
    // Tables built directly from lines must not be replaced later by a file that was still waiting
    // to be read.
    pendingDescription.clear();
    ClearTables();
    std::vector<Combination> combinations;
    bool indexSection = false;
    for (std::string line : lines) {
        if (line.size() > kLineLimit) line.resize(kLineLimit);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (Trim(line).empty()) continue;
        // Punctuation in the first column marks a line to skip. The minus sign is exempt because
        // an index format may start with a negative value.
        if (IsPunctuation(line[0]) && line[0] != '-') continue;
        if (Begins(line, "VORNA Command-Argument combinations")) {
            indexSection = false;
            continue;
        }
        if (Begins(line, "VORNA Index Formats")) {
            indexSection = true;
            continue;
        }
        if (indexSection) {
            if (static_cast<int>(ScriptIndex.size()) >= MAX_INDEX_FORMATS) continue;
            ScriptIndexFormat f;
            InterpretIndexFormat(line, f);
            if (!ScriptIndex.empty()) f.text = Lower(f.text);
            ScriptIndex.push_back(f);
            continue;
        }
        if (static_cast<int>(combinations.size()) >= MAX_SCRIPT_COMBINATIONS) continue;
        Combination c;
        c.type = InterpretCommandArgumentCombination(line, c.command, c.parts[0], c.parts[1], c.parts[2], c.parts[3]);
        if (c.command.empty()) continue;
        // The first combination keeps its letter case, and further down its names are not expanded
        // as families. Every later one is lowered.
        if (!combinations.empty()) {
            c.command = Lower(c.command);
            for (std::string& p : c.parts) p = Lower(p);
        }
        combinations.push_back(c);
    }

    for (const Combination& c : combinations)
        if (FindNoCaseIn(ScriptCommands, c.command) < 0) ScriptCommands.push_back(c.command);
    for (int p = 0; p < 4; ++p) {
        // Names already handled are tracked apart from the table, because a family word never
        // enters the table itself. Looking for "layer" there would find nothing, and its members
        // would be inserted again for each combination that uses it.
        std::vector<std::string> seen;
        std::vector<std::string>& table = ScriptArguments[static_cast<std::size_t>(p)];
        for (std::size_t k = 0; k < combinations.size(); ++k) {
            const std::string& name = combinations[k].parts[static_cast<std::size_t>(p)];
            if (name.empty() || FindNoCaseIn(seen, name) >= 0) continue;
            seen.push_back(name);
            const Family* f = k > 0 ? FamilyOf(p, name) : nullptr;
            if (!f) {
                table.push_back(name);
                continue;
            }
            *f->first = static_cast<int>(table.size());
            // The members go in as one block straight after their start position was recorded.
            // ReduceToFirst relies on this unbroken run.
            table.insert(table.end(), f->members.begin(), f->members.end());
        }
    }
    for (const Combination& c : combinations) {
        AllowedCommandArgumentCombinations[0].push_back(FindNoCaseIn(ScriptCommands, c.command));
        for (int p = 0; p < 4; ++p) {
            const std::string& name = c.parts[static_cast<std::size_t>(p)];
            int position = -1;
            const std::vector<std::string>& table = ScriptArguments[static_cast<std::size_t>(p)];
            for (std::size_t i = 0; position < 0 && !name.empty() && i < table.size(); ++i) {
                // A member is compared by its family word, so "layer" in a combination finds the
                // entry layer1, the first that begins with it. That is the same position
                // ReduceToFirst gives for any layer, which lets the proposals compare plain
                // integers. An empty part stays -1.
                std::string entry = table[i];
                for (const Family& f : Families())
                    if (f.part == p && Begins(entry, f.word)) entry = f.word;
                if (EqualNoCase(entry, name)) position = static_cast<int>(i);
            }
            AllowedCommandArgumentCombinations[static_cast<std::size_t>(p + 1)].push_back(position);
        }
        AllowedCommandArgumentCombinations[5].push_back(c.type);
    }
}

void InitialiseScriptEditor()
{
    std::string internal;
    CheckVORNAPaths(&internal, nullptr, "internalVORNA.script", FILEKIND_SCRIPT);
    uirscriptfile = internal;
    const int f = OpenFile(ToPlatformPath(internal), FileAccess::Write);
    if (f > 0) {
        WriteLine(f, "");
        CloseFile(f);
    }
    ClearTables();
    pendingDescription.clear();
    // A missing description is reported at once; its tables are built when first needed.
    const std::string description = DescriptionPath();
    // Opened only to learn whether it can be read. The path is stored after this succeeds, so a
    // missing file leaves nothing pending and is not reported a second time.
    const int d = OpenFile(ToPlatformPath(description), FileAccess::Read);
    if (d < 0) {
        ReportNoDescription();
        return;
    }
    CloseFile(d);
    pendingDescription = description;
}

// ---------------------------------------------------------------------------------------------
// Line model

ScriptLineParts DecomposeScriptLine(const std::string& line)
{
    // A line is a command, a dotted argument and a value: "set layer1.mobility 5" gives "set", the
    // parts "layer1" and "mobility", and "5". A command alone leaves everything else empty, and
    // whatever follows a fourth dot in the argument is dropped.
    ScriptLineParts out;
    std::string rest = line;
    ReadFirstWord(rest, &out.command);
    if (rest.empty()) return out;
    std::string argument;
    ReadFirstWord(rest, &argument);
    out.value = rest;
    RemoveCommentsFromValue(out.value);
    std::size_t at = 0;
    for (int p = 0; p < 4; ++p) {
        const std::size_t dot = argument.find('.', at);
        out.parts[static_cast<std::size_t>(p)] = argument.substr(at, dot == std::string::npos ? std::string::npos : dot - at);
        if (dot == std::string::npos) break;
        at = dot + 1;
    }
    return out;
}

// Finds "vector" anywhere in the name and splits behind it: "xvector[index]" gives "xvector" and
// "[index]". Names that begin with one of the listed operations contain the word too but are not
// vectors. Either output pointer may be null, and both outputs are left untouched when the result
// is false.
bool isScriptVector(const std::string& name, std::string* vectorName, std::string* rest)
{
    static const char* const kOperations[] = {"vectoradd", "vectorsubtract", "vectormultiply", "vectordivide",
                                              "vectorlog", "vectorexp", "vectorpower", "vectorabs",
                                              "vectorchange_sign", "vectorreciproque"};
    const std::size_t at = FindNoCase(name, "vector");
    if (at == std::string::npos) return false;
    for (const char* op : kOperations)
        if (Begins(name, op)) return false;
    if (vectorName) *vectorName = name.substr(0, at + 6);
    if (rest) *rest = name.substr(at + 6);
    return true;
}

namespace {

bool isGeneralIndexFormat(const std::string& rest) { return rest.rfind("[index]", 0) == 0; }

bool IsNumberFormat(const ScriptIndexFormat& f) { return Begins(f.text, "[number]"); }

// A typed index: "[" then digits and a closing "]" or a last digit.
bool NumberIndex(const std::string& rest)
{
    if (rest.size() <= 1 || rest[0] != '[') return false;
    // The last character is left out here because it may be a digit or the closing bracket: "[12"
    // and "[12]" both pass, so an index counts while it is still being typed.
    for (std::size_t i = 1; i + 1 < rest.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return false;
    const char last = rest.back();
    return std::isdigit(static_cast<unsigned char>(last)) || last == ']';
}

bool RestMatchesAFormat(const std::string& rest)
{
    // Without index formats there is nothing to check against, so any index is accepted.
    if (ScriptIndex.empty()) return true;
    for (const ScriptIndexFormat& f : ScriptIndex) {
        if (IsNumberFormat(f)) {
            if (NumberIndex(rest) || rest == "[") return true;
        } else if (rest.empty() || Begins(f.text, rest)) {
            return true;
        }
    }
    return false;
}

// Does the table's name match what is typed in its part?
bool ScriptVectorCompare(const std::string& name, const std::string& typed, bool* vector)
{
    std::string vectorName, rest;
    *vector = isScriptVector(name, &vectorName, &rest);
    if (!*vector) return Begins(name, typed);
    // The comparison runs both ways. "xve" is still a beginning of "xvector", while "xvector[3"
    // already goes past it, and then the part behind the vector name has to fit an index format.
    if (Begins(vectorName, typed)) return true;
    return Begins(typed, vectorName) && RestMatchesAFormat(typed.substr(vectorName.size()));
}

void VectorInsertListItem(std::vector<Proposal>& list, const std::string& name, const std::string& typed, int value)
{
    std::string vectorName, rest;
    if (!isScriptVector(name, &vectorName, &rest)) {
        list.push_back({name, value});
        return;
    }
    // Until the vector name is fully typed, one "[index]" row stands for all its index forms.
    // After that, each format that fits the typed text gets its own row.
    if (!Begins(typed, vectorName) || typed.size() < vectorName.size()) {
        list.push_back({vectorName + "[index]", value});
        return;
    }
    const std::string typedVector = typed.substr(0, vectorName.size());
    const std::string typedRest = typed.substr(vectorName.size());
    for (const ScriptIndexFormat& f : ScriptIndex) {
        if (!IsNumberFormat(f)) {
            const std::string label = vectorName + f.text;
            if (Begins(label, typed)) list.push_back({label, f.value});
        } else if (NumberIndex(typedRest)) {
            // Completes the bracket, so "xvector[12" is proposed as "xvector[12]". The 0 says that
            // the value comes next.
            list.push_back({typedVector + typedRest + (typedRest.back() == ']' ? "" : "]"), 0});
        } else if (typedRest == "[") {
            list.push_back({vectorName + f.text, f.value});
        }
    }
}

// Returns the rows for a value type code: selectable values carry 0 and explanatory hints -1. A
// code without a case gives an empty list.
std::vector<Proposal> ValueProposals(int type)
{
    const std::string letters = "xyzuvw";
    std::vector<Proposal> v;
    auto info = [&](std::string text) {
        // Of the hints below, this shortens the one for type 20, which has 33 characters.
        if (type >= 10 && type <= 28 && text.size() > 30) text.resize(30);
        v.push_back({text, -1});
    };
    auto active = [&](const std::string& text) { v.push_back({text, 0}); };
    switch (type) {
    case 0: info("no value required"); break;
    case 1: active("0"); active("1"); info("a binary value (0 or 1)"); break;
    case 2: info("an integer number"); break;
    case 3: info("a number (all types)"); break;
    case 4: info("a name"); break;
    case 5: info("a filename or full path"); break;
    case 6: info("a png-filename"); break;
    case 7: info("a script scalar"); break;
    case 8: info("script vector(s)"); break;
    case 9:
        active("loopcounter");
        active("mode");
        for (char c : letters) active(std::string(1, c) + "index");
        for (char c : letters) active(std::string("n") + c);
        info("a script integer");
        break;
    case 10:
        for (char c : letters) active(std::string(1, c));
        info("X: 1 scipt vector");
        break;
    case 11:
        for (char a : letters)
            for (char b : letters) active(std::string{a, b});
        info("XY: 2 script vectors");
        break;
    case 12: info("XYz: vector-vector-scalar"); break;
    case 13: info("XYzu: 2 vectors, 2 indices"); break;
    case 14:
    case 22:
        // Six letters in three places give 216 rows. Types 14 and 22 share them and differ only in
        // the hint.
        for (char a : letters)
            for (char b : letters)
                for (char c : letters) active(std::string{a, b, c});
        info(type == 14 ? "XYZ: 3 script vectors" : "xYZ: script 1scalar, 2 vectors");
        break;
    case 15: info("X x n"); break;
    case 16: info("X x x n"); break;
    case 17: info("xy: 2 scalars"); break;
    case 18: info("xyz: 3 scalars"); break;
    case 19: info("xY: scalar-vector"); break;
    case 20: info("xYzU: scalar-vector-scalar-vector"); break;
    case 21: info("xXYZV: scalar-4 vectors"); break;
    case 23: info("s x x"); break;
    case 24: info("i (a script index)"); break;
    case 25: info("xyZ: index-scalar-vector"); break;
    case 26: info("a system command"); break;
    case 27: info("XXXXXX n"); break;
    case 28: info("XXXXXX n x x"); break;
    case 29: info("file with list of filenames"); break;
    default: break;
    }
    return v;
}

}  // namespace

// Narrows down from left to right: the command must be complete before arguments are proposed,
// each argument part must be settled before the next is examined, and the value type comes from
// the combination that the parts select.
ScriptProposals ProposeForScriptLine(const std::string& line, int caret, bool typing)
{
    BuildPendingTables();
    ScriptProposals out;
    // A line that starts with punctuation gets no proposals. Marking the arguments as examined
    // makes the default dimming of all lists count.
    if (!line.empty() && IsPunctuation(line[0])) {
        out.argumentsExamined = true;
        return out;
    }
    // The clamp keeps substr in range when the caret lies outside the line.
    const std::string examined =
        typing ? line.substr(0, static_cast<std::size_t>(std::clamp(caret, 0, static_cast<int>(line.size())))) : line;
    ScriptLineParts parts = DecomposeScriptLine(examined);
    if (parts.parts[0].empty()) parts.value.clear();

    // Commands.
    int command = -1, matches = 0;
    for (std::size_t i = 0; i < ScriptCommands.size(); ++i) {
        if (!Begins(ScriptCommands[i], parts.command)) continue;
        out.commands.push_back({ScriptCommands[i], 1});
        command = static_cast<int>(i);
        ++matches;
    }
    // The count is tested first, since `command` is still -1 when nothing matched and must not be
    // used as an index then.
    const bool complete =
        matches == 1 && parts.command.size() == ScriptCommands[static_cast<std::size_t>(command)].size();
    out.commandDimmed = matches == 0 || complete;
    if (!complete) return out;
    out.argumentsExamined = true;

    const auto& combos = AllowedCommandArgumentCombinations;
    const int columns = static_cast<int>(combos[0].size());
    // Reduced positions of the parts so far, in the same form as the combination rows. Parts that
    // are not reached keep -1, which matches combinations without such a part.
    std::array<int, 4> chosen{-1, -1, -1, -1};
    bool previousSettled = true;
    for (int p = 0; p < 4; ++p) {
        const std::size_t up = static_cast<std::size_t>(p);
        if (!previousSettled) break;
        const std::string& typed = parts.parts[up];
        const std::vector<std::string>& table = ScriptArguments[up];
        int proposed = 0, lastName = -1;
        for (std::size_t i = 0; i < table.size(); ++i) {
            bool vector = false;
            if (!ScriptVectorCompare(table[i], typed, &vector)) continue;
            const int reduced = ReduceToFirst(p, static_cast<int>(i));
            // -2 means that no combination of this command allows the name after the parts already
            // chosen. The first combination that fits decides between 1 and 0.
            int value = -2;
            for (int c = 0; c < columns && value == -2; ++c) {
                if (combos[0][static_cast<std::size_t>(c)] != command) continue;
                bool same = true;
                for (int q = 0; q < p && same; ++q)
                    same = combos[static_cast<std::size_t>(q + 1)][static_cast<std::size_t>(c)] == chosen[static_cast<std::size_t>(q)];
                if (!same || combos[up + 1][static_cast<std::size_t>(c)] != reduced) continue;
                // The test for p < 3 is essential: for the last part, row up + 2 is row 5, which
                // holds value types and not positions.
                value = p < 3 && combos[up + 2][static_cast<std::size_t>(c)] != -1 ? 1 : 0;
            }
            if (value == -2) continue;
            VectorInsertListItem(out.arguments[up], table[i], typed, value);
            // Counts table names and not rows, since one vector name can add several rows.
            ++proposed;
            lastName = static_cast<int>(i);
        }
        bool dimmed = proposed == 0;
        bool settled = false;
        if (proposed == 1) {
            const std::string& name = table[static_cast<std::size_t>(lastName)];
            if (typed.size() == name.size()) dimmed = true;
            const int first = ReduceToFirst(p, lastName);
            if (first == lastName) {
                settled = Begins(typed, name);
            } else {
                const std::string& firstName = table[static_cast<std::size_t>(first)];
                // A later family member is recognised by comparing all but the last character with
                // the first member: "layer4" and "layer1" share "layer". The contacts differ in a
                // whole word, so they are tested by name.
                settled = Begins(typed, "contactleft") || Begins(typed, "contactright") ||
                          (typed.size() == firstName.size() && !typed.empty() &&
                           Begins(typed.substr(0, typed.size() - 1), firstName.substr(0, firstName.size() - 1)));
            }
        }
        chosen[up] = lastName >= 0 ? ReduceToFirst(p, lastName) : -1;
        out.argumentDimmed[up] = dimmed;
        previousSettled = settled;
    }
    // A list whose only row is a general "[index]" entry is opened up into one row per index
    // format, each with that format's own value.
    for (auto& list : out.arguments) {
        std::string vectorName, rest;
        if (list.size() != 1 || !isScriptVector(list[0].label, &vectorName, &rest) || !isGeneralIndexFormat(rest))
            continue;
        list.clear();
        for (const ScriptIndexFormat& f : ScriptIndex) list.push_back({vectorName + f.text, f.value});
    }

    // Values.
    for (int c = 0; c < columns; ++c) {
        if (combos[0][static_cast<std::size_t>(c)] != command) continue;
        bool same = true;
        // All four positions must agree, including the -1 of unused parts, so a combination that
        // still needs another part does not supply a value type yet.
        for (int q = 0; q < 4 && same; ++q)
            same = combos[static_cast<std::size_t>(q + 1)][static_cast<std::size_t>(c)] == chosen[static_cast<std::size_t>(q)];
        if (!same) continue;
        out.values = ValueProposals(combos[5][static_cast<std::size_t>(c)]);
        // What is already typed goes first as a selectable row. An integer value, for instance,
        // has only its hint and is dimmed, but with "5" typed there are two rows and the list
        // becomes active.
        if (!parts.value.empty()) out.values.insert(out.values.begin(), {parts.value, 0});
        out.valueDimmed = out.values.size() <= 1;
        break;
    }
    return out;
}
