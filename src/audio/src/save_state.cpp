#include "audio/save_state.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "dazaredovir/audio.hpp"
#include "output_state.hpp"
#include "recomp/rsp.hpp"
#include "state_sections/section_io.hpp"

namespace dwg::state {

namespace {

static_assert(std::endian::native == std::endian::little, "section samples are copied as little-endian bytes");

constexpr uint32_t section_schema = 1;
constexpr size_t dmem_bytes = sizeof(dmem);
constexpr uint64_t history_limit = 49'152;
constexpr uint64_t staging_limit = 24'576;
constexpr uint32_t lowest_rate = 8000;
constexpr uint32_t highest_rate = 192000;
static_assert(dmem_bytes == 4096);

// At most one transaction at a time.
std::atomic<bool> state_audio_paused{false};

std::span<const uint8_t> as_bytes(std::span<const int16_t> samples) {
    return {reinterpret_cast<const uint8_t*>(samples.data()), samples.size_bytes()};
}

// One PCM block: the count, then the samples in order (given in up to two parts).
void write_samples(Writer& writer, std::span<const int16_t> first, std::span<const int16_t> second = {}) {
    uint64_t count = first.size() + second.size();
    if (count % 2 != 0 || count > audio::OutputQueue::capacity) {
        throw std::runtime_error("Invalid saved PCM extent");
    }
    writer.u32(static_cast<uint32_t>(count));
    writer.bytes(as_bytes(first));
    writer.bytes(as_bytes(second));
}

std::vector<int16_t> read_samples(Reader& reader, uint64_t most) {
    uint32_t count = reader.u32();
    if (count % 2 != 0 || count > most) {
        throw std::runtime_error("Invalid saved PCM length");
    }
    std::span<const uint8_t> bytes = reader.bytes(size_t{count} * sizeof(int16_t));
    std::vector<int16_t> samples(count);
    if (count != 0) {
        std::memcpy(samples.data(), bytes.data(), bytes.size());
    }
    return samples;
}

bool default_resampler() {
    const char* mode = SDL_GetHint("SDL_AUDIO_RESAMPLING_MODE");
    if (mode == nullptr) {
        return true;
    }
    std::string_view text = mode;
    return text.empty() || text == "0" || text == "default";
}

bool supported_rate(uint32_t rate) {
    return rate >= lowest_rate && rate <= highest_rate;
}

void check_padding(uint64_t padding, const std::vector<int16_t>& history, const std::vector<int16_t>& staging) {
    bool consistent = history.size() % 2 == 0 && staging.size() % 2 == 0 && history.size() <= 2 * padding &&
                      (history.empty() || history.size() >= padding) &&
                      (padding > 0 ? staging.size() < padding : staging.empty());
    if (!consistent) {
        throw std::runtime_error("Invalid save-state resampler padding");
    }
}

// A resampler rebuilt from the saved held-back input, which must come out as the saved one did.
std::unique_ptr<audio::StateStream> rebuild_resampler(uint32_t input_rate, uint32_t output_rate,
                                                      const std::vector<int16_t>& history,
                                                      const std::vector<int16_t>& staging) {
    auto stream = std::make_unique<audio::StateStream>(input_rate, output_rate);
    check_padding(stream->padding(), history, staging);
    std::vector<int16_t> produced;
    stream->put(history);
    stream->take_available(produced); // output already in the saved queue
    stream->put(staging);
    stream->take_available(produced);
    if (!produced.empty() || stream->history() != history || stream->staging() != staging) {
        throw std::runtime_error("SDL resampler state reconstruction mismatch");
    }
    return stream;
}

} // namespace

struct AudioPause::Impl {
    std::unique_lock<std::mutex> lock{audio::audio_mutex, std::defer_lock};
    std::unique_ptr<audio::StateStream> stream; // prepared; after commit the replaced one
    std::vector<int16_t> samples;
    std::array<uint8_t, dmem_bytes> saved_dmem{};
    dazaredovir::state::AudioState audio_state{};
    bool prepared = false;
    bool committed = false;
    bool owns_transaction = false;
    bool paused_playback = false;

    ~Impl() {
        if (owns_transaction) {
            if (paused_playback) {
                audio::resume_playback_locked();
            }
            state_audio_paused.store(false);
        }
        // The resampler and samples go before the lock is released (members after this body).
    }
};

AudioPause::AudioPause() : impl_(std::make_unique<Impl>()) {
    bool idle = false;
    if (!state_audio_paused.compare_exchange_strong(idle, true)) {
        throw std::runtime_error("Audio save-state transaction already active");
    }
    impl_->owns_transaction = true;
    impl_->lock.lock();
    audio::pause_playback_locked();
    impl_->paused_playback = true;
}

AudioPause::~AudioPause() = default;

std::vector<uint8_t> AudioPause::capture() const {
    if (!default_resampler()) {
        throw std::runtime_error(
            "Save states require SDL's default resampler; remove SDL_AUDIO_RESAMPLING_MODE override");
    }
    dazaredovir::state::AudioState timing = dazaredovir::state::capture_audio();
    dazaredovir::state::validate_audio(timing);
    const audio::StateStream* stream = audio::audio_stream.get();
    if (stream == nullptr) {
        throw std::runtime_error("Audio output is unavailable for saving state");
    }
    if (timing.sample_rate != stream->input_rate() || stream->output_rate() != audio::output_frequency) {
        throw std::runtime_error("Audio owners disagree at save-state boundary");
    }

    auto [first, second] = audio::audio_output.queued_parts();
    Writer writer;
    writer.reserve(20 + 12 + 2 * (stream->history().size() + stream->staging().size() + first.size() + second.size()) +
                   dmem_bytes);
    writer.u32(section_schema);
    writer.u32(timing.sample_rate);
    writer.u32(std::bit_cast<uint32_t>(timing.buffer_offset_frames));
    writer.u32(stream->input_rate());
    writer.u32(stream->output_rate());
    write_samples(writer, stream->history());
    write_samples(writer, stream->staging());
    write_samples(writer, first, second);
    writer.bytes(dmem);
    return writer.take();
}

void AudioPause::prepare(std::span<const uint8_t> section) {
    if (section.size() < 4) {
        throw std::runtime_error("Truncated save-state section");
    }
    Reader reader(section);
    if (reader.u32() != section_schema) {
        throw std::runtime_error("Unsupported audio save-state schema");
    }
    dazaredovir::state::AudioState timing{};
    timing.sample_rate = reader.u32();
    timing.buffer_offset_frames = std::bit_cast<float>(reader.u32());
    uint32_t input_rate = reader.u32();
    uint32_t output_rate = reader.u32();
    dazaredovir::state::validate_audio(timing);
    if (!supported_rate(input_rate) || !supported_rate(output_rate)) {
        throw std::runtime_error("Unsupported save-state audio sample rate");
    }
    if (input_rate != timing.sample_rate || output_rate != audio::audio_output_frequency) {
        throw std::runtime_error("Incompatible save-state audio output format");
    }
    std::vector<int16_t> history = read_samples(reader, history_limit);
    std::vector<int16_t> staging = read_samples(reader, staging_limit);
    std::vector<int16_t> queued = read_samples(reader, audio::OutputQueue::capacity);
    if (reader.remaining() < dmem_bytes) {
        throw std::runtime_error("Truncated save-state section");
    }
    if (reader.remaining() > dmem_bytes) {
        throw std::runtime_error("Trailing save-state section data");
    }
    std::span<const uint8_t> saved_dmem = reader.bytes(dmem_bytes);
    std::unique_ptr<audio::StateStream> stream = rebuild_resampler(input_rate, output_rate, history, staging);

    impl_->stream = std::move(stream);
    impl_->samples = std::move(queued);
    std::memcpy(impl_->saved_dmem.data(), saved_dmem.data(), dmem_bytes);
    impl_->audio_state = timing;
    impl_->prepared = true;
}

void AudioPause::commit() {
    if (!impl_->prepared || impl_->committed) {
        throw std::logic_error("Audio save-state commit needs one successful prepare");
    }
    std::swap(audio::audio_stream, impl_->stream);
    audio::audio_input_frequency = impl_->audio_state.sample_rate;
    audio::audio_output.replace(impl_->samples);
    audio::playback_clock.mark_consumed(std::chrono::steady_clock::now());
    audio::audio_started = impl_->samples.size() / 2 >= audio::audio_callback_frames;
    std::memcpy(dmem, impl_->saved_dmem.data(), dmem_bytes);
    dazaredovir::state::restore_audio(impl_->audio_state);
    impl_->committed = true;
}

AudioPlaybackPause::AudioPlaybackPause() {
    std::lock_guard lock(audio::audio_mutex);
    audio::pause_playback_locked();
}

AudioPlaybackPause::~AudioPlaybackPause() {
    std::lock_guard lock(audio::audio_mutex);
    audio::resume_playback_locked();
}

} // namespace dwg::state
