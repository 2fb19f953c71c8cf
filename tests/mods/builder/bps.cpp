#include "bps.hpp"

#include <stdexcept>
#include <zlib.h>

namespace dwg::test_mods::bps {
namespace {

void put_number(std::vector<uint8_t>& out, uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        value--;
    }
}

void put_signed(std::vector<uint8_t>& out, int64_t delta) {
    put_number(out, (static_cast<uint64_t>(delta < 0 ? -delta : delta) << 1) | (delta < 0 ? 1 : 0));
}

void put_u32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; i++) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t crc_of(std::span<const uint8_t> bytes) {
    return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

} // namespace

std::vector<uint8_t> encode(std::span<const uint8_t> source, std::span<const Action> actions) {
    std::vector<uint8_t> target;
    std::vector<uint8_t> body;
    int64_t source_relative = 0;
    int64_t target_relative = 0;
    for (const Action& action : actions) {
        if (action.length == 0) throw std::invalid_argument("a BPS action needs a length");
        put_number(body, (uint64_t{action.length - 1} << 2) | action.kind);
        switch (action.kind) {
        case Action::SourceRead:
            if (target.size() + action.length > source.size())
                throw std::invalid_argument("source read past the end of the source");
            target.insert(target.end(), source.begin() + target.size(), source.begin() + target.size() + action.length);
            break;
        case Action::TargetRead:
            if (action.bytes.size() != action.length) throw std::invalid_argument("target read needs its bytes");
            body.insert(body.end(), action.bytes.begin(), action.bytes.end());
            target.insert(target.end(), action.bytes.begin(), action.bytes.end());
            break;
        case Action::SourceCopy:
            if (uint64_t{action.offset} + action.length > source.size())
                throw std::invalid_argument("source copy past the end of the source");
            put_signed(body, int64_t{action.offset} - source_relative);
            target.insert(target.end(), source.begin() + action.offset, source.begin() + action.offset + action.length);
            source_relative = int64_t{action.offset} + action.length;
            break;
        case Action::TargetCopy:
            if (action.offset >= target.size()) throw std::invalid_argument("target copy from bytes not yet written");
            put_signed(body, int64_t{action.offset} - target_relative);
            // Byte by byte: a copy may read what it writes (a run).
            for (uint32_t i = 0; i < action.length; i++) target.push_back(target[action.offset + i]);
            target_relative = int64_t{action.offset} + action.length;
            break;
        }
    }
    std::vector<uint8_t> patch = {'B', 'P', 'S', '1'};
    put_number(patch, source.size());
    put_number(patch, target.size());
    put_number(patch, 0); // no metadata
    patch.insert(patch.end(), body.begin(), body.end());
    put_u32(patch, crc_of(source));
    put_u32(patch, crc_of(target));
    put_u32(patch, crc_of(patch));
    return patch;
}

std::vector<Action> diff(std::span<const uint8_t> source, std::span<const uint8_t> target) {
    std::vector<Action> actions;
    for (size_t at = 0; at < target.size();) {
        const bool same = at < source.size() && source[at] == target[at];
        size_t end = at;
        while (end < target.size() && (end < source.size() && source[end] == target[end]) == same) end++;
        Action action;
        action.kind = same ? Action::SourceRead : Action::TargetRead;
        action.length = static_cast<uint32_t>(end - at);
        if (!same) action.bytes.assign(target.begin() + at, target.begin() + end);
        actions.push_back(std::move(action));
        at = end;
    }
    return actions;
}

} // namespace dwg::test_mods::bps
