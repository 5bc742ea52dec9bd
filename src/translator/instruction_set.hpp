#pragma once
// The interface through which the target-independent parts of the
// translators see a target's instructions: disassembly text, the listing of
// an assembled line, and whether an instruction item stands for a directive.
//
// A target provides it by specialising InstructionSet<I, D, E> for its
// instruction type I, its disassembly context D and the assembler's source
// context E, with these static operations:
//
//   disassemble(const D&, const I&) -> std::vector<DisasmItem>
//   listShowDisasm(const D&, const Node&) -> std::vector<std::string>
//   showDisasm(const D&, const I&) -> std::vector<std::string>
//   formatInstr(std::string_view mnemonic, const std::vector<std::string>& operands) -> std::string
//   mnemonicWidth() -> std::int64_t
//   directive(const I&) -> the optional directive the item stands for
//
// disassemble and directive are the target's own; for the others a
// specialisation may derive from InstructionSetDefaults, whose operations
// call the specialisation's, so that a target supplying only some of them
// gets the defaults built on those it supplies.

#include "common/exception.hpp"
#include "translator/assembler/format.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator {

// One line of disassembly: a whole line of text, or a mnemonic with its
// operand texts.
struct DisasmItem {
  std::string text;
  std::optional<std::vector<std::string>> operands;

  friend bool operator==(const DisasmItem&, const DisasmItem&) = default;
};

template <typename I, typename D, typename E> struct InstructionSet;

template <typename Set, typename I, typename D> struct InstructionSetDefaults {
  // One line per item of disassemble: an item without operands as its text,
  // one with operands laid out by formatInstr.
  static std::vector<std::string> showDisasm(const D& context, const I& instruction) {
    std::vector<std::string> lines;
    for (const DisasmItem& item : Set::disassemble(context, instruction))
      lines.push_back(item.operands ? Set::formatInstr(item.text, *item.operands) : item.text);
    return lines;
  }

  // The lines of the instruction a node holds, itself or inside an
  // attributed node; the list writer lists only such nodes.
  template <typename Node>
  static std::vector<std::string> listShowDisasm(const D& context, const Node& node) {
    const auto instruction = nodeInstr(node);
    if (!instruction)
      common::internalError("listShowDisasm: the node holds no instruction");
    return Set::showDisasm(context, *instruction);
  }

  // The operands joined with "," in a mnemonic column of mnemonicWidth.
  static std::string formatInstr(std::string_view mnemonic,
                                 const std::vector<std::string>& operands) {
    return assembler::formatOperandList(Set::mnemonicWidth(), mnemonic, operands);
  }

  static std::int64_t mnemonicWidth() { return 8; }
};

} // namespace vornale::translator
