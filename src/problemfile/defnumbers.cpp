/*
 * Converts the density of a bulk defect between a graded profile of total density and the older
 * pair of peak densities at the two edges. Both directions scale by peakToTotal, so
 * SetPeakToTotalRatio must run on the level first. The older form knows three shapes only: laws 1
 * and 4 pass through it, and the other laws become homogeneous.
 */
#include "problemfile/defnumbers.h"

#include <cmath>

#include "model/defects.h"
#include "model/physical_constants.h"

void SetPeakToTotalRatio(EnergyType& energy) {
    const double ekar = energy.Ekar;
    const bool usable = std::isfinite(ekar) && ekar > 0.0;
    switch (energy.distribution) {
    case ENERGYDISTR_SINGLE: energy.peakToTotal = 1.0; break;
    case ENERGYDISTR_UNIFORM:
    case ENERGYDISTR_CBTAIL:
    // With Ekar 0.1 the ratio is 10, so a total density of 1e20 stands as a peak density of 1e21.
    case ENERGYDISTR_VBTAIL: energy.peakToTotal = usable ? 1.0 / ekar : 1.0; break;
    case ENERGYDISTR_GAUSS: energy.peakToTotal = usable ? 1.0 / (std::sqrt(kPi) * ekar) : 1.0; break;
    default: break;
    }
}

void SetProfileScaleFlags(Profile& p) {
    if (p.law < 0 || p.law > 12) return;
    p.par1Scales = (p.law == 2 || p.law == 4) ? 1 : 0;
    p.par2Scales = (p.law == 2 || p.law == 9) ? 1 : 0;
}

void DefectDensityToOlderFields(BulkRecombinationParameters& level) {
    const double r = level.energy.peakToTotal;
    const Profile& nt = level.Nt;
    level.Lkar = 1.0;
    if (nt.gradedOn == 1) {
        level.spatialProfile = nt.law == 1 ? SPATIALDISTR_LINEAR
                               : nt.law == 4 ? SPATIALDISTR_EXPONENTIAL
                                             : SPATIALDISTR_HOMOGENEOUS;
        level.Nleft = r * nt.left;
        level.Nright = r * nt.right;
        // The left edge stands for the whole layer here, so the right end value of a law without
        // an older shape is not carried over.
        if (level.spatialProfile == SPATIALDISTR_HOMOGENEOUS) level.Nright = level.Nleft;
    } else {
        level.spatialProfile = SPATIALDISTR_HOMOGENEOUS;
        level.Nleft = r * nt.left;
        level.Nright = level.Nleft;
    }
    if (level.spatialProfile == SPATIALDISTR_EXPONENTIAL)
        level.Lkar = level.Nright >= level.Nleft ? nt.par3 : nt.par2;
}

void OlderFieldsToDefectDensity(BulkRecombinationParameters& level) {
    // A ratio of 0 cannot come from SetPeakToTotalRatio; guard anyway so a density never
    // becomes infinite.
    const double r = level.energy.peakToTotal != 0.0 ? level.energy.peakToTotal : 1.0;
    Profile& nt = level.Nt;
    nt.gradedOn = 1;
    nt.left = level.Nleft / r;
    nt.right = level.Nright / r;
    nt.valueA = nt.left;
    nt.valueB = nt.right;
    nt.par1 = nt.left;
    nt.par2 = 1.0;
    nt.par3 = 1.0;
    switch (level.spatialProfile) {
    case SPATIALDISTR_LINEAR: nt.law = 1; break;
    case SPATIALDISTR_EXPONENTIAL:
        nt.law = 4;
        if (level.Nright >= level.Nleft) {
            // The older form has one length. It goes into the parameter that
            // DefectDensityToOlderFields reads back for the same order of edges; the other becomes
            // 1000 times longer. Lkar 2e-7 gives par3 2e-7 and par2 2e-4.
            nt.par1 = level.Nleft;
            nt.par3 = level.Lkar;
            nt.par2 = 1000.0 * level.Lkar;
        } else {
            nt.par1 = level.Nright;
            nt.par2 = level.Lkar;
            nt.par3 = 1000.0 * level.Lkar;
        }
        break;
    default:
        nt.law = 0;
        nt.gradedOn = 2;
        break;
    }
    SetProfileScaleFlags(nt);
}
