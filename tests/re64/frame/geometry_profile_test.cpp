// The geometry profiler's CPU capture on the real profiler: the record collector on a record of the
// test's own (its attachment writer's files read back, CRC-32 against zlib), and whole captures in
// forked children that start the program's profiler from their environment, since the settings are
// read once per process. A capture's file is read by a Python struct reader against a golden list,
// with the positions computed by NumPy.
#include "profiler_world.hpp"
#include "profiler_state.hpp"

#include "re64/frame/game_frame.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/frame/geometry_records.hpp"
#include "re64/frame/workload.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <stdexcept>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace geometry_profile_test {

namespace fs = std::filesystem;
using profiler_test::SeenEvent;
using RE64::GeometryRecords;
using RE64::PerformanceProfiler;

uint32_t zlibCrc(const std::vector<uint8_t>& bytes) {
    return uint32_t(crc32(0, bytes.data(), uInt(bytes.size())));
}

uint64_t readU64(const std::vector<uint8_t>& bytes, size_t at) {
    uint64_t value = 0;
    for (int i = 7; i >= 0; i--) {
        value = value << 8 | bytes.at(at + i);
    }
    return value;
}

// A record file as the format describes it: header, then (kind, 0, key, value) little-endian records.
std::vector<uint8_t> fileOf(uint64_t workload, uint64_t output, const std::vector<std::array<uint64_t, 3>>& records) {
    std::vector<uint8_t> bytes = {'N', '6', '4', 'G', 'E', 'O', '1', 0};
    const auto put = [&bytes](uint64_t value, int width) {
        for (int i = 0; i < width; i++) {
            bytes.push_back(uint8_t(value >> (8 * i)));
        }
    };
    put(workload, 8);
    put(output, 8);
    put(records.size(), 8);
    for (const auto& [kind, key, value] : records) {
        put(kind, 4);
        put(0, 4);
        put(key, 8);
        put(value, 8);
    }
    return bytes;
}

class GeometryRecordsOnARecord : public testing::Test {
protected:
    profiler_test::Recording start() {
        return profiler_test::Recording(folder_, {{"RE64_PROFILE_MODE", "passive"},
                                                  {"RE64_PROFILE_OUTPUT", (folder_.path() / "trace").string()}});
    }
    fs::path target(const std::string& suffix) const { return folder_.path() / ("trace" + suffix); }
    static std::vector<SeenEvent> events(RE64::ProfilerState& record) {
        return profiler_test::seenEvents(record, {"Geometry.", "Material.", "Attachment."});
    }
    dwg::test::TempFolder folder_{"geometry-records"};
};

TEST_F(GeometryRecordsOnARecord, EveryKindIsStoredInTableOrderAndOtherNamesBecomeEvents) {
    profiler_test::Recording record = start();
    GeometryRecords records(640, 1288, 0, false);
    for (size_t kind = 0; kind < RE64::GeometryRecordNames.size(); kind++) {
        records.event(RE64::GeometryRecordNames[kind], 1288ull << 32 | kind, 1000 + kind);
    }
    records.event("Material.Range", 7, 8);
    records.event("Geometry.Begin", 9, 10);
    ASSERT_TRUE(records.finish());
    PerformanceProfiler::drainAttachments();

    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(target(".geometry-cpu-640-1288.bin"));
    ASSERT_EQ(bytes.size(), 32u + 24u * 27u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), std::string("N64GEO1\0", 8));
    EXPECT_EQ(readU64(bytes, 8), 640u);
    EXPECT_EQ(readU64(bytes, 16), 1288u);
    EXPECT_EQ(readU64(bytes, 24), 27u);
    for (size_t kind = 0; kind < 27; kind++) {
        SCOPED_TRACE(RE64::GeometryRecordNames[kind]);
        const size_t at = 32 + 24 * kind;
        EXPECT_EQ(readU64(bytes, at), kind); // kind, then a zero reserved word
        EXPECT_EQ(readU64(bytes, at + 8), 1288ull << 32 | kind);
        EXPECT_EQ(readU64(bytes, at + 16), 1000 + kind);
    }
    const std::vector<SeenEvent> expected = {{"Material.Range", 640, 7, 8},
                                             {"Geometry.Begin", 640, 9, 10},
                                             {"Geometry.BinaryCPU", 640, 1288, zlibCrc(bytes)}};
    EXPECT_EQ(events(*record), expected);
}

TEST_F(GeometryRecordsOnARecord, FilesOfEmptyAndFullCollectorsAndAFailedWrite) {
    profiler_test::Recording record = start();
    // No records: the header alone, in the GPU file's name.
    GeometryRecords empty(641, 3, 0, true);
    ASSERT_TRUE(empty.finish());
    PerformanceProfiler::drainAttachments();
    // The 699,051st record overflows: no file, and the count it held.
    GeometryRecords full(642, 4, 0, false);
    for (uint64_t i = 0; i < GeometryRecords::MaxRecords + 1; i++) {
        full.event("Geometry.IndexPair", i, i);
    }
    EXPECT_TRUE(full.overflow());
    EXPECT_EQ(full.records().size(), GeometryRecords::MaxRecords);
    EXPECT_FALSE(full.finish());
    // A name something already holds fails the write, which the writer reports.
    std::ofstream(target(".geometry-cpu-643-5.bin")) << "kept";
    GeometryRecords taken(643, 5, 0, false);
    taken.event("Geometry.IndexPair", 1, 2);
    ASSERT_TRUE(taken.finish());
    PerformanceProfiler::drainAttachments();

    const std::vector<uint8_t> header = dwg::test::read_file_bytes(target(".geometry-gpu-641-3.bin"));
    ASSERT_EQ(header.size(), 32u);
    EXPECT_EQ(readU64(header, 24), 0u);
    EXPECT_FALSE(fs::exists(target(".geometry-cpu-642-4.bin")));
    EXPECT_EQ(dwg::test::read_file_text(target(".geometry-cpu-643-5.bin")), "kept");
    EXPECT_EQ(header, fileOf(641, 3, {}));
    const std::vector<SeenEvent> expected = {{"Geometry.BinaryGPU", 641, 3, zlibCrc(header)},
                                             {"Geometry.Rejected", 642, 4, GeometryRecords::MaxRecords},
                                             {"Attachment.WriteFailed", 643, 5, zlibCrc(fileOf(643, 5, {{10, 1, 2}}))},
                                             {"Geometry.Aborted", 643, 5, 3}};
    EXPECT_EQ(events(*record), expected);
}

// ---- Whole captures in children ----

using Settings = profiler_test::Settings;

// What a child saw: its results, its events and its metadata.
struct ChildRun {
    std::vector<int> results;
    std::vector<SeenEvent> events;
    std::map<std::string, std::string> metadata;
    std::string problem; // set when the child failed
};

float bitsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }

RE64::interop::float4x4 scaleTranslate(float sx, float sy, float sz, float tx, float ty, float tz) {
    return {{sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1}};
}

// The three-vertex workload that check_geometry_file.py knows by heart.
struct HandBuilt {
    RE64::Workload workload;
    RE64::GameFrameMap frameMap;
    static constexpr uint32_t WorkloadIndex = 2;

    HandBuilt() {
        workload.workloadId = 640;
        RE64::DrawData& d = workload.drawData;
        d.positions = {1, 2, 3, -4, 5, 0.5f, 10, -20, 7};
        d.velocities = {0.5f, 0.25f, -1, 1, 1, 1, 0, 0, 0};
        d.texcoords = {0.5f, 0.25f, 1, 2, 3, 4};
        d.colors = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC};
        d.viewProjIndices = {0, 1, 0};
        d.worldIndices = {0, 0, 1};
        d.fogIndices = {0, 1, 2};
        d.rspFogs = {{2.0f, -1.0f}, {0.5f, 0.25f}};
        d.screenPositions = {{100, 50, 0.25f}, {200, 60, 0.5f}, {300, 70, 0.75f}};
        d.clipPositions = {{0, 0, 0, 1}, {0, 0, 0, 2}, {0, 0, 0, 4}};
        d.faceIndices = {0, 1, 2, 2, 1, 0};
        d.positionOverrides = {1, 3, 0xFFF8u << 16 | 12, 0x8000};
        d.worldTransforms = {scaleTranslate(1, 1, 1, 0, 0, 0), scaleTranslate(2, 2, 2, 1, -1, 0.5f)};
        d.drawnWorldTransforms = {scaleTranslate(1, 1, 1, 0.5f, 0.25f, 0), scaleTranslate(2, 2, 2, 0, 0, 0)};
        d.viewProjTransforms = {{{0.1f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, -1.5f, -1, 0, 0, -4, 0}},
                                scaleTranslate(1 / 160.0f, 1 / 120.0f, 1 / 500.0f, 0.1f, 0, 0.5f)};
        d.drawnViewProjTransforms = {{{0.2f, 0, 0, 0, 0, 0.2f, 0, 0, 0, 0, -1.5f, -1, 0, 0, -4, 0}},
                                     scaleTranslate(1 / 80.0f, 1 / 60.0f, 1 / 500.0f, 0, 0, 0.5f)};
        d.viewports = {{{160, 120, 0.5f}, {160, 120, 0.5f}}, {{320, 240, 1}, {320, 240, 0}}};

        // Pair 0: a perspective projection with a depth-compare draw and a draw without depth, and a
        // rectangle projection; pair 1: an orthographic projection without calls and one with a
        // depth-update draw.
        workload.fbPairs.resize(2);
        workload.fbPairCount = 2;
        RE64::FramebufferPair& first = workload.fbPairs[0];
        first.colorAddress = 0x100000;
        first.projections.resize(2);
        first.projectionCount = 2;
        first.projections[0].type = RE64::Projection::Type::Perspective;
        first.projections[0].transformIndex = 0;
        first.projections[0].addGameCall(call(0, 0, 0xAB, 0x10, 0xFC121824, 0xFF33FFFF, {0.5f, 0.25f, 0.75f, 0.125f}));
        first.projections[0].addGameCall(call(1, 3, 0xEF, 0x00, 0x1, 0x2, {0, 0, 0, 0}));
        first.projections[1].type = RE64::Projection::Type::Rectangle;
        first.projections[1].addGameCall(call(5, 0, 0x77, 0x30, 0x3, 0x4, {0, 0, 0, 0}));
        RE64::FramebufferPair& second = workload.fbPairs[1];
        second.colorAddress = 0x200000;
        second.projections.resize(2);
        second.projectionCount = 2;
        second.projections[0].type = RE64::Projection::Type::Orthographic;
        second.projections[1].type = RE64::Projection::Type::Orthographic;
        second.projections[1].transformIndex = 1;
        second.projections[1].addGameCall(call(2, 3, 0xCD, 0x20, 0x11111111, 0x22222222, {1.0f, 0.0f, 0.5f, 0.0f}));

        RE64::GameFrameMap::WorkloadMatch& match = frameMap.workloads[WorkloadIndex];
        match.valid = true;
        match.transforms = {{true, 0}, {false, 0}};
    }

    // A draw of one triangle; `alphas` are primitive, environment and blend alpha and the LOD fraction.
    static RE64::GameCall call(uint32_t id, uint32_t firstIndex, uint32_t modeH, uint32_t modeL, uint32_t combineH,
                               uint32_t combineL, std::array<float, 4> alphas) {
        RE64::GameCall call;
        call.faceIndicesStart = firstIndex;
        RE64::DrawCall& d = call.callDesc;
        d.callIndex = id;
        d.triangleCount = 1;
        d.otherMode = {modeL, modeH};
        d.colorCombiner = {combineL, combineH};
        d.rdpParams.primColor = {0.1f, 0.2f, 0.3f, alphas[0]};
        d.rdpParams.envColor = {0.4f, 0.5f, 0.6f, alphas[1]};
        d.rdpParams.blendColor = {0, 0, 0, alphas[2]};
        d.rdpParams.primLOD = {alphas[3], 0};
        d.tileIndex = 6;
        d.textureOn = 1;
        d.geometryMode = 0x22205;
        d.NoN = 1;
        return call;
    }
};

class GeometryCaptures : public testing::Test {
protected:
    // Settings every capture child starts from: the geometry profiler on and the output in the folder.
    Settings base(const Settings& more = {}) const {
        Settings settings = {{"RE64_PROFILE_GEOMETRY", "1"}};
        for (const auto& [name, value] : more) {
            settings[name] = value;
        }
        return settings;
    }
    // The last child's output path with `suffix` appended.
    fs::path target(const std::string& suffix) const { return profiler_test::withSuffix(output_, suffix); }

    // Runs `body` in a child whose first profiler call reads `settings` (and nothing inherited), then
    // waits for the attachment writer and hands back what the child saw.
    ChildRun inChild(Settings settings, const std::function<void(std::vector<int>&)>& body) {
        // A run's output folder holds its owner marks: every child gets a folder of its own.
        output_ = folder_.path() / ("run" + std::to_string(++runs_)) / "trace";
        settings["RE64_PROFILE_OUTPUT"] = output_.string();
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            RE64::ProfilerTesting::forgetStateInChild();
            RE64::GeometryProfileTesting::forgetSettingsInChild();
            profiler_test::useOnlyProfilerSettings({});
            std::vector<std::unique_ptr<dwg::test::ScopedEnvironment>> environment;
            for (const auto& [name, value] : settings) {
                environment.push_back(std::make_unique<dwg::test::ScopedEnvironment>(name.c_str(), value));
            }
            std::vector<int> results;
            body(results);
            PerformanceProfiler::drainAttachments();
            for (int result : results) {
                std::printf("result\t%d\n", result);
            }
            if (!RE64::state().recentRing && !RE64::state().passiveRing) {
                throw std::runtime_error("the profiler did not start");
            }
            for (const SeenEvent& event :
                 profiler_test::seenEvents(RE64::state(), {"Geometry.", "Material.", "Recorder.AttachmentGroup"})) {
                std::printf("event\t%s\t%llu\t%llu\t%llu\n", event.name.c_str(), (unsigned long long)event.correlation,
                            (unsigned long long)event.argument0, (unsigned long long)event.argument1);
            }
            std::lock_guard lock(RE64::state().metadataMutex);
            for (const auto& [key, value] : RE64::state().metadata) {
                std::printf("meta\t%s\t%s\n", key.c_str(), value.c_str());
            }
            std::fflush(stdout);
        });
        ChildRun run;
        if (!child.exited || child.status != 0) {
            run.problem = "child ended with " + std::to_string(child.status) + ": " + child.err;
            return run;
        }
        std::istringstream lines(child.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            std::string what;
            std::getline(fields, what, '\t');
            if (what == "result") {
                run.results.push_back(std::stoi(line.substr(7)));
            } else if (what == "event") {
                SeenEvent event;
                std::getline(fields, event.name, '\t');
                fields >> event.correlation >> event.argument0 >> event.argument1;
                run.events.push_back(event);
            } else if (what == "meta") {
                std::string key, value;
                std::getline(fields, key, '\t');
                std::getline(fields, value);
                run.metadata[key] = value;
            }
        }
        return run;
    }

    static std::vector<SeenEvent> named(const ChildRun& run, const std::string& prefix) {
        std::vector<SeenEvent> found;
        for (const SeenEvent& event : run.events) {
            if (event.name.starts_with(prefix)) {
                found.push_back(event);
            }
        }
        return found;
    }

    // Captures the hand-built workload once, as output 1288.
    static std::function<void(std::vector<int>&)> captureOnce(float weight, bool world, bool viewProjection,
                                                               const std::function<void(HandBuilt&)>& change = {}) {
        return [=](std::vector<int>& results) {
            HandBuilt built;
            if (change) {
                change(built);
            }
            RE64::GeometryReadback readback;
            results.push_back(RE64::profileGeometry(built.workload, built.frameMap, HandBuilt::WorkloadIndex, 1288,
                                                    weight, world, viewProjection, readback));
        };
    }

    std::string pythonCheck(uint32_t crc, float weight, bool world, bool viewProjection) const {
        const dwg::test::ProgramResult result =
            dwg::test::run_program({DWG_PYTHON3, DWG_GEOMETRY_CHECKER, target(".geometry-cpu-640-1288.bin").string(),
                                    std::to_string(crc), std::to_string(weight), world ? "1" : "0",
                                    viewProjection ? "1" : "0"});
        return result.out + result.err;
    }

    dwg::test::TempFolder folder_{"geometry-captures"};
    fs::path output_;
    int runs_ = 0;
};

uint64_t key(uint64_t index) { return 1288ull << 32 | index; }
uint64_t floats(float high, float low) {
    return uint64_t(std::bit_cast<uint32_t>(high)) << 32 | std::bit_cast<uint32_t>(low);
}

TEST_F(GeometryCaptures, AHandBuiltWorkloadGivesTheGoldenFileAndItsEvents) {
    struct Case {
        float weight;
        bool world, viewProjection;
    };
    for (const Case& c : {Case{0.75f, true, true}, Case{1.0f, false, false}}) {
        SCOPED_TRACE("weight " + std::to_string(c.weight));
        const ChildRun run = inChild(base(), captureOnce(c.weight, c.world, c.viewProjection));
        ASSERT_EQ(run.problem, "");
        EXPECT_EQ(run.results, std::vector<int>{1});
        const std::vector<SeenEvent> binary = named(run, "Geometry.BinaryCPU");
        ASSERT_EQ(binary.size(), 1u);
        EXPECT_EQ(pythonCheck(uint32_t(binary[0].argument1), c.weight, c.world, c.viewProjection), "ok\n");

        const uint64_t config = (c.world ? 1u : 0u) | (c.viewProjection ? 2u : 0u) | 16u |
                                uint64_t(std::bit_cast<uint32_t>(c.weight)) << 32;
        const std::vector<SeenEvent> expected = {
            {"Recorder.AttachmentGroupAdmitted", 1, 640, 1288},
            {"Geometry.Begin", 640, 1288, 3ull << 32 | 6},
            {"Geometry.Config", 640, 1288, config},
            {"Material.VertexColor", 640, key(0), 0x11223344},
            {"Material.VertexUV", 640, key(0), floats(0.5f, 0.25f)},
            {"Material.VertexFog", 640, key(0), 0},
            {"Material.VertexColor", 640, key(1), 0x55667788},
            {"Material.VertexUV", 640, key(1), floats(1, 2)},
            {"Material.VertexFog", 640, key(1), floats(2.0f, -1.0f)},
            {"Material.VertexColor", 640, key(2), 0x99AABBCC},
            {"Material.VertexUV", 640, key(2), floats(3, 4)},
            {"Material.VertexFog", 640, key(2), floats(0.5f, 0.25f)},
            {"Material.Range", 640, key(0), 0ull << 32 | 3},
            {"Material.Owner", 640, key(0), 0},
            {"Material.Mode", 640, key(0), 0xABull << 32 | 0x10},
            {"Material.Combiner", 640, key(0), 0xFC121824ull << 32 | 0xFF33FFFF},
            {"Material.Texture", 640, key(0), 1ull << 32 | 6},
            {"Material.Geometry", 640, key(0), 0x22205ull << 32 | 1},
            {"Material.PrimRG", 640, key(0), floats(0.1f, 0.2f)},
            {"Material.PrimBA", 640, key(0), floats(0.3f, 0.5f)},
            {"Material.EnvRG", 640, key(0), floats(0.4f, 0.5f)},
            {"Material.EnvBA", 640, key(0), floats(0.6f, 0.25f)},
        };
        std::vector<SeenEvent> seen = run.events;
        // The vertex events, then the first draw's; the other draws' material follows.
        ASSERT_GE(seen.size(), expected.size());
        EXPECT_EQ(std::vector<SeenEvent>(seen.begin(), seen.begin() + expected.size()), expected);
        EXPECT_EQ(named(run, "Material.Range").size(), 3u); // the rectangle projection's draw is skipped
        const std::vector<SeenEvent> end = named(run, "Geometry.End");
        EXPECT_EQ(end, (std::vector<SeenEvent>{{"Geometry.End", 640, 1288, 3ull << 32 | 2}}));
        // Without the GPU stage the group ends with the CPU file.
        EXPECT_EQ(named(run, "Geometry.AttachmentGroup"),
                  (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", 640, 1288, 1}}));
        EXPECT_EQ(run.metadata.at("geometry_contract"), "n64-geometry-v1");
        EXPECT_EQ(run.metadata.at("geometry_numeric_encoding"), "re64-binary-records-v1");
        EXPECT_EQ(run.metadata.at("geometry_position_stage"), "CPU_INPUT_WITH_OPTIONAL_FENCE_RETIRED_GPU_READBACK");
    }
}

// ---- Edge cases, settings and bad input ----

struct FileRecord {
    uint32_t kind;
    uint64_t key, value;
    friend bool operator==(const FileRecord&, const FileRecord&) = default;
};
std::ostream& operator<<(std::ostream& out, const FileRecord& record) {
    return out << RE64::GeometryRecordNames.at(record.kind) << "(" << std::hex << record.key << ", " << record.value
               << std::dec << ")";
}

// The records of a file, read as the format describes them; none when the file is missing.
std::vector<FileRecord> recordsOf(const fs::path& path) {
    std::vector<FileRecord> records;
    if (!fs::exists(path)) {
        return records;
    }
    const std::vector<uint8_t> bytes = dwg::test::read_file_bytes(path);
    for (size_t at = 32; at + 24 <= bytes.size(); at += 24) {
        records.push_back({uint32_t(readU64(bytes, at)), readU64(bytes, at + 8), readU64(bytes, at + 16)});
    }
    return records;
}

uint32_t kindOf(const char* name) { return uint32_t(GeometryRecords::kindOf(name)); }

// The records of `kind` in file order.
std::vector<FileRecord> ofKind(const std::vector<FileRecord>& records, const char* name) {
    std::vector<FileRecord> found;
    for (const FileRecord& record : records) {
        if (record.kind == kindOf(name)) {
            found.push_back(record);
        }
    }
    return found;
}

TEST_F(GeometryCaptures, EdgeCasesAreRecordedAndNeverStopTheCapture) {
    const uint64_t quarterXY = uint64_t(0xFFF8u) << 16 | 12; // (-2, 3) pixels
    struct Case {
        const char* what;
        std::function<void(HandBuilt&)> change;
        // Checks the file's records (output number `output`) and the capture's events.
        std::function<void(const std::vector<FileRecord>&, const std::vector<SeenEvent>&, uint64_t output)> check;
    };
    const Case cases[] = {
        {"a 6-word modification list: one group, then the odd length",
         [&](HandBuilt& b) { b.workload.drawData.positionOverrides = {1, 1, uint32_t(quarterXY), 0, 7, 8}; },
         [](const std::vector<FileRecord>& r, const std::vector<SeenEvent>&, uint64_t out) {
             EXPECT_EQ(ofKind(r, "Geometry.InvalidModify"),
                       (std::vector<FileRecord>{{11, out << 32 | 0xFFFFFFFFu, 6}}));
             EXPECT_EQ(ofKind(r, "Geometry.VertexState").at(1).value, 1u << 2 | 1); // world 0 matched
             EXPECT_EQ(ofKind(r, "Geometry.RenderXY").at(1).value, floats(-2.0f, 3.0f));
         }},
        {"screen XY overridden twice: the second wins",
         [](HandBuilt& b) {
             b.workload.drawData.positionOverrides = {0, 1, 4u << 16 | 8, 0, 0, 0x101, 0xFFFCu << 16 | 40, 0};
         },
         [](const std::vector<FileRecord>& r, const std::vector<SeenEvent>&, uint64_t out) {
             EXPECT_EQ(ofKind(r, "Geometry.RepeatedModify"), (std::vector<FileRecord>{{12, out << 32 | 0, 1}}));
             EXPECT_EQ(ofKind(r, "Geometry.RebuiltXY").at(0).value, floats(-1.0f, 10.0f));
             EXPECT_EQ(ofKind(r, "Geometry.RenderXY").at(0).value, floats(-1.0f, 10.0f));
             EXPECT_EQ(ofKind(r, "Geometry.VertexState").at(0).value, 1u << 2 | 1);
         }},
        {"bad flags and a vertex past the count",
         [](HandBuilt& b) { b.workload.drawData.positionOverrides = {0, 4, 0, 0, 3, 1, 0, 0, 2, 0x200, 0, 0}; },
         [](const std::vector<FileRecord>& r, const std::vector<SeenEvent>&, uint64_t out) {
             EXPECT_EQ(ofKind(r, "Geometry.InvalidModify"),
                       (std::vector<FileRecord>{
                           {11, out << 32 | 0, 0}, {11, out << 32 | 4, 3}, {11, out << 32 | 8, 2}}));
             EXPECT_EQ(ofKind(r, "Geometry.VertexState").at(0).value, 1u); // no override, transform matched
         }},
        {"an odd index list ends in 0xFFFFFFFF",
         [](HandBuilt& b) { b.workload.drawData.faceIndices = {0, 1, 2}; },
         [](const std::vector<FileRecord>& r, const std::vector<SeenEvent>&, uint64_t out) {
             EXPECT_EQ(ofKind(r, "Geometry.IndexPair"),
                       (std::vector<FileRecord>{{10, out << 32 | 0, 0ull << 32 | 1},
                                                {10, out << 32 | 2, 2ull << 32 | 0xFFFFFFFF}}));
         }},
        {"depth-draw ordinals count only depth draws, across pairs; rectangle and empty projections are skipped",
         {},
         [](const std::vector<FileRecord>& r, const std::vector<SeenEvent>& events, uint64_t out) {
             EXPECT_EQ(ofKind(r, "Geometry.DrawIdentity"),
                       (std::vector<FileRecord>{{18, out << 32 | 0, 0ull << 32 | 0},
                                                {18, out << 32 | 1, 2ull << 32 | 1}}));
             std::vector<uint64_t> materialCalls;
             for (const SeenEvent& event : events) {
                 if (event.name == "Material.Range") {
                     materialCalls.push_back(event.argument0 & 0xFFFFFFFFu);
                 }
             }
             EXPECT_EQ(materialCalls, (std::vector<uint64_t>{0, 1, 2}));
         }},
        {"missing per-vertex material data",
         [](HandBuilt& b) { b.workload.drawData.colors.resize(11); },
         [](const std::vector<FileRecord>& r, const std::vector<SeenEvent>& events, uint64_t out) {
             EXPECT_EQ(ofKind(r, "Geometry.VertexOwner").size(), 3u);
             std::vector<SeenEvent> invalid;
             for (const SeenEvent& event : events) {
                 if (event.name == "Material.Invalid") {
                     invalid.push_back(event);
                 }
             }
             ASSERT_EQ(invalid.size(), 1u);
             EXPECT_EQ(invalid[0].argument0, out << 32 | 2);
             EXPECT_EQ(invalid[0].argument1, UINT64_MAX);
         }},
        {"a fog index beyond the records",
         [](HandBuilt& b) { b.workload.drawData.fogIndices[2] = 3; },
         [](const std::vector<FileRecord>&, const std::vector<SeenEvent>& events, uint64_t out) {
             std::vector<SeenEvent> fog;
             for (const SeenEvent& event : events) {
                 if (event.name == "Material.Invalid" || event.name == "Material.VertexFog") {
                     fog.push_back(event);
                 }
             }
             ASSERT_EQ(fog.size(), 3u);
             EXPECT_EQ(fog[2].name, "Material.Invalid");
             EXPECT_EQ(fog[2].argument0, out << 32 | 2);
             EXPECT_EQ(fog[2].argument1, 3u);
         }},
    };
    // One child captures every case as its own workload (id 64 x (case + 1), output case + 1).
    const ChildRun run = inChild(base(), [&](std::vector<int>& results) {
        uint64_t row = 0;
        for (const Case& c : cases) {
            row++;
            HandBuilt built;
            built.workload.workloadId = 64 * row;
            if (c.change) {
                c.change(built);
            }
            RE64::GeometryReadback readback;
            results.push_back(RE64::profileGeometry(built.workload, built.frameMap, HandBuilt::WorkloadIndex, row, 1.0f,
                                                    false, false, readback));
            PerformanceProfiler::drainAttachments();
        }
    });
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.results, std::vector<int>(std::size(cases), 1));
    uint64_t row = 0;
    for (const Case& c : cases) {
        row++;
        SCOPED_TRACE(c.what);
        std::vector<SeenEvent> events;
        for (const SeenEvent& event : run.events) {
            if (event.correlation == 64 * row && event.name.starts_with("Material.")) {
                events.push_back(event);
            }
        }
        const std::vector<FileRecord> records =
            recordsOf(target(".geometry-cpu-" + std::to_string(64 * row) + "-" + std::to_string(row) + ".bin"));
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0], (FileRecord{14, row, 3}));
        c.check(records, events, row);
    }
}

TEST_F(GeometryCaptures, SettingsAreReadExactlyOnce) {
    // The switch is exactly "1"; an interval is a whole number from 1 to 4096.
    struct Case {
        Settings settings;
        bool enabled;
        uint32_t interval;
    };
    const Case cases[] = {
        {{{"RE64_PROFILE_GEOMETRY", "1 "}}, false, 64},
        {{{"RE64_PROFILE_GEOMETRY", "true"}}, false, 64},
        {base({{"RE64_PROFILE_GEOMETRY_INTERVAL", "0"}}), true, 64},
        {base({{"RE64_PROFILE_GEOMETRY_INTERVAL", "4097"}}), true, 64},
        {base({{"RE64_PROFILE_GEOMETRY_INTERVAL", "12x"}}), true, 64},
        {base({{"RE64_PROFILE_GEOMETRY_INTERVAL", ""}}), true, 64},
        {base({{"RE64_PROFILE_GEOMETRY_INTERVAL", "4096"}}), true, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.begin()->second + " " + c.settings.rbegin()->second);
        const ChildRun run = inChild(c.settings, [](std::vector<int>& results) {
            // Workload 64 is due at the default interval only; the settings stay as first read.
            HandBuilt built;
            built.workload.workloadId = 64;
            RE64::GeometryReadback readback;
            results.push_back(
                RE64::profileGeometry(built.workload, built.frameMap, 0, 1, 1.0f, false, false, readback));
            setenv("RE64_PROFILE_GEOMETRY_INTERVAL", "1", 1);
            results.push_back(int(RE64::geometryInterval()));
        });
        ASSERT_EQ(run.problem, "");
        EXPECT_EQ(run.results, (std::vector<int>{c.enabled && c.interval == 64, int(c.interval)}));
        EXPECT_EQ(run.metadata.at("producer.geometry.enabled"), c.enabled ? "1" : "0");
    }
}

// Sends one request to the control folder and waits until the control thread has answered it.
void sendControl(const fs::path& folder, uint64_t id, const std::string& request) {
    const fs::path staged = folder / "request.tmp";
    std::ofstream(staged) << id << " " << request << "\n";
    fs::rename(staged, folder / "command.txt");
    const std::string answered = "\"last_request\":" + std::to_string(id) + ",";
    dwg::test::wait_until(
        [&] {
            std::ifstream in(folder / "status.json");
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            return text.find(answered) != std::string::npos;
        },
        "the control request " + request);
}

TEST_F(GeometryCaptures, EveryWorkloadIsSampledAtInterval1AndTheGroupWindowDecidesWhichAreCaptured) {
    const fs::path control = folder_.path() / "control";
    const ChildRun run = inChild(base({{"RE64_PROFILE_GEOMETRY_INTERVAL", "1"},
                                       {"RE64_PROFILE_GEOMETRY_CAPTURES", "2"},
                                       {"RE64_PROFILE_CONTROL", control.string()}}),
                                 [&](std::vector<int>& results) {
                                     const auto capture = [&](uint64_t id) {
                                         HandBuilt built;
                                         built.workload.workloadId = id;
                                         RE64::GeometryReadback readback;
                                         results.push_back(RE64::profileGeometry(built.workload, built.frameMap, 0, id,
                                                                                 1.0f, false, false, readback));
                                         PerformanceProfiler::drainAttachments();
                                     };
                                     for (uint64_t id = 1; id <= 3; id++) {
                                         capture(id);
                                     }
                                     sendControl(control, 1, "capture-geometry 1");
                                     capture(4);
                                     capture(5);
                                 });
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.results, (std::vector<int>{1, 1, 0, 1, 0}));
    for (uint64_t id = 1; id <= 5; id++) {
        SCOPED_TRACE(id);
        const bool captured = id != 3 && id != 5;
        EXPECT_EQ(fs::exists(target(".geometry-cpu-" + std::to_string(id) + "-" + std::to_string(id) + ".bin")),
                  captured);
    }
}

TEST_F(GeometryCaptures, WithTheGPUStageOnTheGroupStaysOpenForIt) {
    const ChildRun run = inChild(
        base({{"RE64_PROFILE_GEOMETRY_GPU", "1"}, {"RE64_PROFILE_GEOMETRY_COVERAGE", "1"}}),
        [&](std::vector<int>& results) {
            HandBuilt built;
            RE64::GeometryReadback readback;
            results.push_back(
                RE64::profileGeometry(built.workload, built.frameMap, 0, 1288, 0.5f, false, true, readback));
            const RE64::GeometryRasterContext& raster = RE64::geometryRasterContext();
            results.push_back(raster.capture && raster.group == readback.attachmentGroup && raster.group != 0 &&
                              raster.workload == 640 && raster.output == 1288);
            // Written, and still no verdict: the GPU stage seals the group.
            dwg::test::wait_until(
                [&] {
                    return !profiler_test::seenEvents(RE64::state(), {"Geometry.BinaryCPU"}).empty();
                },
                "the CPU file");
            results.push_back(int(profiler_test::seenEvents(RE64::state(), {"Geometry.AttachmentGroup"}).size()));
            // Without it, the read-back record fails the group when it goes.
        });
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.results, (std::vector<int>{1, 1, 0}));
    EXPECT_TRUE(fs::exists(target(".geometry-cpu-640-1288.bin")));
    EXPECT_EQ(named(run, "Geometry.AttachmentGroup"),
              (std::vector<SeenEvent>{{"Geometry.AttachmentGroup", 640, 1288, 0}}));
    const std::vector<SeenEvent> config = named(run, "Geometry.Config");
    ASSERT_EQ(config.size(), 1u);
    EXPECT_EQ(config[0].argument1, 2u | 4u | 8u | 16u | 32u | uint64_t(std::bit_cast<uint32_t>(0.5f)) << 32);
    for (const char* key : {"producer.geometry.supported", "producer.geometry.enabled",
                            "producer.gpu_geometry.supported",
                            "producer.gpu_geometry.enabled", "producer.depth_coverage.supported",
                            "producer.depth_coverage.enabled"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(run.metadata.at(key), "1");
    }
}

TEST_F(GeometryCaptures, OversizedWorkloadsAreRejectedAndTheirGroupFailsWithTheReadback) {
    struct Case {
        const char* what;
        uint32_t vertices;
        uint32_t indices;
        uint64_t output;
    };
    const Case cases[] = {
        {"32,769 vertices", 32'769, 6, 1},
        {"786,436 index bytes", 3, 196'609, 2},
        {"an output number past 32 bits", 3, 6, 0x1'0000'0000ull},
    };
    const ChildRun run = inChild(base(), [&](std::vector<int>& results) {
        uint64_t row = 0;
        for (const Case& c : cases) {
            HandBuilt built;
            built.workload.workloadId = 64 * ++row;
            built.workload.drawData.worldIndices.resize(c.vertices);
            built.workload.drawData.faceIndices.resize(c.indices);
            {
                RE64::GeometryReadback readback;
                results.push_back(RE64::profileGeometry(built.workload, built.frameMap, 0, c.output, 1.0f, false,
                                                        false, readback));
            }
            PerformanceProfiler::drainAttachments();
        }
    });
    ASSERT_EQ(run.problem, "");
    EXPECT_EQ(run.results, std::vector<int>(std::size(cases), 0));
    std::vector<SeenEvent> rejected, verdicts;
    uint64_t row = 0;
    for (const Case& c : cases) {
        row++;
        rejected.push_back({"Geometry.Rejected", 64 * row, c.output, uint64_t(c.vertices) << 32 | c.indices});
        verdicts.push_back({"Geometry.AttachmentGroup", 64 * row, c.output, 0});
        const std::string name = std::to_string(64 * row) + "-" + std::to_string(c.output);
        EXPECT_FALSE(fs::exists(target(".geometry-cpu-" + name + ".bin")))
            << c.what;
    }
    EXPECT_EQ(named(run, "Geometry.Rejected"), rejected);
    EXPECT_EQ(named(run, "Geometry.AttachmentGroup"), verdicts);
    EXPECT_TRUE(named(run, "Geometry.Begin").empty());
}

} // namespace geometry_profile_test
