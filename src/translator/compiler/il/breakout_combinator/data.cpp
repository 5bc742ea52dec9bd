/*
 * Prints the two alternatives that carry no target resource; only Order has an argument, so only
 * it uses the precedence.
 */
#include "translator/compiler/il/breakout_combinator/data.hpp"

namespace vornale::translator::compiler::il {

void showsPrec(std::string& out, int prec, const Order& v) {
  common::showConstructor(out, prec, "Order", v.order);
}

void showsPrec(std::string& out, int, const NoCombinator&) { out += "NoCombinator"; }

} // namespace vornale::translator::compiler::il
