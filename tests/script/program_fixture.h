// The built program run in a program folder of its own (the shipped definition files, spectrum
// and scripts beside it), without a window, from a working folder below it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "../common/read_file.h"
#include "../common/working_folder.h"

namespace programtest {

namespace fs = std::filesystem;

// The opening of a script on the shipped CdTe cell: one sun from the right and an I-V curve from
// 0 to 1 V, nothing else measured. The temperature and what follows are the script's own.
inline constexpr char kShippedCellIV[] = R"(set errorhandling.overwritefile
load definition CdTe_SnO2_CdS_CdTe.def
action workingpoint.voltage 0
action light
action spectrumfile AM1_5G 1 sun.spe
action spectrumcutoff.off
action intensity.ND 0
action illumination.fromright
action iv.doiv 1
action iv.startV 0
action iv.stopV 1.0
action iv.increment 0.01
action iv.points 101
action cv.docv 0
action cf.docf 0
action qe.doqe 0
)";

inline double ValueAfter(const std::string& text, const std::string& key)
{
    const std::size_t k = text.find(key);
    if (k == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + k + key.size(), nullptr);
}

class ExampleRun : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        dir = OwnTestPath("r");
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        const fs::path build = VORNA_BINARY_DIR;
        const fs::path source = VORNA_SOURCE_DIR;
        fs::copy_file(build / "vorna", dir / "vorna");
        fs::copy_file(build / "vorna.panels", dir / "vorna.panels");
        for (const char* sub : {"def", "spectrum", "script"})
            fs::copy(source / "data" / sub, dir / sub, fs::copy_options::recursive);
        fs::copy_file(source / "data" / "scriptdescription3303.txt", dir / "scriptdescription3303.txt");
    }
    void TearDown() override { fs::remove_all(dir); }

    int Run(const std::string& arguments)
    {
        const std::string command = "cd '" + (dir / "work").string() + "' && QT_QPA_PLATFORM=offscreen timeout 600 '" +
                                    (dir / "vorna").string() + "' " + arguments + " > out.txt 2> err.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

}  // namespace programtest
