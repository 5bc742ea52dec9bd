/*
 * Raises the two failures of the node operations: a case an operation does not match, and a node
 * that has no fall-through to replace.
 */
#include "translator/compiler/lowil/node.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <string>

namespace vornale::translator::compiler::lowil::node_detail {

void unmatched(std::string_view operation) {
  nonExhaustive("Translator/Compiler/LowIL/Node", "function " + std::string(operation));
}

void noFallThrough(std::string_view node) {
  common::internalError("setFallThrough " + std::string(node));
}

} // namespace vornale::translator::compiler::lowil::node_detail
