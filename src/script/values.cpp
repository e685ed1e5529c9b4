// Script arguments and values: the dotted argument, the value forms, file-name lists and the
// targets of the get command.
#include <cctype>
#include <cmath>
#include <fstream>

#include "model/errors.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"
#include "script/script.h"
#include "script/script_internal.h"

using namespace script_detail;

// Splits the argument at its dots into four parts. They are cleared first, so "a.b" leaves the
// last two empty; for the same reason the argument must not be the same string as one of the
// outputs.
void InterpretScriptVariable(const std::string& argument, std::string& part1, std::string& part2,
                             std::string& part3, std::string& part4)
{
    std::string* parts[4] = {&part1, &part2, &part3, &part4};
    for (std::string* p : parts) p->clear();
    int k = 0;
    for (char c : argument) {
        if (c == '.') {
            // The fourth dot ends the reading: "a.b.c.d.e" keeps "d" as its last part and drops
            // "e". Without the break, the next character would index past the four pointers.
            if (++k == 4) break;
            continue;
        }
        // A part holds at most 67 characters; the rest of an overlong part is not kept.
        if (static_cast<int>(parts[k]->size()) < SCRIPT_WORD_LENGTH) parts[k]->push_back(c);
    }
}

// Returns an empty string for a well-formed path and otherwise the reason to report. A dot between
// brackets separates nothing, so "a[1.5].b" has two parts.
std::string PathFormFault(const std::string& argument)
{
    int depth = 0;
    std::size_t partLength = 0;
    for (char c : argument) {
        if (c == '[') ++depth;
        // The depth does not fall below zero, so a stray ']' counts as an ordinary character and
        // later dots still separate.
        if (c == ']' && depth > 0) --depth;
        if (c != '.' || depth > 0) {
            ++partLength;
            continue;
        }
        // Catches a leading dot as well as two dots in a row, since in both cases nothing was
        // counted since the last separator.
        if (partLength == 0) return "the path has an empty part";
        partLength = 0;
    }
    // Has to come before the next test: an empty argument also has a part length of 0 and would be
    // reported as ending with a dot.
    if (argument.empty()) return "no path given";
    if (partLength == 0) return "the path ends with a dot";
    return {};
}

// Turns the letter of a script variable, in either case, into its index in the script arrays.
// Callers must test for -1 before they index with it.
int GetSCRmode(char letter)
{
    // The cast is needed because tolower is undefined for a negative char.
    switch (std::tolower(static_cast<unsigned char>(letter))) {
    case 'x': return 0;
    case 'y': return 1;
    case 'z': return 2;
    case 'u': return 3;
    case 'v': return 4;
    case 'w': return 5;
    default: return -1;
    }
}

namespace {

const char* kValueTitle = "Error in interpreting value of Set or Math command";

// The text after the first '[' up to the next white space.
std::string IndexText(const std::string& value)
{
    const std::size_t b = value.find('[');
    if (b == std::string::npos) return "";
    std::size_t e = b + 1;
    while (e < value.size() && !std::isspace(static_cast<unsigned char>(value[e]))) ++e;
    // The closing bracket stays in the text: "xvector[3]" gives "3]" and "xvector[yvector[2]]"
    // gives "yvector[2]]". The callers read it from the front.
    return value.substr(b + 1, e - b - 1);
}

}  // namespace

// Tries the named variables first and a written number last. A failure is reported and yields -1,
// which a script may also mean as a value, so the result alone does not show whether reading
// succeeded.
double ScriptValueToNumerical(const std::string& value, ScriptVariables& script, const std::string& line)
{
    const std::string commandLine = "Command line: " + line;
    // Position 1 means that exactly one letter stands before the word, as in "xvalue" or "yindex";
    // that letter picks the variable.
    if (FindNoCase(value, "value") == 1 || FindNoCase(value, "index") == 1) {
        const int l = GetSCRmode(value[0]);
        if (l < 0) {
            ReportCommandFailure(kValueTitle, commandLine);
            return -1.0;
        }
        return FindNoCase(value, "value") == 1 ? script.value[l] : static_cast<double>(script.index[l]);
    }
    if (FindNoCase(value, "vector[") == 1) {
        const int l = GetSCRmode(value[0]);
        if (l < 0) {
            ReportCommandFailure(kValueTitle, commandLine);
            return -1.0;
        }
        const std::string indexText = IndexText(value);
        const int length = script.dimension[l];
        long long i = 0;
        if (LeadingInteger(indexText, &i)) {
            // Elements count from 0, and dimension is the bound, so it must agree with the real
            // length of svector.
            if (i >= 0 && i < length) return script.svector[l][static_cast<std::size_t>(i)];
            ReportCommandFailure(kValueTitle, Fmt("%s\nIndex of scriptvariable %s out of range\nIndex = %i; min = 0; max = %i",
                                                  commandLine, script.name[l], i, length - 1));
            return -1.0;
        }
        if (Begins(indexText, "last")) {
            // For an empty vector this gives -1, which the range test below refuses.
            i = length - 1;
        } else {
            // An index may itself be a script value, so "xvector[yindex]" is read by calling this
            // function again on the inner text.
            const double d = ScriptValueToNumerical(indexText, script, line);
            // The size test comes before the cast, because converting a double that does not fit
            // is undefined. The fraction is dropped, so 2.9 gives element 2; an unusable number
            // becomes -1 and is refused.
            i = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<long long>(d) : -1;
        }
        if (i >= 0 && i < length) return script.svector[l][static_cast<std::size_t>(i)];
        ReportCommandFailure("Error in the interpretation of a vector-value",
                             commandLine + "\nvector-value not recognised: value = " + value);
        return -1.0;
    }
    if (Begins(value, "mode")) return script.mode;
    if (Begins(value, "loopcounter")) return script.loopcounter;
    if (Begins(value, "maxiteration")) return script.maxiteration;
    if (Begins(value, "looperror")) return script.looperror;
    // Anything beginning with "n" is taken as a vector length and does not reach the number
    // reading: "nx" gives the length of the x vector.
    if (Begins(value, "n")) {
        const int l = value.size() > 1 ? GetSCRmode(value[1]) : -1;
        if (l < 0) {
            ReportCommandFailure("Error in interpreting value of Set, Get or Math command",
                                 commandLine + "\n" + ScriptPlace());
            return -1.0;
        }
        return script.dimension[l];
    }
    // Gives -1 without a report of its own; ScriptNeededNumber is the way in for commands that
    // must complain about a missing value.
    if (value.empty()) return -1.0;
    // A number that runs into text is the number it begins with ("2.5abc" is 2.5), reported; one
    // with a mark between its digits ("1,5" is no 1) is not recognised, and the report says why.
    const WrittenNumber given = NumberAtStart(value);
    if (NumberTaken(given)) {
        if (given.Misspelt())
            ReportTakenNumber("Error in the value of Set, Get or Math command",
                              commandLine + "\nthe value runs into text: value = " + value + "\n" + ScriptPlace() + "\n" +
                                  ScriptTakenNumberText(given));
        return given.value;
    }
    const std::string misspelt = given.Misspelt() ? "\nthe number is misspelt: " + MisspeltText(given) : "";
    ReportCommandFailure("Error in the value of Set, Get or Math command",
                         commandLine + "\nvalue not recognised: value = " + value + "\n" + ScriptPlace() + misspelt);
    return -1.0;
}

double ScriptNeededNumber(const std::string& value, ScriptVariables& script, const std::string& line)
{
    // Blanks and tabs alone count as no value. That case is reported here, since the function
    // called would not describe it as missing.
    if (value.find_first_not_of(kSpaceOrTab) != std::string::npos) return ScriptValueToNumerical(value, script, line);
    ReportCommandFailure("Error in the value of Set, Get or Math command",
                         "Command line: " + line + "\nno value given: the command needs a number and goes on with -1\n" +
                             ScriptPlace());
    return -1.0;
}

// Lets a caller tell a failed reading from a real -1: an empty result means that a value was
// written but could not be read.
std::optional<double> ScriptSettingNumber(const std::string& value, ScriptVariables& script, const std::string& line)
{
    // A value not given at all goes on with -1, as its report says.
    if (value.find_first_not_of(kSpaceOrTab) == std::string::npos) return ScriptNeededNumber(value, script, line);
    // The failure count is compared before and after the reading, because -1 is both the fallback
    // and a legal value.
    const int failures = ScriptFailureCount();
    const double v = ScriptNeededNumber(value, script, line);
    if (ScriptFailureCount() != failures) return std::nullopt;
    return v;
}

void SplitInWords(int count, const std::string& text, std::string& w1, std::string& w2, std::string& w3,
                  std::string& w4)
{
    (void)count;
    std::string* words[4] = {&w1, &w2, &w3, &w4};
    // Works on a copy because each call takes a word off the front; text after the fourth word is
    // dropped.
    std::string rest = text;
    for (std::string* w : words) ReadFirstWord(rest, w);
}

// Returns 1 if the part does not ask for a list, 0 if a name was taken, and -1 after a reported
// failure. Just the 0 case changes value and path. The value has the form "list.txt[2]", and
// entries count from 0.
int PickFileFromFilenamelistFile(const std::string& command, const std::string& argument, std::string& value,
                                 const std::string& part, std::string& path)
{
    if (!Begins(part, "filenamelist")) return 1;
    const std::string title = "Error whilst retrieving a filename from a file with a list of filenames";
    const std::string head = "Script command: " + command + " " + argument + " " + value + "\n";
    const std::size_t open = value.find('[');
    const std::size_t close = value.find(']');
    // At least one character must stand between the brackets, so "list.txt[]" is refused, and so
    // is a ']' that comes before the '['.
    if (open == std::string::npos || close == std::string::npos || close < open + 2) {
        ReportCommandFailure(title, head + "no index [...] found after the name/path of the file with the list of filenames");
        return -1;
    }
    const std::string listName = value.substr(0, open);
    long long size = 0;
    if (GetFileSize(ToPlatformPath(listName), size) < 0 || !GetFileInfo(ToPlatformPath(listName))) {
        ReportCommandFailure(title, head + "file with list of filenames not found:\npath or name: " + listName);
        return -1;
    }
    std::ifstream in(ToPlatformPath(listName), std::ios::binary);
    if (!in) {
        ReportCommandFailure(title, head + "unable to open file with file name list:\npath or name: " + listName);
        return -1;
    }
    std::vector<std::string> names;
    std::string l;
    while (std::getline(in, l)) {
        // The file is opened in binary mode, so the carriage return of a CR LF line end is still
        // there and would become part of the name.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // No name has been stored yet only while the first line is handled, the one place where a
        // byte order mark can stand. It goes before the test for an empty line, so a mark alone
        // counts as empty.
        if (names.empty()) DropByteOrderMark(l);
        // The first empty line closes the list; names after it cannot be reached by an index.
        if (l.empty()) break;
        // Blanks and tabs an editor leaves after a name are no part of it.
        names.push_back(FileNameOfLine(l));
    }
    const long long n = static_cast<long long>(names.size());
    const std::string indexText = value.substr(open + 1, close - open - 1);
    long long index = 0;
    const WrittenNumber given = NumberAtStart(indexText);
    const double d = given.value;
    const std::string misspelt = given.Misspelt() ? MisspeltText(given) : "";
    // An index is the integer part of the number it begins with ("1.5" is entry 1; "1x" too, reported);
    // one with a mark between its digits ("1,5") names no entry.
    if (NumberTaken(given) && std::fabs(d) < 1e15) {
        index = static_cast<long long>(d);
        if (given.Misspelt()) {
            const ScriptValueUnit none("");
            ReportTakenNumber(title, head + "the index of the list name file runs into text: index: [" + indexText +
                                         "]\n" + ScriptTakenNumberText(given) + "\n" + ScriptPlace());
        }
    } else {
        // The words are tried only if no misspelt number was found. For an empty list "last" gives
        // -1, which the range test below refuses.
        if (misspelt.empty() && Begins(indexText, "last")) index = n - 1;
        else if (misspelt.empty() && Begins(indexText, "loopcounter")) index = theScript.loopcounter;
        else if (misspelt.empty() && Begins(indexText, "mode")) index = theScript.mode;
        else if (misspelt.empty() && Begins(indexText, "maxiteration")) index = theScript.maxiteration;
        else {
            ReportCommandFailure(title, head + "the index of the list name file could not be interpreted:\nindex: [" +
                                            indexText + "]" +
                                            (misspelt.empty() ? "" : "\nthe number is misspelt: " + misspelt) + "\n" +
                                            ScriptPlace());
            return -1;
        }
    }
    if (index < 0 || index >= n) {
        ReportCommandFailure(title, head + Fmt("the index of the list name file is out of its range [0,%i]\nindex= %i",
                                               n - 1, index));
        return -1;
    }
    const std::string taken = names[static_cast<std::size_t>(index)];
    if (static_cast<int>(taken.size()) > SCRIPT_PATH_LENGTH) {
        ReportCommandFailure(title, head + Fmt("file %i from the list of filenames is longer than %i characters",
                                               index, SCRIPT_PATH_LENGTH));
        return -1;
    }
    // Only a load needs the file to exist already; for other commands the name is taken without
    // this check.
    if (Begins(command, "load") && !GetFileInfo(ToPlatformPath(taken))) {
        ReportCommandFailure(title, "Script command: load " + argument + " " + value + "\n" +
                                        Fmt("file %i from the list of filenames was not found:\npath or name: %s",
                                            index, taken));
        return -1;
    }
    // Assigned after the last check, so a failure leaves the caller's strings as they were and the
    // reports can still quote the value as written.
    value = taken;
    path = taken;
    return 0;
}

// Stores a number in the script variable that the target names, with the same names that
// ScriptValueToNumerical reads. A target that is not understood is reported and nothing is stored.
void PostProcesValue(double number, const std::string& target, ScriptVariables& script, const std::string& argument)
{
    const std::string commandLine = "Command line: get " + argument + " " + target;
    // Casting a double that does not fit an int is undefined, so the limits come first: 2.9 gives
    // 2, 3e9 gives 2147483647, and infinity or not-a-number gives 0.
    const auto truncated = [](double d) -> int {
        if (!std::isfinite(d)) return 0;
        if (d > 2147483647.0) return 2147483647;
        if (d < -2147483647.0) return -2147483647;
        return static_cast<int>(d);
    };
    const bool isValue = FindNoCase(target, "value") == 1;
    const bool isIndex = FindNoCase(target, "index") == 1;
    const bool isElement = FindNoCase(target, "vector[") == 1;
    // The name without a bracket, such as "xvector", means insertion at the front; with a bracket
    // it names one element.
    const bool isFront = FindNoCase(target, "vector") == 1 && FindNoCase(target, "vector[") == std::string::npos;
    if (isValue || isIndex || isElement || isFront) {
        const int l = GetSCRmode(target[0]);
        if (l < 0) {
            ReportCommandFailure("Error in interpreting value of Get command", commandLine);
            return;
        }
        if (isValue) {
            script.value[l] = number;
        } else if (isIndex) {
            script.index[l] = truncated(number);
        } else if (isFront) {
            // The length is checked before the vector grows, and adding 1.0 makes the sum a
            // double, so it cannot overflow an int.
            if (!VectorLengthAllowed(l, script.dimension[l] + 1.0, commandLine)) return;
            auto& v = script.svector[l];
            v.insert(v.begin(), number);
            // Storing 5 in "xvector" holding 1, 2 gives 5, 1, 2 and a dimension of 3. The
            // dimension must follow the vector, because the index checks rely on it.
            script.dimension[l] = static_cast<int>(v.size());
        } else {
            const std::string indexText = IndexText(target);
            const int length = script.dimension[l];
            long long i = 0;
            if (LeadingInteger(indexText, &i)) {
                // A written -1 appends to the vector. The meaning belongs to the literal index
                // alone: a -1 that comes out of a variable is refused further down.
                if (i == -1) {
                    if (!VectorLengthAllowed(l, length + 1.0, commandLine)) return;
                    script.svector[l].push_back(number);
                    script.dimension[l] = static_cast<int>(script.svector[l].size());
                } else if (i >= 0 && i < length) {
                    script.svector[l][static_cast<std::size_t>(i)] = number;
                } else {
                    ReportCommandFailure("Error in interpreting target of Get command",
                                         Fmt("%s\nIndex of target xvector out of range\nIndex = %i; min = 0; max = %i",
                                          commandLine, i, length - 1));
                }
                // A literal index is settled here, whether stored or reported; what follows
                // handles "last" and an index that is itself a script value.
                return;
            }
            if (Begins(indexText, "last")) {
                i = length - 1;
            } else {
                const double d = ScriptValueToNumerical(indexText, script, "get " + argument + " " + target);
                // Same conversion as when a vector element is read; a failed inner reading gives
                // -1 and ends in the report below.
                i = std::isfinite(d) && std::fabs(d) < 1e9 ? static_cast<long long>(d) : -1;
            }
            if (i >= 0 && i < length) {
                script.svector[l][static_cast<std::size_t>(i)] = number;
            } else {
                ReportCommandFailure("Error in the interpretation of a vector-value",
                                     commandLine + "\nthe index of the target-vector is not recognised: value = " +
                                      indexText);
            }
        }
        return;
    }
    const char* warning = nullptr;
    int stored = truncated(number);
    if (Begins(target, "mode")) {
        script.mode = stored;
        warning = "mode";
    } else if (Begins(target, "loopcounter")) {
        script.loopcounter = stored;
        warning = "loopcounter";
    } else if (Begins(target, "maxiteration")) {
        script.maxiteration = stored;
        warning = "maxiteration";
    } else if (Begins(target, "n")) {
        // "nx" as a target resizes the x vector rather than storing a parameter.
        const int l = target.size() > 1 ? GetSCRmode(target[1]) : -1;
        if (l < 0) {
            ReportCommandFailure("Error in interpreting value of Get command", commandLine);
            return;
        }
        if (stored < 0) {
            ReportCommandFailure("Error in the target of Get command",
                                 commandLine + Fmt("\na vector cannot have a negative length: length = %i", stored));
            return;
        }
        // The check gets the number itself, not the limited integer, so 3e9 is judged by its real
        // size.
        if (!VectorLengthAllowed(l, number, commandLine)) return;
        ResizeScriptVector(script, l, stored);
        return;
    } else {
        ReportCommandFailure("Error in the target of Get command", commandLine + "\nTarget not recognised: target = " + target);
        return;
    }
    // Only mode, loopcounter and maxiteration get this far, so warning is set. A negative value
    // has already been stored and stays; the message is just a warning.
    if (stored < 0) {
        VORNAErrorMessage("Warning in the target value of Get command",
                          Fmt("%s\na negative %s parameter was passed: mode = %i", commandLine, warning, stored));
    }
}
