#include "app_shell/scripted_input.hpp"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <stdexcept>
#include <string>

namespace dwg::scripted_input {

namespace {

// The scanner reads reals in the calling thread's locale; the script's always use '.'.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread() : previous_(uselocale(c_locale())) {}
    ~CNumbersOnThisThread() { uselocale(previous_); }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    static locale_t c_locale() {
        static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (locale == static_cast<locale_t>(nullptr)) {
            throw std::runtime_error("The C locale cannot be made");
        }
        return locale;
    }
    locale_t previous_;
};

[[noreturn]] void reject() { throw std::invalid_argument(std::string(script_error)); }

bool within(float value, float limit) { return value >= -limit && value <= limit; } // false for NaN

// The first form whose conversions all succeed; it must have consumed the whole record.
Event parse_record(const std::string& record) {
    unsigned long long first = 0, last = 0;
    unsigned int buttons = 0, actions = 0;
    float x = 0, y = 0, aim_x = 0, aim_y = 0;
    int mouse_x = 0, mouse_y = 0;
    int consumed = -1;
    const char* text = record.c_str();
    if (std::sscanf(text, "%llu-%llu:%x:%f:%f:%f:%f:%x:%d:%d%n", &first, &last, &buttons, &x, &y, &aim_x, &aim_y,
                    &actions, &mouse_x, &mouse_y, &consumed) == 10) {
    } else if (std::sscanf(text, "%llu-%llu:%x:%f:%f:%f:%f:%x%n", &first, &last, &buttons, &x, &y, &aim_x, &aim_y,
                           &actions, &consumed) == 8) {
    } else if (std::sscanf(text, "%llu-%llu:%x:%f:%f:%f:%f%n", &first, &last, &buttons, &x, &y, &aim_x, &aim_y,
                           &consumed) == 7) {
    } else if (std::sscanf(text, "%llu-%llu:%x:%f:%f%n", &first, &last, &buttons, &x, &y, &consumed) == 5) {
    } else {
        reject();
    }
    if (consumed < 0 || static_cast<std::size_t>(consumed) != record.size() || first > last || buttons > 0xFFFF ||
        actions > 0xFFFF || !within(x, 1) || !within(y, 1) || !within(aim_x, 1) || !within(aim_y, 1) ||
        mouse_x < -1000 || mouse_x > 1000 || mouse_y < -1000 || mouse_y > 1000) {
        reject();
    }
    Event event;
    event.first = first;
    event.last = last;
    event.buttons = static_cast<std::uint16_t>(buttons);
    event.x = x;
    event.y = y;
    event.aim_x = aim_x;
    event.aim_y = aim_y;
    event.actions = static_cast<std::uint16_t>(actions);
    event.mouse_x = mouse_x;
    event.mouse_y = mouse_y;
    return event;
}

} // namespace

std::vector<Event> parse(std::string_view text) {
    std::vector<Event> events;
    if (text.empty()) {
        return events;
    }
    const CNumbersOnThisThread c_numbers;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        const std::string record(text.substr(start, end - start));
        if (record.empty()) {
            reject(); // an empty record anywhere but after the last ';'
        }
        Event event = parse_record(record);
        if (!events.empty() && event.first <= events.back().last) {
            reject();
        }
        events.push_back(event);
        start = end + 1;
    }
    return events;
}

const Event* active_event(const std::vector<Event>& events, std::uint64_t vi) {
    for (const Event& event : events) {
        if (event.first > vi) {
            return nullptr;
        }
        if (vi <= event.last) {
            return &event;
        }
    }
    return nullptr;
}

} // namespace dwg::scripted_input
