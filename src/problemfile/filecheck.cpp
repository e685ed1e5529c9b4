// The check of the data files a problem refers to: listed on the check-of-files panel, replaced
// by their fall-backs with a logged report, or only counted. A missing file that nobody can deal
// with by hand counts as refused input, whether its fall-back took its place or it was left as it
// was: the program goes on, but a run from the command line does not end as if all was well.
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "results/panelhandles.h"
#include "model/datafile_fault.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "model/quantities.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "panel_ids.h"
#include "physics/grading.h"
#include "physics/grading_file.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/ui_runtimectrl.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "problemfile/problem_globals.h"
#include "model/globals.h"

// Owned here: the outcome of the last check of referenced files.
int AllFilesFound = 1;
int NumberOfFilesNotFound = 0;
int NumberOfFilesNotFoundLines = 0;
std::vector<UnfoundFileLine> FileNotFoundData;
std::array<std::vector<int>, 4> FileNotFoundControls;

namespace {

constexpr const char* kCheckTitle = "Error whilst checking files for existence";

// The headings of the layers on the check-of-files panel, first layer first.
constexpr int kLayerHeadings[MAX_LAYERS] = {PANEL_CHECKFILES_LAYER1HEADING, PANEL_CHECKFILES_LAYER2HEADING,
                                            PANEL_CHECKFILES_LAYER3HEADING, PANEL_CHECKFILES_LAYER4HEADING,
                                            PANEL_CHECKFILES_LAYER5HEADING, PANEL_CHECKFILES_LAYER6HEADING,
                                            PANEL_CHECKFILES_LAYER7HEADING};

constexpr int kLineStep = 45;
constexpr int kHeadingStep = 25;

CellParameters* g_checkedCell = nullptr;

// Running state of one check.
struct CheckRun {
    int mode = 0;
    int count = 0;
    int position = 0;
    int workPointHeadingShown = 0;
    // A count that reports each missing file: the interactive check when nobody can answer its popup.
    bool report = false;
};

// RunPopup's ending when nobody can answer the popup.
constexpr int kUnanswered = -1;

// Whether a referenced file can serve: found (its name completed as the lookup completes it) and
// usable for its kind. `fault` says what keeps a file from serving; a file that cannot serve is dealt
// with as one that is not there, with its fall-back. A fault that takes no fall-back (a filter value
// outside 0..100) is reported once, and the file is taken, its percentages held within 0 to 100.
bool Serves(std::string& file, int kind, DataFileFault& fault, const DeviceQuantity* quantity = nullptr) {
    fault = JudgeDataFile(file, kind, quantity);
    if (TakesFallBack(kind, fault.kind)) return false;
    if (fault.kind == DataFileFaultKind::OutOfRange)
        ReportFileFaultOnce(kCheckTitle, FilterValueHeldText(file, fault));
    return true;
}

// The report of a grading file that gives way to linear grading: the same words on every road that
// falls back (the silent check of files, a load by name, a calculation).
std::string GradingFallBackText(const std::string& layerName, const char* what, const std::string& file,
                                const DataFileFault& fault) {
    return Fmt("%s<Layer %s: %s %s %s; grading set to Linear between the end values of its line", layerName, what,
               file, FileStateText(fault));
}

// A missing file that stays as it is because nobody can answer the check: the error reporter says so.
void ReportUnresolved(const CheckRun& run, const std::string& what, const std::string& file) {
    if (!run.report) return;
    ReportInputRefused(kCheckTitle, what + " \"" + file +
                                       "\" not found; left as it is (nobody can answer the check of files)");
}

void ShowHeading(int control, int& position) {
    SetCtrlAttribute(PanelHandle(PanelId::checkfiles), control, CtrlAttr::Top, position);
    SetCtrlAttribute(PanelHandle(PanelId::checkfiles), control, CtrlAttr::Visible, 1);
    position += kHeadingStep;
}

void ShowLayerHeading(int layerIndex, const std::string& layerName, int& position) {
    SetCtrlVal(PanelHandle(PanelId::checkfiles), kLayerHeadings[layerIndex],
               Fmt("%s[q]<Layer %i: %s[q]", layerIndex + 1, layerName));
    ShowHeading(kLayerHeadings[layerIndex], position);
}

void RunDimCutoffWavelength(int panel, int control) {
    if (problemLifecycleHooks.dimCutoffWavelength)
        problemLifecycleHooks.dimCutoffWavelength(panel, control, EVENT_COMMIT, nullptr, 1, -CHECKFILES_COUNT_ONLY);
}
void RunDimGenerationFile(int panel, int control) {
    if (problemLifecycleHooks.dimGenerationFile)
        problemLifecycleHooks.dimGenerationFile(panel, control, EVENT_COMMIT, nullptr, 0, -CHECKFILES_COUNT_ONLY);
}

// What differs between the two working points.
struct WorkPointRefs {
    WorkPoint* point;
    int panel;
    int switchControl;     // generation-from-file switch
    int spectrumControl;   // spectrum file box
    int darkControl;       // dark switch
    const char* generationDescription;
    const char* spectrumDescription;
    const char* generationMessage;
    const char* spectrumMessage;
    bool first;            // the working point of the action panel
};

// Whether the spectrum file of a working point is missing, its name completed. A file that is
// there but empty, or holds no data point, is not missing: the standard spectrum must not stand in
// for it unseen. The spectrum reader refuses it, naming it, and the calculation stops there. The
// wavelengths of a spectrum may stand in any order.
bool SpectrumFileMissing(WorkPoint& point) {
    const DataFileFault fault = JudgeDataFile(point.spectrumFile, FILEKIND_SPECTRUM);
    if (fault.kind != DataFileFaultKind::Missing) return TakesFallBack(FILEKIND_SPECTRUM, fault.kind);
    long long size = 0;
    return point.spectrumFile.empty() || GetFileSize(ToPlatformPath(point.spectrumFile), size) != kFileOk;
}

// A line for a working point's unfound file, under the working points' heading (shown with the
// first such line).
void InsertWorkPointLine(CheckRun& run, const std::string& description, int kind, std::string& file,
                         const char* actionText, int* modeSwitch) {
    run.position += kLineStep;
    if (!run.workPointHeadingShown) {
        run.workPointHeadingShown = 1;
        ShowHeading(PANEL_CHECKFILES_WPHEADING, run.position);
    }
    InsertFileNotFoundLine(description, kind, &file, actionText, run.position, &run.count, modeSwitch, 0);
}

// Examines the generation file or the spectrum of one working point.
void CheckWorkPoint(CheckRun& run, const WorkPointRefs& r) {
    WorkPoint& point = *r.point;
    DataFileFault fault;
    if (point.generationFromFile == 1) {
        if (Serves(point.generationFile, FILEKIND_GENERATION, fault)) return;
        ++run.count;
        ReportUnresolved(run, r.generationDescription, point.generationFile);
        if (run.mode == CHECKFILES_INTERACTIVE) {
            InsertWorkPointLine(run, r.generationDescription, FILEKIND_GENERATION, point.generationFile,
                                "Switch to Generation from internal VORNA calculation", &point.generationFromFile);
        } else if (run.mode == CHECKFILES_SILENT_FALLBACK) {
            --run.count;
            point.generationFromFile = 0;
            if (r.first) Generation_Mode = 0;
            SetCtrlVal(r.panel, r.switchControl, 0);
            ReportInputRefused(kCheckTitle, Fmt(r.generationMessage, point.generationFile, FileStateText(fault)));
            // The spectrum now takes over; it is replaced too when it is missing.
            if (SpectrumFileMissing(point)) {
                ReportInputRefused(kCheckTitle, Fmt(r.spectrumMessage, point.spectrumFile, "not found"));
                point.spectrumFile = STANDARD_SPECTRUM_FILE;
                ShowFileNameText(r.panel, r.spectrumControl, STANDARD_SPECTRUM_FILE);
            }
            RunDimGenerationFile(r.panel, r.switchControl);
        }
    } else if (point.generationFromFile == 0) {
        if (!SpectrumFileMissing(point)) return;
        ++run.count;
        ReportUnresolved(run, r.spectrumDescription, point.spectrumFile);
        if (run.mode == CHECKFILES_INTERACTIVE) {
            InsertWorkPointLine(run, r.spectrumDescription, FILEKIND_SPECTRUM, point.spectrumFile,
                                "Set to standard AM1.5G spectrum", nullptr);
        } else if (run.mode == CHECKFILES_SILENT_FALLBACK) {
            --run.count;
            ReportInputRefused(kCheckTitle, Fmt(r.spectrumMessage, point.spectrumFile, "not found"));
            point.spectrumFile = STANDARD_SPECTRUM_FILE;
            ShowFileNameText(r.panel, r.spectrumControl, STANDARD_SPECTRUM_FILE);
            RunDimCutoffWavelength(r.panel, r.darkControl);
        }
    }
}

// One reference of the device other than a working point's: a missing file gets a line, its
// fall-back or a count. The message is composed after the lookup, so that it names the file as
// the lookup completed it.
void CheckDeviceFile(CheckRun& run, std::string& file, int kind, int headingControl, int& headingShown,
                     const std::string& layerName, int layerIndex, const char* description,
                     const char* actionText, int& modeSwitch, int fallbackValue,
                     const std::function<std::string(const std::string&)>& message,
                     const DeviceQuantity* quantity = nullptr) {
    DataFileFault fault;
    if (Serves(file, kind, fault, quantity)) return;
    ++run.count;
    if (run.report) {
        const std::string where = layerIndex >= 0                                  ? "Layer " + layerName + ": "
                                  : headingControl == PANEL_CHECKFILES_LEFTHEADING ? "Left contact: "
                                                                                   : "Right contact: ";
        ReportUnresolved(run, where + description + (fault.why.empty() ? "" : " (" + fault.why + ")"), file);
    }
    if (run.mode == CHECKFILES_INTERACTIVE) {
        run.position += kLineStep;
        if (!headingShown) {
            headingShown = 1;
            if (layerIndex >= 0) ShowLayerHeading(layerIndex, layerName, run.position);
            else ShowHeading(headingControl, run.position);
        }
        InsertFileNotFoundLine(description, kind, &file, actionText, run.position, &run.count, &modeSwitch,
                               fallbackValue);
    } else if (run.mode == CHECKFILES_SILENT_FALLBACK) {
        --run.count;
        modeSwitch = fallbackValue;
        ReportInputRefused(kCheckTitle, message(FileStateText(fault)));
    }
}

void CheckContactFilter(CheckRun& run, ContactParameters& contact, bool left) {
    if (contact.filterOn == 0 || contact.wavelengthIndependent != 0) return;
    int shown = 0;   // each contact heading stands above its single line
    CheckDeviceFile(run, contact.filterfile, FILEKIND_FILTER,
                    left ? PANEL_CHECKFILES_LEFTHEADING : PANEL_CHECKFILES_RIGHTHEADING, shown, "", -1,
                    "Filter file", "Switch to Filter from value", contact.wavelengthIndependent, 1,
                    [&](const std::string& state) {
                        return Fmt("%s[q]<Filter file (%s contact) %s[q] %s; switched to Filter from value",
                                   left ? "left" : "right", contact.filterfile, state);
                    });
}

void CheckLayer(CheckRun& run, LayerParameters& layer, int index) {
    int headingShown = 0;
    for (const DeviceQuantity* row : GradingFileRows()) {
        Profile* profile = LayerQuantityProfile(layer, *row);
        if (profile == nullptr || profile->law != 12) continue;
        DataFileFault fault;
        if (Serves(profile->gradingFile, FILEKIND_GRADING, fault, row)) continue;
        // A missing file is named by its kind, as the check has always named it; a file that is there
        // but cannot serve is said with its reason.
        // The silent fall-back reports the file whole, as a load does.
        const std::string description =
            run.mode == CHECKFILES_SILENT_FALLBACK
                ? GradingFallBackText(layer.name, row->gradingFileText, profile->gradingFile, fault)
            : fault.kind == DataFileFaultKind::Missing
                ? std::string(row->gradingFileText)
                : std::string(row->gradingFileText) + " " + profile->gradingFile + " " + FileStateText(fault) +
                      "; grading set to Linear";
        ReportUnresolved(run, "Layer " + layer.name + ": " + description, profile->gradingFile);
        FileNotFoundAction(run.count, index, run.mode, run.position, headingShown, layer.name, profile->gradingFile,
                           profile->law, description);
    }

    Absorption& a = layer.material.absorption;
    if (layer.compositionMode != 20 && a.sourcePureA == 1)
        CheckDeviceFile(run, a.filePureA, FILEKIND_ABSORPTION, 0, headingShown, layer.name, index,
                        "Absorption file pure A", "Switch to default absorption model", a.sourcePureA, 0,
                        [&](const std::string& state) {
                            return Fmt("%s[q]<Layer %s[q]: absorption file (pure A) %s[q] %s; absorption set "
                                       "to internal VORNA model",
                                       layer.name, a.filePureA, state);
                        });
    if (layer.compositionMode != 0 && a.sourcePureB == 1)
        CheckDeviceFile(run, a.filePureB, FILEKIND_ABSORPTION, 0, headingShown, layer.name, index,
                        "Absorption file pure B", "Switch to default absorption model", a.sourcePureB, 0,
                        [&](const std::string& state) {
                            return Fmt("%s[q]<Layer %s[q]: absorption file (pure B) %s[q] %s; absorption set "
                                       "to internal VORNA model",
                                       layer.name, a.filePureB, state);
                        });

    const int defects = std::min(std::max(layer.srhteller, 0), MAX_BULK_DEFECTS);
    for (int d = 0; d < defects; ++d) {
        // Only the first level carries the density and is examined, also for several levels.
        BulkRecombinationParameters& level = layer.srh[d][0];
        if (level.Nt.law == 12)
            CheckDeviceFile(run, level.Nt.gradingFile, FILEKIND_GRADING, 0, headingShown, layer.name, index,
                            "defect density", "Set grading to Linear", level.Nt.law, 1,
                            [&](const std::string& state) {
                                return Fmt("%s[q]<Layer %s[q] defect %i: Defect density grading file %s[q] %s; Nt "
                                           "grading set to Linear",
                                           layer.name, d + 1, level.Nt.gradingFile, state);
                            }, &Quantity(QuantityRow::defect_Nt));
        if (IPV_Mode != 1) continue;
        OpticalCaptureProperties& e = level.optCaptElectrons;
        if (e.enabled != 0 && e.fromModel == 0)
            CheckDeviceFile(run, e.filename, FILEKIND_OPTCAPT, 0, headingShown, layer.name, index,
                            "Optical capture file of e", "Switch to internal optical capture model", e.fromModel, 1,
                            [&](const std::string& state) {
                                return Fmt("%s[q]<Layer %s[q] defect %i: Optical capture cross section file for "
                                           "electrons %s[q] %s; IPV optcapt set to internal VORNA model",
                                           layer.name, d + 1, e.filename, state);
                            });
        OpticalCaptureProperties& h = level.optCaptHoles;
        if (h.enabled != 0 && h.fromModel == 0)
            CheckDeviceFile(run, h.filename, FILEKIND_OPTCAPT, 0, headingShown, layer.name, index,
                            "Optical capture file of h", "Switch to internal optical capture model", h.fromModel, 1,
                            [&](const std::string& state) {
                                return Fmt("%s[q]<Layer %s[q] defect %i: Optical capture cross section file for "
                                           "holes %s[q] %s; IPV optcapt set to internal VORNA model",
                                           layer.name, d + 1, h.filename, state);
                            });
    }
}

// Prepares the panel of an interactive check: counters cleared, headings hidden, the lines of
// the previous check discarded.
void PreparePanel() {
    SetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_UNRESOLVED, 0);
    SetCtrlVal(PanelHandle(PanelId::checkfiles), PANEL_CHECKFILES_NOTLISTED, 0);
    for (int control : {PANEL_CHECKFILES_NOTLISTED, PANEL_CHECKFILES_RECHECK, PANEL_CHECKFILES_LEFTHEADING,
                        PANEL_CHECKFILES_RIGHTHEADING, PANEL_CHECKFILES_WPHEADING, PANEL_CHECKFILES_HEADING})
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), control, CtrlAttr::Visible, 0);
    for (int i = 0; i < MAX_LAYERS; ++i)
        SetCtrlAttribute(PanelHandle(PanelId::checkfiles), kLayerHeadings[i], CtrlAttr::Visible, 0);
    for (int line = 0; line < NumberOfFilesNotFoundLines; ++line)
        for (auto& role : FileNotFoundControls)
            if (line < static_cast<int>(role.size()) && role[line] > 0) DiscardCtrl(PanelHandle(PanelId::checkfiles), role[line]);
    FileNotFoundData.assign(1, UnfoundFileLine{});
    for (auto& role : FileNotFoundControls) role.assign(1, 0);
    NumberOfFilesNotFoundLines = 0;
}

// The modal popup of an interactive check; returns the control that ended it (0 when the last
// missing file was dealt with, kUnanswered when nobody can answer the wait).
int RunPopup() {
    InstallPopup(PanelHandle(PanelId::checkfiles));
    int ending = 0;
    while (ending != PANEL_CHECKFILES_CLOSE && ending != PANEL_CHECKFILES_RECHECK && NumberOfFilesNotFound > 0) {
        int panel = 0;
        int control = 0;
        if (GetUserEvent(1, &panel, &control) < 0) {
            ending = kUnanswered;
            break;
        }
        ending = panel == PanelHandle(PanelId::checkfiles) ? control : 0;
    }
    RemovePopup(PanelHandle(PanelId::checkfiles));
    return ending;
}

// Examines every reference, working points first, in the order of the panel.
void ExamineAll(CheckRun& run) {
    CheckWorkPoint(run, {&wp, PanelHandle(PanelId::actie), PANEL_ACTIE_GENFROMFILE, PANEL_ACTIE_SPECTRUMFILE, PANEL_ACTIE_DARK,
                         "Generation file", "Spectrum file",
                         "%s[q]<Generation file %s[q] %s; illumination mode set to internal VORNA model",
                         "%s[q]<Spectrum file %s[q] %s; standard VORNA AM1.5G 1 sun spectrum set", true});
    CheckWorkPoint(run,
                   {&secondwp, PanelHandle(PanelId::secondwp), PANEL_SECONDWP_GENFROMFILE, PANEL_SECONDWP_SPECTRUMFILE,
                    PANEL_SECONDWP_DARK, "Initial WP Generation file", "Initial WP Spectrum file",
                    "%s[q]<Generation file (initial wp) %s[q] %s; illumination mode set to internal VORNA model",
                    "%s[q]<Spectrum file (initial wp) %s[q] %s; standard VORNA AM1.5G 1 sun spectrum set",
                    false});

    // The device is looked up afresh: a refresh callback run above may have checked it already.
    CellParameters& cell = CellUnderFileCheck();
    CheckContactFilter(run, cell.leftContact, true);
    const int layers = std::min(std::max(cell.numberOfLayers, 0), MAX_LAYERS);
    for (int i = 0; i < layers; ++i) CheckLayer(run, cell.layer[i], i);
    CheckContactFilter(run, cell.rightContact, false);
}

}  // namespace

CellParameters& CellUnderFileCheck() { return g_checkedCell != nullptr ? *g_checkedCell : zonnecel; }
void SetCellUnderFileCheck(CellParameters* cell) { g_checkedCell = cell; }

void FileNotFoundAction(int& count, int layerIndex, int mode, int& position, int& headingShown,
                        const std::string& layerName, std::string& gradingFile, int& law,
                        const std::string& description) {
    ++count;
    if (mode == CHECKFILES_INTERACTIVE) {
        position += kLineStep;
        if (!headingShown) {
            headingShown = 1;
            ShowLayerHeading(layerIndex, layerName, position);
        }
        InsertFileNotFoundLine(description, FILEKIND_GRADING, &gradingFile, "Set grading to Linear", position, &count,
                               &law, 1);
    } else if (mode == CHECKFILES_SILENT_FALLBACK) {
        --count;
        law = 1;
        ReportInputRefused(kCheckTitle, description);
    }
}

void FallBackUnservedGradingFiles(CellParameters& cell, GradingFileReads* reads) {
    std::set<std::string> reported;
    const auto fallBack = [&](Profile& profile, const LayerParameters& layer, const DeviceQuantity& quantity,
                              const char* what) {
        if (profile.law != GRADING_FILE) return;
        std::string file = profile.gradingFile;
        const DataFileFault fault = JudgeGradingFile(file, &quantity, reads);
        if (!TakesFallBack(FILEKIND_GRADING, fault.kind)) return;
        profile.law = GRADING_LINEAR;
        if (!reported.insert(file).second) return;
        ReportInputRefused(kCheckTitle, GradingFallBackText(layer.name, what, profile.gradingFile, fault));
    };
    const int layers = std::clamp(cell.numberOfLayers, 0, MAX_LAYERS);
    for (int i = 0; i < layers; ++i) {
        LayerParameters& layer = cell.layer[i];
        for (const DeviceQuantity* row : GradingFileRows())
            if (Profile* profile = LayerQuantityProfile(layer, *row)) fallBack(*profile, layer, *row, row->gradingFileText);
        const DeviceQuantity& density = Quantity(QuantityRow::defect_Nt);
        for (int d = 0; d < std::clamp(layer.srhteller, 0, MAX_BULK_DEFECTS); ++d)
            for (int k = 0; k < std::clamp(layer.srh[d][0].numberOfLevels, 0, MAX_DEFECT_LEVELS); ++k)
                fallBack(layer.srh[d][k].Nt, layer, density, "defect density grading file");
        for (MetaStableDefectParameters& t : layer.metadefect)
            fallBack(t.Ntotal, layer, Quantity(QuantityRow::meta_Ntotal), "metastable defect density grading file");
    }
}

void FallBackUnservedFilterFiles(CellParameters& cell) {
    for (const bool left : {true, false}) {
        ContactParameters& contact = left ? cell.leftContact : cell.rightContact;
        if (contact.filterOn == 0 || contact.wavelengthIndependent != 0) continue;
        std::string file = contact.filterfile;
        DataFileFault fault;
        if (Serves(file, FILEKIND_FILTER, fault)) continue;
        // The check's fall-back and its words: the contact's filter value serves at every wavelength.
        contact.wavelengthIndependent = 1;
        ReportInputRefused(kCheckTitle, Fmt("%s[q]<Filter file (%s contact) %s[q] %s; switched to Filter from value",
                                            left ? "left" : "right", contact.filterfile, FileStateText(fault)));
    }
}

int CanAllFilesBeFound(int mode) {
    if (mode == CHECKFILES_INTERACTIVE && ErrorMessageMode != 0) mode = CHECKFILES_SILENT_FALLBACK;
    if (mode != CHECKFILES_INTERACTIVE && mode != CHECKFILES_SILENT_FALLBACK && mode != CHECKFILES_COUNT_ONLY) {
        AllFilesFound = 0;
        return 0;
    }
    if (mode == CHECKFILES_INTERACTIVE) PreparePanel();

    NumberOfFilesNotFound = 0;
    CheckRun run;
    run.mode = mode;
    ExamineAll(run);

    NumberOfFilesNotFound = run.count;
    if (mode == CHECKFILES_INTERACTIVE && run.count > 0) {
        const int ending = RunPopup();
        if (ending == PANEL_CHECKFILES_RECHECK) {
            AllFilesFound = CanAllFilesBeFound(CHECKFILES_INTERACTIVE);
        } else if (ending == kUnanswered) {
            // As closed by the user: the problem keeps its references, and what is still missing
            // goes to the error reporter, since nobody saw the panel.
            CheckRun left;
            left.mode = CHECKFILES_COUNT_ONLY;
            left.report = true;
            ExamineAll(left);
            NumberOfFilesNotFound = left.count;
        }
    }

    AllFilesFound = NumberOfFilesNotFound > 0 ? 0 : 1;
    if (problemLifecycleHooks.dimUnDimActionButtons) problemLifecycleHooks.dimUnDimActionButtons();
    return AllFilesFound;
}

int CheckUnfoundFiles(int, int, int event, void*, int, int) {
    if (event == EVENT_COMMIT || event == EVENT_LEFT_DOUBLE_CLICK)
        AllFilesFound = CanAllFilesBeFound(CHECKFILES_INTERACTIVE);
    return 0;
}
