#pragma once

// One texture pack as the texture cache loads it.

#include <filesystem>
#include <string>

namespace RE64 {

struct ReplacementDirectory {
    std::filesystem::path path; // a folder, or a pack archive
    std::string zipBasePath;    // folder inside an archive holding the pack
    bool active = true;         // replacements are taken from the pack
};

} // namespace RE64
