#pragma once

// Staged copies for the installer's planning: "<target>.new" files created beside their targets
// without following links and only where there is room, and the rules that keep a package's entry
// names inside the mods folder.

#include "recomp/mods/mod_files.hpp"

#include <filesystem>
#include <set>
#include <string_view>

namespace vorezadi::installer {

std::filesystem::path staged_path(const std::filesystem::path& target);

// The mods folder as one planning call found it, and the staged copies that call wrote: a target is
// staged at most once per call, and a staged file it did not write is a leftover of an earlier run.
struct StagingArea {
    explicit StagingArea(std::filesystem::path mods_folder);

    std::filesystem::path mods;
    std::filesystem::path mods_resolved; // every link resolved
    std::set<std::filesystem::path> written;

    bool wrote(const std::filesystem::path& staged) const { return written.contains(staged); }
    // Removes a staged copy this call wrote (a failed or refused file), ignoring failures.
    void discard(const std::filesystem::path& staged);
};

enum class Staging {
    Staged,
    CannotCreate, // the staged file could not be created
    Failed,       // no room for it, or reading or writing its bytes failed (nothing is left behind)
};

// Copies a whole file to `staged`.
Staging stage_file(StagingArea& area, const std::filesystem::path& source, const std::filesystem::path& staged);
// Streams entry `index` of `archive` to `staged`.
Staging stage_entry(StagingArea& area, const recomp::mods::ZipModFileHandle& archive, uint64_t index,
                    const std::filesystem::path& staged);

// An entry name that must not become a path: absolute, with a ".." component, holding a backslash
// or NUL, or longer than the 1,023 bytes a name may have.
bool is_unsafe_entry_name(std::string_view name);
// Whether `target`'s folder, links resolved, is the mods folder or lies below it.
bool lies_in_mods_folder(const StagingArea& area, const std::filesystem::path& target);

} // namespace vorezadi::installer
