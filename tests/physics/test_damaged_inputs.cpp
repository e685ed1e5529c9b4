// Filter, absorption and grading files that exist but hold no usable data stop the calculation
// stage with a report, exactly like missing ones: the solver never sees a profile built from
// nothing (no NaN, no negative counts, no percentages taken as fractions). A generation file
// named without a folder is found in its folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "optics_fixture.h"
#include "physics/absorption.h"
#include "physics/generation.h"
#include "physics/grading.h"
#include "problemfile/editgrading.h"
#include "physics/spectrum.h"
#include "model/workpoint.h"
#include "platform/util.h"
#include "model/globals.h"

namespace {

struct DamagedFile {
    const char* what;
    const char* text;
};

// Contents that a reader of number columns cannot use.
const DamagedFile kDamaged[] = {
    {"empty", ""},
    {"blank lines", "\n\n   \n"},
    {"only text", "wavelength value\nnone here\n"},
    {"only comments", "# a comment\n; another\n"},
};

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
        for (int k = 0; k < dev.N; ++k)
            for (double v : dev.gp.alfa_us[k]) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(DamagedInputFiles, GradingFileWithoutDataStopsTheStage)
{
    for (const DamagedFile& c : kDamaged) {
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
        std::map<std::string, GradingFileTable> files;
        EXPECT_FALSE(ReadGradingFiles(current_cell, files));
        for (double v : y) EXPECT_TRUE(std::isfinite(v));
    }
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
