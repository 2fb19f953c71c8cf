#include "virtual_pads.hpp"

#include <cstdlib>
#include <stdexcept>

namespace gameinput_test {

namespace {

struct SdlControllers {
    SdlControllers() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_Init(SDL_INIT_GAMECONTROLLER) != 0) {
            throw std::runtime_error(std::string("SDL_Init failed: ") + SDL_GetError());
        }
    }
    ~SdlControllers() { SDL_Quit(); }
};

int device_index_of(SDL_JoystickID instance) {
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == instance) {
            return index;
        }
    }
    return -1;
}

} // namespace

void start_sdl_controllers() {
    static SdlControllers controllers;
}

VirtualPad::VirtualPad(uint16_t vendor, uint16_t product, const std::string& name) : name_(name) {
    start_sdl_controllers();
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.vendor_id = vendor;
    desc.product_id = product;
    desc.name = name_.c_str();
    desc.userdata = this;
    desc.Rumble = &VirtualPad::record_rumble;
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) {
        throw std::runtime_error(std::string("SDL_JoystickAttachVirtualEx failed: ") + SDL_GetError());
    }
    instance_ = SDL_JoystickGetDeviceInstanceID(index);
    controller_ = SDL_GameControllerOpen(index);
    if (controller_ == nullptr) {
        throw std::runtime_error(std::string("SDL_GameControllerOpen failed: ") + SDL_GetError());
    }
}

int VirtualPad::device_index() const {
    return device_index_of(instance_);
}

void VirtualPad::set_axis(SDL_GameControllerAxis axis, int16_t value) {
    SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(controller_), axis, value);
}

void VirtualPad::set_trigger(SDL_GameControllerAxis axis, int16_t reads) {
    set_axis(axis, static_cast<int16_t>(2 * int32_t{reads} - 32768));
}

void VirtualPad::set_button(SDL_GameControllerButton button, bool pressed) {
    SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(controller_), button, pressed ? 1 : 0);
}

void VirtualPad::apply() {
    SDL_GameControllerUpdate();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

int VirtualPad::record_rumble(void* pad, Uint16 low, Uint16 high) {
    auto* self = static_cast<VirtualPad*>(pad);
    std::lock_guard lock(self->rumble_mutex_);
    self->rumbles_.emplace_back(low, high);
    return self->rumble_answer_;
}

std::vector<std::pair<uint16_t, uint16_t>> VirtualPad::rumbles() const {
    std::lock_guard lock(rumble_mutex_);
    return rumbles_;
}

void VirtualPad::set_rumble_answer(int answer) {
    std::lock_guard lock(rumble_mutex_);
    rumble_answer_ = answer;
}

VirtualPad::~VirtualPad() {
    SDL_GameControllerClose(controller_);
    // Device indices shift as pads come and go; the instance id does not.
    const int index = device_index_of(instance_);
    if (index >= 0) {
        SDL_JoystickDetachVirtual(index);
    }
}

} // namespace gameinput_test
