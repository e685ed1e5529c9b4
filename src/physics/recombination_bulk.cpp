// The four-point loop passes AVX vectors between functions built for the default processor
// (the closed form and its helpers, all forced inline into the AVX2 loop, where the compiler
// refuses to leave a call in place). No such function is ever called out of line, so the
// warning that their calling convention would differ without AVX concerns no call in this file.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "physics/recombination_bulk.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <type_traits>

#include "model/defects.h"
#include "physics/lanes.h"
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


// Whether any lane (allLanes: every lane) of a comparison's mask is set. The halves of a quad
// are folded first, so that the answer takes two scalar moves rather than one per lane.
template <class M>
[[gnu::always_inline]] inline bool anyLane(const M& m) {
    if constexpr (sizeof(M) == 32) {
        const auto half = __builtin_shufflevector(m, m, 0, 1) | __builtin_shufflevector(m, m, 2, 3);
        return (half[0] | half[1]) != 0;
    } else {
        return (m[0] | m[1]) != 0;
    }
}

template <class M>
[[gnu::always_inline]] inline bool allLanes(const M& m) {
    if constexpr (sizeof(M) == 32) {
        const auto half = __builtin_shufflevector(m, m, 0, 1) & __builtin_shufflevector(m, m, 2, 3);
        return (half[0] & half[1]) != 0;
    } else {
        return (m[0] & m[1]) != 0;
    }
}

// The carrier factors of the points (as CarrierFactorsKernel forms them), by mesh point: every
// energy point of every level at a point uses the same, so they are formed once per evaluation of
// the recombination rather than once per energy point.
struct CarrierFactors {
    MeshArray dn_du{}, dp_dv{}, n{}, p{}, w{};
};

// The factors of points i, i+1, ... (one vector's worth) into f.
template <class V>
[[gnu::always_inline]] inline void carrierFactorLanes(const CalculationVariables& cv, int i, CarrierFactors& f) {
    V dn_du, dp_dv, n, p, w;
    CarrierFactorsKernel(LoadLanes<V>(cv.mat.n_coef_x.data() + i), LoadLanes<V>(cv.mat.p_coef_x.data() + i),
                         LoadLanes<V>(cv.exp_psi.data() + i), LoadLanes<V>(cv.exp_min_psi.data() + i),
                         LoadLanes<V>(cv.u.data() + i), LoadLanes<V>(cv.v.data() + i), cv.u0, cv.v0, dn_du,
                         dp_dv, n, p, w);
    StoreLanes(f.dn_du.data() + i, dn_du);
    StoreLanes(f.dp_dv.data() + i, dp_dv);
    StoreLanes(f.n.data() + i, n);
    StoreLanes(f.p.data() + i, p);
    StoreLanes(f.w.data() + i, w);
}

// The factors of points first..last, a vector's worth at a time and the rest one by one.
template <class V>
[[gnu::always_inline]] inline void carrierFactorRange(const CalculationVariables& cv, int first, int last,
                                                      CarrierFactors& f) {
    int i = first;
    for (; i + kLanes<V> - 1 <= last; i += kLanes<V>) carrierFactorLanes<V>(cv, i, f);
    for (; i <= last; ++i)
        CarrierFactorsKernel(cv.mat.n_coef_x[i], cv.mat.p_coef_x[i], cv.exp_psi[i], cv.exp_min_psi[i], cv.u[i],
                             cv.v[i], cv.u0, cv.v0, f.dn_du[i], f.dp_dv[i], f.n[i], f.p[i], f.w[i]);
}

void carrierFactorsByPairs(const CalculationVariables& cv, int first, int last, CarrierFactors& f) {
    carrierFactorRange<LanePair>(cv, first, last, f);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void carrierFactorsByQuads(const CalculationVariables& cv, int first, int last,
                                                           CarrierFactors& f) {
    carrierFactorRange<LaneQuad>(cv, first, last, f);
}
#endif

// Forms the factors of the points first..last (inside the mesh) into f, the caller's, several
// points at a time (each with the bits it gets alone).
const CarrierFactors& formCarrierFactors(const CalculationVariables& cv, int first, int last, CarrierFactors& f) {
#if defined(__x86_64__) || defined(__i386__)
    if (!single_level_pairs_only && SingleLevelQuadSupported()) {
        carrierFactorsByQuads(cv, first, last, f);
        return f;
    }
#endif
    carrierFactorsByPairs(cv, first, last, f);
    return f;
}

// The arrays of a single-level energy point and of the carrier state, read straight by the
// vector loops. The level's rates and density, the material's density factors and the carrier
// factors are each reached from one record, at fixed offsets: three pointers where fourteen
// would not all stay in registers through the loop.
struct SingleLevelArrays {
    const RecData* rd;
    const PointMaterial* mat;
    const CarrierFactors* cf;
    const double *g_n, *g_p;
    int gnSize, gpSize;
    double q0, charged;
    double *f_t, *een_min_f_t;

    const double* c_n() const { return rd->c_n.data(); }
    const double* c_p() const { return rd->c_p.data(); }
    const double* e_n() const { return rd->e_n.data(); }
    const double* e_p() const { return rd->e_p.data(); }
    const double* Nt() const { return rd->Nt.data(); }
    const double* Fn() const { return mat->n_coef_x.data(); }
    const double* Fp() const { return mat->p_coef_x.data(); }
    const double* dn_du() const { return cf->dn_du.data(); }
    const double* dp_dv() const { return cf->dp_dv.data(); }
    const double* n() const { return cf->n.data(); }
    const double* p() const { return cf->p.data(); }
    const double* w() const { return cf->w.data(); }
};

// Point i in every lane (a lone point), or points i, i+1, ... in turn.
template <class V, bool whole>
[[gnu::always_inline]] inline V lanesAt(const double* x, int i) {
    if constexpr (whole) {
        return LoadLanes<V>(x + i);
    } else {
        V r;
        for (int k = 0; k < kLanes<V>; ++k) r[k] = x[i];
        return r;
    }
}

// Optical emission of layer point j onwards; beyond the end of its array it is zero.
template <class V, bool whole>
[[gnu::always_inline]] inline V opticalAt(const double* g, int size, int j) {
    if (whole && j + kLanes<V> <= size) return LoadLanes<V>(g + j);
    V r;
    const double g0 = j < size ? g[j] : 0.0;
    for (int k = 0; k < kLanes<V>; ++k) r[k] = whole ? (j + k < size ? g[j + k] : 0.0) : g0;
    return r;
}

// Points i..i+count-1 one at a time: the closed form where it holds (the very bits a lane of it
// gives), the chain where it declines. Kept out of the vector loop, where it is seldom needed, so
// that the loop can keep the lanes in registers.
template <class Sink>
[[gnu::noinline]] void singleLevelPointByPoint(const CalculationVariables& cv, const EnergyPointLevels& e,
                                               const SingleLevelArrays& a, int i0, int i, int count,
                                               Sink& sink) {
    for (int ik = i; ik < i + count; ++ik) {
        const int jk = ik - i0;
        const double gn = jk < a.gnSize ? a.g_n[jk] : 0.0;
        const double gp = jk < a.gpSize ? a.g_p[jk] : 0.0;
        SingleLevelLane<double> o;
        PointTerms t;
        if (SingleLevelFactorsKernel<double>(a.c_n()[ik], a.c_p()[ik], a.e_n()[ik], a.e_p()[ik], gn, gp, a.Nt()[ik],
                                             a.charged, a.q0, a.Fn()[ik], a.Fp()[ik], a.dn_du()[ik], a.dp_dv()[ik],
                                             a.n()[ik], a.p()[ik], a.w()[ik], o)) {
            t = PointTerms{o.Q, o.Q_psi, o.Q_u, o.Q_v, o.R, o.R_psi, o.R_u, o.R_v};
            a.f_t[jk] = o.f;
            a.een_min_f_t[jk] = o.fbar;
        } else {
            const LevelRates r{a.c_n()[ik], a.c_p()[ik], a.e_n()[ik], a.e_p()[ik], gn, gp};
            const MultilevelPointResult res =
                MultilevelChainPoint(1, &r, a.Nt()[ik], e.charged, e.q0, carriersAt(cv, ik));
            if (res.active) {
                a.f_t[jk] = res.occupation[1];
                a.een_min_f_t[jk] = res.occupation[0];
            }
            t = res.terms;
        }
        sink(ik, t);
    }
}

// Points i, i+1, ... (whole) or a lone point i in every lane: the closed form on all lanes at
// once, handed to the sink together where it holds at every point; otherwise each point goes its
// own way (the chain where the closed form declines there). With `chargedLevel` the level is
// known to be charged: its factor 1 is then a constant, and multiplying by it (exact for every
// double) is left out.
template <class V, bool whole, class Sink, bool chargedLevel = false>
[[gnu::always_inline]] inline void singleLevelStep(const CalculationVariables& cv,
                                                   const EnergyPointLevels& e,
                                                   const SingleLevelArrays& a, int i0, int i,
                                                   Sink& sink) {
    constexpr int points = whole ? kLanes<V> : 1;
    const int j = i - i0;
    const V gn = opticalAt<V, whole>(a.g_n, a.gnSize, j);
    const V gp = opticalAt<V, whole>(a.g_p, a.gpSize, j);
    SingleLevelLane<V> o;
    const auto ok = SingleLevelFactorsKernel<V>(
        lanesAt<V, whole>(a.c_n(), i), lanesAt<V, whole>(a.c_p(), i), lanesAt<V, whole>(a.e_n(), i),
        lanesAt<V, whole>(a.e_p(), i), gn, gp, lanesAt<V, whole>(a.Nt(), i), chargedLevel ? 1.0 : a.charged, a.q0,
        lanesAt<V, whole>(a.Fn(), i), lanesAt<V, whole>(a.Fp(), i), lanesAt<V, whole>(a.dn_du(), i),
        lanesAt<V, whole>(a.dp_dv(), i), lanesAt<V, whole>(a.n(), i), lanesAt<V, whole>(a.p(), i),
        lanesAt<V, whole>(a.w(), i), o);
    if constexpr (whole) {
        if (allLanes(ok)) {
            StoreLanes(a.f_t + j, o.f);
            StoreLanes(a.een_min_f_t + j, o.fbar);
            sink.lanes(i, o);
        } else {
            singleLevelPointByPoint(cv, e, a, i0, i, points, sink);
        }
        return;
    }
    for (int k = 0; k < points; ++k) {
        PointTerms t{o.Q[k], o.Q_psi[k], o.Q_u[k], o.Q_v[k], o.R[k], o.R_psi[k], o.R_u[k], o.R_v[k]};
        if (ok[k]) {
            a.f_t[j + k] = o.f[k];
            a.een_min_f_t[j + k] = o.fbar[k];
        } else {
            const int ik = i + k;
            const LevelRates r{a.c_n()[ik], a.c_p()[ik], a.e_n()[ik], a.e_p()[ik], gn[k], gp[k]};
            const MultilevelPointResult res =
                MultilevelChainPoint(1, &r, a.Nt()[ik], e.charged, e.q0, carriersAt(cv, ik));
            if (res.active) {
                a.f_t[j + k] = res.occupation[1];
                a.een_min_f_t[j + k] = res.occupation[0];
            }
            t = res.terms;
        }
        sink(i + k, t);
    }
}

// The points i..last two at a time, a lone last point paired with itself.
template <class Sink>
[[gnu::always_inline]] inline void singleLevelPairs(const CalculationVariables& cv,
                                                    const EnergyPointLevels& e,
                                                    const SingleLevelArrays& a, int i0, int i,
                                                    int last, Sink& sink) {
    for (; i < last; i += 2) singleLevelStep<LanePair, true>(cv, e, a, i0, i, sink);
    if (i == last) singleLevelStep<LanePair, false>(cv, e, a, i0, i, sink);
}

// The loops work on their own copy of the array record: the occupations they store cannot
// change it, so its pointers stay in registers rather than being read again at every group.
template <class Sink>
void singleLevelByPairs(const CalculationVariables& cv, const EnergyPointLevels& e,
                        const SingleLevelArrays& a, int i0, int first, int last, Sink& sink) {
    const SingleLevelArrays own = a;
    singleLevelPairs(cv, e, own, i0, first, last, sink);
}

#if defined(__x86_64__) || defined(__i386__)
// Four points at a time, the last one to three points by pairs. Built for AVX2 alone.
template <class Sink>
__attribute__((target("avx2"))) void singleLevelByQuads(const CalculationVariables& cv,
                                                        const EnergyPointLevels& e,
                                                        const SingleLevelArrays& a, int i0,
                                                        int first, int last, Sink& sink) {
    const SingleLevelArrays own = a;
    int i = first;
    if (own.charged == 1.0) {
        for (; i + 3 <= last; i += 4) singleLevelStep<LaneQuad, true, Sink, true>(cv, e, own, i0, i, sink);
    } else {
        for (; i + 3 <= last; i += 4) singleLevelStep<LaneQuad, true>(cv, e, own, i0, i, sink);
    }
    singleLevelPairs(cv, e, own, i0, i, last, sink);
}
#endif

// A single-level energy point over the layer points first..last: the closed form runs on
// several points at a time, straight from the arrays (four where the processor allows it).
template <class Sink>
void overSingleLevel(const CalculationVariables& cv, const CarrierFactors& cf, const EnergyPointLevels& e,
                     int i0, int first, int last, Sink& sink) {
    const SingleLevelArrays a{e.head,
                              &cv.mat,
                              &cf,
                              e.g_n[0],
                              e.g_p[0],
                              e.g_n_size[0],
                              e.g_p_size[0],
                              static_cast<double>(e.q0),
                              e.charged ? 1.0 : 0.0,
                              e.f_t[0],
                              e.een_min_f_t[0]};
#if defined(__x86_64__) || defined(__i386__)
    if (!single_level_pairs_only && SingleLevelQuadSupported()) {
        singleLevelByQuads(cv, e, a, i0, first, last, sink);
        return;
    }
#endif
    singleLevelByPairs(cv, e, a, i0, first, last, sink);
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

// The bytes of a term record seen from point i: each of its arrays holds that point's value at
// the array's offset in the record. The eight arrays of a group of points are then reached from
// one address at fixed distances, rather than each address (read and written) being formed anew.
inline char* pointBytes(RecDCTerms& t, int i) {
    static_assert(std::is_standard_layout_v<RecDCTerms>);
    return reinterpret_cast<char*>(&t) + static_cast<std::size_t>(i) * sizeof(double);
}

// Adds weight times the terms of every point to `terms`.
struct AddWeighted {
    RecDCTerms& t;
    double w;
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
    // Points i, i+1, ... at once.
    // The record and the weight are read once: a store into the record could, for all the
    // compiler knows, change them.
    template <class V>
    [[gnu::always_inline]] void lanes(int i, const SingleLevelLane<V>& p) const {
        char* const at = pointBytes(t, i);
        const double weight = w;
        const auto add = [at, weight](std::size_t field, const V& x) __attribute__((always_inline)) {
            double* a = reinterpret_cast<double*>(at + field);
            StoreLanes(a, LoadLanes<V>(a) + weight * x);
        };
        add(offsetof(RecDCTerms, Q), p.Q);
        add(offsetof(RecDCTerms, Q_psi), p.Q_psi);
        add(offsetof(RecDCTerms, Q_u), p.Q_u);
        add(offsetof(RecDCTerms, Q_v), p.Q_v);
        add(offsetof(RecDCTerms, R), p.R);
        add(offsetof(RecDCTerms, R_psi), p.R_psi);
        add(offsetof(RecDCTerms, R_u), p.R_u);
        add(offsetof(RecDCTerms, R_v), p.R_v);
    }
};

// The first weighted contribution to a total over points not yet set: stores 0 + weight times the
// terms, the very value (signed zeros included) that clearing and then adding gives, without the
// clearing.
struct StartWeighted {
    RecDCTerms& t;
    double w;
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
    template <class V>
    [[gnu::always_inline]] void lanes(int i, const SingleLevelLane<V>& p) const {
        RecDCTerms& sum = t;
        const double weight = w;
        const auto start = [i, weight](RecDCTerms::PointArray& a, const V& x) __attribute__((always_inline)) {
            const V zero{};
            StoreLanes(a.data() + i, zero + weight * x);
        };
        start(sum.Q, p.Q);
        start(sum.Q_psi, p.Q_psi);
        start(sum.Q_u, p.Q_u);
        start(sum.Q_v, p.Q_v);
        start(sum.R, p.R);
        start(sum.R_psi, p.R_psi);
        start(sum.R_u, p.R_u);
        start(sum.R_v, p.R_v);
    }
};

// Stores the terms of every point in `terms`.
struct StoreTerms {
    RecDCTerms& t;
    void operator()(int i, const PointTerms& p) const { store(t, i, p); }
    template <class V>
    [[gnu::always_inline]] void lanes(int i, const SingleLevelLane<V>& p) const {
        RecDCTerms& out = t;
        StoreLanes(out.Q.data() + i, p.Q);
        StoreLanes(out.Q_psi.data() + i, p.Q_psi);
        StoreLanes(out.Q_u.data() + i, p.Q_u);
        StoreLanes(out.Q_v.data() + i, p.Q_v);
        StoreLanes(out.R.data() + i, p.R);
        StoreLanes(out.R_psi.data() + i, p.R_psi);
        StoreLanes(out.R_u.data() + i, p.R_u);
        StoreLanes(out.R_v.data() + i, p.R_v);
    }
};

// Keeps nothing (an energy point evaluated for its occupations alone).
struct DiscardTerms {
    void operator()(int, const PointTerms&) const {}
    template <class V>
    void lanes(int, const SingleLevelLane<V>&) const {}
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

// The radiative and Auger terms of points i, i+1, ... (one vector's worth, inside a layer) into
// their records, as RadiativePoint and AugerPoint give them point by point; a point without a
// coefficient gets terms of exactly zero, and where no point of the group has one the sums are
// not formed (most materials have no Auger and many no radiative coefficient).
template <class V>
struct BandToBandLanes {
    V radR, radU, radV, augR, augPsi, augU, augV;
};

template <class V>
[[gnu::always_inline]] inline BandToBandLanes<V> radiativeAugerTerms(CalculationVariables& cv, int i) {
    const V K = LoadLanes<V>(cv.mat.K_rad_x.data() + i);
    const V Cn = LoadLanes<V>(cv.mat.c_n_auger_x.data() + i);
    const V Cp = LoadLanes<V>(cv.mat.c_p_auger_x.data() + i);
    const V zero{};
    const auto radiative = K != zero;
    const auto auger = (Cn != zero) | (Cp != zero);
    BandToBandLanes<V> b{zero, zero, zero, zero, zero, zero, zero};
    if (anyLane(radiative | auger)) {
        const V Fn = LoadLanes<V>(cv.mat.n_coef_x.data() + i), Fp = LoadLanes<V>(cv.mat.p_coef_x.data() + i);
        const V u = LoadLanes<V>(cv.u.data() + i), v = LoadLanes<V>(cv.v.data() + i);
        RadiativeKernel(K, Fn, Fp, u, v, cv.u0, cv.v0, b.radR, b.radU, b.radV);
        AugerKernel(Cn, Cp, Fn, Fp, LoadLanes<V>(cv.exp_psi.data() + i),
                    LoadLanes<V>(cv.exp_min_psi.data() + i), u, v, cv.u0, cv.v0, b.augR, b.augPsi, b.augU,
                    b.augV);
        b.radR = radiative ? b.radR : zero;
        b.radU = radiative ? b.radU : zero;
        b.radV = radiative ? b.radV : zero;
        b.augR = auger ? b.augR : zero;
        b.augPsi = auger ? b.augPsi : zero;
        b.augU = auger ? b.augU : zero;
        b.augV = auger ? b.augV : zero;
    }
    // Every store spelled out: a loop over the records would chase a pointer for each.
    RecDCTerms& r = cv.rec_rad;
    RecDCTerms& a = cv.rec_auger;
    StoreLanes(r.Q.data() + i, zero);
    StoreLanes(r.Q_psi.data() + i, zero);
    StoreLanes(r.Q_u.data() + i, zero);
    StoreLanes(r.Q_v.data() + i, zero);
    StoreLanes(r.R.data() + i, b.radR);
    StoreLanes(r.R_psi.data() + i, zero);
    StoreLanes(r.R_u.data() + i, b.radU);
    StoreLanes(r.R_v.data() + i, b.radV);
    StoreLanes(a.Q.data() + i, zero);
    StoreLanes(a.Q_psi.data() + i, zero);
    StoreLanes(a.Q_u.data() + i, zero);
    StoreLanes(a.Q_v.data() + i, zero);
    StoreLanes(a.R.data() + i, b.augR);
    StoreLanes(a.R_psi.data() + i, b.augPsi);
    StoreLanes(a.R_u.data() + i, b.augU);
    StoreLanes(a.R_v.data() + i, b.augV);
    return b;
}

template <class V>
[[gnu::always_inline]] inline void radiativeAugerLanes(CalculationVariables& cv, int i) {
    radiativeAugerTerms<V>(cv, i);
}

// The radiative and Auger terms of points i, i+1, ... and, straight from them, the SRH copy of
// the total and the total with them added, as combineTotalsLanes forms both from the records.
template <class V>
[[gnu::always_inline]] inline void radiativeAugerAndTotalsLanes(CalculationVariables& cv, int i) {
    const BandToBandLanes<V> b = radiativeAugerTerms<V>(cv, i);
    const V zero{};
    char* const total = pointBytes(cv.rec_total, i);
    char* const srh = pointBytes(cv.rec_srh, i);
    const auto combine = [total, srh](std::size_t field, const V& rad, const V& aug) __attribute__((always_inline)) {
        double* t = reinterpret_cast<double*>(total + field);
        const V x = LoadLanes<V>(t);
        StoreLanes(reinterpret_cast<double*>(srh + field), x);
        StoreLanes(t, (x + rad) + aug);
    };
    combine(offsetof(RecDCTerms, Q), zero, zero);
    combine(offsetof(RecDCTerms, Q_psi), zero, zero);
    combine(offsetof(RecDCTerms, Q_u), zero, zero);
    combine(offsetof(RecDCTerms, Q_v), zero, zero);
    combine(offsetof(RecDCTerms, R), b.radR, b.augR);
    combine(offsetof(RecDCTerms, R_psi), zero, b.augPsi);
    combine(offsetof(RecDCTerms, R_u), b.radU, b.augU);
    combine(offsetof(RecDCTerms, R_v), b.radV, b.augV);
}

// The same for a lone point.
void radiativeAugerPoint(CalculationVariables& cv, int i) {
    const double K = cv.mat.K_rad_x[i];
    const double Cn = cv.mat.c_n_auger_x[i], Cp = cv.mat.c_p_auger_x[i];
    if (K == 0.0 && Cn == 0.0 && Cp == 0.0) {
        store(cv.rec_rad, i, PointTerms{});
        store(cv.rec_auger, i, PointTerms{});
        return;
    }
    const CarrierPoint c = carriersAt(cv, i);
    store(cv.rec_rad, i, K != 0.0 ? RadiativePoint(K, c) : PointTerms{});
    store(cv.rec_auger, i, Cn != 0.0 || Cp != 0.0 ? AugerPoint(Cn, Cp, c) : PointTerms{});
}

// Copies the SRH total of points 0..count-1 to its record and adds the radiative and Auger
// terms to the total, one vector's worth of points at a time.
template <class V>
[[gnu::always_inline]] inline void combineTotalsLanes(CalculationVariables& cv, int count) {
    for (PointField f : kAllBulk) {
        double* total = (cv.rec_total.*f).data();
        double* srh = (cv.rec_srh.*f).data();
        const double* rad = (cv.rec_rad.*f).data();
        const double* auger = (cv.rec_auger.*f).data();
        int i = 0;
        for (; i + kLanes<V> <= count; i += kLanes<V>) {
            const V t = LoadLanes<V>(total + i);
            StoreLanes(srh + i, t);
            StoreLanes(total + i, (t + LoadLanes<V>(rad + i)) + LoadLanes<V>(auger + i));
        }
        for (; i < count; ++i) {
            srh[i] = total[i];
            total[i] = (total[i] + rad[i]) + auger[i];
        }
    }
}

// The radiative and Auger records over the layer points and the totals formed from them.
template <class V>
[[gnu::always_inline]] inline void bandToBandAndTotals(CalculationVariables& cv, int layers, int count) {
    // Where the layers with points follow each other from point 0 to the last, each point is in
    // one layer: its totals are then formed right after its own band-to-band terms.
    int cursor = 0;
    bool tiled = true;
    for (int l = 0; l < layers && tiled; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        tiled = first == cursor;
        cursor = last + 1;
    }
    if (tiled && cursor == count) {
        for (int l = 0; l < layers; ++l) {
            int first, last;
            if (!layerRange(cv, l, first, last)) continue;
            int i = first;
            for (; i + kLanes<V> - 1 <= last; i += kLanes<V>) radiativeAugerAndTotalsLanes<V>(cv, i);
            for (; i <= last; ++i) {
                radiativeAugerPoint(cv, i);
                for (PointField f : kAllBulk) {
                    const double t = (cv.rec_total.*f)[i];
                    (cv.rec_srh.*f)[i] = t;
                    (cv.rec_total.*f)[i] = (t + (cv.rec_rad.*f)[i]) + (cv.rec_auger.*f)[i];
                }
            }
        }
        return;
    }
    for (int l = 0; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        int i = first;
        for (; i + kLanes<V> - 1 <= last; i += kLanes<V>) radiativeAugerLanes<V>(cv, i);
        for (; i <= last; ++i) radiativeAugerPoint(cv, i);
    }
    combineTotalsLanes<V>(cv, count);
}

void bandToBandAndTotalsByPairs(CalculationVariables& cv, int layers, int count) {
    bandToBandAndTotals<LanePair>(cv, layers, count);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) void bandToBandAndTotalsByQuads(CalculationVariables& cv, int layers,
                                                                int count) {
    bandToBandAndTotals<LaneQuad>(cv, layers, count);
}
#endif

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
    // with the band-to-band terms added, follow over all points, several points at a time.
    clearOutsideLayers(cv, cv.rec_rad, count);
    clearOutsideLayers(cv, cv.rec_auger, count);
#if defined(__x86_64__) || defined(__i386__)
    if (!single_level_pairs_only && SingleLevelQuadSupported()) {
        bandToBandAndTotalsByQuads(cv, layers, count);
        return 1;
    }
#endif
    bandToBandAndTotalsByPairs(cv, layers, count);
    return 1;
}
