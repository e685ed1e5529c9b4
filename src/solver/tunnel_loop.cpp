// VORNA - one-dimensional thin-film device simulator
#include "solver/tunnelling.h"

void CarrierLoopTunnelling(CalculationVariables& cv, int carrier)
{
    if (carrier == -1) {
        IntrabandTunneling(cv, 1);
        IntrabandTunneling(cv, 0);
        tunnelingToContacts(cv, -1, 1, &cv.sparse_n);
        tunnelingToContacts(cv, 1, 1, &cv.sparse_n);
        tunnelingToContacts(cv, -1, 0, &cv.sparse_p);
        tunnelingToContacts(cv, 1, 0, &cv.sparse_p);
    } else {
        SparseList* list = carrier == 1 ? &cv.sparse_n : &cv.sparse_p;
        IntrabandTunneling(cv, carrier);
        tunnelingToContacts(cv, -1, carrier, list);
        tunnelingToContacts(cv, 1, carrier, list);
    }
    BandToBandTunneling(cv);
}

// One setting serves both carrier loops.
int sparse_mode_u(const ConvergenceParameters& c) { return c.sparseUV; }
int sparse_mode_v(const ConvergenceParameters& c) { return c.sparseUV; }
