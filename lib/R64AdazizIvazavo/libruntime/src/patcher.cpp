#include "recomp/patcher.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

namespace recomp::patcher {

namespace {

constexpr uint8_t magic[4] = {'B', 'P', 'S', '1'};
constexpr size_t footer_size = 12;

// The largest image the cartridge bus can address; a patch may not produce, or ask us to reserve,
// more than this.
constexpr uint64_t max_target_size = 0x10000000;

class PatchReader {
public:
    explicit PatchReader(std::span<const uint8_t> patch) : patch_(patch) {}

    size_t position() const { return position_; }
    size_t remaining() const { return patch_.size() - position_; }
    void skip(size_t count) { position_ += count; }
    const uint8_t* here() const { return patch_.data() + position_; }

    // A variable-length number; empty when it runs past the end or does not fit 64 bits.
    std::optional<uint64_t> number() {
        uint64_t value = 0;
        uint64_t factor = 1;
        while (position_ < patch_.size()) {
            uint8_t byte = patch_[position_++];
            uint64_t part;
            if (__builtin_mul_overflow(uint64_t{byte & 0x7Fu}, factor, &part) ||
                __builtin_add_overflow(value, part, &value)) {
                return std::nullopt;
            }
            if (byte & 0x80) {
                return value;
            }
            if (__builtin_mul_overflow(factor, uint64_t{128}, &factor) ||
                __builtin_add_overflow(value, factor, &value)) {
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // A number whose lowest bit is the sign.
    std::optional<int64_t> signed_number() {
        std::optional<uint64_t> raw = number();
        if (!raw) {
            return std::nullopt;
        }
        auto magnitude = static_cast<int64_t>(*raw >> 1);
        return (*raw & 1) ? -magnitude : magnitude;
    }

private:
    std::span<const uint8_t> patch_;
    size_t position_ = 0;
};

// Moves an offset by a relative amount; empty when the result would be negative.
std::optional<uint64_t> moved(uint64_t offset, int64_t delta) {
    int64_t result;
    if (offset > static_cast<uint64_t>(INT64_MAX) || __builtin_add_overflow(static_cast<int64_t>(offset), delta, &result) ||
        result < 0) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(result);
}

} // namespace

PatchResult patch_rom(std::span<const uint8_t> rom, std::span<const uint8_t> patch, std::vector<uint8_t>& output) {
    if (patch.size() < sizeof(magic) || std::memcmp(patch.data(), magic, sizeof(magic)) != 0) {
        return PatchResult::invalid_patch;
    }
    PatchReader reader(patch);
    reader.skip(sizeof(magic));

    std::optional<uint64_t> source_size = reader.number();
    std::optional<uint64_t> target_size = reader.number();
    std::optional<uint64_t> metadata_size = reader.number();
    if (!source_size || !target_size || !metadata_size) {
        return PatchResult::invalid_patch;
    }
    if (*metadata_size >= reader.remaining()) {
        return PatchResult::invalid_patch;
    }
    reader.skip(*metadata_size);
    if (*source_size != rom.size()) {
        return PatchResult::wrong_source;
    }
    if (*target_size > max_target_size) {
        return PatchResult::invalid_patch;
    }

    std::vector<uint8_t> target;
    target.reserve(*target_size);
    uint64_t source_offset = 0;
    uint64_t target_offset = 0;

    while (reader.remaining() > footer_size) {
        std::optional<uint64_t> action = reader.number();
        if (!action) {
            return PatchResult::invalid_patch;
        }
        uint64_t command = *action & 3;
        uint64_t length = (*action >> 2) + 1;
        if (length > max_target_size - target.size()) {
            return PatchResult::invalid_patch;
        }

        switch (command) {
        case 0: // source read: the source bytes at the same position as the output
            if (length > rom.size() || target.size() > rom.size() - length) {
                return PatchResult::invalid_patch;
            }
            target.insert(target.end(), rom.begin() + static_cast<ptrdiff_t>(target.size()),
                          rom.begin() + static_cast<ptrdiff_t>(target.size() + length));
            break;
        case 1: // target read: literal bytes from the patch
            if (length > reader.remaining()) {
                return PatchResult::invalid_patch;
            }
            target.insert(target.end(), reader.here(), reader.here() + length);
            reader.skip(length);
            break;
        case 2: { // source copy
            std::optional<int64_t> delta = reader.signed_number();
            std::optional<uint64_t> offset = delta ? moved(source_offset, *delta) : std::nullopt;
            if (!offset || *offset > rom.size() || length > rom.size() - *offset) {
                return PatchResult::invalid_patch;
            }
            source_offset = *offset;
            target.insert(target.end(), rom.begin() + static_cast<ptrdiff_t>(source_offset),
                          rom.begin() + static_cast<ptrdiff_t>(source_offset + length));
            source_offset += length;
            break;
        }
        case 3: { // target copy: byte by byte, so it may repeat what it has just written
            std::optional<int64_t> delta = reader.signed_number();
            std::optional<uint64_t> offset = delta ? moved(target_offset, *delta) : std::nullopt;
            if (!offset || *offset >= target.size()) {
                return PatchResult::invalid_patch;
            }
            target_offset = *offset;
            for (uint64_t i = 0; i < length; i++) {
                uint8_t byte = target[target_offset++];
                target.push_back(byte);
            }
            break;
        }
        }
    }

    // Footer: source CRC, target CRC, patch CRC; they end exactly at the patch's last byte.
    if (reader.remaining() != footer_size) {
        return PatchResult::invalid_patch;
    }
    output = std::move(target);
    return PatchResult::success;
}

} // namespace recomp::patcher
