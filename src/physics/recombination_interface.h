// Interface recombination of a solved state: every defect of every interface exchanges
// carriers with the bands of both neighbouring layers, optionally helped by carriers that
// tunnel to the trap from farther inside a layer. Fills the interface term record of the
// calculation variables and adds the trap-assisted tunnel currents to its tunnel currents.
#pragma once

#include "model/recombination_terms.h"
#include "model/calcrecords.h"

// Enhancement of one capture channel by tunnelling (carrier 1 electrons, other values holes;
// direction +1 into the right layer, -1 into the left layer). Writes Gamma, j_far and the
// shares in gamma (one value per interval, cleared by the caller) only when interface
// tunnelling is allowed and the trap tunnels; then also sets the solution's tunnelling flag.
void interfaceTrapTunneling(CalculationVariables& cv, const IFRecData& trap, double* gamma,
                            int carrier, int direction, double& Gamma, int& j_far);

// One energy point of one interface defect (index `defect` within its interface): writes the
// four enhancements of `trap`, fills the terms of its interface (the caller clears the
// record), adds its tunnel currents and stores its occupation in the solution.
void ifrdcbijdrage_een_niveau_tunnel(CalculationVariables& cv, IFRecData& trap, IFRDCTerms& terms,
                                     int defect, int energyIndex);

// One interface defect, summed over the energy points of its distribution, added to `terms`.
void ifrdcbijdrage_distributie(CalculationVariables& cv, const InterfaceRecombinationParameters& defect,
                               IFRDCTerms& terms);

// Rebuilds the solution's interface terms from every interface defect and adds the
// trap-assisted tunnel currents to the solution's electron and hole tunnel currents.
void totale_ifrdcbijdrage(CalculationVariables& cv);

// Adds the trap-assisted tunnel currents held in the solution's interface terms to its tunnel
// currents: after those were cleared for a new pass that keeps the interface terms as they are.
void AddTrapTunnelCurrents(CalculationVariables& cv);
