/*
 * Solves the linear relation between the transition energy, the gap and one electron or hole pair
 * of energies for the member the selector names, and writes the result back into the record.
 */
#include "physics/activation_energy.h"

void RecalculateActivationEnergy(MetaStableDefectParameters& t, int process, int selector, int pair, double Eg)
{
    if (selector < 0 || selector > 4) {
        return;
    }
    // Transition energy above E_V.
    double Etr;
    if (t.TransitionEnergyReference == 0) {
        Etr = t.Eact_TR;
    } else if (t.TransitionEnergyReference == 2) {
        Etr = Eg - t.Eact_TR;
    } else {
        Etr = Eg / 2.0 + t.Eact_TR;
    }
    const bool sameKind = process == 0;
    switch (selector) {
    case 0:
        if (pair == 1) {
            Etr = sameKind ? Eg + (t.Eact_EC - t.Eact_EE) / 2.0 : (t.Eact_EC + Eg - t.Eact_EE) / 2.0;
        } else {
            Etr = sameKind ? (t.Eact_HE - t.Eact_HC) / 2.0 : (t.Eact_HE + Eg - t.Eact_HC) / 2.0;
        }
        // Etr is a height above E_V, so the reference conversion made on entry is inverted here
        // and Eact_TR stays in its own reference.
        if (t.TransitionEnergyReference == 0) {
            t.Eact_TR = Etr;
        } else if (t.TransitionEnergyReference == 2) {
            t.Eact_TR = Eg - Etr;
        } else {
            t.Eact_TR = Etr - Eg / 2.0;
        }
        break;
    case 1:
        // With Eg 1.2, Etr 0.9 and Eact_EE 0.7 eV, the same-kind form gives 0.7 + 2 (0.9 - 1.2) =
        // 0.1 eV.
        t.Eact_EC = sameKind ? t.Eact_EE + 2.0 * (Etr - Eg) : t.Eact_EE - Eg + 2.0 * Etr;
        break;
    case 2:
        t.Eact_EE = sameKind ? t.Eact_EC - 2.0 * (Etr - Eg) : t.Eact_EC + Eg - 2.0 * Etr;
        break;
    case 3:
        t.Eact_HC = sameKind ? t.Eact_HE - 2.0 * Etr : t.Eact_HE + Eg - 2.0 * Etr;
        break;
    case 4:
        t.Eact_HE = sameKind ? t.Eact_HC + 2.0 * Etr : t.Eact_HC - Eg + 2.0 * Etr;
        break;
    default:
        break;
    }
}
