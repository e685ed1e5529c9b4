// VORNA - one-dimensional thin-film device simulator
#pragma once

// Named access to the per-loop numerical settings that ConvergenceParameters keeps in arrays,
// so that every loop of the solver (and every panel that edits them) agrees on the slot:
//   subLoopMaxiter     {potential alone (equilibrium), potential, electrons, holes}
//   subLoopMessageMode {potential, electrons, holes, spare}
//   damping            {potential, electrons, holes}
// Action at the limit (message mode): 1 failure with a message, 2 failure without one,
// 3 message and the result accepted, other values the result accepted silently.

#include "model/parameters.h"

enum SubLoopSlot : int { LOOP_PSI_EQUILIBRIUM = 0, LOOP_PSI = 1, LOOP_U = 2, LOOP_V = 3 };
enum MessageSlot : int { MESSAGE_PSI = 0, MESSAGE_U = 1, MESSAGE_V = 2 };
enum DampingSlot : int { DAMPING_PSI = 0, DAMPING_U = 1, DAMPING_V = 2 };

inline int maxiter_psi_equilibrium(const ConvergenceParameters& c) { return c.subLoopMaxiter[LOOP_PSI_EQUILIBRIUM]; }
inline int maxiter_psi(const ConvergenceParameters& c) { return c.subLoopMaxiter[LOOP_PSI]; }
inline int maxiter_u(const ConvergenceParameters& c) { return c.subLoopMaxiter[LOOP_U]; }
inline int maxiter_v(const ConvergenceParameters& c) { return c.subLoopMaxiter[LOOP_V]; }
inline int message_mode_psi(const ConvergenceParameters& c) { return c.subLoopMessageMode[MESSAGE_PSI]; }
inline int message_mode_u(const ConvergenceParameters& c) { return c.subLoopMessageMode[MESSAGE_U]; }
inline int message_mode_v(const ConvergenceParameters& c) { return c.subLoopMessageMode[MESSAGE_V]; }
inline double damping_psi(const ConvergenceParameters& c) { return c.damping[DAMPING_PSI]; }
inline double damping_u(const ConvergenceParameters& c) { return c.damping[DAMPING_U]; }
inline double damping_v(const ConvergenceParameters& c) { return c.damping[DAMPING_V]; }
