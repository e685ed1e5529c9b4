// Material files (".material" in the "materials" folder): the material of one layer, with its
// thickness, doping and bulk defects on request, in the user units of the layer editor; the
// transfer of a material between a layer and a free material record. The layer editor's load and
// save material commands are the application's (app/problem_commands.h).
#pragma once

#include <string>

#include "model/records.h"

// Which material of a layer a file, command or transfer means.
inline constexpr int MATERIAL_PURE_A = 0;
inline constexpr int MATERIAL_BOTH = 1;
inline constexpr int MATERIAL_PURE_B = 20;
inline constexpr int MATERIAL_AT_Y = 21;   // the material at one composition y, made uniform

// Writes the material of `current_layer` into a file opened for writing (a negative handle
// writes nothing). fileName is the material file's name without folder; it names the absorption
// file made for the material at a composition y.
void SaveMaterialInFile(int file, int headerFlag, int choice, double y, int thicknessFlag, int dopingFlag,
                        int defectsFlag, const std::string& fileName);

// Reads a material file into a layer (user units, as the file). Keys the file does not hold
// leave the layer's values. Returns 1 when the file was read to its end, -1 when it could not
// be opened or holds a number that cannot be read, is not finite or lies outside what a layer
// can have (reported with the file and line; the layer and the problem's remarks, which the
// file's comment lines join, are then left alone), or a line could not
// be read (reported by the line reader; what was read before is kept).
int ReadMaterialFromFile(const std::string& path, int choice, LayerParameters& layer, int thicknessFlag,
                         int dopingFlag, int defectsFlag);

// The transfer between a layer and a material record.
void LayerToMaterial(const LayerParameters& layer, MaterialParameters& mater, int choice, double y,
                     int thicknessFlag, int dopingFlag, int defectsFlag, const std::string& materialName);
void MaterialToLayer(LayerParameters& layer, const MaterialParameters& mater, int choice, int thicknessFlag,
                     int dopingFlag, int defectsFlag);
// mater and materialName are given for the absorption profile only (null / empty otherwise).
void CopyProfileAndSetUniformity(const Profile& source, Profile& target, int choice, double y,
                                 MaterialParameters* mater = nullptr, const std::string& materialName = "");
void CopyLimitedProfile(const Profile& source, Profile& target, int choice);
