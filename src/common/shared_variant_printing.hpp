#pragma once
// GoogleTest's text of a SharedVariant, for the tests: the text GoogleTest
// gives the std::variant it derives from, the alternative's type and index
// with its value. Without it GoogleTest finds no printer for the derived type
// and a failing comparison shows the value's raw bytes.

#include "common/shared_variant.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <variant>

namespace vornale::common {

template <typename... Alternative>
void PrintTo(const SharedVariant<Alternative...>& value, std::ostream* os) {
  *os << ::testing::PrintToString(static_cast<const std::variant<Alternative...>&>(value));
}

} // namespace vornale::common
