// The entry of the front end built as a module: the program loads it only when a run needs windows,
// pictures or printing, and finds these two functions by name.
#include "gui/frontend.h"

extern "C" {

__attribute__((visibility("default"))) int vorna_start_front_end(int* argc, char** argv)
{
    return StartFrontEnd(*argc, argv);
}

__attribute__((visibility("default"))) void vorna_stop_front_end() { StopFrontEnd(); }

}
