#include "re64/common/user_paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace RE64 {

const std::filesystem::path GamesDirectory = "games";
const std::filesystem::path ConfigurationFile = "re64.json";
const std::filesystem::path ImGuiFile = "re64-imgui.ini";
const std::filesystem::path LogFile = "re64.log";

namespace {

std::filesystem::path homeDirectory() {
    // An empty HOME names no folder, like an unset one.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? size_t(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

} // namespace

std::filesystem::path UserPaths::detectDataPath(const std::filesystem::path& applicationId) {
    std::filesystem::path home = homeDirectory();
    if (home.empty()) {
        return {};
    }
    std::string name = ".";
    name += applicationId.string();
    std::filesystem::path configFolder = home / ".config";
    if (std::filesystem::status(configFolder).type() != std::filesystem::file_type::not_found) {
        return configFolder / name;
    }
    return home / name;
}

void UserPaths::setupPaths(const std::filesystem::path& dataDirectory) {
    dataPath = dataDirectory;
    if (dataPath.empty()) {
        return;
    }
    gamesPath = dataPath / GamesDirectory;
    configurationPath = dataPath / ConfigurationFile;
    imguiPath = dataPath / ImGuiFile;
    logPath = dataPath / LogFile;
}

bool UserPaths::isEmpty() const {
    return dataPath.empty();
}

} // namespace RE64
