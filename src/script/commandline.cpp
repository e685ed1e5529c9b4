// The command line: file names sorted by their extensions, loaded in a fixed order, a named
// script run, and the problem set up without a dialog; the usage, and the exit status that tells
// the caller of a run without a user whether everything it asked for was done.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <vector>

#include "app/panels.h"
#include "app/problem_commands.h"
#include "app/startup.h"
#include "editors/editors.h"
#include "editors/navigation.h"
#include "fitting/fitting.h"
#include "model/globals.h"
#include "model/parameters.h"
#include "model/workpoint.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "physics/generation.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "results/resultpanels.h"
#include "batch/batchfiles.h"
#include "batch/batchkeys.h"
#include "batch/batchrun.h"
#include "batch/recorder.h"
#include "script/script.h"
#include "script/scriptcurves.h"
#include "script/scripteditor.h"
#include "script/script_internal.h"
#include "panel_ids.h"

using namespace script_detail;

namespace {

std::array<std::string, CL_PLACES> lastPlaces;
bool unknownOption = false;

const char* kCommandLineTitle = "Error whilst processing the command line";

void Raise(int status) { RaiseWorstOutcome(status); }

bool IsOption(const char* word) { return word && word[0] == '-' && word[1] != '\0'; }

bool IsHelpOption(const std::string& word) { return word == "-h" || word == "--help"; }

// A file named on the command line, completed with the folder of its kind; false (reported) when
// its name does not fit, or it is not there or cannot be read.
bool CommandLineFileFound(std::string& path, int kind, const char* what)
{
    // A completed name too long for its buffer is reported by the completion.
    if (CheckVORNAPaths(&path, nullptr, path, kind) != 0) {
        Raise(VORNA_EXIT_COMMAND_LINE);
        return false;
    }
    long long size = 0;
    if (GetFileSize(ToPlatformPath(path), size) < 0) {
        // Nobody may be watching a command-line run: say why nothing happened.
        VORNAErrorMessage(kCommandLineTitle, std::string("Command line: the ") + what + " was not found:\n" + path);
        Raise(VORNA_EXIT_COMMAND_LINE);
        return false;
    }
    // Only a file is opened: a pipe without a writer would hold the program at the opening.
    if (!GetFileInfo(ToPlatformPath(path)) || !std::ifstream(ToPlatformPath(path), std::ios::binary)) {
        VORNAErrorMessage(kCommandLineTitle, std::string("Command line: the ") + what + " could not be read:\n" + path);
        Raise(VORNA_EXIT_COMMAND_LINE);
        return false;
    }
    return true;
}

// One load step of the command line; one that runs out of memory fails, and the next step runs.
template <class Step>
void Guarded(const std::string& file, Step step)
{
    try {
        step();
    } catch (const std::bad_alloc&) {
        VORNAErrorMessage(kCommandLineTitle, "Command line: not enough memory to load " + file);
        Raise(VORNA_EXIT_COMMAND_FAILED);
    }
}

struct ExtensionRow {
    const char* extension;
    int place;
};
// Compared whole, ignoring case, in this order.
constexpr ExtensionRow kExtensions[] = {
    {"def", CL_DEFINITION}, {"definition", CL_DEFINITION}, {"act", CL_ACTION},      {"action", CL_ACTION},
    {"vor", CL_ALLSETTINGS}, {"vorna", CL_ALLSETTINGS},    {"sbf", CL_BATCH},       {"batch", CL_BATCH},
    {"gen", CL_GENERATION},  {"generation", CL_GENERATION}, {"scr", CL_SCRIPT},     {"script", CL_SCRIPT},
    {"srf", CL_RECORD},      {"record", CL_RECORD},         {"wp2", CL_WP2},
};

}  // namespace

void AttributeFile(const std::string& name, const std::string& extension, std::array<std::string, CL_PLACES>& places)
{
    for (const ExtensionRow& row : kExtensions) {
        if (!EqualNoCase(extension, row.extension)) continue;
        const std::string file = name + "." + extension;
        if (static_cast<int>(file.size()) > SCRIPT_PATH_LENGTH) {
            VORNAErrorMessage(kCommandLineTitle, Fmt("Command line: the file name is longer than %i characters and was "
                                                     "not loaded:\n",
                                                     SCRIPT_PATH_LENGTH) +
                                                     file);
            Raise(VORNA_EXIT_COMMAND_LINE);
            return;
        }
        places[static_cast<std::size_t>(row.place)] = file;
        return;
    }
}

const std::array<std::string, CL_PLACES>& CommandLinePlaces() { return lastPlaces; }

bool CommandLineAsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (argv[i] && IsHelpOption(argv[i])) return true;
    return false;
}

std::string UnknownCommandLineOption(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (IsOption(argv[i]) && !IsHelpOption(argv[i])) return argv[i];
    return "";
}

std::string CommandLineUsage()
{
    return "Usage: vorna [FILE]...\n"
           "       vorna --help\n"
           "\n"
           "Starts VORNA with the files named, sorted by their extensions (any case) and loaded in this\n"
           "order, whatever their order on the command line:\n"
           "  NAME.def, NAME.definition    a problem definition (a bare name is sought in the \"def\" folder)\n"
           "  NAME.act, NAME.action        an action list: the working point and the sweeps\n"
           "  NAME.wp2                     the initial-state working point\n"
           "  NAME.vor, NAME.vorna         an all-settings file: definition, actions, batch, recorder, fit\n"
           "  NAME.gen, NAME.generation    a generation file for the action panel\n"
           "  NAME.sbf, NAME.batch         a batch settings file: the batch set-up\n"
           "  NAME.srf, NAME.record        a recorder settings file: the recorded results\n"
           "  NAME.scr, NAME.script        a script, run last (a bare name is sought in the \"script\" folder)\n"
           "Files with other extensions are ignored. A name may hold blanks.\n"
           "A script that runs the line \"set quitscript.quitvorna\" ends the program after it; otherwise\n"
           "the action panel opens where there is a display.\n"
           "\n"
           "Options:\n"
           "  -h, --help    show this text and end\n"
           "\n"
           "Exit status (the worst of the run):\n"
           "  0  nothing went wrong: no error was reported, every calculation gave what was asked\n"
           "  1  an error was reported: a file, line, value or command was refused or failed (the\n"
           "     error log says what)\n"
           "  2  a calculation failed, a sweep was cut or not calculated, also in a step of a batch,\n"
           "     recording or fit\n"
           "  3  the command line was wrong: an unknown option, a file that is missing or cannot be\n"
           "     read, a name or command line too long\n"
           "When several things went wrong, the highest code is given.\n";
}

void ProcessCommandLine(int argc, char** argv)
{
    unknownOption = false;
    lastPlaces = {};
    std::array<std::string, CL_PLACES> places;

    // An option that is not understood makes the whole command line suspect: nothing is loaded.
    const std::string unknown = UnknownCommandLineOption(argc, argv);
    if (!unknown.empty()) {
        VORNAErrorMessage(kCommandLineTitle, "Command line: unknown option " + unknown +
                                                 "; no file was loaded (vorna --help shows the usage)");
        Raise(VORNA_EXIT_COMMAND_LINE);
        unknownOption = true;
        argc = 1;
    }
    std::string text;
    for (int i = 1; i < argc; ++i)
        if (!IsOption(argv[i])) text += std::string(argv[i] ? argv[i] : "") + " ";

    if (static_cast<int>(text.size()) > COMMAND_LINE_LENGTH) {
        VORNAErrorMessage(kCommandLineTitle,
                          Fmt("Command line: the command line is longer than %i characters; no file was loaded",
                              COMMAND_LINE_LENGTH));
        Raise(VORNA_EXIT_COMMAND_LINE);
        text.clear();
    }
    while (!text.empty()) {
        std::string name, extension;
        const int r = ExtractFilename(text, name);
        if (r < 0) break;
        if (r == 0) continue;
        if (ExtractExtensionname(text, extension) == 1) AttributeFile(name, extension, places);
    }
    lastPlaces = places;

    if (std::string path = places[CL_DEFINITION];
        !path.empty() && CommandLineFileFound(path, FILEKIND_DEF, "definition file")) {
        Guarded(path, [&] {
            if (!LoadDefinitionFile(path)) Raise(VORNA_EXIT_COMMAND_FAILED);
        });
    }
    const struct {
        int place;
        int kind;
        const char* what;
        int (*load)(std::string&);
    } settingsFiles[] = {{CL_ACTION, FILEKIND_ACTION, "action list", SetActionPanelFromFile},
                         {CL_WP2, FILEKIND_WORKPOINT, "initial-state working-point file", SetWP2FromFile}};
    for (const auto& f : settingsFiles) {
        std::string path = places[static_cast<std::size_t>(f.place)];
        if (path.empty() || !CommandLineFileFound(path, f.kind, f.what)) continue;
        Guarded(path, [&] {
            if (f.load(path) >= 0) return;
            VORNAErrorMessage(kCommandLineTitle,
                              std::string("Command line: the ") + f.what + " could not be read:\n" + path);
            Raise(VORNA_EXIT_COMMAND_LINE);
        });
    }
    if (std::string path = places[CL_ALLSETTINGS];
        !path.empty() && CommandLineFileFound(path, FILEKIND_ALL_SETTINGS, "all-settings file")) {
        Guarded(path, [&] {
            if (SetAllVORNASettingsFromFile(path) >= 0) return;
            VORNAErrorMessage(kCommandLineTitle, "Command line: the all-settings file could not be read:\n" + path);
            Raise(VORNA_EXIT_COMMAND_LINE);
        });
    }
    if (std::string path = places[CL_GENERATION];
        !path.empty() && CommandLineFileFound(path, FILEKIND_GENERATION, "generation file")) {
        // A file the calculation could not take is refused now (its reader says why).
        WorkPoint probe = wp;
        probe.generationFile = path;
        std::vector<double> x, g;
        int points = 0;
        if (GetGenerationFromFile(probe, x, g, points) == 0) {
            // The working point holds the file, as a choice on the panel gives it: the box only shows
            // it, and the calculation and the saved settings read the working point.
            wp.generationFile = path;
            wp.generationName = SplitPath(path).name;
            SetCtrlVal(PanelHandle(PanelId::actie), PANEL_ACTIE_GENERATIONFILE, path);
        } else {
            NoteInputRefused();
        }
    }
    if (std::string path = places[CL_BATCH];
        !path.empty() && CommandLineFileFound(path, FILEKIND_BATCH_SETTINGS, "batch settings file"))
        SetBatchFromFile(path);
    if (std::string path = places[CL_RECORD];
        !path.empty() && CommandLineFileFound(path, FILEKIND_RECORD_SETTINGS, "recorder settings file"))
        SetRecordFromFile(path);
    if (std::string path = places[CL_SCRIPT];
        !path.empty() && CommandLineFileFound(path, FILEKIND_SCRIPT, "script file")) {
        int run = 1;
        RunScriptFile(path, &run);
    }
    SetProblem(PanelHandle(PanelId::actie), PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
}

int StartVorna(int argc, char** argv)
{
    startupServices.InitialiseScript = [] { InitialiseScriptVariables(theScript); };
    InstallFittingHooks();
    InstallScriptCurveSources();
    startupServices.ClearScriptGraph = [] { ClearScriptGraph(theScript); };
    startupServices.InitialiseScriptEditor = InitialiseScriptEditor;
    startupServices.PrepareTemporaryFolder = [] { PanelStateFolder(); };
    resultPanelWriters.script = scriptresults_naar_file;
    InstallBatchServices();
    batchKeyHooks.readInitialWorkPointFile = [](std::string& path) { return SetWP2FromFile(path); };
    QuitScriptMode = 0;
    // The run starts with nothing gone wrong; from here every report counts.
    ResetWorstOutcome();
    try {
        SetDefaultValues();
        InstallEditorHooks();
        Initialise();
        // Without its panels the program can do nothing (its scripts drive the panels too): the
        // reason has been reported; the run ends at once rather than fail command by command or
        // stay with no window.
        if (PanelHandle(PanelId::actie) <= 0) {
            std::fprintf(stderr, "vorna: the panel file could not be read (%s); the program cannot run without it.\n",
                         GetPanelFileError().empty() ? GetPanelFilePath().c_str() : GetPanelFileError().c_str());
            Raise(VORNA_EXIT_COMMAND_FAILED);
            return 0;
        }
        ProcessCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        // The commands of a script and the loads of the command line catch their own; this is what
        // is left of the start-up. A run without memory to start cannot go on.
        std::fputs("vorna: not enough memory to start; ending.\n", stderr);
        Raise(VORNA_EXIT_COMMAND_FAILED);
        return 0;
    }
    // A command line that was not understood ends the run: the caller has been told how it is used.
    if (unknownOption) return 0;
    DisplayPanel(PanelHandle(PanelId::actie));
    return QuitScriptMode == 0 ? 1 : 0;
}
