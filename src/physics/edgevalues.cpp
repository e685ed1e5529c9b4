#include "physics/edgevalues.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/datafile_fault.h"
#include "model/filekinds.h"
#include "model/quantities.h"
#include "physics/grading_file.h"
#include "physics/profile_conversions.h"
#include "platform/util.h"

namespace {

enum class EndKind {
    Material,    // a material quantity of the layer
    Density,     // the density of a defect level or of a metastable transition
    Absorption,  // the absorption grading: its pure-material values are its own (the gap wavelengths)
};

// Evaluates p at three or four points; grading-file values (SI) go to user units. False when a
// grading file gave no value there (it holds no point, or its abscissae do not rise): the end values
// are then not the file's, and stay as they were, as for a file that is not there. Where the file's
// extrapolation would carry a density below 0, its end value is 0, as the evaluation holds it.
bool Evaluate(Profile& p, const double* at, double* values, int n, const GradingDevice& device)
{
    if (p.law == GRADING_FILE) std::fill(values, values + n, std::numeric_limits<double>::quiet_NaN());
    interpolation(p, at, values, 1, n, device);
    if (p.law != GRADING_FILE) return true;
    if (!std::all_of(values, values + n, [](double v) { return std::isfinite(v); })) return false;
    Convert_m_To_cm_Units(p, values, n);
    return true;
}

// The composition's end values from its grading file (a composition law on the position keeps
// the end values it is given).
void DeriveCompositionEnds(LayerParameters& layer, const GradingDevice& device)
{
    Profile& Y = layer.composition;
    const double t = layer.material.thickness;
    const double positions[3] = {0.0, 0.5 * t, t};
    double v[3] = {Y.left, Y.left, Y.right};
    interpolation(Y, positions, v, 0, 3, device);
    // A file that gives no value leaves v as it was: the composition keeps its end values.
    if (!std::isfinite(v[0]) || !std::isfinite(v[2])) return;
    Y.left = v[0];
    Y.right = v[2];
    Y.valueA = 0.0;
    Y.valueB = 1.0;
    Y.fileState = (Y.fileState == 0 || Y.fileState == 1) ? 1 : 3;
}

void Recalculate(Profile& p, LayerParameters& layer, EndKind kind, const GradingDevice& device)
{
    const double t = layer.material.thickness;
    p.thickness = t;
    const Profile& Y = layer.composition;
    const double positions[3] = {0.0, 0.5 * t, t};
    double v[4] = {0.0, 0.0, 0.0, 0.0};
    const bool keepPure = kind == EndKind::Absorption;

    switch (p.gradedOn) {
    case 1:
        if (!Evaluate(p, positions, v, 3, device)) return;
        p.left = v[0];
        p.right = v[2];
        if (kind == EndKind::Density && p.law == GRADING_FILE) {
            p.valueA = p.left;
            p.valueB = p.right;
        }
        break;
    case 0: {
        const double compositions[4] = {0.0, Y.left, Y.right, 1.0};
        if (!Evaluate(p, compositions, v, 4, device)) return;
        if (!keepPure) p.valueA = v[0];
        p.left = v[1];
        p.right = v[2];
        if (!keepPure) p.valueB = v[3];
        break;
    }
    case 2:
        if (Y.law == GRADING_UNIFORM) {
            p.left = p.right = p.valueA;
        } else if (Y.law == GRADING_UNIFORM_B) {
            p.left = p.right = p.valueB;
        } else if (Y.law == GRADING_UNIFORM_Y) {
            const double compositions[3] = {0.0, 0.5 * (Y.left + Y.right), 1.0};
            if (!Evaluate(p, compositions, v, 3, device)) return;
            p.left = p.right = v[1];
        } else {
            // A quantity uniform in its material, in a layer whose composition varies: the mesh
            // takes its law at the local composition, so its ends are its values at the
            // composition's ends (for a uniform law, its one value).
            const double compositions[4] = {0.0, Y.left, Y.right, 1.0};
            if (!Evaluate(p, compositions, v, 4, device)) return;
            p.left = v[1];
            p.right = v[2];
        }
        break;
    default:
        break;
    }
}

// The composition comes from a grading file whose ends a profile graded on it needs, and that
// file has not been read for them yet.
bool CompositionFileUnread(const LayerParameters& layer)
{
    const Profile& Y = layer.composition;
    return Y.law == GRADING_FILE && (Y.fileState == 0 || Y.fileState == 2);
}

// Whether the grading file of a profile is there and can serve (points, rising abscissae, values its
// quantity takes). Its name is completed as the evaluation completes it; nothing is reported for a
// file that is missing or cannot serve: the check of referenced files replaces it, and the
// calculation refuses it.
bool GradingFileThere(const Profile& p, const GradingDevice& device)
{
    if (p.gradingFile.empty()) return false;
    std::string path = p.gradingFile;
    if (p.fileState == 0 && CheckVORNAPaths(&path, nullptr, p.gradingFile, FILEKIND_GRADING) != 0) return false;
    if (!GetFileInfo(path)) return false;
    const DataFileFault fault = JudgeGradingFile(path, QuantityOfProfile(p.quantity), device.reads);
    return !TakesFallBack(FILEKIND_GRADING, fault.kind);
}

// A profile whose end values follow from its grading here: not a point table, and not a grading
// file that is missing.
bool Derivable(const Profile& p, const GradingDevice& device)
{
    if (p.law == GRADING_POINT_TABLE) return false;
    return p.law != GRADING_FILE || GradingFileThere(p, device);
}

} // namespace

void RecalculateLeftRightValues(LayerParameters& layer, int quantity, const GradingDevice& device)
{
    const auto one = [&](Profile& p) {
        if (p.gradedOn == 0 && CompositionFileUnread(layer)) DeriveCompositionEnds(layer, device);
        Recalculate(p, layer, EndKind::Material, device);
    };
    if (quantity < 0) {
        for (const DeviceQuantity& q : DeviceQuantities())
            if (Profile* p = MaterialProfile(layer.material, q)) one(*p);
        return;
    }
    if (Profile* p = SelectMaterialProfile(layer.material, quantity)) one(*p);
}

void RecalculateLeftRightNtValue(Profile& density, LayerParameters& layer, const GradingDevice& device)
{
    if (density.gradedOn == 0 && CompositionFileUnread(layer)) DeriveCompositionEnds(layer, device);
    Recalculate(density, layer, EndKind::Density, device);
}

void DeriveLayerEndValues(LayerParameters& layer, const GradingDevice& device)
{
    // The composition first: the quantities graded on it take its end values. Its file is read
    // whatever was read before, since its end values move with the thickness.
    if (layer.composition.law == GRADING_FILE && GradingFileThere(layer.composition, device))
        DeriveCompositionEnds(layer, device);
    layer.composition.thickness = layer.material.thickness;

    MaterialParameters& m = layer.material;
    for (const DeviceQuantity& q : DeviceQuantities())
        if (Profile* p = MaterialProfile(m, q); p != nullptr && Derivable(*p, device)) Recalculate(*p, layer, EndKind::Material, device);

    if (Profile& a = m.absorption.profile; Derivable(a, device)) Recalculate(a, layer, EndKind::Absorption, device);

    for (int d = 0; d < std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS); ++d) {
        auto& levels = layer.srh[static_cast<std::size_t>(d)];
        for (int k = 0; k < std::clamp(levels[0].numberOfLevels, 0, MAX_DEFECT_LEVELS); ++k) {
            Profile& nt = levels[static_cast<std::size_t>(k)].Nt;
            if (Derivable(nt, device)) Recalculate(nt, layer, EndKind::Density, device);
        }
    }
    for (MetaStableDefectParameters& tr : layer.metadefect)
        if (Derivable(tr.Ntotal, device)) Recalculate(tr.Ntotal, layer, EndKind::Density, device);
}
