// Numeric helpers: sorting, median, least-squares polynomial fit, extremes, matrix inversion,
// complex division and polar form, not-a-number values.
//
// Status results: 0 on success, a negative AnalysisStatus otherwise; outputs are left untouched
// on failure unless stated.
#pragma once

#include <complex>
#include <initializer_list>
#include <span>
#include <vector>

enum AnalysisStatus {
    kAnalysisOk = 0,
    kAnalysisBadSize = -1,      // too few points, mismatched lengths, order out of range
    kAnalysisSingular = -2,     // singular matrix / fit that cannot be made
    kAnalysisDivideByZero = -3, // complex division by zero
};

// Sorts in place: direction 0 ascending, any other value descending.
int Sort(std::span<double> values, int direction = 0);

// The order in which keys would stand after the exchange sort the writers use on paired arrays
// (for i, for j > i: exchange entries i and j when keys[j] < keys[i], strictly), so that ties end
// where that sort puts them. order[k] is the original index of the entry that ends at k.
std::vector<int> ExchangeSortOrder(std::span<const double> keys);
// Rearranges values so that values[k] becomes the old values[order[k]]; order from above.
// Returns kAnalysisBadSize when the sizes differ.
int ApplyOrder(std::span<double> values, const std::vector<int>& order);
// Sorts keys ascending by the exchange rule and moves the entries of every companion array with
// them. Every companion must have at least keys.size() entries (else kAnalysisBadSize, nothing
// changed). Only the first keys.size() entries take part.
int SortPaired(std::span<double> keys, std::initializer_list<std::span<double>> companions);

// Median of the values; for an even count the mean of the two middle values.
int Median(std::span<const double> values, double& median);

// Least-squares polynomial of the given order through the points (x[k], y[k]):
// coefficients[j] is the coefficient of x^j (order + 1 of them), fitted[k] the polynomial at
// x[k], mse the mean of the squared residuals. Needs x.size() == y.size() > order >= 0,
// fitted.size() >= x.size() and coefficients.size() >= order + 1.
int PolyFit(std::span<const double> x, std::span<const double> y, int order,
            std::span<double> fitted, std::span<double> coefficients, double& mse);

// Largest and smallest value with the index of their first occurrence; NaN values are passed
// over. An empty span (or all NaN) gives kAnalysisBadSize.
int MaxMin1D(std::span<const double> values, double& max, int& maxIndex, double& min,
             int& minIndex);

// Inverse of the n x n matrix in (row-major, n*n values) into out (may be the same storage).
int InvMatrix(std::span<const double> in, int n, std::span<double> out);

// (ar + i ai) / (br + i bi) into (cr, ci).
int CxDiv(double ar, double ai, double br, double bi, double& cr, double& ci);
// Magnitude and phase (radians, in (-pi, pi]) of x + i y.
int ToPolar(double x, double y, double& magnitude, double& phase);

// A quiet not-a-number and its test.
double NotANumber();
bool IsNotANumber(double value);
