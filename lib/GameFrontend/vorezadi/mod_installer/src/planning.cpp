// Planning: every dropped file is checked and what will be installed is staged beside its target.

#include "staging.hpp"

#include "vorezadi/mod_installation.hpp"

#include "recomp/mods.hpp"
#include "recomp/mods/manifest.hpp"

#include <optional>

namespace vorezadi {

namespace fs = std::filesystem;
using installer::Staging;
using installer::StagingArea;
using recomp::mods::ZipModFileHandle;

namespace {

constexpr const char* code_mod_extension = ".nrm";
constexpr const char* texture_pack_extension = ".rtz";
// Marks a texture pack; found at the archive's root whatever its case.
constexpr const char* texture_pack_marker = "re64.json";

bool is_mod_file(const fs::path& path) {
    const fs::path extension = path.extension();
    return extension == code_mod_extension || extension == texture_pack_extension;
}

std::string file_name(const fs::path& path) { return path.filename().string(); }

// Fills the installation's identity from the archive: its manifest, or for a texture pack without
// one the stem of the target's name at `pack_version`. False when the archive is no mod.
bool identify(const ZipModFileHandle& archive, const fs::path& target, const recomp::Version& pack_version,
              ModInstaller::Installation& installation) {
    if (archive.file_exists(ManifestFilename)) {
        bool exists = false;
        const std::vector<char> bytes = archive.read_file(ManifestFilename, exists);
        recomp::mods::ModManifest manifest;
        std::string error_param;
        if (!exists || recomp::mods::parse_manifest(manifest, bytes, error_param, nullptr) !=
                           recomp::mods::ModOpenError::Good) {
            return false;
        }
        installation.mod_id = manifest.mod_id;
        installation.display_name = manifest.display_name;
        installation.mod_version = manifest.version;
        return true;
    }
    if (target.extension() == texture_pack_extension && archive.file_exists_ignoring_case(texture_pack_marker)) {
        installation.mod_id = target.stem().string();
        installation.display_name = installation.mod_id;
        installation.mod_version = pack_version;
        return true;
    }
    return false;
}

std::optional<std::string> deprecation_text(const ModInstaller::Installation& installation, const fs::path& name) {
    if (!recomp::mods::is_mod_deprecated(installation.mod_id, installation.mod_version)) {
        return std::nullopt;
    }
    return "Ignoring " + file_name(name) + " for installation. " +
           recomp::mods::deprecation_status_to_message(recomp::mods::get_mod_deprecation_status(installation.mod_id));
}

bool target_exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

ModInstaller::Installation fresh_installation() {
    ModInstaller::Installation installation;
    installation.mod_version = recomp::Version{-1, -1, -1, ""};
    return installation;
}

// A ".nrm" or ".rtz" file dropped on its own.
void start_single_mod_installation(const fs::path& source, const ZipModFileHandle& archive,
                                   ModInstaller::ProgressCallback, StagingArea& area, ModInstaller::Result& result) {
    const fs::path target = area.mods / source.filename();
    const fs::path staged = installer::staged_path(target);
    ModInstaller::Installation installation = fresh_installation();
    const bool valid = identify(archive, target, recomp::Version{0, 0, 0, ""}, installation);
    if (std::optional<std::string> ignored = deprecation_text(installation, source)) {
        result.error_messages.push_back(std::move(*ignored));
        return;
    }
    if (!valid) {
        result.error_messages.push_back(source.string() + " is not a mod.");
        if (!area.wrote(staged)) {
            std::error_code ignored;
            fs::remove(staged, ignored);
        }
        return;
    }
    // The same file twice in one drop finds its first staged copy.
    if (area.wrote(staged) || installer::stage_file(area, source, staged) != Staging::Staged) {
        result.error_messages.push_back("Unable to install " + file_name(source) + " to mod directory.");
        return;
    }
    installation.mod_file = target;
    installation.needs_overwrite_confirmation = target_exists(target);
    result.pending_installations.push_back(std::move(installation));
}

// A zip archive of mods, texture packs and native libraries. The libraries go with the package's
// first code mod, or nowhere.
void start_package_mod_installation(const fs::path& package, const ZipModFileHandle& archive,
                                    ModInstaller::ProgressCallback, StagingArea& area, ModInstaller::Result& result) {
    const std::string package_name = file_name(package);
    const uint64_t entries = archive.entry_count();
    bool mod_seen = false;
    std::optional<size_t> first_code_mod;
    std::vector<fs::path> libraries;

    for (uint64_t index = 0; index < entries; ++index) {
        const std::optional<std::string> name = archive.entry_name(index);
        if (!name) {
            continue;
        }
        const fs::path entry(*name);
        const bool mod_entry = is_mod_file(entry);
        if (!mod_entry && !is_dynamic_lib(entry)) {
            continue; // anything else in a package is not ours to install
        }
        mod_seen = mod_seen || mod_entry;
        if (installer::is_unsafe_entry_name(*name) || !installer::lies_in_mods_folder(area, area.mods / entry)) {
            result.error_messages.push_back("Unsafe entry " + *name + " in " + package_name + ".");
            continue;
        }
        const fs::path target = area.mods / entry;
        const fs::path staged = installer::staged_path(target);
        if (area.wrote(staged)) {
            continue; // the first staging of a target wins
        }

        if (!mod_entry) {
            if (installer::stage_entry(area, archive, index, staged) != Staging::Staged) {
                result.error_messages.push_back("Failed to install " + package_name + " to mod directory.");
                continue;
            }
            libraries.push_back(target);
            continue;
        }

        const Staging staging = installer::stage_entry(area, archive, index, staged);
        if (staging == Staging::CannotCreate) {
            result.error_messages.push_back("Unable to write to mod directory.");
            continue;
        }
        if (staging == Staging::Failed) {
            result.error_messages.push_back("Failed to install " + package_name + " to mod directory.");
            continue;
        }
        const std::string invalid = "Invalid mod (" + file_name(target) + ") in " + package_name + ".";
        ModInstaller::Installation installation = fresh_installation();
        bool valid = false;
        {
            recomp::mods::ModOpenError error = recomp::mods::ModOpenError::Good;
            const ZipModFileHandle inner(staged, error);
            if (error != recomp::mods::ModOpenError::Good) {
                result.error_messages.push_back(invalid);
                area.discard(staged);
                continue;
            }
            valid = identify(inner, target, recomp::Version{-1, -1, -1, ""}, installation);
        }
        const std::optional<std::string> ignored = deprecation_text(installation, target);
        if (ignored) {
            result.error_messages.push_back(*ignored);
        }
        if (!valid) {
            result.error_messages.push_back(invalid);
        }
        if (ignored || !valid) {
            area.discard(staged);
            continue;
        }
        installation.mod_file = target;
        installation.needs_overwrite_confirmation = target_exists(target);
        if (!first_code_mod && target.extension() == code_mod_extension) {
            first_code_mod = result.pending_installations.size();
        }
        result.pending_installations.push_back(std::move(installation));
    }

    if (first_code_mod) {
        ModInstaller::Installation& code_mod = result.pending_installations[*first_code_mod];
        for (const fs::path& library : libraries) {
            code_mod.additional_files.push_back(library);
            code_mod.needs_overwrite_confirmation = code_mod.needs_overwrite_confirmation || target_exists(library);
        }
    } else {
        for (const fs::path& library : libraries) {
            area.discard(installer::staged_path(library));
        }
    }
    if (entries == 0 || !mod_seen) {
        result.error_messages.push_back("No mods found in " + package_name + ".");
    }
}

} // namespace

bool is_dynamic_lib(const fs::path& path) {
    return path.extension() == ".so" || path.filename().string().find(".so.") != std::string::npos;
}

} // namespace vorezadi

namespace vorezadi::ModInstaller {

void start_mod_installation(const std::list<fs::path>& file_paths, ProgressCallback progress, Result& result) {
    result.error_messages.clear();
    result.pending_installations.clear();
    for (const fs::path& path : file_paths) {
        if (is_dynamic_lib(path)) {
            result.error_messages.emplace_back("The provided mod(s) must be installed without extracting the ZIP "
                                               "file(s). Please install the mod ZIP file(s) directly.");
            return;
        }
    }
    StagingArea area(recomp::mods::get_mods_directory());
    for (const fs::path& path : file_paths) {
        recomp::mods::ModOpenError error = recomp::mods::ModOpenError::Good;
        const ZipModFileHandle archive(path, error);
        if (error != recomp::mods::ModOpenError::Good) {
            result.error_messages.push_back(file_name(path) + " is not a valid zip or mod.");
            continue;
        }
        if (is_mod_file(path)) {
            start_single_mod_installation(path, archive, progress, area, result);
        } else {
            start_package_mod_installation(path, archive, progress, area, result);
        }
    }
}

} // namespace vorezadi::ModInstaller
