// VORNA - one-dimensional thin-film device simulator
#include "solver/smallsignal_system.h"

#include <algorithm>

void clear_ac(SmallSignalSystem& s, int n)
{
    n = std::clamp(n, 0, MAX_MESH_POINTS);
    for (int i = 0; i < n; ++i) {
        s.a[i] = s.b[i] = s.c[i] = nul3x3();
        s.R[i] = ComplexVector3{};
    }
    for (auto& d : s.d) d = nul3x3();
}

int los_stelsel_op(const SmallSignalSystem& s, SmallSignalWork& w, ComplexVector3* x, int* singular_point)
{
    const int n = s.n;
    const int L = std::clamp(s.layers, 1, MAX_LAYERS);
    if (n <= 0 || n > MAX_MESH_POINTS) return -1;
    auto fail = [&](int i) {
        if (singular_point) *singular_point = i;
        return -1;
    };
    // Interface index of a row: l when i is the last point of layer l < L-1 (its row carries
    // d[l]); -1 otherwise. first_of[i]: l when i is the first point of layer l > 0.
    auto interface_of_last = [&](int i) {
        for (int l = 0; l + 1 < L; ++l)
            if (s.last_point[l] == i) return l;
        return -1;
    };
    auto interface_of_first = [&](int i) {
        for (int l = 1; l < L; ++l)
            if (s.first_point[l] == i) return l - 1;
        return -1;
    };

    // Forward elimination: x[i] = TUSSEN[i] - GAMMA[i] x[i+1] - DELTA[l] x[i+2] (last points).
    for (int i = 0; i < n; ++i) {
        ComplexMatrix3 pivot = s.a[i];
        ComplexMatrix3 upper = s.c[i];
        ComplexVector3 rhs = s.R[i];
        if (i > 0) {
            pivot = cmin3x3(pivot, cproduct3x3(s.b[i], w.GAMMA[i - 1]));
            rhs = cmin3x1(rhs, cproduct3x1(s.b[i], w.TUSSEN[i - 1]));
            const int k = interface_of_first(i);
            // The row before carries the interface block, which reaches point i + 1.
            if (k >= 0) upper = cmin3x3(upper, cproduct3x3(s.b[i], w.DELTA[k]));
        }
        if (!comkering3x3(pivot, w.ALFA_1[i])) return fail(i);
        w.TUSSEN[i] = cproduct3x1(w.ALFA_1[i], rhs);
        if (i < n - 1) w.GAMMA[i] = cproduct3x3(w.ALFA_1[i], upper);
        const int l = interface_of_last(i);
        if (l >= 0) w.DELTA[l] = cproduct3x3(w.ALFA_1[i], s.d[l]);
    }
    // Back substitution.
    x[n - 1] = w.TUSSEN[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        ComplexVector3 r = cmin3x1(w.TUSSEN[i], cproduct3x1(w.GAMMA[i], x[i + 1]));
        const int l = interface_of_last(i);
        if (l >= 0 && i + 2 < n) r = cmin3x1(r, cproduct3x1(w.DELTA[l], x[i + 2]));
        x[i] = r;
    }
    return 0;
}

ComplexMatrix3* block(SmallSignalSystem& s, int i, int j)
{
    if (j == i) return &s.a[i];
    if (j == i - 1) return &s.b[i];
    if (j == i + 1) return &s.c[i];
    for (int l = 0; l + 1 < s.layers; ++l)
        if (s.last_point[l] == i && j == i + 2) return &s.d[l];
    return nullptr;
}

void multiply(const SmallSignalSystem& s, const ComplexVector3* x, ComplexVector3* out)
{
    const int N = s.n;
    for (int i = 0; i < N; ++i) {
        ComplexVector3 r = cproduct3x1(s.a[i], x[i]);
        if (i > 0) r = cplus3x1(r, cproduct3x1(s.b[i], x[i - 1]));
        if (i < N - 1) r = cplus3x1(r, cproduct3x1(s.c[i], x[i + 1]));
        for (int l = 0; l + 1 < s.layers; ++l)
            if (s.last_point[l] == i && i + 2 < N) r = cplus3x1(r, cproduct3x1(s.d[l], x[i + 2]));
        out[i] = r;
    }
}
