#pragma once
// A location as the user gives it to a break, clear or jump command: a
// source line, a symbol, an address expression, a resolved address, or the
// place where the program stands now. The breakpoint records keep it so
// that a breakpoint can be resolved again after a program load.

#include "common/address.hpp"
#include "common/symbol.hpp"
#include "debugger/expression/data.hpp"
#include "object/nut/instruction.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace vornale::debugger::expression {
// The context an expression is type-checked in (expression/tree_builder.hpp).
template <typename R> struct EvalContext;
} // namespace vornale::debugger::expression

namespace vornale::debugger {

// A line of a source file; without a file, of the current one.
struct FileLocation {
  std::optional<std::string> fileName;
  std::int64_t line = 0;
};

struct SymbolLocation {
  common::Symbol symbol;
};

// An address expression, with the context it is evaluated in when one was
// fixed (null: the context of the stop).
struct AddressLocation {
  expression::ExpressionPtr<translator::target::nut::Reg> address;
  std::shared_ptr<const expression::EvalContext<translator::target::nut::Reg>> context;
};

// An address the debugger resolved itself.
struct SpecificLocation {
  FullAddress address;
};

// The current stop address, when the program has one.
struct BreakHere {
  std::optional<FullAddress> address;
};

struct LocationDesc {
  std::variant<FileLocation, SymbolLocation, AddressLocation, SpecificLocation, BreakHere> desc;
};

} // namespace vornale::debugger
