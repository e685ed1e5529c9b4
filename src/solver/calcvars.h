// VORNA - one-dimensional thin-film device simulator
#pragma once

// Life cycle of a CalculationVariables record (one solved state of the device): reset at
// start-up, set-up for a calculation (mesh, recombination structures), deep copy between the
// stored stages, and the recombination data structures inside it (one RecData per energy
// point of every bulk level, one IFRecData per energy point of every interface defect, one
// MetaRecData per metastable transition slot).

#include "model/calcrecords.h"

void InitialiseCalculationVariables(CalculationVariables& cv);
void CreateCalculationVariables(CalculationVariables& cv, GenerationParameters* gp, CalculationParameters* cp,
                                int make_mesh, int keep_fractions);
// The state of src into dst, its arrays sized to src's mesh; dst keeps its own initial mesh and
// the tunnelling terms of its interface and contact rows with their sparse lists, and its
// recombination records are formed again with src's occupations. A plain assignment of the
// record copies every value as it is, without forming anything again.
void CopyCalculationVariables(CalculationVariables& dst, const CalculationVariables& src);

// Rebuild the structures for cv's mesh; with src, occupations (and optical emission rates)
// are taken over from src, which must share cv's parameter set 3 and mesh.
void CreateRecdataStructures(CalculationVariables& cv, const PerLevel<std::vector<RecData>>* src);
void CreateIFRecdataStructures(
    CalculationVariables& cv,
    const std::array<std::array<std::vector<IFRecData>, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES>* src);
void CreateMetaRecDataStructure(CalculationVariables& cv,
                                const std::array<std::array<MetaRecData, MAX_METASTABLE>, MAX_LAYERS>* src);
void FreeRecdataStructures(CalculationVariables& cv);
void FreeIFRecdataStructures(CalculationVariables& cv);
void FreeMetaRecDataStructure(CalculationVariables& cv);

// Clears the tunnelling results of carrier -1 (electrons), +1 (holes) or 0 (both), the
// band-to-band arrays, and the sparse lists of the carriers cleared.
void InitialiseTunnelCurrent(CalculationVariables& cv, int carrier);
// True when a tunnelling mechanism is switched on for cv (or cv has no parameters to tell).
bool TunnellingSwitchedOn(const CalculationVariables& cv);
void ClearSparseList(SparseList& list);
