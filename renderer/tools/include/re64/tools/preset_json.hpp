#pragma once

// The JSON forms the presets share. Vectors are arrays of their components, x first: a reader takes
// an array of at least three (four) numbers or booleans and ignores further elements; too short an
// array raises the JSON library's out-of-range error, anything else its type error. The same forms
// serve the shader-shared records, whose vectors are the renderer's own.
//
// Integer fields read any JSON number: integers keep their low 32 (64) bits, and a floating-point
// value outside the 64-bit range raises the out-of-range error rather than converting undefined.

#include "re64/common/math.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

namespace RE64 {

// A library document as its file holds it: four spaces per level, keys in byte order, one final line
// feed; an empty library's null document is "null\n".
std::string presetLibraryText(const nlohmann::json& document);

void to_json(nlohmann::json& j, const float3& v);
void to_json(nlohmann::json& j, const float4& v);
void from_json(const nlohmann::json& j, float3& v);
void from_json(const nlohmann::json& j, float4& v);

// Raises the JSON library's type error unless the value is an object.
void requireJsonObject(const nlohmann::json& j);
uint64_t readJsonBits64(const nlohmann::json& j);
uint32_t readJsonBits32(const nlohmann::json& j);

} // namespace RE64
