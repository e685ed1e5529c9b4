// Program entry: builds the version line, starts the application, runs the event loop and shuts down.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "app/status.h"
#include "model/errors.h"
#include "model/version.h"
#include "platform/ui.h"
#include "platform/util.h"
#include "script/script.h"

#ifdef VORNA_HAVE_GUI
#include <dlfcn.h>
#include <unistd.h>


#include "gui/frontend.h"
#endif

namespace {

#ifdef VORNA_HAVE_GUI
// The front end is a module beside the executable. Loading it loads Qt, which alone costs more than
// a short script's whole run, so the program loads it only when a run needs it.
struct FrontEndModule {
    int (*start)(int* argc, char** argv) = nullptr;
    void (*stop)() = nullptr;
    bool tried = false;
    bool started = false;
};
FrontEndModule frontEndModule;

// Loads the module and starts the front end; false when either fails (a module that cannot be
// loaded is said once on standard error). argc and argv are main's: Qt keeps them.
bool StartFrontEndModule(int& argc, char** argv)
{
    FrontEndModule& m = frontEndModule;
    if (m.started) return true;
    if (m.tried) return false;
    m.tried = true;
    const std::string path = ExecutableFolder() + "/" + VORNA_FRONTEND_MODULE;
    if (void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        m.start = reinterpret_cast<int (*)(int*, char**)>(dlsym(module, "vorna_start_front_end"));
        m.stop = reinterpret_cast<void (*)()>(dlsym(module, "vorna_stop_front_end"));
    }
    if (!m.start || !m.stop) {
        const char* why = dlerror();
        std::fprintf(stderr, "vorna: the user interface could not be loaded from %s%s%s\n", path.c_str(),
                     why ? ": " : "", why ? why : "");
        return false;
    }
    m.started = m.start(&argc, argv) == 0;
    return m.started;
}
#endif

// Nobody can answer a popup in this run: it goes to the error log and takes the answer that changes
// nothing (a question is answered no, a file selection or a prompt is cancelled).
PopupAnswer LogUnansweredPopup(const PopupRequest& r)
{
    static const char* const kinds[] = {"Message", "Confirm", "File selection", "Multiple file selection",
                                        "Prompt"};
    std::fprintf(stderr, "[%s] %s%s%s\n", kinds[static_cast<int>(r.kind)], r.title.c_str(),
                 r.message.empty() ? "" : ": ", r.message.c_str());
    std::string text = r.message;
    switch (r.kind) {
    case PopupKind::Message: break;
    case PopupKind::Confirm: text += "\nNobody can answer in this run: taken as No."; break;
    case PopupKind::FileSelect:
    case PopupKind::MultiFileSelect: text += "\nNobody can answer in this run: no file was chosen."; break;
    case PopupKind::Prompt: text += "\nNobody can answer in this run: nothing was entered."; break;
    }
    // A message nobody can read told of something not done as asked, and a question nobody can
    // answer leaves undone what it asked about; a notice's own popup is neither.
    if (!DeliveringNotice()) RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
    const int mode = ErrorMessageMode;
    // The error reporter's own popup in its popup-and-log mode is logged by the reporter already.
    const bool loggedAnyway = r.kind == PopupKind::Message && mode != ERROR_MODE_SCREEN &&
                              mode != ERROR_MODE_APPEND && mode != ERROR_MODE_OVERWRITE;
    if (!loggedAnyway) {
        // Through the reporter in a log-only mode: the entry has the log's form and shows no popup.
        // A notice's own popup is logged as the notice it is; any other is logged as the failure it is.
        ErrorMessageMode = mode == ERROR_MODE_APPEND ? ERROR_MODE_APPEND : ERROR_MODE_OVERWRITE;
        if (DeliveringNotice()) VORNANotice(r.title, text);
        else VORNAErrorMessage(r.title, text);
        ErrorMessageMode = mode;
    }
    return PopupAnswer{};
}

}  // namespace

int main(int argc, char** argv)
{
    // The usage asks for nothing else: it is answered before anything starts.
    if (CommandLineAsksForHelp(argc, argv)) {
        std::fputs(CommandLineUsage().c_str(), stdout);
        return VORNA_EXIT_SUCCESS;
    }
    VERSION = BuildVersionLine(argc > 0 ? argv[0] : "vorna");
#ifdef VORNA_HAVE_GUI
    // The front end comes first where somebody can see it, so that a command-line script can ask the
    // user and show its panels. On a platform that draws only into memory (Qt's offscreen) it starts
    // when the run first needs it, for a picture or printing: a script that takes none never loads Qt.
    // Options on the command line may be Qt's, which Qt takes out of it before the program reads it.
    if (FrontEndPossible()) {
        if (FrontEndInteractive() || !UnknownCommandLineOption(argc, argv).empty())
            StartFrontEndModule(argc, argv);
        else
            SetFrontEndLoader([&argc, argv] { StartFrontEndModule(argc, argv); });
    }
#endif
    // Without a user every popup of the run (the command line, its script) is logged, never waited on,
    // and the stages and sweeps report on the console what the panels would show.
    if (!UserCanAnswer()) {
        SetPopupResponder(LogUnansweredPopup);
        SetConsoleReport(true);
    }
    // A file-size limit must not end the program: the write that passes it fails like a full disk
    // (the file is left as it was and the failure reported), and the run goes on.
    std::signal(SIGXFSZ, SIG_IGN);
    const int runLoop = StartVorna(argc, argv);
    if (runLoop) {
#ifdef VORNA_HAVE_GUI
        if (UserCanAnswer()) {
            RunUserInterface();
        } else if (FrontEndPossible() && FrontEndInteractive()) {
            // A display is there but the user interface could not be started (the reason was said):
            // a run that was to show windows failed.
            std::fprintf(stderr, "vorna: the user interface could not be started; ending.\n");
            RaiseWorstOutcome(VORNA_EXIT_COMMAND_FAILED);
        } else {
            std::fprintf(stderr, "vorna: no display for the user interface and nothing to do; ending.\n");
        }
#else
        std::fprintf(stderr, "vorna: built without a user interface and nothing to do; ending.\n");
#endif
    }
#ifdef VORNA_HAVE_GUI
    SetFrontEndLoader(nullptr);
    if (frontEndModule.started) frontEndModule.stop();
#endif
    SetConsoleReport(false);
    Terminate();
    // The worst outcome of the whole run: of the command line, its script and, where one followed,
    // the session with the user.
    return WorstOutcome();
}
