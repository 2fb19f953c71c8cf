// The present diagnostics: the integer switches, the capture schedule with its BMP files (read by
// stb_image and named by `file`), capture failures on the recording driver, the report lines and
// the traces. Everything that reads the environment runs in a child, so no switch leaks between
// tests.

#include "present_compose_support.hpp"

#include "re64/frame/present_diagnostics.hpp"
#include "recorder_double.hpp"
#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using dwg::test::ChildResult;
using dwg::test::run_in_child;
using present_compose_test::Composer;
using re64_test::pictureVI;

// Every capture variable unset, then `settings` applied; run in the child only.
void setEnvironment(const std::vector<std::pair<const char*, std::string>>& settings) {
    for (const char* name :
         {"RE64_CAPTURE_FRAME_PREFIX", "RE64_CAPTURE_FRAME_START", "RE64_CAPTURE_FRAME_INTERVAL",
          "RE64_CAPTURE_FRAME_COUNT", "RE64_CAPTURE_WORKLOAD_START", "RE64_CAPTURE_ON_REQUEST",
          "RE64_CADENCE_INTERVAL", "RE64_PROFILE_INTERVAL", "DWG_PRESENT_PHASE_TRACE", "DWG_PRESENT_TARGET_TRACE",
          "DWG_GENERATED_POSE_TRACE", "DWG_ENTITY_TRANSFORM_TRACE"}) {
        unsetenv(name);
    }
    for (const auto& [name, value] : settings) {
        setenv(name, value.c_str(), 1);
    }
}

size_t countOf(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        count++;
    }
    return count;
}

std::filesystem::path scratchFolder(const char* name) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "re64-diagnostics" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

TEST(PresentDiagnostics, CaptureIntegersFollowOneTable) {
    struct Case {
        const char* text; // null: unset
        uint64_t minimum;
        uint64_t maximum;
        bool accepted;
        uint64_t value;
    };
    const Case cases[] = {
        {nullptr, 1, 1000000000, true, 7},
        {"", 1, 1000000000, true, 7},
        {"0", 1, 1000000000, false, 0},
        {"1", 1, 1000000000, true, 1},
        {"1000000000", 1, 1000000000, true, 1000000000},
        {"1000000001", 1, 1000000000, false, 0},
        {"+5", 1, 1000000000, false, 0},
        {"-5", 1, 1000000000, false, 0},
        {" 5", 1, 1000000000, false, 0},
        {"5 ", 1, 1000000000, false, 0},
        {"5a", 1, 1000000000, false, 0},
        {"0x10", 0, UINT64_MAX, false, 0},
        {"000000000000000000042", 0, UINT64_MAX, true, 42},
        {"100000000000000000000", 0, UINT64_MAX, false, 0},
        {"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX},
        {"18446744073709551616", 0, UINT64_MAX, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text == nullptr ? "(unset)" : c.text);
        const ChildResult result = run_in_child([&] {
            setEnvironment({});
            if (c.text != nullptr) {
                setenv("RE64_CAPTURE_FRAME_START", c.text, 1);
            }
            uint64_t out = 99;
            const bool ok = RE64::readCaptureInteger("RE64_CAPTURE_FRAME_START", 7, c.minimum, c.maximum, out);
            std::printf("%d %llu", ok ? 1 : 0, static_cast<unsigned long long>(out));
        });
        ASSERT_TRUE(result.exited);
        if (c.accepted) {
            EXPECT_EQ(result.out, "1 " + std::to_string(c.value));
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_EQ(result.out, "0 99");
            EXPECT_EQ(result.err, "RE64_CAPTURE_FRAME_START must be an integer in [" + std::to_string(c.minimum) +
                                      ", " + std::to_string(c.maximum) + "]\n");
        }
    }
}

TEST(PresentDiagnostics, CaptureSetUpChecksThePrefixAndEachVariable) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, std::string>> settings;
        std::string err;
        bool enabled;
    };
    const std::string exact(4096, 'p');
    const Case cases[] = {
        {"unset prefix", {}, "", false},
        {"4096-byte prefix", {{"RE64_CAPTURE_FRAME_PREFIX", exact}},
         "RE64_CAPTURE enabled mode=frame start=1 interval=60 count=1 prefix=" + exact + "\n", true},
        {"4097-byte prefix", {{"RE64_CAPTURE_FRAME_PREFIX", exact + "p"}},
         "RE64_CAPTURE_FRAME_PREFIX exceeds the 4096-byte limit\n", false},
        {"start 0", {{"RE64_CAPTURE_FRAME_PREFIX", "/tmp/x"}, {"RE64_CAPTURE_FRAME_START", "0"}},
         "RE64_CAPTURE_FRAME_START must be an integer in [1, 1000000000]\n", false},
        {"count 65", {{"RE64_CAPTURE_FRAME_PREFIX", "/tmp/x"}, {"RE64_CAPTURE_FRAME_COUNT", "65"}},
         "RE64_CAPTURE_FRAME_COUNT must be an integer in [1, 64]\n", false},
        {"interval stops the rest",
         {{"RE64_CAPTURE_FRAME_PREFIX", "/tmp/x"},
          {"RE64_CAPTURE_FRAME_INTERVAL", "1000001"},
          {"RE64_CAPTURE_FRAME_COUNT", "x"}},
         "RE64_CAPTURE_FRAME_INTERVAL must be an integer in [1, 1000000]\n", false},
        {"request mode",
         {{"RE64_CAPTURE_FRAME_PREFIX", "/tmp/x"},
          {"RE64_CAPTURE_ON_REQUEST", ""},
          {"RE64_CAPTURE_FRAME_START", "1000000000"},
          {"RE64_CAPTURE_FRAME_INTERVAL", "1000000"},
          {"RE64_CAPTURE_WORKLOAD_START", "1000000000"},
          {"RE64_CAPTURE_FRAME_COUNT", "64"}},
         "RE64_CAPTURE enabled mode=request start=1000000000 interval=1000000 count=64 prefix=/tmp/x\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = run_in_child([&] {
            setEnvironment(c.settings);
            RE64::PresentDiagnostics diagnostics;
            diagnostics.initializeDiagnosticCapture();
            std::printf("%d", diagnostics.captureEnabled() ? 1 : 0);
        });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, c.enabled ? "1" : "0");
    }
}

struct BmpFile {
    std::vector<uint8_t> bytes;
    uint32_t u32(size_t at) const {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    uint16_t u16(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
};

BmpFile readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

// Checks one BMP of `width` x `height`: its header, stb_image's reading and `file`'s naming.
void expectBmp(const std::filesystem::path& path, uint32_t width, uint32_t height) {
    SCOPED_TRACE(path.string());
    const BmpFile bmp = readFile(path);
    ASSERT_EQ(bmp.bytes.size(), 54 + size_t(width) * height * 4);
    EXPECT_EQ(bmp.bytes[0], 'B');
    EXPECT_EQ(bmp.bytes[1], 'M');
    EXPECT_EQ(bmp.u32(2), bmp.bytes.size());
    EXPECT_EQ(bmp.u32(10), 54u);
    EXPECT_EQ(bmp.u32(14), 40u);
    EXPECT_EQ(int32_t(bmp.u32(18)), int32_t(width));
    EXPECT_EQ(int32_t(bmp.u32(22)), -int32_t(height));
    EXPECT_EQ(bmp.u16(26), 1);
    EXPECT_EQ(bmp.u16(28), 32);
    EXPECT_EQ(bmp.u32(34), width * height * 4);

    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    stbi_image_free(pixels);
    EXPECT_EQ(uint32_t(w), width);
    EXPECT_EQ(uint32_t(h), height);

    const dwg::test::ProgramResult named = dwg::test::run_program({"file", "-b", path.string()});
    ASSERT_TRUE(named.exited);
    ASSERT_EQ(named.status, 0);
    EXPECT_NE(named.out.find("bitmap"), std::string::npos) << named.out;
    EXPECT_NE(named.out.find(std::to_string(width) + " x -" + std::to_string(height)), std::string::npos)
        << named.out;
}

TEST(PresentDiagnostics, FrameCapturesFollowTheSchedule) {
    const std::filesystem::path folder = scratchFolder("schedule");
    const std::string prefix = (folder / "shot").string();
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"RE64_CAPTURE_FRAME_PREFIX", prefix},
                        {"RE64_CAPTURE_FRAME_COUNT", "3"},
                        {"RE64_CAPTURE_FRAME_INTERVAL", "60"},
                        {"RE64_CAPTURE_FRAME_START", "1"}});
        Composer composer(64, 48);
        composer.addShownFramebuffer(Composer::AddressA);
        for (uint64_t id = 1; id <= 130; id++) {
            composer.compose(composer.present(id, pictureVI(Composer::AddressA)));
        }
        std::printf("%u", composer.queue.diagnostics.capturesTaken);
    });
    ASSERT_TRUE(result.exited) << result.err;
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "3");
    const std::string expected = "RE64_CAPTURE wrote " + prefix + "-re64-001.bmp frame=1 size=64x48\n" +
                                 "RE64_CAPTURE wrote " + prefix + "-re64-002.bmp frame=61 size=64x48\n" +
                                 "RE64_CAPTURE wrote " + prefix + "-re64-003.bmp frame=121 size=64x48\n";
    EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
    for (const char* name : {"shot-re64-001.bmp", "shot-re64-002.bmp", "shot-re64-003.bmp"}) {
        expectBmp(folder / name, 64, 48);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "shot-re64-004.bmp"));
}

TEST(PresentDiagnostics, RequestedCapturesFollowOnlyARequest) {
    const std::filesystem::path folder = scratchFolder("request");
    const std::string prefix = (folder / "asked").string();
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"RE64_CAPTURE_FRAME_PREFIX", prefix},
                        {"RE64_CAPTURE_ON_REQUEST", "1"},
                        {"RE64_CAPTURE_FRAME_COUNT", "2"},
                        {"DWG_PRESENT_TARGET_TRACE", "1"}});
        Composer composer(32, 16);
        composer.addShownFramebuffer(Composer::AddressA);
        for (uint64_t id = 1; id <= 3; id++) {
            composer.compose(composer.present(id, pictureVI(Composer::AddressA)));
        }
        RE64_RequestDiagnosticCapture();
        composer.compose(composer.present(4, pictureVI(Composer::AddressA)));
        composer.compose(composer.present(5, pictureVI(Composer::AddressA)));
        std::printf("%u", composer.queue.diagnostics.capturesTaken);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "1");
    EXPECT_EQ(countOf(result.err, "RE64_CAPTURE wrote"), 1u) << result.err;
    EXPECT_NE(result.err.find("RE64_CAPTURE wrote " + prefix + "-re64-001.bmp frame=4 size=32x16\n"),
              std::string::npos)
        << result.err;
    const std::regex target("DWG_PRESENT_TARGET vi_address=00100000 vi_fb=0x[0-9a-f]+ present_fb=0x[0-9a-f]+ "
                            "target=0x[0-9a-f]+ scratch=0 empty=0 fb_operations=0 color_images=1 "
                            "resolution_scale=\\[1\\.000000,1\\.000000\\]\n");
    EXPECT_TRUE(std::regex_search(result.err, target)) << result.err;
    EXPECT_EQ(countOf(result.err, "DWG_PRESENT_TARGET "), 1u);
    expectBmp(folder / "asked-re64-001.bmp", 32, 16);
}

// A recording device and swap chain of its own, for swap chains the composer cannot make.
struct CaptureRig {
    explicit CaptureRig(const rhi::RecordingWindow& window) {
        rhi::RecordingInterfaceReport report;
        report.devices[0].window = window;
        renderInterface = std::make_unique<rhi::RecordingInterface>(report);
        device = renderInterface->createDevice("");
        queue = device->createCommandQueue(rhi::RenderCommandListType::DIRECT);
        rhi::RenderSwapChainDesc desc;
        desc.format = rhi::RenderFormat::B8G8R8A8_UNORM;
        desc.bufferCount = 2;
        swapChain = queue->createSwapChain(desc);
        swapChain->resize();
    }
    std::unique_ptr<rhi::RecordingInterface> renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    std::unique_ptr<rhi::RenderCommandQueue> queue;
    std::unique_ptr<rhi::RenderSwapChain> swapChain;
};

TEST(PresentDiagnostics, UnusableSwapChainsAndFailedAllocationsEndCapturing) {
    struct Case {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool copySource;
        bool failBuffer;
        std::string err;
    };
    const Case cases[] = {
        {"no copy source", 64, 48, false, false,
         "RE64_CAPTURE is unavailable because this swap chain does not support texture readback\n"},
        {"too wide", 16385, 4, true, false, "RE64_CAPTURE rejected invalid swap-chain size 16385x4\n"},
        {"failed allocation", 64, 48, true, true, "RE64_CAPTURE failed to allocate the readback buffer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = run_in_child([&] {
            setEnvironment({{"RE64_CAPTURE_FRAME_PREFIX", "/tmp/unused"}, {"RE64_CAPTURE_FRAME_COUNT", "4"}});
            rhi::RecordingWindow window;
            window.width = c.width;
            window.height = c.height;
            window.copySource = c.copySource;
            CaptureRig rig(window);
            if (c.failBuffer) {
                auto& recording = static_cast<rhi::RecordingDevice&>(*rig.device);
                recording.failCreation(rhi::RecordingObjectKind::Buffer,
                                       recording.creationCount(rhi::RecordingObjectKind::Buffer) + 1);
            }
            RE64::PresentDiagnostics diagnostics;
            diagnostics.initializeDiagnosticCapture();
            const bool first = diagnostics.shouldCapture(1, *rig.device, *rig.swapChain);
            const bool second = diagnostics.shouldCapture(2, *rig.device, *rig.swapChain);
            std::printf("%d %d %u", first ? 1 : 0, second ? 1 : 0, diagnostics.capturesTaken);
        });
        ASSERT_TRUE(result.exited) << result.err;
        EXPECT_EQ(result.out, "0 0 4");
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        EXPECT_EQ(countOf(result.err, "RE64_CAPTURE "), 2u) << result.err; // "enabled" and the failure
    }
}

TEST(PresentDiagnostics, AnUnwritablePathLosesOneFileAndCapturingGoesOn) {
    const std::filesystem::path folder = scratchFolder("unwritable");
    const std::string prefix = (folder / "missing" / "shot").string();
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"RE64_CAPTURE_FRAME_PREFIX", prefix},
                        {"RE64_CAPTURE_FRAME_COUNT", "2"},
                        {"RE64_CAPTURE_FRAME_INTERVAL", "2"}});
        Composer composer(16, 8);
        composer.addShownFramebuffer(Composer::AddressA);
        composer.compose(composer.present(1, pictureVI(Composer::AddressA)));
        std::filesystem::create_directories(folder / "missing");
        composer.compose(composer.present(2, pictureVI(Composer::AddressA)));
        composer.compose(composer.present(3, pictureVI(Composer::AddressA)));
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_NE(result.err.find("RE64_CAPTURE failed to write " + prefix + "-re64-001.bmp\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("RE64_CAPTURE wrote " + prefix + "-re64-002.bmp frame=3 size=16x8\n"),
              std::string::npos)
        << result.err;
    expectBmp(folder / "missing" / "shot-re64-002.bmp", 16, 8);
}

TEST(PresentDiagnostics, PipelinedOutputsThatCaptureCompleteOneByOne) {
    // Two outputs in flight on independent queues would both copy into the one readback buffer.
    const std::filesystem::path folder = scratchFolder("pipelined");
    const std::string prefix = (folder / "batch").string();
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"RE64_CAPTURE_FRAME_PREFIX", prefix},
                        {"RE64_CAPTURE_FRAME_COUNT", "4"},
                        {"RE64_CAPTURE_FRAME_INTERVAL", "1"}});
        RecorderDouble recorder{1, true};
        RE64::PerformanceProfiler::installRecorder(&recorder);
        {
            Composer composer(16, 8);
            composer.shared.submissionOrder = RE64::SharedQueueResources::IndependentNativeGpuSemaphore;
            composer.addShownFramebuffer(Composer::AddressA);
            composer.produce(0, 6, 4, 4, true);
            composer.compose(composer.present(6, pictureVI(Composer::AddressA)));
        }
        RE64::PerformanceProfiler::installRecorder(nullptr);
        int outstanding = 0;
        int most = 0;
        for (const std::string& line : recorder.lines()) {
            if (line.find(" Present.Submitted ") != std::string::npos) {
                most = std::max(most, ++outstanding);
            } else if (line.find(" Present.GPUCompletionWait ") != std::string::npos) {
                outstanding--;
            }
        }
        std::printf("%d %d", most, outstanding);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "1 0");
    EXPECT_EQ(countOf(result.err, "RE64_CAPTURE wrote " + prefix), 4u) << result.err;
}

TEST(PresentDiagnostics, IntervalsAreCheckedInOrder) {
    struct Case {
        const char* cadence;
        const char* profile;
        std::string err;
        uint64_t cadenceInterval;
        uint64_t profileInterval;
    };
    const Case cases[] = {
        // The profile interval is not read after a bad cadence one: its own bad value stays silent.
        {"10", "abc", "RE64_CADENCE_INTERVAL must be zero or at least 30\n", 0, 0},
        {"x", "40", "RE64_CADENCE_INTERVAL must be an integer in [0, 1000000]\n", 0, 0},
        {"", "29", "RE64_PROFILE_INTERVAL must be zero or at least 30\n", 0, 0},
        {"30", "1000000",
         "RE64_CADENCE enabled interval=30 profile_instrumentation=off\nRE64_PROFILE enabled interval=1000000\n", 30,
         1000000},
        {"0", "0", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cadence) + " / " + c.profile);
        const ChildResult result = run_in_child([&] {
            setEnvironment({{"RE64_CADENCE_INTERVAL", c.cadence}, {"RE64_PROFILE_INTERVAL", c.profile}});
            RE64::PresentDiagnostics diagnostics;
            diagnostics.initializeDiagnosticProfile();
            std::printf("%llu %llu %d", static_cast<unsigned long long>(diagnostics.cadence.interval),
                        static_cast<unsigned long long>(diagnostics.profile.interval),
                        diagnostics.needsTiming() ? 1 : 0);
        });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.err, c.err);
        const bool timing = c.cadenceInterval != 0 || c.profileInterval != 0;
        EXPECT_EQ(result.out, std::to_string(c.cadenceInterval) + " " + std::to_string(c.profileInterval) + " " +
                                  (timing ? "1" : "0"));
    }
}

TEST(PresentDiagnostics, ReportsPrintOneLinePerWindowWithTheSumsReset) {
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"RE64_CADENCE_INTERVAL", "30"}, {"RE64_PROFILE_INTERVAL", "40"}});
        RE64::PresentDiagnostics diagnostics;
        diagnostics.initializeDiagnosticProfile();
        RE64::PresentSums sums;
        RE64::PresentReportContext context;
        context.targetRate = 60;
        context.viNominalRate = 30;
        context.presentMilliseconds = 16.5;
        const RE64::Timer::TimePoint start = RE64::Timer::current();
        // 120 presents of 10 ms each; every present adds 2 ms of acquire and one event, and the
        // first 30 also one skipped present and 5 ms of cursor wait.
        for (uint32_t n = 1; n <= 120; n++) {
            sums.events++;
            sums.framesRequested += 2;
            sums.framesSubmitted++;
            sums.acquireMicroseconds += 2000;
            context.skippedPresents += n <= 30 ? 1 : 0;
            context.cursorWaitMicroseconds = n <= 30 ? 5000 : 0;
            context.now = start + std::chrono::milliseconds(10 * n);
            diagnostics.afterPresentCall(sums, context);
        }
    });
    ASSERT_TRUE(result.exited);
    // The first present starts the window, so 30 presents span 29 intervals of 10 ms.
    const std::string firstCadence =
        "RE64_CADENCE presentation frames=30 display_hz=103.45 present_ms=16.500 target_hz=60 vi_nominal_hz=30 "
        "acquire_ms=2.000 gpu_wait_ms=0.000 target_wait_ms=0.000 successor_wait_ms=0.000 cursor_wait_ms=5.000 "
        "workload_wait_ms=0.000 manual_pace_ms=0.000 frame_latency_ms=0.000 present_call_ms=0.000 events=30 "
        "frames_requested=60 frames_submitted=30 interpolation_disabled=0 interpolation_shortfall=0 "
        "skipped_presents=30\n";
    const std::string laterCadence =
        "RE64_CADENCE presentation frames=30 display_hz=100.00 present_ms=16.500 target_hz=60 vi_nominal_hz=30 "
        "acquire_ms=2.000 gpu_wait_ms=0.000 target_wait_ms=0.000 successor_wait_ms=0.000 cursor_wait_ms=0.000 "
        "workload_wait_ms=0.000 manual_pace_ms=0.000 frame_latency_ms=0.000 present_call_ms=0.000 events=30 "
        "frames_requested=60 frames_submitted=30 interpolation_disabled=0 interpolation_shortfall=0 "
        "skipped_presents=0\n";
    EXPECT_NE(result.err.find(firstCadence), std::string::npos) << result.err;
    EXPECT_EQ(countOf(result.err, laterCadence), 3u) << result.err;
    EXPECT_EQ(countOf(result.err, "RE64_CADENCE presentation"), 4u);
    const std::regex profile(
        "RE64_PROFILE presentation frames=40 display_hz=[0-9]+\\.[0-9]{2} present_ms=16\\.500 target_hz=60 "
        "vi_nominal_hz=30 draw_wait_ms=0\\.000 software_pace_ms=0\\.000 swap_wait_ms=0\\.000 "
        "present_call_ms=0\\.000 target_wait_ms=0\\.000 successor_wait_ms=0\\.000 acquire_ms=2\\.000 "
        "cursor_wait_ms=[0-9]\\.[0-9]{3} workload_wait_ms=0\\.000 present_wait=off events=40 "
        "frames_requested=80 frames_submitted=40 interpolation_disabled=0 interpolation_shortfall=0\n");
    const std::string& err = result.err;
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), profile), std::sregex_iterator()), 3)
        << err;
    EXPECT_EQ(countOf(err, "RE64_PROFILE presentation"), 3u);
}

TEST(PresentDiagnostics, ThePhaseTraceKeepsAtMost8192RecordsAndDumpsThemAfterTheJoin) {
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"DWG_PRESENT_PHASE_TRACE", "1"}});
        RE64::PresentDiagnostics diagnostics;
        diagnostics.initialize();
        for (uint64_t n = 1; n <= 8193; n++) {
            RE64::PresentPhaseRecord record;
            record.presentId = n;
            record.workloadId = n + 1;
            record.outputCount = 1;
            record.submission = 3 * n;
            record.workloadFenceState = 2;
            diagnostics.recordPhase(record);
        }
        std::printf("%u", diagnostics.phaseRecordCount());
        diagnostics.dumpDiagnosticPhaseTrace();
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.out, "8192");
    EXPECT_EQ(countOf(result.err, "DWG_PHASE_PRESENT "), 8192u);
    EXPECT_EQ(result.err.find("present=8193 "), std::string::npos);
    const std::string first =
        "ordinal=1 timestamp_ns=0 present=1 workload=2 output=0 output_count=1 submission=3 acquire_us=0 "
        "target_wait_us=0 gpu_wait_us=0 cursor_wait_us=0 workload_ready_wait_us=0 present_call_us=0 "
        "producer_wait_us=0 workload_worker=0 workload_submission=0 workload_observed_submission=0 "
        "workload_fence_state=2\n";
    EXPECT_EQ(result.err.rfind("DWG_PHASE_PRESENT " + first, 0), 0u) << result.err.substr(0, 400);
    EXPECT_NE(result.err.find("DWG_PHASE_PRESENT ordinal=8192 "), std::string::npos);
}

TEST(PresentDiagnostics, ThePhaseTraceRecordsComposedOutputs) {
    const ChildResult result = run_in_child([&] {
        setEnvironment({{"DWG_PRESENT_PHASE_TRACE", "1"}});
        Composer composer(16, 8);
        composer.addShownFramebuffer(Composer::AddressA);
        composer.compose(composer.present(5, pictureVI(Composer::AddressA)));
        composer.compose(composer.present(6, pictureVI(Composer::AddressA)));
        composer.queue.diagnostics.dumpDiagnosticPhaseTrace();
    });
    ASSERT_TRUE(result.exited) << result.err;
    const std::regex line("DWG_PHASE_PRESENT ordinal=([12]) timestamp_ns=[1-9][0-9]* present=([56]) workload=\\2 "
                          "output=0 output_count=1 submission=[1-9][0-9]* acquire_us=[0-9]+ target_wait_us=0 "
                          "gpu_wait_us=[0-9]+ cursor_wait_us=0 workload_ready_wait_us=0 present_call_us=[0-9]+ "
                          "producer_wait_us=0 workload_worker=0 workload_submission=0 "
                          "workload_observed_submission=0 workload_fence_state=0\n");
    const std::string& err = result.err;
    EXPECT_EQ(std::distance(std::sregex_iterator(err.begin(), err.end(), line), std::sregex_iterator()), 2) << err;
}

TEST(PresentDiagnostics, EitherPoseVariableTurnsOnAtMost8192PoseLines) {
    for (const char* name : {"DWG_GENERATED_POSE_TRACE", "DWG_ENTITY_TRANSFORM_TRACE", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(name == nullptr ? "(neither)" : name);
        const ChildResult result = run_in_child([&] {
            if (name != nullptr) {
                setEnvironment({{name, ""}});
            } else {
                setEnvironment({});
            }
            RE64::PresentDiagnostics diagnostics;
            for (uint64_t n = 1; n <= 8200; n++) {
                diagnostics.tracePose(n, n + 10, 1, 2, true, nullptr);
            }
        });
        ASSERT_TRUE(result.exited);
        if (name == nullptr) {
            EXPECT_EQ(result.err, "");
            continue;
        }
        EXPECT_EQ(countOf(result.err, "DWG_PRESENT_POSE "), 8192u);
        EXPECT_EQ(result.err.rfind("DWG_PRESENT_POSE output=1 present=1 workload=11 target_index=1 frame_count=2 "
                                   "generated=1 target=(nil)\n",
                                   0),
                  0u);
        EXPECT_NE(result.err.find("DWG_PRESENT_POSE output=8192 present=8192 "), std::string::npos);
    }
}

} // namespace
