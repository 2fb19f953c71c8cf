// "mods.json": writing it through the temp-and-backup protocol and reading it with the backup as
// fallback.
#include "recomp/backup_files.hpp"
#include "recomp/mods/mod_registry.hpp"

#include <fstream>
#include <optional>
#include <system_error>

namespace recomp::mods {

using nlohmann::json;

namespace {

std::optional<json> read_document(std::istream& stream) {
    if (!stream.good()) {
        return std::nullopt;
    }
    try {
        return json::parse(stream);
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<json> read_mods_config_file(const std::filesystem::path& path) {
    std::ifstream stream{path, std::ios_base::in | std::ios_base::binary};
    return read_document(stream);
}

} // namespace

bool save_mods_config(const std::filesystem::path& path, const std::string& latest_game_mode,
                      const std::unordered_set<std::string>& enabled_mods, const std::vector<std::string>& mod_order) {
    json document = json::object();
    document["enabled_mods"] = json::array();
    for (const std::string& mod_id : enabled_mods) {
        document["enabled_mods"].push_back(mod_id);
    }
    document["latest_game_mode"] = latest_game_mode;
    document["mod_order"] = mod_order;

    // Text that is not UTF-8 (a game mode id can be anything) cannot be written; nothing is touched.
    std::string text;
    try {
        text = document.dump(4);
    } catch (const json::exception&) {
        return false;
    }

    std::ofstream output = open_output_file_with_backup(path, std::ios_base::out | std::ios_base::binary);
    if (!output.is_open() || !output.good()) {
        return false;
    }
    output.write(text.data(), static_cast<std::streamsize>(text.size()));
    output.close();
    if (output.fail()) {
        // A short temporary file (a full disk, a file size limit) must never replace "mods.json".
        std::filesystem::path temp_path = path;
        temp_path += ".temp";
        std::error_code ignored;
        std::filesystem::remove(temp_path, ignored);
        return false;
    }
    // A torn "mods.json" from an earlier crash is not worth keeping as the backup.
    return finalize_output_file_with_backup(
        path, [](const std::filesystem::path& current) { return read_mods_config_file(current).has_value(); });
}

bool parse_mods_config(const std::filesystem::path& path, std::string& latest_game_mode,
                       std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order) {
    std::optional<json> document = read_mods_config_file(path);
    if (!document) {
        std::ifstream backup = open_input_backup_file(path, std::ios_base::in | std::ios_base::binary);
        document = read_document(backup);
    }
    if (!document) {
        return false;
    }
    if (!document->is_object()) {
        return true;
    }

    if (auto found = document->find("enabled_mods"); found != document->end()) {
        std::vector<std::string> listed;
        if (get_to_vec(*found, listed)) {
            enabled_mods.insert(listed.begin(), listed.end());
        }
    }
    if (auto found = document->find("mod_order"); found != document->end()) {
        get_to_vec(*found, mod_order);
    }
    if (auto found = document->find("latest_game_mode"); found != document->end()) {
        latest_game_mode = found->is_string() ? found->get<std::string>() : std::string{};
    }
    return true;
}

} // namespace recomp::mods
