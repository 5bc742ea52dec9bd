#pragma once
// The parse form of memory kinds: the inverse of their diagnostic text, the
// member names of the enumeration. A module of its own so that the address
// vocabulary stays a light header.

#include "common/address.hpp"

#include <optional>
#include <string_view>

namespace vornale::debugger {

// "Code", "Data" or "CpuInternal", with white space around and between any
// number of enclosing parentheses; anything else, the display words
// included, gives nothing.
std::optional<MemoryKind> readMemoryKind(std::string_view text);

} // namespace vornale::debugger
