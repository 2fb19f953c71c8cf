#pragma once

// Reading one optional key of a preset object: its value when present, else the reader default.

#include "re64/tools/preset_json.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace RE64 {

template <typename V> V readKey(const nlohmann::json& j, const char* key, const V& fallback) {
    const auto found = j.find(key);
    return found == j.end() ? fallback : found->template get<V>();
}

inline uint32_t readBits32Key(const nlohmann::json& j, const char* key, uint32_t fallback) {
    const auto found = j.find(key);
    return found == j.end() ? fallback : readJsonBits32(*found);
}

inline uint64_t readBits64Key(const nlohmann::json& j, const char* key, uint64_t fallback) {
    const auto found = j.find(key);
    return found == j.end() ? fallback : readJsonBits64(*found);
}

} // namespace RE64
