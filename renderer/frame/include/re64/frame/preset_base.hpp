#pragma once

// The base of every preset kind: the one key all presets carry, "enabled", and the JSON reader and
// writer each kind extends. A kind's reader and writer run the base's first and stop when it fails.

#include <nlohmann/json_fwd.hpp>

namespace RE64 {

class PresetBase {
public:
    PresetBase() = default;
    PresetBase(const PresetBase&) = default;
    PresetBase(PresetBase&&) = default;
    PresetBase& operator=(const PresetBase&) = default;
    PresetBase& operator=(PresetBase&&) = default;
    virtual ~PresetBase() = default;

    // The value must be an object. A missing "enabled" reads as false, although a new preset starts
    // enabled; a non-boolean one raises the JSON library's type error. Always true.
    virtual bool readJson(const nlohmann::json& j);
    // Sets "enabled" (a null value becomes an object first). Always true.
    virtual bool writeJson(nlohmann::json& j) const;

    bool operator==(const PresetBase&) const = default;

    bool enabled = true;
};

} // namespace RE64
