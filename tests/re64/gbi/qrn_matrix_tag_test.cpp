// The words the matrix-tag hooks write, decoded by the F3DQRN table: a model matrix and a sprite
// matrix tagged in the planted list carry their owner's identity into the matrix slots and take the
// owner's generation from the task's metadata; a tagged bone-bank DMA declares the bank the bone
// loads then belong to; the marked sky vertex command loads the sky's own group.

#include "qrn_table_fixture.hpp"
#include "rsp_records.hpp"

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/graphics_task_metadata.hpp"
#include "enhancements/matrix_tag_hooks.hpp"
#include "render_metadata_world.hpp"

#include "re64/host/task_metadata.hpp"

namespace qrn_matrix_tag_test {

using namespace RE64;
using namespace re64_test;
namespace d = re64_test::dl;
namespace q = re64_test::dl::qrn;
namespace e = dwg::enhancements;

constexpr uint32_t Kseg0 = 0x80000000u;
constexpr uint32_t ModelMatrix = QRNMatrixArea + 0x800;
constexpr uint32_t SpriteMatrix = QRNMatrixArea + 0x840;
constexpr uint32_t CursorWord = 0x4A8000;
constexpr uint32_t Task = 0x4A0010; // its scheduler record 16 bytes before
// An owner whose word index fills all three parts of the tag: 0x1D2468.
constexpr uint32_t Owner = 0x7491A0;
constexpr uint32_t OwnerTag = 0x1D2468;
// A skeletal instance with its two banks of 4 bones behind it, and its model.
constexpr uint32_t Instance = 0x480000;
constexpr uint32_t Bank0 = Instance + 0x98;
constexpr uint32_t Bank1 = Bank0 + 4 * 64;
constexpr uint32_t Model = 0x488000;

uint8_t* rdram() { return sharedImage().data(); }
void store(uint32_t address, uint32_t value) { sharedImage().storeWord(address & 0x1FFFFFFFu, value); }

class QRNMatrixTagTest : public QRNWalkTest {
protected:
    QRNMatrixTagTest() {
        hook_harness::reset_render_metadata();
        {
            std::lock_guard lock(e::allocation_generations_mutex);
            e::allocation_generations = dwg::AllocationGenerations();
        }
        // The game's words: the root's arena is bank 0 and the bank being built; the owner is the
        // primary object.
        store(e::arena_bases_word, Kseg0 | RootAddress);
        store(e::arena_bases_word + 4, Kseg0 | 0x500000);
        store(e::arena_capacity_word, 0x100);
        store(e::arena_bank_word, 0);
        store(e::matrix_words::primary_object, Kseg0 | Owner);
        // The frame's last task, its display list the root.
        store(Task - 16 + 8, 0x23);
        store(Task - 16 + 12, Kseg0 | FramebufferAddress);
        store(Task + 48, Kseg0 | RootAddress);
        dwg_record_effect_birth(Kseg0 | Owner, 0x100);   // generation 1
        dwg_record_effect_birth(Kseg0 | Instance, 0x600); // generation 2
        storeFixedMatrix(ModelMatrix, float4x4::identity());
        storeFixedMatrix(SpriteMatrix, float4x4::identity());
        context.r4 = Kseg0 | CursorWord;
    }
    ~QRNMatrixTagTest() override {
        hook_harness::reset_render_metadata();
        std::lock_guard lock(e::allocation_generations_mutex);
        e::allocation_generations = dwg::AllocationGenerations();
    }

    // Takes the task's metadata as the console OS layer hands it over and walks the planted list.
    void walkWithMetadata(const d::ListAssembler& list) {
        RE64::applyTaskMetadata(state, e::graphics_task_metadata(rdram(), Kseg0 | Task));
        qrn.processDisplayLists(list.address(), d::recordAt(list.address()), list.end());
    }

    recomp_context context{};
};

TEST_F(QRNMatrixTagTest, ModelAndSpriteMatricesCarryTheirOwnerAndItsGeneration) {
    d::ListAssembler list(RootAddress);
    list.add({q::matrix(0x010040, ModelMatrix), q::matrix(0x020040, SpriteMatrix), d::f3d::end()});
    list.plant();
    // The matrix routine tags the model matrix it just wrote; the sprite draw tags its own.
    dwg_prepare_matrix_tag(Kseg0 | Owner);
    store(CursorWord, Kseg0 | (RootAddress + 8));
    dwg_tag_last_matrix(rdram(), &context);
    dwg_set_sprite_owner(Kseg0 | Owner);
    context.r17 = Kseg0 | Owner;
    context.r3 = Kseg0 | (RootAddress + 8);
    dwg_tag_owned_sprite_matrix(rdram(), &context);

    const uint32_t modelW0 = sharedImage().loadWord(RootAddress), modelW1 = sharedImage().loadWord(RootAddress + 4);
    const GBI_F3DQRN::MatrixWords model = GBI_F3DQRN::decodeMatrix(modelW0, modelW1);
    EXPECT_EQ(model.slot, 1u);
    EXPECT_FALSE(model.multiply) << "not converted by the hooks";
    EXPECT_EQ(model.tag, OwnerTag | 1u << 28) << "the owner, the primary object";
    const GBI_F3DQRN::MatrixWords sprite =
        GBI_F3DQRN::decodeMatrix(sharedImage().loadWord(RootAddress + 8), sharedImage().loadWord(RootAddress + 12));
    EXPECT_EQ(sprite.slot, 2u);
    EXPECT_EQ(sprite.tag, OwnerTag | 1u << 29) << "the owner, as a sprite";

    walkWithMetadata(list);
    EXPECT_EQ(rsp.slotAddresses[1], ModelMatrix);
    EXPECT_EQ(rsp.slotIds[1], model.tag);
    EXPECT_EQ(rsp.slotTags[1], 1u) << "the owner's generation";
    EXPECT_EQ(rsp.slotAddresses[2], SpriteMatrix);
    EXPECT_EQ(rsp.slotIds[2], sprite.tag);
    EXPECT_EQ(rsp.slotTags[2], 1u);

    // The owner is born again: the next task's metadata carries the new generation.
    dwg_record_effect_birth(Kseg0 | Owner, 0x100);
    list.plant();
    dwg_tag_last_matrix(rdram(), &context);
    walkWithMetadata(list);
    EXPECT_EQ(rsp.slotTags[1], 3u);
}

TEST_F(QRNMatrixTagTest, ATaggedBoneDmaDeclaresTheBankItsBoneLoadsBelongTo) {
    sharedImage().storeByte(Model + 0x4E, 1);
    sharedImage().storeByte(Model + 0x4F, 4);
    store(Instance + 0x10, Kseg0 | Bank0);
    store(Instance + 0x14, Kseg0 | Bank1);
    for (uint32_t bone = 0; bone < 8; ++bone) {
        storeFixedMatrix(Bank0 + 64 * bone, float4x4::identity());
    }
    d::ListAssembler list(RootAddress);
    list.add({q::dmaOffsets(Bank1, 0x000200), q::matrix(0x810000, 2 * 64), d::f3d::end()});
    list.plant();
    dwg_tag_model_bone_dma(rdram(), Kseg0 | RootAddress, Kseg0 | Instance, Kseg0 | Model);

    walkWithMetadata(list);
    EXPECT_EQ(rsp.boneBankAddress, Bank1);
    EXPECT_EQ(rsp.boneBankBase, Bank0);
    EXPECT_EQ(rsp.boneBankCount, 4u);
    EXPECT_EQ(rsp.boneBankFlag, 0) << "not the primary object's instance";
    EXPECT_EQ(rsp.vertexDMAOffset, 0x200u);
    // Bone 2 of bank 1, loaded relative to the bank: its place in the bank and the instance's
    // generation.
    EXPECT_EQ(rsp.slotAddresses[1], Bank1 + 2 * 64);
    EXPECT_EQ(rsp.slotIds[1], ((Bank0 + 2 * 64) >> 3) | 0x40000000u);
    EXPECT_EQ(rsp.slotTags[1], 2u);
}

TEST_F(QRNMatrixTagTest, TheMarkedSkyCommandLoadsTheSkysGroup) {
    const uint32_t vertices = QRNVertexArea + 0x406; // w1 bits 1..2 repeated in w0
    storeQRNVertices(vertices & ~7u, std::vector<QRNVertex>(10, {1, 2, 3, 0xFFFFFFFFu}));
    d::ListAssembler list(RootAddress);
    list.add({d::Command{d::word(0x04480062u | (vertices & 6) << 16, vertices)}, d::f3d::end()});
    list.plant();
    context.r3 = Kseg0 | RootAddress;
    dwg_tag_procedural_sky(rdram(), &context);
    EXPECT_EQ(sharedImage().loadWord(RootAddress), GBI_F3DQRN::SkyWord | (vertices & 6) << 16);

    const uint32_t firstVertex = uint32_t(data().vertexCount());
    walkWithMetadata(list);
    ASSERT_EQ(data().vertexCount(), firstVertex + 9);
    const uint32_t world = data().worldIndices[firstVertex];
    EXPECT_EQ(data().transformGroups[data().transformGroupIndices[world]].matrixId, GBI_F3DQRN::SkyGroupId);
}

} // namespace qrn_matrix_tag_test
