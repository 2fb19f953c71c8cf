#include "MipsXlat/operations.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using namespace MipsXlat;
using mipsdecode::InstrId;

template <typename Map> std::set<InstrId> keys(const Map& m) {
    std::set<InstrId> out;
    for (const auto& [id, row] : m) {
        out.insert(id);
    }
    return out;
}

// Every id the decoder produces for words whose opcode, rs, rt and function fields take every value
// (the other fields 0 or all ones).
std::set<InstrId> decodable_ids() {
    std::set<InstrId> ids;
    for (uint32_t op = 0; op < 64; ++op) {
        for (uint32_t rs = 0; rs < 32; ++rs) {
            for (uint32_t rt = 0; rt < 32; ++rt) {
                for (uint32_t f = 0; f < 64; ++f) {
                    for (uint32_t middle : {0u, 0xFFC0u}) {
                        ids.insert(mipsdecode::decode((op << 26) | (rs << 21) | (rt << 16) | middle | f));
                    }
                }
            }
        }
    }
    return ids;
}

TEST(OperationTables, RowCountsAndDisjointness) {
    EXPECT_EQ(unary_ops.size(), 35u);
    EXPECT_EQ(binary_ops.size(), 92u);
    EXPECT_EQ(conditional_branch_ops.size(), 20u);
    EXPECT_EQ(store_ops.size(), 10u);
    EXPECT_EQ(code_handled_ids.size(), 20u);

    std::map<InstrId, int> tables_of;
    for (const auto& set : {keys(unary_ops), keys(binary_ops), keys(conditional_branch_ops), keys(store_ops),
                            std::set<InstrId>(code_handled_ids.begin(), code_handled_ids.end())}) {
        for (InstrId id : set) {
            ++tables_of[id];
        }
    }
    for (const auto& [id, count] : tables_of) {
        EXPECT_EQ(count, 1) << mipsdecode::mnemonic(id) << " is in more than one table";
    }
    EXPECT_EQ(tables_of.size(), 35u + 92u + 20u + 10u + 20u);
}

TEST(OperationTables, EveryIdDecodes) {
    const auto ids = decodable_ids();
    auto check = [&](const std::set<InstrId>& set) {
        for (InstrId id : set) {
            EXPECT_NE(id, InstrId::invalid);
            EXPECT_TRUE(ids.count(id) != 0) << mipsdecode::mnemonic(id) << " is never decoded";
            EXPECT_EQ(mipsdecode::isa(id), mipsdecode::Isa::Mips3) << mipsdecode::mnemonic(id);
        }
    };
    check(keys(unary_ops));
    check(keys(binary_ops));
    check(keys(conditional_branch_ops));
    check(keys(store_ops));
    check(std::set<InstrId>(code_handled_ids.begin(), code_handled_ids.end()));
}

TEST(OperationTables, UnhandledIdsAreInNoTable) {
    for (InstrId id : {InstrId::cpu_teq, InstrId::cpu_tgei, InstrId::cpu_ll, InstrId::cpu_sc, InstrId::cpu_cache,
                       InstrId::cpu_sync, InstrId::cpu_eret, InstrId::cpu_tlbp, InstrId::cpu_mfc2, InstrId::cpu_lwc2,
                       InstrId::cpu_movn, InstrId::cpu_mul, InstrId::cpu_trunc_l_s, InstrId::cpu_round_l_d,
                       InstrId::cpu_dmfc0, InstrId::invalid}) {
        SCOPED_TRACE(mipsdecode::mnemonic(id));
        EXPECT_EQ(unary_ops.count(id) + binary_ops.count(id) + conditional_branch_ops.count(id) + store_ops.count(id) +
                      code_handled_ids.count(id),
                  0u);
    }
}

TEST(OperationTables, SampleRows) {
    const auto& sltiu = binary_ops.at(InstrId::cpu_sltiu);
    EXPECT_EQ(sltiu.type, BinaryOpType::Less);
    EXPECT_EQ(sltiu.output, Operand::Rt);
    EXPECT_EQ(sltiu.operands.operations[0], UnaryOpType::ToU64);
    EXPECT_EQ(sltiu.operands.operands[1], Operand::ImmS16);
    const auto& srl = binary_ops.at(InstrId::cpu_srl);
    EXPECT_EQ(srl.type, BinaryOpType::Srl32);
    EXPECT_EQ(srl.operands.operations[0], UnaryOpType::ToU32);
    EXPECT_EQ(srl.operands.operands[1], Operand::Sa);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_dsra32).operands.operands[1], Operand::Sa32);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_dsll).operands.operands[1], Operand::Sa);
    const auto& add_s = binary_ops.at(InstrId::cpu_add_s);
    EXPECT_TRUE(add_s.check_fr);
    EXPECT_TRUE(add_s.check_nan);
    const auto& c_un_d = binary_ops.at(InstrId::cpu_c_un_d);
    EXPECT_EQ(c_un_d.type, BinaryOpType::AlwaysFalse);
    EXPECT_EQ(c_un_d.output, Operand::Cop1cs);
    EXPECT_EQ(c_un_d.operands.operands[0], Operand::FsDouble);
    EXPECT_TRUE(c_un_d.check_fr);
    EXPECT_FALSE(c_un_d.check_nan);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_c_ueq_d).type, BinaryOpType::EqualD);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_c_ngt_s).type, BinaryOpType::LessEqS);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_ldc1).output, Operand::FtU64);
    EXPECT_TRUE(binary_ops.at(InstrId::cpu_ldc1).check_fr);
    EXPECT_FALSE(binary_ops.at(InstrId::cpu_lwc1).check_fr);
    const auto& mfc1 = unary_ops.at(InstrId::cpu_mfc1);
    EXPECT_EQ(mfc1.operation, UnaryOpType::ToInt32);
    EXPECT_EQ(mfc1.input, Operand::FsU32L);
    EXPECT_EQ(unary_ops.at(InstrId::cpu_round_w_s).operation, UnaryOpType::RoundWS);
    EXPECT_FALSE(unary_ops.at(InstrId::cpu_cvt_s_w).check_nan);
    EXPECT_TRUE(unary_ops.at(InstrId::cpu_cvt_l_s).check_nan);
    const auto& bgezall = conditional_branch_ops.at(InstrId::cpu_bgezall);
    EXPECT_TRUE(bgezall.link);
    EXPECT_TRUE(bgezall.likely);
    EXPECT_EQ(bgezall.comparison, BinaryOpType::GreaterEq);
    EXPECT_EQ(bgezall.operands.operands[1], Operand::Zero);
    EXPECT_EQ(conditional_branch_ops.at(InstrId::cpu_bc1t).operands.operands[0], Operand::Cop1cs);
    EXPECT_EQ(store_ops.at(InstrId::cpu_sdc1).value, Operand::FtU64);
    EXPECT_EQ(store_ops.at(InstrId::cpu_swc1).value, Operand::FtU32L);
    // negu is subu from $zero: its Rs field names register 0.
    const mipsdecode::Instruction negu(0x00051023, 0x80000000);
    ASSERT_EQ(negu.id(), InstrId::cpu_negu);
    EXPECT_EQ(negu.rs(), 0);
    EXPECT_EQ(binary_ops.at(InstrId::cpu_negu).operands.operands[0], Operand::Rs);
}

} // namespace
