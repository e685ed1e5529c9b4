// Comparing arrays of doubles bit for bit, as the tests of the vectorised loops do against the same
// loops built with vectorisation off: NaN payloads and the sign of a zero count.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// The index of the first element whose bits differ, or -1.
inline long FirstDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return static_cast<long>(i);
    return -1;
}

#define EXPECT_SAME_BITS(name, a, b)                                                                            \
    do {                                                                                                       \
        const long at = FirstDifference(a, b);                                                                 \
        EXPECT_EQ(at, -1) << name << " differs at " << at << ": " << (at >= 0 ? a[at] : 0.0) << " vs "        \
                          << (at >= 0 ? b[at] : 0.0);                                                          \
    } while (0)
