#include "recomp/rom.hpp"

#include "recomp/cartridge.hpp"
#include "recomp/game.hpp"
#include "registry.hpp"
#include "rom_files.hpp"
#include "rom_mapping.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <unordered_set>

namespace recomp {

namespace {

// Filled by check_all_stored_roms during start-up, before other readers exist.
std::unordered_set<std::u8string> valid_game_roms;

constexpr size_t min_rom_size = 64;
constexpr size_t internal_name_offset = 0x20;

constexpr std::array<uint8_t, 4> big_endian_mark{0x80, 0x37, 0x12, 0x40};
constexpr std::array<uint8_t, 4> little_endian_mark{0x40, 0x12, 0x37, 0x80};
constexpr std::array<uint8_t, 4> byte_swapped_mark{0x37, 0x80, 0x40, 0x12};

std::filesystem::path stored_rom_path(const GameEntry& entry) {
    return get_config_path() / entry.stored_filename();
}

bool starts_with(std::span<const uint8_t> image, const std::array<uint8_t, 4>& mark) {
    return image.size() >= mark.size() && std::equal(mark.begin(), mark.end(), image.begin());
}

// Maps the stored copy and deletes it when it is not the entry's image. A file that cannot be
// opened at all is left alone: it is absent, or not ours to judge. Mapped, not read: the check
// hashes the page cache's own pages, where a read would first write a fresh copy of the whole image.
// The file is only ever replaced by a rename, so the checked inode stays what the mapping shows.
filebytes::FileMapping map_checked_stored_rom(const GameEntry& entry) {
    std::filesystem::path path = stored_rom_path(entry);
    // The stored copy is the file as read, padded to whole words.
    uint64_t limit = entry.rom_size != 0 ? (entry.rom_size + 3) / 4 * 4 : max_rom_file_size;
    filebytes::FileMap map = filebytes::map_file_limited(path, limit);
    if (map.status == filebytes::FileMap::Status::unopenable) {
        return {};
    }
    if (map.status == filebytes::FileMap::Status::ok && check_hash(map.mapping.bytes(), entry.rom_digest)) {
        return std::move(map.mapping);
    }
    map.mapping = {};
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return {};
}

} // namespace

RomByteOrder check_rom_start(std::span<const uint8_t> image) {
    if (starts_with(image, big_endian_mark)) {
        return RomByteOrder::big_endian;
    }
    if (starts_with(image, little_endian_mark)) {
        return RomByteOrder::little_endian;
    }
    if (starts_with(image, byte_swapped_mark)) {
        return RomByteOrder::byte_swapped;
    }
    return RomByteOrder::not_a_rom;
}

void byteswap_data(std::span<uint8_t> bytes, int position) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        uint8_t group[4];
        std::memcpy(group, &bytes[i], 4);
        for (int k = 0; k < 4; k++) {
            bytes[i + static_cast<size_t>(position ^ k)] = group[k];
        }
    }
}

RomCheck select_rom(const std::filesystem::path& rom_path, const std::u8string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (entry == nullptr) {
        return RomCheck::unknown_game;
    }

    // The size is known before anything is read, so an oversized file is never loaded.
    uint64_t limit = entry->rom_size != 0 ? entry->rom_size : max_rom_file_size;
    FileRead read = read_file_limited(rom_path, limit);
    if (read.status == FileRead::Status::unopenable || read.size == 0) {
        return RomCheck::unreadable;
    }
    if ((entry->rom_size != 0 && read.size != entry->rom_size) || read.status == FileRead::Status::too_large) {
        return RomCheck::wrong_size;
    }
    if (read.status != FileRead::Status::ok) {
        return RomCheck::unreadable;
    }

    std::vector<uint8_t>& image = read.bytes;
    if (image.size() < min_rom_size) {
        return RomCheck::not_a_rom;
    }
    image.resize((image.size() + 3) / 4 * 4, 0);

    switch (check_rom_start(image)) {
    case RomByteOrder::big_endian:
        break;
    case RomByteOrder::little_endian:
    case RomByteOrder::byte_swapped:
        if (!entry->accept_other_byte_orders) {
            return RomCheck::byte_order_refused;
        }
        byteswap_data(image, check_rom_start(image) == RomByteOrder::little_endian ? 3 : 1);
        break;
    case RomByteOrder::not_a_rom:
        return RomCheck::not_a_rom;
    }

    if (check_hash(image, entry->rom_digest)) {
        // A copy whose folder sync failed is still complete and in place for this run.
        return replace_file(stored_rom_path(*entry), image) != filebytes::ReplaceResult::failed ? RomCheck::accepted
                                                                                               : RomCheck::store_failed;
    }

    const std::string& name = entry->internal_name;
    size_t compared = std::min(name.size(), image.size() - internal_name_offset);
    if (!name.empty() && (compared != name.size() ||
                          std::memcmp(&image[internal_name_offset], name.data(), compared) != 0)) {
        return RomCheck::other_game;
    }
    return RomCheck::other_revision;
}

bool is_rom_valid(const std::u8string& game_id) {
    return valid_game_roms.contains(game_id);
}

void check_all_stored_roms() {
    valid_game_roms.clear();
    for (const GameEntry* entry : registered_games()) {
        if (!map_checked_stored_rom(*entry).bytes().empty()) {
            valid_game_roms.insert(entry->game_id);
        }
    }
}

bool load_stored_rom(const std::u8string& game_id) {
    const GameEntry* entry = find_game_entry(game_id);
    if (entry == nullptr) {
        return false;
    }
    filebytes::FileMapping image = map_checked_stored_rom(*entry);
    if (image.bytes().empty()) {
        return false;
    }
    set_rom_mapping(std::move(image));
    return true;
}

} // namespace recomp
