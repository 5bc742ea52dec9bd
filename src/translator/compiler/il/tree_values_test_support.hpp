#pragma once
// Trees annotated with plain numbers and with the compiler's annotations,
// for the tests of the values that trees hold.

#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <utility>

namespace vornale::translator::compiler::il::tree_values_test {

// Trees annotated with plain numbers: the values are the annotations.
using N = Tree<int>;

inline N leaf(int n) { return Leaf<int>{NodeLabel::DummyNode, n}; }

// The annotations of trees, with numbers as functions, registers and
// variables.
using Attr = TreeAttribute<int, int, QualType, int>;
using Lazy = AttrLazyTree<int, int, QualType, int>;
using Var = AttrVar<QualType, int>;
using A = Tree<Attr>;

inline A annotated(Attr attr) { return Leaf<Attr>{NodeLabel::DummyNode, std::move(attr)}; }

} // namespace vornale::translator::compiler::il::tree_values_test
