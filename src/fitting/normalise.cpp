// Normalisation of fitted parameters and their masters and slaves.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fitting/fitsearch.h"
#include "model/curves.h"

// Maps fitted parameters between their physical range and a 0 to 1 scale, and ties the parameters
// that the batch varies together to one leading parameter.
// SetSimultaneousPropertiesOfCurvefitParameters derives the statuses, masters and value tables
// from the batch; the functions that move a parameter read them, so it has to run first and again
// after the batch or the fitted set changes. A move of a leader is made on the normalised scale,
// and its slaves are then looked up in the paired tables. Minimum and maximum must differ, and on
// a logarithmic scale they must be nonzero with the same sign.
double NormaliseCFParameter(const CurveFitter& f, int i, double value)
{
    const double lo = f.minimum[i], hi = f.maximum[i];
    if (f.logarithmic[i]) return std::log(value / lo) / std::log(hi / lo);
    return (value - lo) / (hi - lo);
}

// Inverse of NormaliseCFParameter: on a logarithmic range of 1e14 to 1e18, t = 0.5 gives 1e16. A t
// outside 0 to 1 is not clamped and lands outside the range.
double DeNormaliseCFParameter(const CurveFitter& f, int i, double t)
{
    const double lo = f.minimum[i], hi = f.maximum[i];
    if (f.logarithmic[i]) return lo * std::pow(hi / lo, t);
    return (1.0 - t) * lo + t * hi;
}

// Works on the physical value, not on the normalised one.
double ConstrainCFParameterInRange(const CurveFitter& f, int i, double value)
{
    if (value < f.minimum[i]) return f.minimum[i];
    if (value > f.maximum[i]) return f.maximum[i];
    return value;
}

// Works in two stages: batch rows are grouped first, then the fitted parameters that refer to
// those rows. With no fitted parameters it returns early and leaves every field of the fitter as
// it was.
void SetSimultaneousPropertiesOfCurvefitParameters(CurveFitter& f, const Batch& batch)
{
    const int P = f.numberOfParameters;
    if (P < 1) return;
    const int rows = std::clamp(batch.nbp, 0, MAX_BATCH_PARAMETERS);
    // The first fitted parameter of each batch row.
    std::vector<int> fittedOfRow(MAX_BATCH_PARAMETERS, -1);
    // Runs downwards so that the lowest parameter index is the one left when several refer to the
    // same row.
    for (int i = P - 1; i >= 0; --i)
        if (f.batchIndex[i] >= 0 && f.batchIndex[i] < MAX_BATCH_PARAMETERS) fittedOfRow[f.batchIndex[i]] = i;
    // Status of each batch row: 0 alone, 1 follower, 2 head.
    std::vector<int> status(MAX_BATCH_PARAMETERS, 0);
    // A row's flag ties it to the row above, so a head is known only by the flag of the next row.
    // Flags 0,0,1,1,0 give statuses 0,2,1,1,0; row 0 has nothing above it and becomes a head even
    // when flagged.
    for (int r = rows - 1; r >= 0; --r) {
        if (batch.bp[r].simultaneous == 1)
            status[r] = r == 0 ? 2 : 1;
        else
            status[r] = (r + 1 < rows && batch.bp[r + 1].simultaneous == 1) ? 2 : 0;
    }
    std::vector<int> head(MAX_BATCH_PARAMETERS, -1);
    for (int r = 0; r < rows; ++r) {
        if (status[r] == 2) head[r] = r;
        if (status[r] != 1) continue;
        for (int up = r - 1; up >= 0; --up) {
            if (status[up] == 2) {
                head[r] = up;
                break;
            }
            if (status[up] == 0) break;
        }
    }
    std::vector<int> group(P, -1);
    for (int i = 0; i < P; ++i)
        if (f.batchIndex[i] >= 0 && f.batchIndex[i] < rows) group[i] = head[f.batchIndex[i]];
    for (int i = 0; i < P; ++i) f.simultaneousStatus[i] = 0;
    if (P > 1) {
        int i = 0;
        while (i < P) {
            if (group[i] < 0) {
                ++i;
                continue;
            }
            int followers = 0;
            while (i + followers + 1 < P && group[i + followers + 1] == group[i]) ++followers;
            // Only neighbours in the fit list form a group; a member standing alone loses its
            // group and is fitted independently.
            if (followers == 0) {
                group[i] = -1;
                ++i;
                continue;
            }
            f.simultaneousStatus[i] = 2;
            for (int k = 1; k <= followers; ++k) f.simultaneousStatus[i + k] = 1;
            i += followers + 1;
        }
    } else {
        group[0] = -1;
    }
    f.numberOfIndependentParameters = 0;
    for (int i = 0; i < P; ++i) {
        if (f.simultaneousStatus[i] != 1) f.independent[f.numberOfIndependentParameters++] = i;
        // A group whose head row is not fitted is led by its first fitted member, so that its
        // slaves follow it rather than keep their start values for the whole run.
        int m = group[i] >= 0 ? fittedOfRow[group[i]] : -1;
        if (group[i] >= 0 && (m < 0 || group[m] != group[i])) {
            m = i;
            while (m > 0 && group[m - 1] == group[i]) --m;
        }
        // A leader that represents the head row gets its own index as master, which is why the
        // loops over slaves skip j == i.
        f.master[i] = f.simultaneousStatus[i] == 0 ? -1 : m;
    }
    for (int i = 0; i < MAX_FIT_PARAMETERS; ++i) {
        f.listValues[i].clear();
        if (i >= P || f.simultaneousStatus[i] == 0) continue;
        const BatchParameter& row = batch.bp[f.batchIndex[i]];
        const int K = row.numberOfSteps;
        // Values from 1 to 100 in 3 steps become 1, 10, 100 logarithmically or 1, 50.5, 100
        // linearly. A list shorter than the step count is completed from this grid, and K < 2 is
        // handled apart because K - 1 would divide by zero.
        for (int k = 0; k < K; ++k) {
            double v = 0.0;
            if (row.fromList && k < static_cast<int>(row.valuelist.size()))
                v = row.valuelist[k];
            else if (K < 2)
                v = row.startvalue;
            else if (row.logarithmic)
                v = row.startvalue * std::pow(row.stopvalue / row.startvalue, static_cast<double>(k) / (K - 1));
            else
                v = row.startvalue + static_cast<double>(k) / (K - 1) * (row.stopvalue - row.startvalue);
            f.listValues[i].push_back(v);
        }
    }
}

// Entry k of both tables belongs to the same batch step, so the step counts must agree. Master
// values 1, 2, 3 with slave values 10, 20, 30 turn v = 1.5 into 15. Returns 0.0 when no such
// pairing exists.
double AdaptSlaveParameterValueToMasterParameterValue(const CurveFitter& f, const Batch& batch, int slave, int master,
                                                      double v)
{
    if (slave < 0 || master < 0 || slave >= MAX_FIT_PARAMETERS || master >= MAX_FIT_PARAMETERS) return 0.0;
    const BatchParameter& s = batch.bp[f.batchIndex[slave]];
    const BatchParameter& m = batch.bp[f.batchIndex[master]];
    const int K = m.numberOfSteps;
    if (s.numberOfSteps != K || K < 2) return 0.0;
    const std::vector<double>& xs = f.listValues[master];
    const std::vector<double>& ys = f.listValues[slave];
    if (static_cast<int>(xs.size()) < K || static_cast<int>(ys.size()) < K) return 0.0;
    if (!m.logarithmic && !s.logarithmic) return MathInterpolate(ys.data(), v, xs.data(), K);
    if (m.logarithmic && !s.logarithmic) return MathInterpolate_linlog(ys.data(), v, xs.data(), K);
    if (!m.logarithmic && s.logarithmic) return MathInterpolate_loglin(ys.data(), v, xs.data(), K);
    return MathInterpolate_loglog(ys.data(), v, xs.data(), K);
}

// The step d is in normalised units: 0.1 on a linear range of 0 to 10 moves 4 to 5. Reads column
// `from`, writes column `to`, and does not clamp the result. A call for a slave does nothing,
// since its value comes only from its master.
void IncrementIndependentParameterWithItsSlaves(CurveFitter& f, const Batch& batch, int i, int from, double d, int to)
{
    if (f.simultaneousStatus[i] == 1) return;
    auto& p = f.running.parameter;
    p[i][to] = DeNormaliseCFParameter(f, i, NormaliseCFParameter(f, i, p[i][from]) + d);
    if (f.simultaneousStatus[i] != 2) return;
    for (int j = 0; j < f.numberOfParameters; ++j)
        if (j != i && f.master[j] == i) p[j][to] = AdaptSlaveParameterValueToMasterParameterValue(f, batch, j, i, p[i][to]);
}

void ReplaceCFRunningParameterAndAllItsSlaves(CurveFitter& f, const Batch& batch, int i, int step, double v)
{
    if (f.simultaneousStatus[i] == 1) return;
    auto& p = f.running.parameter;
    p[i][step] = v;
    if (f.simultaneousStatus[i] != 2) return;
    for (int j = 0; j < f.numberOfParameters; ++j)
        if (j != i && f.master[j] == i) p[j][step] = AdaptSlaveParameterValueToMasterParameterValue(f, batch, j, i, v);
}

// Step 0 has no predecessor, so the maximum step size is returned. The floor of 1e-99 keeps the
// result above zero when nothing moved.
double MaxRelativeParameterChange(const CurveFitter& f, int step)
{
    if (step == 0) return f.maxStepSize;
    double largest = 1e-99;
    for (int i = 0; i < f.numberOfParameters; ++i) {
        const double change = std::fabs(NormaliseCFParameter(f, i, f.running.parameter[i][step]) -
                                        NormaliseCFParameter(f, i, f.running.parameter[i][step - 1]));
        largest = std::max(largest, change);
    }
    return largest;
}
