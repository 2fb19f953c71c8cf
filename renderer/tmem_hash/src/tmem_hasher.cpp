#include "re64/tmem_hasher.hpp"

#include "re64/tmem_hash_stream.hpp"

#define XXH_STATIC_LINKING_ONLY
#include <xxhash.h>

namespace RE64 {

namespace {

// The streaming state lives on the caller's stack.
struct XXH3Sink {
    XXH3_state_t state;

    XXH3Sink() {
        XXH3_INITSTATE(&state);
        XXH3_64bits_reset(&state);
    }
    void append(const uint8_t* bytes, size_t count) { XXH3_64bits_update(&state, bytes, count); }
};

} // namespace

uint64_t TMEMHasher::hash(const uint8_t* tmem, const LoadTile& tile, uint16_t width, uint16_t height, uint32_t tlut,
                          uint32_t version) {
    XXH3Sink sink;
    TMEMHashStream::stream(sink, tmem, tile, width, height, tlut, version);
    return XXH3_64bits_digest(&sink.state);
}

} // namespace RE64
