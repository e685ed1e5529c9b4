// VORNA - one-dimensional thin-film device simulator
#pragma once

// The small-signal system: one block row of three equations (Poisson, electron continuity, hole
// continuity) and one block of three complex unknowns per mesh point, block-tridiagonal, with
// one more block per interface: the row of the last point of layer l also couples to the point
// last(l) + 2, the second point of layer l + 1 beyond the interface's double point. Row i reads
//     a[i] x[i] + b[i] x[i-1] + c[i] x[i+1] (+ d[l] x[last(l)+2]) = R[i].
//
// los_stelsel_op solves it by block elimination without pivoting (the block Thomas algorithm,
// carrying the interface block through both passes), in O(N) on fixed arrays.

#include <array>

#include "model/limits.h"
#include "solver/complex_blocks.h"

struct SmallSignalSystem {
    int n = 0;        // mesh points
    int layers = 0;   // layers
    std::array<int, MAX_LAYERS> first_point{};
    std::array<int, MAX_LAYERS> last_point{};
    std::array<ComplexMatrix3, MAX_MESH_POINTS> a{}, b{}, c{};
    std::array<ComplexMatrix3, MAX_LAYERS> d{};
    std::array<ComplexVector3, MAX_MESH_POINTS> R{};
};

// Work arrays of the elimination: inverse pivot blocks, eliminated couplings, forward result.
struct SmallSignalWork {
    std::array<ComplexMatrix3, MAX_MESH_POINTS> ALFA_1{}, GAMMA{};
    std::array<ComplexMatrix3, MAX_LAYERS> DELTA{};
    std::array<ComplexVector3, MAX_MESH_POINTS> TUSSEN{};
};

// Zeroes the blocks and the right-hand side of the first n points and the interface blocks.
void clear_ac(SmallSignalSystem& s, int n);

// Solves s into x (n entries). Returns 0, or -1 when a pivot block is singular; the point of
// that block is left in singular_point (may be null). The system itself is not changed.
int los_stelsel_op(const SmallSignalSystem& s, SmallSignalWork& w, ComplexVector3* x, int* singular_point);

// The block of row i that multiplies the unknowns of point j (the point itself, a neighbour, or
// for the last point of a layer the second point beyond its interface); nullptr when row i has
// none for j.
ComplexMatrix3* block(SmallSignalSystem& s, int i, int j);

// out = s x, the blocks of s applied to x (n entries).
void multiply(const SmallSignalSystem& s, const ComplexVector3* x, ComplexVector3* out);
