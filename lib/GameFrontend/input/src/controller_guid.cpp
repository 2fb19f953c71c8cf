#include "gameinput/controller_guid.hpp"

#include <SDL2/SDL_joystick.h>
#include <xxhash.h>

#include <array>

namespace gameinput {

uint64_t hash_controller_identity(int32_t vendor, int32_t product, int32_t version, int32_t crc16) {
    std::array<unsigned char, 16> record{};
    const int32_t values[] = {vendor, product, version, crc16};
    for (size_t i = 0; i < 4; ++i) {
        const auto value = static_cast<uint32_t>(values[i]);
        for (size_t byte = 0; byte < 4; ++byte) {
            record[i * 4 + byte] = static_cast<unsigned char>(value >> (8 * byte));
        }
    }
    return XXH3_64bits(record.data(), record.size());
}

namespace profiles {

ControllerGUID get_guid_from_sdl_controller(SDL_GameController* controller) {
    if (controller == nullptr) {
        return {};
    }
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
    if (joystick == nullptr) {
        return {};
    }
    ControllerGUID guid;
    if (const char* serial = SDL_JoystickGetSerial(joystick)) {
        guid.serial = serial;
    }
    Uint16 vendor = 0, product = 0, version = 0, crc16 = 0;
    SDL_GetJoystickGUIDInfo(SDL_JoystickGetGUID(joystick), &vendor, &product, &version, &crc16);
    guid.vendor = vendor;
    guid.product = product;
    guid.version = version;
    guid.crc16 = crc16;
    guid.hash = hash_controller_identity(guid.vendor, guid.product, guid.version, guid.crc16);
    return guid;
}

std::string get_string_from_controller_guid(const ControllerGUID& guid) {
    return "SERIAL_" + guid.serial + "_VID_" + std::to_string(guid.vendor) + "_PID_" + std::to_string(guid.product) +
           "_VERSION_" + std::to_string(guid.version) + "_CRC16_" + std::to_string(guid.crc16);
}

} // namespace profiles

} // namespace gameinput
