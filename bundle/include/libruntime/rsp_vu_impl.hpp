#pragma once
// Operations of the RSP vector unit for recompiled microcode. Every computational operation takes
// its element selector as a template argument, so the lane shuffle folds away; register numbers are
// plain arguments. Operands are read before the destination is written, so vd may name vs or vt.
#include "libruntime/rsp.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace rsp {

// ---- Lanes and accumulator ----------------------------------------------------------------------

template <int E>
inline Vector selected(const Vector& vt) {
    Vector out;
    for (int i = 0; i < 8; ++i) {
        out.e[i] = vt.e[select_lane(E, i)];
    }
    return out;
}

inline int64_t sign_extend_48(int64_t value) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) << 16) >> 16;
}

inline int64_t acc_read(const VectorUnit& vu, int i) {
    const uint64_t bits = (uint64_t{vu.acc_high.e[i]} << 32) | (uint64_t{vu.acc_mid.e[i]} << 16) | vu.acc_low.e[i];
    return sign_extend_48(static_cast<int64_t>(bits));
}

// Keeps the low 48 bits and returns them sign-extended, as the accumulator wraps.
inline int64_t acc_write(VectorUnit& vu, int i, int64_t value) {
    const auto bits = static_cast<uint64_t>(value);
    vu.acc_high.e[i] = static_cast<uint16_t>(bits >> 32);
    vu.acc_mid.e[i] = static_cast<uint16_t>(bits >> 16);
    vu.acc_low.e[i] = static_cast<uint16_t>(bits);
    return sign_extend_48(value);
}

inline int32_t s16(uint16_t value) { return static_cast<int16_t>(value); }

inline uint16_t clamp_s16(int64_t value) {
    return static_cast<uint16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// Bits 47..16 of the accumulator clamped to a signed 16-bit value.
inline uint16_t clamp_mid_signed(int64_t acc) { return clamp_s16(acc >> 16); }

// Bits 47..16 clamped to 0..0x7FFF, with any larger value giving 0xFFFF.
inline uint16_t clamp_mid_unsigned(int64_t acc) {
    const int64_t mid = acc >> 16;
    return mid < 0 ? 0 : mid > 32767 ? 0xFFFF : static_cast<uint16_t>(mid);
}

// The low slice when bits 47..16 fit a signed 16-bit value; otherwise 0 (below) or 0xFFFF (above).
inline uint16_t clamp_low(int64_t acc) {
    const int64_t mid = acc >> 16;
    return mid < -32768 ? 0 : mid > 32767 ? 0xFFFF : static_cast<uint16_t>(acc);
}

inline bool flag(uint32_t bits, int bit) { return ((bits >> bit) & 1) != 0; }

// ---- Multiply and multiply-accumulate -----------------------------------------------------------

template <int E, bool Accumulate, typename Product, typename Result>
inline void multiply(VectorUnit& vu, int vd, int vs, int vt, Product product, Result result) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    // Lane by lane in separate passes over local arrays, which the compiler can keep in vector registers.
    int64_t acc[8];
    for (int i = 0; i < 8; ++i) {
        acc[i] = product(s.e[i], t.e[i]);
    }
    if constexpr (Accumulate) {
        for (int i = 0; i < 8; ++i) {
            acc[i] += acc_read(vu, i);
        }
    }
    for (int i = 0; i < 8; ++i) {
        acc[i] = acc_write(vu, i, acc[i]);
    }
    for (int i = 0; i < 8; ++i) {
        vu.v[vd].e[i] = result(acc[i]);
    }
}

// Signed fractions: the product doubled; the non-accumulating forms round at bit 15.
inline int64_t fraction(uint16_t s, uint16_t t) { return int64_t{s16(s)} * s16(t) * 2; }
inline int64_t fraction_rounded(uint16_t s, uint16_t t) { return fraction(s, t) + 0x8000; }
// Double-precision partial products: low x low, high x low, low x high, high x high.
inline int64_t low_low(uint16_t s, uint16_t t) { return (int64_t{s} * t) >> 16; }
inline int64_t high_low(uint16_t s, uint16_t t) { return int64_t{s16(s)} * t; }
inline int64_t low_high(uint16_t s, uint16_t t) { return int64_t{s} * s16(t); }
inline int64_t high_high(uint16_t s, uint16_t t) { return int64_t{s16(s)} * s16(t) * 65536; }

template <int E> inline void vmulf(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, false>(vu, vd, vs, vt, fraction_rounded, clamp_mid_signed);
}
template <int E> inline void vmulu(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, false>(vu, vd, vs, vt, fraction_rounded, clamp_mid_unsigned);
}
template <int E> inline void vmudl(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, false>(vu, vd, vs, vt, low_low, clamp_low);
}
template <int E> inline void vmudm(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, false>(vu, vd, vs, vt, high_low, clamp_mid_signed);
}
template <int E> inline void vmudn(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, false>(vu, vd, vs, vt, low_high, clamp_low);
}
template <int E> inline void vmudh(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, false>(vu, vd, vs, vt, high_high, clamp_mid_signed);
}
template <int E> inline void vmacf(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, true>(vu, vd, vs, vt, fraction, clamp_mid_signed);
}
template <int E> inline void vmacu(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, true>(vu, vd, vs, vt, fraction, clamp_mid_unsigned);
}
template <int E> inline void vmadl(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, true>(vu, vd, vs, vt, low_low, clamp_low);
}
template <int E> inline void vmadm(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, true>(vu, vd, vs, vt, high_low, clamp_mid_signed);
}
template <int E> inline void vmadn(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, true>(vu, vd, vs, vt, low_high, clamp_low);
}
template <int E> inline void vmadh(VectorUnit& vu, int vd, int vs, int vt) {
    multiply<E, true>(vu, vd, vs, vt, high_high, clamp_mid_signed);
}

// ---- Add and subtract ---------------------------------------------------------------------------

// VADD and VSUB take the carry in and clear VCO; the accumulator's low slice keeps the unclamped sum.
template <int E> inline void vadd(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    for (int i = 0; i < 8; ++i) {
        const int32_t sum = s16(s.e[i]) + s16(t.e[i]) + (flag(vu.vco, i) ? 1 : 0);
        vu.acc_low.e[i] = static_cast<uint16_t>(sum);
        vu.v[vd].e[i] = clamp_s16(sum);
    }
    vu.vco = 0;
}

template <int E> inline void vsub(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    for (int i = 0; i < 8; ++i) {
        const int32_t difference = s16(s.e[i]) - s16(t.e[i]) - (flag(vu.vco, i) ? 1 : 0);
        vu.acc_low.e[i] = static_cast<uint16_t>(difference);
        vu.v[vd].e[i] = clamp_s16(difference);
    }
    vu.vco = 0;
}

// vt with the sign of vs (zero for zero); -0x8000 gives 0x7FFF in vd and 0x8000 in the accumulator.
template <int E> inline void vabs(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    for (int i = 0; i < 8; ++i) {
        const int32_t sign = s16(s.e[i]);
        const int32_t value = sign < 0 ? -s16(t.e[i]) : sign == 0 ? 0 : s16(t.e[i]);
        vu.acc_low.e[i] = static_cast<uint16_t>(value);
        vu.v[vd].e[i] = clamp_s16(value);
    }
}

// Unsigned add: the carry out goes to VCO's carry bits, not-equal bits cleared.
template <int E> inline void vaddc(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    uint16_t vco = 0;
    for (int i = 0; i < 8; ++i) {
        const uint32_t sum = uint32_t{s.e[i]} + t.e[i];
        vu.acc_low.e[i] = static_cast<uint16_t>(sum);
        vu.v[vd].e[i] = static_cast<uint16_t>(sum);
        vco |= static_cast<uint16_t>((sum >> 16) << i);
    }
    vu.vco = vco;
}

// Unsigned subtract: the borrow to VCO's carry bits, a non-zero difference to its not-equal bits.
template <int E> inline void vsubc(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    uint16_t vco = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t difference = int32_t{s.e[i]} - t.e[i];
        vu.acc_low.e[i] = static_cast<uint16_t>(difference);
        vu.v[vd].e[i] = static_cast<uint16_t>(difference);
        vco |= static_cast<uint16_t>((difference < 0 ? 1u : 0u) << i);
        vco |= static_cast<uint16_t>((difference != 0 ? 1u : 0u) << (8 + i));
    }
    vu.vco = vco;
}

// Reads one accumulator slice (element 8: high, 9: mid, 10: low); other selectors read zero.
template <int E> inline void vsar(VectorUnit& vu, int vd, int, int) {
    if constexpr (E == 8) {
        vu.v[vd] = vu.acc_high;
    } else if constexpr (E == 9) {
        vu.v[vd] = vu.acc_mid;
    } else if constexpr (E == 10) {
        vu.v[vd] = vu.acc_low;
    } else {
        vu.v[vd] = Vector{};
    }
}

// ---- Compares, merge and clips ------------------------------------------------------------------

// The compares set VCC's compare bits from `test`, clear its clip bits and VCO, and write the
// chosen operand to vd and the accumulator's low slice.
template <int E, typename Test>
inline void compare(VectorUnit& vu, int vd, int vs, int vt, Test test) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    uint16_t vcc = 0;
    for (int i = 0; i < 8; ++i) {
        const bool carry = flag(vu.vco, i);
        const bool not_equal = flag(vu.vco, 8 + i);
        const bool result = test(s16(s.e[i]), s16(t.e[i]), carry, not_equal);
        vcc |= static_cast<uint16_t>((result ? 1u : 0u) << i);
        const uint16_t chosen = result ? s.e[i] : t.e[i];
        vu.acc_low.e[i] = chosen;
        vu.v[vd].e[i] = chosen;
    }
    vu.vcc = vcc;
    vu.vco = 0;
}

// Equal values count as less (VLT) or not greater (VGE) when a VSUBC left carry and not-equal set.
template <int E> inline void vlt(VectorUnit& vu, int vd, int vs, int vt) {
    compare<E>(vu, vd, vs, vt, [](int32_t s, int32_t t, bool c, bool ne) { return s < t || (s == t && c && ne); });
}
template <int E> inline void veq(VectorUnit& vu, int vd, int vs, int vt) {
    compare<E>(vu, vd, vs, vt, [](int32_t s, int32_t t, bool, bool ne) { return s == t && !ne; });
}
template <int E> inline void vne(VectorUnit& vu, int vd, int vs, int vt) {
    compare<E>(vu, vd, vs, vt, [](int32_t s, int32_t t, bool, bool ne) { return s != t || ne; });
}
template <int E> inline void vge(VectorUnit& vu, int vd, int vs, int vt) {
    compare<E>(vu, vd, vs, vt, [](int32_t s, int32_t t, bool c, bool ne) { return s > t || (s == t && !(c && ne)); });
}

// Picks vs where VCC's compare bit is set, else vt. VCO is cleared as by the compares.
template <int E> inline void vmrg(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    for (int i = 0; i < 8; ++i) {
        const uint16_t chosen = flag(vu.vcc, i) ? s.e[i] : t.e[i];
        vu.acc_low.e[i] = chosen;
        vu.v[vd].e[i] = chosen;
    }
    vu.vco = 0;
}

// Clip test, high half (or single precision): for opposite signs whether vs <= -vt, else whether
// vs >= vt; the result is the clipped value. Sets all of VCC, VCO and VCE.
template <int E> inline void vch(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    uint16_t vcc = 0, vco = 0;
    uint8_t vce = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t sv = s16(s.e[i]), tv = s16(t.e[i]);
        const bool sign = (sv ^ tv) < 0;
        bool le, ge, ne, equal_minus_one = false;
        uint16_t result;
        if (sign) {
            const int32_t sum = sv + tv;
            ge = tv < 0;
            le = sum <= 0;
            equal_minus_one = sum == -1;
            ne = sum != 0 && !equal_minus_one;
            result = le ? static_cast<uint16_t>(-tv) : s.e[i];
        } else {
            const int32_t difference = sv - tv;
            le = tv < 0;
            ge = difference >= 0;
            ne = difference != 0;
            result = ge ? t.e[i] : s.e[i];
        }
        vcc |= static_cast<uint16_t>(((le ? 1u : 0u) << i) | ((ge ? 1u : 0u) << (8 + i)));
        vco |= static_cast<uint16_t>(((sign ? 1u : 0u) << i) | ((ne ? 1u : 0u) << (8 + i)));
        vce |= static_cast<uint8_t>((equal_minus_one ? 1u : 0u) << i);
        vu.acc_low.e[i] = result;
        vu.v[vd].e[i] = result;
    }
    vu.vcc = vcc;
    vu.vco = vco;
    vu.vce = vce;
}

// Clip test, low half, after VCH on the high halves: where the high halves decided (not-equal set)
// the earlier VCC bit stands; otherwise the unsigned low halves decide. Clears VCO and VCE.
template <int E> inline void vcl(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    uint16_t vcc = vu.vcc;
    for (int i = 0; i < 8; ++i) {
        const uint32_t sv = s.e[i], tv = t.e[i];
        const bool sign = flag(vu.vco, i), not_equal = flag(vu.vco, 8 + i);
        uint16_t result;
        if (sign) {
            bool le = flag(vcc, i);
            if (!not_equal) {
                const uint32_t sum = sv + tv;
                const bool low_zero = (sum & 0xFFFF) == 0;
                const bool no_carry = sum <= 0xFFFF;
                le = flag(vu.vce, i) ? (low_zero || no_carry) : (low_zero && no_carry);
            }
            vcc = static_cast<uint16_t>((vcc & ~(1u << i)) | ((le ? 1u : 0u) << i));
            result = le ? static_cast<uint16_t>(0u - tv) : s.e[i];
        } else {
            bool ge = flag(vcc, 8 + i);
            if (!not_equal) {
                ge = sv >= tv;
            }
            vcc = static_cast<uint16_t>((vcc & ~(1u << (8 + i))) | ((ge ? 1u : 0u) << (8 + i)));
            result = ge ? t.e[i] : s.e[i];
        }
        vu.acc_low.e[i] = result;
        vu.v[vd].e[i] = result;
    }
    vu.vcc = vcc;
    vu.vco = 0;
    vu.vce = 0;
}

// Clip test with one's complement: for opposite signs whether vs <= ~vt. Clears VCO and VCE.
template <int E> inline void vcr(VectorUnit& vu, int vd, int vs, int vt) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    uint16_t vcc = 0;
    for (int i = 0; i < 8; ++i) {
        const int32_t sv = s16(s.e[i]), tv = s16(t.e[i]);
        const bool sign = (sv ^ tv) < 0;
        bool le, ge;
        uint16_t result;
        if (sign) {
            ge = tv < 0;
            le = sv + tv + 1 <= 0;
            result = le ? static_cast<uint16_t>(~t.e[i]) : s.e[i];
        } else {
            le = tv < 0;
            ge = sv - tv >= 0;
            result = ge ? t.e[i] : s.e[i];
        }
        vcc |= static_cast<uint16_t>(((le ? 1u : 0u) << i) | ((ge ? 1u : 0u) << (8 + i)));
        vu.acc_low.e[i] = result;
        vu.v[vd].e[i] = result;
    }
    vu.vcc = vcc;
    vu.vco = 0;
    vu.vce = 0;
}

// ---- Logic --------------------------------------------------------------------------------------

template <int E, typename Op>
inline void logic(VectorUnit& vu, int vd, int vs, int vt, Op op) {
    const Vector s = vu.v[vs];
    const Vector t = selected<E>(vu.v[vt]);
    for (int i = 0; i < 8; ++i) {
        const auto result = static_cast<uint16_t>(op(s.e[i], t.e[i]));
        vu.acc_low.e[i] = result;
        vu.v[vd].e[i] = result;
    }
}

template <int E> inline void vand(VectorUnit& vu, int vd, int vs, int vt) {
    logic<E>(vu, vd, vs, vt, [](uint32_t s, uint32_t t) { return s & t; });
}
template <int E> inline void vnand(VectorUnit& vu, int vd, int vs, int vt) {
    logic<E>(vu, vd, vs, vt, [](uint32_t s, uint32_t t) { return ~(s & t); });
}
template <int E> inline void vor(VectorUnit& vu, int vd, int vs, int vt) {
    logic<E>(vu, vd, vs, vt, [](uint32_t s, uint32_t t) { return s | t; });
}
template <int E> inline void vnor(VectorUnit& vu, int vd, int vs, int vt) {
    logic<E>(vu, vd, vs, vt, [](uint32_t s, uint32_t t) { return ~(s | t); });
}
template <int E> inline void vxor(VectorUnit& vu, int vd, int vs, int vt) {
    logic<E>(vu, vd, vs, vt, [](uint32_t s, uint32_t t) { return s ^ t; });
}
template <int E> inline void vnxor(VectorUnit& vu, int vd, int vs, int vt) {
    logic<E>(vu, vd, vs, vt, [](uint32_t s, uint32_t t) { return ~(s ^ t); });
}

// ---- Single-element moves and the divide unit ---------------------------------------------------
// These write one element `de` of vd; the accumulator's low slice takes the whole selected vt.

template <int E> inline void vmov(VectorUnit& vu, int vd, int de, int vt) {
    const Vector t = selected<E>(vu.v[vt]);
    vu.acc_low = t;
    vu.v[vd].e[de & 7] = t.e[de & 7];
}

// 1/x of a 32-bit input as a 16.16-style fraction, from the 512-entry table of 9-bit mantissas.
inline uint32_t reciprocal(int32_t input) {
    const int32_t mask = input >> 31;
    int32_t data = input ^ mask;
    if (input > -32768) {
        data -= mask; // negate, but below -32768 the one's complement stands
    }
    if (data == 0) {
        return 0x7FFFFFFF;
    }
    if (input == -32768) {
        return 0xFFFF0000;
    }
    const int shift = std::countl_zero(static_cast<uint32_t>(data));
    const uint32_t index = ((static_cast<uint32_t>(data) << shift) & 0x7FC00000) >> 22;
    const uint32_t result = (0x10000u | rspReciprocals[index]) << 14;
    return (result >> (31 - shift)) ^ static_cast<uint32_t>(mask);
}

// 1/sqrt(x): eight mantissa bits and the parity of the shift pick the table entry.
inline uint32_t inverse_square_root(int32_t input) {
    const int32_t mask = input >> 31;
    int32_t data = input ^ mask;
    if (input > -32768) {
        data -= mask;
    }
    if (data == 0) {
        return 0x7FFFFFFF;
    }
    if (input == -32768) {
        return 0xFFFF0000;
    }
    const int shift = std::countl_zero(static_cast<uint32_t>(data));
    uint32_t index = ((static_cast<uint32_t>(data) << shift) & 0x7FC00000) >> 22;
    index = (index & 0x1FE) | static_cast<uint32_t>(shift & 1);
    const uint32_t result = (0x10000u | rspInverseSquareRoots[index]) << 14;
    return (result >> ((31 - shift) >> 1)) ^ static_cast<uint32_t>(mask);
}

// The low step: a 16-bit input, or a 32-bit one when VRCPH/VRSQH gave the high half just before.
template <int E, uint32_t (*Function)(int32_t)>
inline void divide_low(VectorUnit& vu, int vd, int de, int vt, bool double_precision) {
    const Vector t = selected<E>(vu.v[vt]);
    const uint16_t low = vu.v[vt].e[E & 7];
    const int32_t input = double_precision && vu.div_in_loaded
                              ? static_cast<int32_t>((uint32_t{vu.div_in} << 16) | low)
                              : s16(low);
    const uint32_t result = Function(input);
    vu.div_in_loaded = false;
    vu.div_out = static_cast<uint16_t>(result >> 16);
    vu.acc_low = t;
    vu.v[vd].e[de & 7] = static_cast<uint16_t>(result);
}

// The high step: keeps vt's element as the next input's high half and reads the last output's.
template <int E> inline void divide_high(VectorUnit& vu, int vd, int de, int vt) {
    const Vector t = selected<E>(vu.v[vt]);
    vu.div_in = vu.v[vt].e[E & 7];
    vu.div_in_loaded = true;
    vu.acc_low = t;
    vu.v[vd].e[de & 7] = vu.div_out;
}

template <int E> inline void vrcp(VectorUnit& vu, int vd, int de, int vt) {
    divide_low<E, reciprocal>(vu, vd, de, vt, false);
}
template <int E> inline void vrcpl(VectorUnit& vu, int vd, int de, int vt) {
    divide_low<E, reciprocal>(vu, vd, de, vt, true);
}
template <int E> inline void vrcph(VectorUnit& vu, int vd, int de, int vt) { divide_high<E>(vu, vd, de, vt); }
template <int E> inline void vrsq(VectorUnit& vu, int vd, int de, int vt) {
    divide_low<E, inverse_square_root>(vu, vd, de, vt, false);
}
template <int E> inline void vrsql(VectorUnit& vu, int vd, int de, int vt) {
    divide_low<E, inverse_square_root>(vu, vd, de, vt, true);
}
template <int E> inline void vrsqh(VectorUnit& vu, int vd, int de, int vt) { divide_high<E>(vu, vd, de, vt); }

// ---- Moves between the scalar unit and the vector unit ------------------------------------------

// Register bytes e and e + 1 (wrapping inside the register), sign-extended.
inline uint32_t mfc2(const VectorUnit& vu, int vs, int e) {
    const uint16_t value = static_cast<uint16_t>((get_byte(vu.v[vs], e) << 8) | get_byte(vu.v[vs], (e + 1) & 15));
    return static_cast<uint32_t>(s16(value));
}

// The low 16 bits into bytes e and e + 1; at byte 15 only the high byte lands.
inline void mtc2(VectorUnit& vu, int vs, int e, uint32_t value) {
    set_byte(vu.v[vs], e, static_cast<uint8_t>(value >> 8));
    if (e < 15) {
        set_byte(vu.v[vs], e + 1, static_cast<uint8_t>(value));
    }
}

// Control registers: 0 VCO, 1 VCC, 2 (and 3) VCE; read sign-extended from 16 bits.
inline uint32_t cfc2(const VectorUnit& vu, int reg) {
    const uint16_t value = (reg & 3) == 0 ? vu.vco : (reg & 3) == 1 ? vu.vcc : vu.vce;
    return static_cast<uint32_t>(s16(value));
}

inline void ctc2(VectorUnit& vu, int reg, uint32_t value) {
    switch (reg & 3) {
    case 0: vu.vco = static_cast<uint16_t>(value); break;
    case 1: vu.vcc = static_cast<uint16_t>(value); break;
    default: vu.vce = static_cast<uint8_t>(value); break;
    }
}

// ---- Loads and stores ---------------------------------------------------------------------------
// `address` is the base register plus the scaled offset; every byte address wraps inside data
// memory on its own. `e` is the element field: the first register byte (or a rotation, below).

// LBV, LSV, LLV, LDV: `size` bytes into register bytes e onwards, stopping at the register's end.
inline void load_bytes(VectorUnit& vu, int vt, int e, uint32_t address, int size) {
    for (int i = 0; i < size && e + i < 16; ++i) {
        set_byte(vu.v[vt], e + i, dmem_byte(address + static_cast<uint32_t>(i)));
    }
}
inline void lbv(VectorUnit& vu, int vt, int e, uint32_t address) { load_bytes(vu, vt, e, address, 1); }
inline void lsv(VectorUnit& vu, int vt, int e, uint32_t address) { load_bytes(vu, vt, e, address, 2); }
inline void llv(VectorUnit& vu, int vt, int e, uint32_t address) { load_bytes(vu, vt, e, address, 4); }
inline void ldv(VectorUnit& vu, int vt, int e, uint32_t address) { load_bytes(vu, vt, e, address, 8); }

// SBV, SSV, SLV, SDV: `size` bytes from register bytes e onwards, wrapping inside the register.
inline void store_bytes(const VectorUnit& vu, int vt, int e, uint32_t address, int size) {
    for (int i = 0; i < size; ++i) {
        dmem_byte(address + static_cast<uint32_t>(i)) = get_byte(vu.v[vt], (e + i) & 15);
    }
}
inline void sbv(const VectorUnit& vu, int vt, int e, uint32_t address) { store_bytes(vu, vt, e, address, 1); }
inline void ssv(const VectorUnit& vu, int vt, int e, uint32_t address) { store_bytes(vu, vt, e, address, 2); }
inline void slv(const VectorUnit& vu, int vt, int e, uint32_t address) { store_bytes(vu, vt, e, address, 4); }
inline void sdv(const VectorUnit& vu, int vt, int e, uint32_t address) { store_bytes(vu, vt, e, address, 8); }

// LQV: from the address up to the next 16-byte boundary, into register bytes e onwards. The common
// whole aligned vector reads four host-order words: word j holds elements 2j (high half) and 2j + 1.
inline void lqv(VectorUnit& vu, int vt, int e, uint32_t address) {
    if (e == 0 && (address & 15) == 0) {
        uint32_t words[4];
        std::memcpy(words, dmem + (address & (dmem_size - 1)), sizeof words);
        for (int j = 0; j < 4; ++j) {
            vu.v[vt].e[2 * j] = static_cast<uint16_t>(words[j] >> 16);
            vu.v[vt].e[2 * j + 1] = static_cast<uint16_t>(words[j]);
        }
        return;
    }
    const int count = 16 - static_cast<int>(address & 15);
    load_bytes(vu, vt, e, address, count);
}
inline void sqv(const VectorUnit& vu, int vt, int e, uint32_t address) {
    if (e == 0 && (address & 15) == 0) {
        uint32_t words[4];
        for (int j = 0; j < 4; ++j) {
            words[j] = (uint32_t{vu.v[vt].e[2 * j]} << 16) | vu.v[vt].e[2 * j + 1];
        }
        std::memcpy(dmem + (address & (dmem_size - 1)), words, sizeof words);
        return;
    }
    store_bytes(vu, vt, e, address, 16 - static_cast<int>(address & 15));
}

// LRV: the bytes from the 16-byte boundary below the address up to it, into the register's last
// bytes (shifted on by e); with LQV it completes an unaligned 16-byte load.
inline void lrv(VectorUnit& vu, int vt, int e, uint32_t address) {
    const int count = static_cast<int>(address & 15);
    const uint32_t start = address - static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        const int index = e + 16 - count + i;
        if (index < 16) {
            set_byte(vu.v[vt], index, dmem_byte(start + static_cast<uint32_t>(i)));
        }
    }
}
inline void srv(const VectorUnit& vu, int vt, int e, uint32_t address) {
    const int count = static_cast<int>(address & 15);
    const uint32_t start = address - static_cast<uint32_t>(count);
    for (int i = 0; i < count; ++i) {
        dmem_byte(start + static_cast<uint32_t>(i)) = get_byte(vu.v[vt], (e + 16 - count + i) & 15);
    }
}

// LPV, LUV, LHV, LFV read bytes from the 16-byte window at the 8-aligned address below, starting
// (address & 7) - e into it and wrapping inside the window; each byte becomes an element shifted
// left by 8 (signed bytes: LPV) or 7 (unsigned: LUV, LHV, LFV).
template <int Shift, int Stride>
inline void load_packed(VectorUnit& vu, int vt, int e, uint32_t address) {
    const uint32_t aligned = address & ~7u;
    const int index = static_cast<int>(address & 7) - e;
    for (int i = 0; i < 8; ++i) {
        const uint32_t offset = static_cast<uint32_t>(index + i * Stride) & 15;
        vu.v[vt].e[i] = static_cast<uint16_t>(dmem_byte(aligned + offset) << Shift);
    }
}
inline void lpv(VectorUnit& vu, int vt, int e, uint32_t address) { load_packed<8, 1>(vu, vt, e, address); }
inline void luv(VectorUnit& vu, int vt, int e, uint32_t address) { load_packed<7, 1>(vu, vt, e, address); }
inline void lhv(VectorUnit& vu, int vt, int e, uint32_t address) { load_packed<7, 2>(vu, vt, e, address); }

// LFV: every fourth byte of the window into a four-element half, written from register byte e for
// at most eight bytes.
inline void lfv(VectorUnit& vu, int vt, int e, uint32_t address) {
    const uint32_t aligned = address & ~7u;
    const int index = static_cast<int>(address & 7) - e;
    Vector loaded{};
    for (int i = 0; i < 4; ++i) {
        loaded.e[i] = static_cast<uint16_t>(dmem_byte(aligned + (static_cast<uint32_t>(index + i * 4) & 15)) << 7);
        loaded.e[i + 4] =
            static_cast<uint16_t>(dmem_byte(aligned + (static_cast<uint32_t>(index + i * 4 + 8) & 15)) << 7);
    }
    for (int b = e; b < e + 8 && b < 16; ++b) {
        set_byte(vu.v[vt], b, get_byte(loaded, b));
    }
}

// SPV, SUV: eight elements from e on (wrapping at 16 through the register twice over) as bytes;
// the first pass stores the signed high byte (SPV) or the unsigned 7.8 byte (SUV), the second the other.
template <int FirstShift, int SecondShift>
inline void store_packed(const VectorUnit& vu, int vt, int e, uint32_t address) {
    for (int i = 0; i < 8; ++i) {
        const int element = (e + i) & 15;
        const int shift = element < 8 ? FirstShift : SecondShift;
        dmem_byte(address + static_cast<uint32_t>(i)) = static_cast<uint8_t>(vu.v[vt].e[element & 7] >> shift);
    }
}
inline void spv(const VectorUnit& vu, int vt, int e, uint32_t address) { store_packed<8, 7>(vu, vt, e, address); }
inline void suv(const VectorUnit& vu, int vt, int e, uint32_t address) { store_packed<7, 8>(vu, vt, e, address); }

// SHV: bits 14..7 of each element (read as byte pairs from register byte e on) to every other byte
// of the 16-byte window.
inline void shv(const VectorUnit& vu, int vt, int e, uint32_t address) {
    const uint32_t aligned = address & ~7u;
    const int index = static_cast<int>(address & 7);
    for (int i = 0; i < 8; ++i) {
        const int b = e + i * 2;
        const auto value = static_cast<uint8_t>((get_byte(vu.v[vt], b & 15) << 1) | (get_byte(vu.v[vt], (b + 1) & 15) >> 7));
        dmem_byte(aligned + (static_cast<uint32_t>(index + i * 2) & 15)) = value;
    }
}

// SFV: four elements, bits 14..7, to every fourth byte of the window. Only these element fields pick
// a set of elements; the others store zeros.
inline void sfv(const VectorUnit& vu, int vt, int e, uint32_t address) {
    static constexpr int8_t elements[16][4] = {
        {0, 1, 2, 3}, {6, 7, 4, 5}, {-1, -1, -1, -1}, {-1, -1, -1, -1},
        {1, 2, 3, 0}, {7, 4, 5, 6}, {-1, -1, -1, -1}, {-1, -1, -1, -1},
        {4, 5, 6, 7}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {3, 0, 1, 2},
        {5, 6, 7, 4}, {-1, -1, -1, -1}, {-1, -1, -1, -1}, {0, 1, 2, 3},
    };
    const uint32_t aligned = address & ~7u;
    const int index = static_cast<int>(address & 7);
    for (int i = 0; i < 4; ++i) {
        const int element = elements[e & 15][i];
        const auto value = element < 0 ? uint8_t{0} : static_cast<uint8_t>(vu.v[vt].e[element] >> 7);
        dmem_byte(aligned + (static_cast<uint32_t>(index + i * 4) & 15)) = value;
    }
}

// SWV: the register rotated by e into the 16-byte window, starting at the address's place in it.
inline void swv(const VectorUnit& vu, int vt, int e, uint32_t address) {
    const uint32_t aligned = address & ~7u;
    const int index = static_cast<int>(address & 7);
    for (int i = 0; i < 16; ++i) {
        dmem_byte(aligned + (static_cast<uint32_t>(index + i) & 15)) = get_byte(vu.v[vt], (e + i) & 15);
    }
}

// LTV: a transposed load into the group of eight registers holding vt; element pair i goes to
// register (i + e / 2) mod 8 of the group, read from the window at (e + (address & 8)) on.
inline void ltv(VectorUnit& vu, int vt, int e, uint32_t address) {
    const uint32_t aligned = address & ~7u;
    uint32_t offset = static_cast<uint32_t>(e + static_cast<int>(address & 8)) & 15;
    const int group = vt & ~7;
    for (int i = 0; i < 8; ++i) {
        Vector& reg = vu.v[group + ((i + (e >> 1)) & 7)];
        set_byte(reg, i * 2, dmem_byte(aligned + offset));
        offset = (offset + 1) & 15;
        set_byte(reg, i * 2 + 1, dmem_byte(aligned + offset));
        offset = (offset + 1) & 15;
    }
}

// STV: the transpose back: register k of the group gives its element (k + 8 - e / 2) mod 8.
inline void stv(const VectorUnit& vu, int vt, int e, uint32_t address) {
    const uint32_t aligned = address & ~7u;
    const int group = vt & ~7;
    int element = 16 - (e & ~1);
    int base = static_cast<int>(address & 7) - (e & ~1);
    for (int k = 0; k < 8; ++k) {
        for (int half = 0; half < 2; ++half) {
            dmem_byte(aligned + (static_cast<uint32_t>(base) & 15)) = get_byte(vu.v[group + k], element & 15);
            ++base;
            ++element;
        }
    }
}

} // namespace rsp
