// Shared helpers of the results tests: a temporary folder, whole-file reads, captured popups and a
// fixed clock.
#pragma once

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/version.h"
#include "model/datalist.h"
#include "model/errors.h"
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace results_test {

inline std::string TempDir(const std::string& name) {
    // Test cases run as separate processes side by side: the folder is theirs alone.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vorna_results_" + name + "_" + std::to_string(::getpid()) + "_" +
                      (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Removed when the test program ends, with every other folder it made.
    static std::vector<std::filesystem::path> made;
    if (made.empty())
        std::atexit([] {
            std::error_code ignored;
            for (const auto& d : made) std::filesystem::remove_all(d, ignored);
        });
    made.push_back(dir);
    return dir.string();
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) out.push_back(line);
    return out;
}

// Popups shown while the object lives; file dialogs answer with `savePath` (empty: cancel).
struct PopupCapture {
    std::vector<PopupRequest> shown;
    std::string savePath;
    PopupCapture() {
        SetPopupResponder([this](const PopupRequest& r) {
            shown.push_back(r);
            PopupAnswer a;
            if (r.kind == PopupKind::FileSelect && !savePath.empty()) {
                a.result = VAL_NEW_FILE_SELECTED;
                a.paths = {savePath};
            }
            return a;
        });
    }
    ~PopupCapture() { SetPopupResponder({}); }
};

// 5 March 2026, 09:07:02 local time.
inline std::time_t FixedTime() {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 5;
    tm.tm_hour = 9;
    tm.tm_min = 7;
    tm.tm_sec = 2;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// Writes through a writer in mode 3 into a file and returns the bytes written.
template <class Writer>
std::string WriteThroughHandle(const std::string& dir, Writer writer) {
    const std::string path = dir + "/out.txt";
    const int h = OpenFile(path, FileAccess::Write);
    writer(h);
    CloseFile(h);
    return ReadAll(path);
}

}  // namespace results_test
