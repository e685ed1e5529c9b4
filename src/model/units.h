// Values between units: the one rule every road that converts a value between a unit and a larger or
// smaller one keeps, and the factors from the user units to SI.
#pragma once

// Factors from user units to SI units.
inline constexpr double FACTOR_THICKNESS = 1e-6;      // um -> m
inline constexpr double FACTOR_VELOCITY = 0.01;       // cm/s -> m/s
inline constexpr double FACTOR_DENSITY = 1e6;         // cm^-3 -> m^-3
inline constexpr double FACTOR_MOBILITY = 1e-4;       // cm^2/Vs -> m^2/Vs
inline constexpr double FACTOR_KRAD = 1e-6;           // cm^3/s -> m^3/s
inline constexpr double FACTOR_AUGER = 1e-12;         // cm^6/s -> m^6/s
inline constexpr double FACTOR_ABSORPTION = 100.0;    // 1/cm -> 1/m
inline constexpr double FACTOR_CROSS_SECTION = 1e-4;  // cm^2 -> m^2
inline constexpr double FACTOR_LENGTH = 1e-6;         // um -> m
inline constexpr double FACTOR_SHEET_DENSITY = 1e4;   // cm^-2 -> m^-2

// A value between a unit and a larger or smaller one (a user unit and SI, nm and um): `factor`
// takes a value in the first to the second. Every road that converts a value between units does it
// through these two, which are inverses: where the factor is a power of ten, a value typed with up to
// ten significant digits converts to the double nearest its decimal moved and back to the very double
// typed, and a value read in SI converts back to the very number read wherever a value of the user
// unit converts to it.
double ToSI(double user, double factor);
double FromSI(double si, double factor);
