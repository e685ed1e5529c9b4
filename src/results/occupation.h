// Occupation probabilities of the defect levels along the device: the tables of the last
// extraction, the curves of the two occupation graphs, their colours, and the defect tree of the
// generation-recombination panel that selects the levels.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"

struct BulkRecombinationParameters;
struct CalculationVariables;

// Occupations of one defect as last extracted, sized to its layer's points, levels and sub-levels.
struct DefectOccupation {
    int points = 0, levels = 0, sublevels = 0;
    std::vector<double> x;           // [e][j]
    std::vector<double> electrons;   // [k][e][j], k < levels
    std::vector<double> holes;       // [s][e][j], s <= levels
    std::array<std::array<double, MAX_ENERGY_POINTS>, MAX_DEFECT_LEVELS> Et{};
};
struct MetaOccupation {
    std::vector<double> x, acceptor, donor;   // [j]
};

// What the occupation graphs last drew, per defect [L][D] and metastable transition [L][m], and the
// smallest and largest occupation stored since start-up or the last clear-all, which format the
// graphs' axes.
struct OccupationTables {
    std::array<std::array<DefectOccupation, MAX_BULK_DEFECTS>, MAX_LAYERS> defects;
    std::array<std::array<MetaOccupation, MAX_METASTABLE>, MAX_LAYERS> meta;
    double min = 1e30, max = -1e30;
};
extern OccupationTables ftTables;
// Forgets the range of the occupations stored so far.
void ClearOccupationRange();

// Readers of the tables by the indices of the occupation file and the curve information: point j
// of layer L, defect D, level k (or charge-state slot s) and sub-level e. Entries never stored read 0.
double ft_electrons(int j, int L, int D, int k, int e);
double ft_holes(int j, int L, int D, int s, int e);
double ft_x(int j, int L, int D, int e);
double ft_Et(int L, int D, int k, int e);
double ftmeta_x(int j, int L, int m);
double ftmeta_acceptor(int j, int L, int m);
double ftmeta_donor(int j, int L, int m);

// Colour of a curve of the level: mode 0 by defect type, 1 by level type, 2 by the lower (lower != 0)
// or upper charge state of the level's transition (transparent for a neutral level).
int bepaalKleur(const BulkRecombinationParameters& level, int lower, int mode);
// Sub-level count of a defect: 1 for a single level, else the defect discretisation.
int SubLevelCount(const CalculationVariables& cv, int layer, int defect);

// Draws the occupation curves of the state on both occupation graphs and fills the tables.
void extraheer_veld(CalculationVariables* cv);
// Takes the occupations of the state into the range of ftTables as extraheer_veld does, without
// drawing or storing them.
void TrackOccupationRange(const CalculationVariables& cv);

// The tree value of layer L, defect D, level k.
inline int DefectTreeValue(int L, int D, int k) { return 36 * L + 5 * D + k + 2; }
// Rebuilds the defect tree (PANEL_GENERATION_DEFECTTREE) from parameter set 1.
int FillDefectTree();
// 1 when the tree holds a checked item with the value; -1 when the tree has no items at all.
int IsTreeValueChecked(int panel, int control, int value);
// Marks the children of marked items, then unmarks every item that has children.
void NormaliseDefectTree(int panel, int control);
