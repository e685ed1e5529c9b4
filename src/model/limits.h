// Fixed capacities of the device, the mesh, the sweeps and the batch. Input that would exceed
// one of them is refused where it enters (panels, files, scripts) with a clear error.
#pragma once

// Device structure.
inline constexpr int MAX_LAYERS = 7;
inline constexpr int MAX_INTERFACES = MAX_LAYERS - 1;
inline constexpr int MAX_BULK_DEFECTS = 7;        // bulk defects per layer
inline constexpr int MAX_DEFECT_LEVELS = 4;       // levels per bulk defect
inline constexpr int MAX_INTERFACE_DEFECTS = 3;   // defects per interface
inline constexpr int MAX_METASTABLE = 2;          // metastable transitions per layer

// Mesh.
inline constexpr int MAX_MESH_POINTS = 1000;
inline constexpr int MAX_MESH_INTERVALS = MAX_MESH_POINTS - 1;

// Energy points of a distributed defect level (and the size of an energy grid).
inline constexpr int MAX_ENERGY_POINTS = 100;

// Sweeps and data files.
inline constexpr int MAX_SWEEP_POINTS = 2001;
inline constexpr int MAX_DATA_LINES = 2500;
// The points of a generation file: its profile is taken at the points of a mesh, and a file of more
// points than a mesh can hold is refused by the calculation; its reader takes no more either.
inline constexpr int MAX_GENERATION_POINTS = MAX_MESH_POINTS;
inline constexpr int DATA_LINE_LENGTH = 255;       // characters of a data-file line that are examined
inline constexpr int DATA_NAME_LENGTH = 255;       // longest name in a file-name list

// The sliding fit window of the Mott-Schottky (N(W)) analysis and its polynomial orders: the
// analysis works in fixed scratch of that size.
inline constexpr int MS_MIN_WINDOW = 3;
inline constexpr int MS_MAX_WINDOW = 5;
inline constexpr int MS_MAX_ORDER = 2;

// Batch and recorder.
inline constexpr int MAX_BATCH_PARAMETERS = 9;
inline constexpr int MAX_FIT_PARAMETERS = 9;
inline constexpr int MAX_RECORDER_ITEMS = 120;

// Results-list element.
inline constexpr int NUMBER_OF_PLOT_HANDLES = 21;
inline constexpr int NUMBER_OF_CURVE_COLOURS = 10;

// Text lengths (characters, without the terminating place of the fixed arrays they stand for).
inline constexpr int MAX_NAME_LENGTH = 67;        // layer, material and interface names
// The characters of a name that a definition file's line gives back: a name the program makes itself
// is made no longer, so that a saved file loads the name it holds.
inline constexpr int LAYER_NAME_READ = 39;
inline constexpr int INTERFACE_NAME_READ = 19;
inline constexpr int MAX_PATH_LENGTH = 259;       // file names and paths
inline constexpr int MAX_SHORT_NAME_LENGTH = 255; // short file names, descriptions, status texts
