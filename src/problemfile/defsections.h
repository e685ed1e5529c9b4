// The one engine that reads the sections of a problem definition file.
//
// A file is a sequence of optional sections: numerical settings, back contact, layer passes (a
// layer's own lines, its bulk defects, metastable transitions, the interface to the next layer
// and its defects), front contact and working point. Each section reads lines until one that
// ends it; that line stays current and decides what follows. Lines are recognised by the text
// they begin with or contain, so the readers also take the older keys and forms that earlier
// versions wrote.
//
// `DefSectionWalker` knows the order of the sections, where each ends, when a bulk or interface
// defect is closed and the capacities of the records; what a line means is left to the record
// being filled. `CellSectionReader` fills a cell record; the full reader and the reader of the
// cell part are the two kinds of it. The short-cell reader fills its summary through the walker.
//
// A file is outside input: every count and index read from it is checked against the records'
// capacities where it is read, every number goes through the checked scans (scan.h), and a file
// that asks for more, or holds a number that cannot be read, is not finite or lies outside what
// the device can have, fails with a report naming the file, the line number and the key and
// quoting the offending line.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/keywords.h"
#include "model/limits.h"
#include "model/parameters.h"
#include "model/records.h"
#include "problemfile/scan.h"
#include "problemfile/sectionwords.h"

// The report on a definition file read whole that holds no layer (a new device: its contacts only),
// where no line of the file is to blame.
inline constexpr const char* kDefFileHoldsNoLayerText = "The def-file holds no layer; a device needs at least one layer.";

// Thrown inside a reader when it must stop; the reader's frame turns it into the result -1.
struct DefReadFailure {};
// Thrown by the line step at the end of the file; only the working point ends normally there.
struct DefEndOfFile {};

// How the lines of a file are taken and how the section frame treats odd files.
struct DefLineStyle {
    int maxLineLength;              // longest line taken; a longer one fails the read
    int fileKind;                   // the definition-file kind passes comments to the remarks box
    const char* contentErrorTitle;  // title of the reports on the content of the file
    bool endTestFirst;              // the bulk-defect and interface sections test their end on
                                    // the line that opened them before they read one
    bool reportNoLayer;             // a section that needs a layer before any layer is reported
    bool requireLayer;              // a file whose layer part holds no layer fails
    bool acceptEmptyDevice;         // a file of two contacts only (a new device, as the writers
                                    // write one) is not refused for its missing layer
    bool nameCutPlace = false;      // the report of a file that ends where a line must follow
                                    // names the file and its last line
};

class DefSectionWalker {
public:
    // `path` names the file in the reports.
    DefSectionWalker(int file, std::string path, const DefLineStyle& style)
        : file_(file), path_(std::move(path)), style_(style),
          runOn_([this](const std::string& what) { runOnNotes_.push_back({what, lineNumber_, line_}); }) {}
    virtual ~DefSectionWalker() { TellRunOnNumbers(); }

    // Reads from the first line to the line that ends the front contact (or the layer part of
    // a file without one). A file whose back contact is followed directly by its front contact
    // holds a device without layers, as the writers write a new device. Throws DefReadFailure.
    void Walk();
    // When the current line begins with "working point": reads its lines until one that
    // contains "spectrumfile" or the end of the file, which here ends the section normally (it
    // is reported, as a file cut short, only when no key of the section came before it). Throws
    // DefReadFailure.
    void WorkingPoint();

protected:
    const std::string& Line() const { return line_; }
    void Next(bool reportEof = true);
    void ReportCutShort();
    // Reports what is wrong with the current line, naming the file, the line number and the line;
    // Fail also ends the read.
    void Report(const std::string& what);
    [[noreturn]] void Fail(const std::string& what);
    // Reports a section that ended at the current line because a word that ends sections stands
    // inside the line (a name or file name holding it), naming what it ended; nothing when the word
    // opens the line, as the writers write a section's first line.
    void TellCut(DefSection section, const std::string& ended);
    // Reports a name of the current line that the reader keeps other than written (longer than the
    // slot keeps, or cut by a section word: then once, with the cut of the section), and what is kept.
    void TellNameKept(const std::string& what, const std::string& written, const std::string& kept,
                      const NameSlot& slot);
    // Judges the word of the current line by its row (model/keywords.h): a word not on the row's
    // list, or none, is reported as Report does; the read goes on and takes what the line gives.
    void JudgeWord(KeywordKey key);
    int CurrentLayerIndex() { return LayerCount() - 1; }
    // The comments of a definition file go to `remarks` rather than to the remarks box.
    void CollectRemarksIn(std::vector<std::string>* remarks) { remarks_ = remarks; }

    // ---- what the lines mean, given by the record being filled ----
    virtual void NumericalLine() {}
    virtual void ContactLine(bool front) = 0;
    virtual void ContactDone(bool /*front*/) {}
    virtual int& LayerCount() = 0;
    virtual void LayerOpened() {}
    virtual void LayerLine() = 0;
    virtual int& BulkDefectCount() = 0;        // of the current layer
    virtual void BulkSectionOpened() {}
    virtual void BulkLine() = 0;
    virtual void BulkDefectDone() {}           // before the count grows
    virtual void MetastableOpened(int transition) = 0;
    virtual void MetastableLine() = 0;
    virtual void InterfaceOpened() {}
    virtual void InterfaceLine() = 0;
    virtual int& InterfaceDefectCount() = 0;   // of the current interface
    virtual void InterfaceDefectsOpened() {}
    virtual void InterfaceDefectLine() = 0;
    virtual void InterfaceDefectDone() {}      // before the count grows
    virtual bool WorkingPointLine() { return false; }  // true for a key of the section

private:
    void Contact(bool front);
    void LayerLoop();
    void LayerSection();
    void BulkDefects();
    void Metastable();
    void InterfaceProperties();
    void InterfaceRecombination();
    void CheckInterfaceIndex();
    // Reports the run-on numbers taken from the lines read whole so far.
    void TellRunOnNumbers();
    // A key line given twice in one section (one contact, layer, bulk defect, metastable transition,
    // interface, interface defect, the working point or the numerical settings) sets its value twice:
    // the later value is taken, and the earlier one is lost. `KeysOf` opens the section, named as the
    // report names it; `NoteKey` notes the key of the current line and reports one given before.
    void KeysOf(std::string section);
    void NoteKey();
    // A "srhrecombination" line inside the bulk defects of a layer opens no new defect: the lines
    // after it are read into the defect being read, over what the lines before it gave.
    void TellSecondBulkOpener();

    int file_;
    std::string path_;
    DefLineStyle style_;
    std::string line_;
    long linesRead_ = 0;    // significant lines taken
    long lineNumber_ = 0;   // number of the current line in the file, for the reports
    std::vector<std::string>* remarks_ = nullptr;
    std::string keptNameNote_;   // what a name cut by the section word of this line is kept as
    // A value that runs into text ("d : 2.5e-06m") is the number it begins with, reported with its line
    // once the line is read whole: a line that fails the read is reported for that alone.
    struct RunOnNote {
        std::string what;
        long number;
        std::string line;
    };
    std::vector<RunOnNote> runOnNotes_;
    RunOnNumbersTaken runOn_;
    std::string keySection_;                 // the section whose keys are noted, as reports name it
    std::map<std::string, long> keysGiven_;  // key (case ignored) -> line it was first given on
    long defectFirstLine_ = 0;               // the line of the bulk defect being read that came first
};

// Which reader of a cell record: the whole problem, or the cell part alone. The cell part
// leaves out what belongs to the working problem rather than to the cell: tunnelling to the
// contacts and within a layer, the relative masses of contacts and layers, "Nt(uniform)" lines,
// the initial acceptor configuration and the optical-capture and generation modes.
enum class CellReadKind { WholeProblem, CellPart };

class CellSectionReader : public DefSectionWalker {
public:
    // `conv` receives the allowed-tunnelling switches that the tunnelling flags of contacts,
    // layers and interfaces imply; null for the cell part.
    CellSectionReader(int file, std::string path, const DefLineStyle& style, CellReadKind kind, CellParameters& cell,
                      ConvergenceParameters* conv)
        : DefSectionWalker(file, std::move(path), style), cell_(cell), kind_(kind), conv_(conv) {}

protected:
    bool WholeProblem() const { return kind_ == CellReadKind::WholeProblem; }
    // Reads the current line as a graded profile; the four values of the profile (pure A, pure
    // B, left, right) must lie in `range`.
    // The line into the profile; false when the line gives it no value (reported; the profile is
    // as it was).
    bool ReadProfile(Profile& profile, const ValueCheck& range = ValueRange::Finite);
    // Refuses the current line when it names a unit other than the quantity's in a definition file.
    void CheckUnit(const DeviceQuantity& q);
    // The name after the line's colon into `name`, as the reader keeps it (NameAsKept), the cut
    // reported as `what` ("The name of layer 2").
    void ReadName(const std::string& line, const NameSlot& slot, const std::string& what, std::string& name);

    void ContactLine(bool front) override;
    void ContactDone(bool front) override;
    int& LayerCount() override { return cell_.numberOfLayers; }
    void LayerOpened() override;
    void LayerLine() override;
    int& BulkDefectCount() override { return cell_.layer[CurrentLayerIndex()].srhteller; }
    void BulkSectionOpened() override;
    void BulkLine() override;
    void BulkDefectDone() override;
    void MetastableOpened(int transition) override;
    void MetastableLine() override;
    void InterfaceLine() override;
    int& InterfaceDefectCount() override { return cell_.interface[CurrentLayerIndex()].numberOfDefects; }
    void InterfaceDefectsOpened() override { interfaceReferenceRead_ = false; }
    void InterfaceDefectLine() override;
    void InterfaceDefectDone() override;

    CellParameters& cell_;
    bool tunnelKeysRead_ = false;   // the numerical settings held one of the tunnelling switches
    bool opticalCaptureRead_ = false;   // a defect level of the whole problem captures optically

private:
    enum class AbsorptionTarget { Both, PureA, PureB };

    void OpticalCaptureKeys(std::array<BulkRecombinationParameters, MAX_DEFECT_LEVELS>& levels, int n);
    // A tunnelling flag of 1 switches the matching allowed path on, unless the numerical
    // settings said which paths are allowed.
    void AllowTunnelling(int flag, int ConvergenceParameters::*allowed);

    CellReadKind kind_;
    ConvergenceParameters* conv_;
    MetaStableDefectParameters* metastable_ = nullptr;   // the transition being read

    bool flatbandSeen_ = false;     // a contact section held a "flatband" line (either contact)
    bool fiMSeen_ = false;          // the contact being read held a "Fi_m" line
    bool gradingGate_ = false;      // a "Grading file" line counts (after the composition line)
    AbsorptionTarget absorptionTarget_ = AbsorptionTarget::Both;   // not reset between layers
    bool densityLine_ = false;      // an "Nt" density line was read
    bool olderDensity_ = false;     // older density lines were read
    bool nleftMark_ = false;        // the bulk block being read held an "Nleft" line
    bool nrightMark_ = false;       // ... an "Nright" line
    bool interfaceReferenceRead_ = false;   // the interface defect gave its energy reference
};

// The frame of the two batch readers: opens the definition file at `path`, runs `read` on its
// handle and closes the file on every path. Returns 1 when `read` returns and -1 when the file
// cannot be opened (reported, naming `caller`) or `read` throws DefReadFailure.
int ReadDefFileForBatch(const std::string& path, const std::string& caller, const std::function<void(int file)>& read);
