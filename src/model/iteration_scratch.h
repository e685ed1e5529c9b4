// VORNA - one-dimensional thin-film device simulator
#pragma once

// Working arrays of one potential or carrier loop, kept in the state between calls so that a loop
// allocates nothing: made ready for a mesh when the loop is entered, and nothing allocated inside
// the iteration.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "model/structures.h"

// Working arrays of the envelope solve of a carrier update with far tunnelling elements. They
// only grow, so every update of a loop after the first reuses the storage; the solve writes every
// entry before it reads it, and clears the part of the factors it uses, so nothing an earlier
// (larger, or reversed) system left there is read.
struct EnvelopeWork {
    EnvelopeWork() = default;
    // A copy of a state takes none of these with it (nothing in them is read before it is written
    // in the same solve), and a state copied over keeps its own room: the envelope of a device that
    // tunnels to both contacts grows with the square of the points, and a state is copied at every
    // point of a sweep.
    EnvelopeWork(const EnvelopeWork&) noexcept {}
    EnvelopeWork& operator=(const EnvelopeWork&) noexcept { return *this; }
    EnvelopeWork(EnvelopeWork&&) noexcept = default;
    EnvelopeWork& operator=(EnvelopeWork&&) noexcept = default;
    ~EnvelopeWork() = default;

    std::vector<int> first;     // first row of L and column of U held for each unknown
    std::vector<int> offset;    // where each row of L and column of U starts in L and U
    std::vector<double> L, U;   // the factors' envelopes
    std::vector<double> d;      // the pivots
    std::vector<double> y;      // the forward sweep
    std::vector<double> a, b, c;  // the band taken out of the Jacobian
    // The system with its unknowns in the opposite order, and its solution.
    std::vector<double> ra, rb, rc, rr, rdelta;
    std::vector<int> rpairs;
};

struct IterationScratch {
    std::vector<double> F;       // residuals
    std::vector<double> delta;   // the step
    std::vector<double> excess;  // row excesses of the carrier rows
    std::vector<double> kept;    // values to restore after a failed loop
    TriMatrix J;                 // the tridiagonal matrix, three entries a row
    EnvelopeWork envelope;       // the update with far elements (carrier loops only)

    // max(n, 1) rows in every array, all zero as in arrays made new for the mesh; when the loop
    // writes every row before it reads it (`overwritten`), the rows kept from an earlier call are
    // left as they are instead. Storage kept from an earlier call is reused.
    void reserve(int n, bool overwritten = false)
    {
        const std::size_t rows = static_cast<std::size_t>(std::max(n, 1));
        for (std::vector<double>* a : {&F, &delta, &excess, &J.block}) {
            const std::size_t size = a == &J.block ? 3 * rows : rows;
            if (overwritten) a->resize(size);
            else a->assign(size, 0.0);
        }
    }
};

struct CoupledWork;

// The working space of the coupled corrections of a state's solves (some 0.7 kB a mesh point, sized
// for the state's mesh), formed by the solver at its first use and kept with the state: a correction
// follows every solve whose current is printed, and forming the space for each cost more in fresh
// pages than the step. A copy of the state forms its own; it never shares one.
struct CoupledWorkHandle {
    std::shared_ptr<CoupledWork> work;

    CoupledWorkHandle() = default;
    CoupledWorkHandle(const CoupledWorkHandle&) noexcept {}
    CoupledWorkHandle& operator=(const CoupledWorkHandle&) noexcept { return *this; }
    CoupledWorkHandle(CoupledWorkHandle&&) noexcept = default;
    CoupledWorkHandle& operator=(CoupledWorkHandle&&) noexcept = default;
    ~CoupledWorkHandle() = default;
};
