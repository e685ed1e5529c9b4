// Vocabularies of defects: what kind a defect is, how its density is spread over energy and
// position, which charge transition a level stands for and which charge state a defect is in.
// Each has constant name tables indexed by its value (display names, file keywords and names
// coloured with the platform's text-colour escape) and the reading rules of its keywords.
#pragma once

#include <array>
#include <string>
#include <string_view>

// DefectType
enum DefectType : int {
    DEFECTTYPE_NEUTRAL = 0,
    DEFECTTYPE_ACCEPTOR = 1,
    DEFECTTYPE_DONOR = 2,
    DEFECTTYPE_DOUBLEACCEPTOR = 3,
    DEFECTTYPE_DOUBLEDONOR = 4,
    DEFECTTYPE_AMPHOTERIC = 5,
    DEFECTTYPE_CUSTOM = 6,
};
inline constexpr int NDEFECTTYPE = 7;

// EnergyDistrType
enum EnergyDistrType : int {
    ENERGYDISTR_SINGLE = 0,
    ENERGYDISTR_UNIFORM = 1,
    ENERGYDISTR_GAUSS = 2,
    ENERGYDISTR_CBTAIL = 3,
    ENERGYDISTR_VBTAIL = 4,
};
inline constexpr int NENERGYDISTRTYPE = 5;

// SpatialDistrType (the older description of a density over a layer)
enum SpatialDistrType : int {
    SPATIALDISTR_HOMOGENEOUS = 0,
    SPATIALDISTR_LINEAR = 1,
    SPATIALDISTR_EXPONENTIAL = 2,
};
inline constexpr int NSPATIALDISTRTYPE = 3;

// DefLevType: level type k (1..6) joins the charge states k-1 (more negative) and k.
enum DefLevType : int {
    DEFLEVTYPE_NEUTRAL = 0,
    DEFLEVTYPE_2MIN_3MIN = 1,
    DEFLEVTYPE_MIN_2MIN = 2,
    DEFLEVTYPE_0_MIN = 3,
    DEFLEVTYPE_PLUS_0 = 4,
    DEFLEVTYPE_2PLUS_PLUS = 5,
    DEFLEVTYPE_3PLUS_2PLUS = 6,
};
inline constexpr int NDEFLEVTYPE = 7;

// ChargeType: the charge of state i is i - 3.
enum ChargeType : int {
    CHARGETYPE_3MIN = 0,
    CHARGETYPE_2MIN = 1,
    CHARGETYPE_MIN = 2,
    CHARGETYPE_0 = 3,
    CHARGETYPE_PLUS = 4,
    CHARGETYPE_2PLUS = 5,
    CHARGETYPE_3PLUS = 6,
};
inline constexpr int MINCHARGETYPE = 0;
inline constexpr int NCHARGETYPE = 7;

extern const std::array<const char*, NDEFECTTYPE> defectTypeStrings;
extern const std::array<const char*, NDEFECTTYPE> defectTypeStringsSaveAndLoad;
extern const std::array<const char*, NDEFECTTYPE> defectTypeStringsColouring;

extern const std::array<const char*, NENERGYDISTRTYPE> energyDistrTypeStrings;
extern const std::array<const char*, NENERGYDISTRTYPE> energyDistrTypeStringsSaveAndLoad;

extern const std::array<const char*, NSPATIALDISTRTYPE> spatialDistrTypeStrings;
extern const std::array<const char*, NSPATIALDISTRTYPE> spatialDistrTypeStringsSaveAndLoad;

extern const std::array<const char*, NDEFLEVTYPE> deflevTypeStrings;
extern const std::array<const char*, NDEFLEVTYPE> deflevTypeStringsSaveAndLoad;
extern const std::array<const char*, NDEFLEVTYPE> deflevTypeStringsColouring;

extern const std::array<const char*, NCHARGETYPE> chargeTypeStrings;
extern const std::array<const char*, NCHARGETYPE> chargeTypeStringsColouring;

// The level type of the transition next to charge state chargetype: side 1 the transition
// by which the state takes up an electron (level type chargetype), any other side the one by
// which it gives one up (level type chargetype + 1). Asserts that the more negative state of
// that transition is a valid state.
int GetDefectLevelFromChargeType(int chargetype, int side);

// The words of a defect's type, energy distribution and spatial profile are read by their rows of
// the keyword table (model/keywords.h). A level type keyword is recognised by its first character
// (leading blanks skipped).
int ReadDefLevTypeKeyword(std::string_view keyword);

// The level count and the level types of the first levels that a defect type fixes. For the
// custom type nothing is fixed: returns 0 and leaves `levels` untouched.
int LevelsOfDefectType(int defectType, std::array<int, 2>& levels);
