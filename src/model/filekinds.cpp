/*
 * Ties each kind of file to an extension and a sub-folder of the project directory through one
 * table, and uses it to recognise kinds and to complete bare file names. A name that already has a
 * drive or folder is not completed. CheckVORNAPaths and MakeFullPath complete names by different
 * folder rules, and both report and refuse a result longer than MAX_PATH_LENGTH. IsFileFound
 * builds on the first of them, while DetermineVORNAFiletype relies on the two Extract functions,
 * which consume their text from the front and so must run in order.
 */
#include "model/filekinds.h"

#include <cctype>

#include "model/errors.h"
#include "model/limits.h"
#include "platform/fmtio.h"
#include "platform/util.h"

namespace {

struct KindRow {
    int kind;
    const char* extension;    // nullptr: no extension yields the kind
    const char* folder;       // sub-folder given by CheckVORNAPaths, nullptr: none
    bool data_reader_folder;  // MakeFullPath uses the same sub-folder
};

// Rows are found by their kind, not by position: kind -1 stands first, so kind 0 is the second
// row. A row with data_reader_folder true must have a folder, since MakeFullPath uses it without a
// null test.
const KindRow kKinds[] = {
    {-1, nullptr, "results", false},      {0, "def", "def", false},
    {1, "spe", "spectrum", true},         {2, "abs", "absorption", true},
    {3, "ftr", "filter", true},           {4, "gen", "generation", true},
    {5, "opt", "optcapt", true},          {6, "bdf", "bdf", true},
    {7, nullptr, "bdf", true},            {8, "act", "def", false},
    {9, "sbf", "bdf", false},             {10, "srf", "bdf", false},
    {11, "script", "script", false},      {12, nullptr, "bdf", false},
    {13, "vorna", "def", false},          {14, "eb", "results", false},
    {15, nullptr, "results", false},      {16, "ac", "results", false},
    {17, "iv", "results", false},         {18, "cv", "results", false},
    {19, "cf", "results", false},         {20, "qe", "results", false},
    {21, nullptr, nullptr, false},        {22, nullptr, nullptr, false},
    {23, nullptr, "results", false},      {24, nullptr, "results", false},
    {25, nullptr, "results", false},      {26, "grad", "grading", true},
    {27, nullptr, "measurements", false}, {28, nullptr, "bdf", false},
    {29, nullptr, "scaling", false},      {30, "wp2", "def", false},
    {31, "material", "materials", true},
};

// Returns null for a kind without a row; callers then treat it as a kind without a sub-folder.
const KindRow* row_of(int kind)
{
    for (const KindRow& r : kKinds)
        if (r.kind == kind) return &r;
    return nullptr;
}

bool equal_ignoring_case(const std::string& a, const char* b)
{
    const std::string bb(b);
    if (a.size() != bb.size()) return false;
    // The casts matter: std::tolower is undefined for negative char values, which bytes above 127
    // can be.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(bb[i])))
            return false;
    return true;
}

void drop_trailing_blanks(std::string& s)
{
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

// A name "has a folder" when it holds a drive or a folder part, with either separator.
bool has_drive_or_folder(const std::string& name)
{
    const PathParts parts = SplitPath(ToPlatformPath(name));
    return !parts.drive.empty() || !parts.dir.empty();
}

void report_too_long(const std::string& name, const std::string& folder)
{
    VORNAErrorMessage("Error whilst setting a file name !",
                      Fmt("%s<The file name %s completed with the folder %s is longer than %i characters; "
                          "the name is not completed.",
                          name, folder, MAX_PATH_LENGTH));
}

} // namespace

// An empty result means either an unknown kind or one without a folder, such as 21.
std::string VORNAKindFolder(int kind)
{
    const KindRow* r = row_of(kind);
    return r && r->folder ? r->folder : "";
}

int DetermineVORNAFiletype(const std::string& name)
{
    // Works on a shortened copy, because the Extract functions remove what they read. For
    // "cell.def" the first leaves "def" and the second takes it, which gives kind 0.
    std::string text = name.substr(0, MAX_SHORT_NAME_LENGTH);
    std::string base, extension;
    ExtractFilename(text, base);
    ExtractExtensionname(text, extension);
    if (extension.empty()) return FILEKIND_OTHER;
    // Grading files are written "*.grd" by the file dialogs; the grading-data overview files
    // of the cell panel are "*.grad". Both belong to the grading folder.
    if (equal_ignoring_case(extension, "grd")) return FILEKIND_GRADING;
    for (const KindRow& r : kKinds)
        if (r.extension && equal_ignoring_case(extension, r.extension)) return r.kind;
    return FILEKIND_OTHER;
}

// Either output pointer may be null. When the completed name is too long the result is -1, and
// *fullPath still receives the given name without its trailing blanks.
int CheckVORNAPaths(std::string* fullPath, std::string* fileName, const std::string& name, int kind)
{
    const std::string given = name; // fullPath may alias name
    if (fileName) {
        *fileName = SplitPath(ToPlatformPath(given)).name;
        drop_trailing_blanks(*fileName);
    }
    if (!fullPath) return 0;

    std::string result = given;
    int status = 0;
    const KindRow* r = row_of(kind);
    if (!has_drive_or_folder(given) && r && r->folder) {
        const std::string folder = MakePathname(GetProjectDir(), r->folder);
        std::string completed = MakePathname(folder, given);
        // Blanks go before the length is measured, so padding cannot make a name too long.
        drop_trailing_blanks(completed);
        if (static_cast<int>(completed.size()) > MAX_PATH_LENGTH) {
            report_too_long(given, folder);
            status = -1;
        } else {
            result = completed;
        }
    }
    drop_trailing_blanks(result);
    *fullPath = result;
    return status;
}

// Completes the name in place. Kinds without data_reader_folder get the project directory itself:
// a bare kind 8 name goes there, whereas CheckVORNAPaths puts it in "def". On -1 the name is
// unchanged.
int MakeFullPath(std::string& name, int kind)
{
    if (name.empty() || has_drive_or_folder(name)) return 0;
    const KindRow* r = row_of(kind);
    std::string folder = GetProjectDir();
    if (r && r->data_reader_folder) folder = MakePathname(folder, r->folder);
    const std::string completed = MakePathname(folder, name);
    if (static_cast<int>(completed.size()) > MAX_PATH_LENGTH) {
        report_too_long(name, folder);
        return -1;
    }
    name = completed;
    return 0;
}

namespace {

// A file of zero length counts as missing.
bool exists_and_not_empty(const std::string& name)
{
    long long size = 0;
    return GetFileInfo(ToPlatformPath(name), &size) && size > 0;
}

} // namespace

// Tries the name as given, then in the folder of its kind. The second try rewrites the caller's
// name, even when the result is 0.
int IsFileFound(std::string& name, int kind)
{
    if (name.empty()) return 0;
    if (exists_and_not_empty(name)) return 1;
    CheckVORNAPaths(&name, nullptr, name, kind);
    return exists_and_not_empty(name) ? 1 : 0;
}

// Splits at the first dot whose following word runs to a blank or the end of the text. In
// "cell.v2.def 5" the word "v2" ends at another dot, so name becomes "cell.v2" and text keeps "def
// 5". Returns 1 for a split, 0 when only blanks or nothing precede the dot, and -1 without such a
// dot.
int ExtractFilename(std::string& text, std::string& name)
{
    name.clear();
    const std::size_t n = text.size();
    std::size_t pos = 0;
    bool at_extension_dot = false;
    while (true) {
        while (pos < n && text[pos] != '.') ++pos;
        if (pos == n) break;                 // no extension dot
        if (pos == n - 1) {                  // a dot that ends the text
            at_extension_dot = true;
            break;
        }
        std::size_t end = pos + 1;           // the word after the dot
        while (end < n && text[end] != '.' && text[end] != ' ') ++end;
        if (end == n || text[end] == ' ') {
            at_extension_dot = true;
            break;
        }
        pos = pos + 1;                       // this dot belongs to the name
    }
    // The whole text becomes the name and nothing is left, so a following ExtractExtensionname
    // finds no extension.
    if (!at_extension_dot) {
        name = text;
        text.clear();
        return -1;
    }
    bool only_blanks = true;
    for (std::size_t i = 0; i < pos; ++i)
        if (text[i] != ' ') only_blanks = false;
    if (only_blanks) {
        text.erase(0, 1);
        return 0;
    }
    name = text.substr(0, pos);
    text.erase(0, pos + 1);
    return 1;
}

// Takes the leading letters and digits and the blanks after them: "def 5" gives "def" and leaves
// "5". Returns 1 if it took an extension, 0 if the text starts with another character and -1 if it
// is empty.
int ExtractExtensionname(std::string& text, std::string& extension)
{
    extension.clear();
    if (text.empty()) return -1;
    std::size_t pos = 0;
    while (pos < text.size() && std::isalnum(static_cast<unsigned char>(text[pos]))) ++pos;
    extension = text.substr(0, pos);
    std::size_t end = pos;
    // Text that starts with neither a blank nor a letter or digit stays as it is.
    if (pos > 0 || text[0] == ' ')
        while (end < text.size() && text[end] == ' ') ++end;
    text.erase(0, end);
    return pos > 0 ? 1 : 0;
}
