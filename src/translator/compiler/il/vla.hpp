#pragma once
// Whether a function uses variable-length arrays, over a register type R: it
// does, perhaps with the register that keeps the frame addressable while the
// stack grows, or it does not.

#include <optional>
#include <variant>

namespace vornale::translator::compiler::il {

template <typename R> struct UsesVLA { std::optional<R> framePointer; };
struct NotUsingVLA {};

template <typename R> using UsingVLA = std::variant<UsesVLA<R>, NotUsingVLA>;

} // namespace vornale::translator::compiler::il
