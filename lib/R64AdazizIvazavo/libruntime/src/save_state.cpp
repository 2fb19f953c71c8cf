// Save media in save states: a pause parks the save writer; within it the media are captured, or
// validated and then installed.
#include "save_context.hpp"

#include "recomp/game_status.hpp"
#include "recomp.h"

#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace recomp::state {

namespace {

using namespace save_detail;

// Guest byte offsets of the base address in each of the three 92-byte PI handles.
constexpr uint32_t handle_size = 92;
constexpr uint32_t handle_base_address = 12;

uint32_t handle_base(const SaveMediaState& state, uint32_t index) {
    uint32_t base;
    std::memcpy(&base, state.pi_handles.data() + index * handle_size + handle_base_address, sizeof(base));
    return base;
}

} // namespace

struct SaveMediaPause::Impl {
    std::unique_lock<std::mutex> operation_lock;
    uint8_t* rdram = nullptr;
    bool pause_active = false;
    std::optional<SaveMediaState> prepared;

    void release() noexcept {
        if (pause_active) {
            std::unique_lock lock{save_state_mutex};
            writer_state.pause_requested = false;
            save_state_cv.notify_all();
            save_state_cv.wait(lock, [] { return !writer_state.parked || !writer_state.running; });
            pause_active = false;
        }
        prepared.reset();
        if (operation_lock.owns_lock()) {
            operation_lock.unlock();
        }
    }
};

SaveMediaPause::SaveMediaPause(uint8_t* rdram) : impl_(std::make_unique<Impl>()) {
    impl_->rdram = rdram;
    impl_->operation_lock = std::unique_lock{save_operation_mutex, std::try_to_lock};
    if (!impl_->operation_lock.owns_lock()) {
        throw std::logic_error("Save-media operation already active");
    }

    const char* failure = nullptr;
    {
        std::unique_lock lock{save_state_mutex};
        if (!writer_state.running || recomp::exited.load()) {
            throw std::logic_error("Save-media writer is not running");
        }
        impl_->pause_active = true;
        writer_state.pause_requested = true;
        save_state_cv.wait(lock, [] { return writer_state.parked || !writer_state.running; });
        if (!writer_state.parked) {
            failure = "Save-media writer stopped during checkpoint";
        } else if (!writer_state.write_succeeded) {
            failure = "Cannot checkpoint after an unsuccessful normal save write";
        }
    }
    if (failure != nullptr) {
        impl_->release();
        throw std::logic_error(failure);
    }
}

SaveMediaPause::~SaveMediaPause() {
    impl_->release();
}

SaveMediaState SaveMediaPause::capture() const {
    SaveMediaState state;
    state.save_type = get_save_type();
    {
        auto& context = save_context();
        std::lock_guard lock{context.save_buffer_mutex};
        state.save_memory = context.save_buffer;
    }
    state.flash_write_buffer = flash_write_buffer;
    std::memcpy(state.pi_handles.data(), impl_->rdram + GUEST_OFFSET(pi_handle_block_address), pi_handle_block_size);
    return state;
}

void SaveMediaPause::prepare(const SaveMediaState& state) {
    if (state.save_type != get_save_type() || state.save_memory.size() != save_context().save_buffer.size()) {
        throw std::runtime_error("Save-state media type or size is incompatible");
    }
    uint32_t cart = handle_base(state, 0);
    uint32_t drive = handle_base(state, 1);
    uint32_t flash = handle_base(state, 2);
    if ((cart != 0 && cart != 0xB0000000u) || (drive != 0 && drive != 0xA6000000u) || flash != 0) {
        throw std::runtime_error("Save-state PI handle has an invalid device base");
    }
    impl_->prepared = state;
}

void SaveMediaPause::commit() {
    if (!impl_->prepared) {
        std::terminate(); // a transaction that skipped prepare is a programming error
    }
    SaveMediaState& state = *impl_->prepared;
    {
        auto& context = save_context();
        std::lock_guard lock{context.save_buffer_mutex};
        context.save_buffer.swap(state.save_memory);
    }
    flash_write_buffer = state.flash_write_buffer;
    std::memcpy(impl_->rdram + GUEST_OFFSET(pi_handle_block_address), state.pi_handles.data(), pi_handle_block_size);
    // No write signal: the file keeps its contents until the game writes again.
    impl_->prepared.reset();
}

} // namespace recomp::state
