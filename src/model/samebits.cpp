/*
 * ORs the raw bits of the whole array together and fills it only when some bit is set.
 */
#include "model/samebits.h"

#include <algorithm>
#include <cstring>

void ClearUnlessClear(double* x, int n)
{
    using Bits = std::uint64_t __attribute__((vector_size(16)));
    Bits bits{};
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        Bits a, b;
        std::memcpy(&a, x + k, sizeof a);
        std::memcpy(&b, x + k + 2, sizeof b);
        bits |= a | b;
    }
    std::uint64_t any = bits[0] | bits[1];
    // Takes the remainder: for n = 7, entries 4 to 6.
    for (; k < n; ++k) {
        std::uint64_t b;
        std::memcpy(&b, x + k, sizeof b);
        any |= b;
    }
    if (any != 0) std::fill_n(x, n, 0.0);
}
