// The recorder: the items a batch recording keeps at every step (cell characteristics, general
// scalars, interface values, and profiles along the device), their names and units, their keywords in
// recorder settings files (".srf"), and the store of a recording.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "model/batchrecords.h"
#include "model/limits.h"

struct DataListElement;
struct CalculationVariables;
struct BandProfiles;
struct SmallSignalResult;

enum REC_TYPE_constant : int {
    REC_CELLCHAR = 0, REC_EB = 1, REC_GENREC = 2, REC_OCCUPATION = 3, REC_AC = 4, REC_GENERAL = 5,
    REC_INTERFACE = 6, REC_CELLDEF = 7, REC_TYPES = 8,
};
inline constexpr int REC_LAYER_LAST = 20, REC_LAYER_REAL = 21, REC_LAYER_IMAG = 22, REC_LAYER_BOTH = 23,
                     REC_LAYER_ALL = 24;
inline constexpr int REC_DEFECT_METADEFECT1 = 100, REC_DEFECT_METADEFECT2 = 101;

// One recorded item: type, property, place (layer, interface, ac part or a REC_LAYER code), defect and
// level; -1 where a level does not apply.
struct RecorderParameter {
    int rectype = -1;
    int recprop = -1;
    int reclayer = -1;
    int defect = -1;
    int reclevel = -1;
    bool operator==(const RecorderParameter&) const = default;
};

struct Recorder {
    int nrp = 0;
    std::string rectext;
    std::array<RecorderParameter, MAX_RECORDER_ITEMS> rp{};
    std::array<short, REC_TYPES> typeflag{};
};
extern Recorder theRecorder;

// The item's full text into recorder.rectext and, when asked, its short label ("Voc (V)") into label.
// 1, or -1 when the item cannot be described (nothing written).
int MakeRecordText(Recorder& recorder, int index, std::string* label);
// The texts of one item (empty when it cannot be described).
std::string RecordItemText(const RecorderParameter& item);
std::string RecordItemLabel(const RecorderParameter& item);

// Keywords of the three coded levels (1 type, 2 property, 3 place); -1 is "not applicable".
void REC_constantToRecorderKeyWord(int code, int level, std::string& out);
std::string REC_constantToRecorderKeyWord(int code, int level);
int RecorderKeyWordToREC_constant(const std::string& text, int level);
// The label of a property in the property ring of its type ("" when the ring does not offer it).
std::string RecordPropertyRingLabel(int type, int code);
// Every written code of a level (for round trips).
std::vector<int> RecorderKeyCodes(int level);
// The type a property code belongs to and the unit of its values ("" when none); -1 and "" for a code
// that is no property.
int RecordPropertyType(int code);
std::string RecordPropertyUnit(int code);

// 1 when every field of the item names a slot of the store: a type 0..7 with one of its properties,
// a place, defect and level within the capacities of that property.
bool RecordItemUsable(const RecorderParameter& item);
// What layer or interface of a cell of `layers` layers the item names that the cell lacks, for a
// report; empty when it names none it lacks (or `layers` is 0: no cell to judge by).
std::string PlaceTheCellLacks(const RecorderParameter& item, int layers);
// The parts a composite choice stands for, in the order they are added (the item itself otherwise).
std::vector<RecorderParameter> ExpandRecordItem(const RecorderParameter& item);
// Sets the type flags from the items.
void SetRecorderTypeFlags(Recorder& recorder);

// Recorder settings files.
void SaveRecordSettingsInFile(int file, int header);
// Replaces the recorder by the file's items; items that name no slot are reported (file and line) and
// dropped, as are blocks beyond the capacity. Negative when the file does not exist or cannot be opened;
// kSettingsFileRefused (reported, the recorder as it was) when it cannot be read to its end.
int SetRecordFromFile(std::string path);

// ---------------------------------------------------------------------------------------------------
// The store of a recording.

struct RecordData {
    std::vector<double> data;
    short assigned = 0;
};

struct RecordStep {
    std::vector<double> meshx;                       // positions of the step's mesh (um)
    std::array<double, 6> cellchar{};                // properties 1..6
    std::array<double, 8> generalprop{};             // properties 90..97
    std::array<std::array<double, MAX_INTERFACES>, 10> ifvalue{};   // 110..119 by interface
    std::array<std::array<std::array<double, MAX_INTERFACE_DEFECTS>, MAX_INTERFACES>, 2> ifoccupation{};
    std::map<int, RecordData> profiles;              // profile slots that hold data, by slot number
    std::string failure;                             // why the step's calculation failed; empty: it did not
};

struct RecordResults {
    Recorder recorddef;
    Batch batchdef;
    int nrecordsteps = 0;
    std::vector<RecordStep> recordsteps;
    int currentstep = 0;
    DataListElement* firstresult = nullptr;   // not owned; cleared when the results list is emptied
};
extern RecordResults resultsofrecording;

// The profile slot of an item (a number unique to the slot), or -1 for a scalar item or one without slot.
int RecordProfileSlot(const RecorderParameter& item);

int InitialiseRecordResults(const Batch& batch, const Recorder& recorder, RecordResults& results);
// Stores count values x factor into the slot unless it holds data already (-1 then).
int assignRecordData(int count, const double* values, double factor, RecordData& slot);
// A scalar item's value in the step (NaN when it was not determined, -2 for no slot); a profile item
// gives -1 and its slot in `profile` (not assigned when there is none).
double getRecordData(const RecorderParameter& item, const RecordStep& step, RecordData* profile);

// Stores the present batch step: scalars from the step's results element, profiles from the writers.
int saveCalculationRecord(RecordResults& results, Batch* batch);
// Switches on the sweeps the recorded items need.
void PrepareRecordingSweeps();
// The storage of a step's band, generation-recombination and small-signal profiles, handed to the
// writers of those results in their recording mode.
void StoreBandProfiles(const BandProfiles& b, const CalculationVariables& cv, RecordResults* r);
void StoreGenerationProfiles(const CalculationVariables& cv, const std::vector<double>& G, RecordResults* r);
void StoreACProfiles(const SmallSignalResult& s, const CalculationVariables& cv, RecordResults* r);

// Writes the recorder table of one type (0..7): mode 0 the window, 1 a file the user chooses, 3 handle.
void record_naar_file(int mode, int handle, int kind, RecordResults& results);

// The element of the first recorded step, when it is still in the results list (else null, and the
// link is dropped).
DataListElement* FirstRecordedElement(RecordResults& results);
// The results list was emptied: the recording holds nothing to show any more.
void ForgetRecordedResults();

void InstallRecorderServices();
