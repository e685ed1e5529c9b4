// VORNA - one-dimensional thin-film device simulator
#include "solver/sweep_mesh.h"

#include <algorithm>
#include <cmath>

#include "model/parameters.h"
#include "solver/dc_driver.h"
#include "solver/remesh.h"

namespace {

// Two positions of one layer closer than this share of the layer are one point: the same point
// of two meshes, rounded differently on its way through the re-mesh.
constexpr double kSamePosition = 1e-12;

}  // namespace

void MeshUnion::clear()
{
    layers_ = 0;
    consistent_ = true;
    for (auto& x : x_) x.clear();
}

void MeshUnion::add(const Mesh& m)
{
    const int layers = std::clamp(m.n_layers, 0, MAX_LAYERS);
    if (layers == 0 || m.n_points < 2 || m.n_points > MAX_MESH_POINTS) {
        consistent_ = false;
        return;
    }
    if (layers_ == 0) layers_ = layers;
    if (layers != layers_) {
        consistent_ = false;
        return;
    }
    for (int L = 0; L < layers; ++L) {
        const int f = m.first_point[L], l = m.last_point[L];
        if (f < 0 || l <= f || l >= m.n_points) {
            consistent_ = false;
            return;
        }
        std::vector<double>& x = x_[L];
        if (!x.empty() && (x.front() != m.x[f] || x.back() != m.x[l])) {
            consistent_ = false;
            return;
        }
        merged_.clear();
        std::merge(x.begin(), x.end(), m.x.begin() + f, m.x.begin() + l + 1, std::back_inserter(merged_));
        const double tolerance = kSamePosition * (m.x[l] - m.x[f]);
        x.clear();
        for (double p : merged_)
            if (x.empty() || p - x.back() > tolerance) x.push_back(p);
        // The layer ends exactly where every mesh ends it.
        x.back() = m.x[l];
    }
}

bool MeshUnion::build(Mesh& out) const
{
    if (!consistent_ || layers_ == 0) return false;
    std::array<std::vector<double>, MAX_LAYERS> x = x_;
    int points = 0;
    for (int L = 0; L < layers_; ++L) {
        if (x[L].size() < 2) return false;
        points += int(x[L].size());
    }
    if (points < 2 * layers_ || 2 * layers_ > MAX_MESH_POINTS) return false;
    // Meshes that refined the same region differently can together hold more points than a mesh
    // may: the points that add least are dropped first, those whose two intervals together are
    // the smallest share of the four around them (a point crowded in among others of nearly the
    // same position goes before a point of an evenly graded stretch).
    while (points > MAX_MESH_POINTS) {
        int bestLayer = -1, best = -1;
        double smallest = HUGE_VAL;
        for (int L = 0; L < layers_; ++L) {
            const std::vector<double>& p = x[L];
            const int last = int(p.size()) - 1;
            for (int i = 1; i < last; ++i) {
                const double wide = p[std::min(i + 2, last)] - p[std::max(i - 2, 0)];
                const double share = (p[i + 1] - p[i - 1]) / wide;
                if (share < smallest) {
                    smallest = share;
                    bestLayer = L;
                    best = i;
                }
            }
        }
        if (best < 0) return false;
        x[bestLayer].erase(x[bestLayer].begin() + best);
        --points;
    }
    out = Mesh{};
    SizeMesh(out, points);
    out.n_layers = layers_;
    int k = 0;
    for (int L = 0; L < layers_; ++L) {
        out.first_point[L] = k;
        for (double p : x[L]) out.x[k++] = p;
        out.last_point[L] = k - 1;
        out.layer_points[L] = int(x[L].size());
    }
    SizeMesh(out, k);
    return true;
}

SolveReport SettleOnMesh(CalculationVariables& cv, const Mesh& mesh)
{
    SolveReport report;
    if (cv.cp == nullptr || cv.iter_total == -1 || CarryStateToMesh(cv, mesh) < 0) {
        report.outcome = cv.iter_total == -1 ? SolveOutcome::StartedFailed : SolveOutcome::LoopFailed;
        report.iterations = -1;
        return report;
    }
    const SolveHoldScope fixed(&cv.cp->holds, SolveHold::FixedMesh);
    report = los_totaal_dc_stelsel_op_Gummel(cv);
    if (report.converged() && cv.iter_total == -1) report.outcome = SolveOutcome::IterationLimit;
    return report;
}
