// VORNA - one-dimensional thin-film device simulator
#pragma once

// Two or four rows of a tridiagonal system at once (physics/lanes.h), each row with the very bits
// it gets alone.

#include <type_traits>

#include "physics/lanes.h"

using RowPairBits = long long __attribute__((vector_size(16)));
using RowQuadBits = long long __attribute__((vector_size(32)));

template <class V>
using RowBits = std::conditional_t<kLanes<V> == 4, RowQuadBits, RowPairBits>;

// The bits of a magnitude: |x| is (V)((RowBits<V>)x & kMagnitudeBits<V>), clearing the sign bit
// as fabs does. (A function taking or giving a quad would change the calling convention of code
// built without AVX.)
template <class V>
constexpr RowBits<V> kMagnitudeBits = RowBits<V>{} + 0x7fffffffffffffffLL;

// Rows i, i+1, ... (one per lane) of a matrix stored row after row, three doubles each: as they
// lie in memory, and their columns below (a), on (b) and above (c) the diagonal.
template <class V>
struct RowBlock {
    double* at;
    V r0, r1, r2;
    V a, b, c;
};

template <class V>
[[gnu::always_inline]] inline RowBlock<V> LoadRows(double* block, int i)
{
    constexpr int lanes = kLanes<V>;
    RowBlock<V> rows;
    rows.at = block + 3 * i;
    __builtin_memcpy(&rows.r0, rows.at, sizeof rows.r0);
    __builtin_memcpy(&rows.r1, rows.at + lanes, sizeof rows.r1);
    __builtin_memcpy(&rows.r2, rows.at + 2 * lanes, sizeof rows.r2);
    const V r0 = rows.r0, r1 = rows.r1, r2 = rows.r2;
    if constexpr (lanes == 4) {  // r0 = a0 b0 c0 a1, r1 = b1 c1 a2 b2, r2 = c2 a3 b3 c3
        rows.a = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 0, 3, 6, 7), r2, 0, 1, 2, 5);
        rows.b = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 1, 4, 7, 7), r2, 0, 1, 2, 6);
        rows.c = __builtin_shufflevector(__builtin_shufflevector(r0, r1, 2, 5, 5, 5), r2, 0, 1, 4, 7);
    } else {  // r0 = a0 b0, r1 = c0 a1, r2 = b1 c1
        rows.a = __builtin_shufflevector(r0, r1, 0, 3);
        rows.b = __builtin_shufflevector(r0, r2, 1, 2);
        rows.c = __builtin_shufflevector(r1, r2, 0, 3);
    }
    return rows;
}

// Multiplies every row of the block by its lane of `factor` and stores the rows where they were
// loaded from: the factors are laid out in the block's own order, so no column is put back.
template <class V>
[[gnu::always_inline]] inline void ScaleRowsInPlace(RowBlock<V>& rows, V factor)
{
    constexpr int lanes = kLanes<V>;
    if constexpr (lanes == 4) {
        rows.r0 *= __builtin_shufflevector(factor, factor, 0, 0, 0, 1);
        rows.r1 *= __builtin_shufflevector(factor, factor, 1, 1, 2, 2);
        rows.r2 *= __builtin_shufflevector(factor, factor, 2, 3, 3, 3);
    } else {
        rows.r0 *= __builtin_shufflevector(factor, factor, 0, 0);
        rows.r1 *= __builtin_shufflevector(factor, factor, 0, 1);
        rows.r2 *= __builtin_shufflevector(factor, factor, 1, 1);
    }
    __builtin_memcpy(rows.at, &rows.r0, sizeof rows.r0);
    __builtin_memcpy(rows.at + lanes, &rows.r1, sizeof rows.r1);
    __builtin_memcpy(rows.at + 2 * lanes, &rows.r2, sizeof rows.r2);
}
