/*
 * Checks the default disassembly operations against two small made-up targets. Each target derives
 * from InstructionSetDefaults with itself as the Set argument, so the inherited showDisasm,
 * listShowDisasm and formatInstr call back into that target's own disassemble and mnemonicWidth.
 * The instructions carry ready-made items, so the expected strings depend only on layout and on
 * how a node is unwrapped.
 */
#include "translator/instruction_set.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator {
namespace toy {

// A target whose instructions carry their own disassembly.
struct Instr {
  std::vector<DisasmItem> items;
};
struct Context {};
struct SourceContext {};

// Nodes as the assembler builds them: an instruction, an attributed
// instruction node, or a label.
struct INode {
  Instr instruction;
};
struct ANode {
  std::variant<INode, std::string> inner;
};
using Node = std::variant<INode, ANode, std::string>;

// The default listShowDisasm calls this unqualified. Node is an alias of a std::variant, so lookup
// finds the function through the variant's arguments INode and ANode; it must therefore stay in
// their namespace.
std::optional<Instr> nodeInstr(const Node& node) {
  if (const auto* i = std::get_if<INode>(&node))
    return i->instruction;
  if (const auto* a = std::get_if<ANode>(&node))
    if (const auto* i = std::get_if<INode>(&a->inner))
      return i->instruction;
  return std::nullopt;
}

// A target that lays its mnemonics out in a narrower column.
struct NarrowInstr {
  std::vector<DisasmItem> items;
};

} // namespace toy

template <>
struct InstructionSet<toy::Instr, toy::Context, toy::SourceContext>
    : InstructionSetDefaults<InstructionSet<toy::Instr, toy::Context, toy::SourceContext>,
                             toy::Instr, toy::Context> {
  static std::vector<DisasmItem> disassemble(const toy::Context&, const toy::Instr& i) {
    return i.items;
  }
  static std::optional<std::string> directive(const toy::Instr&) { return std::nullopt; }
};

template <>
struct InstructionSet<toy::NarrowInstr, toy::Context, toy::SourceContext>
    : InstructionSetDefaults<InstructionSet<toy::NarrowInstr, toy::Context, toy::SourceContext>,
                             toy::NarrowInstr, toy::Context> {
  static std::vector<DisasmItem> disassemble(const toy::Context&, const toy::NarrowInstr& i) {
    return i.items;
  }
  // Hides the inherited width of 8. formatInstr reads the width through Set, so this value takes
  // effect without redefining formatInstr.
  static std::int64_t mnemonicWidth() { return 4; }
};

namespace {

using ToySet = InstructionSet<toy::Instr, toy::Context, toy::SourceContext>;
using NarrowSet = InstructionSet<toy::NarrowInstr, toy::Context, toy::SourceContext>;

using Operands = std::vector<std::string>;

TEST(InstructionSet, FormatInstrJoinsOperandsInTheMnemonicColumn) {
  EXPECT_EQ(ToySet::mnemonicWidth(), 8);
  // "LD" is padded with six spaces to fill the eight columns.
  EXPECT_EQ(ToySet::formatInstr("LD", {"A", "B"}), "LD      A,B");
  EXPECT_EQ(ToySet::formatInstr("RTN", {}), "RTN     ");
  // A mnemonic of eight or more characters leaves no padding, yet one space still separates it
  // from the operands.
  EXPECT_EQ(ToySet::formatInstr("GOLONGNC", {"x"}), "GOLONGNC x");
  EXPECT_EQ(ToySet::formatInstr("ABCDEFGHIJ", {"x", "y"}), "ABCDEFGHIJ x,y");
}

TEST(InstructionSet, ShowDisasmGivesOneLinePerItemInOrder) {
  // An absent operand list keeps the text verbatim, while an empty one still goes through
  // formatInstr, so "RTN" gains five trailing spaces.
  const toy::Instr instr{
      {{"A=0", Operands{"S"}}, {"; whole line, kept as it is", std::nullopt}, {"RTN", Operands{}}}};
  EXPECT_EQ(ToySet::showDisasm(toy::Context{}, instr),
            (std::vector<std::string>{"A=0     S", "; whole line, kept as it is", "RTN     "}));
}

TEST(InstructionSet, DefaultsUseTheTargetsOwnOperations) {
  const toy::NarrowInstr instr{{{"LD", Operands{"A"}}}};
  EXPECT_EQ(NarrowSet::showDisasm(toy::Context{}, instr), (std::vector<std::string>{"LD  A"}));
}

TEST(InstructionSet, ListShowDisasmShowsTheInstructionOfAnInstructionNode) {
  const toy::Instr instr{{{"NOP", Operands{}}}};
  const std::vector<std::string> expected{"NOP     "};
  EXPECT_EQ(ToySet::listShowDisasm(toy::Context{}, toy::Node{toy::INode{instr}}), expected);
  EXPECT_EQ(ToySet::listShowDisasm(toy::Context{}, toy::Node{toy::ANode{toy::INode{instr}}}),
            expected);
}

TEST(InstructionSet, ListShowDisasmOfAnotherNodeIsAnInternalError) {
  EXPECT_THROW(ToySet::listShowDisasm(toy::Context{}, toy::Node{std::string("label")}),
               common::MyException);
  // An attributed node without an instruction must fail just as a bare label does.
  EXPECT_THROW(ToySet::listShowDisasm(toy::Context{}, toy::Node{toy::ANode{std::string("label")}}),
               common::MyException);
}

} // namespace
} // namespace vornale::translator
