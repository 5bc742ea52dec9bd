/*
 * Holds the target-independent helpers that the header's attribute templates call for failures and
 * function names, plus the dereference test.
 */
#include "translator/compiler/cg/tree_language.hpp"

#include "common/exception.hpp"
#include "common/symbol.hpp"

#include <string>

namespace vornale::translator::compiler::cg {

namespace tree_language_detail {

void unhandledAttribute(std::string_view operation) {
  common::internalError(std::string(operation) + ": unhandled attribute");
}

// Reached through attrQualType, and so also from nodeType, because AttrStackClean has no qt member
// to return.
void noTypeOfStackClean() { common::internalError("no qt for stack clean"); }

expr::Expr functionIdentifier(const FunctionDecl& decl) {
  return expr::Identifier{common::Symbol(decl._funName)};
}

} // namespace tree_language_detail

bool isDeref(NodeLabel label) {
  return label == NodeLabel::Deref || label == NodeLabel::DerefVolatile ||
         label == NodeLabel::DerefVolatileNative;
}

} // namespace vornale::translator::compiler::cg
