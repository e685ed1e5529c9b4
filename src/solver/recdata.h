// VORNA - one-dimensional thin-film device simulator
#pragma once

// The recombination data structures of a CalculationVariables record: one RecData per energy
// point of every bulk level, one IFRecData per energy point of every interface defect, one
// MetaRecData per metastable transition slot.

#include <array>
#include <vector>

#include "model/calcrecords.h"

// Rebuild the structures for cv's mesh; with src, occupations (and optical emission rates)
// are taken over from src, which must share cv's parameter set 3 and mesh.
void CreateRecdataStructures(CalculationVariables& cv, const PerLevel<std::vector<RecData>>* src);
// The records' spectral optical capture read from the levels of cv.cp again. A record points into
// the settings it was built with; a solve under settings of its own (tighter terminations, another
// scheme) that re-meshed left them pointing into those, which end with it.
void PointRecordsAtSettings(CalculationVariables& cv);
void CreateIFRecdataStructures(
    CalculationVariables& cv,
    const std::array<std::array<std::vector<IFRecData>, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES>* src);
void CreateMetaRecDataStructure(CalculationVariables& cv,
                                const std::array<std::array<MetaRecData, MAX_METASTABLE>, MAX_LAYERS>* src);
void FreeRecdataStructures(CalculationVariables& cv);
void FreeIFRecdataStructures(CalculationVariables& cv);
void FreeMetaRecDataStructure(CalculationVariables& cv);
