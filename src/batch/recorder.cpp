// Recorder items: texts, keywords, settings files.
#include "batch/recorder.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "model/errors.h"
#include "model/filekinds.h"
#include "model/globals.h"
#include "platform/fmtio.h"
#include "platform/numbertext.h"
#include "platform/util.h"
#include "problemfile/commentheader.h"
#include "problemfile/linereader.h"

// Holds the recorder's settings and turns recorder items into text, into keywords and back again
// from a settings file. One table of properties drives it: the display texts, the units, the file
// keywords and the check that an item can be recorded are looked up there by property code. Saving
// writes one block of lines per item from theRecorder. Reading goes the other way: lines become
// draft items, items that fail a check are dropped with a report, and the result replaces
// theRecorder in a single assignment at the end. The meaning of an item's place field depends on
// its type, so type and property must be known before place, defect and level can be judged.
Recorder theRecorder;

namespace {

// One recordable property. The code is the key by which the rest of the program refers to it; type
// ties it to the one group of results it belongs to, and RecordItemUsable refuses an item whose
// own type differs.
struct Prop {
    int type;
    int code;
    const char* ring;      // label of the property ring; null: not offered
    const char* text;      // null: composite, no text
    const char* shortText; // with a label (codes 25..28), else null
    // Goes into the label as written here, except that MakeRecordText chooses the unit of code 150
    // by the item's level.
    const char* unit;
    // The text that stands for the code in a settings file. It is matched as a prefix on reading,
    // so a keyword that begins with another keyword must be tried before the shorter one. Changing
    // a keyword makes files saved with the old one lose that property.
    const char* keyword;
};

// In the order the property ring lists them, type by type.
const Prop kProps[] = {
    {0, 0, "All cell characteristics", nullptr, nullptr, "", "all cell characteristics"},
    {0, 1, "Efficiency", "eta", nullptr, "(%)", "efficiency"},
    {0, 2, "Jsc", "Jsc", nullptr, "(mA/cm2)", "short circuit current"},
    {0, 3, "Voc", "Voc", nullptr, "(V)", "open circuit voltage"},
    {0, 4, "FF", "FF", nullptr, "(%)", "fill factor"},
    {0, 6, "J MPP", "J_MPP", nullptr, "(mA/cm2)", "current at maximum power"},
    {0, 5, "V MPP", "V_MPP", nullptr, "(V)", "voltage at maximum power"},
    {5, 90, "Current", "J [total]", nullptr, "(mA/cm2)", "general current"},
    {5, 91, "Capacitance", "C [total]", nullptr, "(nF/cm2)", "general capacitance"},
    {5, 92, "Conductance", "G [total]", nullptr, "(S/cm2)", "general conductance"},
    {5, 93, "Conductance/omega", "G/w [total]", nullptr, "(S.s/cm2)", "general G/w (conductance/omega)"},
    {5, 94, "Recombination/total", "Jrec [total]", nullptr, "(mA/cm2)", "general recombination total"},
    {5, 95, "Recombination/SRH", "Jrec [SRH]", nullptr, "(mA/cm2)", "general recombination SRH"},
    {5, 96, "Recombination/Radiative", "Jrec [radiative]", nullptr, "(mA/cm2)", "general recombination radiative"},
    {5, 97, "Recombination/Auger", "Jrec [Auger]", nullptr, "(mA/cm2)", "general recombination auger"},
    {1, 29, "Entire band diagram", nullptr, nullptr, "", "entire energy band diagram"},
    {1, 10, "Valence Band", "VB", nullptr, "(eV)", "valence band energy"},
    {1, 11, "Conduction Band", "CB", nullptr, "(eV)", "conduction band energy"},
    {1, 12, "Fermi level (electrons)", "Fn", nullptr, "(eV)", "electron Fermi level"},
    {1, 13, "Fermi level (holes)", "Fp", nullptr, "(eV)", "hole Fermi level"},
    {1, 14, "Electron density (n)", "n", nullptr, "(1/cm3)", "electron density"},
    {1, 15, "Hole density (p)", "p", nullptr, "(1/cm3)", "hole density"},
    {1, 16, "Charge in defects", "rho(defect)", nullptr, "(1/cm3)", "charge density in defects"},
    {1, 18, "Total charge", "rho", nullptr, "(1/cm3)", "total charge density"},
    {1, 19, "Electric field", "E", nullptr, "(V/cm)", "electric field"},
    {1, 17, "Nett doping density", "doping", nullptr, "(1/cm3)", "net doping density"},
    {1, 20, "Electron current", "jn", nullptr, "(mA/cm2)", "electron current"},
    {1, 21, "Hole current", "jp", nullptr, "(mA/cm2)", "hole current"},
    {1, 30, "Electron tunnel current", "jn [tunnel]", nullptr, "(mA/cm2)", "electron tunnel current"},
    {1, 31, "Hole tunnel current", "jp [tunnel]", nullptr, "(mA/cm2)", "hole tunnel current"},
    {1, 22, "Total current", "jtot", nullptr, "(mA/cm2)", "total current"},
    {1, 23, "Generation rate", "generation", nullptr, "(#/cm3.s)", "generation rate"},
    {1, 24, "Recombination rate", "recombination", nullptr, "(#/cm3.s)", "recombination rate"},
    {1, 25, "Cumulative generation rate", "cumulative generation", "cum. generation", "(mA/cm\xB2)",
     "integrated (cumulated) generation rate"},
    {1, 27, "Cumulative rec. rate L to R", "cumulative rec L to R", "cum. rec L to R", "(mA/cm\xB2)",
     "integrated (cumulated) recombination rate L to R"},
    {1, 28, "Cumulative rec. rate R to L", "cumulative rec R to L", "cum. rec R to L", "(mA/cm\xB2)",
     "integrated (cumulated) recombination rate R to L"},
    {1, 26, nullptr, "cumulative rec L to R", "cum. rec L to R", "(mA/cm\xB2)",
     "integrated (cumulated) recombination rate L to R"},
    {7, 130, "Composition", "composition", nullptr, "", "composition"},
    {7, 131, "Bandgap", "Eg", nullptr, "eV", "Eg"},
    {7, 132, "Electron affinity", "Chi", nullptr, "eV", "Chi"},
    {7, 133, "epsilon", "epsilon", nullptr, "", "epsilon"},
    {7, 134, "NC", "NC", nullptr, "1/cm\xB3", "NC"},
    {7, 135, "NV", "NV", nullptr, "1/cm\xB3", "NV"},
    {7, 136, "Electron thermal velocity", "electron th.velocity", nullptr, "cm/s", "electron thermal velocity"},
    {7, 137, "Hole thermal velocity", "hole th.velocity", nullptr, "cm/s", "hole thermal velocity"},
    {7, 138, "Electron mobility", "electron mobility", nullptr, "cm\xB2/V/s", "electron mobility"},
    {7, 139, "Hole mobility", "hole mobility", nullptr, "cm\xB2/V/s", "hole mobility"},
    {7, 140, "Electron tunnelmass", "electron mass", nullptr, "(rel.)", "electron eff. tunnelmass"},
    {7, 141, "Hole tunnelmass", "hole mass", nullptr, "(rel.)", "hole  eff. tunnelmass"},
    {7, 142, "Shallow donor concentration", "ND", nullptr, "1/cm\xB3", "shallow donor doping"},
    {7, 143, "Shallow acceptor concentration", "NA", nullptr, "1/cm\xB3", "shallow acceptor doping"},
    {7, 144, "Net shallow doping", "ND-NA", nullptr, "1/cm\xB3", "nett shallow doping"},
    {7, 145, "Defect density", "Nt", nullptr, "1/cm\xB3", "defect density"},
    {7, 149, "Defect energy", "Et", nullptr, "eV [above VB]", "defect energy"},
    {7, 150, "Activation energy", "Eact", nullptr, "eV", "activation energy"},
    {7, 146, "Radiative recombination coef.", "radiative rec. coef.", nullptr, "cm\xB3/s", "radiative recombination coef."},
    {7, 147, "Auger electron capture coef.", "electron Auger coef.", nullptr, "cm6/s", "electron Auger coef."},
    {7, 148, "Auger hole capture coef.", "hole Auger coef.", nullptr, "cm6/s", "hole Auger coef."},
    {6, 118, "Total interface current (js)", "js", nullptr, "(mA/cm2)",
     "(including tunneling) interface thermionic emisstion current"},
    {6, 119, "Surface charge (Pi)", "Pi", nullptr, "(C/cm2)", "(including tunneling) interface surface charge density"},
    {6, 120, "Electron occupation", "f_t_IF(electrons)", nullptr, "", "interface electron occupation"},
    {6, 121, "Hole occupation", "f_t_IF(holes)", nullptr, "", "interface hole occupation"},
    {6, 110, "jn1", "jn1", nullptr, "(mA/cm2)", "interface electron current left"},
    {6, 111, "jn2", "jn2", nullptr, "(mA/cm2)", "interface electron current right"},
    {6, 112, "jp1", "jp1", nullptr, "(mA/cm2)", "interface hole current left"},
    {6, 113, "jp2", "jp2", nullptr, "(mA/cm2)", "interface hole current right"},
    {6, 114, "jn1 [with tunnel]", "jn1[with tunnel]", nullptr, "(mA/cm2)",
     "(including tunneling) interface electron current left"},
    {6, 115, "jn2 [with tunnel]", "jn2[with tunnel]", nullptr, "(mA/cm2)",
     "(including tunneling) interface electron current right"},
    {6, 116, "jp1 [with tunnel]", "jp1[with tunnel]", nullptr, "(mA/cm2)",
     "(including tunneling) interface hole current left"},
    {6, 117, "jp2 [with tunnel]", "jp2[with tunnel]", nullptr, "(mA/cm2)",
     "(including tunneling) interface hole current right"},
    {2, 60, "Band to band generation", "Geh", nullptr, "(#/cm3.s)", "optical band to band generation"},
    {2, 69, "Total recombination", "Rec_tot", nullptr, "(#/cm3.s)", "total recombination rate"},
    {2, 70, "SRH recombination", "Rec_SRH", nullptr, "(#/cm3.s)", "SRG recombination rate"},
    {2, 71, "Radiative recombination", "Rec_Rad", nullptr, "(#/cm3.s)", "radiative recombination rate"},
    {2, 72, "Auger recombination", "Rec_auger", nullptr, "(#/cm3.s)", "Auger recombination rate"},
    {2, 65, "Capture of electrons", "electron capture", nullptr, "(#/cm3.s)", "thermal capture of electrons"},
    {2, 66, "Capture of holes", "hole capture", nullptr, "(#/cm3.s)", "thermal capture of holes"},
    {2, 63, "Thermal emission of electrons", "electron emission", nullptr, "(#/cm3.s)", "thermal emission of electrons"},
    {2, 64, "Thermal emission of holes", "hole emission", nullptr, "(#/cm3.s)", "thermal emission of holes"},
    {2, 61, "Generation of electrons (IPV)", "IPV Gn", nullptr, "(#/cm3.s)", "IPV generation of electrons"},
    {2, 62, "Generation of holes (IPV)", "IPV Gp", nullptr, "(#/cm3.s)", "IPV generation of holes"},
    {2, 67, nullptr, "net elec generation", nullptr, "(#/cm3.s)", "net generation of  electrons"},
    {2, 68, nullptr, "net hole generation", nullptr, "(#/cm3.s)", "net recombination of holes"},
    {3, 50, "Electrons", "f_t(electrons)", nullptr, "", "occupation probability with electrons"},
    {3, 51, "Holes", "f_t(holes)", nullptr, "", "occupation probability with holes"},
    {4, 80, "Electron current", "jn", nullptr, "(mA/cm2)", "ac electron current"},
    {4, 81, "Hole current", "jp", nullptr, "(mA/cm2)", "ac hole current"},
    {4, 82, "Displacement current", "jdispl", nullptr, "(mA/cm2)", "ac displacement current"},
    {4, 83, "Total current", "j", nullptr, "(mA/cm2)", "total ac current"},
    {4, 84, "Psi", "psi", nullptr, "(#kT/q)", "ac electrostatic potential"},
    {4, 85, "Fermi level (electrons)", "Fn", nullptr, "(#kT/q)", "ac electron Fermi level"},
    {4, 86, "Fermi level (holes)", "Fp", nullptr, "(#kT/q)", "ac hole Fermi level"},
};

// Indexed by rectype, and parallel to kTypeKeyword below: the entries of both follow the numbering
// of the types, not the order in which kProps lists them.
const char* const kTypeText[REC_TYPES] = {"Cell characteristics", "EB",         "Generation",         "Occupation",
                                          "AC",                   "General properties", "Interface", "Cell definition"};
// These strings are part of the file format: SaveRecordSettingsInFile writes them and
// RecorderKeyWordToREC_constant compares against the same array. Their spelling has to stay as it
// is for files already saved to be read.
const char* const kTypeKeyword[REC_TYPES] = {"cell characterisctics", "energy bands", "generation and recombination",
                                             "occupation of defects", "ac functions", "general", "interfaces",
                                             "cell definition"};

// Linear search by code alone. Gives null for a code without a row, which includes the -1 of a
// field that was not set, so callers test the result before using it. The pointer goes into the
// constant table and stays valid.
const Prop* FindProp(int code)
{
    for (const Prop& p : kProps)
        if (p.code == code) return &p;
    return nullptr;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char matters for bytes above 127, which may be negative as plain char;
    // std::tolower is undefined for negative values other than EOF. The length does not change, so
    // a position found in the lowered text also holds in the original.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
bool BeginsWith(const std::string& text, const std::string& word) { return BeginsWithNoCase(text, word); }

// Name for display of a layer counted from 0. When the present cell has no such layer the name
// falls back to a number counted from 1, so index 2 gives "layer 3".
std::string LayerName(int i)
{
    if (i >= 0 && i < zonnecel.numberOfLayers && i < MAX_LAYERS) return zonnecel.layer[i].name;
    return Fmt("%s<layer %i", i + 1);
}
std::string InterfaceName(int i)
{
    // A cell of N layers has N - 1 interfaces: with 3 layers only the indices 0 and 1 have a name,
    // and index 2 falls back to "interface 3".
    if (i >= 0 && i < zonnecel.numberOfLayers - 1 && i < MAX_INTERFACES) return zonnecel.interface[i].interfacename;
    return Fmt("%s<interface %i", i + 1);
}

// Tells whether a property is recorded at a particular place instead of once for the whole result.
// For types 2 and 7 this depends on the code: 61 to 68, and 145, 149 and 150. RecordItemUsable and
// PlaceTheCellLacks use it to decide whether the layer counts at all, and the conditions in
// SaveRecordSettingsInFile repeat the same ranges, so a change here has to be made there too.
bool HasPlace(int type, int prop)
{
    if (type == 2) return prop >= 61 && prop <= 68;
    if (type == 3 || type == 4 || type == 6) return true;
    if (type == 7) return prop == 145 || prop == 149 || prop == 150;
    return false;
}

}  // namespace

// Builds the item's text as "type: property - place - defect - level", with as many parts as the
// item needs, and stores it in recorder.rectext. Returns 1, or -1 for a bad index, type or
// property, for a composite, and for the place that stands for both ac parts; rectext and label
// are then left untouched. Example: type 3, property 50, layer 0, defect 1, level 0 in a cell
// without layers gives "Occupation: f_t(electrons) - layer 1 - defect 2 - level 1".
int MakeRecordText(Recorder& recorder, int index, std::string* label)
{
    if (index < 0 || index >= MAX_RECORDER_ITEMS) return -1;
    const RecorderParameter& it = recorder.rp[index];
    if (it.rectype < 0 || it.rectype >= REC_TYPES) return -1;
    const Prop* p = FindProp(it.recprop);
    // A composite has no text of its own; ExpandRecordItem splits it into properties that do.
    if (p == nullptr || p->text == nullptr) return -1;
    // Such an item stands for two results, so no single text fits it until it has been expanded.
    if (it.reclayer == REC_LAYER_BOTH) return -1;
    const char* text = (label && p->shortText) ? p->shortText : p->text;
    std::string unit = p->unit;
    // For the activation energy the level selects a process instead of a defect level, and only
    // process 20 is given relative to the valence band. The table cannot express this, as it holds
    // one unit per code.
    if (it.recprop == 150) unit = it.reclevel == 20 ? "eV [above VB]" : "eV";
    std::vector<std::string> parts;
    std::string place, defect, level;
    // Counts the parts of the text: 2 is type and property, 3 adds the place, 4 the defect, 5 the
    // level.
    int n = 2;
    if (it.reclayer >= 0 && it.reclayer <= 20) {
        if (it.rectype == REC_INTERFACE) {
            place = InterfaceName(it.reclayer);
            n = 3;
            // Only the two occupation properties of an interface belong to a single defect; the
            // currents and the charge stop at the interface name.
            if (it.defect >= 0 && (it.recprop == 120 || it.recprop == 121)) {
                defect = Fmt("%s<defect %i", it.defect + 1);
                n = 4;
            }
        } else {
            place = LayerName(it.reclayer);
            defect = Fmt("%s<defect %i", it.defect + 1);
            level = Fmt("%s<level %i", it.reclevel + 1);
            n = 5;
        }
    } else if (it.reclayer == REC_LAYER_REAL || it.reclayer == REC_LAYER_IMAG) {
        place = it.reclayer == REC_LAYER_REAL ? "re" : "im";
        n = 3;
    } else if (it.reclayer == REC_LAYER_ALL) {
        place = "all layers";
        defect = Fmt("%s<defect %i", it.defect + 1);
        if (it.reclevel != -1) level = Fmt("%s<level %i", it.reclevel + 1);
        n = 5;
    }
    if (n >= 4 || (n == 5)) {
        if (it.defect == -1) defect.clear();
        // Metastable defects have codes of their own outside the bulk defect indices, so the
        // "defect N" text made above would show a meaningless number and is replaced here. The
        // code less 99 gives the number shown: 100 reads "Metastable 1". Their level picks a
        // process, 20 for the first entry up to 24 for the last; another level gives an empty
        // text.
        if (it.defect == REC_DEFECT_METADEFECT1 || it.defect == REC_DEFECT_METADEFECT2) {
            defect = Fmt("%s<Metastable %i", it.defect - 99);
            static const char* const process[] = {"TR", "EC", "EE", "HC", "HE"};
            level = (it.reclevel >= 20 && it.reclevel <= 24) ? process[it.reclevel - 20] : "";
        }
    }
    if (it.reclevel == -1) level.clear();
    std::string s = std::string(kTypeText[it.rectype]) + ": " + text;
    if (n >= 3) s += " - " + place;
    if (n >= 4) s += " - " + defect;
    if (n == 5 && it.reclevel != -1) s += " - " + level;
    // Only the stored text is cut to the maximum length; the label is built from the property text
    // and is not affected by the cut.
    if (s.size() > MAX_SHORT_NAME_LENGTH) s.resize(MAX_SHORT_NAME_LENGTH);
    recorder.rectext = s;
    if (label) *label = Fmt("%s[w29]<%s %s", text, unit);
    return 1;
}

// Works on a temporary recorder that holds just this item, so theRecorder and its rectext stay as
// they are. Gives an empty string where MakeRecordText fails, for instance for a composite.
std::string RecordItemText(const RecorderParameter& item)
{
    Recorder r;
    r.rp[0] = item;
    return MakeRecordText(r, 0, nullptr) == 1 ? r.rectext : std::string();
}

std::string RecordItemLabel(const RecorderParameter& item)
{
    Recorder r;
    r.rp[0] = item;
    std::string label;
    return MakeRecordText(r, 0, &label) == 1 ? label : std::string();
}

// Turns a code into its file keyword; level 1 is the type, 2 the property, 3 the place. For
// another level `out` is not changed. A code of -1 gives "not applicable" at each level, and an
// unknown code gives a text that matches no keyword when read back, so it comes back as -1.
void REC_constantToRecorderKeyWord(int code, int level, std::string& out)
{
    if (level < 1 || level > 3) return;
    if (code == -1) {
        out = "not applicable";
        return;
    }
    if (level == 1) {
        out = (code >= 0 && code < REC_TYPES) ? kTypeKeyword[code] : "invalid REC_TYPE_constant (should not occur)";
        return;
    }
    if (level == 2) {
        const Prop* p = FindProp(code);
        out = p ? p->keyword : "invalid REC_PROP_constant (should not occur)";
        return;
    }
    switch (code) {
    case REC_LAYER_LAST: out = "last layer"; break;
    case REC_LAYER_REAL: out = "real part of ac property"; break;
    case REC_LAYER_IMAG: out = "imaginary part of ac property"; break;
    case REC_LAYER_BOTH: out = "real and imaginary part of ac property"; break;
    case REC_LAYER_ALL: out = "all layers"; break;
    default: out = "invalid REC_LAYER_constant (should not occur)"; break;
    }
}

std::string REC_constantToRecorderKeyWord(int code, int level)
{
    std::string s;
    REC_constantToRecorderKeyWord(code, level, s);
    return s;
}

// The reverse of REC_constantToRecorderKeyWord: returns the code of the first keyword with which
// the text begins, ignoring case, so trailing text does no harm. The result -1 covers "not
// applicable", an unknown keyword and an unknown level alike; a caller that must tell them apart
// has to look at the text first, as KeywordRule does.
int RecorderKeyWordToREC_constant(const std::string& text, int level)
{
    if (BeginsWith(text, "not applicable")) return -1;
    if (level == 1) {
        for (int t : {0, 1, 7, 2, 3, 4, 5, 6})
            if (BeginsWith(text, kTypeKeyword[t])) return t;
        return -1;
    }
    if (level == 2) {
        // Reading order: 0-6, 10-25, the two directed cumulated rates, the undirected one, 130-145,
        // 149, 150, 146-148, 29-31, 50-51, 60-72, 80-86, 90-97, 110-121.
        std::vector<int> order;
        for (int c = 0; c <= 6; ++c) order.push_back(c);
        for (int c = 10; c <= 25; ++c) order.push_back(c);
        // Code 26 is left out of the order: it has the same keyword as 27, so a saved 26 is read
        // back as 27.
        order.push_back(27);
        order.push_back(28);
        // The text without a direction is the beginning of both directed keywords, so it has to
        // come after 27 and 28. Tried earlier, it would turn "... recombination rate L to R" into
        // 28 instead of 27. The negative value marks the entry as no real code, as codes in the
        // table are 0 or higher.
        order.push_back(-28);   // the undirected keyword
        for (int c = 130; c <= 145; ++c) order.push_back(c);
        for (int c : {149, 150, 146, 147, 148, 29, 30, 31, 50, 51}) order.push_back(c);
        for (int c = 60; c <= 72; ++c) order.push_back(c);
        for (int c = 80; c <= 86; ++c) order.push_back(c);
        for (int c = 90; c <= 97; ++c) order.push_back(c);
        for (int c = 110; c <= 121; ++c) order.push_back(c);
        for (int c : order) {
            if (c == -28) {
                if (BeginsWith(text, "integrated (cumulated) recombination rate")) return 28;
                continue;
            }
            const Prop* p = FindProp(c);
            if (p && BeginsWith(text, p->keyword)) return c;
        }
        return -1;
    }
    if (level == 3) {
        for (int c : {REC_LAYER_LAST, REC_LAYER_ALL, REC_LAYER_REAL, REC_LAYER_IMAG, REC_LAYER_BOTH})
            if (BeginsWith(text, REC_constantToRecorderKeyWord(c, 3))) return c;
        return -1;
    }
    return -1;
}

int RecordPropertyType(int code)
{
    const Prop* p = FindProp(code);
    return p ? p->type : -1;
}

// The unit as the table has it. For code 150 this is "eV" whatever the level, whereas the label
// from MakeRecordText also depends on the level.
std::string RecordPropertyUnit(int code)
{
    const Prop* p = FindProp(code);
    return p ? p->unit : "";
}

// Needs both type and code to match. Empty for an unknown pair and for the codes 26, 67 and 68,
// which have no ring label although they do have a text and a keyword.
std::string RecordPropertyRingLabel(int type, int code)
{
    for (const Prop& p : kProps)
        if (p.type == type && p.code == code && p.ring) return p.ring;
    return "";
}

// The codes that have a keyword at the given level, in table order for properties. Level 2
// includes the composites and the codes that are not offered in the ring; an unknown level gives
// an empty list.
std::vector<int> RecorderKeyCodes(int level)
{
    std::vector<int> v;
    if (level == 1)
        for (int t = 0; t < REC_TYPES; ++t) v.push_back(t);
    if (level == 2)
        for (const Prop& p : kProps) v.push_back(p.code);
    if (level == 3) v = {20, 21, 22, 23, 24};
    return v;
}

// Checks that each field the item's type relies on lies within the fixed limits of the store,
// because those fields later serve as indices. Fields the type does not use are not looked at. The
// limits are the program's maxima, not the size of the present cell, which PlaceTheCellLacks
// judges. Composites and the combined ac place are refused, so ExpandRecordItem has to come first.
bool RecordItemUsable(const RecorderParameter& it)
{
    if (it.rectype < 0 || it.rectype >= REC_TYPES) return false;
    const Prop* p = FindProp(it.recprop);
    if (p == nullptr || p->type != it.rectype || p->text == nullptr) return false;
    const bool layer = it.reclayer >= 0 && it.reclayer < MAX_LAYERS;
    const bool bulkDefect = it.defect >= 0 && it.defect < MAX_BULK_DEFECTS;
    const bool meta = it.defect == REC_DEFECT_METADEFECT1 || it.defect == REC_DEFECT_METADEFECT2;
    const bool level = it.reclevel >= 0 && it.reclevel < MAX_DEFECT_LEVELS;
    switch (it.rectype) {
    case REC_CELLCHAR:
    case REC_GENERAL:
    case REC_EB: return true;
    // The rates 61 to 68 belong to one defect level in one layer and need all three indices; the
    // other properties of this type need none.
    case REC_GENREC: return !HasPlace(2, it.recprop) || (layer && bulkDefect && level);
    // A metastable defect needs no level here, whereas a bulk defect does.
    case REC_OCCUPATION: return layer && ((bulkDefect && level) || meta);
    case REC_AC: return it.reclayer == REC_LAYER_REAL || it.reclayer == REC_LAYER_IMAG;
    case REC_INTERFACE:
        if (it.reclayer < 0 || it.reclayer >= MAX_INTERFACES) return false;
        return (it.recprop != 120 && it.recprop != 121) || (it.defect >= 0 && it.defect < MAX_INTERFACE_DEFECTS);
    case REC_CELLDEF: {
        if (!HasPlace(7, it.recprop)) return true;
        const bool place = layer || it.reclayer == REC_LAYER_ALL;
        // Three different demands: the density (145) takes a bulk or a metastable defect without a
        // level, the defect energy (149) a bulk defect with a level, and the activation energy
        // (150) only a metastable defect with a process from 20 to 24.
        if (it.recprop == 145) return place && (bulkDefect || meta);
        if (it.recprop == 149) return place && bulkDefect && level;
        return place && meta && it.reclevel >= 20 && it.reclevel <= 24;
    }
    default: return false;
    }
}

// Returns the words that name the missing place, made to follow "names" in a report, or an empty
// string when nothing is wrong. With layers at 0 or below there is no cell to compare with and
// nothing is refused. Example: a cell of 3 layers accepts the layers 0 to 2 and the interfaces 0
// and 1, so layer 3 and interface 2 are reported.
std::string PlaceTheCellLacks(const RecorderParameter& it, int layers)
{
    if (layers <= 0) return {};
    const bool layer = it.reclayer >= 0 && it.reclayer < MAX_LAYERS;
    // The layer field is judged only for results that are recorded in a layer; for other types it
    // may hold a leftover value or an ac part.
    const bool named = (it.rectype == REC_GENREC && HasPlace(2, it.recprop)) || it.rectype == REC_OCCUPATION ||
                       (it.rectype == REC_CELLDEF && HasPlace(7, it.recprop));
    if (named && layer && it.reclayer >= layers)
        return Fmt("%s<layer %i (counted from 0), which the cell lacks: it has %i layers", it.reclayer, layers);
    if (it.rectype == REC_INTERFACE && it.reclayer >= 0 && it.reclayer >= layers - 1)
        return Fmt("%s<interface %i (counted from 0), which the cell lacks: it has %i interfaces", it.reclayer,
                   layers - 1);
    return {};
}

// Splits an item that stands for several results into items that each record one: six for the cell
// characteristics, four for the band diagram, two for an ac property with both parts. Any other
// item comes back alone and unchanged. The order of the codes is the order of the results, so the
// cell characteristics give efficiency, Voc, Jsc, FF, V MPP and J MPP.
std::vector<RecorderParameter> ExpandRecordItem(const RecorderParameter& item)
{
    std::vector<RecorderParameter> parts;
    // Copies the item and replaces property or place; -1 keeps the item's own value, so type,
    // defect and level carry over to each part.
    auto with = [&](int prop, int place) {
        RecorderParameter p = item;
        if (prop >= 0) p.recprop = prop;
        if (place >= 0) p.reclayer = place;
        parts.push_back(p);
    };
    if (item.rectype == REC_CELLCHAR && item.recprop == 0)
        for (int c : {1, 3, 2, 4, 5, 6}) with(c, -1);
    else if (item.rectype == REC_EB && item.recprop == 29)
        for (int c : {11, 10, 12, 13}) with(c, -1);
    else if (item.rectype == REC_AC && item.reclayer == REC_LAYER_BOTH)
        for (int c : {REC_LAYER_REAL, REC_LAYER_IMAG}) with(-1, c);
    else
        parts.push_back(item);
    return parts;
}

void SetRecorderTypeFlags(Recorder& r)
{
    // Cleared first, so that a type whose last item was removed does not keep its flag.
    r.typeflag.fill(0);
    for (int i = 0; i < r.nrp && i < MAX_RECORDER_ITEMS; ++i)
        if (r.rp[i].rectype >= 0 && r.rp[i].rectype < REC_TYPES) r.typeflag[r.rp[i].rectype] = 1;
}

// Writes theRecorder to an open file; the caller owns the handle and closes it, and a negative
// handle does nothing. Each block holds only the lines its type needs. What RecordItemUsable
// demands of an item has to be written here, or the item is dropped when the file is read back.
void SaveRecordSettingsInFile(int f, int header)
{
    if (f < 0) return;
    if (header == 1) WriteCommentLinesInFile(f, "Record Settings file");
    const Recorder& r = theRecorder;
    // Worked out anew from the items, so the line at the end agrees with them even when the
    // recorder's own typeflag is out of date.
    std::array<int, REC_TYPES> flags{};
    for (int i = 0; i < r.nrp && i < MAX_RECORDER_ITEMS; ++i) {
        const RecorderParameter& it = r.rp[i];
        if (it.rectype >= 0 && it.rectype < REC_TYPES) flags[it.rectype] = 1;
        FmtFile(f, "\n");
        // Composites get no block, but their type flag has already been set above. This leaves a
        // gap in the numbers of the blocks, which does no harm: the reader counts block headers
        // and ignores the number in them.
        if ((it.rectype == 0 && it.recprop == 0) || (it.rectype == 1 && it.recprop == 29) ||
            (it.rectype == 4 && it.reclayer == REC_LAYER_BOTH))
            continue;
        FmtFile(f, "Recorder parameter %i[w3] :\n\n", i);
        FmtFile(f, "recorder type :%s\n", REC_constantToRecorderKeyWord(it.rectype, 1));
        FmtFile(f, "recorder property :%s\n", REC_constantToRecorderKeyWord(it.recprop, 2));
        const int t = it.rectype, p = it.recprop;
        const bool rates = t == 2 && p >= 61 && p <= 68;
        const bool cd = t == 7 && (p == 145 || p == 149 || p == 150);
        // The layer is written as a number even when it is the code for all layers; the reader
        // accepts a number or a keyword here.
        if (rates || t == 3 || cd) FmtFile(f, "recorder layer :%i[w3]\n", it.reclayer);
        // The ac part shares the reclayer field with layer and interface, so it is written as a
        // keyword under a key of its own.
        if (t == 4) FmtFile(f, "recorder ac property :%s\n", REC_constantToRecorderKeyWord(it.reclayer, 3));
        if (t == 6) FmtFile(f, "recorder interface :%i[w3]\n", it.reclayer);
        if (rates || t == 3 || cd || (t == 6 && (p == 120 || p == 121))) FmtFile(f, "recorder defect :%i[w3]\n", it.defect);
        if (rates || t == 3 || (t == 7 && (p == 149 || p == 150))) FmtFile(f, "recorder level :%i[w3]\n", it.reclevel);
    }
    // An empty recorder gets no flag line; SetRecordFromFile then works the flags out from the
    // items.
    if (r.nrp >= 1) {
        std::string line = "\nRecorder type flag : ";
        for (int k = 0; k < REC_TYPES; ++k) line += Fmt("\t%i[w2]", flags[k]);
        FmtFile(f, "%s\n", line);
    }
}

namespace {

// What stands where a whole number is read: none (a word, or nothing), a whole number, or a number
// that cannot be taken (a mark between its digits, "0,5", "1'0", "1e400"; not whole; beyond any
// index), which `why` then names. A number that runs into text ("1x") is the number it begins with;
// `why` then says so, for a report.
enum class WholeRead { None, Read, Refused };

// The whole number at `pos` (blanks skipped), by the one rule of numbers; `pos` moves past it.
WholeRead WholeAt(const std::string& line, std::size_t& pos, int& v, std::string& why)
{
    // A misspelt number that begins with a readable one is taken and `why` is filled as well, so a
    // result of Read does not mean that `why` is empty. One without such a beginning is refused.
    const WrittenNumber n = ReadWrittenNumber(line, pos);
    if (n.Misspelt() && !n.leading) {
        why = MisspeltText(n) + " cannot be read as a number";
        return WholeRead::Refused;
    }
    if (n.Misspelt()) why = "the number is misspelt: " + TakenNumberText(n);
    else if (!n.Read()) return WholeRead::None;
    // Refuses fractions and anything beyond a million either way: "3.0" passes as 3, while "2.5"
    // is cut to 2, differs from itself and is refused. `v` is set only after this test, so the
    // caller's value survives a refusal.
    if (n.value != static_cast<double>(static_cast<long>(n.value)) || n.value < -1000000 || n.value > 1000000) {
        why = "\"" + line.substr(n.begin, n.end - n.begin) + "\" is no whole number of an index";
        return WholeRead::Refused;
    }
    v = static_cast<int>(n.value);
    pos = n.end;
    return WholeRead::Read;
}

// The whole number after the colon that follows `at`.
WholeRead WholeAfterColon(const std::string& line, std::size_t at, int& v, std::string& why)
{
    std::size_t pos = line.find(':', at);
    // A missing colon counts as no number, the same as a word after the colon.
    if (pos == std::string::npos) return WholeRead::None;
    ++pos;
    return WholeAt(line, pos, v, why);
}

// The rest of the line after the first colon from `at` on, without leading spaces. Text after the
// keyword is kept, which is harmless because keywords are compared as prefixes.
std::string AfterColon(const std::string& line, std::size_t at)
{
    std::size_t c = line.find(':', at);
    if (c == std::string::npos) return "";
    ++c;
    while (c < line.size() && line[c] == ' ') ++c;
    return line.substr(c);
}

// Reads the keyword after the colon. "not applicable" leaves the field at the value passed in
// `keep`, and is tested first because the general lookup would return the same -1 for it as for an
// unknown word.
int KeywordRule(const std::string& line, std::size_t at, int level, int keep)
{
    const std::string text = AfterColon(line, at);
    if (BeginsWith(text, "not appl")) return keep;
    return RecorderKeyWordToREC_constant(text, level);
}

}  // namespace

// Reads a settings file into theRecorder. Returns 0 when the file was read, even if items in it
// were dropped, -1 when it is missing or cannot be opened, and kSettingsFileRefused when it could
// not be read to its end. Lines are first gathered into draft items and checked only afterwards,
// since the lines of a block may come in any order. The path is a copy, so completing it does not
// change the caller's string.
int SetRecordFromFile(std::string path)
{
    CheckVORNAPaths(&path, nullptr, path, FILEKIND_RECORD_SETTINGS);
    long long size = 0;
    if (GetFileSize(ToPlatformPath(path), size) < 0) return -1;
    const int f = OpenFile(ToPlatformPath(path), FileAccess::Read);
    if (f < 0) {
        VORNAErrorMessage("Error whilst setting the recorder: SetRecordFromFile()",
                          Fmt("%s<Record Settings File not found:\n   %s", path));
        return -1;
    }
    constexpr const char* kReadTitle = "Error whilst reading recorder settings from srf file";
    constexpr int kLineLimit = 119;
    // A file that cannot be read to its end leaves the recorder as it was.
    std::vector<NumberedLine> read;
    // Asks for one character more than the limit, so that a line of 120 characters can still be
    // told from one of exactly 119. The file is closed right after, before the result is tested,
    // so the refusal does not leave it open.
    const bool whole = ReadSignificantLines(f, kLineLimit + 1, FILEKIND_RECORD_SETTINGS, kReadTitle, path, read);
    CloseFile(f);
    if (!whole) return kSettingsFileRefused;
    // A separate recorder is filled, so that theRecorder keeps its old items until the new set is
    // complete.
    Recorder r;
    for (RecorderParameter& p : r.rp) p = RecorderParameter{};
    std::vector<RecorderParameter> items;
    // Runs parallel to items: lines[i] is the line on which block i begins, for use in the reports
    // after the loop.
    std::vector<long> lines;
    std::vector<std::size_t> unreadItems;   // items that hold a number that cannot be read
    bool flagsRead = false;
    // Lines that hold no key of the file are not read; the first is named in one report.
    int unknownLines = 0;
    long firstUnknown = 0;
    std::string firstUnknownText;
    for (const NumberedLine& next : read) {
        const std::string& line = next.text;
        const long number = next.number;
        const int n = static_cast<int>(line.size());
        // Counts each line that is not read but remembers only the first, so a wrong kind of file
        // leads to one report instead of one per line.
        const auto unknown = [&] {
            if (unknownLines++ > 0) return;
            firstUnknown = number;
            firstUnknownText = line.substr(0, kLineLimit);
        };
        const auto refusedNumber = [&](const std::string& why) {
            ReportInputRefused(kReadTitle, Fmt("%s<Record Settings File: %s (line %i)\n%s: not taken", path,
                                               static_cast<int>(number), why));
        };
        // Reports a number that was taken although text runs into it; an empty `why` means there
        // is nothing to say.
        const auto takenNumber = [&](const std::string& why) {
            if (!why.empty())
                ReportInputRefused(kReadTitle, Fmt("%s<Record Settings File: %s (line %i)\n%s", path,
                                                   static_cast<int>(number), why));
        };
        // A line beyond the limit is refused whole, never read cut.
        if (n > kLineLimit) {
            unknown();
            continue;
        }
        const std::string low = Lower(line);
        std::size_t at = 0;
        // Looks for the key anywhere in the line, ignoring case, and leaves its position in `at`.
        // The helpers below read the value from that position, so they may be called only after a
        // successful test.
        auto has = [&](const char* key) {
            at = low.find(Lower(key));
            return at != std::string::npos;
        };
        // Starts a new item with default fields; the lines that follow fill it until the next
        // header. The number on the header line is not read.
        if (has("recorder parameter")) {
            items.push_back(RecorderParameter{});
            lines.push_back(number);
            continue;
        }
        if (has("recorder type flag :")) {
            // 20 is the length of "recorder type flag :", so reading starts right after the colon.
            // This line is handled before the test for an open block because it belongs to the
            // whole file, not to an item.
            std::size_t from = at + 20;
            bool refused = false;
            for (int k = 0; k < REC_TYPES; ++k) {
                int v = 0;
                std::string why;
                const WholeRead flag = refused ? WholeRead::None : WholeAt(line, from, v, why);
                if (flag == WholeRead::Refused) {
                    refusedNumber(why);
                    refused = true;
                }
                if (flag == WholeRead::Read) takenNumber(why);
                r.typeflag[k] = static_cast<short>(flag == WholeRead::Read && v == 1 ? 1 : 0);
                // Once a flag cannot be read, the position moves to the end of the line, so the
                // remaining types get 0 instead of a value that belongs to another type. A short
                // line therefore simply leaves the last types at 0.
                if (flag != WholeRead::Read) from = line.size();
            }
            flagsRead = true;
            continue;
        }
        if (items.empty()) {   // level lines before the first block belong to no item
            unknown();
            continue;
        }
        RecorderParameter& it = items.back();
        // A text that names no keyword of its level (a misspelt word, or none) is reported with its
        // line; the level still takes the -1 the keyword rule gives, so the item names no result and
        // is dropped below.
        const auto keyword = [&](int level, int keep) {
            const int code = KeywordRule(line, at, level, keep);
            if (code < 0) {
                static const char* const kLevel[] = {"", "type", "property", "place"};
                ReportInputRefused(kReadTitle, Fmt("%s<Record Settings File: %s (line %i)\n\"%s\" is no recorder %s "
                                                   "keyword: the item names no result",
                                                   path, static_cast<int>(number), AfterColon(line, at), kLevel[level]));
            }
            return code;
        };
        // A number that cannot be read is reported with the line, and the item that holds it is not
        // recorded: recorded without it, it would record another result than the one named.
        const std::size_t item = items.size() - 1;
        const auto refusedItemNumber = [&](const std::string& why) {
            refusedNumber(why);
            // An item with several unreadable numbers is entered once. Comparing with the last
            // entry is enough, because items are filled one after the other.
            if (unreadItems.empty() || unreadItems.back() != item) unreadItems.push_back(item);
        };
        // Reads a field that may be a number or a place keyword. A number from 0 up is taken as it
        // is. A negative one matches no keyword and ends as -1, so "recorder level : -1" and
        // "recorder level : -5" both give -1 without a report. A word goes through the keyword
        // rule, which reports one it does not know.
        auto numberLine = [&](int& field) {
            int v = 0;
            std::string why;
            const WholeRead read = WholeAfterColon(line, at, v, why);
            if (read == WholeRead::Read) takenNumber(why);
            if (read == WholeRead::Refused) refusedItemNumber(why);
            else if (read == WholeRead::Read && v >= 0) field = v;
            else if (read == WholeRead::Read) field = KeywordRule(line, at, 3, field);
            else field = keyword(3, field);
        };
        if (has("recorder type :")) it.rectype = keyword(1, it.rectype);
        else if (has("recorder property :")) it.recprop = keyword(2, it.recprop);
        else if (has("recorder layer :")) numberLine(it.reclayer);
        else if (has("recorder ac property :")) it.reclayer = keyword(3, it.reclayer);
        else if (has("recorder interface :")) {
            // Unlike numberLine, this takes a negative number as written and leaves the field
            // alone when a word stands there; RecordItemUsable later refuses an interface index
            // below 0.
            int v = -1;
            std::string why;
            const WholeRead read = WholeAfterColon(line, at, v, why);
            if (read == WholeRead::Refused) refusedItemNumber(why);
            else if (read == WholeRead::Read) {
                takenNumber(why);
                it.reclayer = v;
            }
        } else if (has("recorder defect :")) numberLine(it.defect);
        else if (has("recorder level :")) numberLine(it.reclevel);
        else unknown();
    }
    if (unknownLines > 0)
        ReportInputRefused(kReadTitle,
                           Fmt("%s<Record Settings File: %s (line %i)\n%i line(s) hold no recorder setting or are "
                               "longer than %i characters and were not read; the first:\n\"%s\"",
                               path, static_cast<int>(firstUnknown), unknownLines, kLineLimit, firstUnknownText));
    // Every field of an item becomes an index of the store: an item that names no slot is dropped.
    for (std::size_t i = 0; i < items.size(); ++i) {
        // This test comes first: the unreadable field still has its earlier value, so the item
        // might pass the checks below and record something other than what the file names.
        if (std::find(unreadItems.begin(), unreadItems.end(), i) != unreadItems.end()) {
            ReportInputRefused(kReadTitle, Fmt("%s<Record Settings File: %s (line %i)\nRecorder parameter %i holds a "
                                               "number that cannot be read: discarded, not recorded",
                                               path, static_cast<int>(lines[i]), static_cast<int>(i)));
            continue;
        }
        // Has to come before the cell is consulted and before the item is stored, because it is
        // what keeps the indices within the arrays. It also drops composites and items whose
        // keyword was not recognised.
        if (!RecordItemUsable(items[i])) {
            ReportInputRefused(kReadTitle,
                              Fmt("%s<Record Settings File: %s (line %i)\nRecorder parameter %i names no recordable "
                                  "result (type %i, property %i, place %i, defect %i, level %i): discarded",
                                  path, static_cast<int>(lines[i]), static_cast<int>(i), items[i].rectype,
                                  items[i].recprop, items[i].reclayer, items[i].defect, items[i].reclevel));
            continue;
        }
        // An item that names a layer or an interface the present cell lacks would record nothing. (With
        // no cell yet, or a batch over definition files, the cell to judge it by is not known here.)
        if (const std::string lacks =
                PlaceTheCellLacks(items[i], theBatch.deffileswitch ? 0 : zonnecel.numberOfLayers);
            !lacks.empty()) {
            ReportInputRefused(kReadTitle, Fmt("%s<Record Settings File: %s (line %i)\nRecorder parameter %i names %s: "
                                               "discarded",
                                               path, static_cast<int>(lines[i]), static_cast<int>(i), lacks));
            continue;
        }
        // Only items that passed the checks count towards the limit; dropped ones take no slot.
        // The loop ends here, so the excess is reported once.
        if (r.nrp >= MAX_RECORDER_ITEMS) {
            ReportInputRefused(kReadTitle,
                              Fmt("%s<Record Settings File: %s (line %i)\nThe number of recorder parameters is "
                                  "limited to %i: the rest is discarded",
                                  path, static_cast<int>(lines[i]), MAX_RECORDER_ITEMS));
            break;
        }
        r.rp[r.nrp++] = items[i];
    }
    // Flags read from the file are kept as they stand. Without a flag line they are worked out
    // here, after the loop, so that only items that were kept count.
    if (!flagsRead) SetRecorderTypeFlags(r);
    // The only place where the reader changes the live recorder; each earlier return leaves it as
    // it was.
    theRecorder = r;
    return 0;
}
