/*
 * Raises the two internal errors of enterBlock, each naming the entry label, so that graph.hpp
 * itself needs neither the exception header nor the show header.
 */
#include "translator/compiler/graph.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

namespace vornale::translator::compiler::graph_detail {

void noEntryBlock(Label entry) {
  common::internalError("enterBlock: no block under the entry label " + common::show(entry));
}

void noEnterNode(Label entry) {
  common::internalError("enterBlock: the entry block " + common::show(entry) +
                        " has no first middle node");
}

} // namespace vornale::translator::compiler::graph_detail
