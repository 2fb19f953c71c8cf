// The folder scan and the three opening steps: path, memory, manifest.
#include "recomp/mods/mod_files.hpp"
#include "recomp/mods/mod_registry.hpp"

#include <cstdio>
#include <system_error>

namespace recomp::mods {

std::vector<ModOpenErrorDetails> ModRegistry::scan_mod_folder(const std::filesystem::path& mod_folder) {
    if (keep_loaded_mods()) {
        return {};
    }
    close_mods();
    std::vector<ModOpenErrorDetails> failures;

    namespace fs = std::filesystem;
    std::error_code error;
    fs::directory_iterator entries(mod_folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        const fs::path& path = entries->path();
        std::string stem = path.stem().string();
        std::string extension = path.extension().string();
        std::string error_param;
        ModOpenError result = ModOpenError::Good;

        std::error_code kind_error;
        if (fs::is_regular_file(path, kind_error)) {
            auto container = container_types_.find(extension);
            if (container == container_types_.end()) {
                std::printf("Skipping non-mod %s%s\n", stem.c_str(), extension.c_str());
                continue;
            }
            std::printf("Opening mod %s\n", stem.c_str());
            result = open_mod_from_path(path, error_param, container->second.supported_content_types,
                                        container->second.requires_manifest);
        } else if (fs::is_directory(path, kind_error)) {
            std::printf("Opening mod %s\n", stem.c_str());
            result = open_mod_from_path(path, error_param, {}, true);
        } else {
            std::printf("Skipping non-mod %s%s\n", stem.c_str(), extension.c_str());
            continue;
        }
        if (result != ModOpenError::Good) {
            failures.push_back(ModOpenErrorDetails{path, result, error_param});
        }
    }

    // Built-in packages come last, and give way to a mod of the same id from the folder.
    for (const auto& [name, bytes] : embedded_mods_) {
        if (opened_mods_by_id_.contains(name)) {
            continue;
        }
        std::string error_param;
        ModOpenError result = open_mod_from_memory(bytes, error_param, {}, true);
        if (result != ModOpenError::Good) {
            failures.push_back(ModOpenErrorDetails{name, result, error_param});
        }
    }
    return failures;
}

ModOpenError ModRegistry::open_mod_from_path(const std::filesystem::path& mod_path, std::string& error_param,
                                             const std::vector<ModContentTypeId>& supported_content_types,
                                             bool requires_manifest) {
    namespace fs = std::filesystem;
    ModManifest manifest;
    manifest.mod_root_path = mod_path;
    error_param.clear();

    std::error_code error;
    fs::file_status status = fs::status(mod_path, error);
    if (error || !fs::exists(status)) {
        return ModOpenError::DoesNotExist;
    }
    bool regular = fs::is_regular_file(mod_path, error);
    if (error) {
        return ModOpenError::FileError;
    }
    bool directory = !regular && fs::is_directory(mod_path, error);
    if (error) {
        return ModOpenError::FileError;
    }

    ModOpenError handle_error = ModOpenError::Good;
    if (regular) {
        manifest.file_handle = std::make_unique<ZipModFileHandle>(mod_path, handle_error);
    } else if (directory) {
        manifest.file_handle = std::make_unique<LooseModFileHandle>(mod_path, handle_error);
    } else {
        return ModOpenError::NotAFileOrFolder;
    }
    if (handle_error != ModOpenError::Good) {
        return handle_error;
    }
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

ModOpenError ModRegistry::open_mod_from_memory(std::span<const uint8_t> mod_bytes, std::string& error_param,
                                               const std::vector<ModContentTypeId>& supported_content_types,
                                               bool requires_manifest) {
    ModManifest manifest;
    ModOpenError handle_error = ModOpenError::Good;
    manifest.file_handle = std::make_unique<ZipModFileHandle>(mod_bytes, handle_error);
    if (handle_error != ModOpenError::Good) {
        return ModOpenError::InvalidZip;
    }
    return open_mod_from_manifest(manifest, error_param, supported_content_types, requires_manifest);
}

namespace {

// What a mod without "mod.json" is taken to be, where its container allows that.
void give_default_manifest(ModManifest& manifest, std::vector<std::string> game_ids) {
    manifest.mod_game_ids = std::move(game_ids);
    manifest.mod_id = manifest.mod_root_path.stem().string();
    manifest.display_name = manifest.mod_id;
    manifest.description.clear();
    manifest.short_description.clear();
    manifest.authors = {"Unknown"};
    manifest.enabled_by_default = true;
    manifest.version = Version{0, 0, 0, {}};
    manifest.minimum_recomp_version = Version{0, 0, 0, {}};
    manifest.dependencies.clear();
    manifest.dependencies_by_id.clear();
    manifest.native_libraries.clear();
    manifest.custom_gamemode = false;
}

} // namespace

ModOpenError ModRegistry::open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                                 const std::vector<ModContentTypeId>& supported_content_types,
                                                 bool requires_manifest) {
    auto config = std::make_shared<config::Config>();
    const ModFileHandle& files = *manifest.file_handle;

    bool manifest_read = false;
    std::vector<char> manifest_bytes = files.read_file("mod.json", manifest_read);
    if (manifest_read) {
        ModOpenError result = parse_manifest(manifest, manifest_bytes, error_param, config.get());
        if (result != ModOpenError::Good) {
            return result;
        }
    } else if (files.file_exists("mod.json")) {
        // There but unreadable (corrupt, or too large): not the same as missing.
        return ModOpenError::FileError;
    } else if (requires_manifest) {
        return ModOpenError::NoManifest;
    } else {
        std::vector<std::string> game_ids(mod_game_ids_.size());
        for (const auto& [game_id, index] : mod_game_ids_) {
            game_ids[index] = game_id;
        }
        give_default_manifest(manifest, std::move(game_ids));
        // A file's stem is one component already, but "." and ".." are not names of their own.
        if (!is_safe_mod_id(manifest.mod_id)) {
            error_param = "id";
            return ModOpenError::InvalidManifestSchema;
        }
    }

    {
        std::lock_guard lock{opened_mods_mutex_};
        // Recorded before the game check, so a later mod with this id fails as a duplicate even
        // when this one is for another game.
        if (!mod_ids_.insert(manifest.mod_id).second) {
            error_param = manifest.mod_id;
            return ModOpenError::DuplicateMod;
        }
    }

    std::vector<size_t> game_indices;
    for (const std::string& game_id : manifest.mod_game_ids) {
        size_t index = game_index(game_id);
        if (index == no_index) {
            error_param = game_id;
            return ModOpenError::WrongGame;
        }
        game_indices.push_back(index);
    }

    std::vector<ModContentTypeId> wanted = supported_content_types;
    if (wanted.empty()) {
        for (size_t id = 0; id < content_types_.size(); ++id) {
            wanted.push_back(ModContentTypeId{id});
        }
    }
    std::vector<ModContentTypeId> found_content;
    for (ModContentTypeId id : wanted) {
        if (id.value < content_types_.size() && files.file_exists(content_types_[id.value].content_filename)) {
            found_content.push_back(id);
        }
    }

    config->set_id(manifest.mod_id);
    config->set_mod_version(manifest.version.to_string());
    // A missing or unreadable stored configuration leaves the defaults and does not stop the mod.
    {
        std::lock_guard files{config_files_mutex_}; // not while the saver writes it
        parse_mod_config_storage(manifest.mod_id, *config);
    }

    bool thumbnail_read = false;
    std::vector<char> thumbnail = files.read_file("thumb.dds", thumbnail_read);
    if (!thumbnail_read) {
        thumbnail = files.read_file("thumb.png", thumbnail_read);
    }

    add_opened_mod(std::move(manifest), std::move(config), std::move(game_indices), std::move(found_content),
                   std::move(thumbnail));
    return ModOpenError::Good;
}

} // namespace recomp::mods
