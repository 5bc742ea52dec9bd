#pragma once
// Small stand-ins for the operand, expression and directive types with
// which the tests instantiate InstrNut.

#include "common/show.hpp"
#include "translator/target/nut/disassembly.hpp"
#include "translator/target/nut/instruction.hpp"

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

// Failure messages of the tests print instructions in their text form.
template <typename O> void PrintTo(const InstrNut<O, Operand, Directive>& i, std::ostream* os) {
  *os << common::show(i);
}

} // namespace vornale::translator::target::nut::testing
