#include "physics/recombination_bulk.h"

#include <algorithm>
#include <array>

#include "model/defects.h"
#include "physics/recombination_point.h"

namespace {

int layerCount(const CalculationVariables& cv) {
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

CarrierPoint carriersAt(const CalculationVariables& cv, int i) {
    CarrierPoint c;
    c.Fn = cv.mat.n_coef_x[i];
    c.Fp = cv.mat.p_coef_x[i];
    c.expPsi = cv.exp_psi[i];
    c.expMinPsi = cv.exp_min_psi[i];
    c.u = cv.u[i];
    c.v = cv.v[i];
    c.u0 = cv.u0;
    c.v0 = cv.v0;
    return c;
}

void store(RecDCTerms& t, int i, const PointTerms& p) {
    t.Q[i] = p.Q;
    t.Q_psi[i] = p.Q_psi;
    t.Q_u[i] = p.Q_u;
    t.Q_v[i] = p.Q_v;
    t.R[i] = p.R;
    t.R_psi[i] = p.R_psi;
    t.R_u[i] = p.R_u;
    t.R_v[i] = p.R_v;
}

// The first and last mesh point of a layer, limited to the mesh in use; false when the layer
// has no points.
bool layerRange(const CalculationVariables& cv, int layer, int& first, int& last) {
    first = std::max(cv.mesh.first_point[layer], 0);
    last = std::min(cv.mesh.last_point[layer], std::min(cv.mesh.n_points, MAX_MESH_POINTS) - 1);
    return first <= last;
}

template <class PointModel>
int overLayers(const CalculationVariables& cv, RecDCTerms& terms, PointModel model) {
    const int layers = layerCount(cv);
    for (int l = 0; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        for (int i = first; i <= last; ++i) store(terms, i, model(i, carriersAt(cv, i)));
    }
    return layers;
}

using PointField = RecDCTerms::PointArray RecDCTerms::*;
constexpr PointField kAllBulk[] = {&RecDCTerms::Q,   &RecDCTerms::Q_psi, &RecDCTerms::Q_u,
                                   &RecDCTerms::Q_v, &RecDCTerms::R,     &RecDCTerms::R_psi,
                                   &RecDCTerms::R_u, &RecDCTerms::R_v};

// One energy point of one defect, ready to be evaluated over the points of its layer: the
// level records and the arrays of each level, checked once per call.
struct EnergyPointLevels {
    int N = 0;
    bool charged = false;
    int q0 = 0;
    const RecData* head = nullptr;  // the first level, which also holds the density
    const double* Nt = nullptr;
    // Levels 0..N-1 only (the rest are never read, and are left unset: the record is formed
    // for every energy point at every evaluation).
    const double *c_n[MAX_DEFECT_LEVELS], *c_p[MAX_DEFECT_LEVELS], *e_n[MAX_DEFECT_LEVELS],
        *e_p[MAX_DEFECT_LEVELS];
    // Optical emission per layer point; beyond the size of its array a level has none.
    const double *g_n[MAX_DEFECT_LEVELS], *g_p[MAX_DEFECT_LEVELS];
    int g_n_size[MAX_DEFECT_LEVELS], g_p_size[MAX_DEFECT_LEVELS];
    double *f_t[MAX_DEFECT_LEVELS], *een_min_f_t[MAX_DEFECT_LEVELS];
};

// Whether every level of energy point m of the defect has its recombination data built.
bool energyPointBuilt(const CalculationVariables& cv, int layer, int defect, int m) {
    const auto& levelsData = cv.rdata[layer][defect];
    if (m < 0 || m >= static_cast<int>(levelsData[0].size())) return false;
    const int N = std::clamp(levelsData[0][m].n_levels, 1, MAX_DEFECT_LEVELS);
    for (int k = 0; k < N; ++k)
        if (m >= static_cast<int>(levelsData[k].size())) return false;
    return true;
}

// Gathers energy point m of a defect (built, and layer and defect in range) and sizes the
// occupations of its levels to the layer's points.
EnergyPointLevels energyPointLevels(CalculationVariables& cv, int layer, int defect, int m) {
    auto& levelsData = cv.rdata[layer][defect];
    const RecData& head = levelsData[0][m];
    EnergyPointLevels e;
    e.N = std::clamp(head.n_levels, 1, MAX_DEFECT_LEVELS);
    e.q0 = UpperChargeOfLevelType(head.aard, e.charged);
    e.head = &head;
    e.Nt = head.Nt.data();
    const int points = cv.mesh.last_point[layer] - cv.mesh.first_point[layer] + 1;
    for (int k = 0; k < e.N; ++k) {
        RecData& r = levelsData[k][m];
        if (static_cast<int>(r.f_t.size()) < points) r.f_t.resize(points, 0.5);
        if (static_cast<int>(r.een_min_f_t.size()) < points) r.een_min_f_t.resize(points, 0.5);
        e.c_n[k] = r.c_n.data();
        e.c_p[k] = r.c_p.data();
        e.e_n[k] = r.e_n.data();
        e.e_p[k] = r.e_p.data();
        e.g_n[k] = r.g_n_max.data();
        e.g_p[k] = r.g_p_max.data();
        e.g_n_size[k] = static_cast<int>(r.g_n_max.size());
        e.g_p_size[k] = static_cast<int>(r.g_p_max.size());
        e.f_t[k] = r.f_t.data();
        e.een_min_f_t[k] = r.een_min_f_t.data();
    }
    return e;
}


// The carrier factors of the points (as CarrierFactorsKernel forms them), by mesh point: every
// energy point of every level at a point uses the same, so they are formed once per evaluation of
// the recombination rather than once per energy point.
struct CarrierFactors {
    MeshArray dn_du, dp_dv, n, p, w;  // only the points formed are read
};

// Forms the factors of the points first..last (inside the mesh) into f, the caller's.
const CarrierFactors& formCarrierFactors(const CalculationVariables& cv, int first, int last, CarrierFactors& f) {
    for (int i = first; i <= last; ++i)
        CarrierFactorsKernel(cv.mat.n_coef_x[i], cv.mat.p_coef_x[i], cv.exp_psi[i], cv.exp_min_psi[i], cv.u[i],
                             cv.v[i], cv.u0, cv.v0, f.dn_du[i], f.dp_dv[i], f.n[i], f.p[i], f.w[i]);
    return f;
}

// How a layer loop hands on the terms of an energy point: stored, added with a weight, stored as
// the first weighted contribution (0 + weight times the terms) or not kept.
enum class TermsUse { Store, Add, Start, Discard };

// The optical emission of a single level at the points of a layer (zero beyond the end of its
// array) and whether the closed form holds there, by mesh point.
struct SingleLevelWork {
    MeshArray g_n, g_p, holds;
};

// The arrays a single level's closed form reads, by mesh point.
struct SingleLevelInputs {
    const double *c_n, *c_p, *e_n, *e_p, *Nt, *Fn, *Fp, *dn_du, *dp_dv, *n, *p, *w, *g_n, *g_p;
    double charged, q0;
};

[[gnu::always_inline]] inline bool closedFormAt(const SingleLevelInputs& in, int i, SingleLevelLane<double>& o) {
    return SingleLevelFactorsKernel<double>(in.c_n[i], in.c_p[i], in.e_n[i], in.e_p[i], in.g_n[i], in.g_p[i],
                                            in.Nt[i], in.charged, in.q0, in.Fn[i], in.Fp[i], in.dn_du[i],
                                            in.dp_dv[i], in.n[i], in.p[i], in.w[i], o);
}

// The closed form at points first..last: where it holds, its occupations (at layer point i - i0)
// and its terms handed on as `use` says; where it does not, the occupations and terms are left as
// they are (the terms of Store and Start are overwritten later) and `holds` says so. A plain loop
// with no branch in it: the compiler forms several points at once, each rounded as alone (no
// fused multiply-add, no reordering).
__attribute__((target_clones("avx2", "default"))) void singleLevelClosedForms(
    const SingleLevelInputs& in, int first, int last, int i0, TermsUse use, double weight,
    double* __restrict f_t, double* __restrict fbar_t, double* __restrict holdsAt, double* __restrict Q,
    double* __restrict Q_psi, double* __restrict Q_u, double* __restrict Q_v, double* __restrict R,
    double* __restrict R_psi, double* __restrict R_u, double* __restrict R_v) {
    const SingleLevelInputs a = in;
#define VORNA_CLOSED_FORM_LOOP(TERMS)                                          \
    for (int i = first; i <= last; ++i) {                                      \
        SingleLevelLane<double> o;                                             \
        const bool holds = closedFormAt(a, i, o);                              \
        holdsAt[i] = holds ? 1.0 : 0.0;                                        \
        const double f0 = f_t[i - i0], fbar0 = fbar_t[i - i0];                 \
        f_t[i - i0] = holds ? o.f : f0;                                        \
        fbar_t[i - i0] = holds ? o.fbar : fbar0;                               \
        TERMS                                                                  \
    }
    switch (use) {
    case TermsUse::Store:
        VORNA_CLOSED_FORM_LOOP(Q[i] = o.Q; Q_psi[i] = o.Q_psi; Q_u[i] = o.Q_u; Q_v[i] = o.Q_v; R[i] = o.R;
                               R_psi[i] = o.R_psi; R_u[i] = o.R_u; R_v[i] = o.R_v;)
        break;
    case TermsUse::Start:
        VORNA_CLOSED_FORM_LOOP(Q[i] = 0.0 + weight * o.Q; Q_psi[i] = 0.0 + weight * o.Q_psi;
                               Q_u[i] = 0.0 + weight * o.Q_u; Q_v[i] = 0.0 + weight * o.Q_v;
                               R[i] = 0.0 + weight * o.R; R_psi[i] = 0.0 + weight * o.R_psi;
                               R_u[i] = 0.0 + weight * o.R_u; R_v[i] = 0.0 + weight * o.R_v;)
        break;
    case TermsUse::Add:  // formed as Store and added by the caller
    case TermsUse::Discard:
        VORNA_CLOSED_FORM_LOOP()
        break;
    }
#undef VORNA_CLOSED_FORM_LOOP
}

// A single-level energy point over the layer points first..last: the closed form at every point,
// then the chain at the points where the closed form declines.
template <class Sink>
void overSingleLevel(const CalculationVariables& cv, const CarrierFactors& cf, const EnergyPointLevels& e,
                     int i0, int first, int last, Sink& sink) {
    const double *c_n = e.c_n[0], *c_p = e.c_p[0], *e_n = e.e_n[0], *e_p = e.e_p[0];
    double *f_t = e.f_t[0], *een_min_f_t = e.een_min_f_t[0];
    SingleLevelWork w;  // every point read is written first
    for (int i = first; i <= last; ++i) {
        const int j = i - i0;
        w.g_n[i] = j < e.g_n_size[0] ? e.g_n[0][j] : 0.0;
        w.g_p[i] = j < e.g_p_size[0] ? e.g_p[0][j] : 0.0;
    }
    const SingleLevelInputs in{c_n,          c_p,         e_n,          e_p,          e.Nt,
                               cv.mat.n_coef_x.data(), cv.mat.p_coef_x.data(), cf.dn_du.data(),
                               cf.dp_dv.data(), cf.n.data(), cf.p.data(), cf.w.data(), w.g_n.data(),
                               w.g_p.data(), e.charged ? 1.0 : 0.0, static_cast<double>(e.q0)};
    if constexpr (Sink::use == TermsUse::Add) {
        // The terms of every point first (the chain's where the closed form declines), then
        // added in one plain loop: a loop that added only where the closed form holds would not
        // be vectorised.
        struct {
            MeshArray Q, Q_psi, Q_u, Q_v, R, R_psi, R_u, R_v;
        } p;  // every point read is written first
        singleLevelClosedForms(in, first, last, i0, TermsUse::Store, 1.0, f_t, een_min_f_t, w.holds.data(),
                               p.Q.data(), p.Q_psi.data(), p.Q_u.data(), p.Q_v.data(), p.R.data(), p.R_psi.data(),
                               p.R_u.data(), p.R_v.data());
        for (int i = first; i <= last; ++i) {
            if (w.holds[i] != 0.0) continue;
            const int j = i - i0;
            const LevelRates r{c_n[i], c_p[i], e_n[i], e_p[i], w.g_n[i], w.g_p[i]};
            const MultilevelPointResult res =
                MultilevelChainPoint(1, &r, e.Nt[i], e.charged, e.q0, carriersAt(cv, i));
            if (res.active) {
                f_t[j] = res.occupation[1];
                een_min_f_t[j] = res.occupation[0];
            }
            const PointTerms& t = res.terms;
            p.Q[i] = t.Q;
            p.Q_psi[i] = t.Q_psi;
            p.Q_u[i] = t.Q_u;
            p.Q_v[i] = t.Q_v;
            p.R[i] = t.R;
            p.R_psi[i] = t.R_psi;
            p.R_u[i] = t.R_u;
            p.R_v[i] = t.R_v;
        }
        RecDCTerms& t = *sink.terms();
        const double weight = sink.weight();
        for (int i = first; i <= last; ++i) {
            t.Q[i] += weight * p.Q[i];
            t.Q_psi[i] += weight * p.Q_psi[i];
            t.Q_u[i] += weight * p.Q_u[i];
            t.Q_v[i] += weight * p.Q_v[i];
            t.R[i] += weight * p.R[i];
            t.R_psi[i] += weight * p.R_psi[i];
            t.R_u[i] += weight * p.R_u[i];
            t.R_v[i] += weight * p.R_v[i];
        }
        return;
    }
    RecDCTerms* t = sink.terms();  // none where the terms are discarded: then never touched
    double* const none = nullptr;
    singleLevelClosedForms(in, first, last, i0, Sink::use, sink.weight(), f_t, een_min_f_t, w.holds.data(),
                           t ? t->Q.data() : none, t ? t->Q_psi.data() : none, t ? t->Q_u.data() : none,
                           t ? t->Q_v.data() : none, t ? t->R.data() : none, t ? t->R_psi.data() : none,
                           t ? t->R_u.data() : none, t ? t->R_v.data() : none);
    // The chain where the closed form declines (seldom); a point that takes no part keeps its
    // occupations.
    for (int i = first; i <= last; ++i) {
        if (w.holds[i] != 0.0) continue;
        const int j = i - i0;
        const LevelRates r{c_n[i], c_p[i], e_n[i], e_p[i], w.g_n[i], w.g_p[i]};
        const MultilevelPointResult res = MultilevelChainPoint(1, &r, e.Nt[i], e.charged, e.q0, carriersAt(cv, i));
        if (res.active) {
            f_t[j] = res.occupation[1];
            een_min_f_t[j] = res.occupation[0];
        }
        sink(i, res.terms);
    }
}

// Evaluates an energy point at the layer points first..last (inside the mesh; cf holds their
// carrier factors), stores the occupations of its levels and hands the terms of each point to
// sink(i, terms).
template <class Sink>
void overEnergyPoint(const CalculationVariables& cv, const CarrierFactors& cf, int layer,
                     const EnergyPointLevels& e, int first, int last, Sink sink) {
    const int i0 = cv.mesh.first_point[layer];
    if (e.N == 1) {
        overSingleLevel(cv, cf, e, i0, first, last, sink);
        return;
    }
    LevelRates rates[MAX_DEFECT_LEVELS];
    for (int i = first; i <= last; ++i) {
        const int j = i - i0;
        for (int k = 0; k < e.N; ++k)
            rates[k] = LevelRates{e.c_n[k][i], e.c_p[k][i], e.e_n[k][i], e.e_p[k][i],
                                  j < e.g_n_size[k] ? e.g_n[k][j] : 0.0,
                                  j < e.g_p_size[k] ? e.g_p[k][j] : 0.0};
        const MultilevelPointResult res =
            MultilevelPoint(e.N, rates, e.Nt[i], e.charged, e.q0, carriersAt(cv, i));
        if (res.active)
            for (int k = 0; k < e.N; ++k) {
                e.f_t[k][j] = res.occupation[k + 1];
                e.een_min_f_t[k][j] = res.occupation[k];
            }
        sink(i, res.terms);
    }
}

// Adds weight times the terms of every point to `terms`.
struct AddWeighted {
    RecDCTerms& t;
    double w;
    static constexpr TermsUse use = TermsUse::Add;
    RecDCTerms* terms() const { return &t; }
    double weight() const { return w; }
    void operator()(int i, const PointTerms& p) const {
        t.Q[i] += w * p.Q;
        t.Q_psi[i] += w * p.Q_psi;
        t.Q_u[i] += w * p.Q_u;
        t.Q_v[i] += w * p.Q_v;
        t.R[i] += w * p.R;
        t.R_psi[i] += w * p.R_psi;
        t.R_u[i] += w * p.R_u;
        t.R_v[i] += w * p.R_v;
    }
};

// The first weighted contribution to a total over points not yet set: stores 0 + weight times the
// terms, the very value (signed zeros included) that clearing and then adding gives, without the
// clearing.
struct StartWeighted {
    RecDCTerms& t;
    double w;
    static constexpr TermsUse use = TermsUse::Start;
    RecDCTerms* terms() const { return &t; }
    double weight() const { return w; }
    void operator()(int i, const PointTerms& p) const {
        t.Q[i] = 0.0 + w * p.Q;
        t.Q_psi[i] = 0.0 + w * p.Q_psi;
        t.Q_u[i] = 0.0 + w * p.Q_u;
        t.Q_v[i] = 0.0 + w * p.Q_v;
        t.R[i] = 0.0 + w * p.R;
        t.R_psi[i] = 0.0 + w * p.R_psi;
        t.R_u[i] = 0.0 + w * p.R_u;
        t.R_v[i] = 0.0 + w * p.R_v;
    }
};

// Stores the terms of every point in `terms`.
struct StoreTerms {
    RecDCTerms& t;
    static constexpr TermsUse use = TermsUse::Store;
    RecDCTerms* terms() const { return &t; }
    double weight() const { return 1.0; }
    void operator()(int i, const PointTerms& p) const { store(t, i, p); }
};

// Keeps nothing (an energy point evaluated for its occupations alone).
struct DiscardTerms {
    static constexpr TermsUse use = TermsUse::Discard;
    RecDCTerms* terms() const { return nullptr; }
    double weight() const { return 0.0; }
    void operator()(int, const PointTerms&) const {}
};

// Adds weight times the terms of an energy point to `terms` over first..last; while `unset` (the
// points hold nothing of the total yet) the first contribution is stored instead, and clears it.
void addWeighted(const CalculationVariables& cv, const CarrierFactors& cf, int layer,
                 const EnergyPointLevels& e, int first, int last, double weight, RecDCTerms& terms,
                 bool& unset) {
    if (unset) {
        overEnergyPoint(cv, cf, layer, e, first, last, StartWeighted{terms, weight});
        unset = false;
    } else {
        overEnergyPoint(cv, cf, layer, e, first, last, AddWeighted{terms, weight});
    }
}

// Adds the terms of one defect to `terms` over the points of its layer: a single energy
// point with weight 1, or the trapezoidal integral over the energy grid, each energy point
// with the weight of its half intervals on either side. Every built energy point is evaluated,
// so that its occupations are stored, even where its weight is zero. `unset` as for addWeighted.
void addDefectTerms(CalculationVariables& cv, const CarrierFactors& cf, int layer, int defect,
                    const EnergyGrid& grid, int distributed, RecDCTerms& terms, bool& unset) {
    int first, last;
    if (!layerRange(cv, layer, first, last)) return;
    if (!distributed) {
        if (!energyPointBuilt(cv, layer, defect, 0)) return;
        addWeighted(cv, cf, layer, energyPointLevels(cv, layer, defect, 0), first, last, 1.0, terms,
                    unset);
        return;
    }
    // Only energy points that have recombination data take part.
    const int built = static_cast<int>(cv.rdata[layer][defect][0].size());
    const int energies = std::clamp(std::min(cv.cp->defectdiscretisations, built), 0, MAX_ENERGY_POINTS);
    if (energies < 1) return;
    std::array<double, MAX_ENERGY_POINTS> weight{};
    std::array<bool, MAX_ENERGY_POINTS> ok{};
    int lastBuilt = -1;
    for (int m = 0; m < energies; ++m) {
        weight[m] = (m > 0 ? grid.dE[m - 1] / 2.0 : 0.0) + (m + 1 < energies ? grid.dE[m] / 2.0 : 0.0);
        ok[m] = energyPointBuilt(cv, layer, defect, m);
        // A point whose levels are not all built takes the value of the last built point
        // before it (nothing, when there is none): its weight goes there.
        if (ok[m]) {
            lastBuilt = m;
        } else {
            if (lastBuilt >= 0) weight[lastBuilt] += weight[m];
            weight[m] = 0.0;
        }
    }
    for (int m = 0; m < energies; ++m) {
        if (!ok[m]) continue;
        const EnergyPointLevels e = energyPointLevels(cv, layer, defect, m);
        if (weight[m] != 0.0)
            addWeighted(cv, cf, layer, e, first, last, weight[m], terms, unset);
        else
            overEnergyPoint(cv, cf, layer, e, first, last, DiscardTerms{});
    }
}

// The radiative and Auger terms of points first..last into their records, as RadiativePoint and
// AugerPoint give them; a point without a coefficient gets terms of exactly zero. A plain loop
// with no branch in it (the kernels run at every point, their result is then chosen), which the
// compiler vectorises.
__attribute__((target_clones("avx2", "default"))) void radiativeAugerRange(CalculationVariables& cv, int first,
                                                                          int last) {
    const double u0 = cv.u0, v0 = cv.v0;
    const double *K = cv.mat.K_rad_x.data(), *Cn = cv.mat.c_n_auger_x.data(), *Cp = cv.mat.c_p_auger_x.data();
    const double *Fn = cv.mat.n_coef_x.data(), *Fp = cv.mat.p_coef_x.data(), *u = cv.u.data(), *v = cv.v.data();
    const double *eP = cv.exp_psi.data(), *eM = cv.exp_min_psi.data();
    RecDCTerms& r = cv.rec_rad;
    RecDCTerms& a = cv.rec_auger;
    for (int i = first; i <= last; ++i) {
        double rR, rU, rV, aR, aPsi, aU, aV;
        RadiativeKernel(K[i], Fn[i], Fp[i], u[i], v[i], u0, v0, rR, rU, rV);
        AugerKernel(Cn[i], Cp[i], Fn[i], Fp[i], eP[i], eM[i], u[i], v[i], u0, v0, aR, aPsi, aU, aV);
        const bool radiative = K[i] != 0.0, auger = (Cn[i] != 0.0) | (Cp[i] != 0.0);
        r.Q[i] = 0.0;
        r.Q_psi[i] = 0.0;
        r.Q_u[i] = 0.0;
        r.Q_v[i] = 0.0;
        r.R[i] = radiative ? rR : 0.0;
        r.R_psi[i] = 0.0;
        r.R_u[i] = radiative ? rU : 0.0;
        r.R_v[i] = radiative ? rV : 0.0;
        a.Q[i] = 0.0;
        a.Q_psi[i] = 0.0;
        a.Q_u[i] = 0.0;
        a.Q_v[i] = 0.0;
        a.R[i] = auger ? aR : 0.0;
        a.R_psi[i] = auger ? aPsi : 0.0;
        a.R_u[i] = auger ? aU : 0.0;
        a.R_v[i] = auger ? aV : 0.0;
    }
}

// The radiative and Auger records over the layer points, then the SRH copy of the total and the
// total with them added over points 0..count-1.
void bandToBandAndTotals(CalculationVariables& cv, int layers, int count) {
    for (int l = 0; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        radiativeAugerRange(cv, first, last);
    }
    for (PointField f : kAllBulk) {
        double* total = (cv.rec_total.*f).data();
        double* srh = (cv.rec_srh.*f).data();
        const double* rad = (cv.rec_rad.*f).data();
        const double* auger = (cv.rec_auger.*f).data();
        for (int i = 0; i < count; ++i) {
            srh[i] = total[i];
            total[i] = (total[i] + rad[i]) + auger[i];
        }
    }
}

// Clears the points 0..count-1 that lie in no layer: the layer models leave them alone.
// Points from..to-1 of every array of t set to zero.
void store_zero(RecDCTerms& t, int from, int to) {
    for (PointField f : kAllBulk) std::fill((t.*f).begin() + from, (t.*f).begin() + to, 0.0);
}

void clearOutsideLayers(const CalculationVariables& cv, RecDCTerms& t, int count) {
    int cursor = 0;
    const auto clear = [&](int from, int to) { store_zero(t, from, to); };  // from..to-1
    const int layers = layerCount(cv);
    for (int l = 0; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        if (first > cursor) clear(cursor, std::min(first, count));
        cursor = std::max(cursor, last + 1);
    }
    if (cursor < count) clear(cursor, count);
}

}  // namespace

int UpperChargeOfLevelType(int aard, bool& charged) {
    charged = aard >= DEFLEVTYPE_2MIN_3MIN && aard <= DEFLEVTYPE_3PLUS_2PLUS;
    return charged ? aard - DEFLEVTYPE_0_MIN : 0;  // "0/-" has upper charge 0
}

int rdcbijdrage_radiative(const CalculationVariables& cv, RecDCTerms& terms) {
    return overLayers(cv, terms, [&](int i, const CarrierPoint& c) {
        return RadiativePoint(cv.mat.K_rad_x[i], c);
    });
}

int rdcbijdrage_auger(const CalculationVariables& cv, RecDCTerms& terms) {
    return overLayers(cv, terms, [&](int i, const CarrierPoint& c) {
        return AugerPoint(cv.mat.c_n_auger_x[i], cv.mat.c_p_auger_x[i], c);
    });
}

int rdcbijdrage_een_niveau_multilevel(CalculationVariables& cv, int layer, int defect,
                                      int energyIndex, RecDCTerms& terms) {
    if (!cv.cp || layer < 0 || layer >= MAX_LAYERS || defect < 0 || defect >= MAX_BULK_DEFECTS)
        return 1;
    if (!energyPointBuilt(cv, layer, defect, energyIndex)) return 1;
    int first, last;
    if (!layerRange(cv, layer, first, last)) return 1;
    CarrierFactors factors;
    overEnergyPoint(cv, formCarrierFactors(cv, first, last, factors), layer,
                    energyPointLevels(cv, layer, defect, energyIndex), first, last, StoreTerms{terms});
    return 1;
}

int rdcbijdrage_distributie_multilevel(CalculationVariables& cv, int layer, int defect,
                                       const EnergyGrid& grid, int distributed, RecDCTerms& terms) {
    if (!cv.cp || layer < 0 || layer >= MAX_LAYERS || defect < 0 || defect >= MAX_BULK_DEFECTS)
        return 1;
    if (!distributed) return rdcbijdrage_een_niveau_multilevel(cv, layer, defect, 0, terms);
    int first, last;
    if (!layerRange(cv, layer, first, last)) return 1;
    bool unset = false;  // added to what the record holds
    CarrierFactors factors;
    addDefectTerms(cv, formCarrierFactors(cv, first, last, factors), layer, defect, grid, 1, terms, unset);
    return 1;
}

int totale_rdcbijdrage_multilevel(CalculationVariables& cv) {
    if (!cv.cp) return 1;
    const int count = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    const int layers = layerCount(cv);
    // Every defect adds its terms straight into the total, over the points of its own layer.
    // Where the layers do not overlap, the first contribution to a layer is stored rather than
    // added to a cleared total, and only the points that receive none are cleared: the same
    // values without clearing the whole total in every iteration.
    bool disjoint = true;
    for (int l = 0, end = -1; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        if (first <= end) disjoint = false;
        end = last;
    }
    if (!disjoint) rec_dc_initialisatie(cv.rec_total, count);
    CarrierFactors factors;
    for (int l = 0; l < layers; ++l) {
        const int defects = std::clamp(cv.cp->srhteller[l], 0, MAX_BULK_DEFECTS);
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        bool unset = disjoint;
        if (defects > 0) {
            const CarrierFactors& cf = formCarrierFactors(cv, first, last, factors);
            for (int d = 0; d < defects; ++d) {
                const int distributed =
                    cv.cp->srh[l][d][0].energy.distribution != ENERGYDISTR_SINGLE ? 1 : 0;
                addDefectTerms(cv, cf, l, d, cv.cp->srh_energy_axis[l][d][0], distributed,
                               cv.rec_total, unset);
            }
        }
        if (unset) store_zero(cv.rec_total, first, last + 1);
    }
    if (disjoint) clearOutsideLayers(cv, cv.rec_total, count);
    // Radiative and Auger terms overwrite the layer points of their records (as
    // rdcbijdrage_radiative and rdcbijdrage_auger would write them); the SRH copy, and the total
    // with the band-to-band terms added, follow over all points.
    clearOutsideLayers(cv, cv.rec_rad, count);
    clearOutsideLayers(cv, cv.rec_auger, count);
    bandToBandAndTotals(cv, layers, count);
    return 1;
}
