// The core section: frame scalars, VI and VI histories, frame counters, DP registers and the RSP
// memories, with the VI record's geometry checks.

#include "re64/frame/state_io.hpp"
#include "re64/frame/state_io_records.hpp"

#include <cmath>

namespace RE64::StateIO {

namespace {

constexpr uint32_t RDRAMBytes = 0x800000;

template <typename IO>
void viCodec(IO& io, VI& record) {
    uint32_t* words[VI::RegisterCount] = {&record.status,  &record.origin,  &record.width,   &record.intr,
                                          &record.current, &record.burst,   &record.v_sync,  &record.h_sync,
                                          &record.leap,    &record.h_start, &record.v_start, &record.v_burst,
                                          &record.x_scale, &record.y_scale};
    for (uint32_t* word : words) {
        io.field(*word);
    }
    if (!record.visible()) {
        return;
    }
    const auto startBelowEnd = [](uint32_t range) { return ((range >> 16) & 0x3FFu) < (range & 0x3FFu); };
    check((record.status & 2u) != 0 && record.width >= 1 && record.width <= 4096 && (record.x_scale & 0xFFFu) != 0 &&
              (record.y_scale & 0xFFFu) != 0 && startBelowEnd(record.h_start) && startBelowEnd(record.v_start),
          "Invalid saved visible VI geometry");
    const VI::Size size = record.fbSize();
    const uint32_t address = record.fbAddress();
    const uint64_t bytes = (uint64_t{size.width} * size.height) << (record.fbSiz() - 1);
    check(address <= RDRAMBytes - 1 && size.width <= 4096 && size.height <= 4096 && RDRAMBytes - address >= bytes,
          "Saved VI extends outside game RAM");
}

template <typename IO>
void historyCodec(IO& io, VIHistory& record) {
    for (VIHistory::Entry& entry : record.entries) {
        viCodec(io, entry.vi);
        io.field(entry.framebufferWidth);
    }
    for (uint32_t& factor : record.factors) {
        io.field(factor);
    }
    io.field(record.viCursor);
    io.field(record.factorCursor);
    io.field(record.logicalRate);
    check(static_cast<uint32_t>(record.viCursor) < VIHistory::Size &&
              static_cast<uint32_t>(record.factorCursor) < VIHistory::Size,
          "Invalid saved VI history cursor");
}

template <typename IO>
void coreCodec(IO& io, CoreRecord& record) {
    io.field(record.rdpHalf1);
    io.field(record.rdpHalf2);
    io.field(record.extendedRefreshRate);
    io.field(record.renderToRAM);
    io.field(record.vertexTestZActive);
    io.field(record.ditherNoiseStrength);
    io.field(record.extendedRDRAM);
    io.field(record.texcoordWrapPoint[0]);
    io.field(record.texcoordWrapPoint[1]);
    io.field(record.nativeCopyCounter);
    io.field(record.displayListCounter);
    io.field(record.displayListAddress);
    io.field(record.rdramCheckRequested);
    io.field(record.taskIsFrame);
    io.field(record.refreshRate);
    io.field(record.lastScreenHash);
    io.field(record.viCountSinceFactor);
    viCodec(io, record.lastScreenVI);
    historyCodec(io, record.viHistory);
    historyCodec(io, record.presentVIHistory);
    io.field(record.targetRate);
    io.field(record.stateFrameCounter);
    io.field(record.workloadFrameCounter);
    for (uint32_t& value : record.registers) {
        io.field(value);
    }
    for (uint8_t& byte : record.dmem) {
        io.field(byte);
    }
    for (uint8_t& byte : record.imem) {
        io.field(byte);
    }
    check(!record.extendedRDRAM, "Extended renderer RAM is not part of this game state ABI");
    const auto positive = [](float value) { return std::isfinite(value) && value > 0.0f; };
    check(std::isfinite(record.ditherNoiseStrength) && positive(record.texcoordWrapPoint[0]) &&
              positive(record.texcoordWrapPoint[1]),
          "Invalid saved extended renderer parameters");
}

} // namespace

void vi(Writer& io, VI& record) { viCodec(io, record); }
void vi(Reader& io, VI& record) { viCodec(io, record); }
void history(Writer& io, VIHistory& record) { historyCodec(io, record); }
void history(Reader& io, VIHistory& record) { historyCodec(io, record); }
void core(Writer& io, CoreRecord& record) { coreCodec(io, record); }
void core(Reader& io, CoreRecord& record) { coreCodec(io, record); }

} // namespace RE64::StateIO
