#pragma once

// The user configuration as a JSON document: {"configuration": {twenty members}}. Enumerations are
// written as texts; a text that names no value reads as the first value of its table.

#include "re64/common/user_configuration.hpp"

#include <istream>
#include <nlohmann/json.hpp>
#include <ostream>

namespace RE64 {

void to_json(nlohmann::json& json, const UserConfiguration& configuration);
// Missing members take the defaults of a fresh record. Throws the JSON library's errors (a value that
// is not an object, a member of the wrong type) and then leaves the record as it was.
void from_json(const nlohmann::json& json, UserConfiguration& configuration);

struct ConfigurationJSON {
    // Four-space indentation, keys in byte order, a final line feed. True unless the stream went bad.
    static bool write(const UserConfiguration& configuration, std::ostream& stream);
    // Replaces the whole record with the stream's configuration, each member read on its own: a member
    // of the wrong type takes the default, with one line "JSON parsing error: "<member>": ..." on
    // standard error, and the others keep their values. A document that cannot be read at all (syntax,
    // a root or "configuration" that is not an object) gives the defaults and one such line. False
    // when anything was not read cleanly. Text after the first JSON value is ignored.
    static bool read(UserConfiguration& configuration, std::istream& stream);
};

} // namespace RE64
