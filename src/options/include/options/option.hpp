#pragma once

// One user option, declared once by the subsystem that owns it: the key the configuration files
// store, its type and range, its default, the settings page's label and help text, and the function
// every new value is handed to. The settings tabs, the files' schema and the pushes are all derived
// from the declaration; nothing else names the option.
//
// Threads: a declaration is constant once static initialisation is over and may be read anywhere.
// The change function runs on whichever thread applies configuration (the main thread at start-up,
// the UI thread later), so it must store its value in a form the subsystem's readers on the game's
// threads can take without a lock.

#include <type_traits>
#include <vector>

namespace dwg::options {

// A whole number on a slider: its bounds, its step, and whether the page shows it as a percentage.
struct Range {
    int min = 0;
    int max = 0;
    int step = 1;
    bool percent = false;

    constexpr int clamp(int value) const { return value < min ? min : value > max ? max : value; }
};

// One entry of an enumerated option: its value, the key the files store and the label shown.
template <typename E>
struct Choice {
    E value;
    const char* key;
    const char* label;
};

template <typename T>
struct Option {
    static_assert(std::is_same_v<T, bool> || std::is_same_v<T, int> || std::is_enum_v<T>,
                  "an option is a flag, a whole number or an enumeration");

    const char* key;
    const char* label = "";
    const char* help = "";
    T default_value{};
    // Whole numbers only: the values offered; the owner clamps what it is handed to the same bounds.
    Range range{};
    // Enumerations only, in the order the page shows them.
    std::vector<Choice<T>> choices{};
    // Receives the value at the first push and at every change; null for an option that is only
    // kept in the files (the shell's bookkeeping).
    void (*on_change)(T value) = nullptr;
    // Kept in the files, never shown.
    bool hidden = false;
};

} // namespace dwg::options
