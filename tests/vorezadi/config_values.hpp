#pragma once

// A configuration's options and values as text, for comparing with expected tables, and the
// refusals of calls made before what they need exists.

#include "recomp/config.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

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

// The schema index of option `id`; std::out_of_range when there is none.
inline size_t option_index(const recomp::config::Config& config, const std::string& id) {
    for (size_t index = 0; index < config.get_option_count(); ++index) {
        if (config.get_option(index).id == id) {
            return index;
        }
    }
    throw std::out_of_range(id);
}

inline std::string enum_details(const recomp::config::Config& config, const std::string& id) {
    return config.get_enum_option_details(option_index(config, id));
}

// Each named call throws std::runtime_error with `message`.
inline void expect_each_refuses(const std::vector<std::pair<const char*, std::function<void()>>>& calls,
                                const std::string& message) {
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " did not refuse";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), message) << name;
        }
    }
}

} // namespace vorezadi_test
