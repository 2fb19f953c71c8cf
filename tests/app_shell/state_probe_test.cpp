// The save-state rendezvous probe on the recompiled test cartridge, each run in a child process
// from the seeded module with the renderer double and SDL's disk audio: DWG_STATE_RENDEZVOUS_VI is
// read by the shell's diagnostics, the probe's callbacks go to the rendezvous as the start-up hands
// them over, and the shell's VI callback arms the request at that VI. A step observer sees the
// pauses start and end, copies guest memory once the VI, the timers and audio are paused (every root
// parked) and compares it before any pause ends, and counts on the graphics thread what the probe's
// runtime lines report. A second request in each run takes every pause again, which each refuses
// while an earlier one is still held.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_run.hpp"
#include "cart_save_states.hpp"
#include "seeded_run.hpp"
#include "state_probe_seams.hpp"

#include "app_shell/diagnostic_options.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/shell_state.hpp"
#include "app_shell/state_probe.hpp"
#include "app_shell/vi_callback.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "enhancements/enhancement_state.hpp"
#include "mipself/elf_file.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "modernization/modernization_state.hpp"
#include "recomp/heap.hpp"
#include "save_states/links/sidecar_links.hpp"
#include "save_states/memory_state.hpp"
#include "save_states/rendezvous.hpp"
#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <regex>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace cart_test;
namespace app = dwg::app;
namespace fs = std::filesystem;

constexpr const char* kProbeVi = "60";

uint32_t symbol_address(const char* name) {
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* symbol = elf.find_symbol(name);
    if (symbol == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return symbol->value;
}

// What the observer saw; it runs on the idle thread, the graphics thread and a guest thread, one
// probe at a time, and the driver reads it once the result is printed.
struct Seen {
    std::mutex mutex;
    std::vector<std::string> steps;                  // guarded by mutex
    std::string preflight_thread;                    // guarded by mutex
    size_t bindings = 0, pending_messages = 0;       // guarded by mutex
    size_t audio_bytes = 0;                          // guarded by mutex
    std::vector<uint8_t> paused_memory;              // guarded by mutex
    int memory_identical = -1;                       // guarded by mutex
    std::atomic<int> results{0};
    std::atomic<bool> corrupt_audio{false};
};
Seen seen;

void observe(const app::probe_seams::ProbeStep& step) {
    const std::string name = step.name;
    std::lock_guard lock(seen.mutex);
    seen.steps.push_back(name);
    if (name == "audio paused") {
        // The VI, the timers and audio are paused and every root is parked: nothing writes guest
        // memory until the first pause ends.
        seen.paused_memory.assign(step.rdram, step.rdram + dwg::state::guest_memory_size);
    } else if (name == "audio captured") {
        seen.audio_bytes = step.bytes.size();
        if (seen.corrupt_audio.exchange(false)) step.bytes[0] ^= 0x40; // the schema word
    } else if (name == "runtime preflight") {
        char thread[32] = {};
        pthread_getname_np(pthread_self(), thread, sizeof thread);
        seen.preflight_thread = thread;
        seen.bindings = dazaredovir::state::thread_bindings().size();
        seen.pending_messages = dazaredovir::state::capture_external_messages().size();
    } else if (name == "sidecars discarded") {
        seen.memory_identical =
            std::memcmp(seen.paused_memory.data(), step.rdram, dwg::state::guest_memory_size) == 0 ? 1 : 0;
    } else if (name == "result printed") {
        seen.results.fetch_add(1);
    }
}

// Waits for the `count`th probe result and prints what the observer saw of that probe:
// "probe <count> steps <a>,<b>,...", then, when the runtime part ran, "preflight thread <name>
// threads <n> pending_messages <n>", "memory identical <0|1>" and "audio bytes <n>".
void report_probe(int count) {
    dwg::test::wait_until([&] { return seen.results.load() >= count; }, "probe result " + std::to_string(count));
    std::lock_guard lock(seen.mutex);
    std::string steps;
    for (const std::string& step : seen.steps) steps += (steps.empty() ? "" : ",") + step;
    std::printf("probe %d steps %s\n", count, steps.c_str());
    if (!seen.preflight_thread.empty()) {
        std::printf("preflight thread %s threads %zu pending_messages %zu\n", seen.preflight_thread.c_str(),
                    seen.bindings, seen.pending_messages);
        std::printf("memory identical %d\n", seen.memory_identical);
        std::printf("audio bytes %zu\n", seen.audio_bytes);
    }
    std::fflush(stdout);
    seen.steps.clear();
    seen.preflight_thread.clear();
    seen.memory_identical = -1;
}

// The game's frame counter moves on by `frames` (VI, timers and the game's threads run again).
void print_frames_advance(uint32_t frame_address, uint32_t frames) {
    const uint32_t from = running_guest_word(frame_address);
    dwg::test::wait_until([&] { return running_guest_word(frame_address) >= from + frames; },
                          "the game's frame counter to advance", std::chrono::milliseconds(2));
    std::printf("frames advanced from %u\n", from);
    std::fflush(stdout);
}

// The save states as the probe runs see them: the request arms the rendezvous, everything else is
// refused as by the null.
class ProbeRequests final : public app::SaveStatesLink {
public:
    bool save(uint32_t) override { return false; }
    bool restore(uint32_t) override { return false; }
    bool request(uint32_t action) override { return dwg::state::request(static_cast<dwg::state::Action>(action)); }
    bool take_notification(std::string&, std::string&) override { return false; }
    void initialize(const fs::path&) override {}
};

// The real modernization sidecar, whose preparation answers as the null link does once `refuse` is
// set: the rendezvous still captures it, and the probe's preparation is refused.
struct RefusableModernization final : dwg::state::ModernizationSidecarLink {
    std::vector<uint8_t> capture() override { return real.capture(); }
    std::unique_ptr<dwg::state::PreparedSidecar> prepare(std::span<const uint8_t> payload) override {
        return refuse.load() ? dwg::state::NoModernizationSidecar{}.prepare(payload) : real.prepare(payload);
    }
    dwg::state::ModernizationSidecar real;
    std::atomic<bool> refuse{false};
};

RefusableModernization& modernization_sidecar() {
    static RefusableModernization sidecar;
    return sidecar;
}

// Asks for another probe the way the VI callback does.
void request_probe_again() {
    dwg::test::wait_until([] { return !dwg::state::request_pending(); }, "the last request to end");
    if (!app::linked<app::SaveStatesLink>().request(static_cast<uint32_t>(dwg::state::Action::save))) {
        throw std::runtime_error("the probe request was refused");
    }
}

// Once at the game's entry, with no other guest thread running: the guest heap hands out one block
// and takes it back, so it no longer describes itself in guest memory alone.
void allocate_once(uint8_t* rdram) {
    recomp::free(rdram, recomp::alloc(rdram, 16));
}

struct ProbeRun {
    // The first probe's audio section gets an unknown schema before it is prepared.
    bool corrupt_first_audio = false;
    dwg::test_cartridge::EntryObserver on_entry = nullptr;
    std::function<void()> while_running;
};

// One cartridge run with the probe installed from DWG_STATE_RENDEZVOUS_VI: the real enhancements and
// modernization sidecars lent to the save states, whose links both the rendezvous' captures and the
// probe's preparations go through; the save states' request arms the rendezvous.
dwg::test::ChildResult run_probe(const fs::path& folder, const ProbeRun& run) {
    return dwg::test::run_in_child([&] {
        app::diagnostics::reset();
        ::setenv("DWG_STATE_RENDEZVOUS_VI", kProbeVi, 1);
        app::diagnostics::read_state_options();
        if (!app::diagnostics::state_probe_requested()) throw std::runtime_error("the probe was not requested");
        app::StateProbeCallbacks probe = app::state_probe_callbacks();
        dwg::state::initialize_rendezvous(std::move(probe.transaction), std::move(probe.completion));
        app::probe_seams::set_probe_observer(observe);
        seen.corrupt_audio.store(run.corrupt_first_audio);

        static dwg::state::EnhancementsSidecar enhancements;
        dwg::state::lend<dwg::state::EnhancementsSidecarLink>(enhancements);
        dwg::state::lend<dwg::state::ModernizationSidecarLink>(modernization_sidecar());
        static ProbeRequests save_states;
        app::lend<app::SaveStatesLink>(save_states);

        TempFolder scratch;
        CartRunOptions options;
        options.profile = &seeded_cart_profile(scratch.path());
        options.host_audio = true;
        options.before_start_request = [&] {
            start_cart_disk_audio(folder / "audio");
        };
        options.events.on_vi = app::on_vi;
        options.on_entry = run.on_entry;
        options.while_running = [&] {
            std::printf("main loop at vi %llu\n", static_cast<unsigned long long>(app::vi_number.load()));
            run.while_running();
        };
        run_cartridge(cart_dir(), folder / "run", options);
    });
}

// Every thread the run started has ended but the modernization's metadata writer, which its sidecar
// capture starts and which lives as long as the process.
const std::string threads_left = "threads left 1\n";

// The probe's lines on stderr, in order.
std::vector<std::string> probe_lines(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("DWG_STATE_PROBE ", 0) == 0) lines.push_back(line);
    }
    return lines;
}

// The three parked-root lines from lines[first]: position, root index and a stack pointer inside
// the 8 MiB of guest memory.
void expect_parked_roots(const std::vector<std::string>& lines, size_t first) {
    for (size_t root = 0; root < 3; ++root) {
        SCOPED_TRACE("root " + std::to_string(root) + " from line " + std::to_string(first));
        const std::regex parked("DWG_STATE_PROBE parked_root=" + std::to_string(root) + " thread=0000000" +
                                std::to_string(root) + " sp=80[0-7][0-9A-F]{5}");
        EXPECT_TRUE(std::regex_match(lines[first + root], parked)) << lines[first + root];
    }
}

std::string value_after(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return "";
    const size_t end = text.find_first_of(" \n", at + key.size());
    return text.substr(at + key.size(), end - at - key.size());
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Any save-state file or non-empty "states" folder under the run's folders.
std::vector<std::string> written_states(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const bool state_file = entry.path().extension() == ".state";
        const bool filled_states = entry.is_directory() && entry.path().filename() == "states" &&
                                   !fs::is_empty(entry.path());
        if (state_file || filled_states) found.push_back(entry.path().string());
    }
    return found;
}

const std::string success_steps =
    "video paused,timers paused,audio paused,audio captured,heap checked,save media paused,sidecars prepared,"
    "runtime preflight,runtime preflight done,sidecars discarded,save media released,audio released,timers released,"
    "video released,result printed";

// At the probe's VI: the parked roots, the audio, sidecar, message, runtime and timer lines with
// what the components report, then the result; nothing is written, guest memory is unchanged, and
// the game plays on. A second request whose modernization preparation is refused ends in that refusal,
// every pause released in reverse order.
TEST(StateProbe, ReportsEveryCapturePathWritesNothingAndTheGamePlaysOn) {
    TempFolder folder;
    const uint32_t frame_address = symbol_address("cart_frame_index");
    ProbeRun run;
    run.while_running = [&] {
        report_probe(1);
        print_frames_advance(frame_address, 20);
        modernization_sidecar().refuse.store(true);
        request_probe_again();
        report_probe(2);
        print_frames_advance(frame_address, 5);
    };
    const dwg::test::ChildResult child = run_probe(folder.path(), run);
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_EQ(child.out.find("box "), std::string::npos) << child.out;
    EXPECT_NE(child.out.find(threads_left), std::string::npos) << child.out;

    const std::vector<std::string> lines = probe_lines(child.err);
    ASSERT_EQ(lines.size(), 15u) << child.err;
    EXPECT_EQ(lines[0], std::string("DWG_STATE_PROBE requested=1 vi=") + kProbeVi + " no_state_written=1");
    expect_parked_roots(lines, 1);
    EXPECT_EQ(lines[4], "DWG_STATE_PROBE audio_bytes=" + value_after(child.out, "audio bytes ") +
                            " native_heap_unused=1 no_live_restore=1");
    // The audio section is at least its fixed part (4,128 bytes) and a whole number of samples.
    const unsigned long audio_bytes = std::stoul(value_after(child.out, "audio bytes "));
    EXPECT_GE(audio_bytes, 4128u);
    EXPECT_EQ(audio_bytes % 2, 0u);
    // The payloads as the real sidecars captured them: the enhancements' at least its first
    // schema's block, the modernization's exactly its newest schema's size.
    const std::regex sidecars("DWG_STATE_PROBE owner_thread_sidecars=([0-9]+)/([0-9]+) no_live_restore=1");
    std::smatch sidecar_sizes;
    ASSERT_TRUE(std::regex_match(lines[5], sidecar_sizes, sidecars)) << lines[5];
    EXPECT_GE(std::stoul(sidecar_sizes[1]), dwg::state::enhancement_state_schema1_size);
    EXPECT_EQ(std::stoull(sidecar_sizes[2]), dwg::state::modernization_state_sizes.back());
    EXPECT_EQ(lines[6], "DWG_STATE_PROBE pending_messages=" + value_after(child.out, " pending_messages ") +
                            " no_live_restore=1");
    // The idle thread, the three roots and the thread waiting on its queue.
    EXPECT_EQ(value_after(child.out, " threads "), "5");
    EXPECT_EQ(lines[7], "DWG_STATE_PROBE runtime_preflight=1 threads=5 memory_bytes=8388608 no_live_restore=1 "
                        "no_state_written=1");
    // The game's one periodic timer (its audio tick).
    EXPECT_EQ(lines[8], "DWG_STATE_PROBE timers=1 video_resumed_on_return=1");
    EXPECT_EQ(lines[9], "DWG_STATE_PROBE result=rendezvous_complete no_state_written=1");
    // The second probe: parked again, its audio and heap passed, the program's slot refused.
    expect_parked_roots(lines, 10);
    EXPECT_TRUE(std::regex_match(
        lines[13], std::regex("DWG_STATE_PROBE audio_bytes=[0-9]+ native_heap_unused=1 no_live_restore=1")))
        << lines[13];
    EXPECT_EQ(lines[14], "DWG_STATE_PROBE result=The modernization save-state sidecar is not installed "
                         "no_state_written=1");

    EXPECT_NE(child.out.find("probe 1 steps " + success_steps + "\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("preflight thread Gfx Thread "), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("memory identical 1\n"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("probe 2 steps video paused,timers paused,audio paused,audio captured,heap checked,"
                             "save media paused,save media released,audio released,timers released,"
                             "video released,result printed\n"),
              std::string::npos)
        << child.out;
    EXPECT_EQ(occurrences(child.out, "frames advanced from "), 2u) << child.out;
    EXPECT_TRUE(written_states(folder.path()).empty()) << written_states(folder.path()).front();
}

// A step that throws ends the probe with its message: first an audio section that its preparation
// refuses, then (the audio intact) a guest heap that has handed out a block once. Each time the
// pauses taken end in reverse order, nothing is written and the game plays on.
TEST(StateProbe, AThrowingStepEndsInItsMessageWithThePausesReleasedInReverse) {
    TempFolder folder;
    const uint32_t frame_address = symbol_address("cart_frame_index");
    ProbeRun run;
    run.corrupt_first_audio = true;
    run.on_entry = allocate_once;
    run.while_running = [&] {
        report_probe(1);
        print_frames_advance(frame_address, 5);
        request_probe_again();
        report_probe(2);
        print_frames_advance(frame_address, 5);
    };
    const dwg::test::ChildResult child = run_probe(folder.path(), run);
    ASSERT_TRUE(child.exited) << child.err;
    ASSERT_EQ(child.status, 0) << child.out << child.err;
    EXPECT_NE(child.out.find(threads_left), std::string::npos) << child.out;

    const std::vector<std::string> lines = probe_lines(child.err);
    ASSERT_EQ(lines.size(), 9u) << child.err;
    EXPECT_EQ(lines[0], std::string("DWG_STATE_PROBE requested=1 vi=") + kProbeVi + " no_state_written=1");
    expect_parked_roots(lines, 1);
    EXPECT_EQ(lines[4], "DWG_STATE_PROBE result=Unsupported audio save-state schema no_state_written=1");
    expect_parked_roots(lines, 5);
    EXPECT_EQ(lines[8], "DWG_STATE_PROBE result=This session used native mod allocations not represented by the "
                        "save-state format no_state_written=1");
    const std::string released = "audio released,timers released,video released,result printed\n";
    EXPECT_NE(child.out.find("probe 1 steps video paused,timers paused,audio paused,audio captured," + released),
              std::string::npos)
        << child.out;
    EXPECT_NE(child.out.find("probe 2 steps video paused,timers paused,audio paused,audio captured," + released),
              std::string::npos)
        << child.out;
    EXPECT_EQ(occurrences(child.out, "frames advanced from "), 2u) << child.out;
    EXPECT_TRUE(written_states(folder.path()).empty()) << written_states(folder.path()).front();
}

} // namespace
