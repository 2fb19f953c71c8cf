#pragma once

// An output stream buffer that passes every byte on to the buffer behind it (the file) and hashes
// exactly the bytes that buffer accepted, so a writer that finishes a file knows the digest of what
// reached it without reading the file back.

#include <sha256/sha256.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace RE64::ProfilerDetail {

using NativeSha256 = Sha256;

// What a writer knows of the file it wrote: the bytes that reached it and their SHA-256 as 64
// lowercase hex digits (empty when no digest could be computed). `written` says the writer declared
// the write complete and the digest is whole.
struct ContentDigest {
    uint64_t bytes = 0;
    std::string sha256;
    bool written = false;
};

// `Hash` offers update(data, size) and hex() of everything fed so far, without disturbing its state.
// No buffer of its own: every write reaches overflow or xsputn, and one buffer serves one writer
// thread.
template <typename Hash>
class HashingOutput : public std::streambuf {
public:
    explicit HashingOutput(std::streambuf* downstream) : downstream_(downstream) {}

    // The digest of the bytes so far; may be called between writes, the running hash goes on.
    ContentDigest digest(bool complete) const {
        ContentDigest result;
        result.bytes = count_;
        if (ok_) {
            result.sha256 = hash_.hex();
        }
        result.written = complete && result.sha256.size() == 64;
        return result;
    }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) {
            return 0;
        }
        if (traits_type::eq_int_type(downstream_->sputc(traits_type::to_char_type(c)), traits_type::eof())) {
            return traits_type::eof();
        }
        const char byte = traits_type::to_char_type(c);
        hashAccepted(&byte, 1);
        return c;
    }

    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        const std::streamsize accepted = downstream_->sputn(bytes, count);
        if (accepted <= 0) {
            return accepted;
        }
        if (bytes == nullptr) {
            ok_ = false;
            throw std::runtime_error("Profiler SHA-256 input or initialization failed");
        }
        hashAccepted(bytes, uint64_t(accepted));
        return accepted;
    }

    int sync() override { return downstream_->pubsync(); }

private:
    void hashAccepted(const char* bytes, uint64_t size) {
        if (!ok_ || size > std::numeric_limits<uint64_t>::max() - count_) {
            ok_ = false;
            throw std::runtime_error("Profiler SHA-256 input or initialization failed");
        }
        hash_.update(bytes, size);
        count_ += size;
    }

    std::streambuf* downstream_; // not owned
    Hash hash_;
    uint64_t count_ = 0;
    bool ok_ = true;
};

} // namespace RE64::ProfilerDetail
