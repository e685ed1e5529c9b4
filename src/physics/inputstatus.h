#pragma once

// Failures of the input files of the material and optics models (grading,
// spectrum, filter, absorption, generation files) met while a calculation stage
// prepares a device. Each failure is reported where it is found; the calculation
// sequence clears the count before its optics steps and stops the stage when the
// count has grown, so that no calculation goes on with a spectrum, filter,
// absorption or profile that was never read.
int PhysicsInputFailures();
void ClearPhysicsInputFailures();
void NotePhysicsInputFailure();
