#include "app_shell/build_details.hpp"

#include "app_shell/identity.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>

namespace dwg::app {

namespace {

// The first 32 characters, a line break, the rest.
std::string split_in_two(std::string_view digits) {
    std::string lines(digits.substr(0, 32));
    lines += '\n';
    lines += digits.substr(std::min<std::size_t>(32, digits.size()));
    return lines;
}

std::string package_digest_lines() {
    try {
        const char* appimage = std::getenv("APPIMAGE");
        const bool packaged = appimage != nullptr && appimage[0] != '\0';
        const std::filesystem::path path = packaged ? appimage : "/proc/self/exe";
        const std::string digest = artifact_sha256(path);
        return (packaged ? "Artifact SHA256:\n" : "Host executable SHA256:\n") + split_in_two(digest);
    } catch (const std::exception& error) {
        return std::string("Artifact SHA256 unavailable: ") + error.what();
    }
}

} // namespace

std::string settings_build_details() {
    std::string text = "Version: ";
    text += build_label;
    text += "\nMain commit:\n";
    text += commit_identifier();
    text += "\nSource fingerprint:\n";
    text += split_in_two(source_fingerprint());
    text += '\n';
    text += package_digest_lines();
    return text;
}

} // namespace dwg::app
