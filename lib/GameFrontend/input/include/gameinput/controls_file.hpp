#pragma once

// The controls file ("controls.json", format version 4): every input profile with all its bindings,
// the remembered controllers and the binding-schema number, kept between runs. Written with the
// temporary-and-backup protocol of the configuration store and read with a fallback to the backup.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "gameinput/controller_guid.hpp"
#include "gameinput/game_input.hpp"

namespace gameinput {

namespace profiles {

// Writes the whole store. True when the file was written and put in place; text that is not UTF-8 in
// a key, name or serial throws nlohmann::json::type_error before any file is touched.
bool save_controls_config(const std::filesystem::path& path);
// Creates the single-player profiles and fills the store from the file (or its backup). False when
// neither could be read, or a versioned file lacks its "profiles" or "controllers" array. A file with
// wrong content (a value of the wrong type, a binding that breaks the rules) throws
// std::invalid_argument with the first fault, after loading every other profile and controller: one
// bad entry costs only itself.
bool load_controls_config(const std::filesystem::path& path);

// Which revision of the default bindings the saved bindings follow; unset until the application sets
// it or a file carrying it is loaded. Migrations of older bindings compare against it.
std::optional<int32_t> get_binding_schema();
void set_binding_schema(std::optional<int32_t> schema);

} // namespace profiles

// Loads the "mappings"-shaped member `member` of `document` into a profile: an action listed with an
// array takes exactly those bindings (at most four, else std::invalid_argument "Too many alternatives
// for input <name>"), any other action takes the device's defaults in its first slots. False when
// the document is not an object or has no such member.
bool load_input_device_from_json(const nlohmann::json& document, int profile, InputDevice device,
                                 const std::string& member);

// Serialises first (keys in byte order, four-space indent, UTF-8 unescaped), then writes through
// "<path>.temp" and commits, keeping a good "<path>.bak" when the current file does not parse.
bool save_json_with_backups(const std::filesystem::path& path, const nlohmann::json& document);
// The file, or its backup when the file cannot be opened or parsed; text after the document is ignored.
bool read_json_with_backups(const std::filesystem::path& path, nlohmann::json& document);
bool read_json(std::ifstream& stream, nlohmann::json& document);

// A binding object: "input_type", "input_id" and, for a chord, "modifiers". Reading throws
// std::invalid_argument for values that are not 32-bit integers, malformed modifier lists and
// bindings that break the binding rules.
void to_json(nlohmann::json& document, const InputField& field);
void from_json(const nlohmann::json& document, InputField& field);
// The GUID object without its hash, which reading computes again.
void to_json(nlohmann::json& document, const ControllerGUID& guid);
void from_json(const nlohmann::json& document, ControllerGUID& guid);
// "Controller" or "Keyboard"; any other device is written as "Controller", and any other text or
// value reads as Controller.
void to_json(nlohmann::json& document, const InputDevice& device);
void from_json(const nlohmann::json& document, InputDevice& device);

} // namespace gameinput
