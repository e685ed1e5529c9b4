// Program entry: builds the version line, starts the application, runs the event loop and shuts down.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "model/version.h"
#include "platform/ui.h"
#include "script/script.h"

#ifdef VORNA_HAVE_GUI
#include "gui/frontend.h"
#endif

int main(int argc, char** argv)
{
    VERSION = BuildVersionLine(argc > 0 ? argv[0] : "vorna");
#ifdef VORNA_HAVE_GUI
    // The front end comes first where Qt can run at all (also offscreen), so that a command-line
    // script can take pictures of panels; its event loop runs only where somebody can use it.
    const bool frontEnd = FrontEndPossible() && StartFrontEnd(argc, argv) == 0;
#endif
    const int runLoop = StartVorna(argc, argv);
    if (runLoop) {
#ifdef VORNA_HAVE_GUI
        if (frontEnd && FrontEndInteractive())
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
    Terminate();
    // The command line reports its own outcome (a script that could not be read, a calculation it
    // started that failed), also when no user interface followed it; a session ends with 0.
    return CommandLineExitStatus();
}
