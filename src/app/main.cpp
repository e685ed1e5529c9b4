// Program entry: builds the version line, starts the application, runs the event loop and shuts down.
#include <cstdio>
#include <string>

#include "app/startup.h"
#include "app/version.h"
#include "platform/ui.h"
#include "script/script.h"

#ifdef VORNA_HAVE_GUI
#include "gui/frontend.h"
#endif

int main(int argc, char** argv)
{
    VERSION = BuildVersionLine(argc > 0 ? argv[0] : "vorna");
    const int runLoop = StartVorna(argc, argv);
    if (runLoop) {
#ifdef VORNA_HAVE_GUI
        if (FrontEndPossible() && StartFrontEnd(argc, argv) == 0) {
            RunUserInterface();
            StopFrontEnd();
        } else {
            std::fprintf(stderr, "vorna: no display for the user interface and nothing to do; ending.\n");
        }
#else
        std::fprintf(stderr, "vorna: built without a user interface and nothing to do; ending.\n");
#endif
    }
    Terminate();
    // A command-line script reports its own outcome; an interactive session ends with 0.
    return runLoop ? 0 : CommandLineExitStatus();
}
