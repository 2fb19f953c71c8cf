#pragma once

// One fuzz input run through the display-list walk: the bytes become both the list and the records
// it points at, in a window of the shared guest image, and are walked with one family's table (or
// as raw RDP commands) with the extended prefix on.
//
// Input layout: byte 0 picks the family (modulo the family count; families without a microcode
// table walk as raw RDP commands), byte 1 the extended prefix opcode (0 picks DefaultPrefix), and
// the rest is written from InputAddress on, its whole 8-byte records being the root of the walk.
// Every segment points at InputAddress, so segmented addresses with small offsets reach the input.

#include <cstddef>
#include <cstdint>

namespace re64_test::fuzz {

constexpr uint32_t InputAddress = 0x600000;
constexpr uint32_t InputBytes = 0x10000;
constexpr uint8_t DefaultPrefix = 0x12;
// A list that loops stops long before the renderer's own budget would stop it.
constexpr uint64_t CommandBudget = 20000;

// Runs the input; true when the walk ended normally, false when it was refused with a
// std::runtime_error. Anything else thrown is a fault and escapes.
bool runDisplayListInput(const uint8_t* data, size_t size);

} // namespace re64_test::fuzz
