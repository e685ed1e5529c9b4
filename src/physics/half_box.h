// VORNA - one-dimensional thin-film device simulator
#pragma once

// The half box of a contact or interface point: the box of point b reaches only into the interval
// on one side of it, from b to the interval's middle, h / 2 wide (h the interval). A rate that
// changes linearly along the interval, f_b at b and f_o at the interval's other point, has over the
// half box the integral
//     h (3/8 f_b + 1/8 f_o),
// its mean over the half box being 3/4 f_b + 1/4 f_o. The weights are those of the integral and,
// with h, its derivatives by f_b and f_o; the optics (the rates at the points as boxes take them),
// the continuity rows and their couplings, the terminal currents and the charge of Poisson's rows
// take them from here.

inline constexpr double kHalfBoxOwnWeight = 3.0 / 8.0;     // of the point's own value
inline constexpr double kHalfBoxOtherWeight = 1.0 / 8.0;   // of the interval's other point's

// The integral over the half box, h the whole interval.
inline double HalfBoxIntegral(double h, double own, double other)
{
    return h * (kHalfBoxOwnWeight * own + kHalfBoxOtherWeight * other);
}

// The mean over the half box.
inline double HalfBoxMean(double own, double other)
{
    return 2.0 * (kHalfBoxOwnWeight * own + kHalfBoxOtherWeight * other);
}
