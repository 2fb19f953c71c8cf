// Root records and the guest memory section: validate_root's five checks, capture and preparation
// against explicit and live thread bindings, and the host context pointers kept out of the image.

#include "state_test_support.hpp"

#include "guest_world.hpp"
#include "save_states/memory_state.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace save_states_test {
namespace {

using dazaredovir::OSThread;
using dazaredovir::UltraThreadContext;
using dazaredovir::state::ThreadBinding;
using dwg::state::RootState;
using Bytes = std::vector<uint8_t>;

constexpr size_t memory_size = dwg::state::guest_memory_size;
constexpr uint32_t first_thread = 0x80100000, second_thread = 0x80100300;

RootState parked_root(uint32_t index) {
    RootState root;
    root.root = index;
    root.registers.r29 = 0xFFFFFFFF80400000ull - 0x10000 * index;
    root.registers.r31 = 0xFFFFFFFF80001234ull + index;
    root.registers.f0.u64 = 0x3FF0000000000000ull;
    root.registers.hi = 0x55;
    root.registers.status_reg = RECOMP_STATUS_FR;
    root.registers.mips3_float_mode = 1;
    root.locals = {1, 2, 3 + index, 0x01000000};
    root.rounding_mode = index;
    return root;
}

std::vector<RootState> parked_roots() {
    return {parked_root(0), parked_root(1), parked_root(2)};
}

// Fake host pointers: they are only ever copied, never followed.
UltraThreadContext* fake_context(uintptr_t value) {
    return reinterpret_cast<UltraThreadContext*>(value);
}

std::vector<ThreadBinding> bindings(UltraThreadContext* first, UltraThreadContext* second) {
    return {{first_thread, 0x80001000, 7, 0x80300000, 3, first}, {second_thread, 0x80001100, 8, 0x80310000, 4, second}};
}

Bytes patterned_memory() {
    Bytes memory(memory_size);
    for (size_t i = 0; i < memory.size(); ++i) {
        memory[i] = static_cast<uint8_t>(i ^ (i >> 9));
    }
    return memory;
}

UltraThreadContext* context_in(const uint8_t* image, uint32_t thread) {
    UltraThreadContext* context;
    std::memcpy(&context, image + (thread - 0x80000000u) + offsetof(OSThread, context), sizeof(context));
    return context;
}

// Whether two images agree outside the context fields of the two threads.
bool same_outside_contexts(const uint8_t* a, const uint8_t* b) {
    size_t start = 0;
    for (uint32_t thread : {first_thread, second_thread}) {
        const size_t field = (thread - 0x80000000u) + offsetof(OSThread, context);
        if (std::memcmp(a + start, b + start, field - start) != 0) {
            return false;
        }
        start = field + sizeof(void*);
    }
    return std::memcmp(a + start, b + start, memory_size - start) == 0;
}

TEST(ValidateRoot, EachCheckRefusesItsOwnDefect) {
    struct Case {
        const char* name;
        std::function<void(RootState&)> change; // applied to the saved record
        std::string outcome;
    };
    const std::string index = "Save-state root index does not match";
    const std::string stack = "Save-state root stack pointer lies outside guest memory";
    const std::string float_mode = "Save-state root floating-point mode does not match";
    const Case cases[] = {
        {"as parked", [](RootState&) {}, "accepted"},
        {"another root", [](RootState& r) { r.root = 2; }, index},
        {"stack at the first byte", [](RootState& r) { r.registers.r29 = 0xFFFFFFFF80000000ull; }, "accepted"},
        {"stack at the last byte", [](RootState& r) { r.registers.r29 = 0xFFFFFFFF807FFFFFull; }, "accepted"},
        {"stack past the end", [](RootState& r) { r.registers.r29 = 0xFFFFFFFF80800000ull; }, stack},
        {"stack below", [](RootState& r) { r.registers.r29 = 0xFFFFFFFF7FFFFFFCull; }, stack},
        {"stack not sign-extended", [](RootState& r) { r.registers.r29 = 0x0000000080100000ull; }, stack},
        {"r0 set", [](RootState& r) { r.registers.r0 = 1; }, "Save-state root register r0 is not zero"},
        {"float mode flag", [](RootState& r) { r.registers.mips3_float_mode = 0; }, float_mode},
        {"status FR bit", [](RootState& r) { r.registers.status_reg = 0; }, float_mode},
        {"other status bits", [](RootState& r) { r.registers.status_reg |= 1; }, "accepted"},
        {"rounding mode 3", [](RootState& r) { r.rounding_mode = 3; }, "accepted"},
        {"rounding mode 4", [](RootState& r) { r.rounding_mode = 4; }, "Save-state root rounding mode is invalid"},
    };
    const RootState live = parked_root(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RootState saved = live;
        c.change(saved);
        EXPECT_EQ(error_of([&] { dwg::state::validate_root(saved, live); }), c.outcome);
    }
}

TEST(MemoryState, CaptureKeepsHostPointersOutAndPrepareInstallsTheLiveOnes) {
    Bytes memory = patterned_memory();
    UltraThreadContext* const old_first = fake_context(0x7F0000001000);
    UltraThreadContext* const old_second = fake_context(0x7F0000002000);
    std::memcpy(memory.data() + (first_thread - 0x80000000u) + offsetof(OSThread, context), &old_first, 8);
    std::memcpy(memory.data() + (second_thread - 0x80000000u) + offsetof(OSThread, context), &old_second, 8);
    const Bytes live_before = memory;

    const Bytes section = dwg::state::capture_memory(memory.data(), parked_roots(), bindings(old_first, old_second));
    EXPECT_EQ(memory, live_before) << "the capture reads guest memory only";
    const dwg::state::MemorySection decoded = dwg::state::decode_memory_section(section);
    ASSERT_EQ(decoded.threads.size(), 2u);
    EXPECT_EQ(decoded.threads[1], (dwg::state::SavedThread{second_thread, 0x80001100, 8, 0x80310000, 4}));
    ASSERT_EQ(decoded.roots.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&decoded.roots[i].registers, &parked_roots()[i].registers, offsetof(recomp_context, f_odd)),
                  0);
        EXPECT_EQ(decoded.roots[i].locals, parked_roots()[i].locals);
        EXPECT_EQ(decoded.roots[i].rounding_mode, i);
    }
    EXPECT_EQ(context_in(decoded.memory.data(), first_thread), nullptr);
    EXPECT_EQ(context_in(decoded.memory.data(), second_thread), nullptr);
    EXPECT_TRUE(same_outside_contexts(decoded.memory.data(), memory.data()));
    EXPECT_EQ(section.size(), 4 + 4 + 2 * 20 + 4 + 3 * dwg::state::root_record_size + 4 + memory_size);

    // A later process: the same threads, other native contexts.
    UltraThreadContext* const new_first = fake_context(0x7F0000009000);
    UltraThreadContext* const new_second = fake_context(0x7F000000A000);
    const Bytes image = dwg::state::prepare_memory(section, parked_roots(), bindings(new_first, new_second));
    ASSERT_EQ(image.size(), memory_size);
    EXPECT_EQ(context_in(image.data(), first_thread), new_first);
    EXPECT_EQ(context_in(image.data(), second_thread), new_second);
    EXPECT_TRUE(same_outside_contexts(image.data(), memory.data()));
}

TEST(MemoryState, PrepareRefusesOtherThreadsRootsAndMalformedSections) {
    const Bytes memory = patterned_memory();
    const auto saved_bindings = bindings(fake_context(0x1000), fake_context(0x2000));
    const Bytes section = dwg::state::capture_memory(memory.data(), parked_roots(), saved_bindings);
    const std::string threads = "Save state threads do not match the running game's threads";

    struct Case {
        const char* name;
        std::function<void(std::vector<ThreadBinding>&, std::vector<RootState>&, Bytes&)> change;
        std::string outcome;
    };
    const size_t roots_at = 4 + 4 + 2 * 20;
    const Case cases[] = {
        {"as saved", [](auto&, auto&, auto&) {}, "accepted"},
        {"one thread fewer", [](auto& b, auto&, auto&) { b.pop_back(); }, threads},
        {"one thread more", [](auto& b, auto&, auto&) { b.push_back({0x80100600, 1, 2, 3, 5, nullptr}); }, threads},
        {"another record", [](auto& b, auto&, auto&) { b[0].thread += 0x30; }, threads},
        {"another entry", [](auto& b, auto&, auto&) { b[0].entry += 4; }, threads},
        {"another argument", [](auto& b, auto&, auto&) { b[1].arg = 0; }, threads},
        {"another stack", [](auto& b, auto&, auto&) { b[1].sp -= 8; }, threads},
        {"another id", [](auto& b, auto&, auto&) { b[1].id = 9; }, threads},
        {"roots in another order", [](auto&, auto& r, auto&) { std::swap(r[0], r[1]); },
         "Save-state root index does not match"},
        {"live float mode differs", [](auto&, auto& r, auto&) { r[2].registers.mips3_float_mode = 0; },
         "Save-state root floating-point mode does not match"},
        {"saved rounding mode 5", [](auto&, auto&, auto& s) { s[roots_at + 4 + dwg::state::root_record_size - 4] = 5; },
         "Save-state root rounding mode is invalid"},
        {"two roots", [](auto&, auto&, auto& s) { s[roots_at] = 2; }, "Save state does not hold three root threads"},
        {"memory size", [](auto&, auto&, auto& s) { s[roots_at + 4 + 3 * dwg::state::root_record_size] = 4; },
         "Save-state guest memory size does not match"},
        {"cut memory", [](auto&, auto&, auto& s) { s.pop_back(); }, "Truncated save-state section"},
        {"trailing byte", [](auto&, auto&, auto& s) { s.push_back(0); }, "Trailing save-state section data"},
        {"thread count beyond the bytes", [](auto&, auto&, auto& s) { s[7] = 0x10; }, "Truncated save-state section"},
        {"other schema", [](auto&, auto&, auto& s) { s[0] = 0; }, "Unsupported save-state section schema"},
        {"two live roots", [](auto&, auto& r, auto&) { r.pop_back(); },
         "Guest memory states need the three root records"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ThreadBinding> live_bindings = saved_bindings;
        std::vector<RootState> live_roots = parked_roots();
        Bytes saved = section;
        c.change(live_bindings, live_roots, saved);
        EXPECT_EQ(error_of([&] { dwg::state::prepare_memory(saved, live_roots, live_bindings); }), c.outcome);
    }
}

TEST(MemoryState, CaptureRefusesRootsItCouldNotRestoreAndRecordsOutsideMemory) {
    const Bytes memory(memory_size);
    std::vector<RootState> roots = parked_roots();
    std::swap(roots[1], roots[2]);
    EXPECT_THROW(dwg::state::capture_memory(memory.data(), roots, {}), std::invalid_argument);
    roots = parked_roots();
    roots[1].registers.r0 = 4;
    EXPECT_EQ(error_of([&] { dwg::state::capture_memory(memory.data(), roots, {}); }),
              "Save-state root register r0 is not zero");
    roots.pop_back();
    EXPECT_THROW(dwg::state::capture_memory(memory.data(), roots, {}), std::invalid_argument);

    for (uint32_t thread : {0x7FFFFFF0u, 0x807FFFD8u, 0xA0100000u}) {
        SCOPED_TRACE(thread);
        const std::vector<ThreadBinding> outside{{thread, 0, 0, 0, 1, nullptr}};
        EXPECT_EQ(error_of([&] { dwg::state::capture_memory(memory.data(), parked_roots(), outside); }),
                  "Guest thread record lies outside guest memory");
    }
    const std::vector<ThreadBinding> last_record{{0x807FFFD0u, 0, 0, 0, 1, fake_context(8)}};
    EXPECT_EQ(error_of([&] { dwg::state::capture_memory(memory.data(), parked_roots(), last_record); }), "accepted");
}

TEST(MemoryState, LiveBindingsOfCreatedGuestThreads) {
    auto result = guest_test::run_scenario([](guest_test::GuestMemory& memory) {
        osCreateThread(memory.rdram(), first_thread, 3, 0x80001000, 7, 0x80300000, 10);
        osCreateThread(memory.rdram(), second_thread, 4, 0x80001100, 8, 0x80310000, 10);
        UltraThreadContext* first = memory.thread(first_thread)->context;
        UltraThreadContext* second = memory.thread(second_thread)->context;
        const Bytes section = dwg::state::capture_memory(memory.rdram(), parked_roots());
        const dwg::state::MemorySection decoded = dwg::state::decode_memory_section(section);
        const Bytes image = dwg::state::prepare_memory(section, parked_roots());
        guest_test::trace("threads=" + std::to_string(decoded.threads.size()) +
                          " saved_contexts_null=" +
                          std::to_string(context_in(decoded.memory.data(), first_thread) == nullptr &&
                                         context_in(decoded.memory.data(), second_thread) == nullptr) +
                          " live_contexts_set=" +
                          std::to_string(first != nullptr && context_in(image.data(), first_thread) == first &&
                                         context_in(image.data(), second_thread) == second) +
                          " live_memory_kept=" + std::to_string(memory.thread(first_thread)->context == first));
    });
    EXPECT_EQ(result.failure, "");
    EXPECT_EQ(result.trace, "threads=2 saved_contexts_null=1 live_contexts_set=1 live_memory_kept=1;");
}

} // namespace
} // namespace save_states_test
