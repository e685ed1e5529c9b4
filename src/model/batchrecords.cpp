#include "model/batchrecords.h"
#include "model/globals.h"

Batch theBatch;

void InitialiseBatchParameters(BatchParameter& row)
{
    row = BatchParameter{};
}

void InitialiseBatch(Batch& batch)
{
    batch.nbp = 0;
    batch.batchstep = 0;
    batch.batchsteps = 0;
    batch.deffileindex = -1;
    batch.numberOfDeffiles = 0;
    batch.defListSaved = 0;
    batch.deffilenamelist.clear();
    batch.defListPath.clear();
    batch.defListName.clear();
    batch.status.clear();
    batch.rowdescription[0].clear();
    for (BatchParameter& row : batch.bp) {
        InitialiseBatchParameters(row);
    }
}

void copyBatchParameters(BatchParameter& target, const BatchParameter& source)
{
    // Each row owns its lists: the target receives copies, so that constructing or changing
    // either row afterwards leaves the other intact.
    if (&target != &source) {
        target = source;
    }
}

void InitialiseShortCellDefinition(ShortCellDefinition& definition)
{
    definition.numberOfLayers = 0;
    ShortContact& l = definition.leftContact;
    l.flatband = 1;
    l.filterOn = 0;
    l.wavelengthIndependent = 0;
    l.filterTransmission = 0;
    ShortContact& r = definition.rightContact;
    r.flatband = 1;
    r.filterOn = 0;
    r.wavelengthIndependent = 0;
    r.filterTransmission = 1;
    for (ShortLayer& layer : definition.layer) {
        layer.compositionLaw = 0;
        layer.srhteller = 0;
        for (ShortProfile& p : layer.materialProfile) {
            p.law = 0;
            p.gradedOn = 2;
        }
        layer.absorptionLaw = 0;
        layer.absorptionSourceA = 0;
        layer.absorptionSourceB = 0;
        for (auto& defect : layer.level) {
            for (ShortLevel& level : defect) {
                level = ShortLevel{};
            }
        }
    }
    for (ShortInterface& interface : definition.interface) {
        interface = ShortInterface{};
    }
}
