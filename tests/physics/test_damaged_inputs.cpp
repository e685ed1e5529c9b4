// Filter, absorption, grading and optical-capture files that exist but hold no usable data stop
// the calculation stage with a report, exactly like missing ones: the solver never sees a profile
// built from nothing (no NaN, no negative counts, no percentages taken as fractions). A file holding
// a NUL byte is one of them, however good its other lines: its report names the file and the line.
// A generation file named without a folder is found in its folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "optics_fixture.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "physics/optcapture.h"
#include "problemfile/editgrading.h"
#include "physics/spectrum.h"
#include "model/workpoint.h"
#include "platform/util.h"
#include "model/globals.h"

namespace {

using namespace std::string_literals;

struct DamagedFile {
    const char* what;
    std::string text;
    int nulLine = 0;   // the line holding a NUL, which the report names
};

// Contents that a reader of number columns cannot use.
const DamagedFile kDamaged[] = {
    {"empty", ""},
    {"blank lines", "\n\n   \n"},
    {"only text", "wavelength value\nnone here\n"},
    {"only comments", "# a comment\n; another\n"},
    {"a NUL inside a number", "400 1e-20\n500 1.\0e-21\n700 1e-22\n"s, 2},
};

// The report on a NUL names the file and the line.
void ExpectNulNamed(const ReportCapture& reports, const DamagedFile& c, const std::string& file)
{
    if (c.nulLine == 0) return;
    EXPECT_TRUE(reports.Contains("line " + std::to_string(c.nulLine) + " of " + file + " holds a NUL byte"))
        << (reports.texts.empty() ? "" : reports.texts[0]);
}

} // namespace

TEST(DamagedInputFiles, FilterFileWithoutDataStopsTheStage)
{
    for (const DamagedFile& c : kDamaged) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        TempFolder dir;
        SlabDevice dev(1e-6, 11);
        dev.SetSpectrum({400.0, 500.0}, {1.0, 1.0});
        ContactParameters& left = parameterset1.cellParas.leftContact;
        left.filterOn = 1;
        left.wavelengthIndependent = 0;
        left.filterfile = dir.Write("damaged.ftr", c.text);
        EXPECT_EQ(BerekenFilterSpectra(dev.gp, parameterset1), 0);
        EXPECT_FALSE(reports.texts.empty());
        ExpectNulNamed(reports, c, left.filterfile);
        for (double v : dev.gp.leftFilter) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0); // a transmission, never a percentage
        }
    }
}

TEST(DamagedInputFiles, AbsorptionFileWithoutDataStopsTheStage)
{
    for (const DamagedFile& c : kDamaged) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        TempFolder dir;
        SlabDevice dev(1e-6, 11);
        dev.SetSpectrum({500.0, 600.0}, {1.0, 1.0});
        Absorption& abs = parameterset1.cellParas.layer[0].material.absorption;
        abs.sourcePureA = 1;
        abs.filePureA = dir.Write("damaged.abs", c.text);
        EXPECT_EQ(bepaal_alfa(dev.cv, dev.gp), 0);
        EXPECT_FALSE(reports.texts.empty());
        ExpectNulNamed(reports, c, abs.filePureA);
        for (int k = 0; k < dev.N; ++k)
            for (double v : dev.gp.alfa_us[k]) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(DamagedInputFiles, GradingFileWithoutDataStopsTheStage)
{
    std::vector<DamagedFile> cases(std::begin(kDamaged), std::end(kDamaged));
    // A NUL in the header, where a key cut there could read as another key.
    cases.push_back({"a NUL in the header", "interpolation: l\0og\n0 1e20\n2 1e22\n"s, 1});
    for (const DamagedFile& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        TempFolder dir;
        InitialiseCellDefinition(current_cell);
        current_cell.numberOfLayers = 1;
        InitialiseLayerParameters(current_cell.layer[0], 0, 0);
        current_cell.layer[0].material.thickness = 2.0;
        UpdateThicknessInProfiles_Layer(current_cell.layer[0]);
        Profile& p = *SelectGradingProfile(0, QUANTITY_ND);
        p.law = GRADING_FILE;
        p.gradedOn = 1;
        p.gradingFile = dir.Write("damaged.grd", c.text);
        p.fileState = 0;
        p.layer = 0;
        p.quantity = QUANTITY_ND;
        std::vector<double> x{0.0, 1.0, 2.0}, y(3, -7.0);
        interpolation(p, x.data(), y.data(), 1, 3);
        EXPECT_FALSE(reports.texts.empty());
        ExpectNulNamed(reports, c, p.gradingFile);
        std::map<std::string, GradingFileTable> files;
        EXPECT_FALSE(ReadGradingFiles(current_cell, files));
        for (double v : y) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(DamagedInputFiles, OpticalCaptureFileWithoutDataStopsTheStage)
{
    for (const DamagedFile& c : kDamaged) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        TempFolder dir;
        InitialiseInputParameters(parameterset1);
        CellParameters& cell = parameterset1.cellParas;
        cell.numberOfLayers = 1;
        cell.layer[0].srhteller = 1;
        OpticalCaptureProperties& e = cell.layer[0].srh[0][0].optCaptElectrons;
        e.enabled = 1;
        e.fromModel = 0;
        e.filename = dir.Write("damaged.opt", c.text);
        const auto tables = std::make_unique<OpticalCaptureTables>();
        EXPECT_FALSE(ReadOpticalCaptureParameters(parameterset1, 300.0, 1, *tables));
        EXPECT_FALSE(reports.texts.empty());
        ExpectNulNamed(reports, c, e.filename);
        EXPECT_EQ((*tables)[0][0][0].electrons.numberOfPoints, 0);
    }
    // The same level with a good file, or from the model, is read.
    TempFolder dir;
    OpticalCaptureProperties& e = parameterset1.cellParas.layer[0].srh[0][0].optCaptElectrons;
    e.filename = dir.Write("good.opt", "400 1e-20\n500 1e-21\n700 1e-22\n");
    const auto tables = std::make_unique<OpticalCaptureTables>();
    EXPECT_TRUE(ReadOpticalCaptureParameters(parameterset1, 300.0, 1, *tables));
    EXPECT_EQ((*tables)[0][0][0].electrons.numberOfPoints, 3);
    e.filename.clear();
    e.fromModel = 1;
    EXPECT_TRUE(ReadOpticalCaptureParameters(parameterset1, 300.0, 1, *tables));
    InitialiseInputParameters(parameterset1);
}

// A bare generation-file name is sought in the program's "generation" folder, and its size is
// asked of that completed name: a file that lies only there is read, and its point count
// limit still holds.
TEST(DamagedInputFiles, BareGenerationFileNameIsCompletedBeforeItsSizeIsTaken)
{
    ReportCapture reports;
    TempFolder dir;
    std::filesystem::create_directories(dir.Path("generation"));
    SetProjectDir(dir.Path(""));
    auto write = [&](const std::string& name, int lines) {
        std::string text = "x (um)  G (m^-3 s^-1)\n";
        for (int i = 0; i < lines; ++i)
            text += std::to_string(2.0 * i / (lines - 1)) + " " + std::to_string(1e27) + "\n";
        dir.Write("generation/" + name, text);
    };
    write("bare.gen", 1000);
    write("toolong.gen", 1001);
    WorkPoint p;
    p.dark = 0;
    std::vector<double> x, g;
    int n = 0;
    p.generationFile = "bare.gen";
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), 0);
    EXPECT_EQ(n, 1000);
    EXPECT_NEAR(x.back(), 2e-6, 1e-15);
    p.generationFile = "toolong.gen";
    EXPECT_EQ(GetGenerationFromFile(p, x, g, n), -1);
    EXPECT_TRUE(reports.Contains("too many 1001(>1000) points."));
    SetProjectDir("");
}
