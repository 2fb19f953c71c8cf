#include "local_aot/prepare.hpp"

#include "local_aot/build.hpp"
#include "local_aot/files.hpp"
#include "local_aot/kit.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/overlay_registration.hpp"
#include "recomp/config_path.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace dwg::local_aot {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uintmax_t kModuleLimit = 0x10000000;
constexpr uintmax_t kReceiptLimit = 256;
constexpr uintmax_t kLogTail = 4096;

std::mutex preparation_mutex;
PreparationSetup setup;        // guarded by preparation_mutex

// The setup's application folder, else the runtime core's configuration folder. Caller holds
// preparation_mutex.
fs::path application_folder_locked() {
    return setup.application_folder.empty() ? recomp::get_config_path() : setup.application_folder;
}

bool prepared = false;         // guarded by preparation_mutex

void line(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

long long elapsed_ms(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// What a profile lacks to have its module built here, or nothing.
std::optional<std::string> missing_parts(const profile::GameProfile& game) {
    std::string missing;
    auto add = [&](const char* what) { missing += (missing.empty() ? "" : ", ") + std::string(what); };
    if (game.rom_sha256.size() != 64) add("the ROM digest");
    if (game.kit.archive == nullptr || game.kit.identity.size() != 64) add("a compilation kit with the image recipe");
    if (!game.guest_functions) add("the guest function names");
    if (missing.empty()) return std::nullopt;
    return "Game profile '" + std::string(game.id) + "' cannot prepare native game code: it lacks " + missing;
}

// Holds the cache folder's install.lock for as long as it lives.
class CacheLock {
public:
    explicit CacheLock(const fs::path& file) {
        descriptor_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor_ < 0) {
            throw std::runtime_error("Cannot open local compilation lock");
        }
        if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
            ::close(descriptor_);
            throw std::runtime_error("Another Duskwing instance is preparing this installation");
        }
    }
    ~CacheLock() { ::close(descriptor_); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int descriptor_ = -1;
};

bool entry_exists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// The receipt's one line when the file is a regular file of at most 256 bytes ending after that
// line (with or without its line feed).
std::optional<std::string> receipt_line(const fs::path& receipt) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(receipt, error)) || fs::file_size(receipt, error) > kReceiptLimit ||
        error) {
        return std::nullopt;
    }
    std::ifstream in(receipt, std::ios::binary);
    std::string text;
    std::getline(in, text);
    if (in.bad() || in.peek() != std::ifstream::traits_type::eof()) {
        return std::nullopt;
    }
    return text;
}

bool cache_hit(const fs::path& cache, const profile::GameProfile& game) {
    const fs::path module = cache / "game.so";
    const fs::path receipt = cache / "receipt.txt";
    regular(receipt);
    regular(module);
    if (!entry_exists(module) || !entry_exists(receipt)) return false;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(module, error)) || fs::file_size(module, error) > kModuleLimit ||
        error) {
        return false;
    }
    const auto line_text = receipt_line(receipt);
    if (!line_text) return false;
    std::string expected;
    try {
        expected = checksum(module, game.kit.identity);
    } catch (const std::runtime_error&) {
        return false;
    }
    return *line_text == expected && load(module, true, game);
}

// The last 4 KiB of the build's log, after two line feeds; empty when there is none.
std::string log_tail(const fs::path& log) {
    std::ifstream in(log, std::ios::binary | std::ios::ate);
    if (!in.is_open()) return {};
    const std::streamoff length = in.tellg();
    if (length <= 0) return {};
    const std::streamoff count = std::min<std::streamoff>(length, kLogTail);
    std::string tail(static_cast<size_t>(count), '\0');
    in.seekg(length - count);
    if (!in.read(tail.data(), count)) return {};
    return "\n\n" + tail;
}

void clear(const fs::path& folder, Progress& progress, bool check) {
    if (setup.clear_folder) {
        setup.clear_folder(folder, progress, check);
    } else {
        clear_tree(folder, progress, check);
    }
}

void remove_temporaries(const fs::path& cache, Progress& progress) {
    progress.report("Removing temporary setup files", 0, 0, false);
    clear(cache / "pending", progress, false);
    clear(cache / "tools", progress, false);
}

// Extracts, builds, validates and installs a new module; leaves the temporaries gone on every road.
void build(const fs::path& cache, std::span<const uint8_t> rom, const profile::GameProfile& game, Progress& progress,
           Clock::time_point start) {
    const fs::path tools = cache / "tools";
    const fs::path pending = cache / "pending";
    const fs::path module = cache / "game.so";
    const fs::path receipt = cache / "receipt.txt";
    for (const fs::path& installed : {module, receipt}) {
        regular(installed);
        std::error_code error;
        if (entry_exists(installed) && !fs::is_regular_file(fs::symlink_status(installed, error))) {
            throw std::runtime_error("The local module cache contains an unexpected file type");
        }
    }
    regular(cache / "compiler.log");

    try {
        regular(tools);
        fs::create_directory(tools);
        regular(pending);
        fs::create_directory(pending);
        progress.report("Preparing offline tools", 0, 0, true);
        extract(tools, progress, game.kit.archive(), game.kit.identity);
        compile(tools, pending, rom, progress);
        progress.check();

        const std::string receipt_text = checksum(pending / "game.so", game.kit.identity);
        if (!load(pending / "game.so", false, game)) {
            throw std::runtime_error("Locally compiled module failed compatibility validation");
        }
        regular(pending / "game.so");
        regular(module);
        fs::rename(pending / "game.so", module);

        {
            std::ofstream out(pending / "receipt.txt", std::ios::binary | std::ios::trunc);
            out << receipt_text << '\n';
            out.close();
            if (!out) throw std::runtime_error("Cannot save local compilation receipt");
        }
        regular(pending / "receipt.txt");
        regular(receipt);
        fs::rename(pending / "receipt.txt", receipt);

        remove_temporaries(cache, progress);
        if (!load(module, true, game)) {
            throw std::runtime_error("Locally compiled module failed compatibility validation");
        }
        line("DWG_LOCAL_AOT result=compiled elapsed_ms=" + std::to_string(elapsed_ms(start)) + "\n");
    } catch (...) {
        bool cancelled = false;
        std::string message;
        try {
            throw;
        } catch (const Cancelled&) {
            cancelled = true;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "Unknown native setup failure";
        }
        if (!cancelled) message += log_tail(pending / "compiler.log");
        try {
            remove_temporaries(cache, progress);
        } catch (const std::exception& e) {
            throw std::runtime_error(message + "\nTemporary setup cleanup failed: " + e.what() +
                                     "\nCheck free space and write access, then restart to retry cleanup.");
        }
        if (cancelled) throw;
        throw std::runtime_error(message);
    }
}

// Steps that may fail; true once the module is loaded and registered.
bool prepare_locked(std::span<const uint8_t> rom, const profile::GameProfile& game, Services& services,
                    Clock::time_point start) {
    if (auto missing = missing_parts(game)) throw std::runtime_error(*missing);
    if (rom.size() != game.rom_size || digest(rom) != game.rom_sha256) {
        throw std::runtime_error("The ROM does not match Starmoor North America revision 0");
    }
    if (prepared) return true;
    if (loaded.functions != nullptr) {
        register_loaded_overlays(game, setup.forwarders);
        prepared = true;
        return true;
    }
    if (game.rom_confirmed != nullptr) game.rom_confirmed(rom);

    const fs::path folder = application_folder_locked();
    const fs::path cache = folder / "cache" / "local-aot" / std::string(game.kit.identity);
    fs::path prefix;
    for (const fs::path& component : cache) {
        prefix /= component;
        regular(prefix);
    }
    regular(cache);
    fs::create_directories(cache);

    CacheLock lock(cache / "install.lock");
    if (entry_exists(cache / "pending") || entry_exists(cache / "tools")) {
        Progress progress(services);
        progress.report("Removing interrupted setup files", 0, 0, true);
        clear(cache / "pending", progress, true);
        clear(cache / "tools", progress, true);
    }
    if (cache_hit(cache, game)) {
        register_loaded_overlays(game, setup.forwarders);
        prepared = true;
        line("DWG_LOCAL_AOT result=cached elapsed_ms=" + std::to_string(elapsed_ms(start)) + "\n");
        return true;
    }
    {
        Progress progress(services);
        build(cache, rom, game, progress, start);
    }
    register_loaded_overlays(game, setup.forwarders);
    prepared = true;
    return true;
}

} // namespace

void configure_preparation(PreparationSetup next) {
    std::lock_guard hold(preparation_mutex);
    setup = std::move(next);
}

std::filesystem::path preparation_application_folder() {
    std::lock_guard hold(preparation_mutex);
    return application_folder_locked();
}

std::span<const profile::GuestForwarder> preparation_forwarders() {
    std::lock_guard hold(preparation_mutex);
    return setup.forwarders;
}

Services* preparation_services() {
    std::lock_guard hold(preparation_mutex);
    return setup.services;
}

const profile::GameProfile* preparation_profile() {
    std::lock_guard hold(preparation_mutex);
    return setup.profile;
}

bool prepare(std::span<const uint8_t> rom) {
    const Clock::time_point start = Clock::now();
    std::unique_lock hold(preparation_mutex);
    const profile::GameProfile& game = setup.profile != nullptr ? *setup.profile : profile::production_profile();
    if (setup.services == nullptr) {
        line("Local AOT: no UI services are configured for native code setup\n");
        return false;
    }
    Services& services = *setup.services;
    std::string what;
    try {
        return prepare_locked(rom, game, services, start);
    } catch (const Cancelled&) {
        line("DWG_LOCAL_AOT result=cancelled\n");
        return false;
    } catch (const std::exception& e) {
        what = e.what();
    }
    // The failure prompt is queued outside the lock: the UI queue is outside code.
    hold.unlock();
    line("Local AOT: " + what + "\n");
    try {
        Services* ui = &services;
        services.queue_ui_action([ui, what] {
            ui->open_info_prompt("Native code setup failed",
                                 "Native code setup did not finish. No existing game data was changed.\n\n" + what,
                                 "OK", [] {}, ButtonStyle::Danger);
        });
    } catch (const std::exception& queue_error) {
        line(std::string("Local AOT: cannot show the failure: ") + queue_error.what() + "\n");
    }
    return false;
}

} // namespace dwg::local_aot
