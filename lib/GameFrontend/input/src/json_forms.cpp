#include <cstdint>
#include <limits>
#include <stdexcept>

#include "gameinput/controls_file.hpp"

namespace gameinput {

using nlohmann::json;

namespace {

// A binding value must be a JSON integer that fits a signed 32-bit value.
int32_t binding_integer(const json& value) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<uint64_t>();
        if (number > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
            throw std::invalid_argument("Binding integer is out of range");
        }
        return static_cast<int32_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<int64_t>();
        if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max()) {
            throw std::invalid_argument("Binding integer is out of range");
        }
        return static_cast<int32_t>(number);
    }
    throw std::invalid_argument("Binding fields must be signed 32-bit integers");
}

InputAtom read_atom(const json& document) {
    const int32_t type = binding_integer(document.at("input_type"));
    const int32_t id = binding_integer(document.at("input_id"));
    return InputAtom{static_cast<InputType>(static_cast<uint32_t>(type)), id};
}

json atom_json(InputType type, int32_t id) {
    return json{{"input_type", static_cast<int32_t>(type)}, {"input_id", id}};
}

} // namespace

void to_json(json& document, const InputField& field) {
    document = atom_json(field.input_type, field.input_id);
    if (field.modifiers[0].input_type == InputType::None) {
        return;
    }
    json modifiers = json::array();
    for (const InputAtom& modifier : field.modifiers) {
        if (modifier.input_type == InputType::None) {
            break;
        }
        modifiers.push_back(atom_json(modifier.input_type, modifier.input_id));
    }
    document["modifiers"] = std::move(modifiers);
}

void from_json(const json& document, InputField& field) {
    InputField result;
    const InputAtom main = read_atom(document);
    result.input_type = main.input_type;
    result.input_id = main.input_id;
    if (const auto list = document.find("modifiers"); list != document.end()) {
        if (!list->is_array() || list->size() > max_binding_modifiers) {
            throw std::invalid_argument("Invalid binding modifier list");
        }
        for (size_t i = 0; i < list->size(); ++i) {
            const json& element = (*list)[i];
            if (element.is_object() && element.contains("modifiers")) {
                throw std::invalid_argument("Nested binding modifiers");
            }
            result.modifiers[i] = read_atom(element);
            if (result.modifiers[i].input_type == InputType::None) {
                throw std::invalid_argument("Empty binding modifier");
            }
        }
    }
    if (!result.valid()) {
        throw std::invalid_argument("Invalid input binding");
    }
    field = result;
}

void to_json(json& document, const ControllerGUID& guid) {
    document = json{{"serial", guid.serial},
                    {"vendor", guid.vendor},
                    {"product", guid.product},
                    {"version", guid.version},
                    {"crc16", guid.crc16}};
}

void from_json(const json& document, ControllerGUID& guid) {
    ControllerGUID result;
    result.serial = document.at("serial").get<std::string>();
    result.vendor = document.at("vendor").get<int32_t>();
    result.product = document.at("product").get<int32_t>();
    result.version = document.at("version").get<int32_t>();
    result.crc16 = document.at("crc16").get<int32_t>();
    result.hash = hash_controller_identity(result.vendor, result.product, result.version, result.crc16);
    guid = std::move(result);
}

void to_json(json& document, const InputDevice& device) {
    document = device == InputDevice::Keyboard ? "Keyboard" : "Controller";
}

void from_json(const json& document, InputDevice& device) {
    device = document.is_string() && document.get_ref<const std::string&>() == "Keyboard" ? InputDevice::Keyboard
                                                                                        : InputDevice::Controller;
}

} // namespace gameinput
