#include "physics/absorption.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/parameters.h"
#include "physics/grading.h"
#include "physics/inputstatus.h"
#include "platform/fmtio.h"

namespace {

// Entries of a table in use: those before the first unused-wavelength marker.
int EntriesInUse(const std::vector<double>& w, int n)
{
    int i = 0;
    while (i < n && w[i] < UNUSED_WAVELENGTH_TEST) ++i;
    return i;
}

// Data lines of a pure material's file, or 100 for the model.
int TableLength(int source, const std::string& file)
{
    if (source != 1) return 100;
    return file.empty() ? -1 : tel_lijnen_in_file(file, FILEKIND_ABSORPTION);
}

} // namespace

int DetermineLayerAlpha(const Absorption& abs, double* w, double* a, int n, int which, int displayScaling)
{
    const bool pureB = which == 1;
    const double lambdaG = pureB ? abs.profile.valueB : abs.profile.valueA;
    const double A = pureB ? abs.A_pureB : abs.A_pureA;
    const double B = pureB ? abs.B_pureB : abs.B_pureA;
    const int source = pureB ? abs.sourcePureB : abs.sourcePureA;
    const std::string& file = pureB ? abs.filePureB : abs.filePureA;
    if (n <= 0) return 0;
    const bool automatic = w[0] > UNUSED_WAVELENGTH_TEST;

    if (source == 0) {
        if (automatic) AutomaticWavelengthGrid(lambdaG, w, n);
        AbsorptionModel(lambdaG, A, B, w, a, n);
        return n;
    }
    if (source != 1) return automatic ? 0 : n;

    const int lines = file.empty() ? -1 : tel_lijnen_in_file(file, FILEKIND_ABSORPTION);
    if (lines <= 0) return 0;
    std::vector<double> X, Y;
    const int m = lees_file(file, X, &Y, FILEKIND_ABSORPTION);
    if (m <= 0) return 0;
    const double scale = displayScaling == 1 ? 0.01 : 1.0;
    if (!automatic) {
        for (int i = 0; i < n; ++i) a[i] = scale * LogInterpolateFromTable(w[i], X.data(), Y.data(), m);
        return n;
    }
    const int used = std::min(m, n);
    for (int i = 0; i < used; ++i) {
        w[i] = X[i];
        a[i] = scale * Y[i];
    }
    for (int i = used; i < n; ++i) {
        w[i] = UNUSED_WAVELENGTH;
        a[i] = 0.0;
    }
    return used;
}

void InterpolateAlpha(const MaterialParameters& material, int compositionLaw, const Absorption& abs,
                      const double* w, double* out, int count, const double* wA, const double* aA, int nA,
                      const double* wB, const double* aB, int nB, double y, const GradingDevice& device)
{
    const Profile& Eg = material.Eg;
    const double EgA = (compositionLaw == GRADING_UNIFORM_B) ? Eg.valueB : Eg.valueA;
    AlphaMixing m{};
    m.lambdaGA = HC_EV_NM / EgA;
    m.lambdaCA = abs.profile.par1;
    double EgB = EgA;
    if (Eg.law != 0 && compositionLaw != 0) {
        EgB = Eg.valueB;
        m.lambdaGB = HC_EV_NM / EgB;
        m.lambdaCB = abs.profile.par2;
    } else {
        m.lambdaGB = m.lambdaGA;
        m.lambdaCB = m.lambdaCA;
    }
    m.lambdaCA = std::min(m.lambdaCA, m.lambdaGA - 10.0);
    m.lambdaCB = std::min(m.lambdaCB, m.lambdaGB - 10.0);

    // The gap of the mixture by the band-gap law, over the composition.
    Profile gap = Eg;
    gap.gradedOn = 0;
    gap.valueA = EgA;
    gap.valueB = EgB;
    const double at[3] = {0.0, y, 1.0};
    double values[3] = {EgA, EgA, EgB};
    interpolation(gap, at, values, 0, 3, device);
    m.lambdaG = HC_EV_NM / values[1];
    m.y = y;
    m.lambdaC = (1.0 - y) * m.lambdaCA + y * m.lambdaCB;
    MixAlphaSpectra(m, w, out, count, wA, aA, nA, wB, aB, nB);
}

int bepaal_alfa(CalculationVariables& cv, GenerationParameters& gp)
{
    const int nw = std::max(gp.numberOfWavelengths, 0);
    std::vector<double> work(nw);
    if (cv.cp->settings.device == nullptr) {
        VORNAErrorMessage("Error in bepaal_alfa()", "No device is set for the absorption: nothing is computed.");
        NotePhysicsInputFailure();
        return 0;
    }
    CellParameters& cell = *cv.cp->settings.device;
    const GradingDevice device{&cell, 1e6};
    const int N = std::clamp(cv.mesh.n_points, 0, MAX_MESH_POINTS);
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    int result = 1;

    for (int j = 0; j < layers; ++j) {
        LayerParameters& layer = cell.layer[j];
        MaterialParameters& mat = layer.material;
        Absorption& abs = mat.absorption;
        abs.profile.valueA = HC_EV_NM / mat.Eg.valueA;
        abs.profile.valueB = HC_EV_NM / mat.Eg.valueB;

        const bool pureB = layer.compositionMode == 20;
        const bool oneTable = mat.Eg.law == 0 || layer.compositionMode == 0;
        const int nA = pureB ? TableLength(abs.sourcePureB, abs.filePureB) : TableLength(abs.sourcePureA, abs.filePureA);
        const int nB = oneTable ? nA : TableLength(abs.sourcePureB, abs.filePureB);

        // A pure material whose file gives no data has an empty table: the layer
        // absorbs nothing, and the stage is told so.
        std::vector<double> lambdaA(std::max(nA, 1), UNUSED_WAVELENGTH), alphaA(std::max(nA, 1), 0.0);
        std::vector<double> lambdaB(std::max(nB, 1), UNUSED_WAVELENGTH), alphaB(std::max(nB, 1), 0.0);
        int iA = 0, iB = 0;
        if (nA > 0) {
            DetermineLayerAlpha(abs, lambdaA.data(), alphaA.data(), nA, pureB ? 1 : 0, 0);
            iA = EntriesInUse(lambdaA, nA);
        }
        if (oneTable) {
            lambdaB = lambdaA;
            alphaB = alphaA;
            iB = iA;
        } else if (nB > 0) {
            DetermineLayerAlpha(abs, lambdaB.data(), alphaB.data(), nB, 1, 0);
            iB = EntriesInUse(lambdaB, nB);
        }
        if (iA == 0 || iB == 0) {
            NotePhysicsInputFailure();
            result = 0;
        }

        const int first = std::max(cv.mesh.first_point[j], 0);
        const int last = std::min(cv.mesh.last_point[j], N - 1);
        const double L = cv.cp->scales.length;
        for (int k = first; k <= last; ++k) {
            gp.alfa_us[k].resize(nw);
            gp.alfa[k].resize(nw);
            const double Egk = cv.mat.Eg_x[k];
            gp.lambdaGap[k] = HC_EV_NM / Egk;
            InterpolateAlpha(mat, layer.composition.law, abs, gp.wavelengths.data(), work.data(), nw,
                             lambdaA.data(), alphaA.data(), iA, lambdaB.data(), alphaB.data(), iB, cv.mesh.y[k], device);
            for (int i = 0; i < nw; ++i) {
                gp.alfa_us[k][i] = work[i];
                gp.alfa[k][i] = work[i] * L;
            }
        }
    }
    return result;
}

int WriteAbsorptionFile(const std::string& name, const double* w, const double* alphaPerMetre, int n,
                        const std::string& title)
{
    const int handle = OpenFile(name, FileAccess::Write);
    if (handle <= 0) {
        ReportFileNotWritten("Error writing an absorption file", name);
        return -1;
    }
    WriteLine(handle, title);
    WriteLine(handle, "lambda (nm)\talpha (1/m)");
    int lines = 0;
    for (int i = 0; i < n; ++i) {
        if (w[i] >= UNUSED_WAVELENGTH_TEST) continue;
        // Seventeen significant digits read back to the same doubles.
        WriteLine(handle, fmt::format("{:.17g}\t{:.17g}", w[i], alphaPerMetre[i]));
        ++lines;
    }
    if (CloseFile(handle) != 0) {
        ReportFileNotWritten("Error writing an absorption file", name);
        return -1;
    }
    return lines;
}
