// Small hand-made devices and files for the optics tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/errors.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/generation_record.h"
#include "platform/ui.h"
#include "model/calcrecords.h"
#include "model/globals.h"
#include "../common/slab_mesh.h"

// A folder of its own per test, removed afterwards.
class TempFolder {
public:
    TempFolder()
    {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                ("vorna_optics_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() { std::filesystem::remove_all(path_); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string file = (path_ / name).string();
        std::ofstream(file) << text;
        return file;
    }
    std::string Path(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Captures the reports shown while a test runs.
class ReportCapture {
public:
    ReportCapture()
    {
        ErrorMessageMode = ERROR_MODE_SCREEN;
        SetPopupResponder([this](const PopupRequest& r) {
            titles.push_back(r.title);
            texts.push_back(r.message);
            return PopupAnswer{};
        });
    }
    ~ReportCapture() { SetPopupResponder({}); }
    bool Contains(const std::string& part) const
    {
        for (size_t i = 0; i < texts.size(); ++i)
            if (texts[i].find(part) != std::string::npos || titles[i].find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> titles, texts;
};

// One layer of thickness d (m) on a uniform mesh of N points, in parameter set 1
// (SI) and on the calculation variables, with unit diffusion and density scales so
// that normalised rates convert to SI by 1 / L^2 and fluxes by 1 / L.
struct SlabDevice {
    CalculationVariables& cv = currentCalcVars;
    GenerationParameters gp;
    double d;
    int N;

    SlabDevice(double thickness, int points, double Eg = 1.2) : d(thickness), N(points)
    {
        EXPECT_LE(points, MAX_MESH_POINTS);
        InitialiseInputParameters(parameterset1);
        CellParameters& cell = parameterset1.cellParas;
        InitialiseCellDefinition(cell);
        cell.numberOfLayers = 1;
        LayerParameters& layer = cell.layer[0];
        layer.material.thickness = d;
        layer.material.Eg.valueA = layer.material.Eg.valueB = Eg;
        layer.material.Eg.left = layer.material.Eg.right = Eg;

        cv = CalculationVariables{};
        parameterset3 = CalculationParameters{};
        cv.cp = &parameterset3;
        parameterset3.settings.device = &parameterset1.cellParas;
        parameterset3.number_of_layers = 1;
        parameterset3.kT = 0.0259;
        schaal = NormalisationScales{};
        schaal.length = d;
        schaal.diffusion = 1.0;
        schaal.velocity = 1.0 / d;
        schaal.density.fill(1.0);

        FillUniformSlabMesh(cv, d, N, Eg);
        InitialiseGenerationParameters(gp, nullptr);
        cv.gp = &gp;
    }

    // The globals go back to their fresh state: nothing keeps pointing into this fixture.
    ~SlabDevice()
    {
        cv = CalculationVariables{};
        parameterset3 = CalculationParameters{};
        schaal = NormalisationScales{};
        InitialiseInputParameters(parameterset1);
    }
    SlabDevice(const SlabDevice&) = delete;
    SlabDevice& operator=(const SlabDevice&) = delete;

    void SetSpectrum(const std::vector<double>& w, const std::vector<double>& p)
    {
        gp.wavelengths = w;
        gp.power = p;
        gp.numberOfWavelengths = static_cast<int>(w.size());
    }

    // Integral over the device of the generation, per m^2 per s (trapezoidal rule).
    double GenerationIntegral() const
    {
        double s = 0.0;
        for (int k = 0; k + 1 < N; ++k)
            s += 0.5 * (gp.totalGeneration[k] + gp.totalGeneration[k + 1]) * (cv.mesh.x_m[k + 1] - cv.mesh.x_m[k]);
        return s / (d * d);
    }
};

// The slab cut into two layers at 1 um of its 2 um: layer 0 points 0..100, layer 1 points 101..201,
// points 100 and 101 the double point of the interface.
inline void SplitAtOneMicrometre(SlabDevice& dev)
{
    Mesh& m = dev.cv.mesh;
    ASSERT_EQ(dev.N, 201);
    SizeMesh(m, 202);
    SizeToMesh(dev.cv);
    for (int k = 200; k >= 100; --k) {
        m.x[k + 1] = m.x[k];
        m.x_m[k + 1] = m.x_m[k];
        m.x_um[k + 1] = m.x_um[k];
    }
    dev.N = 202;
    m.n_layers = 2;
    m.last_point[0] = 100;
    m.first_point[1] = 101;
    m.last_point[1] = 201;
    m.layer_points[0] = m.layer_points[1] = 101;
    for (int k = 0; k + 1 < dev.N; ++k) m.h[k] = m.x[k + 1] - m.x[k];
    parameterset3.number_of_layers = 2;
}
