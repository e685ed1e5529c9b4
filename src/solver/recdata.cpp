// VORNA - one-dimensional thin-film device simulator
// Recombination data structures of a CalculationVariables record. Everything that does not
// depend on the carrier densities is precomputed here per energy point and mesh point by the
// fillers of the recombination models; the iterations only combine it with psi, u and v.
#include "solver/recdata.h"

#include <algorithm>
#include <vector>

#include "physics/energygrid.h"
#include "solver/calcvars.h"


namespace {

int layers_in_use(const CalculationVariables& cv)
{
    return cv.cp ? std::clamp(cv.cp->number_of_layers, 0, MAX_LAYERS) : 0;
}

// Energy points of a level: one for a single energy, else the discretisation count (1..100).
int energy_points(const CalculationParameters& cp, const EnergyType& energy)
{
    if (energy.distribution == 0) return 1;
    return std::clamp(cp.defectdiscretisations, 1, MAX_ENERGY_POINTS);
}


// A transition record made as new; its filler sizes its arrays to the mesh.
void reset_meta_record(MetaRecData& mr)
{
    mr = MetaRecData{};
}

}  // namespace

void PointRecordsAtSettings(CalculationVariables& cv)
{
    if (!cv.cp) return;
    CalculationParameters& cp = *cv.cp;
    for (int l = 0; l < MAX_LAYERS; ++l)
        for (int d = 0; d < MAX_BULK_DEFECTS; ++d)
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k)
                for (RecData& rd : cv.rdata[l][d][k]) {
                    rd.optcapt_n = &cp.srh[l][d][k].optCaptElectrons;
                    rd.optcapt_p = &cp.srh[l][d][k].optCaptHoles;
                }
}

void CreateRecdataStructures(CalculationVariables& cv, const PerLevel<std::vector<RecData>>* src)
{
    // A record never set up (no parameters yet, as a fresh copy target) has nothing to build.
    if (!cv.cp) return;
    CalculationParameters& cp = *cv.cp;
    for (int l = 0; l < layers_in_use(cv); ++l) {
        const int f = cv.mesh.first_point[l];
        const int points = std::max(cv.mesh.last_point[l] - f + 1, 0);
        const int defects = std::clamp(cp.srhteller[l], 0, MAX_BULK_DEFECTS);
        for (int d = 0; d < defects; ++d) {
            const int levels = std::clamp(cp.srh[l][d][0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
            // One count per defect, taken from level 0: a defect whose levels mixed single and
            // distributed energies would otherwise index past the shorter arrays.
            const int ne = energy_points(cp, cp.srh[l][d][0].energy);
            cv.n_energies[l][d] = ne;
            for (int k = 0; k < levels; ++k) {
                BulkRecombinationParameters& level = cp.srh[l][d][k];
                cp.srh_energy_axis[l][d][k] =
                    bereken_energie_as(level.energy, ne, cp.widthtail, cp.widthgauss);
                std::vector<RecData>& records = cv.rdata[l][d][k];
                records.assign(ne, RecData{});
                for (int e = 0; e < ne; ++e) {
                    RecData& rd = records[e];
                    r_input_energie(cv, cp.srh_energy_axis[l][d][k].E[e], level, rd);
                    rd.f_t.resize(points, 0.5);
                    rd.een_min_f_t.resize(points, 0.5);
                    rd.g_n_max.resize(points, 0.0);
                    rd.g_p_max.resize(points, 0.0);
                    if (src == nullptr) continue;
                    const std::vector<RecData>& from = (*src)[l][d][k];
                    if (e >= int(from.size())) continue;
                    const RecData& s = from[e];
                    const auto take = [points](std::vector<double>& to, const std::vector<double>& v) {
                        std::copy_n(v.begin(), std::min<int>(points, int(v.size())), to.begin());
                    };
                    take(rd.f_t, s.f_t);
                    take(rd.een_min_f_t, s.een_min_f_t);
                    take(rd.g_n_max, s.g_n_max);
                    take(rd.g_p_max, s.g_p_max);
                }
            }
        }
    }
}

void CreateIFRecdataStructures(
    CalculationVariables& cv,
    const std::array<std::array<std::vector<IFRecData>, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES>* src)
{
    // A record never set up (no parameters yet, as a fresh copy target) has nothing to build.
    if (!cv.cp) return;
    CalculationParameters& cp = *cv.cp;
    for (int i = 0; i + 1 < layers_in_use(cv); ++i) {
        const int defects = std::clamp(cp.number_of_ifr[i], 0, MAX_INTERFACE_DEFECTS);
        for (int d = 0; d < defects; ++d) {
            InterfaceRecombinationParameters& defect = cp.ifr[i][d];
            const int ne = energy_points(cp, defect.energy);
            cv.n_if_energies[i][d] = ne;
            cp.ifr_energy_axis[i][d] = bereken_energie_as(defect.energy, ne, cp.widthtail, cp.widthgauss);
            std::vector<IFRecData>& records = cv.ifrdata[i][d];
            records.assign(ne, IFRecData{});
            for (int e = 0; e < ne; ++e) {
                ifr_input_energie(cv, cp.ifr_energy_axis[i][d].E[e], defect, records[e]);
                records[e].f_t = 0.5;
                records[e].een_min_f_t = 0.5;
                if (src != nullptr && e < int((*src)[i][d].size())) {
                    records[e].f_t = (*src)[i][d][e].f_t;
                    records[e].een_min_f_t = (*src)[i][d][e].een_min_f_t;
                }
            }
        }
    }
}

void CreateMetaRecDataStructure(CalculationVariables& cv,
                                const std::array<std::array<MetaRecData, MAX_METASTABLE>, MAX_LAYERS>* src)
{
    // A record never set up (no parameters yet, as a fresh copy target) has nothing to build.
    if (!cv.cp) return;
    CalculationParameters& cp = *cv.cp;
    for (int l = 0; l < layers_in_use(cv); ++l) {
        const int points = std::max(cv.mesh.last_point[l] - cv.mesh.first_point[l] + 1, 0);
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            MetaRecData& mr = cv.mrdata[l][t];
            reset_meta_record(mr);
            cv.mrdata_built[l][t] = true;
            mr_input_energie(cv, cp.metastable[l][t], mr, l);
            const double acc = cp.metastable[l][t].initialacceptorconfiguration;
            mr.fraction_acceptor.assign(points, acc);
            mr.fraction_donor.assign(points, 1.0 - acc);
            if (src == nullptr) continue;
            const MetaRecData& s = (*src)[l][t];
            std::copy_n(s.fraction_acceptor.begin(), std::min<int>(points, int(s.fraction_acceptor.size())),
                        mr.fraction_acceptor.begin());
            std::copy_n(s.fraction_donor.begin(), std::min<int>(points, int(s.fraction_donor.size())),
                        mr.fraction_donor.begin());
        }
    }
}

void FreeRecdataStructures(CalculationVariables& cv)
{
    for (int l = 0; l < MAX_LAYERS; ++l) {
        for (int d = 0; d < MAX_BULK_DEFECTS; ++d) {
            for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) {
                std::vector<RecData>().swap(cv.rdata[l][d][k]);
            }
            cv.n_energies[l][d] = 0;
        }
    }
}

void FreeIFRecdataStructures(CalculationVariables& cv)
{
    for (int i = 0; i < MAX_INTERFACES; ++i) {
        for (int d = 0; d < MAX_INTERFACE_DEFECTS; ++d) {
            std::vector<IFRecData>().swap(cv.ifrdata[i][d]);
            cv.n_if_energies[i][d] = 0;
        }
    }
}

void FreeMetaRecDataStructure(CalculationVariables& cv)
{
    // All layers, not only those in use: a device that lost layers leaves nothing behind.
    for (int l = 0; l < MAX_LAYERS; ++l) {
        for (int t = 0; t < MAX_METASTABLE; ++t) {
            if (!cv.mrdata_built[l][t]) continue;
            reset_meta_record(cv.mrdata[l][t]);
            cv.mrdata_built[l][t] = false;
        }
    }
}
