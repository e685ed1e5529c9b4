// Which batch-parameter keys a device definition offers: the codes of each level under the codes
// chosen above it, decided on the short summaries of the batch's definition files.
#pragma once

#include <array>
#include <vector>

#include "batch/batchkeys.h"
#include "model/batchrecords.h"

inline constexpr int BP1_LIST_SIZE = 30;
inline constexpr int BP2_LIST_SIZE = 65;
inline constexpr int BP3_LIST_SIZE = 45;
inline constexpr int BP4_LIST_SIZE = 20;

// The summaries the availability questions are asked against: one per definition file of a batch
// over definition files, else one of the present cell. Empty until first built.
extern std::vector<ShortCellDefinition> cellinfo;
extern int deffilenumber_for_batch;

struct DeviceQuantity;
// The quantities of a layer's material the set-up lists, in the order of the list, as their rows
// place them.
std::vector<const DeviceQuantity*> ListedLayerQuantities();
// True for a quantity of a layer that only a layer with tunnelling offers (a tunnelling mass).
bool OfferedWithTunnelling(const DeviceQuantity& q);

// Each builds its level's list into `list` (every entry -1 first, then 1000 and the codes offered).
// 1: built; 0: the context has no codes at this level; -1: no summary given.
int AvailableBP1_Constants(const ShortCellDefinition* s, int* list);
int AvailableBP2_Constants(const ShortCellDefinition* s, int* list, int label1);
int AvailableBP3_Constants(const ShortCellDefinition* s, int* list, int label1, int label2);
int AvailableBP4_Constants(const ShortCellDefinition* s, int* list, int label1, int label2, int label3);
int isAvailable(int code, const int* list, int n);

// 1 when every level of the key is offered by the first summary (allfiles 0) or by every summary.
int CheckAvailability(int allfiles, int label1, int label2, int label3, int label4);
int CheckAvailability(int allfiles, const BatchParameterKey& key);

// Metastable mode of a summary: a layer in use with a metastable transition in use.
int MetaModeOfSummary(const ShortCellDefinition& s);
