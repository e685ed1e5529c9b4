// The short cell definition read straight from a definition file: the counts of layers,
// defects, levels, transitions and interfaces, and the flags and grading laws that decide which
// parameters of the device a batch may vary. The file's sections are walked by the section
// engine of the other readers (defsections.h); only the lines that carry such a count, flag or
// law are looked at, and the reading ends with the front contact.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "model/batchrecords.h"
#include "model/defects.h"
#include "model/limits.h"
#include "model/quantities.h"
#include "model/records.h"
#include "platform/fmtio.h"
#include "problemfile/celldef_reader.h"
#include "problemfile/defsections.h"
#include "problemfile/linereader.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"

namespace {

constexpr int kDropComments = 1;   // comments stay out of the remarks box

const DefLineStyle kShortLines{kDefFileLineLength, kDropComments,
                               "Function ReadShortCeldefVariableFromDefFile(): Error in the def-file !",
                               /*endTestFirst=*/false, /*reportNoLayer=*/true, /*requireLayer=*/true,
                               /*acceptEmptyDevice=*/false};

// The inherited Walk drives the reading and calls these overrides, which store what a line carries
// straight into s_. The count functions return references into the summary, so the walker and the
// line functions share the same counters. While the lines of a defect are read, its count must not
// include it yet: BulkLine and InterfaceDefectLine use the count as the index of the defect being
// read.
class ShortReader : public DefSectionWalker {
public:
    ShortReader(int file, const std::string& path, ShortCellDefinition& summary)
        : DefSectionWalker(file, path, kShortLines), s_(summary) {
        InitialiseProfile(scratch_);
    }

private:
    // The law (and kind of grading) of a graded line; nothing when the line gives no value: what it
    // would set keeps its value, as the full read keeps the quantity (and reports the line).
    std::optional<int> LawOfLine();
    std::optional<ShortProfile> ShortProfileOfLine();

    void ContactLine(bool front) override;
    int& LayerCount() override { return s_.numberOfLayers; }
    void LayerLine() override;
    int& BulkDefectCount() override { return s_.layer[CurrentLayerIndex()].srhteller; }
    void BulkLine() override;
    void MetastableOpened(int transition) override;
    void MetastableLine() override;
    // An interface is stored under the index of the current layer. The opening of its section
    // alone sets the flag; the name itself is not looked at.
    void InterfaceOpened() override { s_.interface[CurrentLayerIndex()].named = 1; }
    void InterfaceLine() override;
    int& InterfaceDefectCount() override { return s_.interface[CurrentLayerIndex()].numberOfDefects; }
    void InterfaceDefectLine() override;

    ShortCellDefinition& s_;
    ShortMetaDefect* metastable_ = nullptr;   // the transition being read
    Profile scratch_;   // the law of a line is read into it
};

// Reads the line as a full profile and passes on only the law. The scratch profile is shared by
// all calls, so nothing else in it may be relied on afterwards.
std::optional<int> ShortReader::LawOfLine() {
    try {
        InputLineToProfile(Line(), scratch_);
    } catch (const BadNumber& bad) {
        // Only a missing number is forgiven; any other bad number goes on to the caller.
        if (!bad.missing) throw;
        return std::nullopt;
    }
    return scratch_.law;
}

// Starts from a fresh ShortProfile and returns it whole, so the caller replaces law and gradedOn
// together or not at all, and a half-read line never reaches the summary.
std::optional<ShortProfile> ShortReader::ShortProfileOfLine() {
    ShortProfile p;
    try {
        InputLineToShortProfile(Line(), p);
    } catch (const BadNumber& bad) {
        if (!bad.missing) throw;
        return std::nullopt;
    }
    return p;
}

// The front contact of the file is the right contact in memory, the back contact the left one.
// Lines with none of these keys are passed over.
void ShortReader::ContactLine(bool front) {
    ShortContact& c = front ? s_.rightContact : s_.leftContact;
    const std::string& l = Line();
    if (BeginsWithNoCase(l, "flatband")) {
        CheckedSwitch(l, c.flatband, kOffOn);
    } else if (BeginsWithNoCase(l, "Tunneling to contact")) {
        CheckedSwitch(l, c.tunnelingToContact, kOffOn);
    } else if (BeginsWithNoCase(l, "optical filter")) {
        // The presence of the line switches the filter on. A line that holds both words ends with
        // filterTransmission 0, as "reflection" is tested last; with neither word the value stays.
        c.filterOn = 1;
        if (ContainsNoCase(l, "transmission")) c.filterTransmission = 1;
        if (ContainsNoCase(l, "reflection")) c.filterTransmission = 0;
    } else if (BeginsWithNoCase(l, "wavelength independent")) {
        CheckedSwitch(l, c.wavelengthIndependent, kOffOn);
    }
}

void ShortReader::LayerLine() {
    ShortLayer& layer = s_.layer[CurrentLayerIndex()];
    const std::string& l = Line();
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };
    auto& p = layer.materialProfile;

    if (anyCase("composition")) {
        if (const auto law = LawOfLine()) layer.compositionLaw = *law;
    } else if (const DeviceQuantity* q = GradedMaterialLine(l, false); q != nullptr && q->shortSlot >= 0) {
        // A graded quantity without a slot in the summary does not get here but goes on to the
        // later tests.
        if (const auto read = ShortProfileOfLine()) p[q->shortSlot] = *read;
    } else if (anyCase("v_th :")) {
        // One line serves both v_th_n and v_th_p, so its law goes into both slots.
        if (const auto read = ShortProfileOfLine())
            p[Quantity(QuantityRow::v_th_n).shortSlot] = p[Quantity(QuantityRow::v_th_p).shortSlot] = *read;
    } else if (exact("Tunneling in layer")) {
        CheckedSwitch(l, layer.tunnelingInLayer, kOffOn);
    } else if (exact("absorption grading")) {
        if (const auto law = LawOfLine()) layer.absorptionLaw = *law;
    } else if (anyCase("absorptionmodel :") || anyCase("absorptionmodel pure A material (y=0)") ||
               anyCase("absorption pure B material (y=1), model")) {
        // Each flag is found by ruling out the other material's key. A line "absorptionmodel :"
        // therefore sets both sources, while the pure B key gives toA false and toB true, and
        // leaves source A alone.
        const bool toA = !anyCase("absorption pure B material (y=1), model");
        const bool toB = !anyCase("absorptionmodel pure A material (y=0)");
        if (ContainsNoCase(l, "coefficients")) {
            if (toA) layer.absorptionSourceA = 0;
            if (toB) layer.absorptionSourceB = 0;
        }
        // Not an else of the test above: a line that holds both words ends with source 1.
        if (ContainsNoCase(l, "file")) {
            if (toA) layer.absorptionSourceA = 1;
            if (toB) layer.absorptionSourceB = 1;
        }
    }
}

void ShortReader::BulkLine() {
    ShortLayer& layer = s_.layer[CurrentLayerIndex()];
    // With srhteller at 2 the lines go to level[2], the third defect.
    auto& levels = layer.level[layer.srhteller];
    const std::string& l = Line();
    auto all = [&](auto apply) {
        for (ShortLevel& v : levels) apply(v);
    };

    // Keys of the whole defect, into each of its four levels.
    if (BeginsWithNoCase(l, "type")) {
        int count = 1;
        CheckedEmbeddedInt(l, count);
        // The count is checked before it is stored, because it later bounds the flags read for
        // this defect.
        if (count < 1 || count > MAX_DEFECT_LEVELS)
            Fail(Fmt("A bulk defect has 1 to %i levels (read %i).", MAX_DEFECT_LEVELS, count));
        all([&](ShortLevel& v) { v.numberOfLevels = count; });
    } else if (BeginsWithNoCase(l, "energy distribution")) {
        const int d = KeywordWordOf(KeywordKey::EnergyDistribution, l);
        if (d >= 0) all([&](ShortLevel& v) { v.distribution = d; });
    } else if (ContainsNoCase(l, "tailtype")) {
        // Writes the same field as the "energy distribution" line, so the later of the two in the
        // file decides. A negative result leaves the levels as they are.
        const int d = TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, l));
        if (d >= 0) all([&](ShortLevel& v) { v.distribution = d; });
    } else if (BeginsWithNoCase(l, "Nt(x)") || BeginsWithNoCase(l, "Nt(y)")) {
        if (const auto nt = ShortProfileOfLine())
            all([&](ShortLevel& v) {
                v.NtLaw = nt->law;
                v.NtGradedOn = nt->gradedOn;
            });
    }

    // Optical capture, per level; the file numbers levels from 1.
    auto levelOfLine = [&]() {
        // Zero lies outside the accepted range, so a k that receives no number is caught by the
        // check below. Level 1 of the file becomes index 0.
        int k = 0;
        CheckedEmbeddedInt(l, k);
        if (k < 1 || k > MAX_DEFECT_LEVELS)
            Fail(Fmt("Optical capture data are given for level %i; a defect has levels 1 to %i.", k,
                     MAX_DEFECT_LEVELS));
        return k - 1;
    };
    // The number of flags a "data from model" line is read for. It comes from the defect's "type"
    // line, which must therefore stand earlier in the file; the clamp keeps it within both flags
    // and levels.
    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
    // A level with a capture file of its own takes its data from the file, not the model.
    auto switchOn = [](ShortLevel& v, int ShortLevel::*enabled, int ShortLevel::*fromModel) {
        v.*enabled = 1;
        v.*fromModel = 0;
    };
    // Stores only the flags that were read: with n at 3 and read at 2, the third level keeps its
    // value.
    auto fromModel = [&](int ShortLevel::*field) {
        int flags[MAX_DEFECT_LEVELS];
        const int read = CheckedInts(l, 0, flags, n);
        for (int k = 0; k < read; ++k) levels[k].*field = flags[k];
    };
    constexpr auto eOn = &ShortLevel::electronsEnabled;
    constexpr auto eModel = &ShortLevel::electronsFromModel;
    constexpr auto hOn = &ShortLevel::holesEnabled;
    constexpr auto hModel = &ShortLevel::holesFromModel;
    if (BeginsWithNoCase(l, "optical capture data (electrons)")) {
        // The key with round brackets concerns the first level only; the one with square brackets
        // carries a level number.
        if (!ContainsNoCase(l, "optical capture data (electrons): level 1, none")) switchOn(levels[0], eOn, eModel);
    } else if (BeginsWithNoCase(l, "optical capture data [electrons]")) {
        // For a line with ", none" levelOfLine is not called, so its level number goes unchecked
        // and the flags stay as they were.
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelOfLine()], eOn, eModel);
    } else if (BeginsWithNoCase(l, "optical capture data (holes)")) {
        if (!ContainsNoCase(l, "optical capture data (holes): level 1, none")) switchOn(levels[0], hOn, hModel);
    } else if (BeginsWithNoCase(l, "optical capture data [holes]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelOfLine()], hOn, hModel);
    } else if (BeginsWithExact(l, "optical capture of electrons, data from model")) {
        // Sets the source flag but does not enable the capture. As switchOn resets this flag to 0,
        // the line has a lasting effect only when it follows the data line of the level.
        fromModel(eModel);
    } else if (BeginsWithExact(l, "optical capture of holes, data from model")) {
        fromModel(hModel);
    }
}

// Must run before MetastableLine, which uses the pointer without a null test. The transition
// counts as present once its section opens, whatever lines follow.
void ShortReader::MetastableOpened(int transition) {
    metastable_ = &s_.layer[CurrentLayerIndex()].metadefect[transition];
    metastable_->allowmeta = 1;
}

void ShortReader::MetastableLine() {
    ShortMetaDefect& m = *metastable_;
    const std::string& l = Line();
    if (BeginsWithNoCase(l, "Nt(x)") || BeginsWithNoCase(l, "Nt(y)")) {
        if (const auto nt = ShortProfileOfLine()) {
            m.NtotalLaw = nt->law;
            m.NtotalGradedOn = nt->gradedOn;
        }
    } else if (BeginsWithNoCase(l, "UserDefined Activation Energies")) {
        // A line with fewer than five flags sets the leading ones only. They are read as int and
        // then narrowed, since EactComputed holds 8-bit values.
        int flags[5];
        const int read = CheckedInts(l, 0, flags, 5);
        for (int i = 0; i < read; ++i) m.EactComputed[i] = static_cast<std::int8_t>(flags[i]);
    }
}

void ShortReader::InterfaceLine() {
    const std::string& l = Line();
    if (BeginsWithNoCase(l, "Intraband tunneling"))
        CheckedSwitch(l, s_.interface[CurrentLayerIndex()].intrabandTunneling, kOffOn);
}

// Has the index rule of BulkLine, but an interface defect has no levels, so each value is stored
// once.
void ShortReader::InterfaceDefectLine() {
    ShortInterface& iface = s_.interface[CurrentLayerIndex()];
    ShortInterfaceDefect& x = iface.defect[iface.numberOfDefects];
    const std::string& l = Line();
    if (BeginsWithNoCase(l, "Tunneling to trap")) {
        CheckedSwitch(l, x.tunnelingToTrap, kOffOn);
    } else if (BeginsWithNoCase(l, "energy distribution")) {
        const int d = KeywordWordOf(KeywordKey::EnergyDistribution, l);
        if (d >= 0) x.distribution = d;
    } else if (BeginsWithNoCase(l, "tailtype")) {
        // Here "tailtype" must begin the line, whereas BulkLine accepts it anywhere in the line.
        const int d = TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, l));
        if (d >= 0) x.distribution = d;
    }
}

}  // namespace

// The summary is reset first, so whatever the file does not mention holds its initial value and
// nothing of an earlier device remains. It is then filled in place: a reading that breaks off
// leaves it partly filled, with the old contents gone.
int ReadShortCeldefVariableFromDefFile(const std::string& path, ShortCellDefinition& summary) {
    InitialiseShortCellDefinition(summary);
    return ReadDefFileForBatch(path, "ReadShortCeldefVariableFromDefFile", [&](int file) {
        ShortReader reader(file, path, summary);
        reader.Walk();
    });
}
