// Descriptions of batch-parameter keys and the batch block of result heads.
#include "batch/batchtext.h"

#include <algorithm>
#include <iterator>

#include "batch/batchkeys.h"
#include "model/datalist.h"
#include "model/quantities.h"
#include "platform/fmtio.h"
#include "results/resultout.h"

namespace {

// Turns the numeric codes of a batch row into readable text, looked up against a given device. The
// central routine reads the key from its first level down: level 1 picks a layer, contact,
// interface, working-point quantity, illumination or tunnelling switch, and the deeper codes are
// read in that context. Texts come partly from the quantity table of the model and partly from the
// switches and small tables here. The one-line description and the short label both come out of
// that same walk, so they describe the same key. The functions keep no state of their own between
// calls.
constexpr std::size_t kTextWidth = 255;

// Shorter strings pass unchanged. The texts are in a single-byte code page, so a cut by bytes
// cannot split a character; for that reason the cut belongs before DisplayText, which can turn one
// byte into two.
std::string Cut(std::string s)
{
    if (s.size() > kTextWidth) s.resize(kTextWidth);
    return s;
}

// Gives the front half of an energy description, with a trailing blank because the caller appends
// the reference text. Distribution 3 with bulk reference 2 reads "CB tail; peak level Et below EC
// [eV]". Any code outside 1 to 4 reads as a single level.
const char* PeakText(int distribution)
{
    switch (distribution) {
    case 1: return "uniform; central level Et ";
    case 2: return "Gau\xDF; central level Et ";
    case 3: return "CB tail; peak level Et ";
    case 4: return "VB tail, peak level Et ";
    default: return "single level Et ";
    }
}
// Unlike PeakText this is a complete text. A code outside 1 to 4 is a single level, which has no
// width to describe.
const char* WidthText(int distribution)
{
    switch (distribution) {
    case 1: return "uniform; total width Ekar [eV]";
    case 2: return "Gau\xDF;std. dev. Ekar [eV]";
    case 3: return "CB tail energy Ekar [eV]";
    case 4: return "VB tail energy Ekar [eV]";
    default: return "not applicable";
    }
}

// Sets two forms of one reference: text continues PeakText, label is the axis title. Reference 2
// counts downwards from EC, hence EC-Et, while the other two count upwards. Codes other than 1 and
// 2 fall back to EV, the same choice DefectEnergy in celldef.cpp makes.
void BulkReference(int ref, std::string& text, std::string& label)
{
    switch (ref) {
    case 1: text = "above Ei [eV]", label = "Et-Ei [eV]"; break;
    case 2: text = "below EC [eV]", label = "EC-Et [eV]"; break;
    default: text = "above EV [eV]", label = "Et-EV [eV]"; break;
    }
}
// Interface codes start at 4, so a bulk code such as 1 ends in the default, the highest EV. Left
// and right are told apart because the two neighbouring layers have their own bands.
void InterfaceReference(int ref, std::string& text, std::string& label)
{
    switch (ref) {
    case 4: text = "below lowest EC [eV]", label = "Et-EC_min [eV]"; break;
    case 5: text = "above Ei left [eV]", label = "Et-Ei_left [eV]"; break;
    case 6: text = "above Ei right [eV]", label = "Et-Ei_right [eV]"; break;
    case 7: text = "above EV left [eV]", label = "Et-EV_left [eV]"; break;
    case 8: text = "above EV right [eV]", label = "Et-EV_right [eV]"; break;
    case 9: text = "above middle IF gap [eV]", label = "Et-E_mid_interface [eV]"; break;
    default: text = "above highest EV [eV]", label = "Et-EV_max [eV]"; break;
    }
}

struct LayerText {
    int code;
    const char* text;
    const char* label;
};
// A layer's key that names no quantity; the quantities' texts are their rows'.
const LayerText kLayer[] = {
    {BP2_TUNNEL_LAYER, "Intra-band tunneling ?", "intraband tunnel?"},
};

// A defect's key that names no quantity of its own; the quantities' texts are their rows'.
const LayerText kBulkDefect[] = {
    {BP3_NT_PEAK, "peak defect density[1/cm\xB3.eV]", "Nt (peak) [1/cm3.eV]"},
};

// The description and column heading of the quantity of the record with the batch code, as its
// row names it; false when no row names it.
bool RowTexts(QuantityRecord record, int code, std::string& text, std::string& label)
{
    // Nothing is written to text or label before a description is found, so after false the caller
    // can still try another source. A row without a label counts as found and empties the label.
    const DeviceQuantity* q = QuantityOfBatchCode(record, code);
    if (q == nullptr || q->batchText == nullptr) return false;
    text = q->batchText;
    label = q->batchLabel != nullptr ? q->batchLabel : "";
    return true;
}

// Linear search; null when no entry has the code, which callers must test before use.
const LayerText* Find(const LayerText* table, std::size_t n, int code)
{
    for (std::size_t i = 0; i < n; ++i)
        if (table[i].code == code) return &table[i];
    return nullptr;
}

// The Profile of a layer quantity that names a graded part, or null. The head has never named a
// part of a graded tunnelling mass.
const Profile* GradedProfile(const LayerParameters& layer, int l2)
{
    if (l2 == BP2_MASS_E_LAYER || l2 == BP2_MASS_H_LAYER) return nullptr;
    return LayerProfile(layer, l2);
}

// Names the parameters whose meaning depends on the grading law; an empty name leaves the level-4
// text empty. Law 2 gives "bowing factor" and "minimal value".
void LawParameterTexts(int law, const char*& p3, const char*& p4, const char*& p5)
{
    // Set before the switch because law 4 alone renames the fifth parameter.
    p5 = "profile par 5";
    switch (law) {
    case 1: case 3: case 6: case 12: p3 = ""; p4 = ""; break;
    case 2: p3 = "bowing factor"; p4 = "minimal value"; break;
    case 4: p3 = "back ground"; p4 = "charact. length L"; p5 = "charact. length R"; break;
    case 5: p3 = "a"; p4 = "b"; break;
    case 7: p3 = "short lambda peak A (nm)"; p4 = "short lambda peak B (nm)"; break;
    case 8: p3 = "exponent"; p4 = ""; break;
    case 9: p3 = "x min/max"; p4 = "y min/max"; break;
    default: p3 = "profile par 3"; p4 = "profile par 4"; break;
    }
}

}  // namespace

// There are three outcomes: a text, a cleared string, or, for a first level that is neither a
// layer index nor temperature, voltage or illumination, the string exactly as passed in. Callers
// that want an empty result there must clear it first.
void MakeBatchParaString4(std::string& level4, const BatchParameter& row, const CellParameters& cell)
{
    const int l1 = row.label1, l2 = row.label2, l4 = row.label4;
    if (l1 == BP1_TEMPERATURE || l1 == BP1_VOLTAGE || l1 == BP1_ILLUMINATION) {
        level4 = l4 == BP4_INITIAL_WP ? "initial workpoint" : "";
        return;
    }
    if (l1 < 0 || l1 >= MAX_LAYERS) return;
    const Profile* p = GradedProfile(cell.layer[l1], l2);
    // Law 0 counts as ungraded, so whatever label4 holds, the row gets no level-4 text.
    if (p == nullptr || p->law == 0) {
        level4.clear();
        return;
    }
    const bool composition = l2 == BP2_COMPOSITION;
    const char *p3 = "", *p4 = "", *p5 = "";
    LawParameterTexts(p->law, p3, p4, p5);
    switch (l4) {
    // Under law 7 the A and B values are cut-off wavelengths rather than properties of the pure
    // materials, so both texts change with the law.
    case BP4_PURE_A: level4 = p->law == 7 ? "cut-off lambda A (nm)" : "pure A (y=0)"; break;
    case BP4_PURE_B: level4 = p->law == 7 ? "cut-off lambda B (nm)" : "pure B (y=1)"; break;
    case BP4_PAR3: level4 = p3; break;
    case BP4_PAR4: level4 = p4; break;
    case BP4_LEFT: level4 = composition ? "composition left" : "left side"; break;
    case BP4_RIGHT: level4 = composition ? "composition right" : "right side"; break;
    case BP4_PAR5: level4 = p5; break;
    case BP4_GRADING_FILE: level4 = "grading file"; break;
    case BP4_BOTH_MATERIALS: level4 = "both materials"; break;
    default: level4.clear(); break;
    }
}

// Each branch returns once its kind of key is settled, so the order of the tests decides which
// reading a code gets. The five outputs are cleared first; a code that matches nothing therefore
// yields empty strings instead of leftovers from an earlier call.
void MakeSeperateBatchParasStrings(std::string& s1, std::string& s2, std::string& s3, std::string& s4,
                                   const BatchParameter& row, const CellParameters& cell, std::string& label)
{
    s1.clear();
    s2.clear();
    s3.clear();
    s4.clear();
    label.clear();
    const int l1 = row.label1, l2 = row.label2, l3 = row.label3;
    // The code of a layer is also its index in cell.layer, so it must stay below MAX_LAYERS. The
    // number shown counts from 1: index 2 appears as (L3).
    if (l1 >= BP1_LAYER1 && l1 < MAX_LAYERS) {
        const LayerParameters& layer = cell.layer[l1];
        s1 = Cut(Fmt("%s<%s (L%i)", layer.name, l1 + 1));
        // Second-level codes below MAX_BULK_DEFECTS are defect indices; other layer codes are
        // tried after this branch.
        if (l2 >= 0 && l2 < MAX_BULK_DEFECTS) {
            // Level 0 speaks for the whole defect: it holds the number of levels and the
            // distribution and reference used below. With two or more levels the one from label4
            // is added to the text, where BP4_LEVEL1 shows as level 1.
            const BulkRecombinationParameters& first = layer.srh[l2][0];
            s2 = first.numberOfLevels >= 2 ? Fmt("%s<defect %i (level %i)", l2 + 1, row.label4 - BP4_LEVEL1 + 1)
                                           : Fmt("%s<defect %i", l2 + 1);
            // Energy and width are handled ahead of the quantity table because their wording
            // depends on the defect's distribution, which a fixed table text cannot express.
            if (l3 == BP3_ET) {
                std::string ref;
                BulkReference(first.energy.energyReference, ref, label);
                s3 = std::string(PeakText(first.energy.distribution)) + ref;
            } else if (l3 == BP3_EKAR) {
                s3 = WidthText(first.energy.distribution);
                label = "E_char [eV]";
            } else if (!RowTexts(QuantityRecord::BulkDefect, l3, s3, label)) {
                if (const LayerText* t = Find(kBulkDefect, std::size(kBulkDefect), l3)) {
                    s3 = t->text;
                    label = t->label;
                }
            }
            return;
        }
        if (l2 == BP2_META1 || l2 == BP2_META2) {
            s2 = Fmt("%s<metastable transition %i", l2 - BP2_META1 + 1);
            // A third level without a row in the table is described as the switch that allows the
            // transition.
            if (!RowTexts(QuantityRecord::Metastable, l3, s3, label)) {
                s3 = "allow metastable transition";
                label = "allow meta";
            }
            return;
        }
        if (RowTexts(QuantityRecord::Material, l2, s2, label)) {
            MakeBatchParaString4(s4, row, cell);
        } else if (const LayerText* t = Find(kLayer, std::size(kLayer), l2)) {
            s2 = t->text;
            label = t->label;
            MakeBatchParaString4(s4, row, cell);
        }
        return;
    }
    if (l1 == BP1_LEFT_CONTACT || l1 == BP1_RIGHT_CONTACT) {
        const bool left = l1 == BP1_LEFT_CONTACT;
        const ContactParameters& c = left ? cell.leftContact : cell.rightContact;
        s1 = left ? "left contact" : "right contact";
        // The filter has one describable value when it is on and independent of wavelength.
        // Otherwise both filter keys leave the second level and the label empty.
        const bool constantFilter = c.filterOn != 0 && c.wavelengthIndependent != 0;
        switch (l2) {
        case BP2_FILTER:
            if (constantFilter) s2 = label = c.filterTransmission == 1 ? "transmission T" : "reflection R";
            break;
        case BP2_FILTER_COMPLEMENT:
            if (constantFilter) s2 = label = c.filterTransmission == 1 ? "1-transmission" : "1-reflection";
            break;
        case BP2_TUNNEL_CONTACT: s2 = "Intra-band tunneling ?", label = "intraband tunnel?"; break;
        default:
            RowTexts(QuantityRecord::Contact, l2, s2, label);
            // A flat-band contact has no work function of its own to describe.
            if (l2 == BP2_WORKFUNCTION && c.flatband) s2.clear();
            break;
        }
        return;
    }
    if (l1 >= BP1_INTERFACE1 && l1 <= BP1_INTERFACE6) {
        const InterfaceParameters& f = cell.interface[l1 - BP1_INTERFACE1];
        s1 = Cut(Fmt("%s<%s (I%i)", f.interfacename, l1 - BP1_INTERFACE1 + 1));
        if (l2 >= BP2_IFDEFECT1 && l2 <= BP2_IFDEFECT3) {
            const InterfaceRecombinationParameters& d = f.ifdefect[l2 - BP2_IFDEFECT1];
            s2 = Fmt("%s<Defect %i", l2 - BP2_IFDEFECT1 + 1);
            // As for bulk defects, the energy and width texts depend on the distribution of this
            // very defect.
            switch (l3) {
            case BP3_IF_ET: {
                std::string ref;
                InterfaceReference(d.energy.energyReference, ref, label);
                s3 = std::string(PeakText(d.energy.distribution)) + ref;
                break;
            }
            case BP3_IF_EKAR: s3 = WidthText(d.energy.distribution), label = "E_char[eV]"; break;
            case BP3_IF_TUNNEL: s3 = "Tunneling to IF-traps ?", label = "tunnel to IF-traps?"; break;
            default: RowTexts(QuantityRecord::InterfaceDefect, l3, s3, label); break;
            }
            return;
        }
        if (l2 == BP2_TUNNEL_IF) s2 = "Intra-band tunneling ?", label = "intraband tunnel?";
        else RowTexts(QuantityRecord::Interface, l2, s2, label);
        return;
    }
    // A quantity of the working point, or of the front of the cell, as its row names it.
    if (RowTexts(QuantityRecord::WorkPoint, l1, s1, label)) {
        // These two can take their value from an initial working point, which shows in level 4.
        if (l1 == BP1_TEMPERATURE || l1 == BP1_VOLTAGE) MakeBatchParaString4(s4, row, cell);
        return;
    }
    switch (l1) {
    case BP1_INITIAL_WP: s1 = label = "initial workpoint file"; return;
    case BP1_ILLUMINATION:
        s1 = "illumination";
        MakeBatchParaString4(s4, row, cell);
        switch (l2) {
        case BP2_DARK: s2 = "dark ?", label = "dark?]"; break;
        case BP2_SIDE: s2 = "from left ?", label = "illumination from left?"; break;
        case BP2_ND_FILTER: s2 = label = "filter ND value"; break;
        case BP2_ND_TRANSMISSION: s2 = label = "ND filter transmission [-]"; break;
        case BP2_CUTOFF:
            s2 = "spectrumcutoff";
            // A third level that matches none of these tests leaves the bare "spectrumcutoff" with
            // an empty label.
            if (l3 == BP3_CUTOFF_ON) s3 = "on ?", label = "spectrumcutoff?]";
            if (l3 == BP3_SHORT_LAMBDA) s3 = label = "short lambda [nm]";
            if (l3 == BP3_LONG_LAMBDA) s3 = label = "long lambda [nm]";
            break;
        case BP2_MONOCHROMATOR:
            s2 = "Monochromator";
            if (l3 == BP3_PHOTON_FLUX) s3 = label = "photon flux [#/cm2.s]";
            if (l3 == BP3_PHOTON_POWER) s3 = label = "photon power [W/cm2]";
            break;
        case BP2_ATTENUATION: s2 = "generation file attenuation (%)", label = "file attenuation [%]"; break;
        case BP2_SPECTRUM_FILE: s2 = label = "spectrum file"; break;
        case BP2_GENERATION_FILE: s2 = label = "generation file"; break;
        default: break;
        }
        return;
    case BP1_TUNNELPROCESSES:
        s1 = "Allow tunneling";
        switch (l2) {
        case BP2_TUNNEL_BTOB: s2 = "Band to band", label = "Allow band to band tunneling"; break;
        case BP2_TUNNEL_INTRABAND: s2 = "Intraband", label = "Allow intraband tunneling"; break;
        case BP2_TUNNEL_IFACE: s2 = "Interface defect", label = "Allow iface def tunneling"; break;
        case BP2_TUNNEL_CONTACT_ALL: s2 = "Contact", label = "Allow contact tunneling"; break;
        default: break;
        }
        return;
    default: return;
    }
}

std::string BatchShortLabel(const BatchParameter& row, const CellParameters& cell)
{
    // The full walk is done and the four level texts are dropped, so the label cannot drift from
    // the one used with the description.
    std::string a, b, c, d, label;
    MakeSeperateBatchParasStrings(a, b, c, d, row, cell, label);
    return label;
}

void MakeBatchParasString(std::string& out, const BatchParameter& row, double value, const CellParameters& cell,
                          short withValue)
{
    std::string s1, s2, s3, s4, label;
    MakeSeperateBatchParasStrings(s1, s2, s3, s4, row, cell, label);
    std::string text = s1;
    // Empty levels are skipped together with their separator: "a", "", "c" becomes "a>>c".
    for (const std::string* s : {&s2, &s3, &s4})
        if (!s->empty()) text += Cut(">>" + *s);
    if (withValue) {
        // Both flags are needed: a list of plain numbers is written through value like any other
        // row.
        if (row.fromList == 1 && row.valuesAreFileNames == 1) {
            const int i = row.stepindex;
            // The step index is checked against the file list, so an index of -1 or one past the
            // end gives the placeholder text instead of reading outside the list.
            const bool known = i >= 0 && i < static_cast<int>(row.valuelistChartype.size());
            text += ":\t" + (known ? row.valuelistChartype[i] : std::string("(no file for this step)"));
        } else {
            text += ":\t" + Fmt("%s<%f[w10p3e2]", value);
        }
    }
    // The limit covers the finished line, value included.
    out = Cut(text);
}

// Must be applied once: a second pass would encode the already converted bytes again. The result
// can be longer than the input, up to twice its bytes.
std::string DisplayText(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        // Where char is signed, a byte above 127 would be negative and pass the test below as
        // plain ASCII; the cast prevents that.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80) {
            out += c;
        } else {
            // The top two bits go into the first byte and the low six into the second: 0xDF
            // becomes 0xC3 0x9F, and 0xB3 becomes 0xC2 0xB3.
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}

