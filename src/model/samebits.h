// Numbers compared and arrays cleared by their bits. Work is skipped or a value taken over only
// where it is the very value that doing the work again would give: +0.0 and -0.0 differ here, and
// a NaN equals a NaN of the same payload.
#pragma once

#include <bit>
#include <cstdint>

inline bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Entries 0..n-1 of x set to +0.0, written only where some entry is not already exactly that:
// tables that are cleared again and again while nothing is put in them are far cheaper to read
// than to write.
void ClearUnlessClear(double* x, int n);
