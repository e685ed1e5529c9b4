// VORNA - one-dimensional thin-film device simulator
#include "solver/sparse_list.h"

#include <algorithm>

#include "solver/wide_product.h"

namespace {

// Keeps the additional Jacobian elements in a list sorted by row, then column, and passes them on
// to the solver's matrices. Insertion finds its place by binary search with this ordering, so the
// list must stay sorted; scaling changes values only, and removal keeps the order of what remains.
// Elements near the diagonal move into the tridiagonal Jacobian, and the others leave as flat
// arrays with a symmetric pattern. Scaling reaches only elements still in the list, not those
// already moved.
bool key_less(const SparseElement& a, int row, int column)
{
    return a.row < row || (a.row == row && a.column < column);
}

int layers_of(const CalculationVariables& cv)
{
    // Without parameters the count is 0, so the scaling finds no layer for any row and leaves
    // every value alone.
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

}  // namespace

void AddSparseElementToList(SparseList& list, int row, int column, double value)
{
    // The searched value 0 is a dummy; the key comes from the capture. With (2,5) and (4,1)
    // present, (2,7) lands on (4,1) and is inserted before it.
    auto it = std::lower_bound(list.begin(), list.end(), 0, [&](const SparseElement& e, int) {
        return key_less(e, row, column);
    });
    if (it != list.end() && it->row == row && it->column == column) {
        it->value += value;
        return;
    }
    list.insert(it, SparseElement{row, column, value});
}

void Transfer_SparseDiagonalElements_to_jac(const CalculationVariables& cv, TriMatrix& jac, SparseList& list,
                                            double* excess)
{
    const int N = cv.mesh.n_points;
    auto near = [&](const SparseElement& e) {
        const int d = e.column - e.row;
        // The bounds matter as much as the distance: an element outside the mesh would index past
        // the Jacobian's rows, so it stays in the list.
        return d >= -1 && d <= 1 && e.row >= 0 && e.row < N && e.column >= 0 && e.column < N;
    };
    for (const SparseElement& e : list) {
        if (!near(e)) continue;
        // Slots 0, 1, 2 hold columns row - 1, row, row + 1: for row 5, column 4 goes to slot 0 and
        // column 6 to slot 2.
        jac[e.row][1 + e.column - e.row] += e.value;
        if (excess != nullptr && e.column == e.row) excess[e.row] += e.value;
    }
    // The same test selects what was added and what is erased, so no element counts twice, even if
    // the transfer runs again.
    list.erase(std::remove_if(list.begin(), list.end(), near), list.end());
}

int EquationPosition(const CalculationVariables& cv, int point, int layer)
{
    // The contacts are tested before the layer, so the first point of the first layer gives 0, not
    // 1, and the layer index is not looked at there.
    if (point == 0) return 0;
    if (point == cv.mesh.n_points - 1) return 4;
    if (layer < 0 || layer >= MAX_LAYERS) return 5;
    if (point == cv.mesh.first_point[layer]) return 1;
    if (point == cv.mesh.last_point[layer]) return 3;
    if (point > cv.mesh.first_point[layer] && point < cv.mesh.last_point[layer]) return 2;
    return 5;
}

void AdjustScalingSparseDiagonalElements(const CalculationVariables& cv, int carrier, SparseList& list)
{
    if (list.empty() || (carrier != -1 && carrier != 1)) return;
    const double* D = carrier == -1 ? cv.mat.Dn_x.data() : cv.mat.Dp_x.data();
    const double* Nc = carrier == -1 ? cv.mat.n_coef_x.data() : cv.mat.p_coef_x.data();
    const double* e = carrier == -1 ? cv.exp_psi.data() : cv.exp_min_psi.data();
    const double* h = cv.mesh.h.data();
    const int L = layers_of(cv);
    for (SparseElement& el : list) {
        const int d = el.row;
        // Where layers share a point, the one with the lowest index decides.
        int l = 0;
        while (l < L && !(cv.mesh.first_point[l] <= d && d <= cv.mesh.last_point[l])) ++l;
        if (l >= L) continue;  // a row outside every layer keeps its value (factor 1)
        double f = 1.0;
        double g = 1.0;  // f without the row's factor 1 / (Nc e)
        switch (EquationPosition(cv, d, l)) {
        case 0:
        case 1:
            // First points look forward (D[d + 1], h[d]) and last points back (D[d - 1], h[d -
            // 1]), so the mean stays on the layer's side of its boundary.
            f = -(2.0 / (D[d] + D[d + 1])) * (1.0 / Nc[d]) * (1.0 / e[d]) * h[d];
            g = -(2.0 / (D[d] + D[d + 1])) * h[d];
            break;
        case 3:
        case 4:
            f = -(2.0 / (D[d] + D[d - 1])) * (1.0 / Nc[d]) * (1.0 / e[d]) * h[d - 1];
            g = -(2.0 / (D[d] + D[d - 1])) * h[d - 1];
            break;
        case 2: {
            const int first = cv.mesh.first_point[l], last = cv.mesh.last_point[l];
            // Inside a layer the mean comes from D at the layer's two ends, not at the point. With
            // both 2 and intervals of 1 and 3, g = 0.5 * -(2 / 4) * 4 = -1.
            f = 0.5 * (-(2.0 / (D[first] + D[last])) * (1.0 / Nc[d]) * (1.0 / e[d])) * (h[d - 1] + h[d]);
            g = 0.5 * (-(2.0 / (D[first] + D[last]))) * (h[d - 1] + h[d]);
            break;
        }
        default: continue;
        }
        // The row's factor is beyond the largest double where the carrier is scarce; the element,
        // a derivative of a tunnel current, scales with the carrier's density (wide_product.h).
        el.value = FiniteOrWide(el.value * f, {g, el.value}, {Nc[d], e[d]});
    }
}

int DetermineStackLength(const SparseList& list)
{
    return int(std::count_if(list.begin(), list.end(), [](const SparseElement& e) { return e.row >= 0; }));
}

void SetSparseStackToArray(const SparseList& list, double* values, int* pairs, int count)
{
    // A count above the list's size copies only what exists; the remaining entries of the arrays
    // are left untouched.
    const int n = std::min(count, int(list.size()));
    for (int k = 0; k < n; ++k) {
        values[k] = list[k].value;
        pairs[2 * k] = list[k].row;
        pairs[2 * k + 1] = list[k].column;
    }
}

void SetSparseStackToArrayAndAddMirrorElements(SparseList& list, std::vector<double>& values,
                                               std::vector<int>& pairs, int& count)
{
    const int m = DetermineStackLength(list);
    // The mirrors missing from the elements present at entry.
    std::vector<SparseElement> mirrors;
    // Mirrors are collected first, because inserting during the scan would shift the elements
    // being indexed. A diagonal element is its own mirror. From (3,9) alone comes (9,3) with value
    // 0, giving count 2 and pairs 3, 9, 9, 3.
    for (int k = 0; k < m; ++k) {
        const SparseElement& e = list[k];
        const bool found = std::any_of(list.begin(), list.begin() + m, [&](const SparseElement& o) {
            return o.row == e.column && o.column == e.row;
        });
        if (!found) mirrors.push_back({e.column, e.row, 0.0});
    }
    for (const SparseElement& e : mirrors) AddSparseElementToList(list, e.row, e.column, e.value);
    // Counted again, since the mirrors have lengthened the list and the arrays are sized from this
    // number.
    count = DetermineStackLength(list);
    values.assign(count, 0.0);
    pairs.assign(2 * std::size_t(count), 0);
    SetSparseStackToArray(list, values.data(), pairs.data(), count);
}
