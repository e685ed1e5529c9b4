/*
 * Turns one solved bias point into entry k of a sweep's arrays. AllocateSweepCurrents sizes the
 * arrays for the whole sweep, the caller fills the voltage list v_cell, and ComputePointCurrents
 * then derives the terminal current and voltage of a point and takes its recombination parts from
 * RecombinationCurrentsOf.
 */
#include "measure/pointcurrents.h"

#include "model/physical_constants.h"
#include "model/workpoint.h"
#include "model/generation_record.h"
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

void ComputePointCurrents(int k, const CalculationVariables& cv, const CurrentProfiles& currents,
                          const std::array<double, MAX_LAYERS>& F, SweepCurrents& s, bool formTotals) {
    const Mesh& mesh = cv.mesh;
    const int N = mesh.n_points;
    const int layers = cv.cp != nullptr ? cv.cp->number_of_layers : mesh.n_layers;
    // A mesh or layer count out of range leaves entry k as it was, and the caller is not told.
    if (N < 2 || N > MAX_MESH_POINTS || layers < 1 || layers > MAX_LAYERS) return;

    // 1-3. Terminal current and voltage, with the working point's shunt and series resistance.
    static constexpr WorkPoint kNoResistances{};
    const WorkPoint& wp = cv.cp != nullptr ? cv.cp->settings.workPoint : kNoResistances;
    s.dcstroom[k] = currents.current;
    // The shunt is driven by the cell voltage, and its current joins dcstroom before the series
    // drop is taken, so the drop includes it. At 20 mA/cm2 and 1e-4 Ohm m2 the drop is 10 x 20 x
    // 1e-4 = 0.02 V.
    if (wp.shuntOn == 1) s.dcstroom[k] += kAmperePerSquareMetreToMilliamperePerSquareCentimetre * wp.shuntConductance * s.v_cell[k];
    if (wp.seriesResistanceOn == 1) {
        // mA/cm2 x 10 = A/m2, times Ohm m2.
        s.v_as[k] = s.v_cell[k] + 10.0 * s.dcstroom[k] * wp.seriesResistance;
    } else {
        s.v_as[k] = s.v_cell[k];
    }

    // 4-7. Interfaces, the minority carriers at the contacts and the bulk, as the solution check
    // weighs them.
    const RecombinationCurrents rec = RecombinationCurrentsOf(cv, currents, F);
    // Added rather than assigned, so it relies on the zeros from AllocateSweepCurrents; computing
    // the same k twice would count the interfaces twice.
    s.ifrdcstroom[k] += rec.interfaces;
    s.left_contact_minority_current[k] = rec.leftMinority;
    s.right_contact_minority_current[k] = rec.rightMinority;
    s.recdcstroom[k] = rec.bulk;
    s.recSRH[k] = rec.srh;
    s.recRadiative[k] = rec.radiative;
    s.recAuger[k] = rec.auger;

    // 8. Totals (the I-V sweep forms them when it stores its curve).
    if (formTotals) {
        s.TotalRec[k] = TotalRecombination(s.recdcstroom[k], s.ifrdcstroom[k], s.left_contact_minority_current[k],
                                           s.right_contact_minority_current[k]);
        s.TotalGen[k] = cv.gp != nullptr ? cv.gp->idealLightCurrent : 0.0;
    }
}
