#include "guest_call.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/message_box.hpp>

#include <dazaredovir/error_handling.hpp>

#include <bit>
#include <cstring>

namespace vorezadi::mod_api {

namespace {

// Guest addresses reach the 512 MiB window through their low 29 bits.
constexpr uint32_t guest_mask = 0x1FFFFFFFu;
constexpr uint32_t guest_window = guest_mask + 1;

gpr argument_register(const recomp_context* ctx, int n) {
    switch (n) {
    case 0: return ctx->r4;
    case 1: return ctx->r5;
    case 2: return ctx->r6;
    default: return ctx->r7;
    }
}

} // namespace

void fatal_misuse(const char* function, const char* file, const std::string& text, std::source_location where) {
    const std::string message = "Fatal error in mod - " + text;
    message_box(message.c_str());
    dazaredovir::error_handling::quick_exit(file, static_cast<int>(where.line()), function, 1);
}

uint32_t GuestCall::arg_u32(int n) const { return static_cast<uint32_t>(argument_register(ctx, n)); }

float GuestCall::arg_float(int n) const { return std::bit_cast<float>(arg_u32(n)); }

uint32_t GuestCall::read_word(uint32_t address) const {
    if ((address & 3u) != 0) {
        misuse("attempted to pass a misaligned word address");
    }
    uint32_t word;
    std::memcpy(&word, rdram + (address & guest_mask), sizeof word);
    return word;
}

uint32_t GuestCall::stack_u32(int n) const { return read_word(static_cast<uint32_t>(ctx->r29) + 4u * static_cast<uint32_t>(n)); }

float GuestCall::stack_float(int n) const { return std::bit_cast<float>(stack_u32(n)); }

std::string GuestCall::read_string(uint32_t address) const {
    std::string text;
    for (uint32_t offset = address & guest_mask;; ++offset) {
        if (offset == guest_window) {
            misuse("attempted to read a string that runs past the end of guest memory");
        }
        const char c = static_cast<char>(rdram[offset ^ 3u]);
        if (c == '\0') {
            return text;
        }
        text += c;
    }
}

std::string GuestCall::arg_string(int n) const { return read_string(arg_u32(n)); }

void GuestCall::return_float(float value) const { ctx->f0.u32l = std::bit_cast<uint32_t>(value); }

Style* GuestCall::resolve(uint32_t handle) const {
    if (handle == root_handle) {
        return get_current_context().get_root_element();
    }
    if (handle == no_handle) {
        return nullptr;
    }
    return &*ResourceId{handle};
}

Element* GuestCall::require_element(uint32_t handle, const char* misuse_text) const {
    Style* target = resolve(handle);
    if (target == nullptr || !target->is_element()) {
        misuse(misuse_text);
    }
    return static_cast<Element*>(target);
}

Element* GuestCall::resolve_parent(ContextId context, uint32_t handle) const {
    if (handle == no_handle) {
        return nullptr;
    }
    if (handle == root_handle) {
        return context.get_root_element();
    }
    Style* parent = &*ResourceId{handle};
    // A bare style has no markup element to append to.
    if (!parent->is_element()) {
        misuse("attempted to create an element under a non-element parent");
    }
    return static_cast<Element*>(parent);
}

} // namespace vorezadi::mod_api
