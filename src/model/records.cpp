#include "model/records.h"

CellParameters zonnecel;
CellParameters current_cell;
CellParameters cell_for_batch;
std::array<LayerParameters, MAX_LAYERS> current_layers;
std::array<InterfaceParameters, MAX_INTERFACES> current_interfaces;
LayerParameters current_layer;
InterfaceParameters current_interface;
std::array<std::array<int, MAX_BULK_DEFECTS>, MAX_LAYERS> temppaneltype{};
DeviceEditorHooks deviceEditorHooks;

void InitialiseProfile(Profile& profile) { profile = Profile{}; }
void CopyProfile(Profile& destination, const Profile& source, double factor) { destination = source; }
void MakeUniform(Profile& profile, int which) {}
void UpdateThicknessInProfiles_Layer(LayerParameters& layer) {}
void InitialiseOpticalCaptureProperties(OpticalCaptureProperties& record) {}
void AllocateOpticalCaptureProperties(OpticalCaptureProperties& record, int count) {}
void FreeOpticalCaptureProperties(OpticalCaptureProperties& record) {}
void CopyOpticalCaptureProperties(OpticalCaptureProperties& destination, const OpticalCaptureProperties& source) {}
void InitialiseBulkRecombinationParameters(BulkRecombinationParameters& level, int layerIndex, int defectIndex) {}
void CopyBulkRecombinationParameters(BulkRecombinationParameters& destination,
                                     const BulkRecombinationParameters& source) {}
void InitialiseInterfaceRecombinationParameters(InterfaceRecombinationParameters& defect, int interfaceIndex,
                                                int defectIndex) {}
void InitialiseMetaStableDefectParameters(MetaStableDefectParameters& transition, int layerIndex) {}
int CheckMETAMode(const CellParameters& cell) { return 0; }
void InitialiseCellDefinition(CellParameters& cell) {}
void InitialiseLayerParameters(LayerParameters& layer, int layerIndex, int newLayer) {}
void InitialiseMaterialParameters(MaterialParameters& material) {}
void InitialiseInterfaceParameters(InterfaceParameters& interface, int interfaceIndex) {}
void InitialiseContactParameters(ContactParameters& contact, int side) {}
void FreeCellDefinition(CellParameters& cell) {}
void CopyCellParameters(CellParameters& destination, const CellParameters& source) {}
