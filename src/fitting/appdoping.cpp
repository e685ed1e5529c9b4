// Apparent doping of a measured C-V curve: the same Mott-Schottky analysis as a simulated curve
// gets, on the measured points in their file order, with the permittivity, window and orders of NW.
#include <algorithm>
#include <vector>

#include "fitting/measurements.h"
#include "measure/mottschottky.h"
#include "model/globals.h"
#include "model/nwsettings.h"
#include "model/physical_constants.h"

int calcAppDopingMeasurement(Measurement* record)
{
    if (!record || !record->cvmeasdata) return -1;
    CVMeasData& d = *record->cvmeasdata;
    const int n = static_cast<int>(std::min(d.V.size(), d.C.size()));
    std::vector<double> C(n), inverse(n);
    for (int i = 0; i < n; ++i) {
        C[i] = d.C[i] / kFaradPerSquareMetreToNanofaradPerSquareCentimetre;
        inverse[i] = 1.0 / (C[i] * C[i]);    // m4/F2
    }
    std::vector<double> W, Napp;
    if (MottSchottkyAnalysis(d.V.data(), C.data(), inverse.data(), n, NW, W, Napp) != 1) return -1;
    d.W = std::move(W);
    d.Napp = std::move(Napp);
    return n;
}
