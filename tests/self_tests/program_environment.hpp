#pragma once

// The environment the self tests' program runs in: the test's own, without a display, with SDL's
// video and the Vulkan driver pointed at nothing, and `changes` on top.
#include <unistd.h> // environ

#include <map>
#include <string>
#include <vector>

namespace self_tests_test {

inline std::vector<std::string> program_environment(std::map<std::string, std::string> changes) {
    changes.emplace("SDL_VIDEODRIVER", "none-such");
    changes.emplace("VK_ICD_FILENAMES", "/nonexistent/no-driver.json");
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (!changes.contains(name) && name != "DISPLAY" && name != "WAYLAND_DISPLAY") environment.push_back(text);
    }
    for (const auto& [name, value] : changes) environment.push_back(name + "=" + value);
    return environment;
}

} // namespace self_tests_test
