#pragma once
// A control-flow graph of statements as a Graphviz graph, for inspection:
// one vertex per block, named by its label and labelled with the texts of
// its statements, and one edge per successor that has a block, in the order
// the block's last statement lists them.

#include "common/show.hpp"
#include "translator/compiler/graphviz_test_support.hpp"
#include "translator/compiler/il/control_flow.hpp"

#include <string>

namespace vornale::translator::compiler::il::control_flow_test {

template <typename P1, typename P2, typename P3, typename P4, typename D, typename V, typename T>
graphviz_test::Graph cfgToDot(const P1& p1, const P2& p2, const P3& p3, const P4& p4,
                              const GenCFG<Node<D, V, T>>& cfg) {
  graphviz_test::Graph g;
  const auto text = [&](const auto& node) { return showTree(p1, p2, p3, p4, node) + "\n"; };
  for (const auto& [label, block] : cfg.graph) {
    std::string statements = text(block.first);
    for (const auto& m : block.middles)
      statements += text(m);
    statements += text(block.last);
    g.vertices.push_back({common::show(label), std::move(statements), "black"});
    for (const compiler::Label successor : NodeTraits<Node<D, V, T>>::successors(block.last))
      if (cfg.graph.contains(successor))
        g.edges.push_back({common::show(label), common::show(successor)});
  }
  return g;
}

} // namespace vornale::translator::compiler::il::control_flow_test
