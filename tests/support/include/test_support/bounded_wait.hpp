#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <thread>
#include <unistd.h>

// Waits for something another thread brings about, each with a bound: a fault that never brings it
// about ends the process with a message naming what was awaited (status 124) instead of hanging it,
// so the test fails well within its ctest timeout. In a child process the parent's test then fails
// showing the message; in a test program ctest reports the test by name with the message.
namespace dwg::test {

inline constexpr std::chrono::seconds wait_limit{60};
// For a whole texture pack built from the cartridge's image: about 35 s under the sanitizers on a
// quiet machine, well over a minute while the suite's other heavy tests run beside it.
inline constexpr std::chrono::seconds long_work_limit{180};

// What explains a wait given up on this thread, printed before the message: a test driving a child
// program registers the program's output so far for as long as the program runs, since the process
// ends at once and nothing else would show why the awaited thing never came.
class GiveUpNote {
public:
    explicit GiveUpNote(std::function<std::string()> note) : note_(std::move(note)), outer_(innermost()) {
        innermost() = this;
    }
    ~GiveUpNote() { innermost() = outer_; }
    GiveUpNote(const GiveUpNote&) = delete;
    GiveUpNote& operator=(const GiveUpNote&) = delete;

    static void print_all() {
        for (const GiveUpNote* note = innermost(); note != nullptr; note = note->outer_) {
            const std::string text = note->note_();
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }

private:
    static const GiveUpNote*& innermost() {
        thread_local const GiveUpNote* top = nullptr;
        return top;
    }
    std::function<std::string()> note_;
    const GiveUpNote* outer_;
};

[[noreturn]] inline void give_up_waiting(const std::string& what, std::chrono::seconds limit = wait_limit) {
    GiveUpNote::print_all();
    std::fprintf(stderr, "gave up after %lld s waiting for %s\n", static_cast<long long>(limit.count()), what.c_str());
    std::fflush(nullptr);
    _exit(124);
}

template <typename Done>
void wait_until(Done&& done, const std::string& what, std::chrono::milliseconds poll = std::chrono::milliseconds(1),
                std::chrono::seconds limit = wait_limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            give_up_waiting(what, limit);
        }
        std::this_thread::sleep_for(poll);
    }
}

// A condition-variable wait with the same bound; `lock` holds the condition's mutex.
template <typename Lock, typename Done>
void wait_on(std::condition_variable& condition, Lock& lock, Done&& done, const std::string& what) {
    if (!condition.wait_for(lock, wait_limit, done)) {
        give_up_waiting(what);
    }
}

template <typename T>
void wait_for_future(const std::future<T>& future, const std::string& what) {
    if (future.wait_for(wait_limit) != std::future_status::ready) {
        give_up_waiting(what);
    }
}

// The calling thread's kernel id, for wait_until_blocked.
inline pid_t current_thread_id() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// True while the thread `tid` of this process sleeps in a futex wait: a condition-variable wait or a
// contended mutex, i.e. it has stopped where a test expects it to block.
inline bool blocked_in_futex(pid_t tid) {
    std::ifstream syscall_file("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long number = -1;
    return (syscall_file >> number) && number == SYS_futex;
}

// Waits until the thread `tid` is blocked in a futex wait or `finished()` holds (the thread went past
// where it should have blocked), so a test can then check that it did not finish — instead of
// sleeping for a while and hoping the thread got there.
template <typename Finished>
void wait_until_blocked(pid_t tid, Finished&& finished, const std::string& what) {
    wait_until([&] { return finished() || blocked_in_futex(tid); }, what);
}

} // namespace dwg::test
