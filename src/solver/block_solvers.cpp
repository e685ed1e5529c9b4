// VORNA - one-dimensional thin-film device simulator
#include "solver/block_solvers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/calcrecords.h"

namespace {

// Solves block-tridiagonal systems directly, in one forward and one backward sweep over the
// points. The forward sweep inverts each pivot block, leaves the half-solved right-hand side in x
// and keeps the factors that the backward sweep needs to finish x in place. A sweep that meets a
// singular pivot stops at once with x partly overwritten, so the return code must be looked at
// before x is used.
bool singular(double det)
{
    return det == 0.0 || std::isnan(det);
}

}  // namespace

int tridiagonal_2x2(const UvTriMatrix& T, const UvRow& r, UvRow& x, int n)
{
    if (n <= 0) return 0;
    // G_i, the eliminated upper block of point i (the coefficient of x_i in row i-1), kept for
    // the backward pass.
    std::vector<Matrix2x2> G(n);
    Matrix2x2 beta = copy_2x2(T.diagonal[0]);
    double det = determinant(beta);
    if (singular(det)) return -1;
    Matrix2x2 inv = invert_2x2(beta);
    x.row[0] = multiply_2matrix_x_2vector(inv, r.row[0]);
    for (int i = 1; i < n; ++i) {
        // Here inv still belongs to point i-1, so G[i] must be formed before the new pivot
        // replaces it. With scalars 2 on the diagonal and 1 beside it, G[1] = 0.5 and the next
        // pivot is 2 - 0.5 = 1.5.
        G[i] = multiply_2matrix_x_2matrix(inv, T.upper[i - 1]);
        beta = subtract_2x2(T.diagonal[i], multiply_2matrix_x_2matrix(T.lower[i], G[i]));
        det = determinant(beta);
        if (singular(det)) return -1;
        inv = invert_2x2(beta);
        x.row[i] = multiply_2matrix_x_2vector(
            inv, subtract_2x1(r.row[i], multiply_2matrix_x_2vector(T.lower[i], x.row[i - 1])));
    }
    // The last point is final after the forward sweep; each earlier one needs its right neighbour
    // finished, hence the downward order.
    for (int i = n - 2; i >= 0; --i)
        x.row[i] = subtract_2x1(x.row[i], multiply_2matrix_x_2vector(G[i + 1], x.row[i + 1]));
    return 0;
}

int tridiagonal_3x3(const PhiuvTriMatrix& T, const RowOf3x3Matrices& P, const PhiuvRow& r, PhiuvRow& x,
                    const Mesh& mesh)
{
    const int n = mesh.n_points;
    if (n <= 0) return 0;
    // A mesh that does not name its layers is solved as one layer.
    const int m = mesh.n_layers > 0 ? std::min(mesh.n_layers, MAX_LAYERS) : 1;
    auto first_of = [&](int k) { return mesh.n_layers > 0 ? mesh.first_point[k] : 0; };
    auto last_of = [&](int k) { return mesh.n_layers > 0 ? mesh.last_point[k] : n - 1; };
    std::vector<Matrix3x3> G(n);
    std::array<Matrix3x3, MAX_LAYERS> H{};
    Matrix3x3 beta = copy_3x3(T.diagonal[0]);
    double det = determinant_3x3(beta);
    if (singular(det)) return -1;
    Matrix3x3 inv = invert_3x3(beta, det);
    x.row[0] = multiply_3matrix_x_3vector(inv, r.row[0]);

    // The layers must follow one another without gaps from point 0, because inv and x.row[i - 1]
    // carry over from one layer to the next.
    for (int k = 0; k < m; ++k) {
        H[k] = matrix_3x3();
        const int f = first_of(k);
        const int l = last_of(k);
        for (int i = f; i <= l; ++i) {
            // Point 0 was eliminated before the loop, but where it is the whole first layer its
            // interface block still has to be reduced here.
            if (i == 0) {
                if (k < m - 1 && i == l && P[k][0][0] != 0.0) H[k] = multiply_3matrix_x_3matrix(inv, P[k]);
                continue;
            }
            G[i] = multiply_3matrix_x_3matrix(inv, T.upper[i - 1]);
            if (k > 0 && i == f + 1 && H[k - 1][0][0] != 0.0) {
                // Row f of layer k, once x_(f-1) is eliminated, also carries -A_f H_(k-1) on
                // x_(f+1): the lower block of point f acts on the interface block, in that order.
                G[i] = subtract_3x3(G[i],
                                    multiply_3matrix_x_3matrix(inv, multiply_3matrix_x_3matrix(T.lower[i - 1], H[k - 1])));
            }
            beta = subtract_3x3(T.diagonal[i], multiply_3matrix_x_3matrix(T.lower[i], G[i]));
            det = determinant_3x3(beta);
            if (singular(det)) return -1;
            inv = invert_3x3(beta, det);
            x.row[i] = multiply_3matrix_x_3vector(
                inv, subtract_3x1(r.row[i], multiply_3matrix_x_3vector(T.lower[i], x.row[i - 1])));
            // Formed while inv is that of the layer's last point. With layers 0..4 and 5..9, H[0]
            // is formed at i = 4, corrects G[6], and later takes x[6] out of x[4]. A P[k] whose
            // [0][0] entry is zero counts as no coupling, whatever its other entries.
            if (k < m - 1 && i == l && P[k][0][0] != 0.0) H[k] = multiply_3matrix_x_3matrix(inv, P[k]);
        }
    }

    // Going from the last layer to the first means that both x.row[i + 1] and x.row[i + 2] are
    // final when an interface point uses them.
    for (int k = m - 1; k >= 0; --k) {
        const int f = first_of(k);
        const int l = last_of(k);
        for (int i = l; i >= f; --i) {
            if (i < n - 1) x.row[i] = subtract_3x1(x.row[i], multiply_3matrix_x_3vector(G[i + 1], x.row[i + 1]));
            if (i == l && k < m - 1 && i + 2 < n)
                x.row[i] = subtract_3x1(x.row[i], multiply_3matrix_x_3vector(H[k], x.row[i + 2]));
        }
    }
    return 0;
}

int bereken_delta_uv_Gummel(const CalculationVariables& cv, const UvTriMatrix& T, const UvRow& r, UvRow& x)
{
    return tridiagonal_2x2(T, r, x, cv.mesh.n_points);
}

int bereken_delta_phiuv(const CalculationVariables& cv, const PhiuvTriMatrix& T, const RowOf3x3Matrices& P,
                        const PhiuvRow& r, PhiuvRow& x)
{
    return tridiagonal_3x3(T, P, r, x, cv.mesh);
}
