#include "native_hud/effects_capture.hpp"

#include "guest_memory/guest_memory.hpp"

#include <atomic>
#include <stdexcept>
#include <vector>

namespace dwg::framebuffer_effects {

namespace {

constexpr uint64_t GuestMemoryBytes = guest::rdram_size;
constexpr uint64_t MaxImagePixels = 0x400000;

// The game's own data.
constexpr uint32_t VideoModeByte = 0x800FECA8;
constexpr uint32_t VideoModeSizes = 0x800A392C; // width, height; 40 bytes a mode
constexpr uint32_t VideoModeStride = 40;
constexpr uint32_t MaxVideoMode = 14;
constexpr uint32_t FinishingFramebuffer = 0x800FECB0;
constexpr uint32_t QueueBankWord = 0x80103B90;
constexpr uint32_t LineQueues = 0x80102DC0;
constexpr uint32_t LineRecordBytes = 8;
constexpr uint32_t LineRecords = 148;
constexpr uint32_t TextQueues = 0x80103700;
constexpr uint32_t TextRecordBytes = 36;
constexpr uint32_t TextRecords = 16;
constexpr uint32_t LineCounts = 0x80103B80;
constexpr uint32_t TextCounts = 0x80103B88;
constexpr uint32_t CurrentLevel = 0x800A323C;
constexpr uint32_t PlayerFlagByte = 0x800A3174;
constexpr uint32_t PlayerRecordBytes = 0x569;
constexpr uint32_t MaxWeapon = 12;

const char* const InvalidRange = "CPU framebuffer effect has invalid native memory range";
const char* const InvalidAdditionOwner = "Invalid CPU cursor addition owner";
const char* const InvalidQueueExtent = "Invalid native cursor queue extent";

uint32_t physical(uint32_t address) {
    return guest::offset_of(address);
}

// In KSEG0, even, and the physical part leaves room for `bytes` inside guest memory.
bool valid_for(uint32_t address, uint64_t bytes) {
    return guest::direct_mapped(address) && (address & 1u) == 0 &&
           uint64_t(physical(address)) + bytes <= GuestMemoryBytes;
}

void require_valid(uint32_t address, uint64_t bytes) {
    if (!valid_for(address, bytes)) {
        throw std::invalid_argument(InvalidRange);
    }
}

// One recorded drawing of the aim cursor. The fields up to `frame_height` are its identity.
struct CursorTarget {
    uint32_t player = 0;
    uint32_t level = 0;
    uint32_t weapon = 0;
    uint32_t player_byte1 = 0;
    uint32_t player_byte568 = 0;
    uint32_t player_flag = 0;
    uint32_t frame_width = 0;
    uint32_t frame_height = 0;
    int32_t x = 0;
    int32_t y = 0;
    uint32_t lines_begin = 0, lines_end = 0;
    uint32_t texts_begin = 0, texts_end = 0;
    bool valid = false;
    bool ambiguous = false;

    bool same_identity(const CursorTarget& other) const {
        return player == other.player && level == other.level && weapon == other.weapon &&
               player_byte1 == other.player_byte1 && player_byte568 == other.player_byte568 &&
               player_flag == other.player_flag && frame_width == other.frame_width &&
               frame_height == other.frame_height;
    }
};

// The capture's state; the game's guest threads run one at a time, so it needs no lock.
struct Capture {
    bool frameActive = false;
    uint32_t frameAddress = 0, frameWidth = 0, frameHeight = 0;
    uint64_t frameSerial = 0;

    bool active = false;
    uint32_t imageAddress = 0, imageWidth = 0, imageHeight = 0, imagePixels = 0;

    std::vector<dwg_refraction_sample> refractionSamples;
    uint32_t refractionFramebuffer = 0;
    bool refractionCaptured = false;

    Builder effects;

    CursorTarget queuedTargets[2];
    CursorTarget constructingTarget;
    uint32_t constructingBuffer = 0;
    bool constructing = false;
    CursorTarget outputTarget;
    uint32_t outputBuffer = 0;
    bool outputActive = false;
    bool cursorOutput = false;
    bool cursorDrawn = false;
    CursorTarget previousTarget;
    uint64_t previousCursorFrame = 0;
    uint64_t observedCursorRevision = 0;
};

Capture state;
// Raised from any thread; the game side compares it with `observedCursorRevision`.
std::atomic<uint64_t> cursorRevision{0};

void clear_cursor_targets() {
    state.cursorDrawn = false;
    state.queuedTargets[0] = {};
    state.queuedTargets[1] = {};
    state.cursorOutput = false;
    state.constructing = false;
    state.previousCursorFrame = 0;
    state.previousTarget = {};
}

// Forgets the cursor when it was invalidated since the last look; true when it was.
bool reset_cursor_if_invalidated() {
    const uint64_t revision = cursorRevision.load(std::memory_order_acquire);
    if (revision == state.observedCursorRevision) {
        return false;
    }
    clear_cursor_targets();
    state.observedCursorRevision = revision;
    return true;
}

uint32_t queue_bank(const uint8_t* rdram) {
    if (rdram == nullptr) {
        throw std::invalid_argument("Missing native cursor memory");
    }
    const uint32_t bank = guest::read_u32(rdram, QueueBankWord);
    if (bank > 1) {
        throw std::invalid_argument("Invalid native cursor queue bank");
    }
    return bank;
}

struct QueueCounts {
    uint32_t lines, texts;
};

QueueCounts queue_counts(const uint8_t* rdram, uint32_t bank) {
    const QueueCounts counts{guest::read_u32(rdram, LineCounts + 4 * bank), guest::read_u32(rdram, TextCounts + 4 * bank)};
    if (counts.lines > LineRecords || counts.texts > TextRecords) {
        throw std::invalid_argument(InvalidQueueExtent);
    }
    return counts;
}

// The pixel a captured 16-bit write lands on, or nothing when it falls outside the open image.
bool image_pixel(uint32_t address, uint32_t& pixel) {
    require_valid(address, 2);
    const uint32_t at = physical(address);
    if (at < state.imageAddress || (at - state.imageAddress) / 2 >= state.imagePixels) {
        return false;
    }
    pixel = (at - state.imageAddress) / 2;
    return true;
}

void require_unsealed() {
    if (state.effects.sealed()) {
        throw std::logic_error("CPU cursor operands already sealed");
    }
}

// The record number of `address` in a queue of `count` records of `size` bytes at `base`.
bool queue_record(uint32_t address, uint32_t base, uint32_t size, uint32_t count, uint32_t& record) {
    if (!valid_for(address, size)) {
        return false;
    }
    const uint32_t at = physical(address);
    const uint32_t start = physical(base);
    if (at < start || (at - start) % size != 0 || (at - start) / size >= count) {
        return false;
    }
    record = (at - start) / size;
    return true;
}

void set_cursor_stage(uint32_t stage) {
    if (state.effects.sealed() || (stage != Builder::PixelStage && !state.effects.cursorPresent())) {
        throw std::logic_error(InvalidAdditionOwner);
    }
    state.effects.setStage(stage);
}

std::span<const uint32_t> capture_pending(uint32_t image_address) {
    if (!state.frameActive) {
        throw std::logic_error("CPU completion has no rendered frame owner");
    }
    if (!state.active) {
        return {};
    }
    require_valid(image_address, 2 * uint64_t(state.imagePixels));
    if (physical(image_address) != state.imageAddress) {
        throw std::logic_error("CPU completion changed its effect image owner");
    }
    if (state.imageAddress != state.frameAddress || state.imageWidth != state.frameWidth ||
        state.imageHeight != state.frameHeight) {
        state.previousTarget = {};
        return {};
    }
    state.effects.sealCursor();
    return state.effects.packet();
}

uint32_t capture_frame_address() {
    if (!state.frameActive) {
        throw std::logic_error("Rendered framebuffer has no frame owner");
    }
    return state.frameAddress;
}

void capture_completed() {
    if (!state.cursorDrawn) {
        state.previousTarget = {};
    }
    state.active = false;
    state.frameActive = false;
}

const Provider provider_table{&capture_pending, &capture_frame_address, &capture_completed};

} // namespace

void begin_frame(const uint8_t* rdram) {
    if (rdram == nullptr || state.frameActive || state.active) {
        throw std::logic_error("Rendered framebuffer ownership is not available");
    }
    const uint32_t mode = guest::read_u8(rdram, VideoModeByte);
    if (mode > MaxVideoMode) {
        throw std::invalid_argument("Invalid native framebuffer video mode");
    }
    const uint32_t width = guest::read_u32(rdram, VideoModeSizes + VideoModeStride * mode);
    const uint32_t height = guest::read_u32(rdram, VideoModeSizes + VideoModeStride * mode + 4);
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels > MaxImagePixels) {
        throw std::invalid_argument("Invalid native framebuffer dimensions");
    }
    const uint32_t address = guest::read_u32(rdram, FinishingFramebuffer);
    require_valid(address, 2 * pixels);

    state.frameAddress = physical(address);
    state.frameWidth = width;
    state.frameHeight = height;
    state.frameActive = true;
    if (reset_cursor_if_invalidated()) {
        state.outputActive = false;
    }
    state.cursorDrawn = false;
    if (++state.frameSerial == 0) {
        state.frameSerial = 1;
        state.previousTarget = {};
    }
}

void invalidate_cursor() {
    cursorRevision.fetch_add(1, std::memory_order_acq_rel);
}

uint64_t cursor_revision() {
    return cursorRevision.load(std::memory_order_acquire);
}

const Provider& capture_provider() {
    return provider_table;
}

const Builder& capture_builder() {
    return state.effects;
}

void reset_capture() {
    state = Capture{};
    state.observedCursorRevision = cursorRevision.load(std::memory_order_acquire);
}

void install_capture() {
    reset_capture();
    set_provider(&provider_table);
}

} // namespace dwg::framebuffer_effects

using namespace dwg::framebuffer_effects;

extern "C" void dwg_cpu_effect_begin(uint8_t*, uint32_t address, uint32_t width, uint32_t height) {
    if (state.active) {
        throw std::logic_error("CPU framebuffer effect image was not completed");
    }
    const uint64_t pixels = uint64_t(width) * height;
    if (pixels == 0 || pixels > MaxImagePixels) {
        throw std::invalid_argument("CPU framebuffer effect image dimensions exceed RDRAM");
    }
    require_valid(address, 2 * pixels);
    state.effects.beginImage(width, height);
    state.imageAddress = physical(address);
    state.imageWidth = width;
    state.imageHeight = height;
    state.imagePixels = uint32_t(pixels);
    state.refractionFramebuffer = 0;
    state.refractionCaptured = false;
    state.active = true;
}

extern "C" void dwg_cpu_effect_rain(uint32_t address, uint32_t color, uint32_t shift, uint32_t opaque) {
    uint32_t pixel = 0;
    if (!state.active || !image_pixel(address, pixel)) {
        return;
    }
    require_unsealed();
    state.effects.appendRain(pixel, (color & 0xFFFFu) | (shift & 0xFFu) << 16 | uint32_t(opaque != 0) << 24);
}

extern "C" void dwg_cpu_effect_add(uint32_t address, int32_t r, int32_t g, int32_t b, uint32_t alpha) {
    uint32_t pixel = 0;
    if (!state.active || !image_pixel(address, pixel)) {
        return;
    }
    require_unsealed();
    for (const int32_t delta : {r, g, b}) {
        if (delta < -128 || delta > 255) {
            throw std::invalid_argument("CPU framebuffer channel delta outside native byte range");
        }
    }
    state.effects.addChannels(pixel, r, g, b, alpha != 0);
}

extern "C" dwg_refraction_capture dwg_cpu_effect_refraction_begin(uint32_t descriptors, uint32_t framebuffer,
                                                                  uint32_t bytes) {
    if (!state.active) {
        return {nullptr, 0};
    }
    if (bytes == 0 || bytes % 4 != 0) {
        throw std::invalid_argument("CPU refraction sample span must contain complete words");
    }
    require_valid(descriptors, bytes);
    require_valid(framebuffer, bytes);
    state.refractionFramebuffer = physical(framebuffer);
    state.refractionCaptured = true;
    state.refractionSamples.assign(bytes / 2, dwg_refraction_sample{});
    return {state.refractionSamples.data(), bytes / 2};
}

extern "C" void dwg_cpu_effect_refraction_bounds_error() {
    throw std::out_of_range("Native refraction sample exceeds its captured span");
}

extern "C" void dwg_cpu_effect_refraction_copy(uint32_t destination, uint32_t bytes) {
    if (!state.active) {
        return;
    }
    require_valid(destination, bytes);
    const uint32_t at = physical(destination);
    const uint64_t first = (uint64_t(at) - state.refractionFramebuffer) / 2;
    if (!state.refractionCaptured || at < state.refractionFramebuffer || bytes % 4 != 0 ||
        first + bytes / 2 > state.refractionSamples.size()) {
        throw std::invalid_argument("CPU refraction copy does not own its sampled image");
    }
    for (uint32_t k = 0; k < bytes / 2; ++k) {
        uint32_t pixel = 0;
        if (!image_pixel(destination + 2 * k, pixel)) {
            continue;
        }
        const dwg_refraction_sample& sample = state.refractionSamples[first + k];
        uint32_t source = 0x80000000u | sample.value;
        if (sample.address != 0) {
            uint32_t from = 0;
            if (image_pixel(sample.address, from)) {
                source = from;
            }
        }
        require_unsealed();
        state.effects.setSource(pixel, source, sample.tint);
    }
}

extern "C" void dwg_cpu_cursor_begin(uint8_t* rdram, uint32_t player, int32_t x, int32_t y, uint32_t weapon,
                                     uint32_t enabled) {
    if (reset_cursor_if_invalidated()) {
        state.outputActive = false;
    } else if (state.constructing) {
        throw std::logic_error("Native cursor producer overlaps its owner");
    }
    state.constructingTarget = {};
    const uint32_t bank = queue_bank(rdram);
    state.constructingBuffer = bank;
    state.constructing = true;
    if (enabled == 0 || !state.frameActive) {
        return;
    }
    require_valid(player, PlayerRecordBytes);
    CursorTarget target;
    target.player_byte1 = dwg::guest::read_u8(rdram, player + 1);
    if (dwg::guest::read_u8(rdram, player) != 0 || target.player_byte1 > 2) {
        return;
    }
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767 || weapon > MaxWeapon) {
        throw std::invalid_argument("Invalid native target cursor");
    }
    const QueueCounts counts = queue_counts(rdram, bank);
    target.player = player;
    target.level = dwg::guest::read_u16(rdram, CurrentLevel);
    target.weapon = weapon;
    target.player_byte568 = dwg::guest::read_u8(rdram, player + 0x568);
    target.player_flag = dwg::guest::read_u8(rdram, PlayerFlagByte);
    target.frame_width = state.frameWidth;
    target.frame_height = state.frameHeight;
    target.x = x;
    target.y = y;
    target.lines_begin = counts.lines;
    target.texts_begin = counts.texts;
    target.valid = true;
    state.constructingTarget = target;
}

extern "C" void dwg_cpu_cursor_end(uint8_t* rdram) {
    if (!state.constructing) {
        throw std::logic_error("Native cursor producer has no owner");
    }
    const uint32_t bank = queue_bank(rdram);
    if (bank != state.constructingBuffer) {
        throw std::logic_error("Native cursor producer changed queue banks");
    }
    if (state.constructingTarget.valid) {
        CursorTarget& queued = state.queuedTargets[bank];
        if (queued.valid) {
            queued.ambiguous = true;
        } else {
            CursorTarget target = state.constructingTarget;
            const QueueCounts counts = queue_counts(rdram, bank);
            target.lines_end = counts.lines;
            target.texts_end = counts.texts;
            if (target.lines_end < target.lines_begin || target.texts_end < target.texts_begin) {
                throw std::logic_error("Native cursor producer rewound its queue");
            }
            queued = target;
        }
    }
    state.constructing = false;
}

extern "C" void dwg_cpu_cursor_output_begin(uint8_t* rdram) {
    if (!reset_cursor_if_invalidated() && state.outputActive) {
        throw std::logic_error("Native cursor replay overlaps its owner");
    }
    state.outputActive = true;
    const uint32_t bank = queue_bank(rdram);
    state.outputBuffer = bank ^ 1u;
    state.outputTarget = state.queuedTargets[state.outputBuffer];
    const CursorTarget& target = state.outputTarget;
    state.cursorOutput = false;
    if (!state.active || !state.frameActive || !target.valid || target.ambiguous ||
        target.frame_width != state.imageWidth || target.frame_height != state.imageHeight) {
        return;
    }
    const QueueCounts counts = queue_counts(rdram, state.outputBuffer);
    if (counts.lines < target.lines_end || counts.texts < target.texts_end) {
        throw std::logic_error("Native cursor replay lost queued records");
    }
    int64_t dx = 0, dy = 0;
    const CursorTarget& previous = state.previousTarget;
    if (previous.valid && state.previousCursorFrame + 1 == state.frameSerial && previous.same_identity(target)) {
        dx = int64_t(previous.x) - target.x;
        dy = int64_t(previous.y) - target.y;
    }
    state.effects.beginCursor(int32_t(dx), int32_t(dy));
    state.cursorOutput = true;
}

extern "C" void dwg_cpu_cursor_line(uint32_t address) {
    if (!state.cursorOutput) {
        return;
    }
    uint32_t record = 0;
    if (!queue_record(address, LineQueues + LineRecords * LineRecordBytes * state.outputBuffer, LineRecordBytes,
                      LineRecords, record)) {
        throw std::invalid_argument("Native cursor line has no queue owner");
    }
    const CursorTarget& target = state.outputTarget;
    set_cursor_stage(record < target.lines_begin ? 0 : record < target.lines_end ? 1 : 2);
}

extern "C" void dwg_cpu_cursor_text(uint32_t address) {
    if (!state.cursorOutput) {
        return;
    }
    uint32_t record = 0;
    if (!queue_record(address, TextQueues + TextRecords * TextRecordBytes * state.outputBuffer, TextRecordBytes,
                      TextRecords, record)) {
        throw std::invalid_argument("Native cursor text has no queue owner");
    }
    const CursorTarget& target = state.outputTarget;
    set_cursor_stage(record < target.texts_begin ? 2 : record < target.texts_end ? 3 : 4);
}

extern "C" void dwg_cpu_cursor_output_end() {
    if (!state.outputActive) {
        throw std::logic_error("Native cursor replay has no owner");
    }
    state.queuedTargets[state.outputBuffer] = {};
    const bool separated = state.cursorOutput;
    state.cursorOutput = false;
    state.outputActive = false;
    if (separated) {
        state.cursorDrawn = true;
        state.previousTarget = state.outputTarget;
        state.previousCursorFrame = state.frameSerial;
        set_cursor_stage(Builder::PixelStage);
    }
}

extern "C" void dwg_cpu_cursor_clear() {
    state.queuedTargets[0] = {};
    state.queuedTargets[1] = {};
    state.previousTarget = {};
    state.constructingTarget = {};
    state.cursorDrawn = false;
    state.cursorOutput = false;
    state.outputActive = false;
    state.constructing = false;
    state.previousCursorFrame = 0;
}
