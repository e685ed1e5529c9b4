// VORNA - one-dimensional thin-film device simulator
// Test devices: uniform layers in SI units in a parameter set 1 of the test's own, turned into
// its own parameter set 3 and a calculation-variables record with its initial mesh. A solve
// reads nothing but its record and the parameter set the record points at, so every test owns
// those and leaves the shell's globals alone.
#pragma once

#include <cmath>
#include <memory>
#include <ostream>
#include <vector>

#include "model/errors.h"
#include "model/parameters.h"
#include "model/records.h"
#include "model/workpoint.h"
#include "model/calcrecords.h"
#include "solver/currents.h"
#include "solver/initial_mesh.h"
#include "solver/normalisation.h"
#include "solver/solve_report.h"

// Outcomes by name in assertion messages.
inline void PrintTo(SolveOutcome outcome, std::ostream* os) { *os << SolveOutcomeText(outcome); }

namespace testdevice {

struct Layer {
    double thickness;        // m
    double Na = 0.0;         // m^-3
    double Nd = 0.0;         // m^-3
    double Eg = 1.2;         // eV
    double chi = 4.5;        // eV
    double eps = 10.0;
    double Nc = 1e25;        // m^-3 at 300 K
    double Nv = 1e25;
    double mu_n = 0.01;      // m^2/Vs
    double mu_p = 0.005;
};

inline void set_uniform(Profile& p, double v)
{
    p.valueA = p.valueB = p.left = p.right = v;
    p.par1Scales = p.par2Scales = 0;
}

// Thermal energy at T (eV), as the normalisation defines it.
inline double kT_at(double T) { return 0.0259 * T / 300.0; }

// Work function that puts a contact at flat band on a neutral layer (Boltzmann statistics).
inline double flat_band_work_function(const Layer& l, double T)
{
    const double kT = kT_at(T);
    const double r = T / 300.0;
    const double Nc = l.Nc * r * std::sqrt(r), Nv = l.Nv * r * std::sqrt(r);
    const double net = l.Nd - l.Na;
    if (net > 0.0) return l.chi + kT * std::log(Nc / net);
    if (net < 0.0) return l.chi + l.Eg - kT * std::log(Nv / -net);
    return l.chi + 0.5 * l.Eg + 0.5 * kT * std::log(Nc / Nv);
}

// A parameter set 1 as a new problem starts: the default numerical settings and an empty
// device. On the heap: the record is large.
inline std::unique_ptr<InputParameters> new_parameter_set1()
{
    auto set1 = std::make_unique<InputParameters>();
    InitialiseCellDefinition(set1->cellParas);
    return set1;
}

// The settings the shell would hand the solver for a dark stage at T on the device, every
// switch at its default (no MIS rows, the latest next-estimate rule, no sub-gap light).
inline void dark_settings(CalculationParameters& set3, CellParameters& device, double T)
{
    SolveSettings& s = set3.settings;
    s = SolveSettings{};
    s.workPoint.dark = 1;
    s.workPoint.generationFromFile = 0;
    s.workPoint.temperature = T;
    s.device = &device;
}

// The current profiles of a solved state (mA/cm2); its terminal current and spread are also
// stored in cv.
inline std::unique_ptr<CurrentProfiles> currents_of(CalculationVariables& cv)
{
    auto out = std::make_unique<CurrentProfiles>();
    extraheer_stroom_into(cv, *out);
    return out;
}

// Fills its own parameter set 1 with the layers (no defects, no tunnelling) and contact work
// functions, builds its own parameter set 3 at T (dark working point) and a record with its
// mesh that solves on them. A test that changes the device converts set1 into set3 again.
struct Device {
    std::unique_ptr<InputParameters> set1 = new_parameter_set1();
    std::unique_ptr<CalculationParameters> set3 = std::make_unique<CalculationParameters>();
    std::unique_ptr<CalculationVariables> cv = std::make_unique<CalculationVariables>();
    int build_result = 0;

    Device(const std::vector<Layer>& layers, double T, double Fi_left, double Fi_right)
    {
        CellParameters& cell = set1->cellParas;
        cell.numberOfLayers = int(layers.size());
        for (size_t i = 0; i < layers.size(); ++i) {
            LayerParameters& lp = cell.layer[i];
            InitialiseLayerParameters(lp, int(i), 1);
            MaterialParameters& m = lp.material;
            const Layer& l = layers[i];
            m.thickness = l.thickness;
            set_uniform(m.Eg, l.Eg);
            set_uniform(m.chi, l.chi);
            set_uniform(m.eps, l.eps);
            set_uniform(m.Nc, l.Nc);
            set_uniform(m.Nv, l.Nv);
            set_uniform(m.Nd, l.Nd);
            set_uniform(m.Na, l.Na);
            set_uniform(m.mu_n, l.mu_n);
            set_uniform(m.mu_p, l.mu_p);
            set_uniform(m.K_rad, 0.0);
            set_uniform(m.c_n_auger, 0.0);
            set_uniform(m.c_p_auger, 0.0);
            UpdateThicknessInProfiles_Layer(lp);
            lp.srhteller = 0;
        }
        for (int i = 0; i < MAX_INTERFACES; ++i) cell.interface[i].numberOfDefects = 0;
        cell.leftContact.Fi_m = Fi_left;
        cell.rightContact.Fi_m = Fi_right;
        build_result = parameterset1_to_3(*set1, *set3, T, nullptr, 0);
        dark_settings(*set3, set1->cellParas, T);
        cv->cp = set3.get();
        cv->mesh.n_layers = set3->number_of_layers;
        bepaal_intervallen(*cv);
    }
};

// The mesh with one more point in the first layer, halfway between its first two: every later
// index moves up by one, so layer 0's last point lands on the index of layer 1's first point.
inline Mesh with_extra_point(const Mesh& a)
{
    Mesh b = a;
    SizeMesh(b, a.n_points + 1);
    for (int i = b.n_points - 1; i >= 2; --i) {
        b.x[i] = a.x[i - 1];
        b.x_m[i] = a.x_m[i - 1];
        b.x_um[i] = a.x_um[i - 1];
        b.y[i] = a.y[i - 1];
    }
    b.x[1] = 0.5 * (a.x[0] + a.x[1]);
    b.x_m[1] = 0.5 * (a.x_m[0] + a.x_m[1]);
    b.x_um[1] = 0.5 * (a.x_um[0] + a.x_um[1]);
    for (int i = 0; i + 1 < b.n_points; ++i) b.h[i] = b.x[i + 1] - b.x[i];
    b.last_point[0] = a.last_point[0] + 1;
    b.layer_points[0] = a.layer_points[0] + 1;
    for (int k = 1; k < a.n_layers; ++k) {
        b.first_point[k] = a.first_point[k] + 1;
        b.last_point[k] = a.last_point[k] + 1;
    }
    return b;
}

}  // namespace testdevice
