// A hand-made solved state: two layers on a seven-point mesh (points 0..3 and 4..6, the
// interface a double point at x = 0.5) with chosen potential, carrier variables and scales, so
// that the extraction and the writers can be checked without the solver.
#pragma once

#include <cmath>

#include "model/generation_record.h"
#include "model/calcrecords.h"
#include "model/globals.h"

namespace results_test {

struct StateFixture {
    CalculationParameters cp;
    GenerationParameters gp;
    CalculationVariables cv;
    static constexpr int N = 7;
    static constexpr double xs[N] = {0.0, 0.1, 0.3, 0.5, 0.5, 0.8, 1.0};

    StateFixture() {
        SizeMesh(cv.mesh, N);
        SizeToMesh(cv);
        cp.kT = 0.025852;
        cp.Vt = 0.025852;
        cp.number_of_layers = 2;
        cp.Fi_m_left = 4.5;
        cp.conduction_type_left_contact = 1;    // p-type at the left: electrons are minority
        cp.conduction_type_right_contact = -1;  // n-type at the right: holes
        for (int i = 0; i < N; ++i) {
            cv.mat.chi_x[i] = i < 4 ? 4.0 : 4.2;
            cv.mat.Eg_x[i] = i < 4 ? 1.2 : 1.4;
            cv.mat.Nc_x[i] = 1.0;
            cv.mat.Nv_x[i] = 1.0;
            cv.mat.n_coef_x[i] = 1e-3;
            cv.mat.p_coef_x[i] = 2e-3;
            cv.mat.Dn_x[i] = 1.0;
            cv.mat.Dp_x[i] = 0.5;
            cv.mat.doping_x[i] = i < 4 ? -1.0 : 1.0;
        }
        cp.scales.length = 1e-6;
        cp.scales.diffusion = 1e-3;
        cp.scales.density = {};
        cp.scales.density[0] = 1e22;
        cp.scales.density[1] = 2e22;

        Mesh& m = cv.mesh;
        m.n_layers = 2;
        m.first_point[0] = 0;
        m.last_point[0] = 3;
        m.layer_points[0] = 4;
        m.first_point[1] = 4;
        m.last_point[1] = 6;
        m.layer_points[1] = 3;
        for (int i = 0; i < N; ++i) {
            m.x[i] = xs[i];
            m.x_m[i] = xs[i] * cp.scales.length;
            m.x_um[i] = xs[i] * cp.scales.length * 1e6;
            m.y[i] = 0.0;
        }
        for (int i = 0; i + 1 < N; ++i) m.h[i] = xs[i + 1] - xs[i];
        cv.cp = &cp;
        cv.gp = &gp;
        gp.illuminationSide = -1;
        SetEquilibrium();
    }

    // psi(x) = a x^2 + b x (normalised), Fermi levels flat at 0.
    void SetEquilibrium(double a = 3.0, double b = -2.0) {
        for (int i = 0; i < N; ++i) {
            cv.psi[i] = a * xs[i] * xs[i] + b * xs[i];
            cv.exp_psi[i] = std::exp(cv.psi[i]);
            cv.exp_min_psi[i] = std::exp(-cv.psi[i]);
            cv.u[i] = 0.0;
            cv.v[i] = 0.0;
            cv.phi_n[i] = 0.0;
            cv.phi_p[i] = 0.0;
        }
        cv.u0 = 1.0;
        cv.v0 = 1.0;
        UpdateWeights();
    }

    static double Bern(double z) { return std::fabs(z) < 1e-10 ? 1.0 - z / 2.0 : z / std::expm1(z); }

    void UpdateWeights() {
        for (int i = 1; i < N; ++i) {
            const double d = cv.psi[i] - cv.psi[i - 1];
            cv.Bn_plus[i] = Bern(d);
            cv.Bn_min[i] = Bern(-d);
            cv.Bp_plus[i] = Bern(d);
            cv.Bp_min[i] = Bern(-d);
        }
    }

    // Flat potential, electron variable linear in x: a pure diffusion current.
    void SetLinearElectrons(double slope) {
        for (int i = 0; i < N; ++i) {
            cv.psi[i] = 0.0;
            cv.exp_psi[i] = 1.0;
            cv.exp_min_psi[i] = 1.0;
            cv.u[i] = slope * xs[i];
            cv.phi_n[i] = std::log(cv.u[i] + cv.u0);
        }
        UpdateWeights();
    }

    // Uniform normalised generation g in every layer.
    void SetUniformGeneration(double g) {
        for (int i = 0; i < N; ++i) gp.totalGeneration[i] = g;
    }
};

}  // namespace results_test
