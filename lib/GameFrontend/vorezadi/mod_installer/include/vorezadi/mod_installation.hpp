#pragma once

// Installs mod files handed to the program into the mods folder, in two steps so that nothing there
// changes before the user agreed: planning checks every file and writes a staged copy
// "<target>.new" beside each target; finishing then swaps the staged copies into place, or
// cancelling removes them. Every refused or failed file is reported as a text; nothing throws for
// a bad file. Runs on the caller's thread and keeps no state between calls: the result is the
// state.

#include "vorezadi/links/mod_installer_link.hpp"
#include "vorezadi/mod_installer.hpp"

#include <cstdint>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

namespace vorezadi {

// Read from every mod archive.
inline constexpr const char* ManifestFilename = "mod.json";
// Appended to a target's whole path: its staged copy, and the previous file while it is replaced.
inline constexpr const char* NewExtension = ".new";
inline constexpr const char* OldExtension = ".old";

// A native library: the extension ".so", or a file name holding ".so." (a versioned library).
bool is_dynamic_lib(const std::filesystem::path& path);

} // namespace vorezadi

namespace vorezadi::ModInstaller {

// Plans the installation of `file_paths`: ".nrm" and ".rtz" files are single mods, other zip
// archives packages of mods, texture packs and native libraries. `result` is cleared first; the
// progress callback is not called.
void start_mod_installation(const std::list<std::filesystem::path>& file_paths, ProgressCallback progress,
                            Result& result);

// Moves every staged copy of `result` into place, replacing the installed files; returns a text for
// each file that could not be moved (that file keeps its installed bytes, the others still move).
std::vector<std::string> finish_mod_installation(const Result& result);
// Removes every staged copy of `result`; failures are ignored, so nothing is returned.
std::vector<std::string> cancel_mod_installation(const Result& result);

// The installer as the drop flow's link, lent by the program's bootstrap: the three calls above,
// which keep no state, so it bears any thread.
class FolderInstaller final : public ModInstallerLink {
public:
    void start_mod_installation(const std::list<std::filesystem::path>& file_paths, ProgressCallback progress,
                                Result& result) override;
    std::vector<std::string> finish_mod_installation(const Result& result) override;
    std::vector<std::string> cancel_mod_installation(const Result& result) override;
};

// Test seam: the bytes free for writing in the file system of a folder. Null restores the file
// system's own answer.
using FreeSpaceProbe = uint64_t (*)(const std::filesystem::path& folder);
void set_free_space_probe(FreeSpaceProbe probe);

} // namespace vorezadi::ModInstaller
