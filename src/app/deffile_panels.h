// The shell's part of loading a definition file: the panels that show what the file holds.
#pragma once

// Installs the panel hooks of the definition-file reader (defFilePanelHooks). Called at start-up once the
// panels are loaded.
void InstallDefFilePanelHooks();
