// VORNA - one-dimensional thin-film device simulator
#pragma once

// Two or four numbers at once, through the compiler's vector extension: a pair is one SSE2
// register (every x86-64 processor has it; elsewhere the compiler splits it as needed), a quad one
// AVX register, used only in code built for AVX2 and run only where the processor has it
// (SingleLevelQuadSupported). Every operation works lane by lane and rounds once (no fused
// multiply-add is formed), so each number comes out with the very bits it gets alone.

using LanePair = double __attribute__((vector_size(16)));
using LaneQuad = double __attribute__((vector_size(32)));

template <class V>
constexpr int kLanes = static_cast<int>(sizeof(V) / sizeof(double));

// x[0], x[1], ... into the lanes; the lanes into x[0], x[1], ...
template <class V>
[[gnu::always_inline]] inline V LoadLanes(const double* x)
{
    V r;
    __builtin_memcpy(&r, x, sizeof r);
    return r;
}

template <class V>
[[gnu::always_inline]] inline void StoreLanes(double* x, const V& r)
{
    __builtin_memcpy(x, &r, sizeof r);
}
