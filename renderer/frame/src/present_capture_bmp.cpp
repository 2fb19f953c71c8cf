// Writes the captured swap-chain image as a 32-bit top-down BMP: a 54-byte header, then each row
// as the GPU stored it (the swap chain's own channel order, no conversion).

#include "re64/frame/present_diagnostics.hpp"

#include "rhi/render_interface.hpp"

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <string>

namespace RE64 {

namespace {

constexpr uint32_t HeaderBytes = 54;

void put16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; i++) {
        at[i] = uint8_t(value >> (8 * i));
    }
}

} // namespace

void PresentDiagnostics::writeDiagnosticCapture() {
    capturesTaken++;
    const uint32_t number = capturesTaken;
    if (nextCaptureFrame > UINT64_MAX - interval) {
        capturesTaken = count;
    } else {
        nextCaptureFrame += interval;
    }

    const uint64_t imageBytes = uint64_t(width) * height * 4;
    const uint64_t readbackBytes = uint64_t(rowPitch) * height;
    if (imageBytes > UINT32_MAX - HeaderBytes || readbackBytes > UINT32_MAX || readback == nullptr) {
        std::fprintf(stderr, "RE64_CAPTURE cannot encode the readback as BMP\n");
        return;
    }
    const rhi::RenderRange range{0, readbackBytes};
    const uint8_t* pixels = nullptr;
    try {
        pixels = static_cast<const uint8_t*>(readback->map(0, &range));
    } catch (const std::exception&) {
        // The rhi has printed the driver's reason; this file is lost, the schedule goes on.
        pixels = nullptr;
    }
    if (pixels == nullptr) {
        std::fprintf(stderr, "RE64_CAPTURE failed to map the readback buffer\n");
        return;
    }

    char suffix[32];
    std::snprintf(suffix, sizeof(suffix), "-re64-%03u.bmp", number);
    const std::string path = prefix + suffix;

    uint8_t header[HeaderBytes] = {};
    header[0] = 'B';
    header[1] = 'M';
    put32(header + 2, uint32_t(HeaderBytes + imageBytes));
    put32(header + 10, HeaderBytes);
    put32(header + 14, 40);
    put32(header + 18, width);
    put32(header + 22, uint32_t(-int32_t(height))); // negative: rows stored top-down
    put16(header + 26, 1);
    put16(header + 28, 32);
    put32(header + 34, uint32_t(imageBytes));

    bool failed = true;
    if (std::FILE* file = std::fopen(path.c_str(), "wb")) {
        failed = std::fwrite(header, 1, HeaderBytes, file) != HeaderBytes;
        const size_t rowBytes = size_t(width) * 4;
        for (uint32_t row = 0; row < height && !failed; row++) {
            failed = std::fwrite(pixels + size_t(row) * rowPitch, 1, rowBytes, file) != rowBytes;
        }
        failed = (std::fclose(file) != 0) || failed;
    }
    readback->unmap(0, nullptr);
    if (failed) {
        std::fprintf(stderr, "RE64_CAPTURE failed to write %s\n", path.c_str());
    } else {
        std::fprintf(stderr, "RE64_CAPTURE wrote %s frame=%" PRIu64 " size=%ux%u\n", path.c_str(), frameCounter,
                     width, height);
    }
}

} // namespace RE64
