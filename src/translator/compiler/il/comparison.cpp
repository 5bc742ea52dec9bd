/*
 * Gives a comparison's text, its negation and its mirror image, each as a fixed mapping of the six
 * relations.
 */
#include "translator/compiler/il/comparison.hpp"

namespace vornale::translator::compiler::il {

void showsPrec(std::string& out, int, Comparison c) {
  // Indexed by the enumerator's value, so the order must match the declaration: GE is 2 and gives
  // ">=".
  static constexpr std::array<std::string_view, 6> texts = {">", "<", ">=", "<=", "==", "!="};
  out += texts[static_cast<std::size_t>(c)];
}

Comparison invertCondition(Comparison c) {
  switch (c) {
  case Comparison::GT: return Comparison::LE;
  case Comparison::LT: return Comparison::GE;
  case Comparison::GE: return Comparison::LT;
  case Comparison::LE: return Comparison::GT;
  case Comparison::EQ: return Comparison::NE;
  case Comparison::NE: return Comparison::EQ;
  }
  return c;
}

Comparison swapCondition(Comparison c) {
  switch (c) {
  case Comparison::GT: return Comparison::LT;
  case Comparison::LT: return Comparison::GT;
  case Comparison::GE: return Comparison::LE;
  case Comparison::LE: return Comparison::GE;
  // Both are symmetric, so exchanging the operands changes nothing.
  case Comparison::EQ:
  case Comparison::NE: return c;
  }
  return c;
}

} // namespace vornale::translator::compiler::il
