/*
 * Builds the set operations from the map and trie functions: operands are unwrapped to their
 * roots, results wrapped as new sets, and the operands stay unchanged.
 */
#include "translator/compiler/int_map.hpp"

namespace vornale::translator::compiler {

using int_map_detail::Access;
using int_map_detail::Present;

IntSet::IntSet(std::initializer_list<std::int64_t> keys) : IntSet(keys.begin(), keys.end()) {}

IntSet IntSet::insert(std::int64_t key) const { return IntSet(keys_.insert(key, Present{})); }

IntSet IntSet::erase(std::int64_t key) const { return IntSet(keys_.erase(key)); }

IntSet unite(const IntSet& a, const IntSet& b) {
  // The combiner needs a name because unionWith takes it by non-const reference; Present carries
  // no data, so either side would do.
  auto either = [](Present, Present) { return Present{}; };
  return Access::make(int_map_detail::unionWith(Access::root(a), Access::root(b), either));
}

IntSet intersection(const IntSet& a, const IntSet& b) {
  return Access::make(int_map_detail::intersection(Access::root(a), Access::root(b)));
}

IntSet difference(const IntSet& a, const IntSet& b) {
  return Access::make(int_map_detail::difference(Access::root(a), Access::root(b)));
}

bool isSubsetOf(const IntSet& a, const IntSet& b) {
  // An empty `a` is within every `b`, while a larger `a` is refused by its size alone.
  return int_map_detail::keysWithin(Access::root(a), Access::root(b));
}

void showsPrec(std::string& out, int prec, const IntSet& s) {
  const bool parens = prec >= common::appPrec;
  if (parens)
    out += '(';
  out += "fromList ";
  common::showList(out, s);
  if (parens)
    out += ')';
}

} // namespace vornale::translator::compiler
