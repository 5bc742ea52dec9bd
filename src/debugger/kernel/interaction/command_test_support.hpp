#pragma once
// What the argument-parser tests show of a command: the alternative's name
// and its fields in the show notation, as `Clear (FileLocation (Just "a.c")
// 3)`, for the alternatives that argument parsers build; the name alone for
// the others. Function-valued fields are left out; expressions show as their
// compact C text between quotes; an automatic-or-explicit value shows as
// `(Auto C)` or `(Explicit "UTF-8")`.

#include "common/show.hpp"
#include "debugger/expression/encoding.hpp"
#include "debugger/kernel/auto_wrapper.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/location_desc.hpp"

#include <string>
#include <variant>

namespace vornale::debugger::kernel::interaction::testing {

// An expression as its compact C text between quotes; "null" for none.
std::string describeExpression(const Expression& expression);

std::string describeLocation(const LocationDesc& location);

// An encoding by its name; other wrapped values by their text form.
std::string describeWrapped(const expression::Encoding& encoding);
template <typename T> std::string describeWrapped(const T& value) { return common::show(value); }

// (Auto v) or (Explicit v).
template <typename T> std::string describeWrapper(const AutoWrapper<T>& wrapper) {
  const bool automatic = std::holds_alternative<Auto<T>>(wrapper);
  return std::string(automatic ? "(Auto " : "(Explicit ") + describeWrapped(wrapperValue(wrapper)) +
         ')';
}

std::string describe(const Command& command);

} // namespace vornale::debugger::kernel::interaction::testing
