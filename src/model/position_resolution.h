// VORNA - one-dimensional thin-film device simulator
#pragma once

// The resolution of the positions the program writes (1e-6 um, in m: the six decimals of the
// position columns of its profile and generation files). Two points closer than that would be
// written at one position, and a position a file lists stands for nothing finer.
inline constexpr double kWrittenPositionResolution = 1e-12;
