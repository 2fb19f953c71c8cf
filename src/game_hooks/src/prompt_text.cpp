#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "game_hooks/game_hooks.hpp"
#include "game_hooks/input_prompts.hpp"

namespace dwg::input_prompts {

namespace {

// Texts are read within the directly mapped window that guest memory backs.
constexpr uint32_t text_first = 0x80000000u;
constexpr uint32_t text_end = 0xA0000000u;
// Published texts and the argument words they carry along stay in the console's 8 MiB.
constexpr uint32_t ram_end = 0x80800000u;
constexpr std::size_t max_text_length = 1023;
constexpr uint32_t text_offset = 32; // the new text's place above the new stack pointer

struct WholeText {
    std::string_view literal;
    const char* format;
    PromptBinding binding;
};
constexpr WholeText whole_texts[] = {
    {"Save Game", "%s  Save Game", PromptBinding::Z},
    {"Press the A button", "Press %s", PromptBinding::Interact},
    {"PRESS START", "PRESS %s", PromptBinding::Start},
    {"Push START button", "Press %s", PromptBinding::Start},
};

struct Token {
    std::string_view text;
    PromptBinding binding;
};
// Tried in this order at each position; the first complete match wins.
constexpr Token tokens[] = {
    {"Z Button", PromptBinding::Z},     {"Z button", PromptBinding::Z},    {"A Button", PromptBinding::A},
    {"A button", PromptBinding::A},     {"START button", PromptBinding::Start},
};

char guest_char(const uint8_t* rdram, uint32_t address) {
    return static_cast<char>(MEM_B(0, address));
}

// Whether the guest bytes at `address` spell `text`, each byte inside the text window.
bool guest_matches(const uint8_t* rdram, uint32_t address, std::string_view text) {
    if (text_end - address < text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (guest_char(rdram, address + static_cast<uint32_t>(i)) != text[i]) {
            return false;
        }
    }
    return true;
}

std::string label_text(PromptBinding binding) {
    return read_label(binding).data();
}

// A whole-text replacement, when the guest text is exactly one of the literals.
std::optional<std::string> replace_whole_text(const uint8_t* rdram, uint32_t text) {
    for (const WholeText& whole : whole_texts) {
        // The literal and its NUL must lie below the window's end.
        if (text_end - text < whole.literal.size() + 1 || !guest_matches(rdram, text, whole.literal) ||
            guest_char(rdram, text + static_cast<uint32_t>(whole.literal.size())) != '\0') {
            continue;
        }
        char formatted[max_text_length + 2];
        const int length =
            std::snprintf(formatted, sizeof(formatted), whole.format, label_text(whole.binding).c_str());
        if (length < 0 || static_cast<std::size_t>(length) > max_text_length) {
            return std::nullopt;
        }
        return std::string(formatted, static_cast<std::size_t>(length));
    }
    return std::nullopt;
}

// The guest text with every token replaced by its label; nothing when no token occurred or the
// text runs too long or out of the window.
std::optional<std::string> replace_tokens(const uint8_t* rdram, uint32_t text) {
    std::string out;
    std::size_t consumed = 0;
    bool replaced = false;
    uint32_t at = text;
    for (;;) {
        if (at >= text_end) {
            return std::nullopt;
        }
        const char c = guest_char(rdram, at);
        if (c == '\0') {
            break;
        }
        const Token* match = nullptr;
        for (const Token& token : tokens) {
            if (guest_matches(rdram, at, token.text)) {
                match = &token;
                break;
            }
        }
        if (match != nullptr) {
            out += label_text(match->binding);
            at += static_cast<uint32_t>(match->text.size());
            consumed += match->text.size();
            replaced = true;
        } else {
            out += c;
            ++at;
            ++consumed;
        }
        if (out.size() > max_text_length || consumed > max_text_length) {
            return std::nullopt;
        }
    }
    if (!replaced) {
        return std::nullopt;
    }
    return out;
}

} // namespace

uint32_t publish_adapted_prompt(uint8_t* rdram, recomp_context* ctx, uint32_t text, bool fifth_argument) {
    if (text < text_first || text >= text_end) {
        return 0;
    }
    std::optional<std::string> adapted = replace_whole_text(rdram, text);
    if (!adapted) {
        adapted = replace_tokens(rdram, text);
    }
    if (!adapted) {
        return 0;
    }

    const auto sp = static_cast<uint32_t>(ctx->r29);
    const uint32_t frame = static_cast<uint32_t>(adapted->size() + 48) & ~15u;
    const uint32_t argument_words = fifth_argument ? 5 : 4;
    const uint32_t highest_sp = ram_end - argument_words * 4; // the argument words stay in RAM
    if (sp % 8 != 0 || sp < text_first + frame || sp > highest_sp) {
        throw std::runtime_error("Invalid native stack for binding prompt");
    }
    const uint32_t new_sp = sp - frame;
    // The caller's argument area (and the fifth, stack-passed argument) moves along with the stack.
    for (uint32_t word = 0; word < argument_words; ++word) {
        MEM_W(word * 4, new_sp) = MEM_W(word * 4, sp);
    }
    const uint32_t published = new_sp + text_offset;
    for (std::size_t i = 0; i <= adapted->size(); ++i) {
        MEM_B(i, published) = static_cast<int8_t>(i < adapted->size() ? (*adapted)[i] : '\0');
    }
    ctx->r29 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(new_sp)));
    return published;
}

} // namespace dwg::input_prompts

extern "C" void dwg_adapt_native_prompt_width_text(uint8_t* rdram, recomp_context* ctx) {
    if (ctx == nullptr) {
        return;
    }
    const uint32_t adapted =
        dwg::input_prompts::publish_adapted_prompt(rdram, ctx, static_cast<uint32_t>(ctx->r4), false);
    if (adapted != 0) {
        ctx->r4 = adapted;
    }
}

extern "C" void dwg_adapt_native_prompt_text(uint8_t* rdram, recomp_context* ctx) {
    if (ctx == nullptr) {
        return;
    }
    const uint32_t adapted =
        dwg::input_prompts::publish_adapted_prompt(rdram, ctx, static_cast<uint32_t>(ctx->r7), true);
    if (adapted != 0) {
        ctx->r7 = adapted;
    }
}
