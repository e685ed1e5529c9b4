/*
 * Answers questions about paths, files, the clock and the host name through POSIX calls, and makes
 * files and folders that belong to one run. The file-fact functions share StatFile, which turns
 * errno into a negative status, and they write their outputs only on success. Project folder,
 * clock and computer name each have an override variable that counts while it is not empty.
 * Private files rest on a random name created exclusively, a lock held on the open descriptor, and
 * a sweep that removes only files it can lock itself.
 */
#include "platform/util.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/numbertext.h"

namespace {

std::string projectDirOverride;
std::function<std::time_t()> clockOverride;
std::string computerNameOverride;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// ENOTDIR, a file standing where the path needs a folder, counts as not found like ENOENT.
// Unlisted values become the general error, so the result is never kFileOk, even for 0.
int StatusFromErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case EACCES:
    case EPERM: return kFileAccessDenied;
    case ENOMEM: return kFileOutOfMemory;
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP: return kFileInvalidPath;
    default: return kFileGeneralIOError;
    }
}

// stat of a regular file: kFileOk, or a negative status (a folder counts as not found).
int StatFile(const std::string& path, struct stat& st) {
    // An embedded NUL would end the C string early and make stat look at a shorter path.
    if (path.empty() || path.find('\0') != std::string::npos) return kFileInvalidPath;
    errno = 0;
    if (::stat(path.c_str(), &st) != 0) return StatusFromErrno(errno);
    if (!S_ISREG(st.st_mode)) return kFileNotFound;
    return kFileOk;
}

std::tm LocalTime(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::time_t Now() { return clockOverride ? clockOverride() : std::time(nullptr); }

}  // namespace

std::string GetProjectDir() {
    if (!projectDirOverride.empty()) return projectDirOverride;
    return ExecutableFolder();
}

std::string ExecutableFolder() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return ".";
    const std::string exe(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    // The slash of "/prog" is at 0 and must stay; "/opt/app/prog" gives "/opt/app".
    return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

void SetProjectDir(const std::string& folder) {
    projectDirOverride = folder;
    while (projectDirOverride.size() > 1 && IsSeparator(projectDirOverride.back())) projectDirOverride.pop_back();
}

// Both separators count, so that names stored by older files with Windows paths still split.
// drive + dir + name always gives the path back.
PathParts SplitPath(std::string_view path) {
    PathParts parts;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
        parts.drive = std::string(path.substr(0, 2));
        path.remove_prefix(2);
    }
    std::size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    parts.dir = std::string(path.substr(0, cut));
    parts.name = std::string(path.substr(cut));
    return parts;
}

// Separators at the start of name are dropped even when dir is empty: "/a/" and "/b" give "/a/b",
// while "" and "/b" give "b".
std::string MakePathname(std::string_view dir, std::string_view name) {
    while (!name.empty() && IsSeparator(name.front())) name.remove_prefix(1);
    if (dir.empty()) return std::string(name);
    std::string path(dir);
    if (!IsSeparator(path.back())) path += '/';
    path += name;
    return path;
}

std::string ToPlatformPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool GetFileInfo(const std::string& path, long long* size) {
    struct stat st{};
    if (StatFile(path, st) != kFileOk) return false;
    if (size) *size = static_cast<long long>(st.st_size);
    return true;
}

bool FolderExists(const std::string& path) {
    struct stat st{};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> ListFolderFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    const std::string dir = ToPlatformPath(folder);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // Without flags '*' also matches a leading dot, so hidden files are listed.
        if (::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        struct stat st{};
        if (::stat(MakePathname(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

int GetFileSize(const std::string& path, long long& size) {
    struct stat st{};
    const int status = StatFile(path, st);
    if (status == kFileOk) size = static_cast<long long>(st.st_size);
    return status;
}

int GetFileDate(const std::string& path, int& month, int& day, int& year) {
    struct stat st{};
    const int status = StatFile(path, st);
    if (status != kFileOk) return status;
    const std::tm tm = LocalTime(st.st_mtime);
    // struct tm counts months from 0 and years from 1900: 0 and 124 stand for January 2024.
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
    year = tm.tm_year + 1900;
    return kFileOk;
}

int GetFileTime(const std::string& path, int& hours, int& minutes, int& seconds) {
    struct stat st{};
    const int status = StatFile(path, st);
    if (status != kFileOk) return status;
    const std::tm tm = LocalTime(st.st_mtime);
    hours = tm.tm_hour;
    minutes = tm.tm_min;
    seconds = tm.tm_sec;
    return kFileOk;
}

void GetSystemDate(int& month, int& day, int& year) {
    const std::tm tm = LocalTime(Now());
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
    year = tm.tm_year + 1900;
}

void GetSystemTime(int& hours, int& minutes, int& seconds) {
    const std::tm tm = LocalTime(Now());
    hours = tm.tm_hour;
    minutes = tm.tm_min;
    seconds = tm.tm_sec;
}

void SetSystemClock(std::function<std::time_t()> clock) { clockOverride = std::move(clock); }

std::string GetComputerName() {
    if (!computerNameOverride.empty()) return computerNameOverride;
    char buffer[256] = {};
    // The last byte of the zeroed buffer is never offered to the call, so a name cut short still
    // ends in NUL.
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return "unknown";
    return buffer;
}

void SetComputerName(const std::string& name) { computerNameOverride = name; }

// ---- files private to this run -------------------------------------------------------------------

namespace {

constexpr std::size_t kRandomChars = 12;   // hexadecimal digits of a private name's random part

// Drawn afresh from the system's random source for each name: no state that a forked process or a
// run started at the same moment would share.
std::string RandomPart()
{
    // RemoveStalePrivateFiles accepts just these digits; the two sets must stay alike.
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string part(kRandomChars, '0');
    unsigned long long bits = 0;
    for (std::size_t i = 0; i < kRandomChars; ++i) {
        // One draw gives 32 bits, enough for eight digits of four bits, so the twelve digits need
        // draws at i = 0 and i = 8.
        if (i % 8 == 0) bits = device();
        part[i] = digits[bits & 0xF];
        bits >>= 4;
    }
    return part;
}

// Compares device and inode of the open file with those of whatever the path names now. They
// differ once the file was replaced after fd was opened, and a lock on fd then says nothing about
// the name.
bool SameFile(int fd, const std::string& path)
{
    struct stat held{}, named{};
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_nlink > 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

int CreatePrivateFile(const std::string& prefix, const std::string& suffix, std::string& path)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = prefix + RandomPart() + suffix;
        // O_EXCL refuses a name that exists, even as a symbolic link. O_CLOEXEC keeps a program
        // started by exec from inheriting the descriptor, and with it the lock.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Another run that judged the new file stale before it was locked has removed it: it was
        // never used, and a fresh one is made.
        if (::flock(fd, LOCK_EX) == 0 && SameFile(fd, path)) return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

void RemoveStalePrivateFiles(const std::string& prefix, const std::string& suffix)
{
    const PathParts parts = SplitPath(prefix);
    const std::string folder = parts.drive + parts.dir;
    const std::string& start = parts.name;
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // With the prefix "run_" and the suffix ".tmp" only names of 4 + 12 + 4 = 20 characters
        // pass. The exact length also keeps the positions used below in range.
        if (name.size() != start.size() + kRandomChars + suffix.size()) continue;
        if (name.compare(0, start.size(), start) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string random = name.substr(start.size(), kRandomChars);
        if (random.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        stale.push_back(folder + name);
    }
    ::closedir(d);
    for (const std::string& path : stale) {
        // O_NOFOLLOW turns away symbolic links, and O_NONBLOCK keeps a named pipe from stalling
        // the open.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        // LOCK_NB makes a held lock fail at once instead of waiting for its run to end. SameFile
        // must follow the lock, since the name may have passed to another file after the open.
        // Unlinking comes before close, which releases the lock: a creator waiting in
        // CreatePrivateFile then gets its lock only after the name is gone, fails its own SameFile
        // check and tries a new name.
        struct stat st{};
        // Only a regular file that no run holds, and the very file that was looked at.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path))
            ::unlink(path.c_str());
        ::close(fd);
    }
}

namespace {

// Makes "<folder>/<name>XXXXXX" new; its path, or empty (errno set).
std::string MakeFolderIn(const std::string& folder, const std::string& name)
{
    // mkdtemp overwrites the six X in place, so the text must be writable and then holds the
    // finished path.
    std::string pattern = MakePathname(folder, name + "XXXXXX");
    return ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Why the folder TMPDIR names cannot take a new folder ("" where it can; `made` receives the new one).
std::string TemporaryFolderFault(const std::string& folder, const std::string& name, std::string& made)
{
    if (folder.empty() || folder.front() != '/')
        return "it is not a full path (a relative name would move with the working folder)";
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return errno == ENOENT ? "there is no such folder" : std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "it is not a folder";
    // Making the folder is itself the test, as a read-only or full disk shows up only now.
    made = MakeFolderIn(folder, name);
    return made.empty() ? std::string("no folder can be made in it: ") + std::strerror(errno) : std::string();
}

}  // namespace

std::string CreatePrivateFolder(const std::string& name, std::string& refused)
{
    refused.clear();
    std::string made;
    if (const char* named = std::getenv("TMPDIR"); named != nullptr && *named != '\0') {
        refused = TemporaryFolderFault(named, name, made);
        if (refused.empty()) return made;
    }
    // A refused TMPDIR does not end the search, and `refused` keeps its reason even when one of
    // these folders serves.
    for (const std::string& folder : {std::string("/tmp"), ExecutableFolder()})
        if (made = MakeFolderIn(folder, name); !made.empty()) return made;
    return {};
}

PrivateFile::PrivateFile(const std::string& prefix, const std::string& suffix)
{
    RemoveStalePrivateFiles(prefix, suffix);
    fd_ = CreatePrivateFile(prefix, suffix, path_);
    // CreatePrivateFile leaves the last name it tried in path_, which would look like success to a
    // caller of path().
    if (fd_ < 0) path_.clear();
}

PrivateFile::~PrivateFile()
{
    // The name is removed while the lock is still held; closing first would let the sweep of
    // another run act on it.
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
}

std::string FileNameOfLine(std::string_view text)
{
    std::size_t end = text.size();
    while (end > 0 && IsSpaceOrTab(text[end - 1])) --end;
    return std::string(text.substr(0, end));
}

void DropByteOrderMark(std::string& firstLine)
{
    // Searching backwards from position 0 can match only at the start, so the same bytes further
    // along stay.
    if (firstLine.rfind("\xEF\xBB\xBF", 0) == 0) firstLine.erase(0, 3);
}
