#include "recomp/mods.hpp"

#include "recomp/config_path.hpp"

#include "MipsXlat/live_generator.hpp"

#include "mod_context_access.hpp"

#include <cstdio>
#include <stdexcept>

namespace recomp::mods {

namespace detail {

std::mutex mod_context_mutex;

} // namespace detail

namespace {

using detail::mod_context_mutex;

ModSystem installed; // guarded by mod_context_mutex

// Runs one call under the lock. The result is returned by value and so copied before the lock is
// released, even when the registry answers with a reference.
template <typename Call>
auto with_context(Call&& call) {
    std::lock_guard lock(mod_context_mutex);
    return call(detail::context_locked());
}

void (*export_registrar(void (*ModSystem::*slot)()))() {
    std::lock_guard lock(mod_context_mutex);
    detail::context_locked();
    auto registrar = installed.*slot;
    if (registrar == nullptr) {
        throw std::logic_error("The mod system has no export registration");
    }
    return registrar;
}

} // namespace

namespace detail {

ModContext& context_locked() {
    if (!installed.context) {
        throw std::logic_error("No mod registry is installed");
    }
    return *installed.context;
}

} // namespace detail

void install_mod_system(ModSystem system) {
    if (!system.context) {
        throw std::invalid_argument("A mod system needs a registry");
    }
    std::lock_guard lock(mod_context_mutex);
    if (installed.context) {
        throw std::logic_error("A mod registry is already installed");
    }
    installed = std::move(system);
}

void uninstall_mod_system_for_testing() {
    ModSystem removed;
    {
        std::lock_guard lock(mod_context_mutex);
        removed = std::move(installed);
        installed = ModSystem{};
    }
    // The registry ends here, outside the lock, as its own calls might take it.
}

std::filesystem::path get_mods_directory() {
    return get_config_path() / "mods";
}

void initialize_mods() {
    MipsXlat::live_recompiler_init();
    std::filesystem::path config = get_config_path();
    std::filesystem::create_directories(config / "mods");
    std::filesystem::create_directories(config / "mod_config");
    // Start-up: no other user of the registry exists yet, but the lock costs nothing here.
    std::lock_guard lock(mod_context_mutex);
    ModContext& context = detail::context_locked();
    context.set_mods_config_path(config / "mods.json");
    context.set_mod_config_directory(config / "mod_config");
}

void scan_mods() {
    auto failures = with_context([](ModContext& context) { return context.scan_mod_folder(get_mods_directory()); });
    for (const auto& failure : failures) {
        std::printf("Error opening mod %s: %s (%s)\n", failure.mod_path.string().c_str(),
                    error_to_string(failure.error).c_str(), failure.error_param.c_str());
    }
    std::fflush(stdout);
    // A rescan may run while other threads use the facade, so mods.json is applied under the lock.
    with_context([](ModContext& context) { context.load_mods_config(); });
}

std::string deprecation_status_to_message(DeprecationStatus status) {
    switch (status) {
    case DeprecationStatus::Integrated:
        return "This mod has already been integrated into the game";
    case DeprecationStatus::VersionHasIssues:
        return "This version of the mod is known to cause issues. Please update it";
    case DeprecationStatus::ModHasIssues:
        return "This mod is known to cause issues. Please uninstall it";
    default:
        return "Reason is unknown";
    }
}

void register_embedded_mod(const std::string& filename, std::span<const uint8_t> bytes) {
    with_context([&](ModContext& context) { context.register_embedded_mod(filename, bytes); });
}

void register_deprecated_mod(const std::string& mod_id, DeprecationStatus status, const Version& version) {
    with_context([&](ModContext& context) { context.register_deprecated_mod(mod_id, status, version); });
}

void close_mods() {
    with_context([](ModContext& context) { context.close_mods(); });
}

ModContentTypeId register_mod_content_type(const ModContentType& type) {
    return with_context([&](ModContext& context) { return context.register_content_type(type); });
}

bool register_mod_container_type(const std::string& extension, const std::vector<ModContentTypeId>& types,
                                 bool requires_manifest) {
    return with_context([&](ModContext& context) {
        return context.register_container_type(extension, types, requires_manifest);
    });
}

std::string get_mod_display_name(size_t index) {
    return with_context([&](ModContext& context) { return context.get_mod_display_name(index); });
}

std::filesystem::path get_mod_path(size_t index) {
    return with_context([&](ModContext& context) { return context.get_mod_path(index); });
}

std::pair<std::string, std::string> get_mod_import_info(size_t index, size_t import_index) {
    return with_context([&](ModContext& context) { return context.get_mod_import_info(index, import_index); });
}

DependencyState is_dependency_met(size_t index, const std::string& dependency_id) {
    return with_context([&](ModContext& context) { return context.is_dependency_met(index, dependency_id); });
}

void enable_mod(const std::string& mod_id, bool enabled) {
    with_context([&](ModContext& context) { context.enable_mod(mod_id, enabled, true); });
}

bool is_mod_enabled(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.is_mod_enabled(mod_id); });
}

bool is_mod_auto_enabled(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.is_mod_auto_enabled(mod_id); });
}

bool is_mod_deprecated(const std::string& mod_id, const Version& version) {
    return with_context([&](ModContext& context) { return context.is_mod_deprecated(mod_id, version); });
}

DeprecationStatus get_mod_deprecation_status(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.get_mod_deprecation_status(mod_id); });
}

Version get_mod_deprecation_version(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.get_mod_deprecation_version(mod_id); });
}

config::ConfigSchema get_mod_config_schema(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return config::ConfigSchema(context.get_mod_config_schema(mod_id)); });
}

std::shared_ptr<config::Config> get_mod_config(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.get_mod_config(mod_id); });
}

std::vector<char> get_mod_thumbnail(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return std::vector<char>(context.get_mod_thumbnail(mod_id)); });
}

void set_mod_config_value(size_t index, const std::string& option_id, const config::ConfigValueVariant& value) {
    with_context([&](ModContext& context) { context.set_mod_config_value(index, option_id, value); });
}

void set_mod_config_value(const std::string& mod_id, const std::string& option_id,
                          const config::ConfigValueVariant& value) {
    with_context([&](ModContext& context) { context.set_mod_config_value(mod_id, option_id, value); });
}

config::ConfigValueVariant get_mod_config_value(size_t index, const std::string& option_id) {
    return with_context([&](ModContext& context) { return context.get_mod_config_value(index, option_id); });
}

config::ConfigValueVariant get_mod_config_value(const std::string& mod_id, const std::string& option_id) {
    return with_context([&](ModContext& context) { return context.get_mod_config_value(mod_id, option_id); });
}

std::string get_latest_game_mode_id() {
    return with_context([](ModContext& context) { return context.get_latest_game_mode_id(); });
}

void set_latest_game_mode_id(const std::string& game_mode_id) {
    with_context([&](ModContext& context) { context.set_latest_game_mode_id(game_mode_id); });
}

std::string get_mod_id_from_filename(const std::filesystem::path& filename) {
    return with_context([&](ModContext& context) { return context.get_mod_id_from_filename(filename); });
}

std::filesystem::path get_mod_filename(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.get_mod_filename(mod_id); });
}

size_t get_mod_order_index(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.get_mod_order_index(mod_id); });
}

size_t get_mod_order_index(size_t index) {
    return with_context([&](ModContext& context) { return context.get_mod_order_index(index); });
}

std::optional<ModDetails> get_details_for_mod(const std::string& mod_id) {
    return with_context([&](ModContext& context) { return context.get_details_for_mod(mod_id); });
}

std::vector<ModDetails> get_all_mod_details(const std::string& mod_game_id) {
    return with_context([&](ModContext& context) { return context.get_all_mod_details(mod_game_id); });
}

size_t game_mode_count(const std::string& mod_game_id, bool include_disabled) {
    return with_context([&](ModContext& context) { return context.game_mode_count(mod_game_id, include_disabled); });
}

Version get_mod_version(size_t index) {
    return with_context([&](ModContext& context) { return context.get_mod_version(index); });
}

std::string get_mod_id(size_t index) {
    return with_context([&](ModContext& context) { return context.get_mod_id(index); });
}

void set_mod_index(const std::string& mod_game_id, const std::string& mod_id, size_t new_index) {
    with_context([&](ModContext& context) { context.set_mod_index(mod_game_id, mod_id, new_index); });
}

// Called outside the lock: the registrars register exports by name and may use the facade.
void register_config_exports() {
    export_registrar(&ModSystem::register_config_exports)();
}

void register_hook_exports() {
    export_registrar(&ModSystem::register_hook_exports)();
}

} // namespace recomp::mods
