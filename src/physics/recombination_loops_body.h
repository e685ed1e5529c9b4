// VORNA - one-dimensional thin-film device simulator
// The definitions of recombination_loops.h, included inside a namespace by each build of them:
// recombination_loops.cpp (the program's, vectorised) and the scalar build of the tests. It
// includes nothing itself: its includer has <bit>, <cstdint>, recombination_loops.h (with <cfloat>)
// and recombination_point.h in place. Each loop's arrays are __restrict parameters: with that many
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
// matches one of points. The carrier factors and the terms are each one record: their arrays lie at
// fixed distances, reached from one address (with the level's arrays, fourteen pointers would not
// all stay in registers through the loop).
template <TermsUse use, bool charged>
__attribute__((target_clones("avx2", "default"))) std::int64_t ClosedFormsOf(
    const SingleLevelInputs& in, const CarrierFactors& __restrict cf, int i0, int first, int last, double weight,
    double* __restrict f_t, double* __restrict fbar_t, RecDCTerms* __restrict terms) {
    const double* __restrict c_n = in.c_n;
    const double* __restrict c_p = in.c_p;
    const double* __restrict e_n = in.e_n;
    const double* __restrict e_p = in.e_p;
    const double* __restrict Nt = in.Nt;
    const double* __restrict g_n = in.g_n;
    const double* __restrict g_p = in.g_p;
    const double q0 = in.q0;
    std::int64_t declined = 0;  // terms is not read for Discard, which has none
    for (int i = first; i <= last; ++i) {
        const int j = i - i0;
        SingleLevelLane<double> o;
        const bool holds = SingleLevelFactorsKernel<double>(c_n[i], c_p[i], e_n[i], e_p[i], g_n[j], g_p[j], Nt[i],
                                                            charged ? 1.0 : 0.0, q0, cf.Fn[i], cf.Fp[i], cf.dn_du[i],
                                                            cf.dp_dv[i], cf.n[i], cf.p[i], cf.w[i], o);
        declined += holds ? 0 : 1;
        f_t[j] = chosen(holds, o.f, f_t[j]);
        fbar_t[j] = chosen(holds, o.fbar, fbar_t[j]);
        if constexpr (use == TermsUse::Store) {
            terms->Q[i] = o.Q;
            terms->Q_psi[i] = o.Q_psi;
            terms->Q_u[i] = o.Q_u;
            terms->Q_v[i] = o.Q_v;
            terms->R[i] = o.R;
            terms->R_psi[i] = o.R_psi;
            terms->R_u[i] = o.R_u;
            terms->R_v[i] = o.R_v;
        } else if constexpr (use == TermsUse::Add) {
            // -0 added where the closed form does not hold leaves the sum as it was.
            terms->Q[i] += chosen(holds, weight * o.Q, -0.0);
            terms->Q_psi[i] += chosen(holds, weight * o.Q_psi, -0.0);
            terms->Q_u[i] += chosen(holds, weight * o.Q_u, -0.0);
            terms->Q_v[i] += chosen(holds, weight * o.Q_v, -0.0);
            terms->R[i] += chosen(holds, weight * o.R, -0.0);
            terms->R_psi[i] += chosen(holds, weight * o.R_psi, -0.0);
            terms->R_u[i] += chosen(holds, weight * o.R_u, -0.0);
            terms->R_v[i] += chosen(holds, weight * o.R_v, -0.0);
        } else if constexpr (use == TermsUse::Start) {
            terms->Q[i] = 0.0 + weight * o.Q;
            terms->Q_psi[i] = 0.0 + weight * o.Q_psi;
            terms->Q_u[i] = 0.0 + weight * o.Q_u;
            terms->Q_v[i] = 0.0 + weight * o.Q_v;
            terms->R[i] = 0.0 + weight * o.R;
            terms->R_psi[i] = 0.0 + weight * o.R_psi;
            terms->R_u[i] = 0.0 + weight * o.R_u;
            terms->R_v[i] = 0.0 + weight * o.R_v;
        }
    }
    return declined;
}

std::int64_t SingleLevelClosedForms(TermsUse use, bool charged, const SingleLevelInputs& in, const CarrierFactors& cf,
                                    int i0, int first, int last, double weight, const SingleLevelOutputs& out) {
    using Form = std::int64_t (*)(const SingleLevelInputs&, const CarrierFactors&, int, int, int, double, double*,
                                  double*, RecDCTerms*);
    Form form = nullptr;
    switch (use) {
    case TermsUse::Store: form = charged ? &ClosedFormsOf<TermsUse::Store, true> : &ClosedFormsOf<TermsUse::Store, false>; break;
    case TermsUse::Add: form = charged ? &ClosedFormsOf<TermsUse::Add, true> : &ClosedFormsOf<TermsUse::Add, false>; break;
    case TermsUse::Start: form = charged ? &ClosedFormsOf<TermsUse::Start, true> : &ClosedFormsOf<TermsUse::Start, false>; break;
    case TermsUse::Discard:
        form = charged ? &ClosedFormsOf<TermsUse::Discard, true> : &ClosedFormsOf<TermsUse::Discard, false>;
        break;
    }
    if (!out.terms && use != TermsUse::Discard) return 0;
    return form(in, cf, i0, first, last, weight, out.f_t, out.fbar_t, out.terms);
}

int SingleLevelEnergyPoints(bool charged, const SingleLevelEnergyPoint* points, int begin, int count,
                            const CarrierFactors& cf, int i0, int first, int last, RecDCTerms* terms) {
    for (int m = begin; m < count; ++m) {
        const SingleLevelEnergyPoint& e = points[m];
        if (SingleLevelClosedForms(e.use, charged, e.in, cf, i0, first, last, e.weight,
                                   SingleLevelOutputs{e.f_t, e.fbar_t, terms}) > 0)
            return m;
    }
    return count;
}

void SingleLevelHolds(bool charged, const SingleLevelInputs& in, const CarrierFactors& cf, int i0, int first,
                      int last, double* holds) {
    for (int i = first; i <= last; ++i) {
        const int j = i - i0;
        SingleLevelLane<double> o;
        holds[j] = SingleLevelFactorsKernel<double>(in.c_n[i], in.c_p[i], in.e_n[i], in.e_p[i], in.g_n[j], in.g_p[j],
                                                    in.Nt[i], charged ? 1.0 : 0.0, in.q0, cf.Fn[i], cf.Fp[i],
                                                    cf.dn_du[i], cf.dp_dv[i], cf.n[i], cf.p[i], cf.w[i], o)
                       ? 1.0
                       : 0.0;
    }
}

__attribute__((target_clones("avx2", "default"))) void CarrierFactorsRange(
    const double* __restrict Fn, const double* __restrict Fp, const double* __restrict expPsi,
    const double* __restrict expMinPsi, const double* __restrict u, const double* __restrict v, double u0, double v0,
    int first, int last, CarrierFactors& __restrict f) {
    for (int i = first; i <= last; ++i) {
        f.Fn[i] = Fn[i];
        f.Fp[i] = Fp[i];
        CarrierFactorsKernel(Fn[i], Fp[i], expPsi[i], expMinPsi[i], u[i], v[i], u0, v0, f.dn_du[i], f.dp_dv[i], f.n[i],
                             f.p[i], f.w[i]);
    }
}

std::int64_t CarrierFactorsRangeBelowDoubles(const double* Fn, const double* Fp, const double* expPsi,
                                             const double* expMinPsi, const double* u, const double* v, double u0,
                                             double v0, int first, int last, CarrierFactors& f) {
    std::int64_t scarce = 0;
    for (int i = first; i <= last; ++i) {
        f.Fn[i] = Fn[i];
        f.Fp[i] = Fp[i];
        CarrierFactorsKernel(Fn[i], Fp[i], expPsi[i], expMinPsi[i], u[i], v[i], u0, v0, f.dn_du[i], f.dp_dv[i], f.n[i],
                             f.p[i], f.w[i]);
        const bool lost = !(Fn[i] * Fp[i] >= DBL_MIN) && f.dn_du[i] >= DBL_MIN && f.dp_dv[i] >= DBL_MIN;
        if (lost) f.w[i] = __builtin_nan("");
        scarce += ScarceCarrierPoint(f, i) ? 1 : 0;
    }
    return scarce;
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

__attribute__((target_clones("avx2", "default"))) void AddNoBandToBand(RecDCTerms& __restrict total,
                                                                      const RecDCTerms& __restrict srh, int count) {
    for (int i = 0; i < count; ++i) {
        total.Q[i] = srh.Q[i] + 0.0;
        total.Q_psi[i] = srh.Q_psi[i] + 0.0;
        total.Q_u[i] = srh.Q_u[i] + 0.0;
        total.Q_v[i] = srh.Q_v[i] + 0.0;
        total.R[i] = srh.R[i] + 0.0;
        total.R_psi[i] = srh.R_psi[i] + 0.0;
        total.R_u[i] = srh.R_u[i] + 0.0;
        total.R_v[i] = srh.R_v[i] + 0.0;
    }
}

__attribute__((target_clones("avx2", "default"))) bool AnyNonZero(const double* __restrict a,
                                                                 const double* __restrict b,
                                                                 const double* __restrict c, int count) {
    // A double is zero (+0 or -0) exactly when its bits other than the sign are all clear: the bits of
    // every value are gathered, and the sign left out once at the end.
    std::uint64_t bits = 0;
    for (int i = 0; i < count; ++i)
        bits |= std::bit_cast<std::uint64_t>(a[i]) | std::bit_cast<std::uint64_t>(b[i]) |
                std::bit_cast<std::uint64_t>(c[i]);
    return (bits & ~(std::uint64_t{1} << 63)) != 0;
}

__attribute__((target_clones("avx2", "default"))) bool AddTrapCurrents(const double* __restrict jn,
                                                                      const double* __restrict jp,
                                                                      double* __restrict Jn, double* __restrict Jp,
                                                                      int count) {
    // A current is zero (+0 or -0) exactly when its bits other than the sign are clear (as in AnyNonZero).
    std::uint64_t bits = 0;
    for (int k = 0; k < count; ++k) {
        Jn[k] += jn[k];
        Jp[k] += jp[k];
        bits |= std::bit_cast<std::uint64_t>(jn[k]) | std::bit_cast<std::uint64_t>(jp[k]);
    }
    return (bits & ~(std::uint64_t{1} << 63)) != 0;
}
