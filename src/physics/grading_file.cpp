#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/interpolation.h"
#include "physics/grading.h"
#include "physics/inputstatus.h"
#include "platform/fmtio.h"

namespace {

constexpr const char* kGradingErrorTitle = "Error whilst reading gradingfile";

bool StartsWithNoCase(std::string_view line, std::string_view key)
{
    if (line.size() < key.size()) return false;
    for (size_t i = 0; i < key.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(key[i])))
            return false;
    return true;
}

// Quantities whose grading files are interpolated on a logarithmic scale when the
// file does not say: densities of states, thermal velocities, doping, defect
// densities and the recombination coefficients.
bool LogarithmicByDefault(int quantity)
{
    return (quantity >= QUANTITY_NC && quantity <= QUANTITY_VTH_P) ||
           (quantity >= QUANTITY_ND && quantity <= QUANTITY_CP_AUGER);
}

// Reads the three kinds of header key of a grading file; the first line that
// carries a key of a kind decides that kind.
void ReadGradingHeader(Profile& par, const GradingDevice& device)
{
    int interpolationKey = -1, positionKey = -1, rangeKey = -1;
    const int handle = OpenFile(par.gradingFile, FileAccess::Read);
    if (handle > 0) {
        std::string line;
        while ((interpolationKey < 0 || positionKey < 0 || rangeKey < 0) && ReadLine(handle, line, 120) >= 0) {
            if (interpolationKey < 0) {
                if (StartsWithNoCase(line, "interpolation: log")) interpolationKey = 1;
                else if (StartsWithNoCase(line, "interpolation: lin")) interpolationKey = 0;
            }
            if (positionKey < 0) {
                if (StartsWithNoCase(line, "thickness: abs") || StartsWithNoCase(line, "position: abs"))
                    positionKey = 0;
                else if (StartsWithNoCase(line, "thickness: rel") || StartsWithNoCase(line, "position: rel"))
                    positionKey = 1;
            }
            if (rangeKey < 0) {
                if (StartsWithNoCase(line, "range: this")) rangeKey = 0;
                else if (StartsWithNoCase(line, "range: shared")) rangeKey = 1;
            }
        }
        CloseFile(handle);
    }
    par.logInterpolation = interpolationKey >= 0 ? interpolationKey : (LogarithmicByDefault(par.quantity) ? 1 : 0);
    par.relativePositions = positionKey >= 0 ? positionKey : 0;
    if (rangeKey == 1) {
        par.sharedRange = 1;
        SetSharedGradingFileParameters(par, device);
    } else {
        par.sharedRange = 0;
        par.firstLayer = par.lastLayer = par.layer;
    }
    par.fileState = (par.fileState == 0) ? 2 : 3;
}

double ThicknessInMicrometres(const GradingDevice& device, int layer)
{
    if (device.cell == nullptr || layer < 0 || layer >= MAX_LAYERS) return 0.0;
    return device.cell->layer[layer].material.thickness * device.micrometresPerUnit;
}

std::vector<double> fileX, fileY; // the table of the last file read; one thread

} // namespace

void EvaluateGradingFile(Profile& par, const double* x, double* y, int n, const GradingDevice& device)
{
    if (par.fileState == 0) CheckVORNAPaths(&par.gradingFile, nullptr, par.gradingFile, FILEKIND_GRADING);

    const int count = par.gradingFile.empty() ? -1 : tel_lijnen_in_file(par.gradingFile, FILEKIND_GRADING);
    if (count < 1) {
        VORNAErrorMessage(kGradingErrorTitle, fmt::format("No useful data available in {}", par.gradingFile));
        NotePhysicsInputFailure();
        return;
    }
    if (par.fileState == 0 || par.fileState == 1) ReadGradingHeader(par, device);

    const int m = lees_file(par.gradingFile, fileX, &fileY, FILEKIND_GRADING);
    if (m < 1) {
        NotePhysicsInputFailure();
        return;
    }

    for (int j = 1; j < m; ++j) {
        if (fileX[j] > fileX[j - 1]) continue;
        std::string text;
        if (par.gradedOn == 1 || par.gradedOn == 0) {
            text = fmt::format("Unsorted data in {}!\n{} values should be given in an increasing order.\n"
                               "value[{}]={:f} should be larger than value[{}]={:f}!",
                               par.gradingFile, par.gradedOn == 1 ? "position" : "composition", j, fileX[j],
                               j - 1, fileX[j - 1]);
            if (text.size() > 359) text.resize(359);
        }
        VORNAErrorMessage(kGradingErrorTitle, text);
        NotePhysicsInputFailure();
        std::fill(y, y + n, 0.0);
        return;
    }

    if (par.gradedOn == 1) {
        SetSharedGradingFileParameters(par, device);
        double total = 0.0;
        for (int j = par.firstLayer; j <= par.lastLayer; ++j) total += ThicknessInMicrometres(device, j);
        if (par.relativePositions == 1)
            for (int j = 0; j < m; ++j) fileX[j] *= total;
        double layerStart = 0.0, rangeStart = 0.0;
        for (int j = 0; j < par.layer; ++j) layerStart += ThicknessInMicrometres(device, j);
        for (int j = 0; j < par.firstLayer; ++j) rangeStart += ThicknessInMicrometres(device, j);
        if (par.sharedRange == 0) rangeStart = layerStart;
        // Points measured from the layer's left side start at 0 (or below).
        const double origin = (x[0] <= 0.0) ? layerStart : 0.0;
        for (int j = 0; j < m; ++j) fileX[j] += rangeStart - origin;
    }

    std::string remark;
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        if (par.logInterpolation == 1) LogInterp(fileX.data(), fileY.data(), m, x[i], v, remark);
        else LinInterp(fileX.data(), fileY.data(), m, x[i], v);
        y[i] = v;
    }
}
