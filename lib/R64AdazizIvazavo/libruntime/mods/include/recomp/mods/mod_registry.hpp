#pragma once

// The mod registry: every mod the program has seen, with the kinds of content and containers it
// understands, the games mods may target, built-in packages and deprecation notices.
//
// Outside callers come through the runtime core's facade, which serialises every call with its own
// mutex; no member calls back into the facade. `opened_mods_mutex_` additionally guards the opened
// mods, their lookups, the load order and the enabled sets against the configuration saver, and
// `mod_config_storage_mutex_` guards option values; lock order: facade, opened mods, mod config.
//
// The configuration saver is one thread per registry: changes queue a request, and the saver writes
// each requested file once the requests have stopped for one period (a second), configuration files
// first and "mods.json" last.

#include "recomp.h"
#include "recomp/config.hpp"
#include "recomp/mod_context.hpp"
#include "recomp/mods/code_errors.hpp"
#include "recomp/mods/function_patching.hpp"
#include "recomp/mods/manifest.hpp"
#include "recomp/mods/regenerated.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

namespace MipsXlat {
class Context;
class ShimFunction;
} // namespace MipsXlat

namespace recomp::mods {

class ModRegistry;
class ModConfigQueue;
class ModCodeHandle;
struct DynamicLibrary;

// Requests to the configuration saver. Only the mod id is carried: the saver reads the current state
// when it writes.
struct ModConfigQueueSaveMod {
    std::string mod_id; // write this mod's configuration file
};
struct ModConfigQueueSave {};         // write "mods.json"
struct ModConfigQueueEnd {};          // write what is gathered, then stop
struct ModConfigSetLatestGamemode {}; // the latest game mode changed: write "mods.json"
using ModConfigQueueItem =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// How the saver tells time. Tests give a clock of their own, so that no test depends on how long
// anything takes.
struct SaverTiming {
    // Quiet time after the last request before a batch is written.
    std::chrono::steady_clock::duration period = std::chrono::seconds(1);
    // Monotonic; empty means std::chrono::steady_clock.
    std::function<std::chrono::steady_clock::time_point()> now;
};

struct ModContainerType {
    std::vector<ModContentTypeId> supported_content_types; // empty: every registered type
    bool requires_manifest = true;
};

struct DeprecatedMod {
    DeprecationStatus status = DeprecationStatus::None;
    Version version; // this version and every lower one; -1.-1.-1 stands for all
};

// One opened mod. Movable, never copied.
class ModHandle {
public:
    ModHandle(const ModRegistry& context, ModManifest&& manifest, std::shared_ptr<config::Config> config,
              std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
              std::vector<char>&& thumbnail);
    ModHandle(ModHandle&&) noexcept;
    ModHandle& operator=(ModHandle&&) noexcept;
    ModHandle(const ModHandle&) = delete;
    ModHandle& operator=(const ModHandle&) = delete;
    ~ModHandle();

    // Exported function names and event names of the mod's symbols; a repeated name keeps its first
    // index.
    void populate_exports();
    void populate_events();
    size_t num_exports() const;
    size_t num_events() const;
    // An export of the mod's code, or failing that of its native libraries; false, leaving `func`,
    // when it has neither. Only for a mod whose code handle exists.
    bool get_export_function(const std::string& name, FunctionHandle& func) const;
    // The global index of one of the mod's events; false, leaving `index`, when it has none.
    bool get_global_event_index(const std::string& name, size_t& index) const;
    ModDetails get_details() const;
    // Opens "<name>.so" beside the mod and adds the listed exports to native_library_exports. The
    // name must be a plain file name, and a mod built into the program (no folder) has no
    // libraries: anything else is refused with LibraryLoadFailed before a file is opened.
    CodeModLoadError load_native_library(const NativeLibraryManifest& library, std::string& error_param);

    ModManifest manifest;
    // Shared so that a holder keeps it alive across a rescan; option values are read and written
    // only under the registry's mod-config lock.
    std::shared_ptr<config::Config> config;
    // A copy of the configuration's schema, taken when the mod was opened, for callers that need a
    // reference (Config hands out copies).
    config::ConfigSchema config_schema;
    std::unique_ptr<MipsXlat::Context> recompiler_context; // never null
    std::vector<uint32_t> section_load_addresses;
    std::vector<ModContentTypeId> content_types;
    std::vector<char> thumbnail;
    std::unordered_map<std::string, size_t> exports_by_name;
    std::unordered_map<std::string, size_t> events_by_name;
    std::vector<size_t> game_indices; // one per manifest game id, in manifest order
    // Every content type found allows toggling while a game runs; true when none was found.
    bool runtime_toggleable = true;
    // The native libraries the mod declared, kept open as long as the mod, and the exports of all
    // of them by name. These and the code handle are set while mods load, under the facade's
    // lock, and only read while the game runs.
    std::vector<std::unique_ptr<DynamicLibrary>> native_libraries;
    std::unordered_map<std::string, recomp_func_t*> native_library_exports;
    // The loaded form of the mod's code; null until its code is loaded. Declared last so that it
    // goes before the libraries it may call into.
    std::unique_ptr<ModCodeHandle> code_handle;
};

class ModRegistry final : public ModContext {
public:
    // Registers the code type "mod_syms.bin" (id 0), the ROM patch type "patch.bps" (id 1) and the
    // package extension "nrm" (every content type, manifest required), then starts the saver.
    explicit ModRegistry(SaverTiming timing = {});
    // Stops the saver after it has written what it gathered.
    ~ModRegistry() override;
    ModRegistry(const ModRegistry&) = delete;
    ModRegistry& operator=(const ModRegistry&) = delete;

    // Start-up and game start.
    void set_mods_config_path(const std::filesystem::path& path) override;
    void set_mod_config_directory(const std::filesystem::path& path) override;
    std::vector<ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mod_folder) override;
    void load_mods_config() override;
    void register_game(const std::string& mod_game_id) override;
    // Loads the enabled mods of the entry's game: checks, at most one ROM patch, dependencies, the
    // code placed from `load_address` on, bound and patched into the game, hooked game functions
    // compiled again. Empty on success, with `ram_used` the guest bytes the mods take; otherwise
    // every failure of the first failing phase, with nothing left loaded. While mods are loaded a
    // further call changes nothing and reports the bytes in use.
    std::vector<ModLoadErrorDetails> load_mods(const GameEntry& game_entry, const std::string& game_mode_id,
                                               uint8_t* rdram, int32_t load_address, uint32_t& ram_used) override;

    // Registration.
    void register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes) override;
    void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version) override;
    void close_mods() override;
    ModContentTypeId register_content_type(const ModContentType& type) override;
    bool register_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                 bool requires_manifest) override;

    // Opening (used by the scan; the index of a newly opened mod is the previous num_opened_mods).
    ModOpenError open_mod_from_path(const std::filesystem::path& mod_path, std::string& error_param,
                                    const std::vector<ModContentTypeId>& supported_content_types,
                                    bool requires_manifest);
    ModOpenError open_mod_from_memory(std::span<const uint8_t> mod_bytes, std::string& error_param,
                                      const std::vector<ModContentTypeId>& supported_content_types,
                                      bool requires_manifest);
    // `manifest` holds its root path and file handle already.
    ModOpenError open_mod_from_manifest(ModManifest& manifest, std::string& error_param,
                                        const std::vector<ModContentTypeId>& supported_content_types,
                                        bool requires_manifest);
    void add_opened_mod(ModManifest&& manifest, std::shared_ptr<config::Config> config,
                        std::vector<size_t>&& game_indices, std::vector<ModContentTypeId>&& content_types,
                        std::vector<char>&& thumbnail);
    void rebuild_mod_order_lookup();
    // The steps of load_mods, each for one mod.
    ModLoadError load_mod(ModHandle& mod, std::string& error_param);
    void check_dependencies(ModHandle& mod, std::vector<std::pair<ModLoadError, std::string>>& errors);
    CodeModLoadError init_mod_code(uint8_t* rdram, const std::unordered_map<uint32_t, uint16_t>& sections_by_vrom,
                                   ModHandle& mod, int32_t load_address, bool hooks_available, uint32_t& ram_used,
                                   std::string& error_param);
    CodeModLoadError load_mod_code(uint8_t* rdram, ModHandle& mod, uint32_t base_event_index, std::string& error_param);
    CodeModLoadError resolve_code_dependencies(
        ModHandle& mod, size_t mod_index,
        const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
        std::string& error_param);
    // The code content type's on_enabled handler: records a loaded mod as a loaded code mod.
    static void on_code_mod_enabled(ModContext& context, const ModHandle& mod);

    // Queries by index (the index must be below num_opened_mods unless said otherwise).
    size_t num_opened_mods() const;
    bool is_content_runtime_toggleable(ModContentTypeId content_type) const;
    std::string get_mod_display_name(size_t index) const override;
    std::filesystem::path get_mod_path(size_t index) const override;
    std::string get_mod_id(size_t index) const override;
    Version get_mod_version(size_t index) const override;
    size_t get_mod_order_index(size_t index) const override;
    std::pair<std::string, std::string> get_mod_import_info(size_t index, size_t import_index) const override;
    DependencyState is_dependency_met(size_t index, const std::string& dependency_id) const override;

    // Queries and changes by mod id.
    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) override;
    bool is_mod_enabled(const std::string& mod_id) const override;
    bool is_mod_auto_enabled(const std::string& mod_id) const override;
    bool is_mod_deprecated(const std::string& mod_id, const Version& version) const override;
    DeprecationStatus get_mod_deprecation_status(const std::string& mod_id) const override;
    Version get_mod_deprecation_version(const std::string& mod_id) const override;
    const config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) const override;
    std::shared_ptr<config::Config> get_mod_config(const std::string& mod_id) const override;
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const override;
    void set_mod_config_value(size_t index, const std::string& option_id,
                              const config::ConfigValueVariant& value) override;
    void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                              const config::ConfigValueVariant& value) override;
    // Any index: one not below num_opened_mods gives the empty value.
    config::ConfigValueVariant get_mod_config_value(size_t index, const std::string& option_id) const override;
    config::ConfigValueVariant get_mod_config_value(const std::string& mod_id,
                                                    const std::string& option_id) const override;
    std::string get_mod_id_from_filename(const std::filesystem::path& filename) const override;
    std::filesystem::path get_mod_filename(const std::string& mod_id) const override;
    size_t get_mod_order_index(const std::string& mod_id) const override;
    std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) const override;

    // Whole registry.
    std::string get_latest_game_mode_id() const override;
    void set_latest_game_mode_id(const std::string& game_mode_id) override;
    std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) const override;
    size_t game_mode_count(const std::string& mod_game_id, bool include_disabled) const override;
    void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t new_index) override;

    // The saver thread's body.
    void dirty_mod_configuration_thread_process();

    // Compiles the hooked game functions again with their hook calls and redirects the host
    // functions to them: first those in `rom` (the decompressed ROM, indexed by ROM address), then
    // those a base patch replaced, from the patch image. Each pass that runs replaces the code an
    // earlier load left for it. Empty on success; otherwise one error, and a failed compile leaves
    // neither pass's code installed.
    std::vector<ModLoadErrorDetails> regenerate_with_hooks(
        const HookList& sorted_unprocessed_hooks, const std::unordered_map<uint32_t, uint16_t>& section_vrom_map,
        const std::unordered_map<recomp_func_t*, overlays::BasePatchedFunction>& base_patched_funcs,
        std::span<const uint8_t> rom);

private:
    friend class ModHandle;
    friend class ModRegistryTestAccess; // defined by the tests only

    size_t find_opened(const std::string& mod_id) const; // no_index when absent
    // Gives every redirected host function its own code back and frees the regenerated code.
    void release_regenerated_code();
    size_t game_index(const std::string& mod_game_id) const; // no_index when unregistered
    // Puts back every replaced host function, frees the regenerated code and the shims, and empties
    // the event and hook tables.
    void unload_mods();
    // True, after saying why once, while a game runs with mods whose code must not be freed.
    bool keep_loaded_mods();
    void push_saver_item(ModConfigQueueItem item);
    // Requests the saver has not taken yet; exact only while no one pushes. For tests.
    size_t queued_saver_requests() const;
    // Pushes a "mods.json" request and marks the choice unsaved; the caller holds opened_mods_mutex_.
    void request_mods_config_save_locked(ModConfigQueueItem item);
    // Adds to `result` the required dependencies of `mod_id`, transitively, skipping optional and
    // deprecated ones and those `result` already holds; the caller holds opened_mods_mutex_.
    // `on_added`, when given, runs for each dependency added that names an opened mod.
    void walk_required_dependencies(const std::string& mod_id, std::unordered_set<std::string>& result,
                                    const std::function<void(const ModHandle&)>& on_added) const;
    void run_enabled_handlers(const ModHandle& mod);
    void run_disabled_handlers(const ModHandle& mod);
    // One batch of the saver: the pending configuration files, then "mods.json".
    void write_saver_batch(const std::unordered_set<std::string>& pending_mods, bool save_mods_json);

    std::vector<ModContentType> content_types_;
    std::map<std::string, ModContainerType> container_types_; // keys carry the leading dot
    std::unordered_map<std::string, size_t> mod_game_ids_;
    std::map<std::string, std::span<const uint8_t>> embedded_mods_; // not owned
    // Guarded by opened_mods_mutex_ (against the configuration saver): the opened mods through
    // auto_enabled_mods_.
    std::vector<ModHandle> opened_mods_;
    std::unordered_map<std::string, size_t> opened_mods_by_id_;
    std::unordered_map<std::string, size_t> opened_mods_by_filename_;
    std::vector<size_t> opened_mods_order_;
    std::vector<size_t> mod_order_lookup_;
    mutable std::mutex opened_mods_mutex_;
    std::unordered_set<std::string> mod_ids_;
    std::unordered_set<std::string> enabled_mods_;
    std::unordered_set<std::string> auto_enabled_mods_;
    std::unordered_map<std::string, DeprecatedMod> deprecated_mods_;
    std::unordered_map<std::string, size_t> loaded_mods_by_id_;
    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;
    mutable std::mutex mod_config_storage_mutex_; // guards the option values of every mod's Config
    std::vector<size_t> loaded_code_mods_;
    config::ConfigSchema empty_schema_;
    std::vector<char> empty_bytes_;
    size_t num_events_ = 0;
    // The regenerated game functions of the last load, from the ROM and from the patch image; null
    // when that pass did not run or failed. Changed only while mods load or unload, under the
    // facade's lock, while no game code runs.
    std::unique_ptr<RegeneratedCode> regenerated_code_handle_;
    std::unique_ptr<RegeneratedCode> base_patched_code_handle_;
    ModContentTypeId code_content_type_id_;
    ModContentTypeId rom_patch_content_type_id_;
    size_t active_game_ = no_index;
    // The state of a load, changed only by load_mods and unload_mods under the facade's lock, while
    // no game code runs. `loaded_ram_used_`: the guest bytes the loaded mods take.
    std::unordered_map<recomp_func_t*, PatchData> patched_funcs_;
    std::unordered_map<HookDefinition, size_t, HookDefinitionHash> hook_slots_;
    std::vector<bool> processed_hook_slots_;
    std::vector<std::unique_ptr<MipsXlat::ShimFunction>> shim_functions_;
    uint32_t loaded_ram_used_ = 0;
    bool told_mods_kept_ = false;
    std::string latest_game_mode_id_;
    // Guarded by opened_mods_mutex_. "mods.json" is written only while the enabled sets and the
    // order hold an applied state (after load_mods_config, until close_mods); a request made outside
    // that waits for the next load. `mods_config_dirty_`: a change is not written yet, so a rescan
    // carries the current choice over instead of reading the older file. A game mode recorded in
    // this run is newer than the file's.
    struct CarriedModsConfig {
        std::unordered_set<std::string> enabled_mods;
        std::vector<std::string> mod_order;
    };
    bool mods_config_loaded_ = false;
    bool mods_config_dirty_ = false;
    std::optional<CarriedModsConfig> carried_mods_config_;
    bool latest_game_mode_recorded_ = false;
    // Keeps a scan from reading "mods.json" or a configuration file while the saver writes it (the
    // reader would find a half-copied file and fall back to the older backup). Taken with no other
    // registry lock held.
    std::mutex config_files_mutex_;
    SaverTiming saver_timing_;
    std::unique_ptr<ModConfigQueue> mod_configuration_thread_queue_;
    std::thread mod_configuration_thread_; // started last by the constructor, joined by the destructor
};

// Reads "mod_config/<mod_id>.json" (or its backup) into `config` when it names this mod and holds a
// "storage" object; returns Config::load_config's result.
bool parse_mod_config_storage(const std::string& mod_id, config::Config& config);
// Writes `config`'s file with "mod_id", "mod_version", "recomp_version" (the program's version) and
// a copy of `storage`; false when it could not be written.
bool save_mod_config_storage(const std::string& mod_id, const Version& mod_version, const config::Config* config,
                             const nlohmann::json& storage);

// "mods.json": the enabled mods, the latest game mode and the load order, as a JSON object with its
// members in key order and 4 spaces of indentation. Written through the temp-and-backup protocol;
// false, with the file and its backup untouched, when the temporary file could not be written in
// full or the commit failed.
bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                      const std::unordered_set<std::string>& enabled_mods, const std::vector<std::string>& mod_order);
// Reads the file, or its backup when the file cannot be read or parsed; false, touching no output,
// when neither can. An absent member leaves its output as it was; "enabled_mods" is added to the
// set only when it is an array of strings; "mod_order" that is an array with a non-string element
// empties the order, and any non-array leaves it; a non-string "latest_game_mode" empties it.
bool parse_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                       std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order);

} // namespace recomp::mods
