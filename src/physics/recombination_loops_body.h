// VORNA - one-dimensional thin-film device simulator
// The definitions of recombination_loops.h, included inside a namespace by each build of them:
// recombination_loops.cpp (the program's, vectorised) and the scalar build of the tests. It
// includes nothing itself: its includer has <bit>, <cstdint>, recombination_loops.h and
// recombination_point.h in place. Each loop's arrays are __restrict parameters: with that many
// arrays the compiler gives up on run-time overlap checks and leaves the loop as it is.

// a where c holds, else b, chosen by their bits: `c ? a : b` may be compiled as a branch with the
// work that forms a moved behind it, which keeps a loop from being vectorised.
[[gnu::always_inline]] inline double chosen(bool c, double a, double b) {
    const std::uint64_t fromA = std::uint64_t{0} - std::uint64_t{c};
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & fromA) |
                                 (std::bit_cast<std::uint64_t>(b) & ~fromA));
}

// The closed form of one use; a charged level multiplies its charge terms by a constant 1, which
// folds away. The count of declined points is as wide as a double, so that a vector of counts
// matches one of points.
template <TermsUse use, bool charged>
__attribute__((target_clones("avx2", "default"))) std::int64_t ClosedFormsOf(
    const SingleLevelInputs& in, int from, int to, double weight, double* __restrict f_t, double* __restrict fbar_t,
    double* __restrict holdsAt, double* __restrict Q, double* __restrict Q_psi, double* __restrict Q_u,
    double* __restrict Q_v, double* __restrict R, double* __restrict R_psi, double* __restrict R_u,
    double* __restrict R_v) {
    const SingleLevelInputs a = in;
    const double *c_n = a.c_n, *c_p = a.c_p, *e_n = a.e_n, *e_p = a.e_p, *Nt = a.Nt, *Fn = a.Fn, *Fp = a.Fp,
                 *dn_du = a.dn_du, *dp_dv = a.dp_dv, *n = a.n, *p = a.p, *w = a.w, *g_n = a.g_n, *g_p = a.g_p;
    const double q0 = a.q0;
    std::int64_t declined = 0;
    for (int j = from; j <= to; ++j) {
        SingleLevelLane<double> o;
        const bool holds = SingleLevelFactorsKernel<double>(c_n[j], c_p[j], e_n[j], e_p[j], g_n[j], g_p[j], Nt[j],
                                                            charged ? 1.0 : 0.0, q0, Fn[j], Fp[j], dn_du[j],
                                                            dp_dv[j], n[j], p[j], w[j], o);
        declined += holds ? 0 : 1;
        holdsAt[j] = holds ? 1.0 : 0.0;
        f_t[j] = chosen(holds, o.f, f_t[j]);
        fbar_t[j] = chosen(holds, o.fbar, fbar_t[j]);
        if constexpr (use == TermsUse::Store) {
            Q[j] = o.Q;
            Q_psi[j] = o.Q_psi;
            Q_u[j] = o.Q_u;
            Q_v[j] = o.Q_v;
            R[j] = o.R;
            R_psi[j] = o.R_psi;
            R_u[j] = o.R_u;
            R_v[j] = o.R_v;
        } else if constexpr (use == TermsUse::Add) {
            // -0 added where the closed form does not hold leaves the sum as it was.
            Q[j] += chosen(holds, weight * o.Q, -0.0);
            Q_psi[j] += chosen(holds, weight * o.Q_psi, -0.0);
            Q_u[j] += chosen(holds, weight * o.Q_u, -0.0);
            Q_v[j] += chosen(holds, weight * o.Q_v, -0.0);
            R[j] += chosen(holds, weight * o.R, -0.0);
            R_psi[j] += chosen(holds, weight * o.R_psi, -0.0);
            R_u[j] += chosen(holds, weight * o.R_u, -0.0);
            R_v[j] += chosen(holds, weight * o.R_v, -0.0);
        } else {
            Q[j] = 0.0 + weight * o.Q;
            Q_psi[j] = 0.0 + weight * o.Q_psi;
            Q_u[j] = 0.0 + weight * o.Q_u;
            Q_v[j] = 0.0 + weight * o.Q_v;
            R[j] = 0.0 + weight * o.R;
            R_psi[j] = 0.0 + weight * o.R_psi;
            R_u[j] = 0.0 + weight * o.R_u;
            R_v[j] = 0.0 + weight * o.R_v;
        }
    }
    return declined;
}

std::int64_t SingleLevelClosedForms(TermsUse use, bool charged, const SingleLevelInputs& in, int from, int to,
                                    double weight, const SingleLevelOutputs& out) {
    using Form = std::int64_t (*)(const SingleLevelInputs&, int, int, double, double*, double*, double*, double*,
                                  double*, double*, double*, double*, double*, double*, double*);
    Form form = nullptr;
    switch (use) {
    case TermsUse::Store: form = charged ? &ClosedFormsOf<TermsUse::Store, true> : &ClosedFormsOf<TermsUse::Store, false>; break;
    case TermsUse::Add: form = charged ? &ClosedFormsOf<TermsUse::Add, true> : &ClosedFormsOf<TermsUse::Add, false>; break;
    case TermsUse::Start: form = charged ? &ClosedFormsOf<TermsUse::Start, true> : &ClosedFormsOf<TermsUse::Start, false>; break;
    case TermsUse::Discard: return 0;
    }
    return form(in, from, to, weight, out.f_t, out.fbar_t, out.holds, out.Q, out.Q_psi, out.Q_u, out.Q_v, out.R,
                out.R_psi, out.R_u, out.R_v);
}

__attribute__((target_clones("avx2", "default"))) void CarrierFactorsRange(
    const double* __restrict Fn, const double* __restrict Fp, const double* __restrict expPsi,
    const double* __restrict expMinPsi, const double* __restrict u, const double* __restrict v, double u0, double v0,
    int first, int last, double* __restrict dn_du, double* __restrict dp_dv, double* __restrict n,
    double* __restrict p, double* __restrict w) {
    for (int i = first; i <= last; ++i)
        CarrierFactorsKernel(Fn[i], Fp[i], expPsi[i], expMinPsi[i], u[i], v[i], u0, v0, dn_du[i], dp_dv[i], n[i], p[i],
                             w[i]);
}

__attribute__((target_clones("avx2", "default"))) void RadiativeRange(
    const double* __restrict K, const double* __restrict Fn, const double* __restrict Fp, const double* __restrict u,
    const double* __restrict v, double u0, double v0, int first, int last, double* __restrict R,
    double* __restrict R_u, double* __restrict R_v) {
    for (int i = first; i <= last; ++i) RadiativeKernel(K[i], Fn[i], Fp[i], u[i], v[i], u0, v0, R[i], R_u[i], R_v[i]);
}

__attribute__((target_clones("avx2", "default"))) void AugerRange(
    const double* __restrict Cn, const double* __restrict Cp, const double* __restrict Fn,
    const double* __restrict Fp, const double* __restrict expPsi, const double* __restrict expMinPsi,
    const double* __restrict u, const double* __restrict v, double u0, double v0, int first, int last,
    double* __restrict R, double* __restrict R_psi, double* __restrict R_u, double* __restrict R_v) {
    for (int i = first; i <= last; ++i)
        AugerKernel(Cn[i], Cp[i], Fn[i], Fp[i], expPsi[i], expMinPsi[i], u[i], v[i], u0, v0, R[i], R_psi[i], R_u[i],
                    R_v[i]);
}

__attribute__((target_clones("avx2", "default"))) void AddBandToBand(double* __restrict total,
                                                                    const double* __restrict srh,
                                                                    const double* __restrict rad,
                                                                    const double* __restrict auger, int count) {
    for (int i = 0; i < count; ++i) total[i] = (srh[i] + rad[i]) + auger[i];
}

__attribute__((target_clones("avx2", "default"))) void AddNoBandToBand(double* __restrict total,
                                                                      const double* __restrict srh, int count) {
    for (int i = 0; i < count; ++i) total[i] = srh[i] + 0.0;
}

__attribute__((target_clones("avx2", "default"))) bool AnyNonZero(const double* __restrict a,
                                                                 const double* __restrict b,
                                                                 const double* __restrict c, int count) {
    // As wide as a double, so that a vector of flags matches one of points.
    std::int64_t nonZero = 0;
    for (int i = 0; i < count; ++i)
        nonZero |= std::int64_t{a[i] != 0.0} | std::int64_t{b[i] != 0.0} | std::int64_t{c[i] != 0.0};
    return nonZero != 0;
}

__attribute__((target_clones("avx2", "default"))) bool AddTrapCurrents(const double* __restrict jn,
                                                                      const double* __restrict jp,
                                                                      double* __restrict Jn, double* __restrict Jp,
                                                                      int count) {
    // As wide as a double, so that a vector of flags matches one of points.
    std::int64_t nonZero = 0;
    for (int k = 0; k < count; ++k) {
        Jn[k] += jn[k];
        Jp[k] += jp[k];
        nonZero |= std::int64_t{jn[k] != 0.0} | std::int64_t{jp[k] != 0.0};
    }
    return nonZero != 0;
}
