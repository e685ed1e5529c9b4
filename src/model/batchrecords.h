// The set-up of a batch (up to nine parameter rows, or a list of definition files) and the
// short cell definition: the compact summary of a device that the batch's availability checks
// keep for every definition file.
//
// The batch code calls some fields by other names; they are these fields:
// Batch: stepcounter = batchstep, totalsteps = batchsteps, ndeffiles = numberOfDeffiles (the count
// of definition files the batch set-up shows),
// deflistsaved/deflistfilepath/deflistfilename = defListSaved/defListPath/defListName,
// bpstrings = rowdescription, statustext = status.
// BatchParameter: currentvalue = presentvalue, nsteps = numberOfSteps, fromlist = fromList,
// listsaved = listSaved, listfilepath/listfilename = listpath/listname, nlist =
// numberOfListEntries, nfilenames = numberOfFileNames, nvalues = numberOfValues,
// valuesarefilenames = valuesAreFileNames.
// ShortCellDefinition: nlayers = numberOfLayers, filterpresent/filterconstant/
// filtertransmission/contacttunnelling = filterOn/wavelengthIndependent/filterTransmission/
// tunnelingToContact, ndefects = srhteller, layertunnelling = tunnelingInLayer,
// absorptionfileA/B = absorptionSourceA/B, optcapt_e/optcapt_h/optmodel_e/optmodel_h =
// electronsEnabled/holesEnabled/electronsFromModel/holesFromModel, inuse = allowmeta.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/limits.h"

struct BatchParameter {
    int simultaneous = 0;
    double startvalue = 0.0;
    double stopvalue = 1.0;
    double presentvalue = 1.0;
    int logarithmic = 0;
    int numberOfSteps = 2;
    int stepindex = 1;
    int label1 = 0;
    int label2 = 0;
    int label3 = 0;
    int label4 = 0;
    int fromList = 0;
    int listSaved = 0;
    std::string listpath;
    std::string listname;
    int numberOfListEntries = 0;
    int numberOfFileNames = 0;
    int numberOfValues = 0;
    int listfilekind = -1;   // file kind of the files a file-name list names
    std::vector<double> valuelist;
    std::vector<std::string> valuelistChartype;
    int valuesAreFileNames = 0;
};

struct Batch {
    int nbp = 0;
    int batchstep = 0;
    int batchsteps = 0;
    int deffileindex = -1;
    int numberOfDeffiles = 0;
    int defListSaved = 0;
    std::string defListPath;
    std::string defListName;
    std::vector<std::string> deffilenamelist;
    // The batch over definition files, as the set-up panel, a batch settings file or the problem
    // loader gave it: the switch (1: the batch runs over the files) and the files, full paths in
    // the order they run. The batch loop takes them from here, never from a panel.
    int deffileswitch = 0;
    std::vector<std::string> deffilepaths;
    std::array<std::string, MAX_BATCH_PARAMETERS> rowdescription;
    std::string status;
    std::array<BatchParameter, MAX_BATCH_PARAMETERS> bp{};
};

void InitialiseBatch(Batch& batch);
void InitialiseBatchParameters(BatchParameter& row);
void copyBatchParameters(BatchParameter& target, const BatchParameter& source);

// What a user gives a batch row, judged by one rule wherever it enters (the set-up panel, a batch
// settings file, an all-settings file, a script that loads either).
enum class BatchField {
    Start,        // start value of the row's range
    Stop,         // stop value of the row's range
    Steps,        // number of steps of the range
    ListEntries,  // number of values or file names a list announces
};

// Why the value is refused for the field, naming the field, the value and its range ("batch number
// of steps: 0 lies outside its range (a whole number 1 to 2500)"); nothing when it is taken. The
// same words on every way in.
std::optional<std::string> BatchRefusal(BatchField field, double value);

// Puts the value into the row after BatchRefusal; a refused value changes nothing and its refusal
// is returned. A list count becomes the row's steps and values; the reader of the list sizes it.
std::optional<std::string> SetBatchRowValue(BatchParameter& row, BatchField field, double value);

// The fewest definition files a batch over definition files runs with.
inline constexpr int MIN_BATCH_DEFINITION_FILES = 2;

// Short cell definition.
struct ShortContact {
    int flatband = 0;
    int filterOn = 0;
    int wavelengthIndependent = 0;
    int filterTransmission = 0;
    int tunnelingToContact = 0;
};

struct ShortProfile {
    int law = 0;
    int gradedOn = 2;
};

// The material profiles a short layer keeps, in the order of the rows of the quantity table that
// name a short-cell slot (model/quantity_rows.h); each row carries its slot as well.
#define SHORT_SLOT_SHORT(name) SHORT_##name,
#define SHORT_SLOT_NO_SHORT(name)
enum ShortMaterialProfile : int {
#define QUANTITY_ROW(...)
#define PROFILE_ROW(handle, name, id, slot, ...) SHORT_SLOT_##slot(name)
#include "model/quantity_rows.h"
#undef PROFILE_ROW
#undef QUANTITY_ROW
    NSHORTMATERIALPROFILES
};
#undef SHORT_SLOT_SHORT
#undef SHORT_SLOT_NO_SHORT

struct ShortLevel {
    int numberOfLevels = 0;
    int distribution = 0;
    int holesEnabled = 0;
    int electronsEnabled = 0;
    int holesFromModel = 1;
    int electronsFromModel = 1;
    int NtLaw = 0;
    int NtGradedOn = 2;
};

struct ShortMetaDefect {
    int allowmeta = 0;
    std::array<std::int8_t, 5> EactComputed{};
    int NtotalLaw = 0;
    int NtotalGradedOn = 0;
};

struct ShortLayer {
    int compositionLaw = 0;
    int srhteller = 0;
    std::array<ShortProfile, NSHORTMATERIALPROFILES> materialProfile{};
    int absorptionLaw = 0;
    int absorptionSourceA = 0;
    int absorptionSourceB = 0;
    int tunnelingInLayer = 0;
    std::array<std::array<ShortLevel, MAX_DEFECT_LEVELS>, MAX_BULK_DEFECTS> level{};
    std::array<ShortMetaDefect, MAX_METASTABLE> metadefect{};
};

struct ShortInterfaceDefect {
    int distribution = 0;
    int tunnelingToTrap = 0;
};

struct ShortInterface {
    int numberOfDefects = 0;
    int named = 0;
    int intrabandTunneling = 0;
    std::array<ShortInterfaceDefect, MAX_INTERFACE_DEFECTS> defect{};
};

struct ShortCellDefinition {
    int numberOfLayers = 0;
    ShortContact leftContact;
    ShortContact rightContact;
    std::array<ShortLayer, MAX_LAYERS> layer{};
    std::array<ShortInterface, MAX_INTERFACES> interface{};
};

void InitialiseShortCellDefinition(ShortCellDefinition& definition);
