// VORNA - one-dimensional thin-film device simulator
// A cell of one layer, 1 um thick, whose donor density is graded by a file: the smallest device a
// grading file serves.
#pragma once

#include <string>

#include "model/quantities.h"
#include "model/records.h"
#include "physics/gradinglaws.h"

// Makes `cell` that cell, its donor density read from `file`; the graded profile.
inline Profile& OneLayerGradedByFile(CellParameters& cell, const std::string& file)
{
    InitialiseCellDefinition(cell);
    cell.numberOfLayers = 1;
    InitialiseLayerParameters(cell.layer[0], 0, 0);
    cell.layer[0].material.thickness = 1.0;
    Profile& nd = cell.layer[0].material.Nd;
    nd.law = GRADING_FILE;
    nd.gradedOn = 1;
    nd.gradingFile = file;
    nd.fileState = 0;
    nd.layer = 0;
    nd.quantity = QUANTITY_ND;
    return nd;
}
