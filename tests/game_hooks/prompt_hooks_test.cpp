// The prompt hooks on guest memory reserved as the runtime reserves it: texts adapted to the
// current labels and published below the caller's stack frame, the robot mission prompt drawn
// through a recording font printer, and the save-prompt tile moved away.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "game_hooks/game_hooks.hpp"
#include "game_hooks/input_prompts.hpp"
#include "prompt_fixture.hpp"

namespace {

namespace prompts = dwg::input_prompts;
using gameinput::GameInput;
using prompt_test::chord;
using prompt_test::key;
using prompt_test::read_text;
using prompt_test::read_word;
using prompt_test::write_text;
using prompt_test::write_word;

constexpr uint32_t text_at = 0x80300000u;
constexpr uint32_t stack = 0x80200000u;

gpr sign_extended(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// Labels: Z "MOUSE 1", A "LEFT CTRL+SPACE", INTERACT "E", START unbound, CROUCH "LEFT CTRL".
class Prompts : public testing::Test {
protected:
    void SetUp() override {
        prompt_test::reset_prompt_bindings();
        prompt_test::bind_keyboard(GameInput::Z, prompt_test::mouse(1));
        prompt_test::bind_keyboard(GameInput::A, chord(key(SDL_SCANCODE_SPACE), {key(SDL_SCANCODE_LCTRL)}));
        prompt_test::bind_keyboard(GameInput::INTERACT, key(SDL_SCANCODE_E));
        prompt_test::bind_keyboard(GameInput::CROUCH, key(SDL_SCANCODE_LCTRL));
        prompts::refresh_bindings(false);
    }

    // The caller's argument area: five distinct words at sp.
    static void write_arguments(uint32_t sp) {
        for (uint32_t word = 0; word < 5; ++word) {
            write_word(sp + word * 4, 0xA0B0C000u + word);
        }
    }
};

TEST_F(Prompts, TextsAreAdaptedByWholeTextThenByTokens) {
    struct Row {
        const char* text;
        const char* adapted; // null: left alone
    };
    const Row rows[] = {
        {"Save Game", "MOUSE 1  Save Game"},
        {"Press the A button", "Press E"},
        {"PRESS START", "PRESS UNBOUND"},
        {"Push START button", "Press UNBOUND"},
        {"Z Button", "MOUSE 1"},
        {"Hold the Z Button to aim", "Hold the MOUSE 1 to aim"},
        {"Z button and A Button", "MOUSE 1 and LEFT CTRL+SPACE"},
        {"A buttonA Button", "LEFT CTRL+SPACELEFT CTRL+SPACE"},
        {"Press the A button twice", "Press the LEFT CTRL+SPACE twice"},
        {"Press START button now", "Press UNBOUND now"},
        {"Z Buttons", "MOUSE 1s"},
        {"Save Game!", nullptr},
        {"save game", nullptr},
        {"PRESS START ", nullptr},
        {"Z Butto", nullptr},
        {"z button", nullptr},
        {"START Button", nullptr},
        {"", nullptr},
        {"nothing to name here", nullptr},
    };
    for (const bool fifth : {false, true}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.text) + (fifth ? " (fifth argument)" : ""));
            write_text(text_at, row.text);
            write_arguments(stack);
            for (uint32_t address = stack - 0x100; address < stack; address += 4) {
                write_word(address, 0); // where earlier publications left their texts
            }
            recomp_context ctx{};
            ctx.r29 = sign_extended(stack);
            const uint32_t published = prompts::publish_adapted_prompt(prompt_test::guest_ram(), &ctx, text_at, fifth);
            if (row.adapted == nullptr) {
                EXPECT_EQ(published, 0u);
                EXPECT_EQ(ctx.r29, sign_extended(stack));
                continue;
            }
            const std::string adapted = row.adapted;
            const uint32_t new_sp = stack - ((static_cast<uint32_t>(adapted.size()) + 48) & ~15u);
            EXPECT_EQ(published, new_sp + 32);
            EXPECT_EQ(ctx.r29, sign_extended(new_sp));
            EXPECT_EQ(read_text(published), adapted);
            for (uint32_t word = 0; word < 4; ++word) {
                EXPECT_EQ(read_word(new_sp + word * 4), 0xA0B0C000u + word) << word;
            }
            EXPECT_EQ(read_word(new_sp + 16), fifth ? 0xA0B0C004u : 0u) << "the fifth argument";
            EXPECT_EQ(read_text(text_at), row.text) << "the game's own text stays";
        }
    }
}

TEST_F(Prompts, TextsOutsideTheWindowOrTooLongAreLeftAlone) {
    const std::string x1008(1008, 'x');
    struct Row {
        const char* label;
        uint32_t address;
        std::string text;
        bool adapted;
    };
    const Row rows[] = {
        {"below the window", 0x00300000u, "Z Button", false},
        {"just below the window", 0x7FFFFFF0u, "Z Button", false},
        {"at the window's end", 0xA0000000u, "Z Button", false},
        {"token ending at the last byte, NUL past it", 0xA0000000u - 8, "Z Button", false},
        {"token and NUL fit", 0xA0000000u - 9, "Z Button", true},
        {"whole text, NUL past the end", 0xA0000000u - 9, "Save Game", false},
        {"whole text and NUL fit", 0xA0000000u - 10, "Save Game", true},
        {"output of 1,023", text_at, x1008 + "A Button", true},
        {"output of 1,024", text_at, x1008 + "xA Button", false},
        {"1,023 source characters", text_at, std::string(1015, 'x') + "Z Button", true},
        {"1,024 source characters", text_at, std::string(1016, 'x') + "Z Button", false},
        {"token past 1,023 source characters", text_at, std::string(1023, 'x') + "Z Button", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.address >= 0x80000000u && row.address < 0xA0000000u) {
            // Only the text's own bytes: past the window the address wraps onto the start of guest RAM.
            uint8_t* rdram = prompt_test::guest_ram();
            for (std::size_t i = 0; i < row.text.size(); ++i) {
                MEM_B(i, row.address) = static_cast<int8_t>(row.text[i]);
            }
            if (row.address + row.text.size() < 0xA0000000u) {
                MEM_B(row.text.size(), row.address) = 0;
            }
        }
        recomp_context ctx{};
        ctx.r29 = sign_extended(stack);
        const uint32_t published = prompts::publish_adapted_prompt(prompt_test::guest_ram(), &ctx, row.address, false);
        EXPECT_EQ(published != 0, row.adapted);
        EXPECT_EQ(ctx.r29 != sign_extended(stack), row.adapted);
    }
}

TEST_F(Prompts, AStackThatCannotTakeTheTextIsRefused) {
    // "Hold MOUSE 1" is 12 characters: a 48-byte frame.
    write_text(text_at, "Hold Z Button");
    struct Row {
        uint32_t sp;
        bool fifth;
        bool accepted;
    };
    const Row rows[] = {
        {stack, false, true},
        {stack + 4, false, false},        // not 8-aligned
        {stack + 2, true, false},
        {0x80000030u, false, true},       // the new sp is the window's first byte
        {0x80000028u, false, false},      // the new sp falls below the window
        {0x00000010u, false, false},
        {0x807FFFF0u, false, true},       // the four argument words end at the end of RAM
        {0x807FFFF8u, false, false},
        {0x807FFFF0u, true, false},       // the fifth word would not
        {0x807FFFE8u, true, true},
        {0x80800000u, false, false},
        {0x90000000u, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.sp << (row.fifth ? " fifth" : ""));
        recomp_context ctx{};
        ctx.r29 = sign_extended(row.sp);
        ctx.r7 = sign_extended(text_at);
        if (row.accepted) {
            EXPECT_EQ(prompts::publish_adapted_prompt(prompt_test::guest_ram(), &ctx, text_at, row.fifth),
                      row.sp - 48 + 32);
            continue;
        }
        try {
            prompts::publish_adapted_prompt(prompt_test::guest_ram(), &ctx, text_at, row.fifth);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Invalid native stack for binding prompt");
        }
        EXPECT_EQ(ctx.r29, sign_extended(row.sp));
        EXPECT_EQ(ctx.r7, sign_extended(text_at));
    }
    // The drawing hook lets the refusal through.
    recomp_context ctx{};
    ctx.r29 = sign_extended(stack + 4);
    ctx.r7 = text_at;
    EXPECT_THROW(dwg_adapt_native_prompt_text(prompt_test::guest_ram(), &ctx), std::runtime_error);
}

TEST_F(Prompts, TheTextHooksReplaceTheirArgumentRegisterOnlyWhenAdapted) {
    const uint32_t plain = text_at + 0x100;
    write_text(text_at, "Z Button");
    write_text(plain, "Nothing here");
    write_arguments(stack);

    recomp_context measure{};
    measure.r29 = sign_extended(stack);
    measure.r4 = sign_extended(text_at);
    measure.r7 = 0x1234;
    dwg_adapt_native_prompt_width_text(prompt_test::guest_ram(), &measure);
    const uint32_t new_sp = stack - 48;
    EXPECT_EQ(measure.r4, static_cast<gpr>(new_sp + 32)) << "zero-extended";
    EXPECT_EQ(measure.r29, sign_extended(new_sp));
    EXPECT_EQ(measure.r7, 0x1234u);
    EXPECT_EQ(read_text(new_sp + 32), "MOUSE 1");

    write_word(stack + 16, 0xFEEDu);
    recomp_context draw{};
    draw.r29 = sign_extended(stack);
    draw.r4 = 0x5678;
    draw.r7 = sign_extended(text_at);
    dwg_adapt_native_prompt_text(prompt_test::guest_ram(), &draw);
    EXPECT_EQ(draw.r7, static_cast<gpr>(new_sp + 32));
    EXPECT_EQ(draw.r4, 0x5678u);
    EXPECT_EQ(read_word(new_sp + 16), 0xFEEDu) << "the fifth argument goes along";

    for (const bool width : {false, true}) {
        SCOPED_TRACE(width);
        recomp_context untouched{};
        untouched.r29 = sign_extended(stack);
        untouched.r4 = sign_extended(plain);
        untouched.r7 = sign_extended(plain);
        const recomp_context before = untouched;
        (width ? dwg_adapt_native_prompt_width_text : dwg_adapt_native_prompt_text)(prompt_test::guest_ram(), &untouched);
        EXPECT_EQ(untouched.r4, before.r4);
        EXPECT_EQ(untouched.r7, before.r7);
        EXPECT_EQ(untouched.r29, before.r29);
    }
    dwg_adapt_native_prompt_width_text(prompt_test::guest_ram(), nullptr);
    dwg_adapt_native_prompt_text(prompt_test::guest_ram(), nullptr);
}

// What the font printer was called with, and the guest memory it could read then.
struct PrinterCall {
    recomp_context ctx;
    std::string text;
    uint32_t fifth_argument;
};
std::vector<PrinterCall> printed;

void recording_printer(uint8_t* rdram, recomp_context* ctx) {
    const auto sp = static_cast<uint32_t>(ctx->r29);
    printed.push_back({*ctx, read_text(static_cast<uint32_t>(ctx->r7)), static_cast<uint32_t>(MEM_W(16, sp))});
}

class RobotPrompt : public Prompts {
protected:
    static constexpr uint32_t row = 0x80400000u;

    void SetUp() override {
        Prompts::SetUp();
        printed.clear();
        prompts::set_font_printer(recording_printer);
    }
    void TearDown() override { prompts::set_font_printer(nullptr); }

    static recomp_context caller(uint32_t row_address, uint32_t sp) {
        recomp_context ctx{};
        ctx.r17 = sign_extended(row_address);
        ctx.r19 = 0x42;
        ctx.r21 = sign_extended(0x80123456u);
        ctx.r29 = sign_extended(sp);
        ctx.r16 = 0x1616;
        ctx.r31 = sign_extended(0x80012340u);
        return ctx;
    }
    // The caller's frame: a pattern from sp upwards that the hook must not touch.
    static void fill_frame(uint32_t sp) {
        for (uint32_t word = 0; word < 32; ++word) {
            write_word(sp + word * 4, 0xC0DE0000u + word);
        }
    }
    static void expect_frame_intact(uint32_t sp) {
        for (uint32_t word = 0; word < 32; ++word) {
            EXPECT_EQ(read_word(sp + word * 4), 0xC0DE0000u + word) << "word " << word << " of the caller's frame";
        }
    }
};

TEST_F(RobotPrompt, EachMissionActionDrawsItsLabel) {
    const char* const labels[] = {"E", "LEFT CTRL", "E", "LEFT CTRL", "MOUSE 1", "E", "LEFT CTRL", "E"};
    for (uint16_t action = 0; action < 8; ++action) {
        SCOPED_TRACE(action);
        prompt_test::write_halfword(row, static_cast<uint16_t>(497 + action));
        fill_frame(stack);
        recomp_context ctx = caller(row, stack);
        const recomp_context before = ctx;
        printed.clear();
        dwg_draw_robot_binding(prompt_test::guest_ram(), &ctx);
        ASSERT_EQ(printed.size(), 1u);
        const PrinterCall& call = printed[0];
        EXPECT_EQ(call.text, labels[action]);
        EXPECT_EQ(call.ctx.r4, before.r21);
        EXPECT_EQ(call.ctx.r5, 200u);
        EXPECT_EQ(call.ctx.r6, before.r19);
        EXPECT_EQ(call.ctx.r7, sign_extended(stack - 64));
        EXPECT_EQ(call.ctx.r29, sign_extended(stack - 96));
        EXPECT_EQ(call.fifth_argument, 9u);
        EXPECT_EQ(read_word(stack - 80), 9u);
        EXPECT_EQ(call.ctx.r16, before.r16) << "the rest of the register set is the caller's";
        EXPECT_EQ(call.ctx.r31, before.r31);
        EXPECT_EQ(ctx.r29, before.r29) << "the caller's registers stay";
        EXPECT_EQ(ctx.r4, before.r4);
        expect_frame_intact(stack);
    }
}

TEST_F(RobotPrompt, ALabelThatWouldReachTheCallersFrameIsCut) {
    // 18 + 16 + 15 + 12 characters and three "+": 64, one more than fits below sp.
    const auto long_chord = chord(key(SDL_SCANCODE_CURRENCYUNIT), {key(SDL_SCANCODE_THOUSANDSSEPARATOR),
                                                                    key(SDL_SCANCODE_DECIMALSEPARATOR),
                                                                    key(SDL_SCANCODE_CURRENCYSUBUNIT)});
    const std::string name = prompts::ascii_binding_name(long_chord);
    ASSERT_EQ(name.size(), 64u);
    prompt_test::bind_keyboard(GameInput::INTERACT, long_chord);
    prompts::refresh_bindings(false);
    prompt_test::write_halfword(row, 497);
    fill_frame(stack);
    recomp_context ctx = caller(row, stack);
    dwg_draw_robot_binding(prompt_test::guest_ram(), &ctx);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, name.substr(0, 63));
    expect_frame_intact(stack);
}

TEST_F(RobotPrompt, BadRowsActionsAndStacksAreRefused) {
    prompt_test::write_halfword(row, 497);
    prompt_test::write_halfword(0x9FFFFFFEu, 504);
    prompt_test::write_halfword(row + 2, 505);
    prompt_test::write_halfword(row + 4, 496);
    struct Row {
        const char* label;
        uint32_t row;
        uint32_t sp;
        const char* error; // null: drawn
    };
    const Row rows[] = {
        {"last row in the window", 0x9FFFFFFEu, stack, nullptr},
        {"action 505", row + 2, stack, "Unknown robot mission prompt action"},
        {"action 496", row + 4, stack, "Unknown robot mission prompt action"},
        {"odd row", row + 1, stack, "Invalid robot mission prompt row"},
        {"row below the window", 0x7FFFFFFEu, stack, "Invalid robot mission prompt row"},
        {"row past the window", 0xA0000000u, stack, "Invalid robot mission prompt row"},
        {"lowest stack", row, 0x80000060u, nullptr},
        {"stack too low", row, 0x80000058u, "Invalid native stack for robot mission prompt"},
        {"highest stack", row, 0x807FFFF8u, nullptr},
        {"stack past RAM", row, 0x80800000u, "Invalid native stack for robot mission prompt"},
        {"stack not 8-aligned", row, stack + 4, "Invalid native stack for robot mission prompt"},
        {"no stack", row, 0, "Invalid native stack for robot mission prompt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.label);
        printed.clear();
        recomp_context ctx = caller(r.row, r.sp);
        if (r.error == nullptr) {
            dwg_draw_robot_binding(prompt_test::guest_ram(), &ctx);
            EXPECT_EQ(printed.size(), 1u);
            continue;
        }
        try {
            dwg_draw_robot_binding(prompt_test::guest_ram(), &ctx);
            ADD_FAILURE() << "drawn";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), r.error);
        }
        EXPECT_TRUE(printed.empty());
    }

    prompts::set_font_printer(nullptr);
    recomp_context ctx = caller(row, stack);
    try {
        dwg_draw_robot_binding(prompt_test::guest_ram(), &ctx);
        ADD_FAILURE() << "drawn";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Robot mission prompt has no font printer");
    }
    dwg_draw_robot_binding(prompt_test::guest_ram(), nullptr);
}

TEST(SavePromptIcon, MovesTheTileOutOfView) {
    recomp_context ctx{};
    ctx.r6 = 0x30;
    ctx.r5 = 0x50;
    dwg_hide_legacy_save_prompt_icon(prompt_test::guest_ram(), &ctx);
    EXPECT_EQ(ctx.r6, 0x00000000FFFFFC00ull);
    EXPECT_EQ(ctx.r5, 0x50u);
    dwg_hide_legacy_save_prompt_icon(prompt_test::guest_ram(), nullptr);
}

} // namespace
