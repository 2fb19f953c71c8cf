#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "game_hooks/input_prompts.hpp"
#include "gameinput/players.hpp"
#include "gameinput/profiles.hpp"

namespace dwg::input_prompts {

namespace {

using gameinput::GameInput;
using gameinput::InputDevice;

constexpr GameInput label_inputs[prompt_binding_count] = {
    GameInput::Z, GameInput::A, GameInput::INTERACT, GameInput::START, GameInput::CROUCH,
};

// One label under a sequence counter: a writer makes the counter odd, writes, and makes it even
// again; a reader retries while it is odd or moved during the copy. The text is kept in atomic
// words, so a copy that overlaps a write is a retried copy, never a race. Every access is
// sequentially consistent, which orders the words between the two counter changes without fences;
// a label is 16 words, read once per drawn prompt.
struct LabelSlot {
    static constexpr std::size_t word_count = label_size / sizeof(uint64_t);
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint64_t> words[word_count] = {};
};

LabelSlot label_slots[prompt_binding_count];
std::mutex label_writer; // one writer at a time; guards nothing else, held only while storing
std::atomic<int> prompt_device{device_keyboard};

void store_label(LabelSlot& slot, const Label& label) {
    uint64_t words[LabelSlot::word_count];
    std::memcpy(words, label.data(), label_size);
    slot.sequence.fetch_add(1);
    for (std::size_t i = 0; i < LabelSlot::word_count; ++i) {
        slot.words[i].store(words[i]);
    }
    slot.sequence.fetch_add(1);
}

Label load_label(const LabelSlot& slot) {
    uint64_t words[LabelSlot::word_count];
    for (;;) {
        const uint32_t before = slot.sequence.load();
        if (before % 2 != 0) {
            continue;
        }
        for (std::size_t i = 0; i < LabelSlot::word_count; ++i) {
            words[i] = slot.words[i].load();
        }
        if (slot.sequence.load() == before) {
            break;
        }
    }
    Label label;
    std::memcpy(label.data(), words, label_size);
    return label;
}

Label to_label(const std::string& text) {
    Label label{};
    std::memcpy(label.data(), text.data(), std::min(text.size(), label_size - 1));
    return label;
}

} // namespace

Label resolve_binding_label(GameInput input, bool controller_connected) {
    namespace profiles = gameinput::profiles;
    const InputDevice device = gameinput::players::get_player_input_device(0, false);
    int profile;
    if (device == InputDevice::Controller || device == InputDevice::Keyboard) {
        profile = profiles::get_input_profile_for_player(0, device);
    } else {
        profile = controller_connected ? profiles::get_sp_controller_profile_index()
                                       : profiles::get_sp_keyboard_profile_index();
    }
    if (profile < 0 || profile >= profiles::get_input_profile_count()) {
        return Label{};
    }
    for (std::size_t slot = 0; slot < gameinput::binding_slot_count; ++slot) {
        const std::string name = ascii_binding_name(profiles::get_input_binding(profile, input, slot));
        if (!name.empty()) {
            return to_label(name);
        }
    }
    return Label{};
}

void refresh_bindings(bool controller_connected) {
    // The input layer is asked with no lock of ours held.
    Label labels[prompt_binding_count];
    for (std::size_t i = 0; i < prompt_binding_count; ++i) {
        labels[i] = resolve_binding_label(label_inputs[i], controller_connected);
    }
    const InputDevice device = gameinput::players::get_player_input_device(0, false);
    {
        std::lock_guard lock(label_writer);
        for (std::size_t i = 0; i < prompt_binding_count; ++i) {
            store_label(label_slots[i], labels[i]);
        }
    }
    int shown;
    if (device == InputDevice::Controller) {
        shown = device_controller;
    } else if (device == InputDevice::Keyboard) {
        shown = device_keyboard;
    } else {
        shown = controller_connected ? device_controller : device_keyboard;
    }
    prompt_device.store(shown, std::memory_order_relaxed);
}

int current_device() {
    return prompt_device.load(std::memory_order_relaxed);
}

Label read_label(PromptBinding binding) {
    if (static_cast<std::size_t>(binding) >= prompt_binding_count) {
        throw std::out_of_range("No such prompt binding");
    }
    Label label = load_label(label_slots[static_cast<std::size_t>(binding)]);
    if (label[0] == '\0') {
        label = to_label("UNBOUND");
    }
    return label;
}

} // namespace dwg::input_prompts
