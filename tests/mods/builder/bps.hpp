#pragma once

// A small BPS patch encoder for tests: patches made of explicit actions, or a plain diff of two
// images of the same size.

#include <cstdint>
#include <span>
#include <vector>

namespace dwg::test_mods::bps {

struct Action {
    enum Kind : uint8_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };
    Kind kind = SourceRead;
    uint32_t length = 0;
    uint32_t offset = 0;        // SourceCopy: source offset; TargetCopy: target offset to copy from
    std::vector<uint8_t> bytes; // TargetRead: the bytes (length of them)
};

// The patch that turns `source` into what the actions write; the target CRC is computed over that
// output. Throws std::invalid_argument for an action that reads outside its input.
std::vector<uint8_t> encode(std::span<const uint8_t> source, std::span<const Action> actions);

// Source reads where the images agree and target reads where they differ (any sizes).
std::vector<Action> diff(std::span<const uint8_t> source, std::span<const uint8_t> target);

} // namespace dwg::test_mods::bps
