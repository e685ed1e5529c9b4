/*
 * Hands the shell's present temperature and committed settings to the physics functions that take
 * them as arguments.
 */
#include "problemfile/contactupdate.h"

#include "model/conversion.h"
#include "model/globals.h"
#include "physics/flatband.h"

void CheckContactsWithActualLayerParameters(int side, ContactParameters& contact, LayerParameters& layer, int given)
{
    CheckContactsWithActualLayerParameters(side, contact, layer, given, wp.temperature, parameterset1.conv);
}

void Recalculate_Workfunctions() { Recalculate_Workfunctions(zonnecel, wp.temperature, parameterset1.conv); }

void BringContactsInLine(CellParameters& cell, GradingFileReads* reads)
{
    DeriveFromDevice(cell, wp.temperature, parameterset1.conv, ContactsToRefresh::Both, reads);
}

void DeriveAndConvert(CellParameters& device, GradingFileReads* reads)
{
    // The end values must be derived before the conversion, which would otherwise carry the old
    // ones into parameter set 1.
    DeriveFromDevice(device, wp.temperature, parameterset1.conv, ContactsToRefresh::None, reads);
    parameterset2_to_1(device);
}
