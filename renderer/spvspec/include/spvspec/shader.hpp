#pragma once

// SPIR-V specialisation: a module is parsed once into an instruction graph (`Shader`), and then any
// number of threads produce specialised copies of it (`Optimizer::run`) in which chosen
// specialisation constants become plain constants, the integer and boolean operations they feed are
// evaluated, branches and switches on constants become plain branches, and the code that becomes
// unreachable or unused is removed.
//
// Only the subset of SPIR-V that the raster shaders use is handled: no loops (the instruction graph
// must be acyclic) and constant folding of 32-bit integers and booleans only. Every failure prints
// one line on stderr and returns false; nothing is thrown.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace spvspec {

inline constexpr uint32_t None = 0xFFFFFFFFu;

struct Instruction {
    uint32_t wordIndex = None;         // position of its first word
    uint32_t adjacentListIndex = None; // head of its dependants list in `listNodes`
};

struct ListNode {
    uint32_t instructionIndex = None; // the dependant
    uint32_t nextListIndex = None;    // next node of the same list
};

struct Result {
    uint32_t instructionIndex = None;
};

struct Specialization {
    uint32_t constantInstructionIndex = None;
    uint32_t decorationInstructionIndex = None;
};

struct Decoration {
    uint32_t instructionIndex = None;
};

struct Phi {
    uint32_t instructionIndex = None;
};

struct InstructionSort {
    uint32_t instructionIndex = None;
    uint32_t instructionLevel = 0;
};

struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values; // one per value word of the constant
};

// What a run knows of one result ID.
struct Resolution {
    enum Type : uint32_t { Unresolved = 0, Constant = 1, Variable = 2 };
    uint32_t type = Unresolved;
    uint32_t value = 0; // meaningful for constants
};

struct Options {
    // Evaluate, fold and remove dead code, and strip OpSource, OpName and OpMemberName; when false
    // only the constants are patched.
    bool removeDeadCode = true;
};

// A parsed module. The words are not copied: the caller keeps them alive and unchanged for as long as
// the shader is used. Read-only while runs use it; `parse` and `clear` need exclusive access.
struct Shader {
    // Largest ID bound accepted (SPIR-V's universal limit): the result table is sized by the bound.
    static constexpr uint32_t MaxIdBound = 0x3FFFFF;
    // Largest specialisation-constant ID accepted: `specializations` is indexed by it.
    static constexpr uint32_t MaxSpecId = 0xFFFF;

    const uint32_t* spirvWords = nullptr;
    size_t spirvWordCount = 0;
    std::vector<Instruction> instructions;
    std::vector<uint32_t> instructionInDegrees;
    std::vector<uint32_t> instructionOutDegrees;
    std::vector<uint32_t> instructionOrder;
    std::vector<Result> results;
    std::vector<Specialization> specializations;
    std::vector<Decoration> decorations;
    std::vector<Phi> phis;
    std::vector<ListNode> listNodes;
    uint32_t defaultSwitchOpConstantInt = None;

    Shader() = default;
    // Parses at construction, like `parse`.
    Shader(const void* data, size_t size);

    // Resets the shader, then parses the words, builds the graph and sorts it; false at the first
    // step that fails.
    bool parse(const void* data, size_t size);
    bool parseWords(const void* data, size_t size);
    bool process();
    bool sort();
    void clear();
    // Appends a dependants-list node and returns its index.
    uint32_t addToList(uint32_t instructionIndex, uint32_t nextListIndex);

private:
    void addEdge(uint32_t fromInstruction, uint32_t toInstruction);
    bool checkedDefinition(uint32_t id, const char* invalidMessage, uint32_t& instructionIndex) const;
};

struct Optimizer {
    // Writes the module specialised with the given constants into `optimizedData`. The shader is only
    // read, so any number of threads may run on one shader at once. After a failure the contents of
    // `optimizedData` are unspecified.
    static bool run(const Shader& shader, const SpecConstant* newSpecConstants, uint32_t newSpecConstantCount,
                    std::vector<uint8_t>& optimizedData, Options options = {});
};

} // namespace spvspec
