#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace filedialog::detail {

// The absolute local path a "file://" URI names (host empty or "localhost", percent-escapes
// decoded), or an error text naming the URI. Anything else is refused, never guessed at.
std::variant<std::filesystem::path, std::string> path_from_file_uri(std::string_view uri);

// The same checks for a path a program printed: not empty, no NUL, absolute.
bool is_usable_path(std::string_view path);

} // namespace filedialog::detail
