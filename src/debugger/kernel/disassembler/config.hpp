#pragma once
// What a disassembly request asks for and what it yields: the mode (source
// interleaved, raw opcode words shown), the range as two unevaluated address
// expressions, and the output lines, one per disassembled address.

#include "common/address.hpp"
#include "common/enum.hpp"
#include "common/symbol.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/symbols/source_file.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::disassembler {

struct DisassembleMode {
  bool disModeSource = false;     // interleave source lines
  bool disModeRawOpcodes = false; // show each instruction's opcode words
};

// Instructions only: what the console's disassemble command asks for.
inline constexpr DisassembleMode onlyDisassemblerMode{false, false};

// How the range's end is given: the last address, a number of words from
// the start, or not at all (the function that holds the start).
enum class DisassembleEnd : std::uint8_t { EndAddress, EndLength, EndOfFunction };

// Evaluated against the debug information when the disassembly runs.
// `disStart` is never null; `disEnd` is null exactly for `EndOfFunction`.
struct DisassembleRange {
  std::shared_ptr<const expression::ParsedExpression<translator::target::nut::Reg>> disStart;
  std::shared_ptr<const expression::ParsedExpression<translator::target::nut::Reg>> disEnd;
  DisassembleEnd disEndKind = DisassembleEnd::EndAddress;
};

// One decoded item: its opcode words, its mnemonic and its operand texts.
struct DisassemblerItem {
  std::vector<std::uint64_t> words;
  std::string mnemonic;
  std::optional<std::vector<std::string>> operands;
};

struct DisassemblerLine {
  FullAddress address;
  // The enclosing function and the offset from its start; absent outside
  // every function.
  std::optional<std::pair<common::Symbol, std::uint64_t>> function;
  std::vector<DisassemblerItem> contents;
};

// A function's lines under its source information. The disassembler builds
// none, so renderers need only handle DisassemblerLine.
struct DisassemblerMixed {
  info::FunctionInfo function;
  std::vector<DisassemblerLine> lines;
};

using DisassemblerEntry = std::variant<DisassemblerLine, DisassemblerMixed>;

} // namespace vornale::debugger::kernel::disassembler

namespace vornale::common {

template <> struct EnumInfo<debugger::kernel::disassembler::DisassembleEnd> {
  static constexpr std::string_view typeName = "DisassembleEnd";
  static constexpr std::array<std::string_view, 3> names = {"EndAddress", "EndLength",
                                                            "EndOfFunction"};
};

} // namespace vornale::common
