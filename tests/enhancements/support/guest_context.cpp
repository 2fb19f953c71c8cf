#include "guest_context.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <string>

namespace hook_harness {

namespace {

constexpr std::array<std::string_view, 32> register_names = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "s8", "ra",
};

int number_after(std::string_view name, char prefix) {
    if (name.size() < 2 || name[0] != prefix) {
        return -1;
    }
    int number = -1;
    auto [end, error] = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size() || number < 0 || number > 31) {
        return -1;
    }
    return number;
}

int register_index(std::string_view name) {
    for (size_t i = 0; i < register_names.size(); ++i) {
        if (register_names[i] == name) {
            return static_cast<int>(i);
        }
    }
    if (name == "fp") {
        return 30;
    }
    const int number = number_after(name, 'r');
    if (number < 0) {
        throw std::invalid_argument("no guest register named " + std::string(name));
    }
    return number;
}

} // namespace

GuestContext::GuestContext(bool fr) { set_float_mode(fr); }

GuestContext::GuestContext(const GuestContext& other) : ctx_(other.ctx_) { aim_odd_floats(); }

GuestContext& GuestContext::operator=(const GuestContext& other) {
    ctx_ = other.ctx_;
    aim_odd_floats();
    return *this;
}

void GuestContext::set_float_mode(bool fr) {
    ctx_.mips3_float_mode = fr ? 1 : 0;
    ctx_.status_reg = fr ? (ctx_.status_reg | RECOMP_STATUS_FR) : (ctx_.status_reg & ~RECOMP_STATUS_FR);
    aim_odd_floats();
}

// As the runtime does on a status write: f1's low word with FR set, f0's high word without.
void GuestContext::aim_odd_floats() { ctx_.f_odd = ctx_.mips3_float_mode ? &ctx_.f1.u32l : &ctx_.f0.u32h; }

GuestContext& GuestContext::set(std::string_view name, uint32_t value) {
    return set64(name, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value))));
}

GuestContext& GuestContext::set64(std::string_view name, uint64_t value) {
    if (name == "hi") {
        ctx_.hi = value;
    } else if (name == "lo") {
        ctx_.lo = value;
    } else {
        const int index = register_index(name);
        if (index != 0) {
            (&ctx_.r0)[index] = value;
        }
    }
    return *this;
}

uint64_t GuestContext::get(std::string_view name) const {
    if (name == "hi") {
        return ctx_.hi;
    }
    if (name == "lo") {
        return ctx_.lo;
    }
    return (&ctx_.r0)[register_index(name)];
}

uint32_t* GuestContext::float_word(std::string_view name) {
    const int number = number_after(name, 'f');
    if (number < 0) {
        throw std::invalid_argument("no float register named " + std::string(name));
    }
    // Generated code reaches an odd register at f_odd[(n - 1) * 2] and an even one at its low word.
    if (number % 2 != 0) {
        return &ctx_.f_odd[(number - 1) * 2];
    }
    return &(&ctx_.f0)[number].u32l;
}

GuestContext& GuestContext::set_float(std::string_view name, float value) {
    std::memcpy(float_word(name), &value, sizeof value);
    return *this;
}

float GuestContext::get_float(std::string_view name) const {
    float value;
    std::memcpy(&value, const_cast<GuestContext*>(this)->float_word(name), sizeof value);
    return value;
}

} // namespace hook_harness
