// Shared fixtures of the model tests: a fresh program folder in a temporary directory with
// the data sub-folders, the working folder moved into it, and a recording popup responder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/errors.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"

namespace modeltest {

struct Popup {
    std::string title, message;
};

// A temporary program folder that is also the working folder for the test's duration; the
// reporter starts from its run-start state and popups are recorded instead of shown.
class ProgramFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        namespace fs = std::filesystem;
        saved_cwd_ = fs::current_path();
        root_ = fs::temp_directory_path() / ("vorna_model_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* sub : {"def", "spectrum", "absorption", "filter", "generation", "optcapt", "bdf",
                                "script", "results", "grading", "measurements", "scaling", "materials"})
            fs::create_directories(root_ / "prog" / sub);
        fs::create_directories(root_ / "work");
        SetProjectDir(prog());
        fs::current_path(root_ / "work");
        ResetErrorReporter();
        ErrorMessageMode = 2;   // log only: a test never waits on a popup
        SetPopupResponder([this](const PopupRequest& r) {
            popups.push_back({r.title, r.message});
            return PopupAnswer{};
        });
    }

    void TearDown() override
    {
        ResetErrorReporter();
        SetPopupResponder(nullptr);
        SetProjectDir("");
        SetSystemClock(nullptr);
        std::filesystem::current_path(saved_cwd_);
        std::filesystem::remove_all(root_);
    }

    // Back to the state at the start of a run: no log open, numbering from 1, popups shown.
    static void ResetErrorReporter()
    {
        if (VORNAErrorLogFileHandle > 0) CloseFile(VORNAErrorLogFileHandle);
        VORNAErrorLogFileHandle = 0;
        ErrorMessageNumber = 0;
        ErrorMessageMode = 0;
        ActionListMode = 0;
    }

    std::string prog() const { return (root_ / "prog").string(); }
    std::string work() const { return (root_ / "work").string(); }

    // Writes a file (relative names are below the program folder).
    std::string write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path p = relative.front() == '/' ? std::filesystem::path(relative) : root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    // The text of the error log in the working folder ("" when there is none). The log is
    // closed first (its entries are buffered while it is open), as at the end of a run; the
    // reporting mode stays.
    std::string log_text() const
    {
        const int mode = ErrorMessageMode;
        ResetErrorReporter();
        ErrorMessageMode = mode;
        std::ifstream in(root_ / "work" / VORNA_ERROR_LOG_FILE_NAME, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool log_exists() const { return std::filesystem::exists(root_ / "work" / VORNA_ERROR_LOG_FILE_NAME); }

    std::filesystem::path root_;
    std::filesystem::path saved_cwd_;
    std::vector<Popup> popups;
};

} // namespace modeltest
