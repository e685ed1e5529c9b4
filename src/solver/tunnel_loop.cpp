// VORNA - one-dimensional thin-film device simulator
#include "solver/tunnelling.h"

#include <cstdlib>

#include "solver/calcvars.h"
#include "solver/continuity.h"
#include "solver/sparse_list.h"

void ContactTunnelling(CalculationVariables& cv, ContactTunnelVisitor* visitor)
{
    tunnelingToContacts(cv, -1, 1, &cv.sparse_n, visitor);
    tunnelingToContacts(cv, 1, 1, &cv.sparse_n, visitor);
    tunnelingToContacts(cv, -1, 0, &cv.sparse_p, visitor);
    tunnelingToContacts(cv, 1, 0, &cv.sparse_p, visitor);
}

void CarrierLoopTunnelling(CalculationVariables& cv, int carrier, bool band_to_band, bool contacts)
{
    if (carrier == -1) {
        IntrabandTunneling(cv, 1);
        IntrabandTunneling(cv, 0);
        if (contacts) ContactTunnelling(cv);
    } else {
        SparseList* list = carrier == 1 ? &cv.sparse_n : &cv.sparse_p;
        IntrabandTunneling(cv, carrier);
        if (contacts) {
            tunnelingToContacts(cv, -1, carrier, list);
            tunnelingToContacts(cv, 1, carrier, list);
        }
        // Every iteration clears the results of both carriers; the other carrier's are made
        // again as well, so that the state a loop leaves behind (the last one of a solve is the
        // hole loop) carries the tunnel currents of both carriers into the device current. The
        // other carrier's list is not used by this loop and is cleared by the next one.
        const int other = carrier == 1 ? 0 : 1;
        SparseList* other_list = other == 1 ? &cv.sparse_n : &cv.sparse_p;
        IntrabandTunneling(cv, other);
        if (contacts) {
            tunnelingToContacts(cv, -1, other, other_list);
            tunnelingToContacts(cv, 1, other, other_list);
        }
    }
    if (band_to_band) BandToBandTunneling(cv);
}

namespace {

// The far elements of the present state and the rows they lie in (each list is sorted by row).
struct FarCount {
    int elements = 0, rows = 0;
};

FarCount far_count(CalculationVariables& cv)
{
    InitialiseTunnelCurrent(cv, 0);
    FarCount count;
    if (cv.cp->settings.misMode != 0) return count;
    CarrierLoopTunnelling(cv, -1);
    for (const SparseList* list : {&cv.sparse_n, &cv.sparse_p}) {
        int last_row = -1;
        for (const SparseElement& e : *list) {
            if (!(e.row >= 0 && std::abs(e.column - e.row) >= 2 && e.value != 0.0)) continue;
            ++count.elements;
            if (e.row != last_row) ++count.rows;
            last_row = e.row;
        }
    }
    return count;
}

}  // namespace

int FarTunnellingElements(CalculationVariables& cv) { return far_count(cv).elements; }

int FarTunnellingRows(CalculationVariables& cv) { return far_count(cv).rows; }

// One setting serves both carrier loops.
int sparse_mode_u(const ConvergenceParameters& c) { return c.sparseUV; }
int sparse_mode_v(const ConvergenceParameters& c) { return c.sparseUV; }
