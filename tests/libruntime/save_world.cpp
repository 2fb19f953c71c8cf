#include "save_world.hpp"

#include "dazaredovir/error_handling.hpp"
#include "dazaredovir/threads.hpp"
#include "recomp/backup_files.hpp"
#include "recomp/start.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace save_test {

namespace {

constexpr size_t guest_size = 0x20000000;

std::mutex message_box_mutex;
std::vector<std::string> shown; // guarded by message_box_mutex

void remember_message_box(const char* text) {
    std::lock_guard lock{message_box_mutex};
    shown.emplace_back(text);
}

} // namespace

GuestRam::GuestRam() {
    void* memory = mmap(nullptr, guest_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) {
        throw std::runtime_error("cannot map guest memory");
    }
    rdram_ = static_cast<uint8_t*>(memory);
}

GuestRam::~GuestRam() {
    munmap(rdram_, guest_size);
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    return dwg::test::read_file_bytes(path);
}

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream stream{path, std::ios::binary | std::ios::trunc};
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!stream) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t k = 0; k < size; k++) {
        bytes[k] = static_cast<uint8_t>((k * 131 + (k >> 8) * 7 + seed * 29 + 1) & 0xFF);
    }
    return bytes;
}

WriteWatch::WriteWatch() {
    recomp::set_backup_write_hook([state = state_](recomp::BackupWriteStep step, const std::filesystem::path&) {
        if (step == recomp::BackupWriteStep::TempOpen) {
            state->attempts.fetch_add(1);
            return !state->failing.load();
        }
        if (step == recomp::BackupWriteStep::TempRemove) {
            state->committed.release();
        }
        return true;
    });
}

WriteWatch::~WriteWatch() {
    recomp::set_backup_write_hook({});
}

void record_message_boxes() {
    dazaredovir::error_handling::set_callbacks({remember_message_box});
}

std::vector<std::string> message_boxes() {
    std::lock_guard lock{message_box_mutex};
    return shown;
}

dwg::test::ChildResult run_save_scenario(const ScenarioOptions& options, const std::function<void(GuestRam&)>& body) {
    return dwg::test::run_in_child([&] {
        // Failures recorded before the fork belong to the parent.
        const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
        const int parts_before = result.total_part_count();
        GuestRam ram;
        recomp::set_current_game(game_id);
        recomp::set_save_type(options.save_type);
        dazaredovir::set_main_thread();
        try {
            dazaredovir::init_saving(ram.rdram());
            body(ram);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "exception: " << error.what();
        }
        dazaredovir::quit();
        dazaredovir::join_saving_thread();
        bool failed = false;
        for (int k = parts_before; k < result.total_part_count(); k++) {
            failed = failed || result.GetTestPartResult(k).failed();
        }
        std::fflush(nullptr);
        _exit(failed ? 1 : 0);
    });
}

void expect_clean(const dwg::test::ChildResult& result) {
    EXPECT_TRUE(result.exited) << "signal " << result.status << "\n" << result.out << result.err;
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

} // namespace save_test
