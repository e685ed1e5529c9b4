// VORNA - one-dimensional thin-film device simulator
#pragma once

// Physical constants that every layer of the program uses, from the device files to the solver.

// kT at 300 K in eV (and the thermal voltage in V): kT at T is kThermalEnergy300 * T / 300.
inline constexpr double kThermalEnergy300 = 0.0259;
