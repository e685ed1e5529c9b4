#include "measure/sweephooks.h"

#include <vector>

#include "results/refresh.h"
#include "solver/steady_state.h"

SweepControlHooks sweepControlHooks;

SweepSolverHooks sweepSolverHooks = {
    nullptr,
    ReorderAroundStartVoltage,
    ReturnToAKnownStartingPoint,
    update_eb_panel,
};

void ReorderAroundStartVoltage(double* list, int n, double V0, int* startIndex) {
    if (list == nullptr || n < 2) return;
    if (!(list[n - 1] >= list[0] && list[0] < V0 && V0 < list[n - 1])) return;
    int m = 0;  // entries at or below V0
    while (m < n && list[m] <= V0) ++m;
    std::vector<double> order;
    order.reserve(static_cast<std::size_t>(n));
    for (int i = m; i < n; ++i) order.push_back(list[i]);
    for (int i = m - 1; i >= 0; --i) order.push_back(list[i]);
    for (int i = 0; i < n; ++i) list[i] = order[static_cast<std::size_t>(i)];
    *startIndex = n - m;
}
