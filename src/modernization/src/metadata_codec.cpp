// The six schemas of "modernization.sav": the reader upgrades every one of them, the writer writes
// schema 6. Parts a schema does not carry keep the value of the empty metadata.

#include "modernization/metadata_file.hpp"

#include <cstring>
#include <zlib.h>

namespace dwg::modernization {

namespace {

constexpr char file_magic[8] = {'D', 'I', 'D', 'O', 'Z', 'A', '\0', '\0'};

// What a schema's slot record carries, in file order.
struct FileSchema {
    bool old_block;    // 64 bytes read over and discarded (schema 1)
    bool legacy_ids;   // 64 + 64 u16 legacy sequence ids (schema 2)
    bool keys;         // 64 + 64 u64 sequence keys (schemas 3..6)
    bool shortcuts;    // 12 shortcut bytes (schemas 4..6)
    bool throwables;   // 3 quick-throw bytes (schemas 5..6)
    bool high_rescues; // rescue words 64..2047 (schema 6)
};

constexpr std::array<FileSchema, 6> file_schemas{{
    {true, false, false, false, false, false},
    {false, true, false, false, false, false},
    {false, false, true, false, false, false},
    {false, false, true, true, false, false},
    {false, false, true, true, true, false},
    {false, false, true, true, true, true},
}};

constexpr size_t record_size(const FileSchema& schema) {
    size_t size = legacy_rescue_word_count * 2 + 1;
    if (schema.old_block) size += 64;
    if (schema.legacy_ids) size += 2 * sequence_key_count * 2;
    if (schema.keys) size += 2 * sequence_key_count * 8;
    if (schema.shortcuts) size += shortcut_character_count * shortcuts_per_character;
    if (schema.throwables) size += shortcut_character_count;
    if (schema.high_rescues) size += (rescue_word_count - legacy_rescue_word_count) * 2;
    return size;
}

constexpr bool sizes_agree() {
    for (size_t i = 0; i < file_schemas.size(); ++i) {
        if (metadata_header_size + save_slot_count * record_size(file_schemas[i]) != metadata_file_sizes[i]) return false;
    }
    return true;
}
static_assert(sizes_agree(), "the schema table and the file sizes disagree");

uint32_t payload_crc(std::span<const uint8_t> payload) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes a uInt length; payloads are far below 4 GiB.
    crc = crc32(crc, payload.data(), static_cast<uInt>(payload.size()));
    return static_cast<uint32_t>(crc);
}

// Writes little-endian values into an image sized beforehand.
class ImageWriter {
public:
    explicit ImageWriter(uint8_t* out) : out_(out) {}
    void u8(uint8_t value) { *out_++ = value; }
    void u16(uint16_t value) { little(value, 2); }
    void u32(uint32_t value) { little(value, 4); }
    void u64(uint64_t value) { little(value, 8); }
    void bytes(const void* data, size_t size) {
        std::memcpy(out_, data, size);
        out_ += size;
    }

private:
    void little(uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) *out_++ = static_cast<uint8_t>(value >> (8 * i));
    }
    uint8_t* out_;
};

class ImageReader {
public:
    explicit ImageReader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    uint16_t u16() { return static_cast<uint16_t>(little(2)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    void skip(size_t bytes) { at_ += bytes; }
    bool at_end() const { return at_ == in_.size(); }

private:
    // Sizes are checked against the schema before any record is read, so reads stay in bounds.
    uint64_t little(int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= uint64_t(in_[at_ + i]) << (8 * i);
        at_ += bytes;
        return value;
    }
    std::span<const uint8_t> in_;
    size_t at_ = 0;
};

bool read_keys(ImageReader& in, std::array<uint64_t, sequence_key_count>& keys) {
    for (uint64_t& key : keys) {
        key = in.u64();
        if (!valid_sequence_key(key)) return false;
    }
    return true;
}

// A legacy id n other than 0 becomes the legacy key; 0 stays empty.
void read_legacy_ids(ImageReader& in, std::array<uint64_t, sequence_key_count>& keys) {
    for (uint64_t& key : keys) {
        const uint16_t id = in.u16();
        key = id == 0 ? 0 : (legacy_sequence_key_bit | id);
    }
}

bool read_record(ImageReader& in, const FileSchema& schema, SlotMetadata& slot) {
    for (int i = 0; i < legacy_rescue_word_count; ++i) slot.rescue_words[i] = in.u16();
    if (schema.old_block) in.skip(64);
    if (schema.legacy_ids) {
        read_legacy_ids(in, slot.landing_keys);
        read_legacy_ids(in, slot.travel_keys);
    }
    if (schema.keys && !(read_keys(in, slot.landing_keys) && read_keys(in, slot.travel_keys))) return false;
    const uint8_t gate = in.u8();
    if (gate > 1) return false;
    slot.final_gate_unlocked = gate == 1;
    if (schema.shortcuts) {
        for (auto& character : slot.weapon_shortcuts) {
            for (uint8_t& entry : character) {
                entry = in.u8();
                if (!valid_weapon_shortcut(entry)) return false;
            }
        }
    }
    if (schema.throwables) {
        for (uint8_t& weapon : slot.quick_throwables) {
            weapon = in.u8();
            if (!valid_quick_throwable(weapon)) return false;
        }
    }
    if (schema.high_rescues) {
        for (int i = legacy_rescue_word_count; i < rescue_word_count; ++i) slot.rescue_words[i] = in.u16();
    }
    return true;
}

void write_record(ImageWriter& out, const SlotMetadata& slot) {
    for (int i = 0; i < legacy_rescue_word_count; ++i) out.u16(slot.rescue_words[i]);
    for (uint64_t key : slot.landing_keys) out.u64(key);
    for (uint64_t key : slot.travel_keys) out.u64(key);
    out.u8(slot.final_gate_unlocked ? 1 : 0);
    for (const auto& character : slot.weapon_shortcuts) {
        for (uint8_t entry : character) out.u8(entry);
    }
    for (uint8_t weapon : slot.quick_throwables) out.u8(weapon);
    for (int i = legacy_rescue_word_count; i < rescue_word_count; ++i) out.u16(slot.rescue_words[i]);
}

} // namespace

std::vector<uint8_t> encode_metadata(const SlotImages& slots) {
    const size_t file_size = metadata_file_sizes[current_metadata_schema - 1];
    std::vector<uint8_t> image(file_size);
    ImageWriter out(image.data());
    out.bytes(file_magic, sizeof file_magic);
    out.u32(current_metadata_schema);
    out.u32(static_cast<uint32_t>(file_size - metadata_header_size));
    out.u32(0); // the CRC, filled in below
    for (const SlotMetadata& slot : slots) write_record(out, slot);
    const uint32_t crc = payload_crc(std::span(image).subspan(metadata_header_size));
    for (int i = 0; i < 4; ++i) image[16 + i] = static_cast<uint8_t>(crc >> (8 * i));
    return image;
}

std::optional<SlotImages> decode_metadata(std::span<const uint8_t> image) {
    bool known_size = false;
    for (size_t size : metadata_file_sizes) known_size = known_size || image.size() == size;
    if (!known_size || std::memcmp(image.data(), file_magic, sizeof file_magic) != 0) return std::nullopt;

    ImageReader header(image.subspan(sizeof file_magic, metadata_header_size - sizeof file_magic));
    const uint32_t schema_number = header.u32();
    const uint32_t length = header.u32();
    const uint32_t stored_crc = header.u32();
    if (schema_number < 1 || schema_number > file_schemas.size()) return std::nullopt;
    const FileSchema& schema = file_schemas[schema_number - 1];
    if (length != save_slot_count * record_size(schema) || image.size() != size_t(length) + metadata_header_size) {
        return std::nullopt;
    }
    const std::span<const uint8_t> payload = image.subspan(metadata_header_size);
    if (payload_crc(payload) != stored_crc) return std::nullopt;

    SlotImages slots{};
    ImageReader in(payload);
    for (SlotMetadata& slot : slots) {
        if (!read_record(in, schema, slot)) return std::nullopt;
    }
    if (!in.at_end()) return std::nullopt;
    return slots;
}

bool deserialize_metadata(std::span<const uint8_t> image) {
    std::optional<SlotImages> slots = decode_metadata(image);
    if (!slots) return false;
    save_metadata.slots = *slots;
    return true;
}

} // namespace dwg::modernization
