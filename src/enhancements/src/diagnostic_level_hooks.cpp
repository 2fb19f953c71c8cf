#include "enhancements/diagnostic_level_hooks.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "game_hooks/fatal_exit.hpp"
#include "guest_memory/guest_memory.hpp"

namespace dwg::enhancements {

namespace {

namespace level_words = diagnostic_level_words;

constexpr uint8_t stable_frontend_mode = 16;
constexpr size_t max_value_length = 32;
constexpr uint32_t stack_room = 128;
constexpr uint32_t last_stack_offset = 0x7FFF80u;

struct LevelRequest {
    uint32_t level = 0;
    uint32_t character = 0;
    uint32_t arrival = 0;
    uint32_t mode = 0;
    uint32_t group = 0;
};

// Level, character, arrival, mode and the optional group, each field's largest value in order.
constexpr std::array<uint32_t, 5> field_limits = {411, 2, 31, 31, 254};

std::optional<uint32_t> parse_field(std::string_view field) {
    if (field.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) {
            return std::nullopt;
        }
    }
    return static_cast<uint32_t>(value);
}

std::optional<LevelRequest> parse_request(std::string_view text) {
    if (text.empty() || text.size() > max_value_length) {
        return std::nullopt;
    }
    std::array<uint32_t, 5> values{};
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string_view field = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        if (count == values.size()) {
            return std::nullopt;
        }
        const std::optional<uint32_t> value = parse_field(field);
        if (!value || *value > field_limits[count]) {
            return std::nullopt;
        }
        values[count++] = *value;
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1; // a trailing comma leaves an empty field, refused above
    }
    if (count < 4) {
        return std::nullopt;
    }
    return LevelRequest{values[0], values[1], values[2], values[3], values[4]};
}

// The variable, read once per process; none when unset.
const std::optional<std::string>& diagnostic_level_value() {
    static const std::optional<std::string> value = []() -> std::optional<std::string> {
        const char* text = std::getenv("DWG_DIAGNOSTIC_LEVEL");
        if (text == nullptr) {
            return std::nullopt;
        }
        return std::string(text);
    }();
    return value;
}

// Process-wide; only the game's main thread runs the hook.
uint32_t stable_updates = 0;
bool consumed = false;

bool stable_gameplay(const uint8_t* rdram) {
    return guest::read_u8(rdram, level_words::frontend_mode) == stable_frontend_mode &&
           guest::read_u8(rdram, level_words::level_loading) == 0 && guest::read_u32(rdram, level_words::gameplay_mode) == 0;
}

bool usable_stack(uint32_t sp) {
    const uint32_t low = sp - stack_room;
    return sp >= stack_room && guest::direct_mapped(low) && guest::offset_of(low) <= last_stack_offset;
}

gpr sign_extended(uint32_t value) { return static_cast<gpr>(static_cast<int32_t>(value)); }

} // namespace

} // namespace dwg::enhancements

extern "C" int dwg_prepare_diagnostic_level_transition(uint8_t* rdram, recomp_context* ctx) {
    using namespace dwg::enhancements;
    const std::optional<std::string>& value = diagnostic_level_value();
    if (!value || consumed) {
        return 0;
    }
    const std::optional<LevelRequest> request = parse_request(*value);
    if (!request) {
        dwg::game_hooks::fatal_exit("DWG_DIAGNOSTIC_LEVEL requires level(0..411),character(0..2),arrival(0..31),"
                                    "mode(0..31)[,group(0..254)]\n");
    }
    if (rdram == nullptr || ctx == nullptr || !stable_gameplay(rdram)) {
        stable_updates = 0;
        return 0;
    }
    if (++stable_updates < diagnostic_level_stable_passes) {
        return 0;
    }
    const uint32_t count = guest::read_u32(rdram, level_words::level_count);
    const auto sp = static_cast<uint32_t>(ctx->r29);
    if (count != diagnostic_level_table_count || request->level >= count || !usable_stack(sp)) {
        dwg::game_hooks::fatal_exit("DWG_DIAGNOSTIC_LEVEL invalid native level table or stack (count=%d stack=%08X)\n",
                                    static_cast<int32_t>(count), sp);
    }
    consumed = true;
    ctx->r4 = sign_extended(request->level);
    ctx->r5 = sign_extended(request->character);
    ctx->r6 = sign_extended(request->arrival);
    ctx->r7 = sign_extended(request->mode);
    ctx->r8 = sign_extended(request->group);
    std::fprintf(stderr, "DWG_A7_NATIVE_LEVEL_REQUEST source=%d level=%d character=%d arrival=%d mode=%d group=%d\n",
                 static_cast<int16_t>(guest::read_u16(rdram, level_words::current_level)), static_cast<int>(request->level),
                 static_cast<int>(request->character), static_cast<int>(request->arrival),
                 static_cast<int>(request->mode), static_cast<int>(request->group));
    std::fflush(stderr);
    return 1;
}
