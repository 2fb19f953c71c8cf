#include "gameinput/controls_file.hpp"

#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "gameinput/profiles.hpp"
#include "profile_store.hpp"
#include "recomp/backup_files.hpp"

namespace gameinput {

using nlohmann::json;

namespace {

constexpr int controls_file_version = 4;

// The whole store as the controls document, taken under the store's lock so that it is one moment's
// state even while the guest thread reads and the UI edits.
json controls_document() {
    detail::ProfileStore& store = detail::profile_store();
    std::shared_lock lock(store.mutex);
    json document{{"version", controls_file_version}, {"profiles", json::array()}, {"controllers", json::array()}};
    for (const detail::InputProfile& profile : store.profiles) {
        json mappings = json::object();
        for (size_t input = 0; input < game_input_count; ++input) {
            mappings[get_game_input_enum_name(static_cast<GameInput>(input))] = profile.mappings[input];
        }
        document["profiles"].push_back(json{{"key", profile.key},
                                            {"name", profile.name},
                                            {"device", profile.device},
                                            {"custom", profile.custom},
                                            {"mappings", std::move(mappings)}});
    }
    for (const detail::RememberedController& controller : store.controllers) {
        document["controllers"].push_back(
            json{{"guid", controller.guid}, {"profile", detail::profile_at(store, controller.profile).key}});
    }
    if (store.binding_schema) {
        document["binding_schema"] = *store.binding_schema;
    }
    return document;
}

bool parse_stream(std::istream& stream, json& document) {
    try {
        stream >> document; // stops after the value; trailing text is not looked at
        return true;
    } catch (const json::exception&) { // a syntax error, or a number beyond a double (out_of_range)
        return false;
    }
}

// A member read with its type checked by the JSON library; absent gives the fallback.
template <class T>
T member_or(const json& object, const char* name, T fallback) {
    const auto found = object.find(name);
    return found == object.end() ? fallback : found->template get<T>();
}

std::optional<int32_t> schema_of(const json& root) {
    const auto found = root.find("binding_schema");
    if (found == root.end()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<uint64_t>();
        return value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                   ? std::optional<int32_t>(static_cast<int32_t>(value))
                   : std::nullopt;
    }
    if (found->is_number_integer()) {
        const auto value = found->get<int64_t>();
        return value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()
                   ? std::optional<int32_t>(static_cast<int32_t>(value))
                   : std::nullopt;
    }
    return std::nullopt;
}

bool supported_version(const json& version) {
    if (version.is_number_unsigned()) {
        const auto value = version.get<uint64_t>();
        return value >= 1 && value <= controls_file_version;
    }
    if (version.is_number_integer()) {
        const auto value = version.get<int64_t>();
        return value >= 1 && value <= controls_file_version;
    }
    return false;
}

void give_single_player_defaults() {
    assign_all_mappings(profiles::get_sp_keyboard_profile_index(), InputDevice::Keyboard);
    assign_all_mappings(profiles::get_sp_controller_profile_index(), InputDevice::Controller);
}

// The first fault found in the file. Loading goes on past a bad profile or controller, so one wrong
// value costs only its own entry and every other player's bindings still load; the fault is thrown
// once the rest is in.
class LoadFaults {
public:
    // Runs one entry's load, noting what it throws. `where` names the entry for the JSON library's
    // errors; the binding rules' own errors already say what is wrong.
    template <class Load>
    void run(const std::string& where, Load&& load) {
        try {
            load();
        } catch (const std::invalid_argument& error) {
            note(error.what());
        } catch (const json::exception& error) {
            note("Invalid controls file, " + where + ": " + error.what());
        }
    }

    void note(std::string message) {
        if (!first_) {
            first_ = std::move(message);
        }
    }

    void throw_first() const {
        if (first_) {
            throw std::invalid_argument(*first_);
        }
    }

private:
    std::optional<std::string> first_;
};

void load_profile(const json& element) {
    const auto key = member_or<std::string>(element, "key", {});
    const auto name = member_or<std::string>(element, "name", {});
    const auto device = element.contains("device") ? element.at("device").get<InputDevice>() : InputDevice::None;
    const bool custom = member_or<bool>(element, "custom", false);
    if (key.empty() || name.empty() || device == InputDevice::None) {
        return;
    }
    const int profile = profiles::add_input_profile(key, name, device, custom);
    if (!load_input_device_from_json(element, profile, device, "mappings")) {
        assign_all_mappings(profile, device);
    }
}

void load_profiles(const json& list, LoadFaults& faults) {
    for (size_t index = 0; index < list.size(); ++index) {
        const json& element = list[index];
        const std::string where = "profile " + std::to_string(index + 1);
        if (!element.is_object()) {
            faults.note("Invalid controls file, " + where + ": not an object");
            continue;
        }
        faults.run(where, [&] { load_profile(element); });
    }
}

void load_controllers(const json& list, LoadFaults& faults) {
    for (size_t index = 0; index < list.size(); ++index) {
        const json& element = list[index];
        if (!element.is_object()) {
            continue;
        }
        const auto guid = element.find("guid");
        const auto profile_key = element.find("profile");
        if (guid == element.end() || !guid->is_object() || profile_key == element.end() || !profile_key->is_string()) {
            continue;
        }
        const int profile = profiles::get_input_profile_by_key(profile_key->get<std::string>());
        if (profile < 0) {
            continue;
        }
        faults.run("controller " + std::to_string(index + 1),
                   [&] { profiles::add_controller(guid->get<ControllerGUID>(), profile); });
    }
}

} // namespace

bool save_json_with_backups(const std::filesystem::path& path, const json& document) {
    // Text the JSON library cannot write (invalid UTF-8) throws here, before any file is touched.
    const std::string text = document.dump(4);
    // Two saves at once would share "<path>.temp". Held only around the file steps, never while
    // anything else is locked.
    static std::mutex file_mutex;
    std::lock_guard file_lock(file_mutex);
    std::ofstream output = recomp::open_output_file_with_backup(path, std::ios_base::out);
    if (!output.good()) {
        output.close();
        return false;
    }
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    output.close();
    // A temporary file that was not written completely must never replace the current one.
    if (output.fail()) {
        return false;
    }
    // A current file that does not parse (a torn earlier write) must not replace a good backup.
    return recomp::finalize_output_file_with_backup(path, [](const std::filesystem::path& current) {
        std::ifstream stream(current);
        json ignored;
        return read_json(stream, ignored);
    });
}

bool read_json(std::ifstream& stream, json& document) {
    return stream.good() && parse_stream(stream, document);
}

bool read_json_with_backups(const std::filesystem::path& path, json& document) {
    std::ifstream stream(path);
    if (read_json(stream, document)) {
        return true;
    }
    std::ifstream backup = recomp::open_input_backup_file(path, std::ios_base::in);
    return read_json(backup, document);
}

bool load_input_device_from_json(const json& document, int profile, InputDevice device, const std::string& member) {
    if (!document.is_object() || !document.contains(member)) {
        return false;
    }
    const json& mappings = document.at(member);
    for (size_t value = 0; value < game_input_count; ++value) {
        const auto input = static_cast<GameInput>(value);
        const std::string& name = get_game_input_enum_name(input);
        const json* listed = nullptr;
        if (mappings.is_object()) {
            const auto found = mappings.find(name);
            if (found != mappings.end() && found->is_array()) {
                listed = &*found;
            }
        }
        if (listed != nullptr) {
            if (listed->size() > binding_slot_count) {
                throw std::invalid_argument("Too many alternatives for input " + name);
            }
            profiles::clear_input_binding(profile, input);
            for (size_t slot = 0; slot < listed->size(); ++slot) {
                profiles::set_input_binding(profile, input, slot, (*listed)[slot].get<InputField>());
            }
        } else {
            // Defaults fill the first slots; the others keep what they hold.
            const std::vector<InputField>& defaults = get_default_mapping_for_input(device, input);
            for (size_t slot = 0; slot < defaults.size() && slot < binding_slot_count; ++slot) {
                profiles::set_input_binding(profile, input, slot, defaults[slot]);
            }
        }
    }
    return true;
}

namespace profiles {

bool save_controls_config(const std::filesystem::path& path) {
    return save_json_with_backups(path, controls_document());
}

bool load_controls_config(const std::filesystem::path& path) {
    initialize_input_bindings();
    json root;
    if (!read_json_with_backups(path, root)) {
        give_single_player_defaults();
        return false;
    }
    if (root.is_object() && root.contains("version")) {
        if (!supported_version(root.at("version"))) {
            throw std::invalid_argument("Unsupported controls configuration version");
        }
        set_binding_schema(schema_of(root));
        const auto list = root.find("profiles");
        if (list == root.end() || !list->is_array()) {
            // Without profiles the single-player ones would hold nothing, not even the menu actions.
            give_single_player_defaults();
            return false;
        }
        LoadFaults faults;
        load_profiles(*list, faults);
        const auto controllers = root.find("controllers");
        const bool listed = controllers != root.end() && controllers->is_array();
        if (listed) {
            load_controllers(*controllers, faults);
        }
        faults.throw_first();
        return listed;
    }
    // The unversioned form holds only the two single-player profiles.
    if (root.is_object()) {
        set_binding_schema(schema_of(root));
    }
    LoadFaults faults;
    const struct {
        int profile;
        InputDevice device;
        const char* member;
    } single_player[] = {
        {get_sp_keyboard_profile_index(), InputDevice::Keyboard, "keyboard"},
        {get_sp_controller_profile_index(), InputDevice::Controller, "controller"},
    };
    for (const auto& entry : single_player) {
        faults.run(std::string("\"") + entry.member + "\"", [&] {
            if (!load_input_device_from_json(root, entry.profile, entry.device, entry.member)) {
                assign_all_mappings(entry.profile, entry.device);
            }
        });
    }
    faults.throw_first();
    return true;
}

std::optional<int32_t> get_binding_schema() {
    detail::ProfileStore& store = detail::profile_store();
    std::shared_lock lock(store.mutex);
    return store.binding_schema;
}

void set_binding_schema(std::optional<int32_t> schema) {
    detail::ProfileStore& store = detail::profile_store();
    std::unique_lock lock(store.mutex);
    store.binding_schema = schema;
}

} // namespace profiles

} // namespace gameinput
