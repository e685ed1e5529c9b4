// VORNA - one-dimensional thin-film device simulator
#include "solver/row_departure.h"

#include <cmath>
#include <limits>

#include "model/calcrecords.h"
#include "model/physical_constants.h"

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::infinity();

// Each row's departure |F| / M into D: 0 for a row without terms whose residual is 0 too, infinite for
// one with a residual but no terms or with anything not a number. A plain loop the compiler vectorises.
__attribute__((target_clones("avx2", "default"))) void departures(const double* __restrict F,
                                                                  const double* __restrict M, double* __restrict D,
                                                                  int n)
{
    for (int j = 0; j < n; ++j) {
        const double r = std::fabs(F[j]), m = M[j];
        const double d = r / m;  // 0/0 and x/0 are sorted out below
        const bool number = (r == r) & (m == m);
        const double quiet = r > 0.0 ? kNotANumber : 0.0;
        D[j] = number ? (m > 0.0 ? d : quiet) : kNotANumber;
    }
}

}  // namespace

RowDeparture WorstRow(const CalculationVariables& cv, const double* F, const double* M, double* D, int n)
{
    RowDeparture worst;
    if (n <= 0) return worst;
    departures(F, M, D, n);
    worst.point = 0;
    worst.departure = D[0];
    for (int j = 1; j < n; ++j)
        if (D[j] > worst.departure) {
            worst.departure = D[j];
            worst.point = j;
        }
    worst.at = kMetreToMicrometre * cv.cp->scales.length * cv.mesh.x[worst.point];
    for (int l = 0; l < cv.mesh.n_layers; ++l)
        if (worst.point <= cv.mesh.last_point[l]) {
            worst.layer = l;
            break;
        }
    return worst;
}
