#include "save_states/save_states.hpp"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "audio/save_state.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"
#include "dazaredovir/vi.hpp"
#include "filebytes/replace_file.hpp"
#include "recomp/game_status.hpp"
#include "recomp/heap.hpp"
#include "recomp/save.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/overlay_state.hpp"
#include "save_states/section_codecs.hpp"
#include "save_states/state_file.hpp"
#include "transaction_seams.hpp"

namespace dwg::state {

namespace {

struct Notice {
    std::string title;
    std::string message;
};

struct Service {
    std::mutex mutex;
    std::filesystem::path folder;  // guarded by mutex; empty before initialize
    Slot slot = Slot::manual;      // guarded by mutex: the slot of the pending request
    std::optional<Notice> notice;  // guarded by mutex: the latest, until taken
    bool transaction_noted = false; // guarded by mutex: the pending request's transaction set the notice
};

Service& service() {
    static Service instance;
    return instance;
}

std::atomic<detail::StepObserver> observer{nullptr};
std::atomic<uint64_t> size_limit{0};

void note(const detail::TransactionStep& step) {
    if (detail::StepObserver current = observer.load()) {
        current(step);
    }
}

void note(const char* name, uint8_t* rdram) {
    note(detail::TransactionStep{name, 0, {}, rdram, nullptr, nullptr});
}

// Notes a release once the pause declared after it has ended; silent when that pause never began.
struct ReleaseNote {
    const char* name;
    uint8_t* rdram;
    bool armed = false;
    ~ReleaseNote() {
        if (armed) {
            note(name, rdram);
        }
    }
};

const char* slot_name(Slot slot) {
    return slot == Slot::checkpoint ? "checkpoint" : "manual";
}

void set_notice(const char* title, std::string message, bool from_transaction) {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    state.notice = Notice{title, std::move(message)};
    state.transaction_noted = from_transaction;
}

// What the state operation on the graphics thread reads and fills.
struct Capture {
    uint8_t* rdram;
    const ParkedRoots* roots;
    const dazaredovir::state::TimerPause* timers;
    const AudioPause* audio;
    const recomp::state::SaveMediaPause* media;
    dazaredovir::renderer::RendererContext* context = nullptr;
    Sections sections;
};

void keep(Capture& capture, SectionId id, std::vector<uint8_t> payload) {
    static constexpr const char* names[section_count] = {"capture 1", "capture 2", "capture 3", "capture 4",
                                                          "capture 5", "capture 6", "capture 7", "capture 8",
                                                          "capture 9", "capture 10"};
    const uint32_t index = static_cast<uint32_t>(id);
    capture.sections[id] = std::move(payload);
    note(detail::TransactionStep{names[index - 1], index, capture.sections[id], capture.rdram, capture.roots,
                                 capture.context});
}

// Inside the renderer's state operation: every section, in id order.
void capture_sections(void* user) {
    Capture& capture = *static_cast<Capture*>(user);
    keep(capture, SectionId::guest_memory, capture_memory(capture.rdram, *capture.roots));
    keep(capture, SectionId::overlays, capture_overlays());
    keep(capture, SectionId::timers, encode_timers(capture.timers->captured()));
    keep(capture, SectionId::external_messages,
         encode_external_messages(dazaredovir::state::capture_external_messages()));
    keep(capture, SectionId::video, encode_video(dazaredovir::state::capture_video()));
    keep(capture, SectionId::audio, capture.audio->capture());
    keep(capture, SectionId::save_media, encode_save_media(capture.media->capture()));
    GameState game = captured_game_state();
    keep(capture, SectionId::enhancements, std::move(game.enhancements));
    keep(capture, SectionId::modernization, std::move(game.modernization));
    keep(capture, SectionId::renderer, capture.context->capture_state());
}

void in_state_operation(dazaredovir::renderer::RendererContext& context, void* user) {
    Capture& capture = *static_cast<Capture*>(user);
    capture.context = &context;
    context.run_state_operation(capture_sections, user);
}

// The sections of the running game, taken with the VI, the timers, audio and the save writer
// paused; the pauses have ended when this returns, on every road.
Sections capture_state_sections(uint8_t* rdram, const ParkedRoots& roots) {
    ReleaseNote video_released{"video released", rdram};
    dazaredovir::state::VideoPause video(false);
    video_released.armed = true;
    note("video paused", rdram);
    ReleaseNote timers_released{"timers released", rdram};
    dazaredovir::state::TimerPause timers;
    timers_released.armed = true;
    note("timers paused", rdram);
    ReleaseNote audio_released{"audio released", rdram};
    AudioPause audio;
    audio_released.armed = true;
    note("audio paused", rdram);
    ReleaseNote media_released{"save media released", rdram};
    recomp::state::SaveMediaPause media(rdram);
    media_released.armed = true;
    note("save media paused", rdram);
    recomp::state::validate_native_heap(rdram);
    note("heap checked", rdram);
    Capture capture{rdram, &roots, &timers, &audio, &media};
    dazaredovir::state::run_renderer_operation(in_state_operation, &capture);
    return std::move(capture.sections);
}

// The bytes of the file these sections make, without building it.
uint64_t state_file_size(const GameIdentity& game, const Sections& sections) {
    uint64_t size = 8 + 4 + 4 + 8 + 4 + game.game_id.size() + uint64_t{section_count} * 28 + 4;
    for (const auto& payload : sections.payloads) {
        size += payload.size();
    }
    return size;
}

void write_slot(const std::filesystem::path& path, const Sections& sections, uint8_t* rdram) {
    const GameIdentity game = current_game_identity();
    const uint64_t limit = size_limit.load() != 0 ? size_limit.load() : max_state_file_size;
    if (state_file_size(game, sections) > limit) {
        throw std::runtime_error(too_large_state_message);
    }
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || !std::filesystem::is_directory(path.parent_path(), error)) {
        throw std::runtime_error(state_folder_message);
    }
    const std::vector<uint8_t> file = encode_state_file(game, sections);
    note("writing", rdram);
    if (!filebytes::replace_file(path, file)) {
        throw std::runtime_error("Could not write the save state file");
    }
    note("file written", rdram);
}

std::filesystem::path slot_path(const std::filesystem::path& folder, Slot slot) {
    const std::u8string game_id = current_game_identity().game_id;
    std::u8string name = game_id + u8"-" + reinterpret_cast<const char8_t*>(slot_name(slot)) + u8".state";
    return folder / "states" / name;
}

Slot pending_slot() {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    return state.slot;
}

std::filesystem::path folder() {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    return state.folder;
}

// The rendezvous's transaction: runs on the idle thread with every root parked. It leaves its own
// notice: a quit meeting it ends the rendezvous without the completion.
void transact(Action action, uint8_t* rdram, const ParkedRoots& roots) {
    if (action != Action::save) {
        throw std::logic_error("Save-state restores are not available yet");
    }
    const Slot slot = pending_slot();
    try {
        const std::filesystem::path path = slot_path(folder(), slot);
        const Sections sections = capture_state_sections(rdram, roots);
        write_slot(path, sections, rdram);
    } catch (const dazaredovir::thread_terminated&) {
        // A pause answered by a thread that ended for the quit. Without the exit flag the roots
        // carry on: the request fails with this text rather than ending the idle thread.
        set_notice(save_title, quit_during_save_message, true);
        if (recomp::exited.load()) {
            throw;
        }
        throw std::runtime_error(quit_during_save_message);
    } catch (const std::exception& failure) {
        set_notice(save_title, failure.what(), true);
        throw;
    }
    set_notice(save_title, std::string("Saved to the ") + slot_name(slot) + " slot", true);
}

// For a request whose transaction never ran: the rendezvous's own failure.
void complete(Action action, const std::optional<std::string>& error) {
    if (action != Action::save) {
        return;
    }
    Service& state = service();
    std::lock_guard lock(state.mutex);
    if (!state.transaction_noted) {
        state.notice = Notice{save_title, error.value_or("Save state request ended without a result")};
    }
}

} // namespace

namespace detail {

void set_step_observer(StepObserver chosen) {
    observer.store(chosen);
}

void set_state_size_limit(uint64_t bytes) {
    size_limit.store(bytes);
}

} // namespace detail

void initialize(const std::filesystem::path& chosen) {
    if (chosen.empty()) {
        throw std::invalid_argument(missing_directory_message);
    }
    initialize_rendezvous(transact, complete);
    Service& state = service();
    std::lock_guard lock(state.mutex);
    state.folder = chosen;
}

std::filesystem::path slot_file(Slot slot) {
    const std::filesystem::path chosen = folder();
    if (chosen.empty()) {
        throw std::logic_error(missing_directory_message);
    }
    return slot_path(chosen, slot);
}

bool save(Slot slot) {
    Service& state = service();
    std::unique_lock lock(state.mutex);
    if (state.folder.empty()) {
        return false;
    }
    // The slot is set before the lock is released, so the transaction reads this request's slot.
    if (!request(Action::save)) {
        // Refused while the game does not run, too; only a request in progress has something to say.
        if (request_pending()) {
            state.notice = Notice{save_title, busy_message};
        }
        return false;
    }
    state.slot = slot;
    state.transaction_noted = false;
    return true;
}

bool take_notification(std::string& title, std::string& message) {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    if (!state.notice) {
        return false;
    }
    title = std::move(state.notice->title);
    message = std::move(state.notice->message);
    state.notice.reset();
    return true;
}

} // namespace dwg::state
