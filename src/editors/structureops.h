// Operations on the structure of a device: layers appended, duplicated, split and removed, bulk
// and interface defects added, duplicated and removed, and the whole stack turned the other way.
//
// They act on the record they are given (the edit copy of the cell panel, or the committed
// device for a script) and show nothing. Each returns an outcome: done, or refused with the
// reason in plain words, the record then being exactly as it was. Records are in user units
// (thickness in um).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/limits.h"
#include "model/records.h"

struct StructureOutcome {
    bool done = true;
    std::string refusal;   // why nothing was changed; empty when the user cancelled

    explicit operator bool() const { return done; }
};

// Thinnest part a split leaves, um.
inline constexpr double MIN_SPLIT_PART = 1e-5;

// The stacked defect edit buffers of an open layer or interface editor, moved in step with the
// defects they belong to so that an open defect editor keeps the defect it edits. Null: none.
using DefectBuffers = std::array<std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS>;
using InterfaceDefectBuffers = std::array<InterfaceRecombinationParameters, MAX_INTERFACE_DEFECTS>;

// ---- layers ------------------------------------------------------------------------------------

// A fresh layer or interface in user units, numbered for its place.
void FreshLayer(LayerParameters& layer, int index);
void FreshInterface(InterfaceParameters& interface, int index);

// Appends `layer` at `position`, which must equal the number of layers in use. The caller's
// record loses its new-layer mark; the interface to its left is fresh.
StructureOutcome add_layer_to_cell(CellParameters& cell, LayerParameters& layer, int position);
// Inserts a copy of layer i right of it; the interface between them is fresh.
StructureOutcome duplicate_layer_in_cell(CellParameters& cell, int i);
// Removes layer i; its neighbours meet at a fresh interface.
StructureOutcome remove_layer_from_cell(CellParameters& cell, int i);
// Every defect level of layer k records k.
void UpdateDefectLayerNumbers(CellParameters& cell);

// Splits layer i into two whose thicknesses add up to the old one and whose position-graded
// profiles together reproduce the old ones. `fraction` is the share of the left part (parts
// thinner than MIN_SPLIT_PART are raised to it). Mode 1 lets the split dialog choose the
// thicknesses (when one is installed); any other mode uses `fraction`. Grading files of the
// layer are split into two new files in the grading folder.
StructureOutcome split_layer_in_cell(CellParameters& cell, int i, double fraction, int mode);

// The split dialog: given the layer's number, name and thickness, returns the left part (um), or NaN when
// the user cancelled it; the split is then not done, with no refusal to report.
using SplitDialogFunction = double (*)(int layerIndex, const std::string& name, double thickness);
void SetSplitDialog(SplitDialogFunction dialog);

// Re-expresses `whole` (its thickness d) on two halves (thicknesses dleft, dright) so that
// together they give the same values at every position. `cell` places grading files.
void SetSplitProfiles(const Profile& whole, Profile& left, Profile& right, CellParameters& cell);
// Sorts the pairs by rising x and drops later pairs whose x is already present.
void XYRemoveXDuplicatesAndSortX(std::vector<double>& x, std::vector<double>& y);

// ---- defects -----------------------------------------------------------------------------------

StructureOutcome remove_defect_from_layer(LayerParameters& layer, int d, DefectBuffers* buffers = nullptr);
StructureOutcome duplicate_defect_in_layer(LayerParameters& layer, int d, DefectBuffers* buffers = nullptr);
StructureOutcome add_defect_to_layer(LayerParameters& layer);
StructureOutcome remove_defect_from_interface(InterfaceParameters& interface, int d,
                                              InterfaceDefectBuffers* buffers = nullptr);
StructureOutcome duplicate_defect_in_interface(InterfaceParameters& interface, int d,
                                               InterfaceDefectBuffers* buffers = nullptr);
StructureOutcome add_defect_to_interface(InterfaceParameters& interface);

// ---- inversion ---------------------------------------------------------------------------------

// The same physical device seen from the other side: layers and interfaces in reverse order,
// contacts exchanged, position-graded profiles and side-bound references mirrored. Twice is
// the identity.
void InvertCell(CellParameters& cell);
void InvertLayer(LayerParameters& layer);
void SwapGradingLeftRight(Profile& profile, double d);
void InvertInterface(InterfaceParameters& interface);
