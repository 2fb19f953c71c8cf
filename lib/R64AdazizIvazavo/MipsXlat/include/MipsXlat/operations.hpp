#pragma once

// The operation vocabulary shared by instruction translation and the generators, and the four
// tables that describe most MIPS instructions as data, keyed by the decoder's instruction id.
// The tables are filled once during static initialisation and never change, so any number of
// translations may read them at once.

#include "MipsXlat/context.hpp"
#include "mipsdecode/instruction.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace MipsXlat {

// Where an operation reads or writes one value.
enum class Operand : uint32_t {
    Rd, Rs, Rt,
    Fd, Fs, Ft,                         // single-precision values
    FdDouble, FsDouble, FtDouble,       // double-precision values
    FdU32L, FsU32L, FtU32L,             // raw low words (odd registers through the odd-register storage)
    FdU32H, FsU32H, FtU32H,             // raw high words (no table row uses them)
    FdU64, FsU64, FtU64,                // raw 64-bit values
    ImmU16, ImmS16,                     // the immediate, or the relocated half of an address
    Sa, Sa32,                           // the shift amount, and it plus 32
    Cop1cs,                             // the floating-point condition signal
    Hi, Lo,
    Zero,
};

enum class UnaryOpType : uint32_t {
    None, ToS32, ToU32, ToS64, ToU64, Lui, Mask5, Mask6, ToInt32,
    NegateS, NegateD, AbsS, AbsD, SqrtS, SqrtD,
    CvtSW, CvtWS, CvtDW, CvtWD, CvtDS, CvtSD, CvtDL, CvtLD, CvtSL, CvtLS,
    TruncWS, TruncWD, TruncLS, TruncLD,
    RoundWS, RoundWD, RoundLS, RoundLD,
    CeilWS, CeilWD, CeilLS, CeilLD,
    FloorWS, FloorWD, FloorLS, FloorLD,
};

enum class BinaryOpType : uint32_t {
    Add32, Sub32, Add64, Sub64,
    AddS, AddD, SubS, SubD, MulS, MulD, DivS, DivD,
    And64, Or64, Nor64, Xor64,
    Sll32, Sll64, Srl32, Srl64, Sra32, Sra64,
    Equal, NotEqual, Less, LessEq, Greater, GreaterEq,
    EqualS, LessS, LessEqS, EqualD, LessD, LessEqD,
    Ld, Lw, Lwu, Lh, Lhu, Lb, Lbu, Ldl, Ldr, Lwl, Lwr,
    AlwaysTrue, AlwaysFalse,
};

enum class StoreOpType : uint32_t { Sd, Sdl, Sdr, Sw, Swl, Swr, Sh, Sb, Sdc1, Swc1 };

struct UnaryOp {
    UnaryOpType operation;
    Operand output;
    Operand input;
    bool check_fr = false;
    bool check_nan = false;
};

struct BinaryOperands {
    std::array<UnaryOpType, 2> operations; // applied to each operand before the operation
    std::array<Operand, 2> operands;
};

struct BinaryOp {
    BinaryOpType type;
    Operand output;
    BinaryOperands operands;
    bool check_fr = false;
    bool check_nan = false;
};

struct ConditionalBranchOp {
    BinaryOpType comparison; // one of the six integer comparisons
    BinaryOperands operands;
    bool link;   // the branch also calls
    bool likely; // the delay slot runs only when the branch is taken
};

struct StoreOp {
    StoreOpType type;
    Operand value;
};

// The decoded instruction handed to the generators' operation calls.
struct InstructionContext {
    int32_t rd = 0;
    int32_t rs = 0;
    int32_t rt = 0;
    int32_t sa = 0;
    int32_t fd = 0;
    int32_t fs = 0;
    int32_t ft = 0;
    int32_t cop1_cs = 0;
    uint16_t imm16 = 0;
    bool reloc_tag_as_reference = false;
    RelocType reloc_type = RelocType::R_MIPS_NONE; // R_MIPS_26, R_MIPS_HI16 or R_MIPS_LO16 when relocated
    uint16_t reloc_section_index = 0;
    uint32_t reloc_target_section_offset = 0;
};

using InstrId = mipsdecode::InstrId;

extern const std::unordered_map<InstrId, UnaryOp> unary_ops;
extern const std::unordered_map<InstrId, BinaryOp> binary_ops;
extern const std::unordered_map<InstrId, ConditionalBranchOp> conditional_branch_ops;
extern const std::unordered_map<InstrId, StoreOp> store_ops;

// The ids that instruction translation handles in code rather than through a table (add and addu
// are also looked at there, for jump tables, before their table rows apply).
extern const std::unordered_set<InstrId> code_handled_ids;

} // namespace MipsXlat
