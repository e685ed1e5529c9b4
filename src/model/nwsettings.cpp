/*
 * Defines the global NW and an exact, tolerance-free comparison of two settings records.
 */
#include "model/nwsettings.h"
#include "model/globals.h"

NWSettings NW;

bool SameNWSettings(const NWSettings& a, const NWSettings& b)
{
    // A field added to NWSettings must be compared here too.
    return a.epsilon == b.epsilon && a.sheetSide == b.sheetSide && a.sheet == b.sheet && a.msPoints == b.msPoints &&
           a.polyOrderMiddle == b.polyOrderMiddle && a.polyOrderEdges == b.polyOrderEdges && a.defect == b.defect &&
           a.level == b.level && a.dopingType == b.dopingType;
}
