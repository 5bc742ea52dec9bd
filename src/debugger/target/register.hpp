#pragma once
// The target's register descriptions: a register with its width and its
// optional text conversions, a register array with its current elements, and
// the register argument by which expressions and frame rules name a register,
// a field of it or one element of an array. Generic over the target's
// register-name type R.

#include "common/show.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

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

struct RegisterField {
  std::string field;
  friend bool operator==(const RegisterField&, const RegisterField&) = default;
};

struct RegisterIndex {
  std::int64_t index = 0;
  friend bool operator==(const RegisterIndex&, const RegisterIndex&) = default;
};

using RegisterSuffix = std::variant<RegisterField, RegisterIndex>;

// A whole register (no suffix), one named field of it or one element.
template <typename R> struct RegisterArgument {
  R treg;
  std::optional<RegisterSuffix> suffix;
  friend bool operator==(const RegisterArgument&, const RegisterArgument&) = default;
};

// ".\"f\"" for a field (quoted with the text escapes), "[i]" for an index.
void showRegisterSuffix(std::string& out, const RegisterSuffix& suffix);

// The text of the register's name, at any precedence.
template <typename R> void showsPrec(std::string& out, int, const Register<R>& r) {
  common::shows(out, 0, r.treg);
}

// The name, then the suffix; never parenthesised.
template <typename R> void showsPrec(std::string& out, int, const RegisterArgument<R>& argument) {
  common::shows(out, 0, argument.treg);
  if (argument.suffix)
    showRegisterSuffix(out, *argument.suffix);
}

} // namespace vornale::debugger::target
