#pragma once

// A world for save-media tests: guest memory, a configuration folder, and a scenario runner that
// starts the real save writer in a child process (the exit flag that ends the writer can be set only
// once per process), runs the test's body there and quits. GoogleTest checks made in the child are
// printed there and turn into its exit status.

#include "config_test_support.hpp"
#include "recomp/game.hpp"
#include "recomp/save.hpp"
#include "recomp.h"
#include "test_support/child_process.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <vector>

namespace save_test {

inline const std::u8string game_id = u8"savetest";

// The 512 MiB of accessible guest memory.
class GuestRam {
public:
    GuestRam();
    ~GuestRam();
    GuestRam(const GuestRam&) = delete;
    GuestRam& operator=(const GuestRam&) = delete;
    uint8_t* rdram() const { return rdram_; }
    uint8_t& byte(uint32_t address) {
        uint8_t* rdram = rdram_;
        return MEM_BU(0, static_cast<gpr>(static_cast<int32_t>(address)));
    }
    int32_t& word(uint32_t address) {
        uint8_t* rdram = rdram_;
        return MEM_W(0, static_cast<gpr>(static_cast<int32_t>(address)));
    }

private:
    uint8_t* rdram_;
};

inline std::filesystem::path save_path(const config_test::TempConfigFolder& folder) {
    return folder.path() / "saves" / "savetest.bin";
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// A pattern in which every byte depends on its position and the seed, so torn or shifted data shows.
std::vector<uint8_t> pattern(size_t size, uint8_t seed);

// Watches the save writer's file writes through the backup protocol's step hook. The counters are
// shared with the hook, which the writer may still hold after the watch is gone.
class WriteWatch {
public:
    WriteWatch(); // installs the hook
    ~WriteWatch();
    WriteWatch(const WriteWatch&) = delete;
    WriteWatch& operator=(const WriteWatch&) = delete;
    int attempts() const { return state_->attempts.load(); } // writes begun
    void wait_for_commit() { state_->committed.acquire(); }   // one finished write
    // While set, every write fails at its first step.
    void set_failing(bool failing) { state_->failing.store(failing); }

private:
    struct State {
        std::atomic<int> attempts{0};
        std::atomic<bool> failing{false};
        std::counting_semaphore<1024> committed{0};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Message boxes shown in this process, in order.
void record_message_boxes();
std::vector<std::string> message_boxes();

struct ScenarioOptions {
    recomp::SaveType save_type = recomp::SaveType::Sram;
};

// Starts the save writer for "savetest" in a child with the folder registered as configuration
// folder, runs the body on the child's main thread (a game thread), then quits and joins the writer.
dwg::test::ChildResult run_save_scenario(const ScenarioOptions& options, const std::function<void(GuestRam&)>& body);

// The child ended normally and every check in it passed.
void expect_clean(const dwg::test::ChildResult& result);

} // namespace save_test
