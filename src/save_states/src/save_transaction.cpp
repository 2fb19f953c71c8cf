#include "save_states/save_states.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "audio/save_state.hpp"
#include "dazaredovir/audio.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"
#include "dazaredovir/vi.hpp"
#include "filebytes/replace_file.hpp"
#include "recomp/game_status.hpp"
#include "recomp/heap.hpp"
#include "recomp/save.hpp"
#include "save_states/links/audio_activity_link.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/overlay_state.hpp"
#include "save_states/pause_ladder.hpp"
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
    // Guarded by mutex: a transaction's notice, handed out only once its request has ended (every
    // root resumed), so that whoever reads it may ask again at once.
    std::optional<Notice> held_notice;
    bool transaction_noted = false; // guarded by mutex: the pending request's transaction set the notice
    std::shared_ptr<const Sections> sections; // guarded by mutex: the pending restore's checked file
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

const char* slot_name(Slot slot) {
    return slot == Slot::checkpoint ? "checkpoint" : "manual";
}

void set_notice(const char* title, std::string message, bool from_transaction) {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    state.held_notice = Notice{title, std::move(message)};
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

// Runs `inside(timers, audio, media)` under the save's pauses with the native heap checked.
template <typename Inside>
void under_pauses(uint8_t* rdram, Inside&& inside) {
    const auto note_step = [rdram](const char* name) { note(name, rdram); };
    under_save_pauses(rdram, note_step, [](AudioPause&) {},
                      [&](dazaredovir::state::TimerPause& timers, AudioPause& audio,
                          recomp::state::SaveMediaPause& media) {
                          recomp::state::validate_native_heap(rdram);
                          note("heap checked", rdram);
                          inside(timers, audio, media);
                      });
}

// The sections of the running game.
Sections capture_state_sections(uint8_t* rdram, const ParkedRoots& roots) {
    Sections sections;
    under_pauses(rdram, [&](dazaredovir::state::TimerPause& timers, AudioPause& audio,
                            recomp::state::SaveMediaPause& media) {
        Capture capture{rdram, &roots, &timers, &audio, &media};
        dazaredovir::state::run_renderer_operation(in_state_operation, &capture);
        sections = std::move(capture.sections);
    });
    return sections;
}

// What the restore's state operation reads.
struct Restore {
    uint8_t* rdram;
    const ParkedRoots* roots;
    dazaredovir::state::TimerPause* timers;
    AudioPause* audio;
    recomp::state::SaveMediaPause* media;
    const Sections* sections;
    dazaredovir::renderer::RendererContext* context = nullptr;
};

void note_section(const char* const (&names)[section_count], SectionId id, const Restore& restore) {
    const uint32_t index = static_cast<uint32_t>(id);
    note(detail::TransactionStep{names[index - 1], index, (*restore.sections)[id], restore.rdram, restore.roots,
                                 restore.context});
}

constexpr const char* prepare_names[section_count] = {"prepare 1", "prepare 2", "prepare 3", "prepare 4",
                                                      "prepare 5", "prepare 6", "prepare 7", "prepare 8",
                                                      "prepare 9", "prepare 10"};
constexpr const char* commit_names[section_count] = {"commit 1", "commit 2", "commit 3", "commit 4", "commit 5",
                                                     "commit 6", "commit 7", "commit 8", "commit 9", "commit 10"};

// Inside the renderer's state operation: every section prepared in id order, the saved roots
// staged, and only then everything committed in id order. A refusal leaves live state untouched;
// what was prepared goes with the exception (the rendezvous destroys the staged sidecars).
void restore_sections(void* user) {
    Restore& restore = *static_cast<Restore*>(user);
    const Sections& sections = *restore.sections;
    // 1 first: its image is what the timers, the messages and the video are checked against.
    const std::vector<uint8_t> image = prepare_memory(sections[SectionId::guest_memory], *restore.roots);
    note_section(prepare_names, SectionId::guest_memory, restore);
    PreparedOverlays overlays(sections[SectionId::overlays]);
    note_section(prepare_names, SectionId::overlays, restore);
    restore.timers->prepare(decode_timers(sections[SectionId::timers]), image);
    note_section(prepare_names, SectionId::timers, restore);
    dazaredovir::state::PreparedExternalMessages messages(
        decode_external_messages(sections[SectionId::external_messages]), image,
        dazaredovir::state::thread_bindings());
    note_section(prepare_names, SectionId::external_messages, restore);
    const dazaredovir::state::VideoState video = decode_video(sections[SectionId::video]);
    dazaredovir::state::validate_video(video, image);
    note_section(prepare_names, SectionId::video, restore);
    restore.audio->prepare(sections[SectionId::audio]);
    note_section(prepare_names, SectionId::audio, restore);
    restore.media->prepare(decode_save_media(sections[SectionId::save_media]));
    note_section(prepare_names, SectionId::save_media, restore);
    stage_restore_game({sections[SectionId::enhancements], sections[SectionId::modernization]});
    note_section(prepare_names, SectionId::enhancements, restore);
    note_section(prepare_names, SectionId::modernization, restore);
    std::unique_ptr<dazaredovir::renderer::PreparedRendererState> renderer =
        restore.context->prepare_state(sections[SectionId::renderer]);
    if (!renderer) {
        throw std::runtime_error("The renderer prepared no state to restore");
    }
    note_section(prepare_names, SectionId::renderer, restore);
    const MemorySection memory = decode_memory_section(sections[SectionId::guest_memory]);
    ParkedRoots saved{};
    std::copy(memory.roots.begin(), memory.roots.end(), saved.begin());
    stage_restore_roots(saved);
    note("roots staged", restore.rdram);

    std::memcpy(restore.rdram, image.data(), image.size());
    note_section(commit_names, SectionId::guest_memory, restore);
    overlays.commit();
    note_section(commit_names, SectionId::overlays, restore);
    restore.timers->commit();
    note_section(commit_names, SectionId::timers, restore);
    messages.commit();
    note_section(commit_names, SectionId::external_messages, restore);
    dazaredovir::state::restore_video(video);
    note_section(commit_names, SectionId::video, restore);
    restore.audio->commit();
    note_section(commit_names, SectionId::audio, restore);
    restore.media->commit();
    note_section(commit_names, SectionId::save_media, restore);
    // The sidecars (8 and 9) are committed by root 0 as it resumes.
    renderer->commit();
    note_section(commit_names, SectionId::renderer, restore);
}

void in_restore_operation(dazaredovir::renderer::RendererContext& context, void* user) {
    Restore& restore = *static_cast<Restore*>(user);
    restore.context = &context;
    context.run_state_operation(restore_sections, user);
}

void restore_state_sections(uint8_t* rdram, const ParkedRoots& roots, const Sections& sections) {
    under_pauses(rdram, [&](dazaredovir::state::TimerPause& timers, AudioPause& audio,
                            recomp::state::SaveMediaPause& media) {
        Restore restore{rdram, &roots, &timers, &audio, &media, &sections};
        dazaredovir::state::run_renderer_operation(in_restore_operation, &restore);
    });
}

// The bytes of the file these sections make, without building it.
uint64_t state_file_size(const GameIdentity& game, const Sections& sections) {
    uint64_t size = 8 + 4 + 4 + 8 + 4 + game.game_id.size() + uint64_t{section_count} * 28 + 4;
    for (const auto& payload : sections.payloads) {
        size += payload.size();
    }
    return size;
}

// True when the file reached the disk; false when it is in place but its folder's sync failed.
bool write_slot(const std::filesystem::path& path, const Sections& sections, uint8_t* rdram) {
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
    const filebytes::ReplaceResult written = filebytes::replace_file(path, file);
    if (written == filebytes::ReplaceResult::failed) {
        throw std::runtime_error("Could not write the save state file");
    }
    note("file written", rdram);
    return written == filebytes::ReplaceResult::durable;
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

const char* title_of(Action action) {
    return action == Action::restore ? restore_title : save_title;
}

// The restore's checked file, read before the request was armed.
std::shared_ptr<const Sections> pending_sections() {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    return state.sections;
}

void report_audio_activity(uint8_t* rdram) {
    if (const auto activity = linked<AudioActivityLink>().restored_activity(rdram)) {
        dazaredovir::set_audio_activity(*activity);
    }
}

// The rendezvous's transaction: runs on the idle thread with every root parked. It leaves its own
// notice: a quit meeting it ends the rendezvous without the completion.
void transact(Action action, uint8_t* rdram, const ParkedRoots& roots) {
    const Slot slot = pending_slot();
    const char* title = title_of(action);
    bool durable = true;
    try {
        if (action == Action::save) {
            const std::filesystem::path path = slot_path(folder(), slot);
            const Sections sections = capture_state_sections(rdram, roots);
            durable = write_slot(path, sections, rdram);
        } else {
            const std::shared_ptr<const Sections> sections = pending_sections();
            if (!sections) {
                throw std::logic_error("A restore needs its checked file");
            }
            restore_state_sections(rdram, roots, *sections);
            report_audio_activity(rdram);
        }
    } catch (const dazaredovir::thread_terminated&) {
        // A pause answered by a thread that ended for the quit. Without the exit flag the roots
        // carry on: the request fails with this text rather than ending the idle thread.
        set_notice(title, quit_during_save_message, true);
        if (recomp::exited.load()) {
            throw;
        }
        throw std::runtime_error(quit_during_save_message);
    } catch (const std::exception& failure) {
        set_notice(title, failure.what(), true);
        throw;
    }
    if (!durable) {
        set_notice(title, not_durable_message, true);
        return;
    }
    set_notice(title,
               std::string(action == Action::save ? "Saved to the " : "Restored the ") + slot_name(slot) + " slot",
               true);
}

// For a request whose transaction never ran: the rendezvous's own failure.
void complete(Action action, const std::optional<std::string>& error) {
    if (action != Action::save && action != Action::restore) {
        return;
    }
    Service& state = service();
    std::lock_guard lock(state.mutex);
    state.sections.reset();
    if (!state.transaction_noted) {
        state.notice = Notice{title_of(action), error.value_or("Save state request ended without a result")};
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

namespace {

// Arms the rendezvous for `action` into or from `slot`; `sections` is a restore's checked file.
bool arm(Action action, Slot slot, std::shared_ptr<const Sections> sections) {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    // The slot is set before the lock is released, so the transaction reads this request's slot.
    if (!request(action)) {
        // Refused while the game does not run, too; only a request in progress has something to say.
        if (request_pending()) {
            state.notice = Notice{title_of(action), busy_message};
        }
        return false;
    }
    state.slot = slot;
    state.sections = std::move(sections);
    state.transaction_noted = false;
    // An earlier request's notice not taken yet belongs to a request that has ended.
    if (state.held_notice) {
        state.notice = std::move(state.held_notice);
        state.held_notice.reset();
    }
    return true;
}

} // namespace

bool save(Slot slot) {
    if (folder().empty()) {
        return false;
    }
    return arm(Action::save, slot, nullptr);
}

bool restore(Slot slot) {
    const std::filesystem::path chosen = folder();
    if (chosen.empty()) {
        return false;
    }
    if (request_pending()) {
        Service& state = service();
        std::lock_guard lock(state.mutex);
        state.notice = Notice{restore_title, busy_message};
        return false;
    }
    // The whole file is checked before anything is paused: a bad one never touches the game.
    std::shared_ptr<const Sections> sections;
    try {
        sections = std::make_shared<const Sections>(read_state_file(slot_path(chosen, slot)));
    } catch (const std::exception& failure) {
        Service& state = service();
        std::lock_guard lock(state.mutex);
        state.notice = Notice{restore_title, failure.what()};
        return false;
    }
    return arm(Action::restore, slot, std::move(sections));
}

bool take_notification(std::string& title, std::string& message) {
    Service& state = service();
    std::lock_guard lock(state.mutex);
    std::optional<Notice>* taken = &state.notice;
    if (!state.notice) {
        if (!state.held_notice || request_pending()) {
            return false;
        }
        taken = &state.held_notice;
    }
    title = std::move((*taken)->title);
    message = std::move((*taken)->message);
    taken->reset();
    return true;
}

} // namespace dwg::state
