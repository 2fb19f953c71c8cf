#include "event.hpp"

#include <cstring>

namespace RE64 {

bool copyEventName(Event& event, std::string_view name) {
    if (!validEventName(name)) {
        event.name[0] = '\0';
        return false;
    }
    std::memcpy(event.name, name.data(), name.size());
    event.name[name.size()] = '\0';
    return true;
}

const char* categoryName(uint8_t category) {
    static constexpr const char* names[] = {"frame", "cpu", "gpu", "wait", "pacing", "upload", "compile", "io",
                                            "counter"};
    return category < std::size(names) ? names[category] : "unknown";
}

} // namespace RE64
