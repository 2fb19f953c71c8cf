// Prints the median time of a million lookups in a slot map of 20,000 items (some slots reused, so
// keys carry several generations) and of the same lookups in a std::unordered_map<uint32_t, T*>
// keyed by the same keys, with their ratio.

#include "bench_support/median.hpp"
#include "slotmap/slotmap.hpp"

#include <cstdint>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

namespace {

struct Item {
    std::uint64_t payload[4];
};

} // namespace

int main() {
    constexpr int items = 20'000;
    constexpr int lookups = 1'000'000;
    slotmap::SlotMap<Item> map;
    std::vector<slotmap::Key> keys;
    for (int i = 0; i < items; ++i) {
        keys.push_back(map.insert(Item{{std::uint64_t(i)}}));
    }
    // Churn a few thousand items so that lookups meet reused slots and later generations.
    std::mt19937 rng(7);
    for (int i = 0; i < 5'000; ++i) {
        slotmap::Key& key = keys[rng() % keys.size()];
        map.erase(key);
        key = map.insert(Item{{std::uint64_t(i)}});
    }
    std::unordered_map<std::uint32_t, Item*> reference;
    for (slotmap::Key key : keys) {
        reference.emplace(key, map.find(key));
    }
    std::vector<slotmap::Key> order;
    order.reserve(lookups);
    for (int i = 0; i < lookups; ++i) {
        order.push_back(keys[rng() % keys.size()]);
    }

    std::uint64_t sink = 0;
    const double slot_map_ms = dwg::bench::median_ms(9, [&] {
        for (slotmap::Key key : order) {
            const Item* item = map.find(key);
            if (item == nullptr) {
                return false;
            }
            sink += item->payload[0];
        }
        return true;
    });
    const double unordered_ms = dwg::bench::median_ms(9, [&] {
        for (slotmap::Key key : order) {
            const auto found = reference.find(key);
            if (found == reference.end()) {
                return false;
            }
            sink += found->second->payload[0];
        }
        return true;
    });
    std::printf("1,000,000 lookups: slot map %.2f ms, std::unordered_map %.2f ms, ratio %.2f (checksum %llu)\n",
                slot_map_ms, unordered_ms, slot_map_ms / unordered_ms, static_cast<unsigned long long>(sink));
    return 0;
}
