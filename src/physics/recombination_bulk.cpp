#include "physics/recombination_bulk.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>

#include "model/defects.h"
#include "physics/recombination_loops.h"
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
    terms.Reach(cv.mesh.n_points);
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


// The carrier factors of the points first..last (inside the mesh) into f, the caller's: every
// energy point of every level at a point uses the same, so they are formed once per evaluation of
// the recombination rather than once per energy point.
// In a layer whose intrinsic density squared is below the normal doubles somewhere, `scarce` is
// how many of its points have a carrier density per unit of its variable below them.
const CarrierFactors& formCarrierFactors(const CalculationVariables& cv, int layer, int first, int last,
                                         CarrierFactors& f, std::int64_t& scarce) {
    scarce = 0;
    if (cv.mat.intrinsic_below_doubles[layer] != 0) {
        scarce = recombination_loops::CarrierFactorsRangeBelowDoubles(
            cv.mat.n_coef_x.data(), cv.mat.p_coef_x.data(), cv.exp_psi.data(), cv.exp_min_psi.data(), cv.u.data(),
            cv.v.data(), cv.u0, cv.v0, first, last, f);
        return f;
    }
    recombination_loops::CarrierFactorsRange(cv.mat.n_coef_x.data(), cv.mat.p_coef_x.data(), cv.exp_psi.data(),
                                             cv.exp_min_psi.data(), cv.u.data(), cv.v.data(), cv.u0, cv.v0, first,
                                             last, f);
    return f;
}

// Where a carrier's density per unit of its variable is below the normal doubles (far below room
// temperature, deep in a wide-gap layer) its rates have lost their digits: their values, and each
// derivative apart, are rounded to a few bits or none (or a rate formed from n p survives while
// its derivative by the lost carrier is zero), so that a continuity row, which takes them times the
// reciprocal of that density, is no longer the derivative's own residual and its loop does not
// settle. Such a carrier carries nothing (its density is some 1e-308 of the layer's or less): the
// rates are taken as zero there, residual and derivatives alike, and its rows hold its fluxes.
void dropScarceRates(const CarrierFactors& cf, int first, int last, RecDCTerms& terms) {
    for (int i = first; i <= last; ++i) {
        if (!ScarceCarrierPoint(cf, i)) continue;
        terms.R[i] = terms.R_psi[i] = terms.R_u[i] = terms.R_v[i] = 0.0;
    }
}

// After the closed form of a single-level energy point over the layer points first..last: the chain
// at the points where it declined (seldom); a point that takes no part keeps its occupations.
template <class Sink>
void chainWhereDeclined(const CalculationVariables& cv, const CarrierFactors& cf, const SingleLevelInputs& in,
                        bool charged, int q0, int i0, int first, int last, double* f_t, double* een_min_f_t,
                        Sink& sink) {
    MeshArray holds;
    recombination_loops::SingleLevelHolds(charged, in, cf, i0, first, last, holds.data());
    for (int i = first; i <= last; ++i) {
        const int j = i - i0;
        if (holds[j] != 0.0) continue;
        const LevelRates r{in.c_n[i], in.c_p[i], in.e_n[i], in.e_p[i], in.g_n[j], in.g_p[j]};
        const MultilevelPointResult res = MultilevelChainPoint(1, &r, in.Nt[i], charged, q0, carriersAt(cv, i));
        if (res.active) {
            f_t[j] = res.occupation[1];
            een_min_f_t[j] = res.occupation[0];
        }
        sink(i, res.terms);
    }
}

// A single-level energy point over the layer points first..last: the closed form at every point,
// then the chain at the points where the closed form declines (seldom).
template <class Sink>
void overSingleLevel(const CalculationVariables& cv, const CarrierFactors& cf, const EnergyPointLevels& e,
                     int i0, int first, int last, Sink& sink) {
    double *f_t = e.f_t[0], *een_min_f_t = e.een_min_f_t[0];
    const int from = first - i0, to = last - i0;
    // The optical emission, zero beyond the end of its array: read in place where the array
    // reaches every point. Every point read is written first.
    MeshArray gnWork, gpWork;
    const auto optical = [&](const double* g, int size, MeshArray& work) {
        if (size > to) return g;
        for (int j = from; j <= to; ++j) work[j] = j < size ? g[j] : 0.0;
        return static_cast<const double*>(work.data());
    };
    const SingleLevelInputs in{e.c_n[0],
                               e.c_p[0],
                               e.e_n[0],
                               e.e_p[0],
                               e.Nt,
                               optical(e.g_n[0], e.g_n_size[0], gnWork),
                               optical(e.g_p[0], e.g_p_size[0], gpWork),
                               static_cast<double>(e.q0)};
    const std::int64_t declined = recombination_loops::SingleLevelClosedForms(
        Sink::use, e.charged, in, cf, i0, first, last, sink.weight(), SingleLevelOutputs{f_t, een_min_f_t, sink.terms()});
    if (declined > 0) chainWhereDeclined(cv, cf, in, e.charged, e.q0, i0, first, last, f_t, een_min_f_t, sink);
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

// The energy points 0..energies-1 of a defect (those marked ok, each with its weight) as
// addDefectTerms evaluates them one by one, in one pass of the layer loops when every point is of a
// single level of one charge type and has its optical emission at every point of the layer (the
// usual case): the same values, without the call chain of each energy point. False, having
// evaluated nothing, otherwise.
bool singleLevelEnergyPoints(CalculationVariables& cv, const CarrierFactors& cf, int layer, int defect,
                             int energies, const bool* ok, const double* weight, int first, int last,
                             RecDCTerms& terms, bool& unset) {
    auto& points = cv.rdata[layer][defect][0];
    const int i0 = cv.mesh.first_point[layer];
    const int layerPoints = cv.mesh.last_point[layer] - i0 + 1, to = last - i0;
    SingleLevelEnergyPoint batch[MAX_ENERGY_POINTS];
    int n = 0;
    bool charged = false;
    int q0 = 0;
    // Whether the next weighted contribution is the first; the caller's is set only once the batch
    // is certain.
    bool firstWeighted = unset;
    for (int m = 0; m < energies; ++m) {
        if (!ok[m]) continue;
        RecData& r = points[m];
        bool pointCharged;
        const int pointQ0 = UpperChargeOfLevelType(r.aard, pointCharged);
        if (std::clamp(r.n_levels, 1, MAX_DEFECT_LEVELS) != 1) return false;
        if (static_cast<int>(r.g_n_max.size()) <= to || static_cast<int>(r.g_p_max.size()) <= to) return false;
        if (n == 0) {
            charged = pointCharged;
            q0 = pointQ0;
        } else if (pointCharged != charged || pointQ0 != q0) {
            return false;
        }
        // The occupations sized as for every energy point (energyPointLevels).
        if (static_cast<int>(r.f_t.size()) < layerPoints) r.f_t.resize(layerPoints, 0.5);
        if (static_cast<int>(r.een_min_f_t.size()) < layerPoints) r.een_min_f_t.resize(layerPoints, 0.5);
        TermsUse use = TermsUse::Discard;
        if (weight[m] != 0.0) {
            use = firstWeighted ? TermsUse::Start : TermsUse::Add;
            firstWeighted = false;
        }
        batch[n++] = SingleLevelEnergyPoint{
            SingleLevelInputs{r.c_n.data(), r.c_p.data(), r.e_n.data(), r.e_p.data(), r.Nt.data(), r.g_n_max.data(),
                              r.g_p_max.data(), static_cast<double>(q0)},
            r.f_t.data(), r.een_min_f_t.data(), weight[m], use};
    }
    unset = firstWeighted;
    for (int k = 0; k < n;) {
        k = recombination_loops::SingleLevelEnergyPoints(charged, batch, k, n, cf, i0, first, last, &terms);
        if (k == n) break;
        // Energy point k declined somewhere: the chain there, before the next point adds its terms.
        const SingleLevelEnergyPoint& b = batch[k];
        switch (b.use) {
        case TermsUse::Start: {
            StartWeighted sink{terms, b.weight};
            chainWhereDeclined(cv, cf, b.in, charged, q0, i0, first, last, b.f_t, b.fbar_t, sink);
            break;
        }
        case TermsUse::Add: {
            AddWeighted sink{terms, b.weight};
            chainWhereDeclined(cv, cf, b.in, charged, q0, i0, first, last, b.f_t, b.fbar_t, sink);
            break;
        }
        default: {
            DiscardTerms sink;
            chainWhereDeclined(cv, cf, b.in, charged, q0, i0, first, last, b.f_t, b.fbar_t, sink);
            break;
        }
        }
        ++k;
    }
    return true;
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
    // Points 0..energies-1 only: each is written before it is read.
    std::array<double, MAX_ENERGY_POINTS> weight;
    std::array<bool, MAX_ENERGY_POINTS> ok;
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
    if (singleLevelEnergyPoints(cv, cf, layer, defect, energies, ok.data(), weight.data(), first, last, terms, unset))
        return;
    for (int m = 0; m < energies; ++m) {
        if (!ok[m]) continue;
        const EnergyPointLevels e = energyPointLevels(cv, layer, defect, m);
        if (weight[m] != 0.0)
            addWeighted(cv, cf, layer, e, first, last, weight[m], terms, unset);
        else
            overEnergyPoint(cv, cf, layer, e, first, last, DiscardTerms{});
    }
}

// Whether any of the coefficients c[first..last] is not zero.
bool anyNonZero(const double* c, int first, int last) {
    for (int i = first; i <= last; ++i)
        if (c[i] != 0.0) return true;
    return false;
}

// The radiative and Auger terms of points first..last into their records, as RadiativePoint and
// AugerPoint give them; a point without a coefficient gets terms of exactly zero. A layer without
// the mechanism (the usual case) is only cleared; otherwise the kernel runs at every point and the
// few points without a coefficient are cleared afterwards, so that the kernel loop has no branch.
void radiativeAugerRange(CalculationVariables& cv, int first, int last) {
    const double *K = cv.mat.K_rad_x.data(), *Cn = cv.mat.c_n_auger_x.data(), *Cp = cv.mat.c_p_auger_x.data();
    RecDCTerms& r = cv.rec_rad;
    RecDCTerms& a = cv.rec_auger;
    const auto clear = [first, last](RecDCTerms& t, std::initializer_list<PointField> fields) {
        for (PointField f : fields) std::fill((t.*f).begin() + first, (t.*f).begin() + last + 1, 0.0);
    };
    clear(r, {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v, &RecDCTerms::R_psi});
    clear(a, {&RecDCTerms::Q, &RecDCTerms::Q_psi, &RecDCTerms::Q_u, &RecDCTerms::Q_v});
    if (anyNonZero(K, first, last)) {
        recombination_loops::RadiativeRange(K, cv.mat.n_coef_x.data(), cv.mat.p_coef_x.data(), cv.u.data(), cv.v.data(), cv.u0, cv.v0,
                       first, last, r.R.data(), r.R_u.data(), r.R_v.data());
        for (int i = first; i <= last; ++i)
            if (K[i] == 0.0) r.R[i] = r.R_u[i] = r.R_v[i] = 0.0;
    } else {
        clear(r, {&RecDCTerms::R, &RecDCTerms::R_u, &RecDCTerms::R_v});
    }
    if (anyNonZero(Cn, first, last) || anyNonZero(Cp, first, last)) {
        recombination_loops::AugerRange(Cn, Cp, cv.mat.n_coef_x.data(), cv.mat.p_coef_x.data(), cv.exp_psi.data(), cv.exp_min_psi.data(),
                   cv.u.data(), cv.v.data(), cv.u0, cv.v0, first, last, a.R.data(), a.R_psi.data(), a.R_u.data(),
                   a.R_v.data());
        for (int i = first; i <= last; ++i)
            if (Cn[i] == 0.0 && Cp[i] == 0.0) a.R[i] = a.R_psi[i] = a.R_u[i] = a.R_v[i] = 0.0;
    } else {
        clear(a, {&RecDCTerms::R, &RecDCTerms::R_psi, &RecDCTerms::R_u, &RecDCTerms::R_v});
    }
}

// The radiative and Auger records over the layer points, then the total, the SRH terms with them
// added, over points 0..count-1.
void bandToBandAndTotals(CalculationVariables& cv, int layers, int count) {
    for (int l = 0; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        radiativeAugerRange(cv, first, last);
    }
    for (PointField f : kAllBulk)
        recombination_loops::AddBandToBand((cv.rec_total.*f).data(), (cv.rec_srh.*f).data(),
                                           (cv.rec_rad.*f).data(), (cv.rec_auger.*f).data(), count);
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
    terms.Reach(last + 1);
    CarrierFactors factors;
    std::int64_t scarce = 0;
    const CarrierFactors& cf = formCarrierFactors(cv, layer, first, last, factors, scarce);
    overEnergyPoint(cv, cf, layer, energyPointLevels(cv, layer, defect, energyIndex), first, last,
                    StoreTerms{terms});
    if (scarce > 0) dropScarceRates(cf, first, last, terms);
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
    terms.Reach(last + 1);
    CarrierFactors factors;
    std::int64_t scarce = 0;
    const CarrierFactors& cf = formCarrierFactors(cv, layer, first, last, factors, scarce);
    addDefectTerms(cv, cf, layer, defect, grid, 1, terms, unset);
    if (scarce > 0) dropScarceRates(cf, first, last, terms);
    return 1;
}

int totale_rdcbijdrage_multilevel(CalculationVariables& cv) {
    if (!cv.cp) return 1;
    const int count = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    const int layers = layerCount(cv);
    for (RecDCTerms* t : {&cv.rec_total, &cv.rec_srh, &cv.rec_rad, &cv.rec_auger}) t->Reach(count);
    // Every defect adds its terms straight into the SRH record, over the points of its own layer.
    // Where the layers do not overlap, the first contribution to a layer is stored rather than
    // added to a cleared record, and only the points that receive none are cleared: the same
    // values without clearing the whole record in every iteration.
    bool disjoint = true;
    for (int l = 0, end = -1; l < layers; ++l) {
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        if (first <= end) disjoint = false;
        end = last;
    }
    if (!disjoint) rec_dc_initialisatie(cv.rec_srh, count);
    CarrierFactors factors;
    for (int l = 0; l < layers; ++l) {
        const int defects = std::clamp(cv.cp->srhteller[l], 0, MAX_BULK_DEFECTS);
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        bool unset = disjoint;
        if (defects > 0) {
            std::int64_t scarce = 0;
            const CarrierFactors& cf = formCarrierFactors(cv, l, first, last, factors, scarce);
            for (int d = 0; d < defects; ++d) {
                const int distributed =
                    cv.cp->srh[l][d][0].energy.distribution != ENERGYDISTR_SINGLE ? 1 : 0;
                addDefectTerms(cv, cf, l, d, cv.cp->srh_energy_axis[l][d][0], distributed,
                               cv.rec_srh, unset);
            }
            if (scarce > 0) dropScarceRates(cf, first, last, cv.rec_srh);
        }
        if (unset) store_zero(cv.rec_srh, first, last + 1);
    }
    if (disjoint) clearOutsideLayers(cv, cv.rec_srh, count);
    // Radiative and Auger terms overwrite the layer points of their records (as
    // rdcbijdrage_radiative and rdcbijdrage_auger would write them); the total, the SRH terms with
    // the band-to-band terms added, follows over all points.
    // Without either mechanism in any layer (the usual case) both records are +0 everywhere once
    // cleared; as long as nothing since wrote them, they are neither cleared nor read again.
    const bool none = !recombination_loops::AnyNonZero(cv.mat.K_rad_x.data(), cv.mat.c_n_auger_x.data(),
                                                       cv.mat.c_p_auger_x.data(), count);
    if (none && cv.band_to_band_clear_points >= count) {
        recombination_loops::AddNoBandToBand(cv.rec_total, cv.rec_srh, count);
        return 1;
    }
    clearOutsideLayers(cv, cv.rec_rad, count);
    clearOutsideLayers(cv, cv.rec_auger, count);
    bandToBandAndTotals(cv, layers, count);
    cv.band_to_band_clear_points = none ? count : 0;
    return 1;
}
