// Program folder, paths, file facts, date and time, computer name.
//
// Paths use '/' as separator. Texts that still carry the Windows separator ('\') are turned into
// '/' by ToPlatformPath before they reach the file system.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Status codes of the file-fact functions (GetFileSize, GetFileDate, GetFileTime, GetFileInfo).
enum FileStatusCode {
    kFileOk = 0,
    kFileNotFound = -1,         // file not found or folder in path not found
    kFileGeneralIOError = -3,   // general I/O error
    kFileOutOfMemory = -4,      // insufficient memory
    kFileInvalidPath = -5,      // invalid path
    kFileAccessDenied = -6,     // access denied
};

// The program folder: the folder of the running executable, without a trailing separator.
// SetProjectDir overrides it (tests, headless runs); an empty text restores the default.
std::string GetProjectDir();
// The folder of the running executable itself, whatever a test has set the project folder to.
std::string ExecutableFolder();
void SetProjectDir(const std::string& folder);

// Parts of a path. dir keeps its trailing '/' ("/opt/vorna/def/"), name is the file name with
// its extension; drive is empty on this platform except for a Windows-style "C:" prefix.
struct PathParts {
    std::string drive;
    std::string dir;
    std::string name;
};
PathParts SplitPath(std::string_view path);

// A file name as a line of a file gives it, without the blanks and tabs an editor may leave after
// it: no reader takes them as part of the name.
std::string FileNameOfLine(std::string_view text);
// The UTF-8 byte-order mark an editor may put at the start of a text file, taken off the file's first
// line: no reader takes it as part of a key, a number or a name.
void DropByteOrderMark(std::string& firstLine);

// Joins a folder and a name with exactly one '/' between them. An empty folder gives the name.
std::string MakePathname(std::string_view dir, std::string_view name);

// Replaces every '\' of a path by '/'.
std::string ToPlatformPath(std::string_view path);

// True when path names an existing regular file; its size goes to *size when given.
bool GetFileInfo(const std::string& path, long long* size = nullptr);
// True when path names an existing folder.
bool FolderExists(const std::string& path);
// Names (without folder) of the regular files in `folder` whose names match `pattern` ('*' and '?'
// wildcards, case as given), sorted by name; empty when the folder cannot be read.
std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern);

// Size in bytes. Returns kFileOk or a negative FileStatusCode (size untouched then).
int GetFileSize(const std::string& path, long long& size);
// Local modification date and time of a file. Return kFileOk or a negative FileStatusCode.
int GetFileDate(const std::string& path, int& month, int& day, int& year);
int GetFileTime(const std::string& path, int& hours, int& minutes, int& seconds);

// Present local date and time, from the system clock or from the clock set for tests.
void GetSystemDate(int& month, int& day, int& year);
void GetSystemTime(int& hours, int& minutes, int& seconds);
// Replaces the clock (seconds since the epoch); an empty function restores the system clock.
void SetSystemClock(std::function<std::time_t()> clock);

// Name of this computer ("unknown" when it cannot be found). SetComputerName overrides it for
// tests; an empty text restores the real name.
std::string GetComputerName();
void SetComputerName(const std::string& name);

// ---- files private to this run -------------------------------------------------------------------
//
// Runs that share a program folder (even from separate process-ID namespaces, where process numbers
// coincide) must never meet in each other's temporary files. A private file is created new
// (exclusively) under a name with a random part, and held locked while its run uses it: a file of
// that naming that no one holds locked was left by a run that ended abnormally, and any later run may
// remove it. The lock goes with the process, however it ends.

// Creates a new private file "<prefix><random part><suffix>" and locks it. Returns the open
// descriptor (the caller keeps it open while the file is in use, and closes it after removing the
// file) and the name in `path`, or -1 with errno set.
int CreatePrivateFile(const std::string& prefix, const std::string& suffix, std::string& path);
// Removes the files "<prefix><random part><suffix>" (the prefix may hold a folder) that no run holds:
// the left-overs of runs that were killed. Files of running programs stay.
void RemoveStalePrivateFiles(const std::string& prefix, const std::string& suffix);

// A new folder of this run's own, "<name><random part>" (made by mkdtemp, readable by this user
// only), in the first temporary folder that can take one: the folder TMPDIR names, the system's
// ("/tmp"), the program folder. The folder TMPDIR names serves only as a full path to a folder in
// which the new one can be made; where it is set and cannot serve, `refused` says why (else it is
// left empty). The new folder's full path, or empty where no folder could take one (errno tells why).
std::string CreatePrivateFolder(const std::string& name, std::string& refused);

// A private file for as long as the object lives: created (after the stale files of the same naming
// have been removed) by the constructor, removed by the destructor. path() is empty when the file
// could not be created (errno tells why).
class PrivateFile {
public:
    PrivateFile(const std::string& prefix, const std::string& suffix);
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    const std::string& path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
};
