#pragma once
// The register argument by which expressions, frame rules and intermediate
// trees name a register: the whole register, one named field of it or one
// element of a register array. Generic over the target's register-name type
// R. It lives here, below the translator and the debugger, because both hold
// register arguments in their trees.

#include "common/show.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vornale::common {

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

// The name, then the suffix; never parenthesised.
template <typename R> void showsPrec(std::string& out, int, const RegisterArgument<R>& argument) {
  shows(out, 0, argument.treg);
  if (argument.suffix)
    showRegisterSuffix(out, *argument.suffix);
}

} // namespace vornale::common
