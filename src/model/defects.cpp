/*
 * Defines the constant name tables of the defect vocabularies and the three rules that lead to
 * level types: from a charge state, from a keyword and from a defect type. A table has no keys of
 * its own: an enum value from the header is the row number, so a name's position carries its
 * meaning. Most file keyword tables are copies of the display tables, so changing a display name
 * there changes the file keyword too.
 */
#include "model/defects.h"

#include "platform/numbertext.h"

#include <cassert>
#include <cctype>

// A coloured name is the platform's text-colour escape (ESC, "fg", RRGGBB) and the text.
#define VORNA_COLOURED(rgb, text) "\033fg" rgb text

// Rows follow DefectType. A name too many does not compile, but a missing one does and leaves a
// null pointer in the last row.
const std::array<const char*, NDEFECTTYPE> defectTypeStrings = {
    "neutral", "acceptor", "donor", "doubleacceptor", "doubledonor", "amphoteric", "custom multilevel"};
// Row order matters to the readers: "doubleacceptor" follows "acceptor", "doubledonor" "donor".
const std::array<const char*, NDEFECTTYPE> defectTypeStringsSaveAndLoad = defectTypeStrings;
const std::array<const char*, NDEFECTTYPE> defectTypeStringsColouring = {
    VORNA_COLOURED("00FF00", "neutral"),        VORNA_COLOURED("0000FF", "acceptor"),
    VORNA_COLOURED("FF0000", "donor"),          VORNA_COLOURED("00FFFF", "doubleacceptor"),
    VORNA_COLOURED("FF00FF", "doubledonor"),    VORNA_COLOURED("808000", "amphoteric"),
    VORNA_COLOURED("C0C0C0", "custom multilevel")};

const std::array<const char*, NENERGYDISTRTYPE> energyDistrTypeStrings = {"single", "uniform", "gauss",
                                                                          "CB tail", "VB tail"};
// Copied during initialisation, which runs from top to bottom within a source file, so the display
// table must stay above its copy.
const std::array<const char*, NENERGYDISTRTYPE> energyDistrTypeStringsSaveAndLoad = energyDistrTypeStrings;

const std::array<const char*, NSPATIALDISTRTYPE> spatialDistrTypeStrings = {"constant", "linear",
                                                                            "exponential"};
// Not a copy of the display table, because row 0 differs: users see "constant", while the file
// keyword is "homogenous".
const std::array<const char*, NSPATIALDISTRTYPE> spatialDistrTypeStringsSaveAndLoad = {"homogenous", "linear",
                                                                                       "exponential"};

// Row k names charge state k before the slash and k-1 after it: row 3 is "0/-", from state 3 ("0")
// to state 2 ("-").
const std::array<const char*, NDEFLEVTYPE> deflevTypeStrings = {"neutral", "2-/3-", "-/2-", "0/-",
                                                                "+/0",     "2+/+",  "3+/2+"};
const std::array<const char*, NDEFLEVTYPE> deflevTypeStringsSaveAndLoad = deflevTypeStrings;
const std::array<const char*, NDEFLEVTYPE> deflevTypeStringsColouring = {
    VORNA_COLOURED("00FF00", "neutral"), VORNA_COLOURED("000080", "2-/3-"), VORNA_COLOURED("00FFFF", "-/2-"),
    VORNA_COLOURED("0000FF", "0/-"),     VORNA_COLOURED("FF0000", "+/0"),   VORNA_COLOURED("FF00FF", "2+/+"),
    VORNA_COLOURED("800000", "3+/2+")};

const std::array<const char*, NCHARGETYPE> chargeTypeStrings = {"3-", "2-", "-", "0", "+", "2+", "3+"};
// The sign comes first here ("-3"), unlike in the plain names ("3-"). The colours agree with those
// of the defect types and levels: -1, "0/-" and "acceptor" share 0000FF.
const std::array<const char*, NCHARGETYPE> chargeTypeStringsColouring = {
    VORNA_COLOURED("000080", "-3"), VORNA_COLOURED("00FFFF", "-2"), VORNA_COLOURED("0000FF", "-1"),
    VORNA_COLOURED("00FF00", "0"),  VORNA_COLOURED("FF0000", "+1"), VORNA_COLOURED("FF00FF", "+2"),
    VORNA_COLOURED("800000", "+3")};

#undef VORNA_COLOURED

int GetDefectLevelFromChargeType(int chargetype, int side)
{
    // Side 1 steps down to the more negative state. For the neutral state 3 it gives 2 and returns
    // 3 ("0/-"); any other side returns 4 ("+/0"). State 0 with side 1 gives -1, which the assert
    // stops.
    if (side == 1) {
        chargetype = chargetype - 1;
    }
    // The more negative state of the transition must exist, and so must the state above it.
    assert(chargetype>=MINCHARGETYPE && chargetype<NCHARGETYPE);
    return chargetype + 1;
}

int ReadDefLevTypeKeyword(std::string_view keyword)
{
    std::size_t i = 0;
    while (i < keyword.size() && IsSpaceOrTab(keyword[i])) {
        ++i;
    }
    if (i >= keyword.size()) {
        return DEFLEVTYPE_NEUTRAL;
    }
    switch (keyword[i]) {
    case 'n':
        return DEFLEVTYPE_NEUTRAL;
    case '-':
        return DEFLEVTYPE_MIN_2MIN;
    case '0':
        return DEFLEVTYPE_0_MIN;
    case '+':
        return DEFLEVTYPE_PLUS_0;
    case '3':
        return DEFLEVTYPE_3PLUS_2PLUS;
    case '2':
        // Both "2-/3-" and "2+/+" start with 2, so the next character decides. The length test
        // keeps a lone "2" from being read past its end; it counts as "2+/+".
        if (i + 1 < keyword.size() && keyword[i + 1] == '-') {
            return DEFLEVTYPE_2MIN_3MIN;
        }
        return DEFLEVTYPE_2PLUS_PLUS;
    default:
        return DEFLEVTYPE_NEUTRAL;
    }
}

// Where two levels are fixed, the higher level type comes first: 3 and 2 for the double acceptor,
// 5 and 4 for the double donor, 4 and 3 for amphoteric. With a count of 1, levels[1] keeps its old
// value.
int LevelsOfDefectType(int defectType, std::array<int, 2>& levels)
{
    switch (defectType) {
    case DEFECTTYPE_NEUTRAL:
        levels[0] = DEFLEVTYPE_NEUTRAL;
        return 1;
    case DEFECTTYPE_ACCEPTOR:
        levels[0] = DEFLEVTYPE_0_MIN;
        return 1;
    case DEFECTTYPE_DONOR:
        levels[0] = DEFLEVTYPE_PLUS_0;
        return 1;
    case DEFECTTYPE_DOUBLEACCEPTOR:
        levels[0] = DEFLEVTYPE_0_MIN;
        levels[1] = DEFLEVTYPE_MIN_2MIN;
        return 2;
    case DEFECTTYPE_DOUBLEDONOR:
        levels[0] = DEFLEVTYPE_2PLUS_PLUS;
        levels[1] = DEFLEVTYPE_PLUS_0;
        return 2;
    case DEFECTTYPE_AMPHOTERIC:
        levels[0] = DEFLEVTYPE_PLUS_0;
        levels[1] = DEFLEVTYPE_0_MIN;
        return 2;
    default:
        return 0;
    }
}
