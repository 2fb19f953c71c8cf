#include "recomp/function_map.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

template <int N>
void guest_function(uint8_t*, recomp_context*) {}

recomp_func_t* const functions[] = {guest_function<0>, guest_function<1>, guest_function<2>, guest_function<3>};

// Random inserts, replacements and erasures over clustered guest addresses, checked against a
// standard map after every step: erasure must keep every remaining key reachable.
TEST(FunctionMap, AgreesWithAStandardMapUnderRandomChanges) {
    recomp::FunctionMap map;
    std::unordered_map<int32_t, recomp_func_t*> reference;
    std::mt19937 rng(77);
    for (int step = 0; step < 20000; ++step) {
        // Dense word-aligned keys around 0x80000000 and a few scattered ones, with INT32_MIN included.
        int32_t vram = rng() % 8 == 0 ? static_cast<int32_t>(rng())
                                      : static_cast<int32_t>(0x80000000u + (rng() % 2048) * 4);
        switch (rng() % 3) {
        case 0:
        case 1: {
            recomp_func_t* func = functions[rng() % 4];
            map.insert_or_assign(vram, func);
            reference[vram] = func;
            break;
        }
        default:
            EXPECT_EQ(map.erase(vram), reference.erase(vram) == 1);
        }
        if (step % 500 == 0) {
            ASSERT_EQ(map.size(), reference.size());
            for (auto [key, func] : reference) {
                ASSERT_EQ(map.find(key), func) << "step " << step;
            }
            size_t visited = 0;
            map.for_each([&](int32_t key, recomp_func_t* func) {
                ++visited;
                EXPECT_EQ(reference.at(key), func);
            });
            EXPECT_EQ(visited, reference.size());
        }
        ASSERT_EQ(map.find(vram), reference.count(vram) ? reference[vram] : nullptr);
    }
}

TEST(FunctionMap, NullFunctionRemovesAndClearEmpties) {
    recomp::FunctionMap map;
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_FALSE(map.erase(0));
    map.insert_or_assign(0, functions[1]);
    map.insert_or_assign(4, functions[2]);
    map.insert_or_assign(0, nullptr);
    EXPECT_EQ(map.find(0), nullptr);
    EXPECT_EQ(map.size(), 1u);

    recomp::FunctionMap other;
    other.swap(map);
    EXPECT_EQ(other.find(4), functions[2]);
    EXPECT_EQ(map.size(), 0u);
    other.clear();
    EXPECT_EQ(other.find(4), nullptr);
    other.insert_or_assign(8, functions[3]);
    EXPECT_EQ(other.find(8), functions[3]);
}

} // namespace
