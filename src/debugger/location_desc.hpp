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
#include <functional>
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

// Whether two descriptions name one place as the user wrote it: the same
// alternative with the same file and line, symbol, expression (whatever
// the contexts) or resolved address. The current stop is never known to be
// the same place, not even as itself, so this is no equivalence: no
// operator== and no container is keyed by descriptions.
bool locationDescEqual(const LocationDesc& a, const LocationDesc& b);

// The description as the user writes it: "main.c:42", "42", the symbol's
// text, an address expression (after "*" when it is a literal, so that it
// reads back as an address), an address as `addressText` shows it. The
// current stop without an address shows as the empty text.
std::string showLocationDesc(
    const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
    const std::function<std::string(const FullAddress&)>& addressText,
    const LocationDesc& location);

// A bare symbol names the symbol's place; any other expression is an
// address to evaluate where the location is resolved.
LocationDesc
locationDesc(const expression::ExpressionPtr<translator::target::nut::Reg>& expression);

} // namespace vornale::debugger
