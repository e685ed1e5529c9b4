#include "physics/edgevalues.h"

#include "model/quantities.h"
#include "physics/profile_conversions.h"

namespace {

// Evaluates p at three or four points; grading-file values (SI) go to user units.
void Evaluate(Profile& p, const double* at, double* values, int n, const GradingDevice& device)
{
    interpolation(p, at, values, 1, n, device);
    if (p.law == GRADING_FILE) Convert_m_To_cm_Units(p, values, n);
}

void Recalculate(Profile& p, LayerParameters& layer, bool density, const GradingDevice& device)
{
    const double t = layer.material.thickness;
    p.thickness = t;
    Profile& Y = layer.composition;
    const double positions[3] = {0.0, 0.5 * t, t};
    double v[4] = {0.0, 0.0, 0.0, 0.0};

    if (p.gradedOn == 0 && Y.law == GRADING_FILE && (Y.fileState == 0 || Y.fileState == 2)) {
        interpolation(Y, positions, v, 0, 3, device);
        Y.left = v[0];
        Y.right = v[2];
        Y.valueA = 0.0;
        Y.valueB = 1.0;
        Y.fileState = (Y.fileState == 0) ? 1 : 3;
    }

    switch (p.gradedOn) {
    case 1:
        Evaluate(p, positions, v, 3, device);
        p.left = v[0];
        p.right = v[2];
        if (density && p.law == GRADING_FILE) {
            p.valueA = p.left;
            p.valueB = p.right;
        }
        break;
    case 0: {
        const double compositions[4] = {0.0, Y.left, Y.right, 1.0};
        Evaluate(p, compositions, v, 4, device);
        p.valueA = v[0];
        p.left = v[1];
        p.right = v[2];
        p.valueB = v[3];
        break;
    }
    case 2:
        if (Y.law == GRADING_UNIFORM) {
            p.left = p.right = p.valueA;
        } else if (Y.law == GRADING_UNIFORM_B) {
            p.left = p.right = p.valueB;
        } else if (Y.law == GRADING_UNIFORM_Y) {
            const double compositions[3] = {0.0, 0.5 * (Y.left + Y.right), 1.0};
            Evaluate(p, compositions, v, 3, device);
            p.left = p.right = v[1];
        }
        break;
    default:
        break;
    }
}

} // namespace

void RecalculateLeftRightValues(LayerParameters& layer, int quantity, const GradingDevice& device)
{
    if (quantity < 0) {
        for (const DeviceQuantity& q : DeviceQuantities())
            if (Profile* p = MaterialProfile(layer.material, q)) Recalculate(*p, layer, false, device);
        return;
    }
    Profile* p = SelectMaterialProfile(layer.material, quantity);
    if (p == nullptr) return;
    Recalculate(*p, layer, false, device);
}

void RecalculateLeftRightValuesFromLaws(LayerParameters& layer, const GradingDevice& device)
{
    const bool compositionFromFile = layer.composition.law == GRADING_FILE;
    for (const DeviceQuantity& q : DeviceQuantities()) {
        Profile* p = MaterialProfile(layer.material, q);
        if (p == nullptr || p->law == GRADING_FILE || (p->gradedOn == 0 && compositionFromFile)) continue;
        Recalculate(*p, layer, false, device);
    }
}

void RecalculateLeftRightNtValue(Profile& density, LayerParameters& layer, const GradingDevice& device)
{
    Recalculate(density, layer, true, device);
}
