#include "save_states/state_file.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include <zlib.h>

#include "state_sections/section_io.hpp"

namespace dwg::state {

namespace {

constexpr std::string_view magic = "DWGSTATE";
constexpr uint32_t file_version = 1;
constexpr uint32_t max_sections = 16;
// Magic, version, count, digest, id length.
constexpr size_t fixed_header_size = 8 + 4 + 4 + 8 + 4;
// Id, reserved word, offset, length, CRC-32.
constexpr size_t table_entry_size = 4 + 4 + 8 + 8 + 4;

uint32_t crc32_of(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32_z(crc32_z(0, nullptr, 0), bytes.data(), bytes.size()));
}

[[noreturn]] void refuse(const char* message) {
    throw std::runtime_error(message);
}

size_t header_size(size_t id_length, size_t count) {
    return fixed_header_size + id_length + table_entry_size * count + 4;
}

struct TableEntry {
    uint32_t id;
    uint32_t reserved;
    uint64_t offset;
    uint64_t length;
    uint32_t crc;
};

} // namespace

std::vector<uint8_t> encode_state_file(const GameIdentity& game, const Sections& sections) {
    if (game.game_id.empty() || game.game_id.size() > max_game_id_length) {
        throw std::invalid_argument("A save state's game id must be 1 to 64 bytes long");
    }
    const size_t header_end = header_size(game.game_id.size(), section_count);
    size_t total = header_end;
    for (const std::vector<uint8_t>& payload : sections.payloads) {
        total += payload.size();
    }

    Writer writer;
    writer.reserve(total);
    writer.bytes({reinterpret_cast<const uint8_t*>(magic.data()), magic.size()});
    writer.u32(file_version);
    writer.u32(section_count);
    writer.u64(game.rom_digest);
    writer.u32(static_cast<uint32_t>(game.game_id.size()));
    writer.bytes({reinterpret_cast<const uint8_t*>(game.game_id.data()), game.game_id.size()});
    uint64_t offset = header_end;
    for (uint32_t id = 1; id <= section_count; ++id) {
        const std::vector<uint8_t>& payload = sections.payloads[id - 1];
        writer.u32(id);
        writer.u32(0);
        writer.u64(offset);
        writer.u64(payload.size());
        writer.u32(crc32_of(payload));
        offset += payload.size();
    }
    writer.u32(crc32_of(writer.data()));
    for (const std::vector<uint8_t>& payload : sections.payloads) {
        writer.bytes(payload);
    }
    return writer.take();
}

Sections decode_state_file(std::span<const uint8_t> file, const GameIdentity& expected) {
    if (file.size() < magic.size() || std::memcmp(file.data(), magic.data(), magic.size()) != 0) {
        refuse(not_a_state_message);
    }
    Reader reader(file.subspan(magic.size()));
    auto word = [&reader] {
        if (reader.remaining() < 4) {
            refuse(truncated_message);
        }
        return reader.u32();
    };

    const uint32_t version = word();
    if (version != file_version) {
        throw std::runtime_error(unsupported_version_message + std::to_string(version));
    }
    const uint32_t count = word();
    if (count == 0 || count > max_sections) {
        refuse(invalid_table_message);
    }
    if (reader.remaining() < 12) {
        refuse(truncated_message);
    }
    const uint64_t rom_digest = reader.u64();
    const uint32_t id_length = reader.u32();
    if (id_length == 0 || id_length > max_game_id_length) {
        refuse(damaged_message);
    }
    const size_t header_end = header_size(id_length, count);
    if (file.size() < header_end) {
        refuse(truncated_message);
    }
    std::span<const uint8_t> id_bytes = reader.bytes(id_length);
    std::vector<TableEntry> table(count);
    for (TableEntry& entry : table) {
        entry.id = reader.u32();
        entry.reserved = reader.u32();
        entry.offset = reader.u64();
        entry.length = reader.u64();
        entry.crc = reader.u32();
    }
    if (reader.u32() != crc32_of(file.first(header_end - 4))) {
        refuse(damaged_message);
    }

    // The payloads follow the header back to back, in table order, and end with the file.
    std::array<bool, section_count> seen{};
    uint64_t next = header_end;
    for (const TableEntry& entry : table) {
        if (entry.id == 0 || entry.id > section_count || entry.reserved != 0 || seen[entry.id - 1] ||
            entry.offset != next) {
            refuse(invalid_table_message);
        }
        seen[entry.id - 1] = true;
        if (entry.length > file.size() - next) {
            refuse(truncated_message);
        }
        next += entry.length;
    }
    for (bool present : seen) {
        if (!present) {
            refuse(invalid_table_message);
        }
    }
    if (next != file.size()) {
        refuse(invalid_table_message);
    }
    for (const TableEntry& entry : table) {
        if (crc32_of(file.subspan(entry.offset, entry.length)) != entry.crc) {
            refuse(damaged_message);
        }
    }

    const GameIdentity found{rom_digest, std::u8string(reinterpret_cast<const char8_t*>(id_bytes.data()),
                                                       id_bytes.size())};
    if (found != expected) {
        refuse(other_game_message);
    }

    Sections sections;
    for (const TableEntry& entry : table) {
        std::span<const uint8_t> payload = file.subspan(entry.offset, entry.length);
        sections.payloads[entry.id - 1].assign(payload.begin(), payload.end());
    }
    return sections;
}

} // namespace dwg::state
