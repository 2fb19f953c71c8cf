// The rendezvous of the root threads: dwg_state_requested with nothing pending next to a relaxed
// atomic load; and the latency from a request to the transaction on the idle thread, next to the
// guest ping-pong round trip through two message queues, measured in the same run. After each
// request a host message wakes root 0, whose loop wakes roots 1 and 2 before it asks; the roots
// outrank one another in root order, so they arrive in the order they park. Runs on two cores, with
// SDL's dummy audio driver.
//
//   bench_save_state_rendezvous [rendezvous_rounds]

#include <SDL2/SDL.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <semaphore>
#include <span>
#include <stdexcept>
#include <vector>

#include "audio/output.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "recomp/game_status.hpp"
#include "recomp/start.hpp"
#include "recomp/thread_function.hpp"
#include "save_states/links/sidecar_links.hpp"
#include "save_states/rendezvous.hpp"

namespace {

using namespace dazaredovir;
using Clock = std::chrono::steady_clock;

constexpr uint32_t t_idle = 0x80100000, t_ping = 0x80100100, t_pong = 0x80100200;
constexpr uint32_t t_roots[3] = {0x80100300, 0x80100400, 0x80100500};
constexpr uint32_t q_ping = 0x80200000, q_pong = 0x80200020, q_park = 0x80200040;
constexpr uint32_t q_roots[3] = {0x80200060, 0x80200080, 0x802000A0};
constexpr uint32_t rings = 0x80300000;
constexpr uint32_t f_idle = 0x80001000, f_ping = 0x80001010, f_pong = 0x80001020;
constexpr uint32_t f_roots[3] = {0x80001030, 0x80001040, 0x80001050};
constexpr int warm_up = 2000;
constexpr int round_trips = 100000;

int rendezvous_rounds = 2000;
std::vector<uint64_t> guest_rtt(round_trips);
std::binary_semaphore pinged{0};
std::binary_semaphore roots_waiting{0};
std::atomic<int> roots_ready{0};
std::binary_semaphore transacted{0};
std::binary_semaphore completed{0};
Clock::time_point transaction_at;

uint64_t ns(Clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

void idle(uint8_t* rdram, recomp_context*) {
    pause_self(rdram);
}

void ping(uint8_t* rdram, recomp_context*) {
    osCreateMesgQueue(rdram, q_ping, rings, 1);
    osCreateMesgQueue(rdram, q_pong, rings + 0x10, 1);
    osCreateMesgQueue(rdram, q_park, rings + 0x20, 1);
    osCreateThread(rdram, t_pong, 2, f_pong, 0, 0x80500000, 20);
    osStartThread(rdram, t_pong);
    osStartThread(rdram, t_idle);
    for (int i = 0; i < warm_up + round_trips; ++i) {
        auto start = Clock::now();
        osSendMesg(rdram, q_ping, static_cast<uint32_t>(i), OS_MESG_BLOCK);
        osRecvMesg(rdram, q_pong, 0, OS_MESG_BLOCK);
        if (i >= warm_up) {
            guest_rtt[i - warm_up] = ns(Clock::now() - start);
        }
    }
    for (uint32_t root = 0; root < 3; ++root) {
        osCreateMesgQueue(rdram, q_roots[root], rings + 0x40 + 0x10 * root, 1);
        osCreateThread(rdram, t_roots[root], 10 + root, f_roots[root], 0, 0x80480000 - 0x10000 * root, 14 - 2 * root);
        osStartThread(rdram, t_roots[root]);
    }
    pinged.release();
    osRecvMesg(rdram, q_park, 0, OS_MESG_BLOCK); // stays blocked
}

void pong(uint8_t* rdram, recomp_context*) {
    for (;;) {
        osRecvMesg(rdram, q_ping, 0, OS_MESG_BLOCK);
        osSendMesg(rdram, q_pong, 0, OS_MESG_BLOCK);
    }
}

template <uint32_t Root>
void root(uint8_t* rdram, recomp_context* ctx) {
    recomp_context frame = *ctx;
    frame.f_odd = &frame.f0.u32h;
    uint64_t locals[4] = {};
    if (roots_ready.fetch_add(1) == 2) {
        roots_waiting.release();
    }
    for (;;) {
        osRecvMesg(rdram, q_roots[Root], 0, OS_MESG_BLOCK);
        if constexpr (Root == 0) {
            osSendMesg(rdram, q_roots[1], 0, OS_MESG_NOBLOCK);
            osSendMesg(rdram, q_roots[2], 0, OS_MESG_NOBLOCK);
        }
        if (dwg_state_requested() != 0) {
            dwg_state_root(rdram, &frame, Root, locals);
        }
    }
}

recomp_func_t* lookup(int32_t vram) {
    switch (static_cast<uint32_t>(vram)) {
    case f_idle: return idle;
    case f_ping: return ping;
    case f_pong: return pong;
    case f_roots[0]: return root<0>;
    case f_roots[1]: return root<1>;
    case f_roots[2]: return root<2>;
    }
    return nullptr;
}

void report(const char* what, std::vector<uint64_t> values) {
    std::sort(values.begin(), values.end());
    std::printf("%-52s median %9.2f us   p99 %9.2f us\n", what, values[values.size() / 2] / 1000.0,
                values[values.size() * 99 / 100] / 1000.0);
}

// Nanoseconds per call of `body` over `count` calls.
template <typename Body>
double per_call(uint64_t count, Body&& body) {
    auto start = Clock::now();
    for (uint64_t i = 0; i < count; ++i) {
        body();
    }
    return static_cast<double>(ns(Clock::now() - start)) / static_cast<double>(count);
}

// A sidecar of 64 copies of one byte; the benchmark only saves, so nothing is prepared.
template <typename Link>
class WordSidecar final : public Link {
public:
    explicit WordSidecar(uint8_t fill) : fill_(fill) {}
    std::vector<uint8_t> capture() override { return std::vector<uint8_t>(64, fill_); }
    std::unique_ptr<dwg::state::PreparedSidecar> prepare(std::span<const uint8_t>) override {
        throw std::runtime_error("the benchmark restores nothing");
    }

private:
    uint8_t fill_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        rendezvous_rounds = std::max(100, std::atoi(argv[1]));
    }
    cpu_set_t cores;
    CPU_ZERO(&cores);
    CPU_SET(0, &cores);
    CPU_SET(1, &cores);
    if (sched_setaffinity(0, sizeof(cores), &cores) != 0) {
        std::printf("(could not pin to two cores)\n");
    }

    // The question every root asks in its loop, with nothing pending.
    constexpr uint64_t calls = 200000000;
    std::atomic<uint32_t> flag{0};
    volatile uint32_t sink = 0;
    const double requested_ns = per_call(calls, [&] { sink = sink + dwg_state_requested(); });
    const double load_ns = per_call(calls, [&] { sink = sink + flag.load(std::memory_order_relaxed); });

    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || !dwg::audio::initialize_audio()) {
        std::printf("audio output did not start\n");
        return 1;
    }
    // Sidecars of a few words, as root 0 records them.
    static WordSidecar<dwg::state::EnhancementsSidecarLink> enhancements{1};
    static WordSidecar<dwg::state::ModernizationSidecarLink> modernization{2};
    dwg::state::lend<dwg::state::EnhancementsSidecarLink>(enhancements);
    dwg::state::lend<dwg::state::ModernizationSidecarLink>(modernization);
    dwg::state::initialize_rendezvous(
        [](dwg::state::Action, uint8_t*, const dwg::state::ParkedRoots&) {
            transaction_at = Clock::now();
            transacted.release();
        },
        [](dwg::state::Action, const std::optional<std::string>& error) {
            if (error) {
                std::printf("rendezvous failed: %s\n", error->c_str());
                std::exit(1);
            }
            completed.release();
        });

    auto memory = std::make_unique<uint8_t[]>(0x800000);
    uint8_t* rdram = memory.get();
    recomp::set_thread_function_hooks({lookup, nullptr});
    set_main_thread();
    init_thread_cleanup();
    recomp::game_status.store(static_cast<int32_t>(recomp::GameStatus::Running));
    osCreateThread(rdram, t_idle, 1, f_idle, 0, 0x80600000, 0);
    osCreateThread(rdram, t_ping, 2, f_ping, 0, 0x80580000, 20);
    osStartThread(rdram, t_ping);
    pinged.acquire();
    roots_waiting.acquire();

    std::vector<uint64_t> latency(rendezvous_rounds);
    for (int i = 0; i < rendezvous_rounds; ++i) {
        const auto start = Clock::now();
        if (!dwg::state::request(dwg::state::Action::save)) {
            std::printf("request refused\n");
            return 1;
        }
        enqueue_external_message(q_roots[0], 0, false, true);
        transacted.acquire();
        latency[i] = ns(transaction_at - start);
        completed.acquire();
    }
    quit();
    request_game_thread_shutdown();
    join_thread_cleaner_thread();
    dwg::audio::shutdown_audio();

    std::printf("dwg_state_requested, nothing pending: %.3f ns a call; relaxed atomic load: %.3f ns; ratio %.2f\n",
                requested_ns, load_ns, requested_ns / load_ns);
    report("guest ping-pong through two message queues", guest_rtt);
    report("request -> transaction", latency);
    std::sort(guest_rtt.begin(), guest_rtt.end());
    std::sort(latency.begin(), latency.end());
    std::printf("median ratio request-to-transaction / guest round trip: %.2f\n",
                static_cast<double>(latency[latency.size() / 2]) / guest_rtt[guest_rtt.size() / 2]);
    return 0;
}
