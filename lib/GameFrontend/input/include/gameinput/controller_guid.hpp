#pragma once

// The identity of a physical game controller across connections and runs. The hash keys the
// remembered-controller table; the text form keys the controller's own input profile, so two
// controllers of one model share the hash and differ in text only by their serial.

#include <cstdint>
#include <string>

#include <SDL2/SDL_gamecontroller.h>

namespace gameinput {

struct ControllerGUID {
    uint64_t hash = 0;  // 0 for the empty GUID, which stands for no controller
    std::string serial; // empty when SDL reports none
    int32_t vendor = 0;  // 0..65535 each, as SDL reports them
    int32_t product = 0;
    int32_t version = 0;
    int32_t crc16 = 0;

    friend bool operator==(const ControllerGUID&, const ControllerGUID&) = default;
};

// XXH3-64 (seed 0) of vendor, product, version and crc16, each as a 32-bit little-endian value.
uint64_t hash_controller_identity(int32_t vendor, int32_t product, int32_t version, int32_t crc16);

namespace profiles {

// The empty GUID for a null controller or one without a joystick.
ControllerGUID get_guid_from_sdl_controller(SDL_GameController* controller);
// "SERIAL_<serial>_VID_<vendor>_PID_<product>_VERSION_<version>_CRC16_<crc16>", decimal numbers.
std::string get_string_from_controller_guid(const ControllerGUID& guid);

} // namespace profiles

} // namespace gameinput
