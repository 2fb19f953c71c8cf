// The boss weak-point brackets as the F3DQRN table reads them: the hook's block, entered at its
// jump, walks through the extended scope, loads the tagged projection copy and draws eight tracer
// segments per box from the 40-byte payloads, with the box's owner and generation.

#include "qrn_table_fixture.hpp"

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/boss_weak_point_hooks.hpp"
#include "modernization/boss_target.hpp"
#include "recomp/overlays.hpp"
#include "render_metadata_world.hpp"

#include <array>
#include <bit>

namespace qrn_weak_point_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
namespace words = dwg::modernization::boss::target_words;

constexpr uint32_t Kseg0 = 0x80000000u;
// The final boss with two parts in one range, its model chain and the final boss's phase tables.
constexpr uint32_t Object = 0x4B0000, Hit = 0x4B0100, Parts = 0x4B0200, Models = 0x4B0400, Model = 0x4B0500,
                   Positions = 0x4B0600, Tables = 0x4C0000, Arena = 0x4D0000;
constexpr uint32_t Cursor = Arena + 0x40;

void store(uint32_t address, uint32_t value) { sharedImage().storeWord(address & 0x1FFFFFFFu, value); }
void storeHalf(uint32_t address, uint16_t value) { sharedImage().storeHalf(address & 0x1FFFFFFFu, value); }
void storeByte(uint32_t address, uint8_t value) { sharedImage().storeByte(address & 0x1FFFFFFFu, value); }
void storeFloat(uint32_t address, float value) { store(address, std::bit_cast<uint32_t>(value)); }
uint32_t load(uint32_t address) { return sharedImage().loadWord(address & 0x1FFFFFFFu); }

class QRNWeakPointTest : public QRNWalkTest {
protected:
    QRNWeakPointTest() : saved_(section_addresses) {
        sections_.fill(0);
        sections_[112] = static_cast<int32_t>(Kseg0 | Tables);
        section_addresses = sections_.data();
        dwg::modernization::boss::set_weak_point_effect(true);
        hook_harness::reset_render_metadata();

        storeHalf(Object + 0x48, 0x6C);
        store(Object + 0x4C, Kseg0 | Hit);
        storeHalf(Hit + 0x32, 2);
        store(Hit + 0x40, Kseg0 | Parts);
        storeByte(Object + 0x3A, 0);
        store(Object + 0x6C, Kseg0 | Models);
        store(Models, Kseg0 | Model);
        store(Model + 0x70, Kseg0 | Positions);
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t part = Parts + 52 * i;
            storeByte(part + 0x2F, 1);
            storeFloat(part + 0x24, 1.0f);
            storeFloat(part + 0x28, 1.0f);
            storeFloat(Positions + 12 * i, 4.0f * static_cast<float>(i));
            storeFloat(Positions + 12 * i + 8, -20.0f);
        }
        // Range 0 holds both parts; its phase is active with health left.
        storeHalf(Tables + 0x12550 + 2, 1);
        storeHalf(Tables + 0x12550 + 4, 100);
        for (uint32_t i = 1; i < 11; ++i) storeHalf(Tables + 0x12550 + 12 * i, 0xFFFF);
        storeHalf(Tables + 0x12F88 + 0x10, 60);
        storeByte(Tables + 0x12F88 + 0x13, 1);

        storeByte(words::projection_bank, 0);
        for (uint32_t i = 0; i < 16; ++i) storeFloat(words::projections + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        // The whole camera matrix: other tests of this program leave their own in the shared image.
        for (uint32_t i = 0; i < 16; ++i) storeFloat(words::camera_matrix + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        store(words::buffer_starts, Kseg0 | Arena);
        store(words::command_buffer, 0);
        store(words::buffer_length, 0x400);
        store(words::list_cursor, Kseg0 | Cursor);
        dwg_record_effect_birth(Kseg0 | Object, 0x100);
    }
    ~QRNWeakPointTest() override {
        section_addresses = saved_;
        hook_harness::reset_render_metadata();
    }

    std::array<int32_t, 256> sections_{};
    int32_t* saved_;
};

TEST_F(QRNWeakPointTest, TheBlockWalksAndItsSegmentsReachTheTracerCommand) {
    dwg_draw_boss_weak_points(sharedImage().data(), nullptr, Kseg0 | Object);
    const uint32_t end = Cursor + dwg::modernization::boss::weak_point_block_bytes(1);
    ASSERT_EQ(load(words::list_cursor), Kseg0 | end);

    const size_t before = data().tracerTransforms.size();
    qrn.processDisplayLists(Cursor, d::recordAt(Cursor), d::recordAt(end));
    ASSERT_EQ(data().tracerTransforms.size(), before + 8);

    const uint64_t generation = dwg_effect_generation(Kseg0 | Object);
    const uint32_t ownerIndex = (Parts & 0x1FFFFFFFu) >> 2;
    for (uint32_t k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const F3DQRNTracerTransform& t = data().tracerTransforms[before + k];
        const uint32_t payload = Cursor + 104 + 40 * k;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(std::bit_cast<uint32_t>(t.start[axis]), load(payload + 4 * axis));
            EXPECT_EQ(std::bit_cast<uint32_t>(t.end[axis]), load(payload + 12 + 4 * axis));
        }
        EXPECT_EQ(t.width, 0.35f);
        EXPECT_EQ(t.start[2], -20.0f + 1.0f + 0.35f) << "in front of the box";
        EXPECT_EQ(t.schemaIdentity, ownerIndex | k << 21);
        EXPECT_EQ(t.effectIdentity, generation);
    }
}

} // namespace qrn_weak_point_test
