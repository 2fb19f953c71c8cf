#pragma once

// An in-memory mod registry behind recomp::mods::ModContext, keeping the contract the runtime core
// relies on: a scan opens every mod file of a folder and reports those it cannot open, mods.json
// enables mods, loading writes the enabled mods of a game into guest memory from the load address
// and reports the bytes used, or reports every failure and loads nothing. Like the real registry
// it takes no lock: the facade serialises every call.
//
// A mod is a text file "<name>.mod" of key=value lines:
//   id, name, game (mod game id), version ("1.2.3"), bytes (guest bytes it occupies when loaded),
//   thumbnail (the thumbnail's bytes), option (id of an option of its configuration; a bool unless
//   option_type says enum2 (values 0 "Off", 1 "On"), enum3 (0 "Low", 1 "Mid", 2 "High"), number
//   (0 to 10, default 3) or string (default "text")), option2 (id of a bool option after it),
//   fail (a ModLoadError number that loading reports), detail (the detail text of that failure),
//   fail_id (the mod id that failure names, when not the mod's own),
//   gamemode (1: offers a game mode), auto_enabled (1: enabled only as a dependency of an enabled
//   mod), thumbnail_file (a file whose bytes are the thumbnail, relative to the mod's folder; for
//   image bytes that a line cannot hold), description, short (the short description), authors
//   (names separated by ","), requires (ids of the mods it depends on, separated by ","; an enabled
//   mod auto-enables those it requires), runtime_toggle (1: may be toggled while a game runs).

#include "recomp/mod_context.hpp"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

namespace mod_double {

struct Mod {
    std::filesystem::path path;
    std::string id;
    std::string name;
    std::string game;
    recomp::Version version;
    uint32_t bytes = 0;
    std::vector<char> thumbnail;
    recomp::config::ConfigSchema schema;
    std::shared_ptr<recomp::config::Config> config;
    uint32_t fail = 0;
    std::string detail;
    std::string fail_id; // reported in place of the mod's own id
    bool gamemode = false;
    bool auto_enabled = false;
    std::string description;
    std::string short_description;
    std::vector<std::string> authors;
    std::vector<std::string> requires_ids;
    bool runtime_toggle = false;
};

// Counters the tests read; written under the facade's lock, read after the fact.
struct Observed {
    std::atomic<int> config_exports{0};
    std::atomic<int> hook_exports{0};
    std::atomic<int> mods_json_saves{0};
    std::atomic<int> loads{0};
};

Observed& observed();

class Registry : public recomp::mods::ModContext {
public:
    void set_mods_config_path(const std::filesystem::path& path) override;
    void set_mod_config_directory(const std::filesystem::path& path) override;
    std::vector<recomp::mods::ModOpenErrorDetails> scan_mod_folder(const std::filesystem::path& mod_folder) override;
    void load_mods_config() override;
    void register_game(const std::string& mod_game_id) override;
    std::vector<recomp::mods::ModLoadErrorDetails> load_mods(const recomp::GameEntry& game_entry,
                                                             const std::string& game_mode_id, uint8_t* rdram,
                                                             int32_t load_address, uint32_t& ram_used) override;

    void register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes) override;
    void register_deprecated_mod(const std::string& mod_id, recomp::mods::DeprecationStatus status,
                                 const recomp::Version& version) override;
    void close_mods() override;
    recomp::mods::ModContentTypeId register_content_type(const recomp::mods::ModContentType& type) override;
    bool register_container_type(const std::string& extension,
                                 const std::vector<recomp::mods::ModContentTypeId>& types,
                                 bool requires_manifest) override;

    std::string get_mod_display_name(size_t index) const override;
    std::filesystem::path get_mod_path(size_t index) const override;
    std::string get_mod_id(size_t index) const override;
    recomp::Version get_mod_version(size_t index) const override;
    size_t get_mod_order_index(size_t index) const override;
    std::pair<std::string, std::string> get_mod_import_info(size_t index, size_t import_index) const override;
    recomp::mods::DependencyState is_dependency_met(size_t index, const std::string& dependency_id) const override;

    void enable_mod(const std::string& mod_id, bool enabled, bool trigger_save) override;
    bool is_mod_enabled(const std::string& mod_id) const override;
    bool is_mod_auto_enabled(const std::string& mod_id) const override;
    bool is_mod_deprecated(const std::string& mod_id, const recomp::Version& version) const override;
    recomp::mods::DeprecationStatus get_mod_deprecation_status(const std::string& mod_id) const override;
    recomp::Version get_mod_deprecation_version(const std::string& mod_id) const override;
    const recomp::config::ConfigSchema& get_mod_config_schema(const std::string& mod_id) const override;
    std::shared_ptr<recomp::config::Config> get_mod_config(const std::string& mod_id) const override;
    const std::vector<char>& get_mod_thumbnail(const std::string& mod_id) const override;
    void set_mod_config_value(size_t index, const std::string& option_id,
                              const recomp::config::ConfigValueVariant& value) override;
    void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                              const recomp::config::ConfigValueVariant& value) override;
    recomp::config::ConfigValueVariant get_mod_config_value(size_t index, const std::string& option_id) const override;
    recomp::config::ConfigValueVariant get_mod_config_value(const std::string& mod_id,
                                                            const std::string& option_id) const override;
    std::string get_mod_id_from_filename(const std::filesystem::path& filename) const override;
    std::filesystem::path get_mod_filename(const std::string& mod_id) const override;
    size_t get_mod_order_index(const std::string& mod_id) const override;
    std::optional<recomp::mods::ModDetails> get_details_for_mod(const std::string& mod_id) const override;

    std::string get_latest_game_mode_id() const override;
    void set_latest_game_mode_id(const std::string& game_mode_id) override;
    std::vector<recomp::mods::ModDetails> get_all_mod_details(const std::string& mod_game_id) const override;
    size_t game_mode_count(const std::string& mod_game_id, bool include_disabled) const override;
    void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t new_index) override;

    // Test access, under the facade's lock like every other call.
    std::filesystem::path mods_config_path() const { return mods_config_path_; }
    std::filesystem::path mod_config_directory() const { return mod_config_directory_; }
    bool has_game(const std::string& mod_game_id) const { return games_.contains(mod_game_id); }

private:
    const Mod* find(const std::string& mod_id) const;
    Mod* find(const std::string& mod_id);
    std::optional<recomp::mods::ModOpenErrorDetails> open(const std::filesystem::path& path);
    void save_mods_json();

    std::filesystem::path mods_config_path_;
    std::filesystem::path mod_config_directory_;
    std::set<std::string> games_;
    std::vector<Mod> opened_; // in load order
    std::set<std::string> enabled_;
    std::string latest_game_mode_;
    std::vector<recomp::mods::ModContentType> content_types_;
    std::map<std::string, std::pair<recomp::mods::DeprecationStatus, recomp::Version>> deprecated_;
    recomp::config::ConfigSchema empty_schema_;
    std::vector<char> empty_bytes_;
};

// Installs a fresh Registry with export registrars that count their calls; returns it.
Registry& install();

} // namespace mod_double
