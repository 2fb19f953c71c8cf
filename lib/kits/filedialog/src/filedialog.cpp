#include "filedialog/filedialog.hpp"

#include "outcome.hpp"

#include <dbus/dbus.h>

#include <atomic>
#include <mutex>

namespace filedialog {

namespace {

constexpr const char* no_backend = "No file dialog is available: no desktop portal answered and zenity is not installed";

std::atomic<bool> initialised{false};
std::atomic<int> open_dialogs{0};

std::mutex error_guard;
std::string error_text; // guarded by error_guard

void set_error(std::string text) {
    std::lock_guard lock(error_guard);
    error_text = std::move(text);
}

// Counts one dialog as open for as long as the call waits, on every return path.
class OpenDialog {
public:
    OpenDialog() { open_dialogs.fetch_add(1); }
    ~OpenDialog() { open_dialogs.fetch_sub(1); }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;
};

Selection open(bool multiple) {
    if (!initialised.load()) {
        set_error("The file dialogs are not initialised: call filedialog::init first");
        return {};
    }
    detail::Outcome outcome;
    {
        OpenDialog open;
        outcome = detail::portal_open(multiple);
        if (outcome.answer == detail::Answer::unavailable) {
            outcome = detail::zenity_open(multiple);
        }
    }
    switch (outcome.answer) {
    case detail::Answer::chosen:
        set_error({});
        return {true, std::move(outcome.paths)};
    case detail::Answer::cancelled:
        set_error({});
        return {};
    case detail::Answer::failed:
        set_error(std::move(outcome.error));
        return {};
    case detail::Answer::unavailable:
        break;
    }
    set_error(no_backend);
    return {};
}

} // namespace

bool init() {
    // Connections are used from whichever thread opens a dialog.
    if (!dbus_threads_init_default()) {
        set_error("The file dialogs cannot start: the D-Bus library could not set up its locks");
        return false;
    }
    set_error({});
    initialised.store(true);
    return true;
}

void quit() { initialised.store(false); }

Selection open_file() { return open(false); }

Selection open_files() { return open(true); }

std::string last_error() {
    std::lock_guard lock(error_guard);
    return error_text;
}

bool is_open() { return open_dialogs.load() > 0; }

} // namespace filedialog
