#include "file_uri.hpp"

#include <optional>

namespace filedialog::detail {

namespace {

constexpr std::string_view scheme = "file://";

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Scheme and host names compare without regard to case.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = lower(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return std::nullopt;
}

} // namespace

bool is_usable_path(std::string_view path) {
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos;
}

std::variant<std::filesystem::path, std::string> path_from_file_uri(std::string_view uri) {
    const std::string quoted = "\"" + std::string(uri) + "\"";
    if (uri.size() < scheme.size() || !same_ignoring_case(uri.substr(0, scheme.size()), scheme)) {
        return "not a local file URI: " + quoted;
    }
    const std::string_view rest = uri.substr(scheme.size());
    const size_t host_end = rest.find('/');
    const std::string_view host = rest.substr(0, host_end);
    if (!host.empty() && !same_ignoring_case(host, "localhost")) {
        return "not a local file URI (host \"" + std::string(host) + "\"): " + quoted;
    }
    if (host_end == std::string_view::npos) {
        return "no path in the file URI " + quoted;
    }
    const std::string_view encoded = rest.substr(host_end);
    // A query or fragment has no meaning for a local file; portals escape these characters.
    if (encoded.find_first_of("?#") != std::string_view::npos) {
        return "a query or fragment in the file URI " + quoted;
    }
    std::string path;
    path.reserve(encoded.size());
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != '%') {
            path += encoded[i];
            continue;
        }
        const auto high = i + 1 < encoded.size() ? hex_digit(encoded[i + 1]) : std::nullopt;
        const auto low = i + 2 < encoded.size() ? hex_digit(encoded[i + 2]) : std::nullopt;
        if (!high || !low) {
            return "a bad percent-escape in the file URI " + quoted;
        }
        const char byte = static_cast<char>(*high * 16 + *low);
        if (byte == '\0') {
            return "an escaped NUL byte in the file URI " + quoted;
        }
        path += byte;
        i += 2;
    }
    if (!is_usable_path(path)) {
        return "no absolute path in the file URI " + quoted;
    }
    return std::filesystem::path(std::move(path));
}

} // namespace filedialog::detail
