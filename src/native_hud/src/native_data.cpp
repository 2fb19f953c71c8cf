#include "native_hud/native_data.hpp"

#include "icon_bounds.hpp"
#include "pickup_definitions.hpp"
#include "rom_readers.hpp"
#include "sha256/sha256.hpp"

#include <algorithm>
#include <stdexcept>

namespace dwg::native_data {

namespace {

using namespace rom;

constexpr uint64_t image_size = 0x2000000;

// Written once by initialize on the thread that prepares the game, before any guest thread runs;
// only read afterwards, so no lock.
Definitions definitions;
bool initialized = false;

constexpr std::array<uint32_t, 12> boss_threshold_sites{0x1FDB070, 0x1FDAFFC, 0x1FDAE44, 0x1FDAF20,
                                                        0x1FDF6B4, 0x1FDF5E4, 0x1FDF64C, 0x1FDF57C,
                                                        0x1FDF440, 0x1FDF3C4, 0x1FDF72C, 0x1FDF4CC};
constexpr uint32_t initial_budget_site = 0x1F8889C;
constexpr std::array<uint32_t, 3> budget_sites{0x1F89A08, 0x1F89A6C, 0x1F89AD0};
constexpr uint32_t label_site = 0xC372F9;
constexpr uint32_t tribal_dialogue = 57;
constexpr uint32_t tribal_span_start = 2001;

void boss_thresholds(Bytes image, Definitions& out) {
    for (size_t i = 0; i < boss_threshold_sites.size(); ++i) {
        if (boss_threshold_sites[i] > image_size - 4) fail("Native boss definition outside ROM");
        const Instruction slti(u32(image, boss_threshold_sites[i]));
        if (slti.opcode != Instruction::slti || slti.signed_immediate() <= 0) {
            fail("Invalid native boss threshold instruction");
        }
        out.boss_thresholds[i] = slti.signed_immediate();
    }
}

int32_t budget(Bytes image, uint32_t site) {
    const Instruction load(u32(image, site));
    if (!load.load_immediate() || load.rt == 0 || load.signed_immediate() <= 0) {
        fail("Invalid native Zizide budget instruction");
    }
    return load.signed_immediate();
}

void mantis_budgets(Bytes image, Definitions& out) {
    const int32_t initial = budget(image, initial_budget_site);
    for (size_t i = 0; i < budget_sites.size(); ++i) out.mantis_budgets[i] = budget(image, budget_sites[i]);
    if (out.mantis_budgets[0] != initial) fail("Inconsistent native Zizide initial and reset budgets");
}

void diagnostic_label(Bytes image, Definitions& out) {
    std::string label;
    for (uint32_t i = 0; i < 64; ++i) {
        const uint8_t c = byte(image, label_site + i);
        if (c == 0) break;
        if (c < 0x20 || c > 0x7E) fail("Invalid native diagnostic label");
        label.push_back(static_cast<char>(c));
    }
    if (label.empty() || label.size() == 64) fail("Unterminated native diagnostic label");
    out.diagnostic_label = std::move(label);
}

void tribal_line(Bytes image, Definitions& out, std::string_view expected_sha256) {
    const Bytes dialogue = indexed(asset(image, 9), asset(image, 10), tribal_dialogue);
    const Bytes span = slice(dialogue, tribal_span_start, out.tribal_dialogue.size());
    RE64::ProfilerDetail::Sha256 sha;
    sha.update(span);
    if (sha.hex() != expected_sha256) fail("Unsupported native Tribal dialogue span");
    std::copy(span.begin(), span.end(), out.tribal_dialogue.begin());
}

void icons(Bytes image, Definitions& out) {
    for (uint32_t i = 0; i < out.item_icons.size(); ++i) out.item_icons[i] = icon_bounds(image, 111 + i, 0);
    for (uint32_t v = 0; v < out.key_icons.size(); ++v) out.key_icons[v] = icon_bounds(image, 145, v);
    out.counter_icon = icon_bounds(image, 160, 0);
    IconBounds span = icon_bounds(image, 160, 1);
    for (uint32_t v = 2; v <= 4; ++v) {
        const IconBounds more = icon_bounds(image, 160, v);
        span.min_x = std::min(span.min_x, more.min_x);
        span.max_x = std::max(span.max_x, more.max_x);
        span.min_y = std::min(span.min_y, more.min_y);
        span.max_y = std::max(span.max_y, more.max_y);
    }
    out.counter_icon_span = span;
}

} // namespace

void initialize(std::span<const uint8_t> image, std::string_view tribal_dialogue_sha256) {
    if (tribal_dialogue_sha256.empty()) {
        throw std::runtime_error("The game profile carries no tribal_dialogue_sha256 (the digest of the supported "
                                 "revision's Tribal dialogue span), so the native game definitions cannot be read");
    }
    if (image.size() != image_size) fail("Invalid native definition ROM size");
    Definitions fresh;
    boss_thresholds(image, fresh);
    mantis_budgets(image, fresh);
    diagnostic_label(image, fresh);
    tribal_line(image, fresh, tribal_dialogue_sha256);
    icons(image, fresh);
    pickup_definitions(image, fresh);
    definitions = std::move(fresh);
    initialized = true;
}

const Definitions& get() {
    if (!initialized) throw std::logic_error("Native ROM definitions are not initialized");
    return definitions;
}

void reset_for_testing() {
    definitions = {};
    initialized = false;
}

} // namespace dwg::native_data
