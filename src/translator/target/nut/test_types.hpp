#pragma once
// Small stand-ins for the operand, expression and directive types with
// which the tests instantiate InstrNut.

#include "common/show.hpp"
#include "object/nut/instruction.hpp"
#include "translator/target/nut/disassembly.hpp"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::translator::target::nut::testing {

// Shows its text whatever the precedence, as expressions do.
struct Operand {
  std::string text;
  friend bool operator==(const Operand&, const Operand&) = default;
};
inline void showsPrec(std::string& out, int, const Operand& o) { out += o.text; }
inline Operand op(std::string text) { return {std::move(text)}; }

// A directive with text arguments: its name alone without arguments,
// otherwise a constructor form.
struct Directive {
  std::string name;
  std::vector<std::string> arguments;
  friend bool operator==(const Directive&, const Directive&) = default;
};
inline void showsPrec(std::string& out, int prec, const Directive& d) {
  if (d.arguments.empty()) {
    out += d.name;
    return;
  }
  common::showConstructor(out, prec, d.name, d.arguments);
}
inline DisasmLine disassembleDirective(const Directive& d) {
  if (d.arguments.empty())
    return {d.name, std::nullopt};
  return {d.name, d.arguments};
}

using Instr = InstrNut<Operand, Operand, Directive>;

// Its special members, its text form and its equality visit every
// alternative: they are compiled once for all the tests that use it, in
// instruction_test_support.cpp.
} // namespace vornale::translator::target::nut::testing

namespace vornale::translator::target::nut {
extern template testing::Instr::InstrNut(const testing::Instr& other);
extern template testing::Instr::InstrNut(testing::Instr&& other) noexcept;
extern template testing::Instr& testing::Instr::operator=(const testing::Instr& other);
extern template testing::Instr& testing::Instr::operator=(testing::Instr&& other) noexcept;
extern template testing::Instr::~InstrNut();
extern template void
showsPrec<testing::Operand, testing::Operand, testing::Directive>(std::string& out, int prec,
                                                                  const testing::Instr& instr);
extern template bool
equalInstr<testing::Operand, testing::Operand, testing::Directive,
           std::equal_to<testing::Operand>>(const testing::Instr& a, const testing::Instr& b,
                                            const std::equal_to<testing::Operand>& operandEqual);
} // namespace vornale::translator::target::nut

namespace vornale::translator::target::nut::testing {

// Failure messages of the tests print instructions in their text form.
template <typename O> void PrintTo(const InstrNut<O, Operand, Directive>& i, std::ostream* os) {
  *os << common::show(i);
}

} // namespace vornale::translator::target::nut::testing
