#pragma once

// What the self tests' runs share: the environment the program runs in, and the last line of an
// output.
#include <unistd.h> // environ

#include <map>
#include <string>
#include <vector>

namespace self_tests_test {

// The test's own environment without a display, with SDL's video and the Vulkan driver pointed at
// nothing, and `changes` on top.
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

// The last line of `text`, without its newline.
inline std::string last_line(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

} // namespace self_tests_test
