// Prints the median time of a million texture-pack checks on an empty queue, as the graphics
// thread makes one before every display list and screen update, and of a million relaxed loads of
// an atomic flag, with their ratio.

#include "bench_support/median.hpp"

#include <vorezadi/renderer/texture_packs.hpp>

#include "re64/app/application_components.hpp"

#include <dazaredovir/renderer.hpp>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace {

// Never reached: the queue stays empty.
class UnusedTextureCache final : public RE64::TextureCacheComponent {
public:
    void setReplacementPoolMaxSize(uint64_t) override {}
    std::atomic<bool>& replacementMapEnabled() override { return enabled; }
    bool loadReplacementDirectories(const std::vector<RE64::ReplacementDirectory>&) override { fail(); }
    std::string replacementLoadError() const override { return {}; }
    void clearReplacementDirectories() override { fail(); }
    bool queueReplacementDirectoryEnabled(const std::filesystem::path&, bool) override { fail(); }

private:
    [[noreturn]] static void fail() { throw std::logic_error("the benchmark queued a texture-pack action"); }
    std::atomic<bool> enabled{true};
};

} // namespace

int main() {
    constexpr int rounds = 1'000'000;
    UnusedTextureCache cache;
    vorezadi::renderer::TexturePackState state;
    dazaredovir::renderer::GraphicsConfig applied;

    const double check_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            vorezadi::renderer::check_texture_pack_actions(state, cache, false, applied);
        }
        return true;
    });
    std::atomic<bool> flag{false};
    bool seen = false;
    const double load_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            seen |= flag.load(std::memory_order_relaxed);
        }
        return !seen;
    });
    std::printf("1,000,000 rounds: texture-pack check on an empty queue %.2f ms, relaxed atomic load %.2f ms, "
                "ratio %.2f\n",
                check_ms, load_ms, check_ms / load_ms);
    return 0;
}
