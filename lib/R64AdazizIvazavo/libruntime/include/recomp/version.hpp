#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace recomp {

// A major.minor.patch version with an optional suffix that keeps its leading "-" or "+".
struct Version {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t patch = 0;
    std::string suffix;

    // Parses "<major>.<minor>.<patch>[(-|+)<suffix>]"; each number is 0..65535 in decimal digits.
    // On failure `out` is left untouched.
    static bool from_string(std::string_view text, Version& out);
    std::string to_string() const;

    friend bool operator==(const Version&, const Version&) = default;
};

// The program's version, recorded once by recomp::start.
Version& get_project_version();

} // namespace recomp
