#pragma once
// The typed intermediate trees: nodes of eight shapes with their operator
// labels and annotations, the annotations with their types, and the
// relations of comparison nodes.

#include "translator/compiler/il/comparison.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/il/tree_node.hpp"
