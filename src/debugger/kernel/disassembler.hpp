#pragma once
// Disassembly of an address range through the target driver: each step's
// address, the symbol that starts there and the items the driver decodes in
// the style that the line table (or else the target) gives the address; and
// the text of one decoded instruction.

#include "common/address.hpp"
#include "common/clang/endian.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/disassembler/style.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::expression {
template <typename R> struct EvalContext;
} // namespace vornale::debugger::expression

namespace vornale::debugger::kernel::disassembler {

// The lines from start through end, one per driver step: a step that starts
// at or before the end is decoded whole. The walk is bounded by address
// values, whatever bank the target names each step in (a range may run on
// from a banked page into others). The start's bank applies on each page
// that holds it; the words of the pages before and after are listed as those
// pages hold them (as a plain number names them). The target's style function is
// obtained once, also for an empty range (end below start). Each step is
// decoded in the line table's style where it has an entry with an attribute
// there, in the target's elsewhere. A line's label is the symbol that starts
// at its address (debugInfo null: none). The driver names operand addresses
// by the nearest symbol at or below them when it is close enough (under 256
// units in code, under 16 elsewhere), and failing any symbol below, for an
// unbanked address whose signed value lies outside -16..16, by the absolute
// symbol of that value. The walk stops when a step does not move past the
// address it was given.
std::vector<DisassemblerEntry> disassembleRange(const target::DebuggerConfig& config,
                                                const target::Driver& driver,
                                                const target::Core& core,
                                                const ProgramDebugInfo* debugInfo,
                                                const FullAddress& start, const FullAddress& end);

// The lines of the range, its expressions typed in the context given and
// evaluated on the core with the registers and memory of the view (those of
// the frame the command works in) in the byte order given, or, without a
// view, with no core's (refused as `print` refuses them with no program
// running); the words are read on the core itself. From the start up to the
// end address, the end left out (an end past the last word, or past the 16
// address bits in another bank than the one the start names, lists through
// the last word; an end before the start is refused); the number of words
// from the start that the end gives (at least one); or, without an end, the
// function that holds the start (the one instruction there when none does).
// An integer is a code address by the conversion, an address stays as it is;
// any other value is refused. The start's bank applies on the pages of the
// range that hold it, the others listed as they hold their words; a range
// none of whose pages holds it is refused. An error of the start expression
// is answered before the end expression is looked at. The mode (source lines,
// raw words) is the renderers' matter and not taken here.
std::expected<std::vector<DisassemblerEntry>, std::string>
disassembler(const target::DebuggerConfig& config, const target::Driver& driver,
             translator::clang::Endian byteOrder, const target::Core& core,
             const std::optional<frame::ViewFunction>& view,
             const target::AddressConversion& addressConversion,
             const std::shared_ptr<const ProgramDebugInfo>& debugInfo,
             const expression::EvalContext<translator::target::nut::Reg>& context,
             const DisassembleRange& range);

// One decoded instruction as text: the mnemonic alone without operands,
// otherwise in the Nut's instruction layout (which pads an empty list too).
std::string formatInstr(std::string_view mnemonic,
                        const std::optional<std::vector<std::string>>& operands);

} // namespace vornale::debugger::kernel::disassembler
