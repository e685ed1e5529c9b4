// Defect vocabularies and the small physics rules shared by the defect records: keyword
// reading, charge-state transitions, tunnelling masses, activation energies of metastable
// transitions and the profile conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/defects.h"
#include "model/keywords.h"
#include "physics/activation_energy.h"
#include "physics/profile_conversions.h"
#include "physics/tunnelmass.h"

namespace {

// A line with "doubleacceptor" also contains "acceptor", so more than one word of the row can
// match; keeping the last match gives the longer type its own index. Upper and lower case are
// equal, the level count in brackets is ignored, and a line without a known word gives -1.
TEST(DefectVocabulary, TypeKeywordsKeepTheLastMatchInRowOrder)
{
    struct Case {
        const char* line;
        int expected;
    };
    const Case cases[] = {
        {"type : doubleacceptor ( 2 level(s) )", DEFECTTYPE_DOUBLEACCEPTOR},
        {"type : doubledonor ( 2 level(s) )", DEFECTTYPE_DOUBLEDONOR},
        {"type : ACCEPTOR ( 1 level(s) )", DEFECTTYPE_ACCEPTOR},
        {"type : Donor", DEFECTTYPE_DONOR},
        {"type : neutral", DEFECTTYPE_NEUTRAL},
        {"type : amphoteric", DEFECTTYPE_AMPHOTERIC},
        {"type : custom multilevel ( 3 level(s) )", DEFECTTYPE_CUSTOM},
        {"type : unknown", -1},
    };
    // Goes from the key to its keyword line and then to the index of the word found in the text;
    // that index is the value of the matching constant.
    const auto word = [](KeywordKey key, const char* line) { return KeywordWordIndex(KeywordLineOf(key), line); };
    for (const Case& c : cases) {
        EXPECT_EQ(word(KeywordKey::DefectType, c.line), c.expected) << c.line;
    }
    EXPECT_EQ(word(KeywordKey::EnergyDistribution, "energy distribution : CB TAIL"), ENERGYDISTR_CBTAIL);
    EXPECT_EQ(word(KeywordKey::EnergyDistribution, "energy distribution : gauss"), ENERGYDISTR_GAUSS);
    EXPECT_EQ(word(KeywordKey::SpatialProfile, "profile : homogenous"), SPATIALDISTR_HOMOGENEOUS);
    EXPECT_EQ(word(KeywordKey::SpatialProfile, "profile : exponential"), SPATIALDISTR_EXPONENTIAL);
}

// The first character settles most cases. A leading 2 is shared by two types: "2-/3-" gives 1,
// while "2+/+" and even a bare "2" give 5. Unrecognised or empty text falls to 0, the same value
// as neutral.
TEST(DefectVocabulary, LevelTypeKeywordsByFirstCharacter)
{
    struct Case {
        const char* keyword;
        int expected;
    };
    const Case cases[] = {{"neutral", 0}, {"2-/3-", 1}, {"-/2-", 2}, {"0/-", 3}, {"+/0", 4},
                          {"2+/+", 5},    {"3+/2+", 6}, {"x", 0},    {"", 0},    {"2", 5}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReadDefLevTypeKeyword(c.keyword), c.expected) << c.keyword;
    }
    // Every display name reads back as its own level type.
    for (int t = 0; t < NDEFLEVTYPE; ++t) {
        EXPECT_EQ(ReadDefLevTypeKeyword(deflevTypeStringsSaveAndLoad[t]), t);
    }
}

TEST(DefectVocabulary, ColouredNamesCarryTheEscapeAndColour)
{
    // The string is the escape character, "fg", six hexadecimal colour digits and then the name.
    // Nothing separates colour and name: in the next line the colour is 000080 and the name starts
    // with the 2 of "2-/3-".
    EXPECT_EQ(std::string(defectTypeStringsColouring[DEFECTTYPE_ACCEPTOR]), "\033fg0000FFacceptor");
    EXPECT_EQ(std::string(deflevTypeStringsColouring[1]), "\033fg0000802-/3-");
    // The coloured form writes the charge as "-1" where the plain form below has only "-", so the
    // two tables are not interchangeable.
    EXPECT_EQ(std::string(chargeTypeStringsColouring[CHARGETYPE_MIN]), "\033fg0000FF-1");
    EXPECT_EQ(std::string(chargeTypeStrings[CHARGETYPE_MIN]), "-");
    EXPECT_EQ(std::string(spatialDistrTypeStrings[0]), "constant");
    // One profile has two spellings: "constant" for display and "homogenous" in saved files. The
    // file spelling has to stay as it is for saved text to be read back.
    EXPECT_EQ(std::string(spatialDistrTypeStringsSaveAndLoad[0]), "homogenous");
}

TEST(DefectVocabulary, TransitionNextToAChargeState)
{
    struct Case {
        int chargetype, side, expected;
    };
    // Side 1 gives the level with the number of the state itself, and the other sides give the
    // next one up: state 3 yields 3 for side 1 and 4 for side 0. Side 2 behaves as side 0, so
    // state 5 yields 6.
    const Case cases[] = {{3, 1, 3}, {3, 0, 4}, {0, 0, 1}, {6, 1, 6}, {1, 1, 1}, {5, 2, 6}};
    for (const Case& c : cases) {
        const int level = GetDefectLevelFromChargeType(c.chargetype, c.side);
        EXPECT_EQ(level, c.expected);
        // Level type k joins the states k - 1 and k: both must be valid charge states.
        EXPECT_GE(level - 1, MINCHARGETYPE);
        EXPECT_LT(level, NCHARGETYPE);
        EXPECT_TRUE(level - 1 == c.chargetype || level == c.chargetype);
    }
}

// Following the rule above, state 0 with side 1 would give level 0, which joins no two states, and
// state 7 with side 0 would give 8. Both must end the program with a message that contains
// "chargetype". The death test suffix makes GoogleTest run this suite before the others.
TEST(DefectVocabularyDeathTest, TransitionBeyondTheStatesIsAProgrammingError)
{
    EXPECT_DEATH(GetDefectLevelFromChargeType(0, 1), "chargetype");
    EXPECT_DEATH(GetDefectLevelFromChargeType(7, 0), "chargetype");
}

TEST(DefectVocabulary, TypesFixTheirLevels)
{
    std::array<int, 2> levels{-1, -1};
    EXPECT_EQ(LevelsOfDefectType(DEFECTTYPE_AMPHOTERIC, levels), 2);
    EXPECT_EQ(levels[0], DEFLEVTYPE_PLUS_0);
    EXPECT_EQ(levels[1], DEFLEVTYPE_0_MIN);
    EXPECT_EQ(LevelsOfDefectType(DEFECTTYPE_DOUBLEDONOR, levels), 2);
    EXPECT_EQ(levels[0], DEFLEVTYPE_2PLUS_PLUS);
    // The array still holds the double donor's levels, so it is marked again; only then do the
    // checks show that a custom type returns 0 and leaves the array alone.
    levels = {-1, -1};
    EXPECT_EQ(LevelsOfDefectType(DEFECTTYPE_CUSTOM, levels), 0);
    EXPECT_EQ(levels[0], -1);
}

TEST(TunnelMass, CombinationRules)
{
    struct Case {
        int mode;
        double expected;
    };
    // For masses 0.1 and 0.4 the modes give the smaller, the larger, the arithmetic mean 0.25, the
    // geometric mean sqrt(0.04) = 0.2 and the reduced mass 0.04 / 0.5 = 0.08. Modes outside 0 to 4
    // fall back to the smaller mass.
    const Case cases[] = {{0, 0.1}, {1, 0.4}, {2, 0.25}, {3, 0.2}, {4, 0.08}, {7, 0.1}, {-1, 0.1}};
    for (const Case& c : cases) {
        EXPECT_NEAR(ChooseTunnelMass(0.1, 0.4, c.mode), c.expected, 1e-15) << c.mode;
        // Every rule is symmetric in the two masses.
        EXPECT_NEAR(ChooseTunnelMass(0.4, 0.1, c.mode), c.expected, 1e-15) << c.mode;
    }
    // Modes 0 to 3 pick or average, so two equal masses give that mass back. The reduced mass of
    // mode 4 does not: 0.09 / 0.6 = 0.15, half of it.
    for (int mode = 0; mode <= 3; ++mode) {
        EXPECT_DOUBLE_EQ(ChooseTunnelMass(0.3, 0.3, mode), 0.3);
    }
    EXPECT_DOUBLE_EQ(ChooseTunnelMass(0.3, 0.3, 4), 0.15);
}

// Starts from an initialised record, so the fields that are not passed have defined values. The
// energies come in the order of the selector numbers used below, from 0 for the transition energy;
// selector 2 recomputes Eact_EE and selector 4 Eact_HE.
MetaStableDefectParameters Transition(int reference, double tr, double ec, double ee, double hc, double he)
{
    MetaStableDefectParameters t;
    InitialiseMetaStableDefectParameters(t, 0);
    t.TransitionEnergyReference = reference;
    t.Eact_TR = tr;
    t.Eact_EC = ec;
    t.Eact_EE = ee;
    t.Eact_HC = hc;
    t.Eact_HE = he;
    return t;
}

TEST(ActivationEnergy, KnownValues)
{
    MetaStableDefectParameters t = Transition(0, 0.3, 0.1, 0.0, 0.2, 0.0);
    // In process 0 the electron pair differs by twice the distance to the conduction band: 0.1 + 2
    // * (1.2 - 0.3) = 1.9. The hole pair differs by twice the height above the valence band: 0.2 +
    // 2 * 0.3 = 0.8.
    RecalculateActivationEnergy(t, 0, 2, 0, 1.2);
    EXPECT_NEAR(t.Eact_EE, 1.9, 1e-12);
    RecalculateActivationEnergy(t, 0, 4, 0, 1.2);
    EXPECT_NEAR(t.Eact_HE, 0.8, 1e-12);

    t = Transition(0, 0.3, 0.1, 0.0, 0.2, 0.0);
    // Process 1 uses the gap minus twice the transition energy: 0.1 + 1.2 - 2 * 0.3 = 0.7.
    RecalculateActivationEnergy(t, 1, 2, 0, 1.2);
    EXPECT_NEAR(t.Eact_EE, 0.7, 1e-12);
}

TEST(ActivationEnergy, EveryRecomputationKeepsThePairRelations)
{
    const double Eg = 1.2;
    struct Case {
        int reference;
        double tr;
        double etr;  // transition energy above E_V
    };
    // The third number puts each reference on one scale. Reference 0 counts from the valence band,
    // 2 down from the conduction band (1.2 - 0.3 = 0.9) and 1 from midgap (0.6 + 0.1 = 0.7).
    const Case cases[] = {{0, 0.3, 0.3}, {2, 0.3, 0.9}, {1, 0.1, 0.7}};
    for (const Case& c : cases) {
        for (int process : {0, 1}) {
            MetaStableDefectParameters t = Transition(c.reference, c.tr, 0.15, 0.0, 0.25, 0.0);
            // Both emission energies start at 0, which does not fit the capture energies. These
            // two calls make the record consistent, and the round trips below depend on that.
            RecalculateActivationEnergy(t, process, 2, 0, Eg);
            RecalculateActivationEnergy(t, process, 4, 0, Eg);
            // In process 1 the two differences are each other's opposite. At 0.9 above the valence
            // band the electron difference is 1.2 - 1.8 = -0.6, so an energy may become negative
            // and is not cut off at zero.
            const double ee_ec = process == 0 ? 2 * (Eg - c.etr) : Eg - 2 * c.etr;
            const double he_hc = process == 0 ? 2 * c.etr : 2 * c.etr - Eg;
            EXPECT_NEAR(t.Eact_EE - t.Eact_EC, ee_ec, 1e-12);
            EXPECT_NEAR(t.Eact_HE - t.Eact_HC, he_hc, 1e-12);

            // Recomputing any one energy from the consistent others gives it back.
            for (int selector = 0; selector <= 4; ++selector) {
                // Either pair fixes the transition energy, and in a consistent record both give
                // the same one, so the choice of pair must not change the outcome.
                for (int pair : {0, 1}) {
                    // Each recomputation works on a fresh copy, so rounding does not build up and
                    // one wrong result cannot spoil the next.
                    MetaStableDefectParameters r = t;
                    RecalculateActivationEnergy(r, process, selector, pair, Eg);
                    EXPECT_NEAR(r.Eact_TR, t.Eact_TR, 1e-12);
                    EXPECT_NEAR(r.Eact_EC, t.Eact_EC, 1e-12);
                    EXPECT_NEAR(r.Eact_EE, t.Eact_EE, 1e-12);
                    EXPECT_NEAR(r.Eact_HC, t.Eact_HC, 1e-12);
                    EXPECT_NEAR(r.Eact_HE, t.Eact_HE, 1e-12);
                }
            }
        }
    }
}

TEST(ActivationEnergy, OtherSelectorsChangeNothing)
{
    // The values just outside 0 to 4. The energies below do not satisfy the pair relations, so a
    // recomputation that did take place would show.
    for (int selector : {-1, 5}) {
        MetaStableDefectParameters t = Transition(0, 0.3, 0.1, 0.2, 0.3, 0.4);
        RecalculateActivationEnergy(t, 0, selector, 1, 1.2);
        EXPECT_DOUBLE_EQ(t.Eact_TR, 0.3);
        EXPECT_DOUBLE_EQ(t.Eact_EC, 0.1);
        EXPECT_DOUBLE_EQ(t.Eact_EE, 0.2);
        EXPECT_DOUBLE_EQ(t.Eact_HC, 0.3);
        EXPECT_DOUBLE_EQ(t.Eact_HE, 0.4);
    }
}

TEST(ProfileConversions, PerCentimetreUnitsByQuantity)
{
    Profile nd;
    nd.quantity = QUANTITY_ND;
    double values[] = {1e21, 1e22};
    // Converts in place. A density per cubic metre is multiplied by 1e-6, so 1e21 becomes 1e15;
    // the band gap further down has no length in its unit and keeps its value.
    Convert_m_To_cm_Units(nd, values, 2);
    EXPECT_DOUBLE_EQ(values[0], 1e15);
    EXPECT_DOUBLE_EQ(values[1], 1e16);
    Profile eg;
    eg.quantity = QUANTITY_EG;
    double gap[] = {1.1};
    Convert_m_To_cm_Units(eg, gap, 1);
    EXPECT_DOUBLE_EQ(gap[0], 1.1);
    // The absorption grading's file holds the edge's wavelengths in nm, its unit everywhere.
    EXPECT_DOUBLE_EQ(QuantityFactor_m_To_cm(QUANTITY_ABSORPTION), 1.0);
    // An Auger coefficient is in length to the sixth power per time, hence 100 to the sixth, 1e12.
    EXPECT_DOUBLE_EQ(QuantityFactor_m_To_cm(QUANTITY_CN_AUGER), 1e12);
}

TEST(ProfileConversions, ScaleFlagsFollowTheLaw)
{
    struct Case {
        int law, par1Scales, par2Scales;
    };
    // The 7 and 8 set beforehand are markers: where they come back, as for laws 13 and 20, the
    // flags were not touched. Law 12 does write its flags, both 0.
    const Case cases[] = {{0, 0, 0}, {2, 1, 1}, {4, 1, 0}, {9, 0, 1}, {12, 0, 0}, {13, 7, 8}, {20, 7, 8}};
    for (const Case& c : cases) {
        Profile p;
        p.law = c.law;
        p.par1Scales = 7;
        p.par2Scales = 8;
        SetProfileScaleParameters(p);
        EXPECT_EQ(p.par1Scales, c.par1Scales) << c.law;
        EXPECT_EQ(p.par2Scales, c.par2Scales) << c.law;
    }
}

TEST(ProfileConversions, TotalToPeakScalesTheValuesOfTheQuantity)
{
    // The values that carry the quantity are scaled by the factor; shape parameters stay; the way back
    // restores them.
    struct Case {
        int law;
        double par1, par2, par3, left;
        double peakPar1, peakPar2, peakPar3, peakLeft;
    } cases[] = {
        {2, 3.0, 4.0, 0.0, 1.0, 6.0, 8.0, 0.0, 2.0},        // parabolic: both ends and the left value
        {4, 1e20, 0.5, 0.7, 0.0, 2e20, 0.5, 0.7, 0.0},      // exponential: the density only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.law);
        Profile p;
        p.law = c.law;
        p.par1 = c.par1;
        p.par2 = c.par2;
        p.par3 = c.par3;
        p.left = c.left;
        // The flags have to follow the law before the conversion, since they tell which parameters
        // carry the quantity. For law 4 they are 1 and 0: the density doubles from 1e20 to 2e20
        // while par2 stays 0.5.
        SetProfileScaleParameters(p);
        ConvertTotalProfile_to_PeakProfile(p, 2.0);
        EXPECT_DOUBLE_EQ(p.par1, c.peakPar1);
        EXPECT_DOUBLE_EQ(p.par2, c.peakPar2);
        EXPECT_DOUBLE_EQ(p.par3, c.peakPar3);
        EXPECT_DOUBLE_EQ(p.left, c.peakLeft);
        ConvertPeakProfile_to_TotalProfile(p, 2.0);
        EXPECT_DOUBLE_EQ(p.par1, c.par1);
    }
}

TEST(ProfileConversions, ShortCopyOfAUniformProfileClearsTheLawOnBothSides)
{
    Profile source;
    source.law = 1;
    source.gradedOn = 2;
    Profile destination;
    // Copying also writes to its source: with gradedOn at 2 the profile is uniform, and the law is
    // set to 0 on both sides. A caller cannot count on the source staying as it was.
    CopyShortProfile(destination, source);
    EXPECT_EQ(destination.law, 0);
    EXPECT_EQ(source.law, 0);
    // The first copy cleared the source's law, so it is set again before showing that a graded
    // profile keeps it.
    source.law = 1;
    source.gradedOn = 1;
    CopyShortProfile(destination, source);
    EXPECT_EQ(destination.law, 1);
}

TEST(ProfileConversions, EnergyTypeAndAbsorptionCopies)
{
    // The initialiser is positional: the sixth value, 3.5, is peakToTotal and the last two are the
    // flags that the copy leaves out.
    EnergyType source{2, 0.1, 0.05, 0.7, 1, 3.5, 1, 1};
    EnergyType destination{};
    CopyEtype(destination, source);
    EXPECT_EQ(destination.distribution, 2);
    EXPECT_DOUBLE_EQ(destination.peakToTotal, 3.5);
    EXPECT_EQ(destination.useCorrelationEnergy, 0);  // fields after the first six stay
    EXPECT_EQ(destination.degeneracyFactorsOne, 0);

    Absorption a;
    a.profile.valueA = 900.0;
    a.A_pureB = 5.0;
    a.sourcePureA = 1;
    a.filePureA = "cigs.abs";
    Absorption b;
    CopyAbsorption(b, a);
    EXPECT_DOUBLE_EQ(b.profile.valueA, 900.0);
    EXPECT_DOUBLE_EQ(b.A_pureB, 5.0);
    EXPECT_EQ(b.sourcePureA, 1);
    EXPECT_EQ(b.filePureA, "cigs.abs");
}

TEST(ProfileConversions, LinearDensityRoundTripsThroughTheOlderForm)
{
    BulkRecombinationParameters level;
    InitialiseBulkRecombinationParameters(level, 0, 0);
    // A ratio of 1 makes peak and total densities equal, so the numbers pass through unchanged.
    level.energy.peakToTotal = 1.0;
    level.Nt.gradedOn = 1;
    level.Nt.law = 1;
    level.Nt.left = 1e20;
    level.Nt.right = 3e20;
    CopyNtProfile_to_VORNA27Data(level);
    EXPECT_EQ(level.spatialProfile, SPATIALDISTR_LINEAR);
    EXPECT_DOUBLE_EQ(level.Nleft, 1e20);
    EXPECT_DOUBLE_EQ(level.Nright, 3e20);
    // The linear form still gets a characteristic length, set to 1.
    EXPECT_DOUBLE_EQ(level.Lkar, 1.0);
    CopyVORNA27Data_to_NtProfile(level);
    EXPECT_EQ(level.Nt.law, 1);
    EXPECT_EQ(level.Nt.gradedOn, 1);
    EXPECT_DOUBLE_EQ(level.Nt.left, 1e20);
    EXPECT_DOUBLE_EQ(level.Nt.right, 3e20);
}

TEST(ProfileConversions, ExponentialOlderFormKeepsLengthsInOneUnit)
{
    // SI level: Lkar 0.1 um = 1e-7 m; the law's lengths are in um.
    BulkRecombinationParameters level;
    InitialiseBulkRecombinationParameters(level, 0, 0);
    level.energy.peakToTotal = 1.0;
    level.spatialProfile = SPATIALDISTR_EXPONENTIAL;
    level.Nleft = 1e20;
    level.Nright = 1e22;
    level.Lkar = 1e-7;
    // The older form's two densities become a start value and a ratio: par1 is 1e20 and par2 is
    // 1e22 / 1e20 = 100. The length goes from metres to micrometres, 1e-7 to 0.1.
    CopyVORNA27Data_to_NtProfile(level);
    EXPECT_EQ(level.Nt.law, 4);
    EXPECT_DOUBLE_EQ(level.Nt.par1, 1e20);
    EXPECT_NEAR(level.Nt.par3, 0.1, 1e-12);
    EXPECT_NEAR(level.Nt.par2, 100.0, 1e-9);
    EXPECT_EQ(level.Nt.par1Scales, 1);

    // Cleared so that the length found afterwards can only come from the law's par3, turned back
    // from 0.1 um into 1e-7 m.
    level.Lkar = 0.0;
    CopyNtProfile_to_VORNA27Data(level);
    EXPECT_EQ(level.spatialProfile, SPATIALDISTR_EXPONENTIAL);
    EXPECT_NEAR(level.Lkar, 1e-7, 1e-19);

    // A level in user units keeps Lkar in um.
    level.Lkar = 0.1;
    // The second argument is the factor from the level's length unit to micrometres. It is 1 here
    // because Lkar is already in um; without it the SI conversion would apply.
    CopyVORNA27Data_to_NtProfile(level, 1.0);
    EXPECT_NEAR(level.Nt.par3, 0.1, 1e-12);
}

TEST(ProfileConversions, OtherOlderFormsGiveAUniformProfile)
{
    BulkRecombinationParameters level;
    InitialiseBulkRecombinationParameters(level, 0, 0);
    level.energy.peakToTotal = 2.0;
    // No known spatial form has this number, so the profile becomes uniform, with law 0 and
    // gradedOn 2.
    level.spatialProfile = 7;
    level.Nleft = 4e20;
    level.Nright = 6e20;
    CopyVORNA27Data_to_NtProfile(level);
    EXPECT_EQ(level.Nt.law, 0);
    EXPECT_EQ(level.Nt.gradedOn, 2);
    // The older densities are peak values and are divided by peakToTotal: 4e20 / 2 = 2e20 and 6e20
    // / 2 = 3e20. The right value is kept although the profile is uniform.
    EXPECT_DOUBLE_EQ(level.Nt.left, 2e20);
    EXPECT_DOUBLE_EQ(level.Nt.right, 3e20);
}

} // namespace
