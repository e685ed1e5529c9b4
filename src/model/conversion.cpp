#include "model/conversion.h"

int META_Mode = 0;
ConversionPanelHooks conversionPanelHooks;

void parameterset2_to_1(const CellParameters& device) {}
void parameterset1_to_2(CellParameters& device, const InputParameters& set) {}
void InitialiseParameterset2(CellParameters& device) {}
void SelectEpsilonForMottSchottky(const CellParameters& device, NWSettings& settings) {}
