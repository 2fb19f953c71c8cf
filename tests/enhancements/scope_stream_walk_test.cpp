// Random interleavings of every begin and end hook of the layout and UI alpha scopes, with the
// cursor starting at every 8-byte place of the last 128 bytes of memory and of a display-list arena
// (and once with room to spare): whatever fits, the stream never closes a scope it did not open and
// the UI alpha depth stays within 0..16 (support/scope_walk.hpp keeps the game's own nesting).

#include <gtest/gtest.h>

#include "scope_walk.hpp"

#include <string>
#include <vector>

namespace scope_stream_walk_test {

// Defects other than what the stream leaves open at its end.
std::vector<std::string> defects_before_the_end(const hook_harness::StreamReport& report) {
    std::vector<std::string> found;
    for (const std::string& defect : report.defects) {
        if (defect.rfind("end:", 0) != 0) found.push_back(defect);
    }
    return found;
}

TEST(ScopeStreamWalk, NoCloseWithoutAnOpenWhereverTheCursorStarts) {
    hook_harness::GuestMemory& memory = hook_harness::shared_guest_memory();
    size_t steps = 0;
    for (const hook_harness::WalkStart& start : hook_harness::scope_walk_starts()) {
        for (uint32_t seed = 0; seed < 6; ++seed) {
            SCOPED_TRACE(testing::Message() << "start 0x" << std::hex << start.start << (start.arena ? " in the arena" : "")
                                            << ", seed " << std::dec << seed);
            const hook_harness::ScopeWalk walk =
                hook_harness::walk_scope_hooks(memory, start.start, start.arena, seed * 7919 + start.start, 60);
            EXPECT_FALSE(walk.cursor_moved_back);
            const hook_harness::StreamReport report = hook_harness::check_stream(walk.stream);
            ASSERT_EQ(defects_before_the_end(report), std::vector<std::string>{});
            steps += report.steps.size();
            EXPECT_TRUE(memory.stray_bytes().empty());
        }
    }
    EXPECT_GT(steps, 1000u) << "the walks wrote something";
}

} // namespace scope_stream_walk_test
