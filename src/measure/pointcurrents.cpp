#include "measure/pointcurrents.h"

#include <span>

#include "model/physical_constants.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
#include "platform/analysis.h"
#include "model/calcrecords.h"
#include "solver/currents.h"

void AllocateSweepCurrents(SweepCurrents& s, int n) {
    const std::size_t size = n > 0 ? static_cast<std::size_t>(n) : 0;
    for (std::vector<double>* a :
         {&s.v_as, &s.v_cell, &s.i_as, &s.dcstroom, &s.ifrdcstroom, &s.recdcstroom,
          &s.left_contact_minority_current, &s.right_contact_minority_current, &s.recSRH, &s.recRadiative,
          &s.recAuger, &s.TotalRec, &s.TotalGen}) {
        a->assign(size, 0.0);
    }
}

void ReleaseSweepCurrents(SweepCurrents& s) { s = SweepCurrents{}; }

std::array<double, MAX_LAYERS> LayerCurrentFactors(const CalculationParameters& cp) {
    std::array<double, MAX_LAYERS> F{};
    for (int l = 0; l < cp.number_of_layers && l < MAX_LAYERS; ++l)
        F[l] = kElementaryCharge * cp.scales.density[l] * cp.scales.diffusion / cp.scales.length;
    return F;
}

void ComputePointCurrents(int k, const CalculationVariables& cv, const CurrentProfiles& currents,
                          const std::array<double, MAX_LAYERS>& F, SweepCurrents& s, bool formTotals) {
    const auto& j_n = currents.j_n;
    const auto& j_p = currents.j_p;
    const auto& j_tot = currents.j_tot;
    const Mesh& mesh = cv.mesh;
    const int N = mesh.n_points;
    const int layers = cv.cp != nullptr ? cv.cp->number_of_layers : mesh.n_layers;
    if (N < 2 || N > MAX_MESH_POINTS || layers < 1 || layers > MAX_LAYERS) return;

    // 1-3. Terminal current and voltage, with the working point's shunt and series resistance.
    static constexpr WorkPoint kNoResistances{};
    const WorkPoint& wp = cv.cp != nullptr ? cv.cp->settings.workPoint : kNoResistances;
    double median = 0.0;
    Median(std::span<const double>(j_tot.data(), static_cast<std::size_t>(N)), median);
    s.dcstroom[k] = median;
    if (wp.shuntOn == 1) s.dcstroom[k] += kAmperePerSquareMetreToMilliamperePerSquareCentimetre * wp.shuntConductance * s.v_cell[k];
    if (wp.seriesResistanceOn == 1) {
        // mA/cm2 x 10 = A/m2, times Ohm m2.
        s.v_as[k] = s.v_cell[k] + 10.0 * s.dcstroom[k] * wp.seriesResistance;
    } else {
        s.v_as[k] = s.v_cell[k];
    }

    // 4. Interfaces: net electron capture from both sides, each in its own layer's scale. The
    // entry accumulates on the sweep's initial zero.
    for (int i = 0; i + 1 < layers; ++i) {
        s.ifrdcstroom[k] += kElementaryCharge * cv.ifrec.Rn_left_tot[i] * cv.cp->scales.velocity * cv.cp->scales.density[i] +
                            kElementaryCharge * cv.ifrec.Rn_right_tot[i] * cv.cp->scales.velocity * cv.cp->scales.density[i + 1];
    }

    // 5-6. Minority carriers at the contacts: holes at an n-type contact, electrons at a p-type
    // one. The profiles count positive from left to right, so a flow into the left contact is
    // a negative hole current and a flow into the right contact a negative electron current.
    const int left = cv.cp != nullptr ? cv.cp->conduction_type_left_contact : 0;
    const int right = cv.cp != nullptr ? cv.cp->conduction_type_right_contact : 0;
    if (left == -1) {
        s.left_contact_minority_current[k] = -j_p[0];
    } else {
        s.left_contact_minority_current[k] = j_n[0];
    }
    if (right == 1) {
        s.right_contact_minority_current[k] = -j_n[N - 1];
    } else {
        s.right_contact_minority_current[k] = j_p[N - 1];
    }

    // 7. Bulk recombination by the box rule; each point of a double point takes half of its one
    // real neighbouring interval (the interval between the two is 0 wide).
    double all = 0.0, srh = 0.0, rad = 0.0, auger = 0.0;
    for (int l = 0; l < layers; ++l) {
        for (int j = mesh.first_point[l]; j <= mesh.last_point[l]; ++j) {
            double w = 0.0;
            if (j == 0) {
                w = 0.5 * mesh.h[0];
            } else if (j == N - 1) {
                w = 0.5 * mesh.h[N - 2];
            } else {
                w = 0.5 * (mesh.h[j] + mesh.h[j - 1]);
            }
            const double f = w * F[l];
            all += f * cv.rec_total.R[j];
            srh += f * cv.rec_srh.R[j];
            rad += f * cv.rec_rad.R[j];
            auger += f * cv.rec_auger.R[j];
        }
    }
    s.recdcstroom[k] = all;
    s.recSRH[k] = srh;
    s.recRadiative[k] = rad;
    s.recAuger[k] = auger;

    // 8. Totals (the I-V sweep forms them when it stores its curve).
    if (formTotals) {
        s.TotalRec[k] = kAmperePerSquareMetreToMilliamperePerSquareCentimetre * s.recdcstroom[k] + kAmperePerSquareMetreToMilliamperePerSquareCentimetre * s.ifrdcstroom[k] +
                        s.left_contact_minority_current[k] + s.right_contact_minority_current[k];
        s.TotalGen[k] = cv.gp != nullptr ? cv.gp->idealLightCurrent : 0.0;
    }
}
