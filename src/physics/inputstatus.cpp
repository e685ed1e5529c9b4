/*
 * One program-wide count of failures, raised by one per note.
 */
#include "physics/inputstatus.h"

namespace {
int failures = 0;
}

int PhysicsInputFailures() { return failures; }
void ClearPhysicsInputFailures() { failures = 0; }
void NotePhysicsInputFailure() { ++failures; }
