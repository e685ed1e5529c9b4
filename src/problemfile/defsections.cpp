/*
 * Reads the device sections of a definition file, line by line, into a cell record. The walker
 * keeps the present line in line_, finds the section it opens and hands each further line to that
 * section's line method, which stores the value. The line that ends a section stays in line_ for
 * the code that runs next, so WorkingPoint must follow Walk. The running counts of layers and
 * defects select the record being filled. A refused line is reported with its place and ends the
 * read through DefReadFailure.
 */
#include "problemfile/defsections.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>

#include "model/defects.h"
#include "model/errors.h"
#include "physics/absorption_model.h"
#include "physics/generation.h"
#include "platform/fmtio.h"
#include "problemfile/defnumbers.h"
#include "problemfile/linereader.h"
#include "problemfile/profileline.h"
#include "problemfile/scan.h"
#include "platform/numbertext.h"
#include "problemfile/sectionwords.h"
#include "problemfile/shell.h"
#include "model/globals.h"
#include "model/physical_constants.h"

using namespace section_word;

namespace {

constexpr const char* kNoLayer =
    "The def-file holds no \"layer\" line before this line; a device needs at least one layer.";

}  // namespace

// ---- the section frame -------------------------------------------------------------------------

void DefSectionWalker::TellRunOnNumbers() {
    // Each note carries its own line number and text, because it is told only after its line was
    // handled completely. If that line is refused instead, Fail drops the notes and the refusal is
    // the only report.
    for (const RunOnNote& n : runOnNotes_)
        ReportProblemFileError(style_.contentErrorTitle, n.what + "\nFile: " + path_ + ", line " +
                                                             std::to_string(n.number) + "\nLine: \"" + n.line + "\"");
    runOnNotes_.clear();
}

// Puts the next line that is neither empty nor a comment into line_, or leaves by an exception:
// DefReadFailure when reading fails, DefEndOfFile at the end of the file. A caller that gets
// control back therefore always has a line to work on.
void DefSectionWalker::Next(bool reportEof) {
    // The line before this one was read whole.
    TellRunOnNumbers();
    // The note belongs to the line just finished. If that line turned out not to end its section,
    // TellCut did not use it, and it must not appear in the report of a later cut.
    keptNameNote_.clear();
    // LayerLoop compares this count before and after its sections to see whether any of them moved
    // on.
    ++linesRead_;
    // One character more than a line may hold tells a line that is too long from one that fits.
    const int n = ReadNonEmptyNonCommentLine(file_, line_, style_.maxLineLength + 1, style_.fileKind, 1, 0,
                                             &lineNumber_, remarks_);
    if (n == kLineReadError) throw DefReadFailure{};
    if (n == kLineEndOfFile) {
        // WorkingPoint passes false, since the end of the file may properly end its section; it
        // decides itself whether the file was cut short.
        if (reportEof) ReportCutShort();
        throw DefEndOfFile{};
    }
    if (n > style_.maxLineLength) {
        // Report quotes line_, so the shortened quote has to be in place before Fail is called.
        line_ = LineTooLongQuote(line_);
        Fail(LineTooLongText(style_.maxLineLength));
    }
}

void DefSectionWalker::ReportCutShort() {
    std::string text = kLineReaderEofText;
    if (style_.nameCutPlace) text += "\nFile: " + path_ + ", line " + std::to_string(lineNumber_);
    ReportProblemFileError(kLineReaderErrorTitle, text);
}

void DefSectionWalker::Report(const std::string& what) {
    ReportProblemFileError(style_.contentErrorTitle, what + "\nFile: " + path_ + ", line " +
                                                         std::to_string(lineNumber_) + "\nLine: \"" + line_ + "\"");
}

// Only reports a word the keyword row does not accept; it changes no value and does not stop the
// read. The caller looks the word up again with KeywordWordOf and keeps the old value when that
// gives a negative index.
void DefSectionWalker::JudgeWord(KeywordKey key) {
    const KeywordLine& row = KeywordLineOf(key);
    // Stays 0 when no key begins the line. That happens for "tailtype" in BulkLine, which is
    // accepted anywhere in the line.
    std::size_t keyLength = 0;
    for (const char* k : row.keys)
        if (BeginsWithNoCase(line_, k)) {
            keyLength = std::string_view(k).size();
            break;
        }
    const std::string_view value = KeywordValueOf(line_, keyLength);
    const WordFault fault = JudgeKeywordWord(row, value);
    if (fault != WordFault::None) Report(WordFaultText(row, value, fault));
}

// Called once a line has ended a section. It reports only when a section word stands inside the
// line, as in a layer name that holds one; an ordinary header of the next section passes in
// silence.
void DefSectionWalker::TellCut(DefSection section, const std::string& ended) {
    const char* word = SectionWordInsideLine(section, line_);
    std::string kept;
    // The note is taken out before the test, so it is used up whether or not there is a cut to
    // report.
    kept.swap(keptNameNote_);
    if (word == nullptr) return;
    Report(std::string("The line holds \"") + word + "\", which ends a section wherever it stands in a line: this line ends " +
           ended + ", and the lines after it are read as another section. The cell loaded is not the "
           "one that was written: a name or file name that holds such a word does not read back." + kept);
}

void DefSectionWalker::TellNameKept(const std::string& what, const std::string& written, const std::string& kept,
                                    const NameSlot& slot) {
    // Written to follow either kind of report: it is appended to the text about the length below,
    // or kept for TellCut, which runs after the line has been stored.
    const std::string note = "\n" + what + " is kept as \"" + kept + "\", which a saved file gives back.";
    // A name cut by a section word is told with the cut of the section, once.
    if (SectionWordInsideLine(slot.section, line_) != nullptr) {
        keptNameNote_ = note;
        return;
    }
    Report(what + " \"" + written + "\" has " + std::to_string(CharacterCount(written)) +
           " characters; a definition file gives back at most " + std::to_string(slot.maxCharacters) + "." + note);
}

// Starts an empty set of keys. It is called for each section and again for each defect, so "Et" in
// two defects of a layer is no repetition. The text given here is what the report of a repeated
// key names as the place.
void DefSectionWalker::KeysOf(std::string section) {
    keySection_ = std::move(section);
    keysGiven_.clear();
}

// Reports a key given twice in one section. It runs after the line method has stored the value, so
// by then the later value has already replaced the earlier one and nothing is changed here.
void DefSectionWalker::NoteKey() {
    // Only a line of a key and a colon gives a value by its key; the key is read in any case, as the
    // reader reads it.
    const std::size_t colon = line_.find(':');
    if (colon == std::string::npos) return;
    std::string key = KeyOfLine(line_);
    if (key.empty()) return;
    // The optical capture of each level of a defect has a line of its own, the level named after the
    // colon ("optical capture data [holes]: level 2, deep.opt").
    std::size_t value = colon + 1;
    while (value < line_.size() && (line_[value] == ' ' || line_[value] == '\t')) ++value;
    // For "optical capture data [holes]: level 2, deep.opt" the text ": level 2" is added to the
    // key, so the lines of level 1 and level 2 count as different keys. Without a comma the rest
    // of the line is taken.
    if (BeginsWithNoCase(std::string_view(line_).substr(value), "level "))
        key += ": " + line_.substr(value, line_.find(',', value) - value);
    // The comparison uses the lower-case copy, while the report shows the key as the file writes
    // it.
    std::string folded = key;
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const auto [given, first] = keysGiven_.emplace(folded, lineNumber_);
    if (first) return;
    Report("\"" + key + "\" is given a second time in " + keySection_ + " (first on line " +
           std::to_string(given->second) + "): the value of this line is taken, and that of line " +
           std::to_string(given->second) + " is lost.");
    given->second = lineNumber_;
}

// The defect count stays as it is, so BulkLine goes on filling the same record.
void DefSectionWalker::TellSecondBulkOpener() {
    const int defect = BulkDefectCount() + 1;
    Report(Fmt("A second \"%s\" line in the bulk defects of layer %i opens no new defect: the lines after it "
               "are read into bulk defect %i again, and what the lines before it (from line %s) gave that "
               "defect is replaced wherever a key is given again. The defects of a layer are written with "
               "\"%s\" before the first and \"next\" before each further one.",
               kBulkDefects, CurrentLayerIndex() + 1, defect, std::to_string(defectFirstLine_), kBulkDefects));
    // The keys given again are that one replacement, said once here.
    KeysOf(Fmt("bulk defect %i of layer %i", defect, CurrentLayerIndex() + 1));
}

// Does not return: code after a call may rely on the condition that was tested. Whatever was
// stored before stays in the record, which is why the caller must give up the whole record on
// failure.
void DefSectionWalker::Fail(const std::string& what) {
    runOnNotes_.clear();
    Report(what);
    throw DefReadFailure{};
}

namespace {

bool IsFrontContactHeader(const std::string& line) {
    return BeginsWithNoCase(line, kFrontContact) || BeginsWithNoCase(line, kRightContact);
}

}  // namespace

// Takes the sections in file order: numerical settings, back contact, layers, front contact. Each
// step starts from the line the step before left in line_. This is also the place where a
// BadNumber thrown by any of the line methods below becomes a report and a DefReadFailure.
void DefSectionWalker::Walk() {
    try {
        Next();
        if (ContainsNoCase(line_, "convergence")) {
            KeysOf("the numerical settings");
            // The line that ends the settings is handed to NumericalLine too, before the test sees
            // it. It then stays in line_ and is examined below as the start of the back contact or
            // of a layer.
            do {
                Next();
                NumericalLine();
                NoteKey();
            } while (!(ContainsNoCase(line_, kBackContact) || ContainsNoCase(line_, "name") ||
                       BeginsWithNoCase(line_, kLayer)));
        }
        // Remembers that a back contact was read. Only then can a front contact without layers
        // count as an empty device; a file that starts elsewhere and holds no layer is refused.
        bool backContact = false;
        if (BeginsWithNoCase(line_, kBackContact) || BeginsWithNoCase(line_, kLeftContact)) {
            Contact(false);
            backContact = true;
        }
        LayerLoop();
        // A file whose contacts follow each other directly holds no layer. The writers write a
        // new device, which has none yet, as its two contacts: that file reads back.
        const bool emptyDevice = backContact && IsFrontContactHeader(line_);
        if (style_.requireLayer && LayerCount() == 0 && !(emptyDevice && style_.acceptEmptyDevice)) Fail(kNoLayer);
        // The layer loop also stops at a spectrum file or working-point line. In that case there
        // is no front contact to read, and the line is left for WorkingPoint.
        if (ContainsNoCase(line_, kFrontContact) || ContainsNoCase(line_, kRightContact)) Contact(true);
    } catch (const DefEndOfFile&) {
        throw DefReadFailure{};  // reported by the line reader
    } catch (const BadNumber& bad) {
        Fail(bad.What());
    }
}

// Reads one contact up to and including the line that ends it. That line passes through
// ContactLine as well, since the end is tested only afterwards, and it remains in line_ for the
// caller. ContactDone runs last because its choice depends on which keys were seen.
void DefSectionWalker::Contact(bool front) {
    KeysOf(front ? "the front contact" : "the back contact");
    for (;;) {
        Next();
        ContactLine(front);
        NoteKey();
        const DefSection section = front ? DefSection::FrontContact : DefSection::BackContact;
        if (SectionEndIn(section, line_)) {
            TellCut(section, front ? "the front contact" : "the back contact");
            break;
        }
    }
    ContactDone(front);
}

// Sends each header to the method of its section until a line belongs to what follows the layers.
// The tests stand one after another without "else": LayerSection leaves its ending line in line_,
// so a layer, its bulk defects, its transitions and its interface can all be read in a single
// pass. A header that comes earlier in that order waits for the next pass.
void DefSectionWalker::LayerLoop() {
    for (;;) {
        if (ContainsNoCase(line_, kFrontContact) || ContainsNoCase(line_, kSpectrumFile) ||
            ContainsNoCase(line_, kWorkingPoint))
            return;
        const long linesBefore = linesRead_;
        if (BeginsWithNoCase(line_, kLayer)) LayerSection();
        // Counted after LayerSection, so the sections that follow the first layer in the same pass
        // are already accepted. Without a layer there is no record they could write to.
        const bool haveLayer = LayerCount() > 0;
        if (haveLayer && ContainsNoCase(line_, kBulkDefects)) BulkDefects();
        if (haveLayer && ContainsNoCase(line_, kMetastable)) Metastable();
        if (haveLayer && BeginsWithNoCase(line_, kInterface)) InterfaceProperties();
        if (haveLayer && ContainsNoCase(line_, kInterfaceDefects)) InterfaceRecombination();
        if (LayerCount() == 0) {
            // Reached when the first line after the back contact opens no layer. The style decides
            // whether this is reported or only ends the read.
            if (style_.reportNoLayer) Fail(kNoLayer);
            throw DefReadFailure{};
        }
        // A line that ends a section but opens none (such as "interface properties" that does
        // not stand at the start of its line, or one that holds the words of two sections) is
        // passed over, so every pass moves on by at least one line.
        if (linesRead_ == linesBefore) Next();
    }
}

void DefSectionWalker::LayerSection() {
    // Tested before the count rises, so a layer beyond the last record is refused before anything
    // is written to it.
    if (LayerCount() >= MAX_LAYERS) Fail(Fmt("The def-file holds more than %i layers.", MAX_LAYERS));
    // The count must rise before LayerOpened, which already writes to the record of the new layer.
    ++LayerCount();
    LayerOpened();
    KeysOf(Fmt("layer %i", CurrentLayerIndex() + 1));
    for (;;) {
        Next();
        LayerLine();
        NoteKey();
        if (SectionEndIn(DefSection::Layer, line_)) {
            TellCut(DefSection::Layer, Fmt("layer %i", CurrentLayerIndex() + 1));
            return;
        }
    }
}

// Reads all bulk defects of the present layer. The count is the index of the defect being filled,
// and it rises only when "next" or the end of the section completes that defect.
void DefSectionWalker::BulkDefects() {
    BulkSectionOpened();
    auto ends = [&] { return SectionEndIn(DefSection::BulkDefects, line_) != nullptr; };
    // An opening line that also holds a word ending this section opens no defect. No line has been
    // read then, and LayerLoop notices this and moves on by itself.
    if (style_.endTestFirst && ends()) return;
    auto openDefect = [&] {
        KeysOf(Fmt("bulk defect %i of layer %i", BulkDefectCount() + 1, CurrentLayerIndex() + 1));
        // Kept for TellSecondBulkOpener, which names the line from which the present defect was
        // read.
        defectFirstLine_ = lineNumber_;
    };
    openDefect();
    for (;;) {
        Next();
        // Tested for each line before BulkLine, which uses the count as an index. A layer with
        // exactly the largest number of defects passes, because the line that closes the last one
        // returns before another line is read.
        if (BulkDefectCount() >= MAX_BULK_DEFECTS)
            Fail(Fmt("Layer %i of the def-file holds more than %i bulk defects.", CurrentLayerIndex() + 1,
                     MAX_BULK_DEFECTS));
        if (BeginsWithNoCase(line_, kBulkDefects)) TellSecondBulkOpener();
        BulkLine();
        NoteKey();
        // "next" separates the defects of a layer; the line after the last one closes it.
        const bool end = ends();
        // BulkLine has already seen this line, and BulkDefectDone needs the old count to find its
        // record, so the count rises only after it.
        if (end || BeginsWithNoCase(line_, "next")) {
            BulkDefectDone();
            ++BulkDefectCount();
            openDefect();
        }
        if (end) {
            TellCut(DefSection::BulkDefects, Fmt("the bulk defects of layer %i", CurrentLayerIndex() + 1));
            return;
        }
    }
}

void DefSectionWalker::Metastable() {
    int t = 0;
    // The opening line names the transition. A number that is absent or outside 0 to
    // MAX_METASTABLE - 1 is taken as 0, so two headers without a usable number fill the same
    // record, the later one over the earlier.
    if (!CheckedEmbeddedInt(line_, t) || t < 0 || t >= MAX_METASTABLE) t = 0;
    MetastableOpened(t);
    KeysOf(Fmt("metastable transition %i of layer %i", t, CurrentLayerIndex() + 1));
    for (;;) {
        Next();
        // Bulk defects are read before the transitions only: the lines of defects written after them
        // are read as lines of this transition.
        if (BeginsWithNoCase(line_, kBulkDefects))
            Report(Fmt("A \"%s\" line after metastable transition %i of layer %i opens no bulk defect: the lines "
                       "after it are read as lines of the transition. The bulk defects of a layer are written "
                       "before its metastable transitions.",
                       kBulkDefects, t, CurrentLayerIndex() + 1));
        MetastableLine();
        NoteKey();
        if (SectionEndIn(DefSection::Metastable, line_)) {
            TellCut(DefSection::Metastable, Fmt("metastable transition %i of layer %i", t, CurrentLayerIndex() + 1));
            return;
        }
    }
}

// An interface is stored under the index of the layer it follows. The index is checked before
// either interface section touches a record, since a file may put an interface after any layer.
void DefSectionWalker::CheckInterfaceIndex() {
    const int index = CurrentLayerIndex();
    if (index < 0 || index >= MAX_INTERFACES)
        Fail(Fmt("An interface follows layer %i, but a device has at most %i interfaces.", index + 1,
                 MAX_INTERFACES));
}

// Reads the properties of the interface behind the present layer. Its defects come in a section of
// their own, which LayerLoop opens from the line left here.
void DefSectionWalker::InterfaceProperties() {
    CheckInterfaceIndex();
    InterfaceOpened();
    KeysOf(Fmt("interface %i", CurrentLayerIndex() + 1));
    auto ends = [&] { return SectionEndIn(DefSection::Interface, line_) != nullptr; };
    if (style_.endTestFirst && ends()) return;
    for (;;) {
        Next();
        InterfaceLine();
        NoteKey();
        if (ends()) {
            TellCut(DefSection::Interface, Fmt("interface %i", CurrentLayerIndex() + 1));
            return;
        }
    }
}

// Works as BulkDefects does: the count is the index of the defect being filled, "next" or the end
// completes it, and the limit is tested before the line method uses the index.
void DefSectionWalker::InterfaceRecombination() {
    CheckInterfaceIndex();
    InterfaceDefectsOpened();
    auto ends = [&] { return SectionEndIn(DefSection::InterfaceDefects, line_) != nullptr; };
    if (style_.endTestFirst && ends()) return;
    auto openDefect = [&] {
        KeysOf(Fmt("defect %i of interface %i", InterfaceDefectCount() + 1, CurrentLayerIndex() + 1));
    };
    openDefect();
    for (;;) {
        Next();
        if (InterfaceDefectCount() >= MAX_INTERFACE_DEFECTS)
            Fail(Fmt("Interface %i of the def-file holds more than %i interface defects.", CurrentLayerIndex() + 1,
                     MAX_INTERFACE_DEFECTS));
        InterfaceDefectLine();
        NoteKey();
        const bool end = ends();
        if (end || BeginsWithNoCase(line_, "next")) {
            // The defect is completed while the count still points at it; raising the count first
            // would finish the following, empty record.
            InterfaceDefectDone();
            ++InterfaceDefectCount();
            openDefect();
        }
        if (end) {
            TellCut(DefSection::InterfaceDefects, Fmt("the defects of interface %i", CurrentLayerIndex() + 1));
            return;
        }
    }
}

void DefSectionWalker::WorkingPoint() {
    // After Walk the present line is either this header or something the definition does not need.
    // Without the header nothing is read, and the read still succeeds.
    if (!BeginsWithNoCase(line_, kWorkingPoint)) return;
    bool keySeen = false;
    KeysOf("the working point");
    for (;;) {
        try {
            Next(false);
        } catch (const DefEndOfFile&) {
            // The end of the file ends the section, and the read succeeds with what it read. Before any
            // key of the section the file was cut short, which is said (once).
            if (!keySeen) ReportCutShort();
            return;
        }
        try {
            // Remembers whether the section gave at least one known key, which is what separates a
            // finished section from a file cut off behind its header.
            if (WorkingPointLine()) keySeen = true;
        } catch (const BadNumber& bad) {
            // This method runs after Walk has returned, so the handler there no longer applies and
            // a bad number has to be turned into a refusal here.
            Fail(bad.What());
        }
        NoteKey();
        if (SectionEndIn(DefSection::WorkingPoint, line_)) return;
    }
}

// ---- the lines of a cell record ----------------------------------------------------------------

bool CellSectionReader::ReadProfile(Profile& profile, const ValueCheck& range) {
    // Works on a copy, so a line that is refused or holds no value leaves the profile untouched.
    // It returns false only for the missing value; every other fault leaves by an exception.
    // Callers test the result before they set anything that follows from the profile.
    Profile read = profile;
    try {
        InputLineToProfile(Line(), read, range.fileUnit);
    } catch (const BadNumber& bad) {
        if (!bad.missing) throw;
        // A graded line with no value ("chi" alone) tells nothing about the quantity, but nothing
        // about the rest of the device is in doubt: the file is read on, and the quantity keeps the
        // value it had, as if the line were not there.
        Report(bad.What() + "\nThe line is passed over: the quantity keeps its value.");
        return false;
    }
    // The end values are quantities of the row and must lie in its range. The parameters of the
    // law get the general check only, since they may be something else: for law 4 of a density,
    // par2 and par3 are lengths.
    for (double v : {read.valueA, read.valueB, read.left, read.right}) CheckValueRange(Line(), v, range);
    for (double v : {read.par1, read.par2, read.par3}) CheckValueRange(Line(), v, ValueRange::Any);
    if (read.law < 0 || read.law > 13)
        Fail(Fmt("The grading law of a graded quantity must lie between 0 and 13 (read %i).", read.law));
    if (read.gradedOn < 0 || read.gradedOn > 2)
        Fail(Fmt("The kind of grading of a graded quantity must be 0, 1 or 2 (read %i).", read.gradedOn));
    profile = read;
    return true;
}

void CellSectionReader::ReadName(const std::string& line, const NameSlot& slot, const std::string& what,
                                 std::string& name) {
    // The name is first taken as written and cut afterwards, so the report can tell how long it
    // was. A line without a name keeps the old one.
    std::string written;
    if (!ScanNameAfterColon(line, std::string::npos, written)) return;
    name = NameAsKept(written, slot);
    if (name != written) TellNameKept(what, written, name, slot);
}

void CellSectionReader::CheckUnit(const DeviceQuantity& q) {
    // Every value of the file is in SI units; a unit in brackets after the value that is not
    // the one written for the quantity ("d : 2 [um]") says the number means something else, so
    // the line is refused rather than read in the wrong unit. A line without a unit is taken.
    if (q.fileLine == nullptr) return;
    const std::string& l = Line();
    // Only a bracket behind the colon is a unit of the value; one before it belongs to the key.
    // For "d : 2 [um]" the last bracket is at position 6 and the colon at 2, so "[um]" is
    // compared, brackets included. An unclosed bracket takes the rest of the line.
    const std::size_t colon = l.find(':');
    const std::size_t open = l.rfind('[');
    if (colon == std::string::npos || open == std::string::npos || open < colon) return;
    const std::size_t close = l.find(']', open);
    const std::string unit = l.substr(open, close == std::string::npos ? std::string::npos : close - open + 1);
    const QuantityFileLine& line = FileLine(q);
    if (unit == line.siUnit || (line.siUnitPerEnergy != nullptr && unit == line.siUnitPerEnergy)) return;
    // A quantity without a unit has nothing to compare with, so whatever stands in brackets is let
    // through.
    if (line.siUnit[0] == '\0') return;
    Fail(Fmt("The unit %s of \"%s\" is not its unit in a definition file, %s.", unit, KeyOfLine(l), line.siUnit));
}

void CellSectionReader::AllowTunnelling(int flag, int ConvergenceParameters::*allowed) {
    // A device that uses tunnelling switches the matching setting on, but only when the file gave
    // no tunnelling key among its numerical settings; where it did, those keys stand. This works
    // because Walk reads the settings before the device. The setting is only ever raised here, and
    // a reader without settings passes through with conv_ null.
    if (flag == 1 && conv_ != nullptr && !tunnelKeysRead_) conv_->*allowed = 1;
}

// ---- contacts ----------------------------------------------------------------------------------

void CellSectionReader::ContactLine(bool front) {
    ContactParameters& ct = front ? cell_.rightContact : cell_.leftContact;
    const std::string& l = Line();
    if (BeginsWithNoCase(l, "flatband")) {
        CheckedSwitch(l, ct.flatband, kOffOn);
        // Stays set for the contact read afterwards, so ContactDone then leaves the flat-band
        // switch of that one as its own lines or its earlier value have it.
        flatbandSeen_ = true;
    } else if (BeginsWithNoCase(l, "recalculate")) {
        CheckedSwitch(l, ct.recalculate, kOffOn);
    } else if (BeginsWithNoCase(l, "Fi_m")) {
        CheckedReal(l, ct.Fi_m, InSIUnits(Quantity(QuantityRow::contact_Fi_m)));
        // A work function makes the contact an ordinary one. Lines take effect in file order, so a
        // "flatband" line further down still has the last word.
        ct.flatband = 0;
        fiMSeen_ = true;
    } else if (BeginsWithNoCase(l, "Sn")) {
        CheckedReal(l, ct.Sn, InSIUnits(Quantity(QuantityRow::contact_Sn)));
    } else if (BeginsWithNoCase(l, "Sp")) {
        CheckedReal(l, ct.Sp, InSIUnits(Quantity(QuantityRow::contact_Sp)));
    } else if (BeginsWithNoCase(l, "optical filter")) {
        JudgeWord(KeywordKey::OpticalFilter);
        // The line itself switches the filter on, whatever its word. An unknown word has been
        // reported and leaves the kind of filter as it was.
        ct.filterOn = 1;
        // The row's words: transmission, reflection.
        const int kind = KeywordWordOf(KeywordKey::OpticalFilter, l);
        if (kind >= 0) ct.filterTransmission = kind == 0 ? 1 : 0;
    } else if (BeginsWithNoCase(l, "filterfile")) {
        ScanTextAfter(l, ':', ct.filterfile);
    } else if (BeginsWithNoCase(l, "wavelength independent")) {
        CheckedSwitch(l, ct.wavelengthIndependent, kOffOn);
    } else if (const DeviceQuantity& filter = Quantity(QuantityRow::contact_filter);
               BeginsWithNoCase(l, filter.fileKey)) {
        CheckedReal(l, ct.filterValue, filter.range);
    } else if (!WholeProblem()) {
        // The keys below are taken for whole problems only; in a cell part they are passed over
        // without a report.
        return;
    } else if (BeginsWithNoCase(l, "Tunneling to contact")) {
        CheckedSwitch(l, ct.tunnelingToContact, kOffOn);
        AllowTunnelling(ct.tunnelingToContact, &ConvergenceParameters::Tunnelcontact_allowed);
    } else if (BeginsWithNoCase(l, "Relative electron mass")) {
        CheckedReal(l, ct.relativeElectronMass, InSIUnits(Quantity(QuantityRow::contact_m_e)));
    } else if (BeginsWithNoCase(l, "Relative hole mass")) {
        CheckedReal(l, ct.relativeHoleMass, InSIUnits(Quantity(QuantityRow::contact_m_h)));
    }
}

void CellSectionReader::ContactDone(bool front) {
    ContactParameters& ct = front ? cell_.rightContact : cell_.leftContact;
    // Without a "flatband" line in either contact, a contact is a flat-band contact unless it
    // names a work function.
    if (!flatbandSeen_) ct.flatband = fiMSeen_ ? 0 : 1;
    // Cleared for the other contact, which must name a work function of its own.
    fiMSeen_ = false;
}

// ---- layers ------------------------------------------------------------------------------------

namespace {

// The row of the absorption-model constant whose key (and " :") begins the line, with its case;
// the pure-A constants only while the section is pure A's. nullptr when none.
const DeviceQuantity* AbsorptionConstantLine(std::string_view line, bool pureASection)
{
    // The pure-A rows come first and are left out in a section of pure B, so where both materials
    // use the same key, the section being read decides which constant the line sets.
    for (QuantityRow row : {QuantityRow::A_pureA, QuantityRow::B_pureA, QuantityRow::A_pureB, QuantityRow::B_pureB}) {
        const DeviceQuantity* q = &Quantity(row);
        const bool pureA = q->absorptionNumber == &Absorption::A_pureA || q->absorptionNumber == &Absorption::B_pureA;
        if (pureA && !pureASection) continue;
        if (BeginsWithExact(line, std::string(q->fileKey) + " :")) return q;
    }
    return nullptr;
}

// The range of a defect's width for its distribution: a distribution's must be more than 0, while
// a single level has none.
ValueCheck WidthRange(const EnergyType& energy, QuantityRow width)
{
    // The range depends on the distribution the record holds at this moment, which may still
    // change with a later line.
    return InSIUnits(Quantity(width), QuantityRange(Quantity(width), energy));
}

// The width judged again when the defect is complete: its distribution may follow its width.
void CheckWidth(const EnergyType& energy, QuantityRow width)
{
    // An Ekar of 0 is accepted while the level counts as single. If a later line makes the
    // distribution uniform, the 0 is refused here, before SetPeakToTotalRatio would take the ratio
    // as 1.
    CheckValueRange("Ekar", energy.Ekar, WidthRange(energy, width));
}

}  // namespace

void CellSectionReader::LayerOpened() {
    cell_.layer[CurrentLayerIndex()].newLayer = 0;
    // Closes the gate left open by an earlier layer whose composition line had no grading file
    // after it.
    gradingGate_ = false;
}

void CellSectionReader::LayerLine() {
    LayerParameters& layer = cell_.layer[CurrentLayerIndex()];
    MaterialParameters& m = layer.material;
    Absorption& a = m.absorption;
    const std::string& l = Line();
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };

    if (anyCase("name")) {
        ReadName(l, kLayerNameSlot, Fmt("The name of layer %i", CurrentLayerIndex() + 1), layer.name);
    } else if (!l.empty() && l[0] == 'd') {
        // Every line that begins with a small "d" is taken as the thickness. A new key with that
        // first letter has to be tested above this branch.
        CheckedReal(l, m.thickness, InSIUnits(Quantity(QuantityRow::thickness)));
        CheckUnit(Quantity(QuantityRow::thickness));
    } else if (anyCase("Grading file")) {
        // The name is taken only after a composition line of the same layer, and only once,
        // because it belongs to that grading. Without the gate a grading file of some other
        // quantity would replace it.
        if (gradingGate_) ScanTextAfter(l, ':', layer.composition.gradingFile);
        gradingGate_ = false;
    } else if (anyCase("composition")) {
        if (!ReadProfile(layer.composition, InSIUnits(Quantity(QuantityRow::composition)))) return;
        // Whatever the line says about the grading variable, the composition itself is graded over
        // position, since the other quantities may in turn be graded over the composition.
        layer.composition.gradedOn = 1;
        const int law = layer.composition.law;
        // Law 10 gives mode 20, law 11 gives 21, law 0 gives 0 and the remaining laws give 1. The
        // layer and its material each hold the mode, and both must agree. For a whole problem,
        // DefReader later sorts a uniform law 0 into its three kinds.
        layer.compositionMode = law == 10 ? 20 : law == 11 ? 21 : law == 0 ? 0 : 1;
        m.compositionMode = layer.compositionMode;
        gradingGate_ = true;
    } else if (anyCase("v_th :")) {
        // One line serves both carriers: the same text is read into the electron and the hole
        // velocity. If it holds no value the second read is skipped, so the missing value is
        // reported once.
        if (ReadProfile(m.v_th_n, InSIUnits(Quantity(QuantityRow::v_th_n))))
            ReadProfile(m.v_th_p, InSIUnits(Quantity(QuantityRow::v_th_p)));
    } else if (WholeProblem() && anyCase("Tunneling in layer")) {
        CheckedSwitch(l, m.tunnelingInLayer, kOffOn);
        AllowTunnelling(m.tunnelingInLayer, &ConvergenceParameters::Tunnelintraband_allowed);
    } else if (const DeviceQuantity* q = GradedMaterialLine(l, WholeProblem())) {
        // A graded quantity of the material by its row; the tunnelling masses belong to whole
        // problems only.
        if (!ReadProfile(*MaterialProfile(m, *q), InSIUnits(*q))) return;
        CheckUnit(*q);
        // The absorption edge follows the band gap unless a later "absorption grading" line
        // gives it; a band gap that is not positive has no edge and leaves the values as they are.
        if (q->profile == &MaterialParameters::Eg) {
            // The edge is the wavelength hc/(q Eg): a gap of 1.24 eV gives about 1e-6 m. It is
            // computed from the gap just read, so an "absorption grading" line placed before the
            // gap would be overwritten.
            if (m.Eg.valueA > 0.0) a.profile.valueA = kHcOverQ / m.Eg.valueA;
            if (m.Eg.valueB > 0.0) a.profile.valueB = kHcOverQ / m.Eg.valueB;
        }
    } else if (exact(Quantity(QuantityRow::absorption_grading).fileKey)) {
        if (ReadProfile(a.profile, InSIUnits(Quantity(QuantityRow::absorption_grading)))) a.profile.gradedOn = 0;
    } else if (anyCase("absorptionmodel :") || anyCase("absorptionmodel pure A material (y=0)") ||
               anyCase("absorption pure B material (y=1), model")) {
        // Remembered beyond this line: the constants that follow are stored for the material
        // chosen here, or for both.
        absorptionTarget_ = anyCase("absorptionmodel :")                        ? AbsorptionTarget::Both
                            : anyCase("absorptionmodel pure A material (y=0)") ? AbsorptionTarget::PureA
                                                                                : AbsorptionTarget::PureB;
        JudgeWord(KeywordKey::AbsorptionModel);
        const bool toA = absorptionTarget_ != AbsorptionTarget::PureB;
        const bool toB = absorptionTarget_ != AbsorptionTarget::PureA;
        // The row's words: coefficients, file.
        const int source = KeywordWordOf(KeywordKey::AbsorptionModel, l);
        // Exactly one source is left for each material concerned: choosing coefficients clears the
        // file name, and choosing a file sets the constants to 0. The lines with the constants or
        // the file name must therefore come after this one, or what they gave is wiped.
        if (source == 0) {
            if (toA) {
                a.sourcePureA = 0;
                a.filePureA.clear();
            }
            if (toB) {
                a.sourcePureB = 0;
                a.filePureB.clear();
            }
        }
        if (source == 1) {
            if (toA) {
                a.sourcePureA = 1;
                a.A_pureA = 0.0;
                a.B_pureA = 0.0;
            }
            if (toB) {
                a.sourcePureB = 1;
                a.A_pureB = 0.0;
                a.B_pureB = 0.0;
            }
        }
    } else if (const DeviceQuantity* q = AbsorptionConstantLine(l, absorptionTarget_ != AbsorptionTarget::PureB)) {
        // A constant of the model by its row; an older file's single model gives both pure
        // materials the same constants.
        double& value = *QuantityNumber(m, *q);
        // The reference points at the constant of pure A, so in a section for both materials its
        // new value is copied to pure B. A line without a number copies nothing.
        if (CheckedReal(l, value, InSIUnits(*q)) && absorptionTarget_ == AbsorptionTarget::Both) {
            if (q->absorptionNumber == &Absorption::A_pureA) a.A_pureB = value;
            if (q->absorptionNumber == &Absorption::B_pureA) a.B_pureB = value;
        }
    } else if (exact("absorptionfile :")) {
        // The older single file name serves both pure materials, as the single set of constants
        // does.
        if (ScanTextAfter(l, ':', a.filePureA)) a.filePureB = a.filePureA;
    } else if (exact("absorptionfile pure A material (y=0) :")) {
        ScanTextAfter(l, ':', a.filePureA);
    } else if (exact("absorption pure B material (y=1), file :")) {
        ScanTextAfter(l, ':', a.filePureB);
    }
}

// ---- bulk defects ------------------------------------------------------------------------------

void CellSectionReader::BulkSectionOpened() {
    // These flags tell which form of the density the file uses and which edges it gave. They start
    // clear for each layer's section.
    densityLine_ = olderDensity_ = nleftMark_ = nrightMark_ = false;
}

// Handles a line in three steps: keys of the whole defect go into every level record, then the
// charge transition of the first level is set from the type, then keys with one value per level
// are read as lists. The order in the file matters, since the number of levels comes from the
// "type" line and the permitted width from the distribution read so far.
void CellSectionReader::BulkLine() {
    LayerParameters& layer = cell_.layer[CurrentLayerIndex()];
    auto& levels = layer.srh[layer.srhteller];
    const std::string& l = Line();
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    auto exact = [&](const char* key) { return BeginsWithExact(l, key); };
    auto all = [&](auto apply) {
        for (BulkRecombinationParameters& r : levels) apply(r);
    };
    auto realForAll = [&](double BulkRecombinationParameters::*field, const ValueCheck& range) {
        double v = 0.0;
        if (CheckedReal(l, v, range)) all([&](BulkRecombinationParameters& r) { r.*field = v; });
    };
    const ValueCheck kCrossSection = InSIUnits(Quantity(QuantityRow::defect_sigma_n));
    const ValueCheck kOpticalCrossSection = InSIUnits(Quantity(QuantityRow::defect_sigma_opt));
    const ValueCheck kDensity = InSIUnits(Quantity(QuantityRow::defect_Nt));

    // Keys of the whole defect, stored into all four level records.
    for (int k = 0; k < MAX_DEFECT_LEVELS; ++k) levels[k].levelnumber = k;
    if (anyCase("type")) {
        JudgeWord(KeywordKey::DefectType);
        const int type = KeywordWordOf(KeywordKey::DefectType, l);
        // A type line without a number describes one level. The check keeps the count within the
        // level records, which the lists below are stored into.
        int count = 1;
        CheckedEmbeddedInt(l, count);
        if (count < 1 || count > MAX_DEFECT_LEVELS)
            Fail(Fmt("A bulk defect has 1 to %i levels (read %i).", MAX_DEFECT_LEVELS, count));
        all([&](BulkRecombinationParameters& r) {
            if (type >= 0) r.type = type;
            r.numberOfLevels = count;
        });
    } else if (anyCase("sigma_n_opt")) {
        realForAll(&BulkRecombinationParameters::sigma_n_opt, kOpticalCrossSection);
    } else if (anyCase("sigma_p_opt")) {
        realForAll(&BulkRecombinationParameters::sigma_p_opt, kOpticalCrossSection);
    } else if (anyCase("sigma_n_plus")) {
        realForAll(&BulkRecombinationParameters::sigma_n_plus, kOpticalCrossSection);
    } else if (anyCase("sigma_n_zero")) {
        realForAll(&BulkRecombinationParameters::sigma_n_zero, kOpticalCrossSection);
    } else if (anyCase("sigma_p_zero")) {
        realForAll(&BulkRecombinationParameters::sigma_p_zero, kOpticalCrossSection);
    } else if (anyCase("sigma_p_min")) {
        realForAll(&BulkRecombinationParameters::sigma_p_min, kOpticalCrossSection);
    } else if (anyCase("energy distribution")) {
        JudgeWord(KeywordKey::EnergyDistribution);
        const int d = KeywordWordOf(KeywordKey::EnergyDistribution, l);
        if (d >= 0) all([&](BulkRecombinationParameters& r) { r.energy.distribution = d; });
    } else if (exact("Reference for defect energy")) {
        // A bulk defect takes the references 0 to 2; those of interface defects start at 3, so a
        // number from the wrong kind of section is refused.
        int ref = 0;
        if (CheckedInt(l, ref)) {
            if (ref < 0 || ref > 2) Fail(Fmt("The energy reference of a bulk defect must be 0, 1 or 2 (read %i).", ref));
            all([&](BulkRecombinationParameters& r) { r.energy.energyReference = ref; });
        }
    } else if (exact("Ekar")) {
        double v = 0.0;
        if (CheckedReal(l, v, WidthRange(levels[0].energy, QuantityRow::defect_Echar)))
            all([&](BulkRecombinationParameters& r) { r.energy.Ekar = v; });
    } else if (exact("Ecor")) {
        double v = 0.0;
        if (CheckedReal(l, v, InSIUnits(Quantity(QuantityRow::defect_Ecor))))
            all([&](BulkRecombinationParameters& r) { r.energy.Ecor = v; });
    } else if (anyCase(Quantity(QuantityRow::defect_Ecor).fileKey)) {
        double v = 0.0;
        const bool read = CheckedReal(l, v, InSIUnits(Quantity(QuantityRow::defect_Ecor)));
        // The line alone switches the correlation energy on. Its number is stored only if there is
        // one, unlike "Ecor", which sets the value without touching the switch.
        all([&](BulkRecombinationParameters& r) {
            r.energy.useCorrelationEnergy = 1;
            if (read) r.energy.Ecor = v;
        });
    } else if (anyCase("degeneracy factors equal one")) {
        all([&](BulkRecombinationParameters& r) { r.energy.degeneracyFactorsOne = 1; });
    } else if (ContainsNoCase(l, "tailtype")) {
        JudgeWord(KeywordKey::TailType);
        const int d = TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, l));
        if (d >= 0) all([&](BulkRecombinationParameters& r) { r.energy.distribution = d; });
    } else if (anyCase("Nt(x)") || anyCase("Nt(y)") || (WholeProblem() && anyCase("Nt(uniform)"))) {
        // Refuses a law or kind of grading out of range before any record changes.
        Profile nt = levels[0].Nt;
        // A line without a value returns here, so the flags below stay as they were and an older
        // density already read still counts.
        if (!ReadProfile(nt, kDensity)) return;
        all([&](BulkRecombinationParameters& r) {
            Profile keep = r.Nt;
            r.Nt = nt;
            // The fields the line does not carry stay those of each record.
            r.Nt.quantity = keep.quantity;
            r.Nt.layer = keep.layer;
            r.Nt.thickness = keep.thickness;
        });
        // From here on the older keys "profile", "Lkar", "Nleft" and "Nright" are passed over, and
        // any read before no longer count: BulkDefectDone will derive the older fields from this
        // profile instead.
        densityLine_ = true;
        olderDensity_ = false;
    } else if (!densityLine_ && anyCase("profile")) {
        JudgeWord(KeywordKey::SpatialProfile);
        const int s = KeywordWordOf(KeywordKey::SpatialProfile, l);
        if (s >= 0) all([&](BulkRecombinationParameters& r) { r.spatialProfile = s; });
        olderDensity_ = true;
    } else if (!densityLine_ && anyCase("Lkar")) {
        realForAll(&BulkRecombinationParameters::Lkar, InSIUnits(Quantity(QuantityRow::defect_Lkar)));
        olderDensity_ = true;
    } else if (!densityLine_ && anyCase("Nleft")) {
        realForAll(&BulkRecombinationParameters::Nleft, InSIUnits(Quantity(QuantityRow::defect_Nleft)));
        olderDensity_ = true;
        // Tells BulkDefectDone which edge the file gave, for a homogeneous defect that names only
        // one.
        nleftMark_ = true;
    } else if (!densityLine_ && anyCase("Nright")) {
        realForAll(&BulkRecombinationParameters::Nright, InSIUnits(Quantity(QuantityRow::defect_Nright)));
        olderDensity_ = true;
        nrightMark_ = true;
    }

    // The first level's charge transition follows the simple defect types.
    switch (levels[0].type) {
    // This runs for every line, the closing one included. For these three types the type therefore
    // has the last word over a "leveltype" line, while other types keep what that line gave.
    case DEFECTTYPE_NEUTRAL: levels[0].aard = DEFLEVTYPE_NEUTRAL; break;
    case DEFECTTYPE_ACCEPTOR: levels[0].aard = DEFLEVTYPE_0_MIN; break;
    case DEFECTTYPE_DONOR: levels[0].aard = DEFLEVTYPE_PLUS_0; break;
    default: break;
    }

    // Keys of single levels: lists with one value per level.
    const int n = std::clamp(levels[0].numberOfLevels, 1, MAX_DEFECT_LEVELS);
    // Room for the most levels a defect can have. The number actually asked for is that of the
    // "type" line, or the earlier count of the record when a list comes before it.
    double values[MAX_DEFECT_LEVELS];
    auto list = [&](const ValueCheck& range, auto assign) {
        // A list shorter than the number of levels sets the first ones and leaves the rest as they
        // were; the count returned lets the caller check just the levels it changed.
        const int read = CheckedReals(l, 0, values, n, range);
        for (int i = 0; i < read; ++i) assign(levels[i], values[i]);
        return read;
    };
    // A level that captures neither carrier emits none either: its occupation, a ratio of its
    // capture and emission rates, would be 0/0.
    auto captures = [&](int read) {
        // Judged by what the record holds at this line: a zero for the electrons is refused if the
        // hole value, from the file or from before, is 0 at that moment.
        for (int i = 0; i < read; ++i)
            if (levels[i].sigma_n == 0.0 && levels[i].sigma_p == 0.0)
                RefuseValue(l, Fmt("leaves level %i without capture (its two capture cross sections are 0)", i + 1));
    };
    if (anyCase("leveltype")) {
        JudgeWord(KeywordKey::LevelType);
        std::string word;
        ScanWordAfterColon(l, word);
        const int v = ReadDefLevTypeKeyword(word);
        // The levels step down by one charge transition each from the first. The whole-problem
        // reader refuses a step below the lowest transition; the cell part lets the last level
        // step down to neutral.
        const int lowest = WholeProblem() ? DEFLEVTYPE_2MIN_3MIN : DEFLEVTYPE_NEUTRAL;
        // With three levels starting at v, the levels get v, v - 1 and v - 2, so the last is v -
        // (n - 1) and must not fall below the lowest transition. The code 0 has no steps and is
        // given to every level.
        if (v != 0 && v - (n - 1) < lowest)
            Fail(Fmt("The level types of a bulk defect of %i levels cannot start at \"%s\".", n, word));
        for (int i = 0; i < n; ++i) levels[i].aard = v == 0 ? 0 : v - i;
    } else if (anyCase("sigma_n")) {
        captures(list(kCrossSection, [](BulkRecombinationParameters& r, double v) { r.sigma_n = v; }));
    } else if (anyCase("sigma_p")) {
        captures(list(InSIUnits(Quantity(QuantityRow::defect_sigma_p)),
                      [](BulkRecombinationParameters& r, double v) { r.sigma_p = v; }));
    } else if (anyCase("Et")) {
        list(InSIUnits(Quantity(QuantityRow::defect_Et)), [](BulkRecombinationParameters& r, double v) { r.energy.Et = v; });
    } else {
        OpticalCaptureKeys(levels, n);
    }
}

// Reads the optical capture keys of each level, for electrons and holes alike. Two spellings of
// the data line exist: with round brackets it means the first level and the file name follows the
// colon; with square brackets it names its level and the file name follows the comma. A line that
// says "none" leaves the capture as it was.
void CellSectionReader::OpticalCaptureKeys(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels,
                                           int n) {
    const std::string& l = Line();
    auto switchOn = [&](OpticalCaptureProperties& o, char separator) {
        // The data line switches optical capture on, even if the name behind the separator is
        // empty.
        o.enabled = 1;
        ScanTextAfter(l, separator, o.filename);
        // Loading a problem with optical capture switches the program's optical-capture mode on.
        if (WholeProblem()) opticalCaptureRead_ = true;
    };
    // The file numbers levels from 1.
    auto levelFromLine = [&]() {
        int k = 0;
        CheckedEmbeddedInt(l, k);
        // A line without a number leaves k at 0 and is refused by both branches. A whole problem
        // accepts data for any of the level records, even above the number of levels in use; the
        // cell part holds the line to the levels the defect has.
        if (WholeProblem()) {
            if (k < 1 || k > MAX_DEFECT_LEVELS)
                Fail(Fmt("Optical capture data are given for level %i; a defect has levels 1 to %i.", k,
                         MAX_DEFECT_LEVELS));
        } else if (k < 1 || k > n) {
            Fail(Fmt("Optical capture data are given for level %i of a defect of %i levels.", k, n));
        }
        return k - 1;
    };
    auto ints = [&](OpticalCaptureProperties BulkRecombinationParameters::*carrier) {
        int values[MAX_DEFECT_LEVELS];
        const int read = CheckedInts(l, 0, values, n);
        for (int i = 0; i < read; ++i) (levels[i].*carrier).fromModel = values[i];
    };
    // A model parameter of each level, held to its row's range.
    auto reals = [&](OpticalCaptureProperties BulkRecombinationParameters::*carrier,
                     double OpticalCaptureProperties::*field, std::size_t after) {
        ValueCheck range = ValueRange::Any;
        // Looks for the row that describes this field of this carrier, so that the limits come
        // from the table. A field without a row is checked only as a number.
        for (const DeviceQuantity& q : DeviceQuantities())
            if (q.carrier == carrier && q.optical == field) range = InSIUnits(q);
        double values[MAX_DEFECT_LEVELS];
        const int read = CheckedReals(l, after, values, n, range);
        for (int i = 0; i < read; ++i) (levels[i].*carrier).*field = values[i];
    };
    using B = BulkRecombinationParameters;
    using O = OpticalCaptureProperties;
    constexpr auto E = &B::optCaptElectrons;
    constexpr auto H = &B::optCaptHoles;

    if (BeginsWithNoCase(l, "optical capture data (electrons)")) {
        if (!ContainsNoCase(l, "optical capture data (electrons): level 1, none")) switchOn(levels[0].optCaptElectrons, ':');
    } else if (BeginsWithNoCase(l, "optical capture data [electrons]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelFromLine()].optCaptElectrons, ',');
    } else if (BeginsWithNoCase(l, "optical capture data (holes)")) {
        if (!ContainsNoCase(l, "optical capture data (holes): level 1, none")) switchOn(levels[0].optCaptHoles, ':');
    } else if (BeginsWithNoCase(l, "optical capture data [holes]")) {
        if (!ContainsNoCase(l, ", none")) switchOn(levels[levelFromLine()].optCaptHoles, ',');
    } else if (BeginsWithExact(l, "optical capture of electrons, data from model")) {
        ints(E);
    } else if (BeginsWithExact(l, "optical capture of holes, data from model")) {
        ints(H);
    } else if (BeginsWithExact(l, "optical capture of electrons, n")) {
        reals(E, &O::n, 0);
    } else if (BeginsWithExact(l, "optical capture of holes, n")) {
        reals(H, &O::n, 0);
    } else if (BeginsWithExact(l, "optical capture of electrons, m*/m0")) {
        reals(E, &O::mRatio, std::string_view("optical capture of electrons, m*/m0").size());
    } else if (BeginsWithExact(l, "optical capture of holes, m*/m0")) {
        reals(H, &O::mRatio, std::string_view("optical capture of holes, m*/m0").size());
    } else if (BeginsWithExact(l, "optical capture of electrons, Eeff/E0")) {
        reals(E, &O::EeffRatio, std::string_view("optical capture of electrons, Eeff/E0").size());
    } else if (BeginsWithExact(l, "optical capture of holes, Eeff/E0")) {
        reals(H, &O::EeffRatio, std::string_view("optical capture of holes, Eeff/E0").size());
    } else if (BeginsWithExact(l, "optical capture of electrons, Emax (eV)")) {
        reals(E, &O::Emax, 0);
    } else if (BeginsWithExact(l, "optical capture of holes, Emax (eV)")) {
        reals(H, &O::Emax, 0);
    }
}

// Completes a defect once its last line is known. The width is checked, the ratio is derived from
// it, and then one form of the density is computed from the other; both conversions use the ratio,
// so it must come first. Only the first level is brought into line here.
void CellSectionReader::BulkDefectDone() {
    LayerParameters& layer = cell_.layer[CurrentLayerIndex()];
    BulkRecombinationParameters& p = layer.srh[layer.srhteller][0];
    // A homogeneous defect has one density, but the file may give it for either edge. The given
    // edge is copied to the other, the left one winning if both are there. This must happen before
    // the conversion, which reads both edges.
    if (p.spatialProfile == SPATIALDISTR_HOMOGENEOUS) {
        if (nleftMark_) p.Nright = p.Nleft;
        else if (nrightMark_) p.Nleft = p.Nright;
    }
    CheckWidth(p.energy, QuantityRow::defect_Echar);
    SetPeakToTotalRatio(p.energy);
    // The form the file gave is the source and the other one follows. An older Nleft of 1e21 in a
    // uniform distribution with Ekar 0.1 has the ratio 10 and gives a total density of 1e20.
    if (olderDensity_) OlderFieldsToDefectDensity(p);
    else DefectDensityToOlderFields(p);
    nleftMark_ = nrightMark_ = false;
    // The cell part judges each defect's density lines on their own; the whole-problem reader
    // keeps the density-line and older-density flags for the rest of the layer's section.
    if (!WholeProblem()) densityLine_ = olderDensity_ = false;
}

// ---- metastable transitions --------------------------------------------------------------------

void CellSectionReader::MetastableOpened(int transition) {
    const int layerIndex = CurrentLayerIndex();
    // The pointer leads into the cell record and is what MetastableLine writes through, so this
    // method has to run before the first line of a transition.
    metastable_ = &cell_.layer[layerIndex].metadefect[transition];
    metastable_->allowmeta = 1;
    metastable_->layernumber = layerIndex;
    // A starting value for files that lack the key; the line, if present, comes later and replaces
    // it.
    if (WholeProblem()) metastable_->initialacceptorconfiguration = 0.5;
}

void CellSectionReader::MetastableLine() {
    MetaStableDefectParameters& m = *metastable_;
    const std::string& l = Line();
    auto key = [&](const char* k) { return BeginsWithNoCase(l, k); };
    // Defect numbers and charge states index the layer's records: refuse what lies outside.
    auto checkedInt = [&](int& target, int low, int high, const char* what) {
        int v = 0;
        if (!CheckedInt(l, v)) return;
        if (v < low || v > high)
            Fail(Fmt("The %s of a metastable transition must lie between %i and %i (read %i).", what, low, high, v));
        target = v;
    };
    if (key("Nt(x)") || key("Nt(y)")) {
        ReadProfile(m.Ntotal, InSIUnits(Quantity(QuantityRow::meta_Ntotal)));
    } else if (key("DonorDefect")) {
        checkedInt(m.DonorDefect, -1, MAX_BULK_DEFECTS - 1, "donor defect");
    } else if (key("AcceptorDefect")) {
        checkedInt(m.AcceptorDefect, -1, MAX_BULK_DEFECTS - 1, "acceptor defect");
    } else if (key("Donor charge state")) {
        checkedInt(m.DonorChargeState, MINCHARGETYPE, NCHARGETYPE - 1, "donor charge state");
    } else if (key("Phonon frequency")) {
        CheckedReal(l, m.PhononFrequency, InSIUnits(Quantity(QuantityRow::meta_PhononFrequency)));
    } else if (WholeProblem() && key("initialacceptorconfiguration")) {
        CheckedReal(l, m.initialacceptorconfiguration,
                    InSIUnits(Quantity(QuantityRow::meta_initialacceptorconfiguration)));
    } else if (key("Metastability type")) {
        CheckedInt(l, m.MetastabilityType);
    } else if (key("Electron process")) {
        CheckedInt(l, m.ElectronProcess);
    } else if (key("Hole process")) {
        CheckedInt(l, m.HoleProcess);
    } else if (key("UserDefined Activation Energies")) {
        int flags[5];
        // Up to five flags are read in order, and a shorter list leaves the remaining ones
        // unchanged.
        const int read = CheckedInts(l, 0, flags, 5);
        for (int i = 0; i < read; ++i) {
            // The cell part keeps each flag in eight bits as it comes.
            if (WholeProblem() && (flags[i] < -128 || flags[i] > 127))
                Fail("An activation-energy flag of a metastable transition is out of range.");
            // For a whole problem the test above makes sure that the narrowing keeps the number as
            // it was read.
            m.EactComputed[i] = static_cast<std::int8_t>(flags[i]);
        }
    } else if (key("sigma_acc_n")) {
        CheckedReal(l, m.sigma_acc_n, InSIUnits(Quantity(QuantityRow::meta_sigma_acc_n)));
    } else if (key("sigma_acc_p")) {
        CheckedReal(l, m.sigma_acc_p, InSIUnits(Quantity(QuantityRow::meta_sigma_acc_p)));
    } else if (key("sigma_don_n")) {
        CheckedReal(l, m.sigma_don_n, InSIUnits(Quantity(QuantityRow::meta_sigma_don_n)));
    } else if (key("sigma_don_p")) {
        CheckedReal(l, m.sigma_don_p, InSIUnits(Quantity(QuantityRow::meta_sigma_don_p)));
    } else if (key("Eact_EE")) {
        CheckedReal(l, m.Eact_EE, InSIUnits(Quantity(QuantityRow::meta_E_EE)));
    } else if (key("Eact_HC")) {
        CheckedReal(l, m.Eact_HC, InSIUnits(Quantity(QuantityRow::meta_E_HC)));
    } else if (key("Eact_EC")) {
        CheckedReal(l, m.Eact_EC, InSIUnits(Quantity(QuantityRow::meta_E_EC)));
    } else if (key("Eact_HE")) {
        CheckedReal(l, m.Eact_HE, InSIUnits(Quantity(QuantityRow::meta_E_HE)));
    } else if (key("Eact_TR")) {
        CheckedReal(l, m.Eact_TR, InSIUnits(Quantity(QuantityRow::meta_E_TR)));
    } else if (key("Reference for transition energy")) {
        checkedInt(m.TransitionEnergyReference, 0, 2, "energy reference");
    }
}

// ---- interfaces --------------------------------------------------------------------------------

void CellSectionReader::InterfaceLine() {
    InterfaceParameters& iface = cell_.interface[CurrentLayerIndex()];
    const std::string& l = Line();
    if (BeginsWithNoCase(l, "Intraband tunneling")) {
        CheckedSwitch(l, iface.intrabandTunneling, kOffOn);
        // Shares its setting with "Tunneling in layer": either one, when it is 1, allows intraband
        // tunnelling.
        AllowTunnelling(iface.intrabandTunneling, &ConvergenceParameters::Tunnelintraband_allowed);
    } else if (BeginsWithNoCase(l, "Relative electron mass")) {
        CheckedReal(l, iface.relativeElectronMass, InSIUnits(Quantity(QuantityRow::interface_m_e)));
    } else if (BeginsWithNoCase(l, "Relative hole mass")) {
        CheckedReal(l, iface.relativeHoleMass, InSIUnits(Quantity(QuantityRow::interface_m_h)));
    } else if (BeginsWithNoCase(l, "interfacename")) {
        ReadName(l, kInterfaceNameSlot, Fmt("The name of interface %i", CurrentLayerIndex() + 1), iface.interfacename);
    }
}

void CellSectionReader::InterfaceDefectLine() {
    InterfaceParameters& iface = cell_.interface[CurrentLayerIndex()];
    // The defect being filled is selected by the running count, which InterfaceRecombination has
    // held below the limit before this call.
    InterfaceRecombinationParameters& x = iface.ifdefect[iface.numberOfDefects];
    const std::string& l = Line();
    auto anyCase = [&](const char* key) { return BeginsWithNoCase(l, key); };
    // A trap that captures from neither side emits nothing either: its occupation would be 0/0.
    auto crossSection = [&](double& target, QuantityRow quantity) {
        // All four cross sections are judged after each of these lines, by what the record holds
        // then. A line with 0 is therefore accepted as long as one of the other three is above 0
        // at that point, whether it came from the file or was there before.
        CheckedReal(l, target, InSIUnits(Quantity(quantity)));
        if (x.sigma_nleft == 0.0 && x.sigma_nright == 0.0 && x.sigma_pleft == 0.0 && x.sigma_pright == 0.0)
            RefuseValue(l, "leaves the interface defect without capture (its four capture cross sections are 0)");
    };
    if (anyCase("interfacename")) {
        // The interface can also be named among its defects. The length limit is the same, but the
        // slot carries this section, because the words that end it decide whether the name cuts
        // the section short.
        ReadName(l, {DefSection::InterfaceDefects, kInterfaceNameSlot.maxCharacters},
                 Fmt("The name of interface %i", CurrentLayerIndex() + 1), iface.interfacename);
    } else if (anyCase("type")) {
        JudgeWord(KeywordKey::DefectType);
        const int type = KeywordWordOf(KeywordKey::DefectType, l);
        if (type >= 0) x.type = type;
    } else if (anyCase("sigma_nleft")) {
        crossSection(x.sigma_nleft, QuantityRow::ifdefect_sigma_n);
    } else if (anyCase("sigma_nright")) {
        crossSection(x.sigma_nright, QuantityRow::ifdefect_sigma_n);
    } else if (anyCase("sigma_pleft")) {
        crossSection(x.sigma_pleft, QuantityRow::ifdefect_sigma_p);
    } else if (anyCase("sigma_pright")) {
        crossSection(x.sigma_pright, QuantityRow::ifdefect_sigma_p);
    } else if (anyCase("Tunneling to trap")) {
        CheckedSwitch(l, x.tunnelingToTrap, kOffOn);
        AllowTunnelling(x.tunnelingToTrap, &ConvergenceParameters::Tunneliface_allowed);
    } else if (anyCase("Relative electron mass")) {
        CheckedReal(l, x.relativeElectronMass, InSIUnits(Quantity(QuantityRow::ifdefect_m_e)));
    } else if (anyCase("Relative hole mass")) {
        CheckedReal(l, x.relativeHoleMass, InSIUnits(Quantity(QuantityRow::ifdefect_m_h)));
    } else if (anyCase("energy distribution")) {
        JudgeWord(KeywordKey::EnergyDistribution);
        const int d = KeywordWordOf(KeywordKey::EnergyDistribution, l);
        if (d >= 0) x.energy.distribution = d;
    } else if (BeginsWithExact(l, "Reference for defect energy")) {
        int ref = 0;
        if (CheckedInt(l, ref)) {
            if (ref < 3 || ref > 9)
                Fail(Fmt("The energy reference of an interface defect must lie between 3 and 9 (read %i).", ref));
            x.energy.energyReference = ref;
        }
        // Set by the line itself, even when it holds no number, so that InterfaceDefectDone then
        // leaves the reference alone.
        interfaceReferenceRead_ = true;
    } else if (BeginsWithExact(l, "Et")) {
        CheckedReal(l, x.energy.Et, InSIUnits(Quantity(QuantityRow::ifdefect_Et)));
    } else if (BeginsWithExact(l, "Ekar")) {
        // Judged by the distribution read so far, and once more in InterfaceDefectDone when the
        // distribution is final.
        CheckedReal(l, x.energy.Ekar, WidthRange(x.energy, QuantityRow::ifdefect_Echar));
    } else if (anyCase("tailtype")) {
        JudgeWord(KeywordKey::TailType);
        const int d = TailTypeDistribution(KeywordWordOf(KeywordKey::TailType, l));
        if (d >= 0) x.energy.distribution = d;
    } else if (anyCase("N")) {
        // Any line beginning with "n" in either case arrives here, the separator "next" included;
        // without a number it changes nothing. A new key with this first letter must be tested
        // above this branch.
        CheckedReal(l, x.N, InSIUnits(Quantity(QuantityRow::ifdefect_N)));
    }
}

void CellSectionReader::InterfaceDefectDone() {
    InterfaceParameters& iface = cell_.interface[CurrentLayerIndex()];
    InterfaceRecombinationParameters& x = iface.ifdefect[iface.numberOfDefects];
    // Files of versions before 2.7 carry no reference: their energies count from EV left.
    if (!interfaceReferenceRead_) x.energy.energyReference = 7;
    // The width has to be valid before the ratio is taken from it, and the ratio has to be set
    // before the total is computed.
    CheckWidth(x.energy, QuantityRow::ifdefect_Echar);
    SetPeakToTotalRatio(x.energy);
    // The file gives the peak density. For a uniform distribution with Ekar 0.1 the ratio is 10,
    // so an N of 1e15 makes a total of 1e14; for a single level both are equal.
    x.Ntot = x.N / x.energy.peakToTotal;
}

// ---- the frame of the batch readers ------------------------------------------------------------

int ReadDefFileForBatch(const std::string& path, const std::string& caller, const std::function<void(int file)>& read) {
    // Opens the file, lets the given function read it and closes it, returning 1 on success and -1
    // on failure. A file that cannot be opened is reported here with the caller's name, and the
    // function is then not called.
    const int file = OpenFile(path, FileAccess::Read);
    if (file <= 0) {
        VORNAErrorMessage("Error whilst opening the def-file !",
                          GetFmtIOErrorString(GetFmtIOError()) + "\nfile: " + path + "\nin " + caller);
        return -1;
    }
    try {
        read(file);
    } catch (const DefReadFailure&) {
        // No message is added here, so a fault reported during the read is shown once. The given
        // function must not close the file itself.
        CloseFile(file);
        return -1;
    }
    CloseFile(file);
    return 1;
}
