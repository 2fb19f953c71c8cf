// Attachments of a record of the test's own (passive mode, its ring read back): admission and its
// refusals, the writer's files and completion events with their checksums against Python's zlib, the
// groups' events and verdicts, and names something already holds.
#include "attachment_checksum.hpp"
#include "profiler_world.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace attachment_test {

namespace fs = std::filesystem;
using profiler_test::Recording;
using RE64::PerformanceAttachmentChecksum;
using RE64::PerformanceProfiler;

constexpr uint64_t kMiB = 1 << 20;

std::vector<uint8_t> bytesOf(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; i++) {
        bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
    }
    return bytes;
}

using profiler_test::SeenEvent;

class Attachments : public testing::Test {
protected:
    Recording start(const profiler_test::Settings& more = {}) {
        profiler_test::Settings settings = {{"RE64_PROFILE_MODE", "passive"},
                                            {"RE64_PROFILE_OUTPUT", (folder_.path() / "run" / "trace").string()}};
        settings.insert(more.begin(), more.end());
        return Recording(folder_, settings);
    }
    fs::path target(const std::string& suffix) const { return folder_.path() / "run" / ("trace" + suffix); }
    // The record's events, oldest first, of the attachment writer's names and the test's.
    static std::vector<SeenEvent> events(RE64::ProfilerState& record) {
        return profiler_test::seenEvents(record, {"Test.", "Attachment.", "Recorder.", "Geometry."});
    }
    dwg::test::TempFolder folder_{"profiler-attachments"};
};

TEST_F(Attachments, ChecksumsMatchTheirStandardCheckValues) {
    const std::string digits = "123456789";
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(digits.data()), digits.size());
    EXPECT_EQ(RE64::ProfilerDetail::crc32(bytes), 0xCBF43926u);
    EXPECT_EQ(RE64::ProfilerDetail::adler32(bytes), 0x091E01DEu);
    EXPECT_EQ(RE64::ProfilerDetail::crc32({}), 0u);
    EXPECT_EQ(RE64::ProfilerDetail::adler32({}), 1u);
}

TEST_F(Attachments, AdmissionRefusesWhatDoesNotFitAndCountsEachRefusal) {
    struct Case {
        const char* what;
        profiler_test::Settings settings;
        std::function<bool(Attachments&)> attempt;
        bool admitted;
    };
    const auto copied = [](std::string suffix, size_t size = 16) {
        return [suffix, size](Attachments&) {
            const std::vector<uint8_t> bytes = bytesOf(size, 1);
            return PerformanceProfiler::writeAttachment(suffix, bytes.data(), bytes.size(), "Test.Written", 1, 2, 3);
        };
    };
    const auto shared = [](uint64_t size, uint64_t footprint) {
        return [size, footprint](Attachments&) {
            auto owner = std::make_shared<std::vector<uint8_t>>(bytesOf(256, 2));
            std::shared_ptr<const uint8_t> data(owner, owner->data());
            return PerformanceProfiler::writeSharedAttachment(".shared", data, size, footprint,
                                                              PerformanceAttachmentChecksum::None, "Test.Written", 1,
                                                              2, 3, "");
        };
    };
    const Case cases[] = {
        {"no leading dot", {}, copied("depth"), false},
        {"two dots in a row", {}, copied(".a..b"), false},
        {"a slash", {}, copied(".a/b"), false},
        {"a space", {}, copied(".a b"), false},
        {"161 bytes", {}, copied("." + std::string(160, 'a')), false},
        {"160 bytes", {}, copied("." + std::string(159, 'a')), true},
        {"an empty payload", {}, copied(".empty", 0), false},
        {"an empty event name",
         {},
         [](Attachments&) {
             const uint8_t byte = 1;
             return PerformanceProfiler::writeAttachment(".named", &byte, 1, "", 1, 2, 3);
         },
         false},
        {"shared, size above the footprint", {}, shared(200, 100), false},
        {"shared, size 0", {}, shared(0, 100), false},
        {"shared, size within the footprint", {}, shared(200, 256), true},
        {"above 64 MiB", {}, shared(64 * kMiB + 1, 64 * kMiB + 1), false},
        {"a group that is not open",
         {},
         [](Attachments&) {
             const uint8_t byte = 1;
             return PerformanceProfiler::writeAttachment(".grouped", &byte, 1, "Test.Written", 1, 2, 3, 5);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder_.path() / "run");
        Recording record = start(c.settings);
        Attachments& self = *this;
        EXPECT_EQ(c.attempt(self), c.admitted);
        EXPECT_EQ(record->attachments.rejected.load(), c.admitted ? 0u : 1u);
        PerformanceProfiler::drainAttachments();
    }
}

TEST_F(Attachments, AVectorIsChargedItsCapacityInTheQueueAndItsLengthInTheBudget) {
    Recording record = start();
    std::vector<uint8_t> bytes = bytesOf(100, 3);
    bytes.reserve(4096);
    ASSERT_EQ(bytes.capacity(), 4096u);
    ASSERT_TRUE(PerformanceProfiler::writeOwnedAttachment(".owned", std::move(bytes), PerformanceAttachmentChecksum::None,
                                                          "Test.Written", 1, 2, 3, ""));
    PerformanceProfiler::drainAttachments();
    EXPECT_EQ(record->attachments.pendingHighWater.load(), 4096u);
    EXPECT_EQ(record->attachments.reservedBytes.load(), 100u);
    EXPECT_EQ(record->attachments.writtenBytes.load(), 100u);
    EXPECT_EQ(fs::file_size(target(".owned")), 100u);
}

TEST_F(Attachments, ASmallBudgetRefusesEveryGroupWhilePlainAttachmentsPassUpToIt) {
    Recording record = start({{"RE64_PROFILE_ATTACHMENT_BYTES", "4096"}});
    EXPECT_EQ(PerformanceProfiler::beginAttachmentGroup(7, 9), 0u);
    EXPECT_EQ(record->attachments.rejected.load(), 1u);
    const std::vector<uint8_t> half = bytesOf(2048, 4);
    EXPECT_TRUE(PerformanceProfiler::writeAttachment(".a", half.data(), half.size(), "Test.Written", 1, 2, 3));
    EXPECT_TRUE(PerformanceProfiler::writeAttachment(".b", half.data(), half.size(), "Test.Written", 1, 2, 3));
    EXPECT_FALSE(PerformanceProfiler::writeAttachment(".c", half.data(), 1, "Test.Written", 1, 2, 3));
    EXPECT_EQ(record->attachments.rejected.load(), 2u);
    PerformanceProfiler::drainAttachments();
    EXPECT_EQ(record->attachments.completed.load(), 2u);
}

TEST_F(Attachments, TheQueueTakesEightPlainAttachmentsOrTenOfAGroup) {
    Recording record = start();
    record->attachments.holdWriting(true);
    const uint8_t byte = 1;
    // Admission only tries the writer's mutex: the writer thread, started by the first attachment,
    // must be asleep before the others, or its first look at the queue could refuse one of them.
    for (int i = 0; i < 9; i++) {
        EXPECT_EQ(PerformanceProfiler::writeAttachment(".plain-" + std::to_string(i), &byte, 1, "Test.Written", 1, 2, 3),
                  i < 8)
            << i;
        if (i == 0) {
            ASSERT_TRUE(record->attachments.waitUntilWriterParked(std::chrono::seconds(10)));
        }
    }
    // Plain attachments still queued: no group yet.
    EXPECT_EQ(PerformanceProfiler::beginAttachmentGroup(7, 9), 0u);
    EXPECT_EQ(record->attachments.admissionDeferred.load(), 1u);
    record->attachments.holdWriting(false);
    PerformanceProfiler::drainAttachments();

    record->attachments.holdWriting(true);
    ASSERT_TRUE(record->attachments.waitUntilWriterParked(std::chrono::seconds(10)));
    const uint64_t group = PerformanceProfiler::beginAttachmentGroup(7, 9);
    ASSERT_NE(group, 0u);
    for (int i = 0; i < 11; i++) {
        EXPECT_EQ(PerformanceProfiler::writeAttachment(".grouped-" + std::to_string(i), &byte, 1, "Test.Written", 1, 2,
                                                       3, group),
                  i < 10)
            << i;
    }
    record->attachments.holdWriting(false);
    PerformanceProfiler::sealAttachmentGroup(group, true);
    PerformanceProfiler::drainAttachments();
    EXPECT_EQ(record->attachments.rejected.load(), 2u);
    EXPECT_EQ(record->attachments.groupsFailed.load(), 1u) << "the eleventh's refusal fails the group";
    EXPECT_EQ(record->attachments.completed.load(), 18u);
}

TEST_F(Attachments, AGroupReportsItsAdmissionItsFilesAndOneVerdictInOrder) {
    Recording record = start();
    const uint64_t group = PerformanceProfiler::beginAttachmentGroup(7, 9);
    ASSERT_EQ(group, 1u);
    EXPECT_EQ(PerformanceProfiler::beginAttachmentGroup(8, 10), 0u) << "one group at a time";
    EXPECT_EQ(record->attachments.admissionDeferred.load(), 1u);
    const std::vector<uint8_t> first = bytesOf(1000, 5), second = bytesOf(3000, 6);
    ASSERT_TRUE(PerformanceProfiler::writeAttachment(".first", first.data(), first.size(), "Test.First", 11, 12, 13, group));
    ASSERT_TRUE(PerformanceProfiler::writeOwnedAttachment(".second", bytesOf(3000, 6), PerformanceAttachmentChecksum::Crc32,
                                                          "Test.Second", 21, 22, 23, "Test.SecondFailed", group));
    const uint8_t byte = 1;
    EXPECT_FALSE(PerformanceProfiler::writeAttachment(".plain", &byte, 1, "Test.Written", 1, 2, 3))
        << "no plain attachment while a group exists";
    PerformanceProfiler::sealAttachmentGroup(group, true);
    PerformanceProfiler::sealAttachmentGroup(group, true);
    PerformanceProfiler::drainAttachments();
    EXPECT_EQ(record->attachments.rejected.load(), 2u) << "the plain attachment and the second seal";
    const uint64_t crc = RE64::ProfilerDetail::crc32(second);
    EXPECT_EQ(events(*record), (std::vector<SeenEvent>{{"Recorder.AttachmentGroupAdmitted", 1, 7, 9},
                                                       {"Test.First", 11, 12, 13},
                                                       {"Test.Second", 21, 22, crc},
                                                       {"Geometry.AttachmentGroup", 7, 9, 1},
                                                       {"Recorder.AttachmentGroupCompleted", 1, 7, 9}}));
    EXPECT_EQ(record->attachments.groupsCompleted.load(), 1u);
    EXPECT_EQ(record->attachments.currentGroup.load(), 0u);
    EXPECT_EQ(record->attachments.reservedBytes.load(), 4000u) << "the unused reservation was given back";
    EXPECT_EQ(dwg::test::read_file_text(target(".first")), std::string(first.begin(), first.end()));
}

TEST_F(Attachments, AFileThatExistsFailsItsAttachmentAndItsGroupAndKeepsItsBytes) {
    Recording record = start();
    fs::create_directories(target("").parent_path());
    std::ofstream(target(".taken")) << "kept";
    // A link planted at another name: nothing is written through it.
    const fs::path elsewhere = folder_.path() / "elsewhere.bin";
    fs::create_symlink(elsewhere, target(".linked"));
    const uint64_t group = PerformanceProfiler::beginAttachmentGroup(7, 9);
    ASSERT_NE(group, 0u);
    const std::vector<uint8_t> bytes = bytesOf(64, 7);
    ASSERT_TRUE(PerformanceProfiler::writeOwnedAttachment(".taken", bytesOf(64, 7), PerformanceAttachmentChecksum::None,
                                                          "Test.Taken", 31, 32, 33, "Test.TakenFailed", group));
    ASSERT_TRUE(PerformanceProfiler::writeAttachment(".linked", bytes.data(), bytes.size(), "Test.Linked", 41, 42, 43,
                                                     group));
    PerformanceProfiler::sealAttachmentGroup(group, true);
    PerformanceProfiler::drainAttachments();
    EXPECT_EQ(events(*record), (std::vector<SeenEvent>{{"Recorder.AttachmentGroupAdmitted", group, 7, 9},
                                                       {"Attachment.WriteFailed", 31, 32, 33},
                                                       {"Test.TakenFailed", 31, 32, 3},
                                                       {"Attachment.WriteFailed", 41, 42, 43},
                                                       {"Geometry.AttachmentGroup", 7, 9, 0},
                                                       {"Recorder.AttachmentGroupFailed", group, 7, 9}}));
    EXPECT_EQ(dwg::test::read_file_text(target(".taken")), "kept");
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_EQ(record->attachments.failed.load(), 2u);
    EXPECT_EQ(record->attachments.groupsFailed.load(), 1u);
}

TEST_F(Attachments, WithCaptureStoppedTheCurrentGroupGoesOnAndPlainAttachmentsAreRefused) {
    Recording record = start();
    const uint64_t group = PerformanceProfiler::beginAttachmentGroup(7, 9);
    ASSERT_NE(group, 0u);
    record->capturing.store(false);
    const uint8_t byte = 1;
    EXPECT_TRUE(PerformanceProfiler::writeAttachment(".grouped", &byte, 1, "Test.Grouped", 1, 2, 3, group));
    PerformanceProfiler::sealAttachmentGroup(group, true);
    PerformanceProfiler::drainAttachments();
    EXPECT_FALSE(PerformanceProfiler::writeAttachment(".plain", &byte, 1, "Test.Written", 1, 2, 3));
    EXPECT_EQ(PerformanceProfiler::beginAttachmentGroup(7, 9), 0u);
    EXPECT_EQ(events(*record), (std::vector<SeenEvent>{{"Recorder.AttachmentGroupAdmitted", group, 7, 9},
                                                       {"Test.Grouped", 1, 2, 3},
                                                       {"Geometry.AttachmentGroup", 7, 9, 1},
                                                       {"Recorder.AttachmentGroupCompleted", group, 7, 9}}));
}

TEST_F(Attachments, DrainingAbandonsAnOpenGroupAsFailedOnceItsFilesAreWritten) {
    Recording record = start();
    const uint64_t group = PerformanceProfiler::beginAttachmentGroup(7, 9);
    ASSERT_NE(group, 0u);
    const uint8_t byte = 1;
    ASSERT_TRUE(PerformanceProfiler::writeAttachment(".grouped", &byte, 1, "Test.Grouped", 1, 2, 3, group));
    PerformanceProfiler::drainAttachments();
    EXPECT_TRUE(fs::exists(target(".grouped")));
    EXPECT_EQ(record->attachments.groupsFailed.load(), 1u);
    EXPECT_EQ(record->attachments.currentGroup.load(), 0u);
    EXPECT_EQ(events(*record).back(), (SeenEvent{"Recorder.AttachmentGroupFailed", group, 7, 9}));
    // The window of captures went down by the one admitted.
    EXPECT_EQ(record->geometryGroupWindow.load(), 15u);
}

TEST_F(Attachments, WrittenFilesCarryTheirChecksumsAsZlibComputesThem) {
    Recording record = start();
    struct Written {
        const char* suffix;
        PerformanceAttachmentChecksum checksum;
        uint64_t c;
        size_t size;
    } const files[] = {
        {".crc", PerformanceAttachmentChecksum::Crc32, 5, 70000},
        {".adler", PerformanceAttachmentChecksum::Adler32, 0x123456789ABCDEF0ull, 70000},
        {".adler-small", PerformanceAttachmentChecksum::Adler32, 6, 1},
        {".plain", PerformanceAttachmentChecksum::None, 7, 10},
    };
    for (const Written& file : files) {
        ASSERT_TRUE(PerformanceProfiler::writeOwnedAttachment(file.suffix, bytesOf(file.size, uint8_t(file.size)),
                                                              file.checksum, "Test.Checked", 1, 2, file.c, ""));
        PerformanceProfiler::drainAttachments();
    }
    const std::vector<SeenEvent> seen = events(*record);
    ASSERT_EQ(seen.size(), std::size(files));
    for (size_t i = 0; i < std::size(files); i++) {
        SCOPED_TRACE(files[i].suffix);
        const char* function = files[i].checksum == PerformanceAttachmentChecksum::Crc32 ? "crc32" : "adler32";
        const dwg::test::ProgramResult zlib = dwg::test::run_program(
            {DWG_PYTHON3, "-c", std::string("import sys, zlib; print(zlib.") + function +
                                    "(open(sys.argv[1], 'rb').read()))",
             target(files[i].suffix).string()});
        ASSERT_EQ(zlib.status, 0) << zlib.err;
        const uint64_t value = std::stoull(zlib.out);
        uint64_t expected = files[i].c;
        if (files[i].checksum == PerformanceAttachmentChecksum::Crc32) {
            expected = value;
        } else if (files[i].checksum == PerformanceAttachmentChecksum::Adler32) {
            expected = value << 32 | (files[i].c & 0xFFFFFFFFu);
        }
        EXPECT_EQ(seen[i].argument1, expected);
    }
}

} // namespace attachment_test
