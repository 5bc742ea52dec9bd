#pragma once
// The typed intermediate trees: nodes of eight shapes with their operator
// labels and annotations, the annotations with their types, the relations of
// comparison nodes, the equality of trees, and the visits, maps, traversals
// and folds over the values trees and annotations hold.

#include "translator/compiler/il/comparison.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/il/tree_equality.hpp"
#include "translator/compiler/il/tree_node.hpp"
#include "translator/compiler/il/tree_values.hpp"
