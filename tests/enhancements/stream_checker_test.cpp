// The stream checker against hand-written streams: each defect is reported (with the command where
// it shows), and balanced streams pass.

#include <gtest/gtest.h>

#include "stream_checker.hpp"

#include <string>
#include <vector>

namespace stream_checker_test {

using hook_harness::check_stream;
using hook_harness::StepKind;
using hook_harness::StreamCommand;
using Stream = std::vector<StreamCommand>;

constexpr StreamCommand open_scope{0x00525464, 0x50000064};
constexpr StreamCommand close_scope{0x00525464, 0x60000000};
constexpr StreamCommand enable{0x00525464, 0x10000064};
constexpr StreamCommand enter{0x64000038, 1};
constexpr StreamCommand leave{0x64000038, 0};
constexpr StreamCommand game{0xFD100000, 0x00200000}; // a command of the game's own microcode

Stream repeat(const Stream& part, int times) {
    Stream all;
    for (int i = 0; i < times; ++i) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Stream join(std::initializer_list<Stream> parts) {
    Stream all;
    for (const Stream& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

TEST(StreamChecker, FlagsEachDefectOfAHandWrittenStream) {
    struct Case {
        const char* name;
        Stream stream;
        std::vector<std::string> defects; // exactly these, in order
    };
    const Case cases[] = {
        {"close without an open", {game, close_scope}, {"command 1: scope close without an open scope"}},
        {"a second close", {open_scope, close_scope, close_scope}, {"command 2: scope close without an open scope"}},
        {"scope left open", {open_scope, {0x64000017, 0}, {0x64000018, 0}}, {"end: 1 scope(s) left open"}},
        {"hook operation 3", {{0x00525464, 0x30100000}}, {"command 0: hook operation 3 is not one the hooks write"}},
        {"hook operation 2", {enable, {0x00525464, 0x20000000}},
         {"command 1: hook operation 2 is not one the hooks write"}},
        {"zero prefix", {{0x00525464, 0x50000000}, close_scope},
         {"command 0: prefix 0x0 is zero or the hook command's own opcode",
          "command 1: scope close without an open scope"}},
        {"another prefix inside a scope", {open_scope, {0x00525464, 0x50000065}, close_scope},
         {"command 1: prefix 0x65 while 0x64 is active"}},
        {"another prefix after an enable", {enable, {0x00525464, 0x10000065}},
         {"command 1: prefix 0x65 while 0x64 is active"}},
        {"unknown sub-opcode", {open_scope, {0x64000002, 0}, close_scope}, {"command 1: unknown sub-opcode 2"}},
        {"sub-opcode 43 is not written", {open_scope, {0x6400002B, 0}, close_scope}, {"command 1: unknown sub-opcode 43"}},
        {"setScissorAlign cut short", {open_scope, {0x64000008, 0}, {0, 0}},
         {"command 1: sub-opcode 8 needs 3 commands, the stream ends first", "end: 1 scope(s) left open"}},
        {"setRectAlign cut short", {open_scope, {0x64000006, 0}},
         {"command 1: sub-opcode 6 needs 2 commands, the stream ends first", "end: 1 scope(s) left open"}},
        {"pop without a push", {open_scope, {0x64000018, 0}, close_scope}, {"command 1: pop of the scissor without a push"}},
        {"pop of another kind", {open_scope, {0x64000015, 0}, {0x64000018, 0}, close_scope},
         {"command 2: pop of the scissor without a push", "end: the viewport pushed 1 time(s) without a pop"}},
        {"geometry mode pop without a push", {open_scope, {0x6400002A, 0}, close_scope},
         {"command 1: pop of the geometry mode without a push"}},
        {"push without a pop", {open_scope, {0x64000019, 0}, close_scope}, {"end: the other mode pushed 1 time(s) without a pop"}},
        {"push beyond 16", join({{open_scope}, repeat({{0x64000017, 0}}, 17), repeat({{0x64000018, 0}}, 16), {close_scope}}),
         {"command 17: push of the scissor beyond 16 saved entries"}},
        {"push with an operand", {open_scope, {0x64000017, 5}, {0x64000018, 0}, close_scope},
         {"command 1: push or pop with a non-zero operand 0x5"}},
        {"uiAlphaScope operand 2", {open_scope, {0x64000038, 2}, close_scope},
         {"command 1: uiAlphaScope operand 0x2 is neither enter (1) nor leave (0)"}},
        {"uiAlphaScope leave at 0", {open_scope, leave, close_scope}, {"command 1: uiAlphaScope leave at depth 0"}},
        {"uiAlphaScope enter at 16", join({{open_scope}, repeat({enter}, 17), repeat({leave}, 16), {close_scope}}),
         {"command 17: uiAlphaScope enter at depth 16"}},
        {"uiAlphaScope left entered", {open_scope, enter, close_scope}, {"end: uiAlphaScope left at depth 1"}},
        {"an extended command outside any scope", {open_scope, close_scope, {0x64000017, 0}},
         {"command 2: a command with the extended prefix outside any scope"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = check_stream(c.stream);
        EXPECT_FALSE(report.balanced());
        EXPECT_EQ(report.defects, c.defects);
    }
}

TEST(StreamChecker, PassesBalancedStreams) {
    struct Case {
        const char* name;
        Stream stream;
    };
    const Case cases[] = {
        {"empty", {}},
        {"game commands only", {game, game}},
        {"alpha scope pair", {open_scope, enter, close_scope, game, open_scope, leave, close_scope}},
        {"every one- to three-command sub-opcode",
         {open_scope, {0x64000005, 0}, {0, 0}, {0x64000006, 0}, {0, 0}, {0x64000007, 0}, {0, 0}, {0x64000008, 0}, {0, 0},
          {0, 0}, {0x64000009, 60}, {0x6400002F, 1}, {0x64000033, 2}, {0x64000034, 1}, {0x64000035, 0x300100},
          {0x64000037, 1}, close_scope}},
        {"every push and pop", join({{open_scope},
                                     [] {
                                         Stream s;
                                         for (uint32_t sub = 21; sub <= 42; sub += 2) {
                                             s.push_back({0x64000000 + sub, 0});
                                             s.push_back({0x64000000 + sub + 1, 0});
                                         }
                                         return s;
                                     }(),
                                     {close_scope}})},
        {"16 pushes and 16 pops", join({{open_scope}, repeat({{0x64000015, 0}}, 16), repeat({{0x64000016, 0}}, 16), {close_scope}})},
        {"alpha scopes 16 deep", join({{open_scope}, repeat({enter}, 16), repeat({leave}, 16), {close_scope}})},
        {"enabled prefix without a scope", {enable, {0x64000037, 1}, game}},
        {"enable inside a scope of the same prefix", {open_scope, enable, close_scope, {0x64000038, 1}, {0x64000038, 0}}},
        {"a multi-word operand that looks like a hook command", {open_scope, {0x64000006, 0}, {0x00525464, 0x60000000}, close_scope}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto report = check_stream(c.stream);
        EXPECT_TRUE(report.balanced()) << testing::PrintToString(report.defects);
    }
}

TEST(StreamChecker, NestedOpensKeepThePrefixUntilBothClose) {
    const Stream stream = {open_scope, open_scope, enter, close_scope, leave, close_scope, {0x64000038, 1}};
    const auto report = check_stream(stream);
    ASSERT_EQ(report.steps.size(), 7u);
    const std::vector<uint32_t> depths = {1, 2, 2, 1, 1, 0, 0};
    const std::vector<bool> active = {true, true, true, true, true, false, false};
    for (size_t i = 0; i < report.steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.steps[i].scope_depth, depths[i]);
        EXPECT_EQ(report.steps[i].prefix_active, active[i]);
    }
    EXPECT_EQ(report.steps[4].kind, StepKind::extended) << "the leave under one remaining level";
    EXPECT_EQ(report.steps[6].kind, StepKind::other) << "0x64 after the last close";
    EXPECT_EQ(report.defects, std::vector<std::string>{"command 6: a command with the extended prefix outside any scope"});
}

} // namespace stream_checker_test
