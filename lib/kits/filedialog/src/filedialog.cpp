#include "filedialog/filedialog.hpp"

#include "outcome.hpp"

#include <dbus/dbus.h>

#include <atomic>
#include <mutex>

namespace filedialog {

namespace {

constexpr const char* no_backend = "No file dialog is available: no desktop portal answered and zenity is not installed";

// How many inits are not yet ended by a quit; dialogs work while it is above zero.
std::atomic<int> holders{0};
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

Selection show(const detail::Request& request) {
    if (holders.load() <= 0) {
        set_error("The file dialogs are not initialised: call filedialog::init first");
        return {};
    }
    detail::Outcome outcome;
    {
        OpenDialog open;
        outcome = detail::portal_show(request);
        if (outcome.answer == detail::Answer::unavailable) {
            outcome = detail::zenity_show(request);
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

namespace detail {

std::vector<std::string> filter_extensions(const Filter& filter) {
    std::vector<std::string> extensions;
    std::string_view rest = filter.extensions;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (!item.empty()) {
            extensions.emplace_back(item);
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return extensions;
}

} // namespace detail

bool init() {
    // Connections are used from whichever thread opens a dialog.
    if (!dbus_threads_init_default()) {
        set_error("The file dialogs cannot start: the D-Bus library could not set up its locks");
        return false;
    }
    set_error({});
    holders.fetch_add(1);
    return true;
}

void quit() {
    int held = holders.load();
    while (held > 0 && !holders.compare_exchange_weak(held, held - 1)) {
    }
}

Selection open_file(const std::vector<Filter>& filters) { return show({detail::Kind::open_one, filters, {}}); }

Selection open_files(const std::vector<Filter>& filters) { return show({detail::Kind::open_several, filters, {}}); }

Selection save_file(const std::vector<Filter>& filters, const std::string& suggested_name) {
    return show({detail::Kind::save, filters, suggested_name});
}

Selection choose_folder() { return show({detail::Kind::folder, {}, {}}); }

std::string last_error() {
    std::lock_guard lock(error_guard);
    return error_text;
}

bool is_open() { return open_dialogs.load() > 0; }

} // namespace filedialog
