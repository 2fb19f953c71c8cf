#pragma once

// A configuration's options and values as one line of text, for comparing with expected tables.

#include "recomp/config.hpp"

#include <string>
#include <variant>

namespace vorezadi_test {

// The option ids in schema order, hidden ones marked.
inline std::string ids_of(const recomp::config::Config& config) {
    std::string ids;
    for (size_t index = 0; index < config.get_option_count(); ++index) {
        const auto option = config.get_option(index);
        ids += (ids.empty() ? "" : " ") + option.id + (option.hidden ? "(hidden)" : "");
    }
    return ids;
}

inline std::string value_text(const recomp::config::ConfigValueVariant& value) {
    if (const auto* flag = std::get_if<bool>(&value)) {
        return *flag ? "true" : "false";
    }
    if (const auto* number = std::get_if<double>(&value)) {
        return std::to_string(static_cast<int>(*number));
    }
    if (const auto* choice = std::get_if<uint32_t>(&value)) {
        return std::to_string(*choice);
    }
    return "other";
}

// "id=value" for every option, in schema order.
inline std::string values_of(const recomp::config::Config& config) {
    std::string values;
    for (size_t index = 0; index < config.get_option_count(); ++index) {
        const std::string id = config.get_option(index).id;
        values += (values.empty() ? "" : " ") + id + "=" + value_text(config.get_option_value(id));
    }
    return values;
}

} // namespace vorezadi_test
