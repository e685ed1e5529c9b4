// VORNA - one-dimensional thin-film device simulator
#pragma once

// Tunnelling to the contacts in the small-signal system: the paths of the contact walks with
// their derivatives, and the rows that unit results make (see smallsignal_contacts.cpp).

#include <array>
#include <functional>

#include "model/limits.h"
#include "solver/smallsignal_tunnel_record.h"

// The change of the continuity rows (electrons, holes) that unit results make, read off the rows
// themselves (each is linear in the results): place(k, true) puts the units of pattern k into cv,
// place(k, false) takes them out again. value[k] at the state's potential and by_psi[k] its
// derivative by the row's own potential, the potential moved at every point at once by a small
// step (each row's factor depends on its own point's; the rows' other terms cancel in the
// differences). Clears the state's tunnel results and interface terms.
void unit_result_rows(CalculationVariables& cv, const Tunnelling& t, int patterns,
                      const std::function<void(int, bool)>& place, CarrierRows* value, CarrierRows* by_psi);
// Marks the points between each contact and the farthest point its walks reach (the paths'
// points and rows), and leaves the contact tunnelling of the state added to cv.
void mark_contact_paths(CalculationVariables& cv, std::array<int, MAX_MESH_POINTS>& marked);
// Adds the exact linearisation of tunnelling to the contacts to the share, the tunnel currents'
// derivatives and their derivatives by the voltage, at the state held in t (see
// tunnelingToContacts). Leaves cv's unknowns at that state and its tunnel results those of the
// contacts alone.
void contact_tunnelling_columns(CalculationVariables& cv, Tunnelling& t);
