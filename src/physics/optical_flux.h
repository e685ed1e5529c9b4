#pragma once

#include <cmath>
#include <cstddef>

// Photon flux of one wavelength through a one-dimensional device, on plain arrays.
//
// The light enters through one contact, is attenuated by the absorption on its way
// in, is reflected by the far contact with reflectance R and comes back, and is
// reflected again at the front with reflectance Rfront; the repeated passes sum to
// a geometric series.

// Optical depths over the mesh: D[k] from the left end to point k (with the
// absorption of each interval's left point), E[k] from point k to the right end
// (with each interval's right point). width[k] is the interval from k to k+1.
void OpticalDepths(int N, const double* alpha, const double* width, double* D, double* E);

// Flux at every point from the depths: side -1 light enters through the left
// contact, otherwise through the right. h is the entering flux and scale[k] a
// factor per point (the ratio of density scales of the normalised units). With
// `returned` given, it receives the part of each point's flux that has come back from the far
// contact (the rest travels away from the entrance).
void FluxFromDepths(int N, const double* D, const double* E, double h, const double* scale,
                    int side, double R, double Rfront, double* flux, double* returned = nullptr);

// The photons each point's box absorbs, per unit area and time, from a beam travelling to the
// right (its flux `rightward` at the points) and one travelling to the left (`leftward`); either
// is null where there is none. A point's box reaches from the middle of the interval before it to
// the middle of the one after it; width[k] is the interval from k to k+1, within which each beam
// decays exponentially (the rightward one with alpha[k], the leftward one with alpha[k+1], as the
// depths of OpticalDepths are summed). Each half interval's share is the flux entering it minus
// the flux leaving it, so the boxes together absorb exactly what the beams lose over the mesh,
// whatever its spacing. Of a beam's loss the box keeps the share band / alpha of the point whose
// absorption it decays with (all of it where band is null; alpha is read only with band).
void BoxAbsorption(int N, const double* width, const double* alpha, const double* band, const double* rightward,
                   const double* leftward, double* box);

// The optical depths of the two halves of an interval of width h across which the absorption
// changes, known at its start (a0), its middle (am) and its end (a1): the integrals of the parabola
// through the three over each half, (5 a0 + 8 am - a1) h / 24 and (-a0 + 8 am + 5 a1) h / 24,
// together Simpson's rule over the interval, exact for an absorption that changes along it as a
// polynomial of degree two (or three, over the whole). Where the parabola would take a half's
// depth outside what the three values bound (an absorption edge crossing the interval), the
// half's depth is held to those bounds.
struct HalfDepths {
    double first = 0.0, second = 0.0;
};
HalfDepths HalfIntervalDepths(double a0, double am, double a1, double h);

// The shares of the flux entering them that the two halves of an interval (its absorption a0 at
// its start, am at its middle, a1 at its end, width h) absorb: 1 - exp(-the half's optical depth),
// the depths as HalfIntervalDepths gives them; none across an interval of no width.
struct HalfLosses {
    double first = 0.0, second = 0.0;
};
HalfLosses HalfIntervalLosses(double a0, double am, double a1, double h);

// The same for `rows` wavelengths of one interval: its points' absorption rows alpha0 and alpha1
// and its middle's (n0, n1 and nm numbers long; beyond, +0 at the points and their mean at the
// middle; middle may be null with nm 0), each taken as +0 where it is -0, its width h; the first
// halves' losses into first, the second halves' into second.
void HalfIntervalLossRows(const double* alpha0, int n0, const double* middle, int nm, const double* alpha1, int n1,
                          double h, int rows, double* first, double* second);

// The same where the mean absorption over each half is known (mean1 over the first, mean2 over the
// second): each half's depth is its mean times its width h / 2.
HalfLosses HalfIntervalLossesFromMeans(double mean1, double mean2, double h);

// The same for `rows` wavelengths of one interval from the halves' means (n numbers each; beyond,
// +0), each taken as +0 where it is -0.
void HalfIntervalLossRowsFromMeans(const double* mean1, const double* mean2, int n, double h, int rows, double* first,
                                   double* second);

// The photons the boxes absorb of a wavelength are formed from the losses of the half intervals
// (optics_loops::BoxesOfRows, many wavelengths at once): the beam travelling away from the entrance
// and the one the far contact returns lose, across each half interval, the flux entering it times
// the half's loss, so the boxes together absorb what the beams lose, and never more than enters.
// The losses depend on the mesh and the absorption alone, so a calculation may form them once for
// many wavelengths and many calculations. Per wavelength the beams take the entering flux h times
// the repetitions of the passes between the far contact (reflectance R) and the entrance (Rfront),
// summed as FluxFromDepths sums them (`entering`), and the far contact returns R times what
// crossed the device (`across`, the product of every half's 1 - loss; `returned`).
struct BeamFactors {
    double entering = 0.0, returned = 0.0;
};
BeamFactors BoxBeamFactors(double h, double R, double Rfront, double across);

// The photons each point's box absorbs of one wavelength, per unit area and time, from the losses
// of its half intervals in a table of rows (interval k's at loss[k * block] and
// loss[k * block + second]). The light enters through the left contact (side -1) or the right one
// with flux h, scale[k] a factor per point (an interval takes its first point's), R the far
// contact's reflectance and Rfront the entrance's; width[k] is interval k's width. The numbers the
// table's rows formed together give this one.
void BoxPhotonsFromLosses(int N, const double* width, const double* loss, std::size_t block, std::size_t second,
                          double h, const double* scale, int side, double R, double Rfront, double* box);

// Beyond this optical depth exp(-depth) is exactly zero (the smallest subnormal double is exp(-745.13)).
inline constexpr double kFluxUnderflowDepth = 746.0;

// The flux at a point that no light from the far contact reaches: h the entering flux, scale the
// point's factor, repeated the sum of the passes between the two contacts.
inline double FluxWithoutReturn(double h, double scale, double inward, double repeated)
{
    // exp(-0) is exactly 1: light that has crossed nothing yet needs no exponential.
    const double entering = inward > kFluxUnderflowDepth ? 0.0 : inward == 0.0 ? 1.0 : std::exp(-inward);
    return h * scale * entering * repeated;
}
