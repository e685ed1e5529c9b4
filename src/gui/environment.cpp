// Whether Qt can run here and whether somebody can see its windows, read from the environment alone:
// the program asks before it loads the front end, so that a run nobody can see never loads Qt.
#include <cstdlib>
#include <string>

#include "gui/frontend.h"

namespace {

bool Set(const char* name)
{
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

bool FrontEndPossible() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

bool FrontEndInteractive()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (std::string(platform).rfind("offscreen", 0) == 0 || std::string(platform).rfind("minimal", 0) == 0))
        return false;
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || (platform && *platform);
}
