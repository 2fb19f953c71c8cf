#include "recomp/version.hpp"

#include <charconv>
#include <optional>

namespace recomp {

namespace {

// Parses a run of decimal digits that ends exactly at text.end().
std::optional<int32_t> parse_number(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value > 65535) {
        return std::nullopt;
    }
    return static_cast<int32_t>(value);
}

} // namespace

bool Version::from_string(std::string_view text, Version& out) {
    if (text.empty()) {
        return false;
    }
    size_t first_dot = text.find('.');
    if (first_dot == std::string_view::npos || first_dot == text.size() - 1) {
        return false;
    }
    size_t second_dot = text.find('.', first_dot + 1);
    if (second_dot == std::string_view::npos) {
        return false;
    }

    size_t patch_end = second_dot + 1;
    while (patch_end < text.size() && text[patch_end] >= '0' && text[patch_end] <= '9') {
        ++patch_end;
    }

    auto major = parse_number(text.substr(0, first_dot));
    auto minor = parse_number(text.substr(first_dot + 1, second_dot - first_dot - 1));
    auto patch = parse_number(text.substr(second_dot + 1, patch_end - second_dot - 1));
    if (!major || !minor || !patch) {
        return false;
    }

    std::string_view suffix = text.substr(patch_end);
    if (!suffix.empty() && suffix.front() != '+' && suffix.front() != '-') {
        return false;
    }

    out.major = *major;
    out.minor = *minor;
    out.patch = *patch;
    out.suffix = std::string(suffix);
    return true;
}

std::string Version::to_string() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) + suffix;
}

Version& get_project_version() {
    static Version project_version{};
    return project_version;
}

} // namespace recomp
