#include "physics/recombination_bulk.h"

#include <algorithm>

#include "model/defects.h"
#include "physics/recombination_point.h"

namespace {

int layerCount(const CalculationVariables& cv) {
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

CarrierPoint carriersAt(const CalculationVariables& cv, int i) {
    CarrierPoint c;
    c.Fn = cv.cp->n_coef_x[i];
    c.Fp = cv.cp->p_coef_x[i];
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

double valueAt(const std::vector<double>& a, int j) {
    return j >= 0 && j < static_cast<int>(a.size()) ? a[j] : 0.0;
}

// Scratch records of the distribution and total routines (one thread; not re-entrant).
RecDCTerms& scratch(int which) {
    static RecDCTerms records[3];
    return records[which];
}

using PointField = RecDCTerms::PointArray RecDCTerms::*;
constexpr PointField kAllBulk[] = {&RecDCTerms::Q,   &RecDCTerms::Q_psi, &RecDCTerms::Q_u,
                                   &RecDCTerms::Q_v, &RecDCTerms::R,     &RecDCTerms::R_psi,
                                   &RecDCTerms::R_u, &RecDCTerms::R_v};

void clearRange(RecDCTerms& t, int first, int last) {
    for (PointField f : kAllBulk) std::fill((t.*f).begin() + first, (t.*f).begin() + last + 1, 0.0);
}

void copyRange(const RecDCTerms& from, RecDCTerms& to, int first, int last) {
    for (PointField f : kAllBulk)
        std::copy((from.*f).begin() + first, (from.*f).begin() + last + 1, (to.*f).begin() + first);
}

}  // namespace

int UpperChargeOfLevelType(int aard, bool& charged) {
    charged = aard >= DEFLEVTYPE_2MIN_3MIN && aard <= DEFLEVTYPE_3PLUS_2PLUS;
    return charged ? aard - DEFLEVTYPE_0_MIN : 0;  // "0/-" has upper charge 0
}

int rdcbijdrage_radiative(const CalculationVariables& cv, RecDCTerms& terms) {
    return overLayers(cv, terms, [&](int i, const CarrierPoint& c) {
        return RadiativePoint(cv.cp->K_rad_x[i], c);
    });
}

int rdcbijdrage_auger(const CalculationVariables& cv, RecDCTerms& terms) {
    return overLayers(cv, terms, [&](int i, const CarrierPoint& c) {
        return AugerPoint(cv.cp->c_n_auger_x[i], cv.cp->c_p_auger_x[i], c);
    });
}

int rdcbijdrage_een_niveau_multilevel(CalculationVariables& cv, int layer, int defect,
                                      int energyIndex, RecDCTerms& terms) {
    if (!cv.cp || layer < 0 || layer >= MAX_LAYERS || defect < 0 || defect >= MAX_BULK_DEFECTS)
        return 1;
    auto& levelsData = cv.rdata[layer][defect];
    if (energyIndex < 0 || energyIndex >= static_cast<int>(levelsData[0].size())) return 1;
    const RecData& head = levelsData[0][energyIndex];
    const int N = std::clamp(head.n_levels, 1, MAX_DEFECT_LEVELS);
    RecData* level[MAX_DEFECT_LEVELS] = {};
    for (int k = 0; k < N; ++k) {
        if (energyIndex >= static_cast<int>(levelsData[k].size())) return 1;  // not built
        level[k] = &levelsData[k][energyIndex];
    }
    bool charged = false;
    const int q0 = UpperChargeOfLevelType(head.aard, charged);

    int first, last;
    if (!layerRange(cv, layer, first, last)) return 1;
    const int points = cv.mesh.last_point[layer] - cv.mesh.first_point[layer] + 1;
    for (int k = 0; k < N; ++k) {  // occupations over the layer, sized once per call
        if (static_cast<int>(level[k]->f_t.size()) < points) level[k]->f_t.resize(points, 0.5);
        if (static_cast<int>(level[k]->een_min_f_t.size()) < points)
            level[k]->een_min_f_t.resize(points, 0.5);
    }

    LevelRates rates[MAX_DEFECT_LEVELS];
    const int i0 = cv.mesh.first_point[layer];
    for (int i = first; i <= last; ++i) {
        const int j = i - i0;
        for (int k = 0; k < N; ++k) {
            const RecData& r = *level[k];
            rates[k] = LevelRates{r.c_n[i], r.c_p[i], r.e_n[i], r.e_p[i], valueAt(r.g_n_max, j),
                                  valueAt(r.g_p_max, j)};
        }
        const MultilevelPointResult res =
            MultilevelPoint(N, rates, head.Nt[i], charged, q0, carriersAt(cv, i));
        if (res.active)
            for (int k = 0; k < N; ++k) {
                level[k]->f_t[j] = res.occupation[k + 1];
                level[k]->een_min_f_t[j] = res.occupation[k];
            }
        store(terms, i, res.terms);
    }
    return 1;
}

int rdcbijdrage_distributie_multilevel(CalculationVariables& cv, int layer, int defect,
                                       const EnergyGrid& grid, int distributed, RecDCTerms& terms) {
    const int count = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    if (!cv.cp || layer < 0 || layer >= MAX_LAYERS || defect < 0 || defect >= MAX_BULK_DEFECTS)
        return 1;
    if (!distributed) {
        const int r = rdcbijdrage_een_niveau_multilevel(cv, layer, defect, 0, terms);
        return r < 0 ? -1 : 1;
    }
    // Only energy points that have recombination data take part.
    const int built = static_cast<int>(cv.rdata[layer][defect][0].size());
    const int energies = std::clamp(std::min(cv.cp->defectdiscretisations, built), 0, MAX_ENERGY_POINTS);
    if (energies < 1) return 1;
    // A level writes only the points of its own layer, so the integral is taken there alone:
    // two scratch records hold the terms of the two ends of an energy interval.
    int first, last;
    if (!layerRange(cv, layer, first, last)) return 1;
    last = std::min(last, count - 1);
    RecDCTerms* previous = &scratch(0);
    RecDCTerms* current = &scratch(1);
    clearRange(*previous, first, last);
    if (rdcbijdrage_een_niveau_multilevel(cv, layer, defect, 0, *previous) < 0) return -1;
    // Trapezoidal rule over the energy points: every interval adds half its spacing times the
    // terms at its two ends.
    for (int m = 1; m < energies; ++m) {
        // A level that is not built leaves its record as it was: the value of the last point.
        copyRange(*previous, *current, first, last);
        if (rdcbijdrage_een_niveau_multilevel(cv, layer, defect, m, *current) < 0) return -(m + 1);
        const double half = grid.dE[m - 1] / 2.0;
        for (PointField f : kAllBulk) {
            const double* a = (previous->*f).data();
            const double* b = (current->*f).data();
            double* t = (terms.*f).data();
            for (int i = first; i <= last; ++i) t[i] = t[i] + half * (a[i] + b[i]);
        }
        std::swap(previous, current);
    }
    return 1;
}

int totale_rdcbijdrage_multilevel(CalculationVariables& cv) {
    if (!cv.cp) return 1;
    const int count = std::min(cv.mesh.n_points, MAX_MESH_POINTS);
    rec_dc_initialisatie(cv.rec_total, count);
    RecDCTerms& defectTerms = scratch(2);
    const int layers = layerCount(cv);
    for (int l = 0; l < layers; ++l) {
        const int defects = std::clamp(cv.cp->srhteller[l], 0, MAX_BULK_DEFECTS);
        // A defect has terms only in the points of its own layer: its record is cleared and
        // added there alone (the rest of the total would only gain zeros).
        int first, last;
        if (!layerRange(cv, l, first, last)) continue;
        last = std::min(last, count - 1);
        for (int d = 0; d < defects; ++d) {
            clearRange(defectTerms, first, last);
            const int distributed =
                cv.cp->srh[l][d][0].energy.distribution != ENERGYDISTR_SINGLE ? 1 : 0;
            const int r = rdcbijdrage_distributie_multilevel(cv, l, d, cv.cp->srh_energy_axis[l][d][0],
                                                             distributed, defectTerms);
            if (r < 0) return r;
            for (PointField f : kAllBulk) {
                const double* a = (defectTerms.*f).data();
                double* t = (cv.rec_total.*f).data();
                for (int i = first; i <= last; ++i) t[i] = a[i] + t[i];
            }
        }
    }
    rec_dc_initialisatie(cv.rec_srh, count);
    rec_dc_initialisatie(cv.rec_rad, count);
    rec_dc_initialisatie(cv.rec_auger, count);
    tel_dc_termen_op(cv.rec_srh, cv.rec_total, cv.rec_srh, count);
    rdcbijdrage_radiative(cv, cv.rec_rad);
    rdcbijdrage_auger(cv, cv.rec_auger);
    tel_dc_termen_op(cv.rec_rad, cv.rec_total, cv.rec_total, count);
    tel_dc_termen_op(cv.rec_auger, cv.rec_total, cv.rec_total, count);
    return 1;
}
