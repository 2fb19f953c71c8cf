#pragma once
// State of the RSP vector unit as recompiled microcode keeps it. A register holds eight 16-bit
// elements; element 0 is bytes 0 and 1 of the register (high byte first), the order in which a
// 16-byte load fills it from data memory. Flag bit i belongs to element i.
#include <cstdint>

namespace rsp {

struct Vector {
    uint16_t e[8];
};

inline uint8_t get_byte(const Vector& v, int index) {
    const uint16_t element = v.e[(index >> 1) & 7];
    return static_cast<uint8_t>((index & 1) != 0 ? element : element >> 8);
}

inline void set_byte(Vector& v, int index, uint8_t value) {
    uint16_t& element = v.e[(index >> 1) & 7];
    element = (index & 1) != 0 ? static_cast<uint16_t>((element & 0xFF00) | value)
                               : static_cast<uint16_t>((element & 0x00FF) | (value << 8));
}

struct VectorUnit {
    Vector v[32]{};
    // The 48-bit accumulator of each element in three slices: bits 47..32, 31..16 and 15..0.
    Vector acc_high{};
    Vector acc_mid{};
    Vector acc_low{};
    uint16_t vco = 0; // bits 0-7: carry; bits 8-15: not equal
    uint16_t vcc = 0; // bits 0-7: compare; bits 8-15: clip compare
    uint8_t vce = 0;  // clip equal, set by VCH for the double-precision VCL that follows
    uint16_t div_in = 0;  // high half given by VRCPH/VRSQH for the next VRCPL/VRSQL
    uint16_t div_out = 0; // high half of the last reciprocal, read by VRCPH/VRSQH
    bool div_in_loaded = false;
};

// The element of `vt` that lane `lane` reads under element selector `e`: whole vector (0, 1),
// pairs (2, 3), quarters (4 to 7) or one element broadcast (8 to 15).
constexpr int select_lane(int e, int lane) {
    return e < 2 ? lane : e < 4 ? (lane & ~1) | (e & 1) : e < 8 ? (lane & ~3) | (e & 3) : e & 7;
}

} // namespace rsp
