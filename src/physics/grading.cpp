/*
 * Turns a Profile into values at a set of points and finds the run of adjacent layers that read
 * one grading file. Evaluation splits on the law: files and point tables have their own
 * evaluators, the remaining laws share one that is given a span and two end values. It can also
 * write left and right back into the profile, so the profile is not a pure input. The run search
 * reads neighbours through device.cell and writes to them only through device.notes.
 */
#include "physics/grading.h"
#include "physics/grading_file.h"

#include <algorithm>

#include "model/quantities.h"

namespace {

// Law 13: forward search through a rising point table.
void EvaluatePointTable(const Profile& par, const double* x, double* y, int n)
{
    // The shortest of the stated count and the two lists bounds every index below.
    const int m = std::min<int>(par.nlist, static_cast<int>(std::min(par.xlist.size(), par.ylist.size())));
    if (m <= 0) return; // nothing to read from: leave the points as they were
    const double* X = par.xlist.data();
    const double* Y = par.ylist.data();
    // j is kept from one point to the next and never moves back, which is why the points must
    // rise.
    int j = 0;
    for (int i = 0; i < n; ++i) {
        if (x[i] < X[j]) {
            y[i] = Y[j];
            continue;
        }
        while (j + 1 < m && x[i] > X[j + 1]) ++j;
        if (j == m - 1) {
            // At or beyond the last abscissa; a one-point table is constant.
            y[i] = Y[j];
        } else if (X[j + 1] == X[j]) {
            // Rising points get here only when the table opens with equal abscissas and the point
            // lies on them. It avoids a division by zero. At a later step the point stays in the
            // interval before it and takes the left value.
            y[i] = Y[j + 1];
        } else {
            // Between (1, 10) and (3, 20), a point at 1.5 has t = 0.25 and gets 12.5.
            const double t = (x[i] - X[j]) / (X[j + 1] - X[j]);
            y[i] = Y[j] + t * (Y[j + 1] - Y[j]);
        }
    }
}

} // namespace

void interpolation(Profile& par, const double* x, double* y, int setEnds, int n,
                   const GradingDevice& device)
{
    if (n <= 0) return;
    const int law = par.law;
    if (law == GRADING_FILE) {
        EvaluateGradingFile(par, x, y, n, device);
        return;
    }
    if (law == GRADING_POINT_TABLE) {
        EvaluatePointTable(par, x, y, n);
        return;
    }
    if (law < 0 || law > 13) return;

    double x0, x1, yA, yB;
    // On position the law spans the points passed, from the first to the last, so a caller must
    // pass the whole layer to get its full grading. On composition the span is fixed at 0 to 1 and
    // any subset of points will do.
    if (par.gradedOn == 1) {
        x0 = x[0];
        x1 = x[n - 1];
        yA = (law == GRADING_UNIFORM_B) ? par.right : par.left;
        yB = (law == GRADING_UNIFORM) ? par.left : par.right;
    } else {
        x0 = 0.0;
        x1 = 1.0;
        yA = par.valueA;
        yB = (law == GRADING_UNIFORM) ? par.valueA : par.valueB;
    }
    const bool degenerate = (x1 - x0 == 0.0);
    EvaluateGradingLaw(law, x0, x1, yA, yB, par.par1, par.par2, par.par3, x, y, n);

    const bool alwaysEnds = degenerate || law == GRADING_UNIFORM || law == GRADING_UNIFORM_B ||
                            law == GRADING_UNIFORM_Y;
    // A uniform law or a span of zero length, such as a single point graded on position, updates
    // the ends even when setEnds is 0.
    if (alwaysEnds || (setEnds == 1 && GradingLawSetsEnds(law))) {
        par.left = y[0];
        par.right = y[n - 1];
    }
}

Profile* SelectMaterialProfile(MaterialParameters& m, int quantity)
{
    const DeviceQuantity* q = QuantityOfProfile(quantity);
    return q ? MaterialProfile(m, *q) : nullptr;
}

Profile* SelectGradingProfile(CellParameters& cell, int layerIndex, int quantity)
{
    if (layerIndex < 0 || layerIndex >= MAX_LAYERS) return nullptr;
    LayerParameters& L = cell.layer[layerIndex];
    if (quantity == QUANTITY_COMPOSITION) return &L.composition;
    return SelectMaterialProfile(L.material, quantity);
}

const Profile* SelectMaterialProfile(const MaterialParameters& m, int quantity)
{
    return SelectMaterialProfile(const_cast<MaterialParameters&>(m), quantity);
}

const Profile* SelectGradingProfile(const CellParameters& cell, int layerIndex, int quantity)
{
    return SelectGradingProfile(const_cast<CellParameters&>(cell), layerIndex, quantity);
}

int IsSharingGradingFilePossibleInThisProfile(const Profile& p)
{
    const bool quantityShares = p.quantity == QUANTITY_COMPOSITION || p.quantity == QUANTITY_ND ||
                                p.quantity == QUANTITY_NA;
    return (p.sharedRange == 1 && p.law == GRADING_FILE && p.gradedOn == 1 && quantityShares) ? 1 : 0;
}

int IsSharingGradingFilePossibleBetweenProfiles(const Profile& p, const Profile& q)
{
    // Two profiles that both have sharing off can also match here, so joins tests the neighbour's
    // own eligibility first.
    return (p.sharedRange == q.sharedRange && p.law == q.law && p.gradedOn == q.gradedOn &&
            p.quantity == q.quantity && p.gradingFile == q.gradingFile)
               ? 1
               : 0;
}

void SetSharedGradingFileParameters(Profile& p, const GradingDevice& device)
{
    const int i = p.layer;
    // The run starts as the layer alone, and stays so without a device to search.
    p.firstLayer = p.lastLayer = i;
    if (!IsSharingGradingFilePossibleInThisProfile(p)) {
        p.sharedRange = 0;
        return;
    }
    if (device.cell == nullptr) return;
    const CellParameters& cell = *device.cell;
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    // The neighbour's record that notes the run, when the device may be written.
    auto note = [&](int n) { return device.notes ? SelectGradingProfile(*device.notes, n, p.quantity) : nullptr; };

    // One step of the search: whether the run goes on through layer n.
    auto joins = [&](int n) {
        const Profile* q = SelectGradingProfile(cell, n, p.quantity);
        if (q == nullptr) return false;
        if (q == &p) return true; // p is itself the profile of the device
        if (!IsSharingGradingFilePossibleInThisProfile(*q)) {
            if (Profile* w = note(n)) {
                w->sharedRange = 0;
                w->firstLayer = w->lastLayer = n;
            }
            return false;
        }
        if (!IsSharingGradingFilePossibleBetweenProfiles(p, *q)) {
            if (Profile* w = note(n)) w->firstLayer = w->lastLayer = n;
            return false;
        }
        return true;
    };
    // Each walk stops at the first layer that does not join, so the run has no gaps: from layer 2,
    // with 1 and 3 joining but not 0 and 4, it is 1 to 3.
    for (int n = i - 1; n >= 0; --n) {
        if (!joins(n)) break;
        if (Profile* w = note(n)) w->firstLayer = n;
        p.firstLayer = n;
    }
    for (int n = i + 1; n < layers; ++n) {
        if (!joins(n)) break;
        if (Profile* w = note(n)) w->lastLayer = n;
        p.lastLayer = n;
    }
    // Both ends are known only after the two walks, so the full run replaces the partial notes
    // made on the way.
    for (int j = p.firstLayer; j <= p.lastLayer; ++j) {
        if (Profile* w = note(j)) {
            w->firstLayer = p.firstLayer;
            w->lastLayer = p.lastLayer;
        }
    }
}
