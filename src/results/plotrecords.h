// Plot handles of the curves drawn on the profile panels, kept with what the curves show so that
// a clicked curve can be identified after the drawing. A handle is written only when its curve is
// drawn; curves not drawn keep older values.
#pragma once

#include <array>
#include <vector>

#include "model/limits.h"

template <class T, std::size_t A, std::size_t B>
using Grid2 = std::array<std::array<T, B>, A>;
template <class T, std::size_t A, std::size_t B, std::size_t C>
using Grid3 = std::array<Grid2<T, B, C>, A>;
template <class T, std::size_t A, std::size_t B, std::size_t C, std::size_t D>
using Grid4 = std::array<Grid3<T, B, C, D>, A>;

inline constexpr int MAX_CHARGE_SLOTS = MAX_DEFECT_LEVELS + 1;

// Energy-band panel.
struct EBPlotHandles {
    int ecplot = 0, evplot = 0, fnplot = 0, fpplot = 0;
    Grid3<int, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_DEFECT_LEVELS> levelplot{};
    Grid2<int, MAX_LAYERS, MAX_METASTABLE> metalevelplot{};
    int nplot = 0, pplot = 0, rhoplot = 0;
    int jnplot = 0, jpplot = 0, jntunnelplot = 0, jptunnelplot = 0, jtotplot = 0;
    Grid4<int, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_CHARGE_SLOTS, MAX_ENERGY_POINTS> ftplot{};
    Grid2<int, MAX_LAYERS, MAX_METASTABLE> ftmetaplot{};
};

// Generation-recombination panel: the profile graph and its occupation graph. The per-level
// profiles are indexed [L][d][l] and then by the point of the layer; they are sized to the
// layers' points when written.
struct GenPlotHandles {
    int Gplot = 0, Rtotplot = 0, RSRHplot = 0, Rradplot = 0, Raugerplot = 0;
    Grid3<int, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_DEFECT_LEVELS> IPVGnplots{}, netGnplots{}, IPVGpplots{},
        netGpplots{}, Gnthplots{}, Rnthplots{}, Gpthplots{}, Rpthplots{};
    int Gfileplot = 0;
    Grid4<int, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_CHARGE_SLOTS, MAX_ENERGY_POINTS> ftplot{};
    Grid2<int, MAX_LAYERS, MAX_METASTABLE> ftmetaplot{};
    std::array<double, MAX_MESH_POINTS> gen_as{};
    std::array<std::vector<double>, MAX_LAYERS> layer_as;
    std::array<double, MAX_MESH_POINTS> Gprofile{}, Rtot{}, RSRH{}, Rrad{}, Rauger{};
    Grid3<std::vector<double>, MAX_LAYERS, MAX_BULK_DEFECTS, MAX_DEFECT_LEVELS> IPVGn, netGn, IPVGp, netGp, Gnth,
        Rnth, Gpth, Rpth;
};

extern EBPlotHandles EBplots;
extern GenPlotHandles Genplots;
