#include "sha256/sha256.hpp"

#include "block_rounds.hpp"
#include "sha256/rounds.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace RE64::ProfilerDetail {

namespace {

constexpr std::array<uint32_t, 8> kInitial = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

constexpr uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t load_be32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

} // namespace

namespace detail {

namespace {

std::atomic<Rounds>& selected_rounds() {
    // Chosen once, on first use; tests and benchmarks may switch it afterwards.
    static std::atomic<Rounds> rounds{x86_sha_available() ? Rounds::x86_sha : Rounds::portable};
    return rounds;
}

void portable_block(uint32_t* state, const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) {
        w[i] = load_be32(block + 4 * i);
    }
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int i = 0; i < 64; ++i) {
        uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

} // namespace

void portable_rounds(uint32_t* state, const uint8_t* blocks, size_t count) {
    for (; count > 0; --count, blocks += 64) {
        portable_block(state, blocks);
    }
}

bool rounds_supported(Rounds rounds) {
    return rounds == Rounds::portable || (rounds == Rounds::x86_sha && x86_sha_available());
}

Rounds active_rounds() {
    return selected_rounds().load(std::memory_order_relaxed);
}

bool select_rounds(Rounds rounds) {
    if (!rounds_supported(rounds)) {
        return false;
    }
    selected_rounds().store(rounds, std::memory_order_relaxed);
    return true;
}

} // namespace detail

Sha256::Sha256() : state_(kInitial) {}

void Sha256::compress(const uint8_t* blocks, size_t count) {
    if (detail::active_rounds() == detail::Rounds::x86_sha) {
        detail::x86_sha_rounds(state_.data(), blocks, count);
    } else {
        detail::portable_rounds(state_.data(), blocks, count);
    }
}

void Sha256::update(const void* data, size_t size) {
    auto bytes = static_cast<const uint8_t*>(data);
    total_bytes_ += size;
    if (pending_size_ > 0) {
        size_t take = std::min(size, pending_.size() - pending_size_);
        std::memcpy(pending_.data() + pending_size_, bytes, take);
        pending_size_ += take;
        bytes += take;
        size -= take;
        if (pending_size_ < pending_.size()) {
            return;
        }
        compress(pending_.data(), 1);
        pending_size_ = 0;
    }
    if (size >= 64) {
        // All whole blocks in one call, so the fast rounds keep the state in registers throughout.
        size_t whole = size / 64;
        compress(bytes, whole);
        bytes += 64 * whole;
        size -= 64 * whole;
    }
    if (size > 0) {
        std::memcpy(pending_.data(), bytes, size);
        pending_size_ = size;
    }
}

std::array<uint8_t, Sha256::kDigestSize> Sha256::digest() const {
    // Padding runs on a copy so the caller can keep feeding this one.
    Sha256 last = *this;
    uint64_t bit_length = total_bytes_ * 8;
    uint8_t padding[72] = {0x80};
    size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
    for (int i = 0; i < 8; ++i) {
        padding[pad + i] = static_cast<uint8_t>(bit_length >> (56 - 8 * i));
    }
    last.update(padding, pad + 8);
    std::array<uint8_t, kDigestSize> out{};
    for (int i = 0; i < 8; ++i) {
        out[4 * i] = static_cast<uint8_t>(last.state_[i] >> 24);
        out[4 * i + 1] = static_cast<uint8_t>(last.state_[i] >> 16);
        out[4 * i + 2] = static_cast<uint8_t>(last.state_[i] >> 8);
        out[4 * i + 3] = static_cast<uint8_t>(last.state_[i]);
    }
    return out;
}

std::string Sha256::hex() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * kDigestSize);
    for (uint8_t byte : digest()) {
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 15]);
    }
    return text;
}

} // namespace RE64::ProfilerDetail
