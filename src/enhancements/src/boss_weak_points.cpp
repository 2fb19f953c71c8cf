// The weak-point brackets: one block at the display-list cursor. The block opens with a jump over its
// own data (two triangle records, a copy of the current projection matrix, eight 40-byte tracer
// segment payloads per box), then the commands: an extended scope that saves the draw state, a flat
// translucent colour, per box a tagged matrix load and eight segment draws, and the restores. The
// whole block is composed and checked off to the side, then copied in one piece, so a refusal leaves
// guest memory as it was.

#include "enhancements/boss_weak_point_hooks.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <stdexcept>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/display_list_cursor.hpp"
#include "enhancements/matrix_tag_hooks.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/boss_target.hpp"

namespace dwg::enhancements {

namespace weak_point_block {
namespace {

namespace guest = dwg::guest;
using namespace dwg::modernization::boss;

using Vec3 = std::array<float, 3>;

constexpr uint32_t triangles_at = 8;
constexpr uint32_t matrix_at = 40;
constexpr uint32_t payloads_at = 104;
constexpr uint32_t payload_bytes = 40;
constexpr uint32_t box_payload_bytes = 8 * payload_bytes;
constexpr uint32_t largest_block = 456 * max_weak_points + 280;
constexpr uint32_t max_buffer_length = 0x100000;

// Four corners with arms of 0.4 in the unit square.
constexpr float brackets[8][4] = {
    {-1.0f, -0.6f, -1.0f, -1.0f}, {-1.0f, -1.0f, -0.6f, -1.0f}, {0.6f, -1.0f, 1.0f, -1.0f}, {1.0f, -1.0f, 1.0f, -0.6f},
    {1.0f, 0.6f, 1.0f, 1.0f},     {1.0f, 1.0f, 0.6f, 1.0f},     {-0.6f, 1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f, 0.6f},
};

constexpr uint32_t jump_word = 0x06010000u;
constexpr uint32_t matrix_word = 0x01410000u;
constexpr uint32_t segment_vertex_word = 0x04208030u;
constexpr uint32_t segment_triangle_word = 0x05100020u;
constexpr uint32_t scope_open_operand = 0x50000064u;
constexpr uint32_t scope_close_operand = 0x60000000u;
constexpr uint32_t identity_base = 0xA0000000u;

// Pushes in order, pops in reverse: projection, geometry mode, other mode, combine, prim colour.
constexpr uint32_t pushes[5] = {0x6400001Du, 0x64000029u, 0x64000019u, 0x6400001Bu, 0x64000027u};
constexpr uint32_t pops[5] = {0x64000028u, 0x6400001Cu, 0x6400001Au, 0x6400002Au, 0x6400001Eu};
// A flat, translucent, unlit and unculled draw in the bracket colour.
constexpr uint32_t draw_state[8][2] = {
    {0xE7000000u, 0},           {0xBA000020u, 0x00000CF0u}, {0xB9000020u, 0x005049D8u}, {0xFCFFFFFFu, 0xFFFDF6FBu},
    {0xB6000000u, 0xFFFFFFFFu}, {0xB7000000u, 0x00000001u}, {0xBC000002u, 0},           {0xFA000000u, 0x99DDE8D8u},
};

[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// The block as guest words, composed before anything is written.
class Block {
public:
    explicit Block(uint32_t at) : at_(at) {}
    void word(uint32_t offset, uint32_t value) { words_[offset / 4] = value; }
    void command(uint32_t w0, uint32_t w1 = 0) {
        word(cursor_, w0);
        word(cursor_ + 4, w1);
        cursor_ += 8;
    }
    void seek(uint32_t offset) { cursor_ = offset; }
    uint32_t end() const { return cursor_; }
    uint32_t address(uint32_t offset) const { return at_ + offset; }
    void copy_to(uint8_t* rdram, uint32_t bytes) const {
        for (uint32_t offset = 0; offset < bytes; offset += 4) guest::write_u32(rdram, at_ + offset, words_[offset / 4]);
    }

private:
    uint32_t at_;
    uint32_t cursor_ = 0;
    std::array<uint32_t, largest_block / 4> words_{};
};

uint32_t bits(float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    return word;
}

// Columns 0..2 of the camera matrix's upper 3×3, normalised.
std::array<Vec3, 3> camera_basis(const uint8_t* rdram) {
    std::array<Vec3, 3> columns{};
    for (uint32_t row = 0; row < 3; ++row) {
        for (uint32_t column = 0; column < 3; ++column) {
            const float value = guest::read_f32(rdram, target_words::camera_matrix + 16 * row + 4 * column);
            if (!std::isfinite(value)) fail("Non-finite weak-point camera");
            columns[column][row] = value;
        }
    }
    for (Vec3& column : columns) {
        const float squared = column[0] * column[0] + column[1] * column[1] + column[2] * column[2];
        if (!std::isfinite(squared) || squared < 0.5f || squared > 2.0f) fail("Invalid weak-point camera basis");
        const float length = std::sqrt(squared);
        for (float& v : column) v /= length;
    }
    return columns;
}

// The cursor, when the block fits the command buffer being built.
uint32_t checked_cursor(const uint8_t* rdram, uint32_t bytes) {
    const uint32_t buffer = guest::read_u32(rdram, target_words::command_buffer);
    const uint32_t length = guest::read_u32(rdram, target_words::buffer_length);
    if (buffer > 1 || length < 1 || length > max_buffer_length) fail("Invalid weak-point command arena");
    const uint64_t start = guest::read_u32(rdram, target_words::buffer_starts + 4 * buffer);
    const uint64_t cursor = guest::read_u32(rdram, target_words::list_cursor);
    const uint64_t end = start + 8ull * length;
    const bool fits = start % 8 == 0 && start >= 0x80000000u && start <= 0x9FFFFFFFu && cursor % 8 == 0 &&
                      guest::offset_of(static_cast<uint32_t>(start)) + 8ull * length <= guest::rdram_size && cursor >= start &&
                      end >= cursor + bytes;
    // The shared cursor rule as well: a block never runs over the end of a display-list arena.
    if (!fits || !block_fits(rdram, static_cast<uint32_t>(cursor), bytes)) {
        fail("Boss weak-point effect exceeds native command arena");
    }
    return static_cast<uint32_t>(cursor);
}

void add_box(Block& block, const WeakPointBox& box, uint32_t w, const std::array<Vec3, 3>& c, uint64_t generation) {
    const uint32_t part = box.part;
    if (part % 4 != 0 || guest::offset_of(part) < 1 || guest::offset_of(part) > 0x7FFFFF) fail("F3DQRN tracer: invalid owner or segment");
    const uint32_t id = (part >> 2) & 0x7FFFFFFu;
    if (id == 0 && generation != 0) fail("F3DQRN tracer: invalid effect identity");

    Vec3 h{};
    Vec3 centre{};
    for (int a = 0; a < 3; ++a) {
        h[a] = (box.max[a] - box.min[a]) / 2.0f;
        centre[a] = (box.min[a] + box.max[a]) / 2.0f;
    }
    auto extent = [&](const Vec3& column) {
        return std::fabs(column[0]) * h[0] + std::fabs(column[1]) * h[1] + std::fabs(column[2]) * h[2];
    };
    const float ex = extent(c[0]);
    const float ey = extent(c[1]);
    const float ez = extent(c[2]);
    float width = 0.015f * std::min(ex, ey);
    if (!(width > 0.35f)) width = 0.35f;
    if (!std::isfinite(width)) fail("F3DQRN tracer: non-finite width");
    Vec3 p{};
    for (int a = 0; a < 3; ++a) p[a] = centre[a] + c[2][a] * (ez + width);

    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t payload = payloads_at + box_payload_bytes * w + payload_bytes * k;
        if (guest::offset_of(block.address(payload)) > 0x7FFFD8u) fail("F3DQRN tracer: invalid 40-byte vertex payload range");
        const float* s = brackets[k];
        Vec3 a{};
        Vec3 b{};
        for (int axis = 0; axis < 3; ++axis) {
            a[axis] = p[axis] + c[0][axis] * (ex * s[0]) + c[1][axis] * (ey * s[1]);
            b[axis] = p[axis] + c[0][axis] * (ex * s[2]) + c[1][axis] * (ey * s[3]);
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (!std::isfinite(a[axis]) || !std::isfinite(b[axis])) fail("F3DQRN tracer: non-finite world endpoint");
        }
        const uint32_t words[10] = {bits(a[0]), bits(a[1]), bits(a[2]), bits(b[0]), bits(b[1]), bits(b[2]), bits(width),
                                    identity_base | id | k << 21, static_cast<uint32_t>(generation >> 32),
                                    static_cast<uint32_t>(generation)};
        for (uint32_t i = 0; i < 10; ++i) block.word(payload + 4 * i, words[i]);
    }

    block.command(matrix_word | ((id & 0x30000u) << 4) | (id & 0xFFFFu), guest::offset_of(block.address(matrix_at)) | ((id >> 18) & 7u));
    for (uint32_t k = 0; k < 8; ++k) {
        block.command(segment_vertex_word, guest::offset_of(block.address(payloads_at + box_payload_bytes * w + payload_bytes * k)));
        block.command(segment_triangle_word, guest::offset_of(block.address(triangles_at)));
    }
}

} // namespace
} // namespace weak_point_block

// The hook, with C linkage, beside the code it uses.

extern "C" void dwg_draw_boss_weak_points(uint8_t* rdram, recomp_context* ctx, uint32_t object) {
    using namespace weak_point_block;
    (void)ctx;
    const WeakPoints points = weak_points(rdram, object);
    const uint32_t n = points.count;
    if (n == 0) return;
    const uint64_t generation = dwg_effect_generation(object);
    const uint32_t bank = guest::read_u8(rdram, target_words::projection_bank);
    if (bank > 15) fail("Invalid weak-point projection bank");
    const std::array<Vec3, 3> basis = camera_basis(rdram);
    const uint32_t bytes = weak_point_block_bytes(n);
    const uint32_t cursor = checked_cursor(rdram, bytes);

    Block block(cursor);
    const uint32_t commands_at = payloads_at + box_payload_bytes * n;
    block.command(jump_word, guest::offset_of(cursor + commands_at));
    block.word(triangles_at, 0x40000102u);
    block.word(triangles_at + 16, 0x40020103u);
    for (uint32_t i = 0; i < 16; ++i) {
        block.word(matrix_at + 4 * i, guest::read_u32(rdram, target_words::projections + 64 * bank + 4 * i));
    }

    block.seek(commands_at);
    block.command(hook_command_word, scope_open_operand);
    for (uint32_t push : pushes) block.command(push);
    for (const auto& command : draw_state) block.command(command[0], command[1]);
    for (uint32_t w = 0; w < n; ++w) add_box(block, points.boxes[w], w, basis, generation);
    block.command(0xE7000000u);
    block.command(0xBC00000Au);
    for (uint32_t pop : pops) block.command(pop);
    block.command(hook_command_word, scope_close_operand);
    if (block.end() != bytes) fail("Weak-point command sizing mismatch");

    block.copy_to(rdram, bytes);
    record_effect_matrix(rdram, cursor + matrix_at, object);
    guest::write_u32(rdram, target_words::list_cursor, cursor + bytes);
}

} // namespace dwg::enhancements
