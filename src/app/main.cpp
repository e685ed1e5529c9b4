// Program entry: builds the version line, starts the application, runs the event loop and shuts down.
#include <csignal>
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "app/status.h"
#include "model/errors.h"
#include "model/version.h"
#include "platform/ui.h"
#include "script/script.h"

#ifdef VORNA_HAVE_GUI
#include "gui/frontend.h"
#endif

namespace {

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
    const int mode = ErrorMessageMode;
    // The error reporter's own popup in its popup-and-log mode is logged by the reporter already.
    const bool loggedAnyway = r.kind == PopupKind::Message && mode != ERROR_MODE_SCREEN &&
                              mode != ERROR_MODE_APPEND && mode != ERROR_MODE_OVERWRITE;
    if (!loggedAnyway) {
        // Through the reporter in a log-only mode: the entry has the log's form and shows no popup.
        ErrorMessageMode = mode == ERROR_MODE_APPEND ? ERROR_MODE_APPEND : ERROR_MODE_OVERWRITE;
        VORNAErrorMessage(r.title, text);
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
    // The front end comes first where Qt can run at all (also offscreen), so that a command-line
    // script can take pictures of panels; its event loop runs only where somebody can use it.
    const bool frontEnd = FrontEndPossible() && StartFrontEnd(argc, argv) == 0;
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
        if (UserCanAnswer())
            RunUserInterface();
        else
            std::fprintf(stderr, "vorna: no display for the user interface and nothing to do; ending.\n");
#else
        std::fprintf(stderr, "vorna: built without a user interface and nothing to do; ending.\n");
#endif
    }
#ifdef VORNA_HAVE_GUI
    if (frontEnd)
        StopFrontEnd();
#endif
    SetConsoleReport(false);
    Terminate();
    // The command line reports its own outcome (a script that could not be read, a calculation it
    // started that failed), also when no user interface followed it; a session ends with 0.
    return CommandLineExitStatus();
}
