#include "re64/tools/preset_json.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace RE64 {

namespace {

template <typename V, int N> void writeVector(nlohmann::json& j, const V& v) {
    j = nlohmann::json::array();
    for (int i = 0; i < N; ++i) {
        j.push_back(static_cast<double>(v[i]));
    }
}

// at() raises the type error for a non-array and the out-of-range error for a short one.
template <typename V, int N> void readVector(const nlohmann::json& j, V& v) {
    for (int i = 0; i < N; ++i) {
        v[i] = j.at(static_cast<size_t>(i)).template get<float>();
    }
}

} // namespace

void to_json(nlohmann::json& j, const float3& v) { writeVector<float3, 3>(j, v); }
void to_json(nlohmann::json& j, const float4& v) { writeVector<float4, 4>(j, v); }
void from_json(const nlohmann::json& j, float3& v) { readVector<float3, 3>(j, v); }
void from_json(const nlohmann::json& j, float4& v) { readVector<float4, 4>(j, v); }

std::string presetLibraryText(const nlohmann::json& document) { return document.dump(4) + "\n"; }

void requireJsonObject(const nlohmann::json& j) {
    if (!j.is_object()) {
        throw nlohmann::json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    }
}

uint64_t readJsonBits64(const nlohmann::json& j) {
    if (j.is_number_float()) {
        const double value = j.get<double>();
        // Only values in [-2^63, 2^64) convert without undefined behaviour.
        if (!(value >= -9223372036854775808.0 && value < 18446744073709551616.0)) {
            throw nlohmann::json::out_of_range::create(406, "number overflow reading an integer field: " + j.dump(), &j);
        }
        return value < 0.0 ? static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    }
    return j.get<uint64_t>(); // integers as they are; anything but a number is a type error
}

uint32_t readJsonBits32(const nlohmann::json& j) { return static_cast<uint32_t>(readJsonBits64(j)); }

} // namespace RE64
