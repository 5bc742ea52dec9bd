#pragma once
// Raw programs: one user-code program as the bytes that the calculator keeps
// in program memory, step after step, with no header and no trailer.

#include "translator/target/nut/rpn/instruction.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::target::nut::rpn {

// The steps of a raw program, in order. Every byte belongs to one step; the
// distances of jumps, the links of the global chain and the status byte of
// END are not kept. A step whose form needs more bytes than remain, and a
// GTO or XEQ by name without its text byte, fail the whole decoding with a
// message that names the step's offset and first byte. A text that ends
// early takes the bytes that remain; a prefix byte at the end is a step of
// its own. The empty input gives no steps.
std::expected<std::vector<RpnInstr>, std::string> decodeRaw(std::string_view bytes);

// The first step of decodeRaw alone, nothing for the empty input; the bytes
// after it are not looked at, so a step that cannot be decoded later on
// does not fail it.
std::expected<std::optional<RpnInstr>, std::string> decodeFirstStep(std::string_view bytes);

// The operand of a postfix byte: below 0x80 the byte itself, else indirect.
RpnOperand postfixOperand(std::uint8_t p);

} // namespace vornale::translator::target::nut::rpn
