// The control folder driven as an outside tool drives it: each request written under another name
// and renamed to "command.txt", then "status.json" read (strictly, by Python against its schema, for
// the running and the final form) once a status written after the request is on disk. Also the
// folder's claim: made private, and refused when anyone else could write to it.
#include "control_directory.hpp"
#include "profiler_observation.hpp"
#include "profiler_world.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace control_directory_test {

namespace fs = std::filesystem;
using profiler_test::Recording;

class ControlFolder : public testing::Test {
protected:
    ControlFolder()
        : record_(folder_, {{"RE64_PROFILE_MODE", "passive"},
                            {"RE64_PROFILE_CONTROL", (folder_.path() / "control").string()},
                            {"RE64_PROFILE_POST_MS", "20"}}),
          control_(folder_.path() / "control") {
        EXPECT_EQ(RE64::claimControlDirectory(control_), RE64::ControlFolderClaim::Claimed);
        record_->controlPollInterval = std::chrono::milliseconds(2);
        record_->controlPollHook = [this] {
            if (throwNext_.exchange(false)) {
                throw std::runtime_error("injected");
            }
        };
        RE64::startControlObservation(*record_);
        waitForStatus();
    }
    ~ControlFolder() override { RE64::stopControlObservation(*record_); }

    nlohmann::json status() const { return nlohmann::json::parse(dwg::test::read_file_text(control_ / "status.json")); }
    void waitForStatus() const {
        dwg::test::wait_until([&] { return fs::exists(control_ / "status.json"); }, "the first status");
    }
    // A status written after this call.
    nlohmann::json nextStatus() const {
        const uint64_t before = status()["heartbeat_ns"];
        nlohmann::json next;
        dwg::test::wait_until(
            [&] {
                next = status();
                return next["heartbeat_ns"].get<uint64_t>() > before;
            },
            "a newer status");
        return next;
    }
    // Hands the request over as a tool does and returns the first status written after it was done.
    nlohmann::json send(const std::string& text) {
        const fs::path staged = control_ / "request.tmp";
        std::ofstream(staged, std::ios::binary) << text;
        fs::rename(staged, control_ / "command.txt");
        dwg::test::wait_until(
            [&] { return !fs::exists(control_ / "command.txt") && !fs::exists(control_ / "processing.txt"); },
            "the request to be taken: " + text);
        return nextStatus();
    }
    std::string pythonCheck() const {
        const fs::path copy = folder_.path() / "status-copy.json";
        fs::copy_file(control_ / "status.json", copy, fs::copy_options::overwrite_existing);
        const dwg::test::ProgramResult result =
            dwg::test::run_program({DWG_PYTHON3, DWG_JOURNAL_CHECKER, "status", copy.string(), DWG_CONTROL_SCHEMA});
        return result.out + result.err;
    }

    dwg::test::TempFolder folder_{"profiler-control"};
    Recording record_;
    fs::path control_;
    std::atomic<bool> throwNext_{false};
};

TEST_F(ControlFolder, EachCommandDoesWhatItSaysAndTheStatusReportsIt) {
    EXPECT_EQ(status()["result"], "ready");
    EXPECT_EQ(pythonCheck(), "ok\n");
    struct Step {
        std::string request;
        const char* result;
        uint64_t lastRequest;
        bool recording;
        uint64_t geometryWindow;
    };
    const Step steps[] = {
        {"1 start\n", "ok", 1, true, 16},
        {"1 stop\n", "rejected_stale_or_invalid_command", 1, true, 16},
        {"2 stop\n", "snapshot_written", 2, false, 0},
        {"3 capture-geometry 4\n", "rejected_not_recording", 3, false, 0},
        {"4 mark\n", "rejected_not_recording", 4, false, 0},
        {"5 start\n", "ok", 5, true, 0},
        {"6 capture-geometry 0\n", "rejected_invalid_capture_window", 6, true, 0},
        {"7 capture-geometry 257\n", "rejected_invalid_capture_window", 7, true, 0},
        {"8 capture-geometry 4 more\n", "rejected_invalid_capture_window", 8, true, 0},
        {"9 capture-geometry\n", "rejected_invalid_capture_window", 9, true, 0},
        {"10 capture-geometry 256\n", "ok", 10, true, 256},
        {"11 stop-geometry\n", "ok", 11, true, 0},
        {"12 " + std::string(510, ' ') + "\n", "rejected_oversized_command", 11, true, 0},
        {"12 STOP\n", "rejected_unknown_command", 12, true, 0},
        {"13 status", "ok", 13, true, 0},
        {"14 snapshot\n", "snapshot_written", 14, true, 0},
        {"no id\n", "rejected_stale_or_invalid_command", 14, true, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.request.substr(0, 40));
        const nlohmann::json now = send(step.request);
        EXPECT_EQ(now["result"], step.result);
        EXPECT_EQ(now["last_request"], step.lastRequest);
        EXPECT_EQ(now["recording"], step.recording);
        EXPECT_EQ(now["geometry_captures_remaining"], step.geometryWindow);
    }
    EXPECT_EQ(status()["snapshot_generation"], 2);
    EXPECT_TRUE(fs::exists(record_->outputPath.string() + ".snapshot-1.json.summary.json"));
    EXPECT_EQ(pythonCheck(), "ok\n");

    // A mark while recording: the snapshot follows once the post window has passed.
    EXPECT_EQ(send("15 mark\n")["result"], "ok");
    dwg::test::wait_until([&] { return status()["result"] == "snapshot_written"; }, "the mark's snapshot");
    EXPECT_EQ(status()["snapshot_generation"], 3);

    std::vector<std::string> recorded;
    for (const RE64::Event& event : profiler_test::recorded(*record_)) {
        const std::string name(RE64::eventName(event));
        if (name.starts_with("Recorder.")) {
            recorded.push_back(name + " " + std::to_string(event.correlationId) + " " + std::to_string(event.argument0));
        }
    }
    EXPECT_EQ(recorded, (std::vector<std::string>{"Recorder.CaptureStarted 1 0", "Recorder.CaptureStopped 2 0",
                                                  "Recorder.CaptureStarted 5 0", "Recorder.GeometryWindow 10 256",
                                                  "Recorder.GeometryWindow 11 0", "Recorder.Marker 15 0"}));
}

TEST_F(ControlFolder, AFailedPollSaysSoAndPollingGoesOn) {
    throwNext_.store(true);
    dwg::test::wait_until([&] { return status()["result"] == "control_io_failure"; }, "the failure in the status");
    EXPECT_EQ(send("1 status\n")["result"], "ok");
}

TEST_F(ControlFolder, ALeftoverProcessingFileBlocksCommandsWhileTheStatusGoesOn) {
    std::ofstream(control_ / "processing.txt") << "9 start\n";
    const fs::path staged = control_ / "request.tmp";
    std::ofstream(staged) << "1 stop\n";
    fs::rename(staged, control_ / "command.txt");
    nextStatus();
    const nlohmann::json blocked = nextStatus();
    EXPECT_EQ(blocked["last_request"], 0);
    EXPECT_EQ(blocked["result"], "ready");
    EXPECT_TRUE(fs::exists(control_ / "command.txt"));
    fs::remove(control_ / "processing.txt");
    dwg::test::wait_until([&] { return status()["last_request"] == 1; }, "the request once unblocked");
    EXPECT_EQ(status()["recording"], false);
}

TEST_F(ControlFolder, TheStatusFiguresAreTheRecordsAndTheLastStatusSaysFinalizing) {
    for (int i = 0; i < 5; i++) {
        RE64::PerformanceProfiler::recordCriticalInstant(RE64::PerformanceCategory::Frame, "Test.Event", 0, 0, 0);
    }
    const nlohmann::json now = send("1 status\n");
    EXPECT_EQ(now["pid"], getpid());
    EXPECT_EQ(now["capture"], record_->outputPath.string());
    EXPECT_EQ(now["ring_submitted"], record_->passiveRing->written());
    EXPECT_EQ(now["ring_capacity"], record_->passiveRing->capacity());
    EXPECT_EQ(now["rolling_tail_available"], false);
    EXPECT_EQ(now["journal_running"], false);
    EXPECT_EQ(now["host_sampler"], false);
    EXPECT_EQ(now["invalid_events"], record_->invalidEvents.load());

    RE64::stopControlObservation(*record_);
    const std::string text = dwg::test::read_file_text(control_ / "status.json");
    const nlohmann::json last = nlohmann::json::parse(text);
    EXPECT_EQ(last["result"], "finalizing");
    EXPECT_EQ(last["recording"], false);
    EXPECT_EQ(last["last_request"], 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(pythonCheck(), "ok\n");
}

// The folder as the program claims it.
class ControlFolderClaim : public testing::Test {
protected:
    dwg::test::TempFolder folder_{"profiler-control-claim"};
};

TEST_F(ControlFolderClaim, AFreshFolderIsPrivateAndOneOthersCouldWriteToIsRefused) {
    const fs::path fresh = folder_.path() / "a" / "b" / "control";
    ASSERT_EQ(RE64::claimControlDirectory(fresh), RE64::ControlFolderClaim::Claimed);
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(RE64::claimControlDirectory(fresh), RE64::ControlFolderClaim::Claimed)
        << "an existing private folder of this user";

    const fs::path open = folder_.path() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    EXPECT_EQ(RE64::claimControlDirectory(open), RE64::ControlFolderClaim::Refused);

    const fs::path file = folder_.path() / "file";
    std::ofstream(file) << "x";
    EXPECT_EQ(RE64::claimControlDirectory(file), RE64::ControlFolderClaim::Refused);

    const fs::path link = folder_.path() / "link";
    fs::create_directory_symlink(fresh, link);
    EXPECT_EQ(RE64::claimControlDirectory(link), RE64::ControlFolderClaim::Refused);

    if (geteuid() == 0) {
        const fs::path foreign = folder_.path() / "foreign";
        fs::create_directory(foreign, fresh);
        fs::permissions(foreign, fs::perms::owner_all, fs::perm_options::replace);
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
        EXPECT_EQ(RE64::claimControlDirectory(foreign), RE64::ControlFolderClaim::Refused);
    }

    // The program refuses it with a line, counts it, and records on without a control thread.
    profiler_test::StartedRecord record(folder_, {{"RE64_PROFILE_MODE", "passive"}, {"RE64_PROFILE_CONTROL", open.string()}});
    const uint64_t invalid = record->invalidEvents.load();
    testing::internal::CaptureStderr();
    RE64::startObservation(*record);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "RE64_PROFILE control_directory_refused=1 path=" + open.string() + "\n");
    EXPECT_EQ(record->invalidEvents.load(), invalid + 1);
    EXPECT_FALSE(record->controlThread.joinable());
    EXPECT_FALSE(fs::exists(open / "status.json"));
}

} // namespace control_directory_test
