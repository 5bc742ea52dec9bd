#pragma once
// The target's register descriptions: a register with its width and its
// optional text conversions and a register array with its current elements,
// generic over the target's register-name type R; and, from common, the
// register argument by which expressions, frame rules and intermediate trees
// name a register, a field of it or one element of an array.

#include "common/register_argument.hpp"
#include "common/show.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::target {

// A register's own text form of its values: value to text, text to value.
using RegisterPrettyPrint = std::pair<std::function<std::string(std::uint64_t)>,
                                      std::function<std::uint64_t(const std::string&)>>;

// Registers are equal by name alone: width and conversions do not count.
template <typename R> struct Register {
  R treg;
  std::int64_t regWidth = 0;
  std::optional<RegisterPrettyPrint> regPrettyPrint;

  friend bool operator==(const Register& a, const Register& b) { return a.treg == b.treg; }
};

// A register holding several values, keyed by element index; the array
// register's width is the width of one element.
template <typename R, typename V> struct RegisterArray {
  Register<R> _arrayRegister;
  std::map<std::uint64_t, V> _valueArray;
  // The text after the register's name that names one element.
  std::function<std::string(std::uint64_t)> _suffixPrinter;
};

// The register argument is common to the translator and the debugger.
using common::RegisterArgument;
using common::RegisterField;
using common::RegisterIndex;
using common::RegisterSuffix;
using common::showRegisterSuffix;

// The text of the register's name, at any precedence.
template <typename R> void showsPrec(std::string& out, int, const Register<R>& r) {
  common::shows(out, 0, r.treg);
}

} // namespace vornale::debugger::target
