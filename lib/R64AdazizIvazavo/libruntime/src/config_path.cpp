#include "recomp/config_path.hpp"

#include <utility>

namespace recomp {

namespace {

// Written during start-up on the main thread before other readers exist.
std::filesystem::path config_path;

} // namespace

void register_config_path(std::filesystem::path path) {
    config_path = std::move(path);
}

std::filesystem::path get_config_path() {
    return config_path;
}

} // namespace recomp
