/*
 * Converts layer profiles between units and between two descriptions of a defect level's density
 * over a layer. The profile in Nt holds total densities, while the older fields (spatialProfile,
 * Nleft, Nright, Lkar) hold peak densities, so crossing over multiplies or divides by the level's
 * peak-to-total ratio. Scaling a profile relies on par1Scales and par2Scales, which
 * SetProfileScaleParameters derives from the law; they must therefore be set after the law and
 * before any scaling.
 */
#include "physics/profile_conversions.h"

#include "model/defects.h"
#include "model/physical_constants.h"

namespace {

constexpr int LAW_LINEAR = 1;
constexpr int LAW_PARABOLIC = 2;
constexpr int LAW_EXPONENTIAL = 4;
constexpr int LAW_PARABOLIC2 = 9;
constexpr int LAW_LAST_FIXED = 12;

// An exponential density of the older description decays towards one side only: the other side's
// characteristic length is made this many times longer, so that it is flat across the layer.
constexpr double kFlatLengthRatio = 1000.0;

// Peak-to-total ratio of a level's distribution; a ratio that was never set counts as 1 so
// that the conversions never divide by zero.
double PeakToTotal(const BulkRecombinationParameters& level)
{
    const double k = level.energy.peakToTotal;
    // The comparison is also false for NaN, so that counts as 1 too.
    return k > 0.0 ? k : 1.0;
}

} // namespace

double QuantityFactor_m_To_cm(int quantity)
{
    switch (quantity) {
    case QUANTITY_NC:
    case QUANTITY_NV:
    case QUANTITY_ND:
    case QUANTITY_NA:
    case QUANTITY_NT:
        return kPerCubicMetreToPerCubicCentimetre;
    case QUANTITY_VTH_N:
    case QUANTITY_VTH_P:
        return kMetreToCentimetre;
    case QUANTITY_MU_N:
    case QUANTITY_MU_P:
        return kSquareMetreToSquareCentimetre;
    case QUANTITY_KRAD:
        return kCubicMetreToCubicCentimetre;
    case QUANTITY_CN_AUGER:
    case QUANTITY_CP_AUGER:
        return kSixthPowerMetreToCentimetre;
    // The absorption grading's values are the wavelengths of its edge, in nm in its grading file as on
    // its line and in the editors: they are taken as read, not as absorption coefficients per metre.
    default:
        return 1.0;
    }
}

// Works in place, so a second call on the same values scales them again: 1e22 per cubic metre
// becomes 1e16 per cubic centimetre once, then 1e10.
void Convert_m_To_cm_Units(const Profile& profile, double* values, int n)
{
    const double f = QuantityFactor_m_To_cm(profile.quantity);
    for (int i = 0; i < n; ++i) {
        values[i] *= f;
    }
}

void SetProfileScaleParameters(Profile& profile)
{
    // A law outside 0 to 12 has no fixed meaning for its parameters here, so the flags it came
    // with are kept.
    if (profile.law < 0 || profile.law > LAW_LAST_FIXED) {
        return;
    }
    // A flag of 1 marks a parameter that has the unit of the graded quantity. For the exponential
    // law par1 is such a value, but par2 is a length and must not follow a density's scaling.
    profile.par1Scales = (profile.law == LAW_PARABOLIC || profile.law == LAW_EXPONENTIAL) ? 1 : 0;
    profile.par2Scales = (profile.law == LAW_PARABOLIC || profile.law == LAW_PARABOLIC2) ? 1 : 0;
}

void ConvertTotalProfile_to_PeakProfile(Profile& p, double f)
{
    p.valueA *= f;
    p.valueB *= f;
    p.left *= f;
    p.right *= f;
    if (p.par1Scales == 1) {
        p.par1 *= f;
    }
    if (p.par2Scales == 1) {
        p.par2 *= f;
    }
}

// Inverse of ConvertTotalProfile_to_PeakProfile when given the same f and unchanged flags. The
// divisor is not checked, so f must not be zero.
void ConvertPeakProfile_to_TotalProfile(Profile& p, double f)
{
    p.valueA /= f;
    p.valueB /= f;
    p.left /= f;
    p.right /= f;
    if (p.par1Scales == 1) {
        p.par1 /= f;
    }
    if (p.par2Scales == 1) {
        p.par2 /= f;
    }
}

void CopyShortProfile(Profile& destination, Profile& source)
{
    destination.law = source.law;
    destination.gradedOn = source.gradedOn;
    // A gradedOn of 2 goes with law 0, and the source is reset as well, which is why it is not
    // const.
    if (destination.gradedOn == 2) {
        destination.law = 0;
        source.law = 0;
    }
}

void CopyEtype(EnergyType& destination, const EnergyType& source)
{
    destination.distribution = source.distribution;
    destination.Ekar = source.Ekar;
    destination.Ecor = source.Ecor;
    destination.Et = source.Et;
    destination.energyReference = source.energyReference;
    destination.peakToTotal = source.peakToTotal;
}

void CopyAbsorption(Absorption& destination, const Absorption& source)
{
    CopyProfile(destination.profile, source.profile, 1.0);
    destination.A_pureA = source.A_pureA;
    destination.B_pureA = source.B_pureA;
    destination.A_pureB = source.A_pureB;
    destination.B_pureB = source.B_pureB;
    destination.sourcePureA = source.sourcePureA;
    destination.sourcePureB = source.sourcePureB;
    // Cuts the name to at most MAX_PATH_LENGTH characters; an empty name stays empty.
    destination.filePureA = source.filePureA.substr(0, MAX_PATH_LENGTH);
    destination.filePureB = source.filePureB.substr(0, MAX_PATH_LENGTH);
}

void CopyNtProfile_to_VORNA27Data(BulkRecombinationParameters& level, double lkarToMicrometre)
{
    const double k = PeakToTotal(level);
    const Profile& nt = level.Nt;
    level.Lkar = 1.0;
    if (nt.gradedOn == 1) {
        if (nt.law == LAW_LINEAR) {
            level.spatialProfile = SPATIALDISTR_LINEAR;
        } else if (nt.law == LAW_EXPONENTIAL) {
            level.spatialProfile = SPATIALDISTR_EXPONENTIAL;
        } else {
            // The older description has no counterpart for the remaining laws: they collapse to
            // the left density, and their shape is lost.
            level.spatialProfile = SPATIALDISTR_HOMOGENEOUS;
        }
        level.Nleft = k * nt.left;
        level.Nright = k * nt.right;
        if (level.spatialProfile == SPATIALDISTR_HOMOGENEOUS) {
            level.Nright = level.Nleft;
        }
    } else {
        level.spatialProfile = SPATIALDISTR_HOMOGENEOUS;
        level.Nleft = k * nt.left;
        level.Nright = level.Nleft;
    }
    if (level.spatialProfile == SPATIALDISTR_EXPONENTIAL) {
        // The older form keeps one length, that of the decay away from the denser side: par3 if
        // the right is at least as dense, else par2. Equal densities take par3, matching the
        // choice in CopyVORNA27Data_to_NtProfile.
        const double lengthUm = level.Nright >= level.Nleft ? nt.par3 : nt.par2;
        level.Lkar = lengthUm / lkarToMicrometre;
    }
}

void CopyVORNA27Data_to_NtProfile(BulkRecombinationParameters& level, double lkarToMicrometre)
{
    const double k = PeakToTotal(level);
    Profile& nt = level.Nt;
    nt.gradedOn = 1;
    nt.left = level.Nleft / k;
    nt.right = level.Nright / k;
    nt.valueA = nt.left;
    nt.valueB = nt.right;
    nt.par1 = nt.left;
    nt.par2 = 1.0;
    nt.par3 = 1.0;
    const double lkarUm = level.Lkar * lkarToMicrometre;
    switch (level.spatialProfile) {
    case SPATIALDISTR_LINEAR:
        nt.law = LAW_LINEAR;
        break;
    case SPATIALDISTR_EXPONENTIAL:
        nt.law = LAW_EXPONENTIAL;
        // The lower density becomes par1 and the denser side gets the real length. With a ratio of
        // 1, Nleft 1e14, Nright 1e16 and a length of 0.1 micrometre, par1 is 1e14, par3 is 0.1 and
        // par2 is 100.
        if (level.Nright >= level.Nleft) {
            nt.par1 = nt.left;
            nt.par3 = lkarUm;
            nt.par2 = kFlatLengthRatio * lkarUm;
        } else {
            nt.par1 = nt.right;
            nt.par2 = lkarUm;
            nt.par3 = kFlatLengthRatio * lkarUm;
        }
        break;
    default:
        nt.law = 0;
        nt.gradedOn = 2;
        break;
    }
    // Has to come after the switch, because the flags follow from the law chosen there.
    SetProfileScaleParameters(nt);
}
