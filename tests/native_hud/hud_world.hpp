#pragma once

// The guest side of the native HUD's tests: guest memory with a display list, the game's font and
// texture state, a caller's stack, and fakes of the game's routines that record their arguments and
// append one marker command each at the display-list cursor, so a stream shows where each call fell.

#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "stream_checker.hpp"

#include "native_hud/game_routines.hpp"
#include "native_hud/hud_draw.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace hook_harness {
inline bool operator==(const StreamCommand& a, const StreamCommand& b) { return a.w0 == b.w0 && a.w1 == b.w1; }
} // namespace hook_harness

namespace hud_world {

using dwg::hud::GameRoutine;
using hook_harness::StreamCommand;

inline constexpr uint32_t list_start = 0x80300000u;
inline constexpr uint32_t caller_stack = 0x80200000u;
inline constexpr uint32_t item_types = 0x80250000u;
// The marker a fake appends: a load sync (harmless to the renderer) carrying the routine's number.
inline constexpr uint32_t marker_word = 0xE6000000u;

inline StreamCommand marker(GameRoutine routine) { return {marker_word, static_cast<uint32_t>(routine)}; }

class HudWorld : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        memory().store_word(dwg::hud::hud_words::cursor, list_start);
        memory().store_word(dwg::hud::hud_words::item_types_pointer, item_types);
        for (uint32_t i = 0; i < 40; ++i) memory().store_byte(dwg::hud::hud_words::font_state + i, 0x40 + i);
        memory().store_byte(dwg::hud::hud_words::font_byte, 0x5A);
        ctx.set("sp", caller_stack).set("ra", 0x80001234u);
        for (size_t i = 0; i < dwg::hud::game_routine_names.size(); ++i) {
            const auto routine = static_cast<GameRoutine>(i);
            auto fake = std::make_unique<hook_harness::FakeRoutine>();
            fake->runs([this, routine](uint8_t* rdram, recomp_context* call) { on_call(routine, rdram, call); });
            dwg::hud::set_game_routine(dwg::hud::game_routine_names[i], fake->function());
            fakes.push_back(std::move(fake));
        }
        dwg::hud::forget_counter_metrics();
    }
    void TearDown() override {
        for (std::string_view name : dwg::hud::game_routine_names) dwg::hud::set_game_routine(name, nullptr);
    }

    static hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
    hook_harness::FakeRoutine& fake(GameRoutine routine) { return *fakes[static_cast<size_t>(routine)]; }
    const std::vector<hook_harness::RoutineCall>& calls(GameRoutine routine) { return fake(routine).calls(); }

    // The commands written since the list's start.
    std::vector<StreamCommand> stream() {
        return hook_harness::read_stream(memory(), list_start, memory().load_word(dwg::hud::hud_words::cursor));
    }

    // The text at guest address `address`, as the game's font routines read it.
    std::string guest_text(uint32_t address) {
        std::string text;
        for (uint32_t i = 0; i < 64; ++i) {
            const char c = static_cast<char>(memory().rdram()[((address + i) & 0x1FFFFFFFu) ^ 3u]);
            if (c == '\0') break;
            text.push_back(c);
        }
        return text;
    }

    // A texture of w × h texels at `address`.
    void texture(uint32_t address, uint8_t w, uint8_t h) {
        memory().store_byte(address, w);
        memory().store_byte(address + 1, h);
    }
    // Front-end item `item` loaded with `object` and type `type`.
    void item(uint32_t item, uint32_t object, uint16_t type) {
        memory().store_byte(dwg::hud::hud_words::item_loaded + item, 1);
        memory().store_word(dwg::hud::hud_words::item_objects + 4 * item, object);
        memory().store_half(item_types + 2 * item, type);
    }

    hook_harness::GuestContext ctx;
    std::vector<GameRoutine> order;              // every call, in order
    std::vector<std::string> printed;            // the scratch text of each fontPrintXY
    std::map<std::string, int32_t> widths;       // fontStringWidth's answers by text
    std::vector<std::unique_ptr<hook_harness::FakeRoutine>> fakes;
    std::vector<StreamCommand> draw_obj_appends; // what frontDrawObj appends after its marker

private:
    void append(uint8_t* rdram, StreamCommand command) {
        (void)rdram;
        const uint32_t cursor = memory().load_word(dwg::hud::hud_words::cursor);
        memory().store_word(cursor, command.w0);
        memory().store_word(cursor + 4, command.w1);
        memory().store_word(dwg::hud::hud_words::cursor, cursor + 8);
    }
    void on_call(GameRoutine routine, uint8_t* rdram, recomp_context* call) {
        order.push_back(routine);
        append(rdram, marker(routine));
        if (routine == GameRoutine::font_print_xy) printed.push_back(guest_text(static_cast<uint32_t>(call->r7)));
        if (routine == GameRoutine::font_string_width) {
            const auto found = widths.find(guest_text(static_cast<uint32_t>(call->r4)));
            call->r2 = found == widths.end() ? 8 : found->second;
        }
        if (routine == GameRoutine::front_draw_obj) {
            for (const StreamCommand& command : draw_obj_appends) append(rdram, command);
        }
    }
};

} // namespace hud_world
