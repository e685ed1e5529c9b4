#include "physics/spectrum.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include <fmt/format.h>

#include "model/datafile_fault.h"
#include "model/datafiles.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/interpolation.h"

namespace {

// Sorts the first count points by wavelength, their powers moving with them.
void SortPoints(std::vector<double>& w, std::vector<double>& p, int count)
{
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return w[a] < w[b]; });
    std::vector<double> ws(count), ps(count);
    for (int i = 0; i < count; ++i) {
        ws[i] = w[order[i]];
        ps[i] = p[order[i]];
    }
    std::copy(ws.begin(), ws.end(), w.begin());
    std::copy(ps.begin(), ps.end(), p.begin());
}

// Width of the bin of point i among count points: between the midpoints with its
// neighbours, half bins at the ends (so twice the half-width is upper - lower).
double BinSpan(const std::vector<double>& w, int i, int count)
{
    const double upper = (i < count - 1) ? w[i + 1] : w[count - 1];
    const double lower = (i > 0) ? w[i - 1] : w[0];
    return upper - lower;
}

// Every point of a spectrum must be light: a wavelength above 0 nm and a power of 0 or more.
// A file with another point is refused (reported, naming it) rather than partly used.
bool UsableSpectrum(const std::string& file, const double* w, const double* p, int n)
{
    for (int i = 0; i < n; ++i) {
        std::string problem;
        if (!(w[i] > 0.0)) problem = fmt::format("the wavelength {} nm is not above 0", w[i]);
        else if (p[i] < 0.0) problem = fmt::format("the power at {} nm is negative ({})", w[i], p[i]);
        if (problem.empty()) continue;
        VORNAErrorMessage("Error trying to read the spectrum file",
                          fmt::format("The spectrum file '{}' cannot be used: {}.", file, problem));
        return false;
    }
    return true;
}

} // namespace

void SpectrumInterpolation(std::vector<double>& w, std::vector<double>& p, int n, int& count)
{
    SortPoints(w, p, n);
    // Power per nm of each file point. Coinciding wavelengths have no bin width:
    // their power stays with them as it is.
    for (int i = 0; i < n; ++i) {
        const double span = BinSpan(w, i, n);
        if (span > 0.0) p[i] *= 2.0 / span;
    }
    // The added points in the order short cut-off, midpoint, long cut-off; keep
    // those strictly inside the file's range and not on one of its wavelengths.
    std::vector<double> added;
    for (int k = 0; k < 3; ++k) {
        const double a = w[n + k];
        if (!(a > w[0] && a < w[n - 1])) continue;
        const bool onFilePoint =
            std::any_of(w.begin(), w.begin() + n, [&](double v) { return std::fabs(v - a) < 0.0001; });
        if (!onFilePoint) added.push_back(a);
    }
    int m = n;
    for (double a : added) {
        double perNm = 0.0;
        LinInterp(w.data(), p.data(), n, a, perNm);
        w[m] = a;
        p[m] = perNm;
        ++m;
    }
    SortPoints(w, p, m);
    std::vector<double> perNm(p.begin(), p.begin() + m);
    for (int i = 0; i < m; ++i) {
        const double span = BinSpan(w, i, m);
        p[i] = (span > 0.0) ? perNm[i] * 0.5 * span : perNm[i];
    }
    count = m;
}

int bepaal_spectrum(WorkPoint& wpt, std::vector<double>& wavelengths, std::vector<double>& power)
{
    int n;
    if (wpt.dark == 1) {
        n = 2;
    } else {
        // Counted and read in one pass: the file is read once.
        n = wpt.spectrumFile.empty() ? -1 : lees_getelde_file(wpt.spectrumFile, FILEKIND_SPECTRUM, wavelengths, power);
        if (wpt.spectrumFile.empty())
            VORNAErrorMessage("Error trying to read the spectrum file",
                              "No spectrum file is defined for an illuminated working point.");
    }
    if (n < 1) {
        // Nothing to illuminate with: the stage must not go on as if it were dark.
        wavelengths.clear();
        power.clear();
        wpt.lampPower = wpt.powerAfterCutoff = wpt.powerInCell = 0.0;
        return n < 0 ? -1 : 0;
    }
    const bool cutoff = wpt.cutoffOn == 1;
    if (wpt.dark == 1) {
        wavelengths.assign(n + (cutoff ? 3 : 0), 0.0);
        power.assign(n + (cutoff ? 3 : 0), 0.0);
        wavelengths[0] = 200.0;
        wavelengths[1] = 5000.0;
    } else {
        wavelengths.resize(n + (cutoff ? 3 : 0), 0.0);
        power.resize(n + (cutoff ? 3 : 0), 0.0);
        if (!UsableSpectrum(wpt.spectrumFile, wavelengths.data(), power.data(), n)) n = -1;
        if (n < 1) {
            wavelengths.clear();
            power.clear();
            wpt.lampPower = wpt.powerAfterCutoff = wpt.powerInCell = 0.0;
            return -1;
        }
    }

    int count = n;
    if (cutoff) {
        const double cs = wpt.cutoffShort, cl = wpt.cutoffLong;
        wavelengths[n] = cs;
        wavelengths[n + 1] = 0.5 * (cs + cl);
        wavelengths[n + 2] = cl;
        if (n >= 2) {
            SpectrumInterpolation(wavelengths, power, n, count);
        } else {
            count = n; // a single point has no bin to split: it is in or out whole
        }
        wavelengths.resize(count);
        power.resize(count);
        const double* w = wavelengths.data();
        const double total = std::accumulate(power.begin(), power.end(), 0.0);
        double window = 0.0;
        int last = -1;
        for (int i = 0; i < count; ++i) {
            if (!(w[i] >= cs && w[i] <= cl)) continue;
            if (last < 0 && i > 0 && i < count - 1)
                window += (w[i + 1] - w[i]) / (w[i + 1] - w[i - 1]) * power[i];
            else
                window += power[i];
            last = i;
        }
        if (last > 0 && last < count - 1 && w[last + 1] > cl)
            window -= (w[last + 1] - w[last]) / (w[last + 1] - w[last - 1]) * power[last];
        wpt.lampPower = total;
        wpt.powerAfterCutoff = window;
    } else {
        wavelengths.resize(count);
        power.resize(count);
        const double total = std::accumulate(power.begin(), power.end(), 0.0);
        wpt.lampPower = wpt.powerAfterCutoff = total;
    }
    wpt.powerInCell = std::pow(10.0, -wpt.neutralDensity) * wpt.powerAfterCutoff;
    return count;
}

void CalculateFilterValues(int present, int transmission, int role, double value, double* array, int count)
{
    for (int i = 0; i < count; ++i) {
        if (present != 1) array[i] = value;
        else if ((transmission == 1 && role == 0) || (transmission != 1 && role == 1)) array[i] = 0.01 * array[i];
        else array[i] = 1.0 - 0.01 * array[i];
    }
}

int ReadFilterValues(const std::string& file, double* out, int count, const double* w, bool lightUsed)
{
    const int lines = file.empty() ? -1 : tel_lijnen_in_file(file, FILEKIND_FILTER);
    if (lines <= 0) return 0;
    std::vector<double> X, Y;
    const int m = lees_file(file, X, &Y, FILEKIND_FILTER);
    if (m <= 0) return 0;
    // Interpolated between points that fall back, the file would give no light at all.
    for (int j = 1; j < m; ++j)
        if (!(X[static_cast<std::size_t>(j)] > X[static_cast<std::size_t>(j) - 1])) return -1;
    bool problem = false;
    bool held = false;
    for (int i = 0; i < count; ++i) {
        double v = 0.0;
        if (LinInterp(X.data(), Y.data(), m, w[i], v) != INTERP_OK) problem = true;
        // A percentage of light lies in 0..100: the straight line through the file's end points,
        // carried past them, may leave that range, and is held at its edge there.
        if (v < 0.0 || v > 100.0) {
            v = std::clamp(v, 0.0, 100.0);
            held = true;
        }
        out[i] = v;
    }
    // Where no light is calculated with (a dark working point), the spectrum's wavelengths carry
    // nothing the filter could change: nothing is said of them.
    if (problem && lightUsed) {
        std::string text = fmt::format(
            "The filtervalues from file '{}' cannot be interpolated at the wavelengthvalues from the spectrum.", file);
        if (text.size() > 255) text.resize(255);
        const auto [shortest, longest] = std::minmax_element(w, w + count);
        text += fmt::format("\nThe file covers {:g} to {:g} nm, the spectrum {:g} to {:g} nm; outside the file the "
                            "values are extrapolated along its first or last two points",
                            X.front(), X[static_cast<std::size_t>(m) - 1], *shortest, *longest);
        text += held ? ", and held at 0 % or 100 % where that line leaves them." : ".";
        VORNAErrorMessage("Error", text);
    }
    return 1;
}

namespace {

// Fills the percentages of one contact's filter; false when its file gave no data.
bool ContactFilter(const ContactParameters& c, std::vector<double>& values, const GenerationParameters& gp, int n,
                   bool lightUsed)
{
    if (c.filterOn != 1) return true;
    if (c.wavelengthIndependent == 1) {
        std::fill(values.begin(), values.end(), 100.0 * c.filterValue);
        return true;
    }
    const int read = ReadFilterValues(c.filterfile, values.data(), n, gp.wavelengths.data(), lightUsed);
    if (read == 0) {
        VORNAErrorMessage("Error trying to read a filter file",
                          fmt::format("The filter file '{}' of a contact gives no data.", c.filterfile));
        return false;
    }
    if (read < 0) {
        // As the check of files falls back for such a file: the contact's filter value.
        std::fill(values.begin(), values.end(), 100.0 * c.filterValue);
        if (lightUsed)
            ReportFileFaultOnce("Error trying to read a filter file",
                                fmt::format("The filter file '{}' of a contact cannot be used (its wavelengths do not "
                                            "rise); the contact's filter value, {:g} %, is taken at every wavelength.",
                                            c.filterfile, 100.0 * c.filterValue));
    }
    return true;
}

} // namespace

int BerekenFilterSpectra(GenerationParameters& gp, const InputParameters& set1, bool lightUsed)
{
    const int n = std::clamp(gp.numberOfWavelengths, 0, static_cast<int>(gp.wavelengths.size()));
    gp.leftFilter.assign(std::max(gp.numberOfWavelengths, 0), 0.0);
    gp.rightFilter.assign(std::max(gp.numberOfWavelengths, 0), 0.0);
    const ContactParameters& left = set1.cellParas.leftContact;
    const ContactParameters& right = set1.cellParas.rightContact;
    if (!ContactFilter(left, gp.leftFilter, gp, n, lightUsed) || !ContactFilter(right, gp.rightFilter, gp, n, lightUsed)) {
        // Leave no percentages behind: no filter at either contact, and stop the stage.
        CalculateFilterValues(0, 1, 0, gp.illuminationSide == -1 ? 1.0 : 0.0, gp.leftFilter.data(), n);
        CalculateFilterValues(0, 1, 0, gp.illuminationSide == -1 ? 0.0 : 1.0, gp.rightFilter.data(), n);
        return 0;
    }
    if (gp.illuminationSide == -1) {
        CalculateFilterValues(right.filterOn, right.filterTransmission, 1, 0.0, gp.rightFilter.data(), n);
        CalculateFilterValues(left.filterOn, left.filterTransmission, 0, 1.0, gp.leftFilter.data(), n);
    } else {
        CalculateFilterValues(right.filterOn, right.filterTransmission, 0, 1.0, gp.rightFilter.data(), n);
        CalculateFilterValues(left.filterOn, left.filterTransmission, 1, 0.0, gp.leftFilter.data(), n);
    }
    return 1;
}
