// The command line: file names sorted by their extensions, loaded in a fixed order, a named
// script run, and the problem set up without a dialog.
#include "app/panels.h"
#include "app/startup.h"
#include "model/parameters.h"
#include "model/errors.h"
#include "model/filekinds.h"
#include "platform/fmtio.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "problemfile/lifecycle.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "panel_ids.h"

using namespace script_detail;

namespace {

std::array<std::string, CL_PLACES> lastPlaces;
int exitStatus = 0;

const char* kCommandLineTitle = "Error whilst processing the command line";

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
            return;
        }
        places[static_cast<std::size_t>(row.place)] = file;
        return;
    }
}

const std::array<std::string, CL_PLACES>& CommandLinePlaces() { return lastPlaces; }

int CommandLineExitStatus() { return exitStatus; }

void ProcessCommandLine(int argc, char** argv)
{
    exitStatus = 0;
    scriptCalculationFailed = 0;
    lastPlaces = {};
    std::string text;
    for (int i = 1; i < argc; ++i) text += std::string(argv[i] ? argv[i] : "") + " ";

    std::array<std::string, CL_PLACES> places;
    if (static_cast<int>(text.size()) > COMMAND_LINE_LENGTH) {
        VORNAErrorMessage(kCommandLineTitle,
                          Fmt("Command line: the command line is longer than %i characters; no file was loaded",
                              COMMAND_LINE_LENGTH));
        exitStatus = 1;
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

    if (!places[CL_DEFINITION].empty()) {
        std::string path = places[CL_DEFINITION];
        Laad_data_uit_file(cellpanelhandle, PANEL_CELL_LOADPROBLEM, EVENT_COMMIT,
                           const_cast<char*>(path.c_str()), 0, 0);
    }
    if (!places[CL_ACTION].empty()) {
        std::string path = places[CL_ACTION];
        SetActionPanelFromFile(path);
    }
    if (!places[CL_WP2].empty()) {
        std::string path = places[CL_WP2];
        SetWP2FromFile(path);
    }
    if (!places[CL_ALLSETTINGS].empty())
        VORNAErrorMessage(kCommandLineTitle, "Command line: " + places[CL_ALLSETTINGS] +
                                                 "\nReading the all-settings file is not available in this build of VORNA");
    if (!places[CL_GENERATION].empty()) SetCtrlVal(actiepanelhandle, PANEL_ACTIE_GENERATIONFILE, places[CL_GENERATION]);
    for (int p : {CL_BATCH, CL_RECORD})
        if (!places[static_cast<std::size_t>(p)].empty())
            VORNAErrorMessage(kCommandLineTitle, "Command line: " + places[static_cast<std::size_t>(p)] +
                                                     "\nReading batch and recorder settings is not available in this "
                                                     "build of VORNA");
    if (!places[CL_SCRIPT].empty()) {
        std::string path = places[CL_SCRIPT];
        CheckVORNAPaths(&path, nullptr, path, FILEKIND_SCRIPT);
        long long size = 0;
        if (GetFileSize(ToPlatformPath(path), size) < 0) {
            // Nobody may be watching a command-line run: say why nothing happened.
            VORNAErrorMessage(kCommandLineTitle, "Command line: the script file was not found:\n" + path);
            exitStatus = 1;
        } else {
            int run = 1;
            RunScriptFile(path, &run);
            if (scriptCalculationFailed) exitStatus = 1;
        }
    }
    SetProblem(actiepanelhandle, PANEL_ACTIE_SETPROBLEM, EVENT_COMMIT, nullptr, 0, -1);
}

int StartVorna(int argc, char** argv)
{
    startupServices.InitialiseScript = [] { InitialiseScriptVariables(theScript); };
    QuitScriptMode = 0;
    SetDefaultValues();
    Initialise();
    ProcessCommandLine(argc, argv);
    DisplayPanel(actiepanelhandle);
    return QuitScriptMode == 0 ? 1 : 0;
}
