#include "test_support/sanitized_program.hpp"

#include "test_support/files.hpp"

#include <link.h>
#include <unistd.h> // environ

#include <cstdlib>
#include <regex>
#include <string_view>

namespace dwg::test {

namespace {

std::string sanitizer_runtime() {
    std::string found;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            const std::string_view name = info->dlpi_name != nullptr ? info->dlpi_name : "";
            if (name.find("/libasan.so") != std::string_view::npos) {
                *static_cast<std::string*>(out) = std::string(name);
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

std::string driver_library() {
    const char* files = std::getenv("VK_ICD_FILENAMES");
    if (files == nullptr || files[0] == '\0') return {};
    const std::string first = std::string(files).substr(0, std::string(files).find(':'));
    std::string text;
    try {
        text = read_file_text(first);
    } catch (const std::exception&) {
        return {};
    }
    std::smatch match;
    static const std::regex library(R"re("library_path"\s*:\s*"([^"]+)")re");
    return std::regex_search(text, match, library) ? match[1].str() : std::string();
}

} // namespace

std::string vulkan_driver_preload() {
    const std::string runtime = sanitizer_runtime();
    const std::string driver = driver_library();
    if (runtime.empty() || driver.empty()) return {};
    return runtime + " " + driver;
}

std::vector<std::string> environment_with(std::map<std::string, std::string> changes) {
    if (const std::string preload = vulkan_driver_preload(); !preload.empty()) {
        changes.emplace("LD_PRELOAD", preload);
    }
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) entries.push_back(text);
    }
    for (const auto& [name, value] : changes) entries.push_back(name + "=" + value);
    return entries;
}

} // namespace dwg::test
