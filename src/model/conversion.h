// Conversion of a device between the user units of the panels, editors and batch (parameter
// set 2) and the SI units of parameter set 1.
#pragma once

#include "model/nwsettings.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/units.h"

void parameterset2_to_1(const CellParameters& device);
void parameterset1_to_2(CellParameters& device, const InputParameters& set);
void InitialiseParameterset2(CellParameters& device);
// One record from the SI units of its constructor into user units: a layer (its material, the
// levels of its defects in use and its metastable transitions), an interface (its defects in
// use), one bulk defect level and one interface defect.
void LayerParameters1_to_2(LayerParameters& layer);
void InterfaceParameters1_to_2(InterfaceParameters& interface);
void BulkRecombinationParameters1_to_2(BulkRecombinationParameters& level);
void InterfaceRecombinationParameters1_to_2(InterfaceRecombinationParameters& defect);
void SelectEpsilonForMottSchottky(const CellParameters& device, NWSettings& settings);
