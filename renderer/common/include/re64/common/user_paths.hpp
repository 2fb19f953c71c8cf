#pragma once

// The renderer's per-user data folder and the files inside it.

#include <filesystem>

namespace RE64 {

extern const std::filesystem::path GamesDirectory;    // "games"
extern const std::filesystem::path ConfigurationFile; // "re64.json"
extern const std::filesystem::path ImGuiFile;         // "re64-imgui.ini"
extern const std::filesystem::path LogFile;           // "re64.log"

struct UserPaths {
    std::filesystem::path dataPath;
    std::filesystem::path gamesPath;
    std::filesystem::path configurationPath;
    std::filesystem::path imguiPath;
    std::filesystem::path logPath;

    // HOME (else the password entry's home) / ".config" / ".<id>" when HOME/.config exists, else
    // HOME / ".<id>"; empty without a home. Status errors other than a missing .config propagate as
    // std::filesystem::filesystem_error.
    static std::filesystem::path detectDataPath(const std::filesystem::path& applicationId);
    // Stores the folder and, when it is not empty, the four paths inside it.
    void setupPaths(const std::filesystem::path& dataDirectory);
    bool isEmpty() const;
};

} // namespace RE64
