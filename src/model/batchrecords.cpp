/*
 * Sets batch records to their starting values, copies rows and judges what a user enters for a
 * row. SetBatchRowValue asks BatchRefusal before it writes, and the two count fields are passed on
 * to CountRefusal, so that call changes a row only for an accepted value and otherwise hands the
 * reason back as text. The short cell definition is reset separately from the batch.
 */
#include "model/batchrecords.h"

#include <cmath>
#include <cstdio>

#include "model/globals.h"
#include "platform/numbertext.h"

Batch theBatch;

void InitialiseBatchParameters(BatchParameter& row)
{
    // Assigning a fresh record takes the defaults from the struct, so a member added there is
    // reset here too, and both value lists end up empty.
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
    batch.deffileswitch = 0;
    batch.deffilepaths.clear();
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

namespace {

// A count judged as a whole number in [lowest, MAX_DATA_LINES].
std::optional<std::string> CountRefusal(const char* name, double value, int lowest)
{
    // The finite test turns away NaN and infinities, the floor test fractions: 2.5 has floor 2 and
    // is refused, 3 passes. The bounds are compared as doubles, so a huge value is refused before
    // it could overflow an int.
    if (std::isfinite(value) && value == std::floor(value) && value >= lowest && value <= MAX_DATA_LINES)
        return std::nullopt;
    return std::string(name) + ": " + ShortNumber(value) + " lies outside its range (a whole number " +
           std::to_string(lowest) + " to " + std::to_string(MAX_DATA_LINES) + ")";
}

}  // namespace

std::optional<std::string> BatchRefusal(BatchField field, double value)
{
    switch (field) {
    case BatchField::Start:
    case BatchField::Stop:
        if (std::isfinite(value)) return std::nullopt;
        return std::string(field == BatchField::Start ? "batch start value" : "batch stop value") + ": " +
               "is not a finite number (\"" + ShortNumber(value) + "\")";
    // A row of no steps would leave the batch without a calculation; a list may be announced empty.
    case BatchField::Steps: return CountRefusal("batch number of steps", value, 1);
    case BatchField::ListEntries: return CountRefusal("batch number of list entries", value, 0);
    }
    return std::nullopt;
}

std::optional<std::string> SetBatchRowValue(BatchParameter& row, BatchField field, double value)
{
    if (auto why = BatchRefusal(field, value)) return why;
    switch (field) {
    case BatchField::Start: row.startvalue = value; break;
    case BatchField::Stop: row.stopvalue = value; break;
    // The cast loses nothing, since the value is already known to be whole and in range.
    case BatchField::Steps: row.numberOfSteps = static_cast<int>(value); break;
    // An announced count of 0 is accepted and sets numberOfSteps to 0, which the Steps field
    // itself refuses.
    case BatchField::ListEntries: row.numberOfSteps = row.numberOfValues = static_cast<int>(value); break;
    }
    return std::nullopt;
}

void InitialiseShortCellDefinition(ShortCellDefinition& definition)
{
    definition.numberOfLayers = 0;
    // The contacts get other values here than from their struct defaults: flatband is 1 on both
    // sides, and filterTransmission is 1 on the right but 0 on the left.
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
