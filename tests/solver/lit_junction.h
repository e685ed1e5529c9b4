// VORNA - one-dimensional thin-film device simulator
#pragma once

// A lit p-n junction of two 1 um layers at 1e16 /cm3 with flat-band contacts, in equilibrium and
// lit by a uniform generation of 1e20 /cm3 s: a device whose steps every way of the DC solve
// reaches, for tests that drive those ways one by one.

#include <memory>

#include "device_fixture.h"
#include "model/generation_record.h"
#include "solver/initial_mesh.h"
#include "solver/normalisation.h"
#include "solver/steady_state.h"

namespace testdevice {

struct LitJunction {
    static inline const Layer kP{1e-6, 1e22, 0.0};
    static inline const Layer kN{1e-6, 0.0, 1e22};

    Device device{{kP, kN}, 300.0, flat_band_work_function(kP, 300.0), flat_band_work_function(kN, 300.0)};
    std::unique_ptr<GenerationParameters> gp = std::make_unique<GenerationParameters>();
    CalculationVariables& cv() { return *device.cv; }
    CalculationParameters& set3() { return *device.set3; }

    LitJunction()
    {
        for (int i = 0; i < 2; ++i) set_uniform(device.set1->cellParas.layer[i].material.K_rad, 1e-16);
        parameterset1_to_3(*device.set1, *device.set3, 300.0, nullptr, 0);
        cv().mesh.n_layers = device.set3->number_of_layers;
        bepaal_intervallen(cv());
        cv().gp = gp.get();
        equilibrium(cv());
        const NormalisationScales& s = device.set3->scales;
        for (int l = 0; l < cv().mesh.n_layers; ++l)
            for (int k = cv().mesh.first_point[l]; k <= cv().mesh.last_point[l]; ++k)
                gp->totalGeneration[k] = 1e26 * s.length * s.length / s.diffusion / s.density[l];
    }
};

}  // namespace testdevice
