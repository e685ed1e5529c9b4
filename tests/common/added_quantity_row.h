// A row added to the table of device quantities for the length of a test: it stands for a new
// graded quantity of a material, added as one row and nothing else, so that a test sees every path
// that should obey the rows (the readers and writers, the range checks, the script's set, the
// batch and its files, the layer editor and the slots of the grading editors) take it up as it
// takes up a built row.
//
// Records carry no member for a quantity that does not exist yet, so the row holds its value in
// the electron affinity's profile, under a name, key, script path, batch code, profile id and
// texts that no built row uses. Its range is narrower than the affinity's (more than 0, where the
// affinity takes any number), so a refusal of a negative value can only come from this row. In the
// layer editor it is shown in the affinity's fields: the layer panel has no field of its own for it.
#pragma once

#include "model/batchcodes.h"
#include "model/quantities.h"
#include "model/quantitylines.h"
#include "model/records.h"
#include "panel_ids.h"

namespace added_row {

inline constexpr int kBatchCode = 59;    // a level-2 code of a layer that no built row has
inline constexpr int kProfileId = 40;    // a profile id no built row has
inline constexpr const char* kKey = "Xa";
inline constexpr const char* kLabel = "added energy[eV]";
// Its keyword in batch settings files: no keyword of a layer's quantity begins it or is begun by it.
inline constexpr const char* kKeyword = "added energy";
// How the list of open editors names its grading editor.
inline constexpr const char* kGradingName = "added energy Xa(y)";
inline constexpr QuantityFileLine kLine{"[eV]", "[eV]", {10, 6, false}};

inline DeviceQuantity Row()
{
    DeviceQuantity q{kKey, kKey, "eV", 1.0, ValueRange::Positive, QuantityRecord::Material, kBatchCode};
    q.scriptKey = "Xa";
    q.profile = &MaterialParameters::chi;
    q.fileLine = &kLine;
    q.profileId = kProfileId;
    // Last of its runs: after the doping in a definition file, after the Auger constants in a
    // material file.
    q.definitionPlace = {DefinitionRun::AfterMasses, 10};
    q.materialPlace = {MaterialRun::AfterTunnelling, 10};
    q.batchKeyword = kKeyword;
    q.gradingName = kGradingName;
    q.batchEntry = kLabel;
    q.batchText = kLabel;
    q.batchLabel = kLabel;
    q.batchListPlace = 17;   // last in the set-up's list of a layer's quantities
    q.layerEditor = {PANEL_LAYERDEF_CHIA, PANEL_LAYERDEF_CHIB, PANEL_LAYERDEF_CHILAW};
    return q;
}

}  // namespace added_row
