#pragma once

// Small value types shared by every part of the engine.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace uikit {

struct Vector2i {
    int x = 0;
    int y = 0;
    friend bool operator==(const Vector2i&, const Vector2i&) = default;
};

// Attributes by name, kept sorted so that change lists and dumps come out in ascending name order.
// A boolean attribute is present with an empty value, or absent.
using Attributes = std::map<std::string, std::string, std::less<>>;

// Names of changed attributes, ascending; removed attributes are listed too.
using AttributeNameList = std::vector<std::string>;

enum class LogLevel : uint8_t { error, warning, info, debug };

// One diagnostic of the engine. `line` and `column` count from 1; 0 means the diagnostic has no
// place in a text.
struct Diagnostic {
    LogLevel level = LogLevel::error;
    std::string source;
    int line = 0;
    int column = 0;
    std::string message;
};

} // namespace uikit
