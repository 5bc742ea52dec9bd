/*
 * Writes the remaining supply back only after a successful take, so failure changes nothing.
 */
#include "translator/compiler/cg_state.hpp"

namespace vornale::translator::compiler {

std::int64_t takeFreshLabel(Supply& labels) {
  auto [number, rest] = labels.take("fresh label supply exhausted");
  labels = std::move(rest);
  return number;
}

} // namespace vornale::translator::compiler
