#include "app_shell/crash_reporter.hpp"

#include "app_shell/crash_report_text.hpp"
#include "app_shell/identity.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace dwg::crash_reporter {

namespace {

// Everything the handler touches is static and fixed in size: it may run while the heap is corrupt.
constexpr std::size_t report_path_capacity = 4096;
char report_path[report_path_capacity]; // written by install before any handler is set, then only read
alignas(16) char alternate_signal_stack[65536];

// Written on the VI thread and on guest threads, read by the handler on any thread: relaxed
// atomics, each field on its own (a report may pair a target with the caller of its neighbour).
std::atomic<std::uint64_t> current_vi{0};
std::atomic<std::int32_t> function_lookup_target{0};
std::atomic<const char*> function_lookup_caller{nullptr};

constexpr std::array fatal_signals{SIGSEGV, SIGABRT, SIGILL, SIGFPE, SIGBUS};
constexpr std::size_t backtrace_capacity = 64;

// Writes all of `text`, retrying after EINTR and going on after partial writes.
bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(fd, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Any failure only shortens the report: the caller ends the process either way.
void write_report(int signal, const siginfo_t* info) {
    const int fd = open(report_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    ReportText text;
    const auto address = info != nullptr ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    append_report_header(text, signal, address);
    if (write_all(fd, text.view())) {
        void* frames[backtrace_capacity];
        const int count = backtrace(frames, static_cast<int>(backtrace_capacity));
        backtrace_symbols_fd(frames, count, fd);
        fsync(fd);
    }
    close(fd);
}

void handle_fatal_signal(int signal, siginfo_t* info, void* /*context*/) {
    const int saved_errno = errno;
    write_report(signal, info);
    errno = saved_errno;

    // End as the signal would have ended the process: the default action, with the signal no
    // longer blocked (it is while its handler runs), so the raise takes effect here.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal, &default_action, nullptr);
    sigset_t only_this;
    sigemptyset(&only_this);
    sigaddset(&only_this, signal);
    pthread_sigmask(SIG_UNBLOCK, &only_this, nullptr);
    raise(signal);
    _exit(128 + signal);
}

[[noreturn]] void handle_terminate() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Fatal unhandled exception: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Fatal unhandled non-standard exception\n");
        }
    }
    std::fflush(stderr);
    std::abort();
}

} // namespace

void append_report_header(ReportText& text, int signal, std::uintptr_t address) noexcept {
    text.append("DWG_CRASH version=");
    text.append(app::build_label);
    text.append("\nmain_commit=");
    text.append(app::commit_identifier());
    text.append("\nsource_fingerprint=");
    text.append(app::source_fingerprint());
    text.append("\nplatform=linux\nvi=");
    append_unsigned(text, current_vi.load(std::memory_order_relaxed), NumberBase::decimal);
    text.append("\nsignal=");
    append_unsigned(text, static_cast<unsigned>(signal), NumberBase::decimal);
    text.append("\naddress=0x");
    append_unsigned(text, address, NumberBase::hexadecimal);
    text.append("\nfunction_lookup_target=0x");
    append_unsigned(text, static_cast<std::uint32_t>(function_lookup_target.load(std::memory_order_relaxed)),
                    NumberBase::hexadecimal);
    text.append("\nfunction_lookup_caller=");
    const char* caller = function_lookup_caller.load(std::memory_order_relaxed);
    text.append(caller != nullptr ? std::string_view(caller) : std::string_view("none"));
    text.append("\nbacktrace:\n");
}

void install(const std::filesystem::path& folder) {
    const std::string path = (folder / "crash-last.txt").string();
    if (path.size() >= report_path_capacity) {
        throw std::runtime_error("Crash report path exceeds platform limit");
    }
    std::memcpy(report_path, path.c_str(), path.size() + 1);

    stack_t stack{};
    stack.ss_sp = alternate_signal_stack;
    stack.ss_size = sizeof alternate_signal_stack;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) {
        throw std::runtime_error("Failed to install crash alternate stack");
    }

    // The first backtrace loads the unwinder; in a crash, loading it could need the heap.
    void* frame = nullptr;
    backtrace(&frame, 1);

    struct sigaction action {};
    action.sa_sigaction = handle_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (const int signal : fatal_signals) {
        if (sigaction(signal, &action, nullptr) != 0) {
            throw std::runtime_error("Failed to install crash signal handler");
        }
    }

    std::set_terminate(handle_terminate);
}

void set_vi(std::uint64_t vi) noexcept { current_vi.store(vi, std::memory_order_relaxed); }

void set_function_lookup_failure(std::int32_t target, const char* caller) noexcept {
    function_lookup_target.store(target, std::memory_order_relaxed);
    function_lookup_caller.store(caller != nullptr ? caller : "unknown", std::memory_order_relaxed);
}

} // namespace dwg::crash_reporter
