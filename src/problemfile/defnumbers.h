// The two forms in which a definition file carries the density of a bulk defect, and the
// ratio that links them: the density profile (total density) and the older description by a
// spatial distribution, a characteristic length and the peak densities at the two edges.
#pragma once

#include "model/records.h"

// Peak density over total density of an energy distribution: 1 for a single level, 1/Ekar for
// uniform and the two tails, 1/(sqrt(pi) Ekar) for a Gaussian (per eV). A distribution outside
// 0 to 4 leaves the ratio as it was. With Ekar 0 (or not finite) a distributed level has no
// finite ratio; it is then taken as 1, so that no density becomes infinite or undefined.
void SetPeakToTotalRatio(EnergyType& energy);

// Derives the spatial distribution, Lkar, Nleft and Nright of a level from its density profile
// and the peak-to-total ratio of its energy distribution.
void DefectDensityToOlderFields(BulkRecombinationParameters& level);

// Rebuilds the density profile of a level from its older fields and the peak-to-total ratio.
void OlderFieldsToDefectDensity(BulkRecombinationParameters& level);

// Sets the two scale flags of a profile from its law (laws outside 0 to 12 leave them).
void SetProfileScaleFlags(Profile& profile);
