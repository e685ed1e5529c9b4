#include "model/quantities.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "model/conversion.h"

namespace {

using M = MaterialParameters;

const std::array<DeviceQuantity, 34> kQuantities = {{
    {"thickness", "d", "um", FACTOR_THICKNESS, ValueRange::Positive, nullptr, &M::thickness},
    {"eps", "eps", "", 1.0, ValueRange::Positive, &M::eps},
    {"chi", "chi", "eV", 1.0, ValueRange::Any, &M::chi},
    {"Eg", "Eg", "eV", 1.0, ValueRange::Positive, &M::Eg},
    {"Nc", "Nc", "/cm3", FACTOR_DENSITY, ValueRange::Positive, &M::Nc},
    {"Nv", "Nv", "/cm3", FACTOR_DENSITY, ValueRange::Positive, &M::Nv},
    {"mu_n", "mu_n", "cm2/Vs", FACTOR_MOBILITY, ValueRange::Positive, &M::mu_n},
    {"mu_p", "mu_p", "cm2/Vs", FACTOR_MOBILITY, ValueRange::Positive, &M::mu_p},
    {"Na", "Na", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, &M::Na},
    {"Nd", "Nd", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, &M::Nd},
    {"v_th_n", "v_th_n", "cm/s", FACTOR_VELOCITY, ValueRange::Positive, &M::v_th_n},
    {"v_th_p", "v_th_p", "cm/s", FACTOR_VELOCITY, ValueRange::Positive, &M::v_th_p},
    {"m_e", "Relative electron mass", "", 1.0, ValueRange::Positive, &M::m_e},
    {"m_h", "Relative hole mass", "", 1.0, ValueRange::Positive, &M::m_h},
    {"K_rad", "K_rad", "cm3/s", FACTOR_KRAD, ValueRange::NotNegative, &M::K_rad},
    {"c_n_auger", "c_n_auger", "cm6/s", FACTOR_AUGER, ValueRange::NotNegative, &M::c_n_auger},
    {"c_p_auger", "c_p_auger", "cm6/s", FACTOR_AUGER, ValueRange::NotNegative, &M::c_p_auger},
    // The absorption coefficients of a file or a model; no member of its own (a table of them).
    {"absorption", "absorption", "/cm", FACTOR_ABSORPTION, ValueRange::NotNegative},

    // A surface recombination velocity of 0 makes a contact blocking for that carrier.
    {"Sn", "Sn", "cm/s", FACTOR_VELOCITY, ValueRange::NotNegative, nullptr, nullptr, QuantityRecord::Contact},
    {"Sp", "Sp", "cm/s", FACTOR_VELOCITY, ValueRange::NotNegative, nullptr, nullptr, QuantityRecord::Contact},

    // Capture cross sections may be 0 one at a time (a level that captures one carrier only);
    // the readers and set refuse a level left without any capture on their own.
    {"Nt", "Nt", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, nullptr, nullptr, QuantityRecord::BulkDefect},
    {"sigma_n", "sigma_n", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::BulkDefect},
    {"sigma_p", "sigma_p", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::BulkDefect},
    // The optical and charge-state cross sections of a defect, and its older density lines.
    {"sigma_opt", "sigma_opt", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::BulkDefect},
    {"Nleft", "Nleft", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, nullptr, nullptr, QuantityRecord::BulkDefect},
    {"Nright", "Nright", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::BulkDefect},

    {"Ntotal", "Nt", "/cm3", FACTOR_DENSITY, ValueRange::NotNegative, nullptr, nullptr, QuantityRecord::Metastable},
    {"sigma_acc_n", "sigma_acc_n", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::Metastable},
    {"sigma_acc_p", "sigma_acc_p", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::Metastable},
    {"sigma_don_n", "sigma_don_n", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::Metastable},
    {"sigma_don_p", "sigma_don_p", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::Metastable},

    // An interface defect's density is a sheet density, given as its peak (N) or its total.
    {"N", "N", "/cm2", FACTOR_SHEET_DENSITY, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::InterfaceDefect},
    {"sigma_n", "sigma_nleft", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::InterfaceDefect},
    {"sigma_p", "sigma_pleft", "cm2", FACTOR_CROSS_SECTION, ValueRange::NotNegative, nullptr, nullptr,
     QuantityRecord::InterfaceDefect},
}};

std::string Number(double v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

}  // namespace

const DeviceQuantity* FindDeviceQuantity(std::string_view name, QuantityRecord record)
{
    for (const DeviceQuantity& q : kQuantities)
        if (q.record == record && (name == q.name || name == q.fileKey)) return &q;
    return nullptr;
}

bool InValueRange(double value, ValueRange range)
{
    if (!std::isfinite(value)) return false;
    switch (range) {
    case ValueRange::Any: return true;
    case ValueRange::NotNegative: return value >= 0.0;
    case ValueRange::Positive: return value > 0.0;
    }
    return false;
}

std::string ValueRangeText(ValueRange range)
{
    switch (range) {
    case ValueRange::Any: return "any finite number";
    case ValueRange::NotNegative: return "0 or more";
    case ValueRange::Positive: return "more than 0";
    }
    return "";
}

std::optional<std::string> QuantityRefusal(const DeviceQuantity& q, double value, std::string_view field)
{
    if (InValueRange(value, q.range) && std::isfinite(value * q.userToSI)) return std::nullopt;
    std::string text = field.empty() ? std::string(q.name) : std::string(field);
    text += ": " + Number(value) + " lies outside its range (" + ValueRangeText(q.range);
    if (q.userUnit[0] && q.range != ValueRange::Any) text += std::string(" ") + q.userUnit;
    return text + ")";
}
