// VORNA - one-dimensional thin-film device simulator
#pragma once

// The unknowns of a solved state (potential, carrier variables, quasi-Fermi levels) with the mesh
// they belong to: what a solve that failed is undone to, so that it can go on another way from
// where it stood.

#include <memory>
#include <vector>

struct CalculationVariables;
struct Mesh;

struct StateUnknowns {
    std::unique_ptr<Mesh> mesh;
    std::vector<double> psi, u, v, phi_n, phi_p;
    double u0 = 0.0, v0 = 0.0;   // the offsets of u and v they were solved with
    StateUnknowns();
    ~StateUnknowns();
};

// Keeps the unknowns of cv's present state in k, reusing its storage from one call to the next.
void KeepUnknowns(const CalculationVariables& cv, StateUnknowns& k);

// Puts the unknowns back; when cv was re-meshed meanwhile, they are carried onto the mesh now in
// use (linearly inside each layer, as the re-mesher carries a solution) and the quasi-Fermi levels
// follow from the carried u and v. The offsets of u and v are cv's present ones: the caller that
// also moves the voltage back sets them (and u, v) anew.
void RestoreUnknowns(CalculationVariables& cv, const StateUnknowns& k);
