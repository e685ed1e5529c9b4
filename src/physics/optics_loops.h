// The element-wise loops of the optics (optics_loops_body.h), vectorised by the compiler.
#pragma once

#include <cstddef>

namespace optics_loops {

// Kernels over caller-owned arrays that must not overlap; Transmissions and BoxesOfRows read the
// same table of half-interval losses, one for what crosses the mesh, the other for what each box
// absorbs.
void Fill(double* __restrict out, int n, double v);
// Reads alpha only below end, so its row may be shorter than rows.
void AddInterval(const double* __restrict from, const double* __restrict alpha, int end, int rows, double width,
                 double* __restrict to);
void AddGeneration(double* __restrict total, double* __restrict g, const double* __restrict flux, double alpha, int n);
void AddRow(double* __restrict total, const double* __restrict row, int n);
void BeamIntoBoxes(int N, const double* __restrict width, const double* __restrict alpha, const double* __restrict band,
                   const double* __restrict B, bool add, double* __restrict box);
void Scale(double* __restrict x, int n, double factor);
// Half losses 0.5 and 0.2 of a single interval give 0.5 * 0.8 = 0.4.
void Transmissions(int N, const double* __restrict loss, std::size_t block, std::size_t second, int rows, double* __restrict T);
// Overwrites box, uses F as scratch, and reads Back only where back is set.
void BoxesOfRows(int N, const double* __restrict width, const double* __restrict scale, const double* __restrict loss,
                 std::size_t block, std::size_t second, int rows, const double* __restrict G, const double* __restrict Back,
                 bool back, int side, double* __restrict F, double* __restrict box);

}  // namespace optics_loops
