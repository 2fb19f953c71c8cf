#include <algorithm>
#include <string>
#include <vector>

#include "output_state.hpp"

namespace dwg::audio {

namespace {

std::vector<std::string> list_output_devices() {
    std::vector<std::string> names;
    int count = SDL_GetNumAudioDevices(0);
    for (int index = 0; index < count; ++index) {
        const char* name = SDL_GetAudioDeviceName(index, 0);
        if (name != nullptr && std::find(names.begin(), names.end(), name) == names.end()) {
            names.emplace_back(name);
        }
    }
    return names;
}

std::string default_device_name() {
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, 0) != 0 || name == nullptr) {
        SDL_free(name);
        return system_default_name;
    }
    std::string text = name;
    SDL_free(name);
    return text;
}

struct Opened {
    SDL_AudioDeviceID device = 0;
    uint32_t frames = 0;
};

// One open, by name or (null) the default; SDL converts when the hardware differs.
Opened open_device(const char* name) {
    SDL_AudioSpec wanted{};
    wanted.freq = static_cast<int>(output_frequency);
    wanted.format = AUDIO_S16LSB;
    wanted.channels = 2;
    wanted.samples = requested_device_frames;
    wanted.callback = device_callback;
    wanted.userdata = nullptr;
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(name, 0, &wanted, &obtained, 0);
    return {device, device != 0 ? obtained.samples : 0u};
}

std::string unavailable() {
    return std::string("Audio unavailable: ") + SDL_GetError();
}

} // namespace

std::pair<SDL_AudioDeviceID, uint32_t> open_output() {
    std::vector<std::string> names = list_output_devices();
    std::string selected;
    {
        std::lock_guard lock(devices_mutex);
        selected = devices.selected;
    }

    Opened opened;
    std::string active;
    std::string message;
    bool fallback = false;
    bool use_default = selected.empty();
    if (!use_default) {
        // Only a listed name is opened: a driver may take an arbitrary name as a path or address.
        if (std::find(names.begin(), names.end(), selected) != names.end()) {
            opened = open_device(selected.c_str());
            if (opened.device != 0) {
                active = selected;
            } else {
                message = std::string("Selected output unavailable: ") + SDL_GetError();
            }
        } else {
            message = "The selected output is not connected.";
        }
        fallback = opened.device == 0;
    }
    if (opened.device == 0) {
        opened = open_device(nullptr);
        if (opened.device != 0) {
            active = default_device_name();
        } else {
            if (!message.empty()) {
                message += ' ';
            }
            message += unavailable();
        }
    }

    {
        std::lock_guard lock(devices_mutex);
        devices.names = std::move(names);
        devices.active = std::move(active);
        devices.message = std::move(message);
        devices.fallback = fallback;
        devices.revision = ++devices_revision;
    }
    return {opened.device, opened.frames};
}

} // namespace dwg::audio
