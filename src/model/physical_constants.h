// VORNA - one-dimensional thin-film device simulator
#pragma once

// Physical constants and unit factors that every layer of the program uses, from the device files to
// the solver. Each is defined here once; the values are those the program has always computed with
// (1.602e-19 C rather than the exact SI value), so that results stay as they were.

// kT at 300 K in eV (and the thermal voltage in V): kT at T is kThermalEnergy300 * T / kReferenceTemperature.
inline constexpr double kThermalEnergy300 = 0.0259;
inline constexpr double kReferenceTemperature = 300.0;      // K

inline constexpr double kElementaryCharge = 1.602e-19;      // C
inline constexpr double kVacuumPermittivity = 8.854e-12;    // F/m
// The same per micrometre (F um / m^2 ...): a depletion width in um from a capacitance in F/m^2. Kept as
// its own literal because 8.854e-12 * 1e6 is not 8.854e-6 in floating point.
inline constexpr double kVacuumPermittivityMicrometre = 8.854e-6;
inline constexpr double kPlanck = 6.6256e-34;               // J s
inline constexpr double kElectronMass = 9.1095e-31;         // kg
// hc/q in eV nm: the photon energy in eV is kHcOverQ / wavelength in nm.
inline constexpr double kHcOverQ = 1239.977;
// lambda / (h c) per nm: a power P (W) at wavelength lambda (nm) carries P * kPhotonsPerJouleNm * lambda
// photons per second.
inline constexpr double kPhotonsPerJouleNm = 5.035e15;

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;

// ---- unit factors: a value in the first unit times the factor is the value in the second ----
inline constexpr double kMetreToMicrometre = 1e6;
inline constexpr double kMicrometreToMetre = 1e-6;
inline constexpr double kMetreToNanometre = 1e9;
inline constexpr double kMetreToCentimetre = 100.0;
inline constexpr double kPerCubicMetreToPerCubicCentimetre = 1e-6;     // m^-3 -> cm^-3
inline constexpr double kPerCubicCentimetreToPerCubicMetre = 1e6;      // cm^-3 -> m^-3
inline constexpr double kPerSquareMetreToPerSquareCentimetre = 1e-4;   // m^-2 -> cm^-2 (also W/m2 -> W/cm2)
inline constexpr double kPerSquareCentimetreToPerSquareMetre = 1e4;    // cm^-2 -> m^-2 (also S/cm2 -> S/m2)
inline constexpr double kSquareMetreToSquareCentimetre = 1e4;          // m^2 -> cm^2 (also ohm m2 -> ohm cm2)
inline constexpr double kSquareCentimetreToSquareMetre = 1e-4;         // cm^2 -> m^2
inline constexpr double kCubicMetreToCubicCentimetre = 1e6;          // m^3 -> cm^3 (also m^3/s -> cm^3/s)
inline constexpr double kSixthPowerMetreToCentimetre = 1e12;         // m^6 -> cm^6 (also m^6/s -> cm^6/s)
inline constexpr double kCentimetreToMicrometre = 1e4;
inline constexpr double kNanometreToMicrometre = 1e-3;
inline constexpr double kSecondToNanosecond = 1e9;
inline constexpr double kFaradToNanofarad = 1e9;
inline constexpr double kWattPerSquareMetreToMilliwattPerSquareCentimetre = 0.1;
inline constexpr double kMilliwattPerSquareCentimetreToWattPerSquareMetre = 10.0;
inline constexpr double kAmperePerSquareMetreToMilliamperePerSquareCentimetre = 0.1;
inline constexpr double kFaradPerSquareMetreToNanofaradPerSquareCentimetre = 1e5;
inline constexpr double kNanofaradPerSquareCentimetreToFaradPerSquareMetre = 1e-5;
