#include "game_profile/microcode.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <string>

namespace dwg::profile {

namespace {

bool same_build(const RE64::MicrocodeRow& a, const RE64::MicrocodeRow& b) {
    return a.family == b.family && a.textSize == b.textSize && a.textHash == b.textHash &&
           a.dataSize == b.dataSize && a.dataHash == b.dataHash;
}

std::mutex registered_mutex;
std::vector<RE64::MicrocodeRow> registered; // guarded by registered_mutex

} // namespace

std::vector<RE64::MicrocodeRow> microcode_rows(const GameProfile& profile) {
    std::vector<RE64::MicrocodeRow> rows;
    for (const GraphicsMicrocode& build : profile.graphics_microcode) {
        const std::optional<uint32_t> family = RE64::gbiFamilyNamed(build.family);
        if (!family) {
            throw std::runtime_error("Profile " + std::string(profile.id) + " names graphics microcode family \"" +
                                     std::string(build.family) + "\", which has no command table");
        }
        rows.push_back({std::string(build.name), *family, build.text_size, build.text_xxh3, build.data_size,
                        build.data_xxh3});
    }
    return rows;
}

void register_graphics_microcode(const GameProfile& profile) {
    std::vector<RE64::MicrocodeRow> rows = microcode_rows(profile);
    std::lock_guard lock(registered_mutex);
    std::erase_if(rows, [](const RE64::MicrocodeRow& row) {
        return std::any_of(registered.begin(), registered.end(),
                           [&](const RE64::MicrocodeRow& known) { return same_build(known, row); });
    });
    if (rows.empty()) {
        return;
    }
    RE64::productionGBIDatabase() = RE64::withMicrocodeRows(RE64::productionGBIDatabase(), rows);
    registered.insert(registered.end(), rows.begin(), rows.end());
}

} // namespace dwg::profile
