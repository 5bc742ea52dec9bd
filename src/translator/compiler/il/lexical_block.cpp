/*
 * Prints block identities and lexical blocks by appending to the caller's string.
 */
#include "translator/compiler/il/lexical_block.hpp"

#include "common/show.hpp"

namespace vornale::translator::compiler::il {

// The parentheses are part of the text itself, so the precedence parameter stays unnamed and
// unused.
void showsPrec(std::string& out, int, const LexicalBlockIdent& v) {
  out += "(block ";
  out += std::to_string(v.unLexicalBlockIdent);
  out += ")";
}

void showsPrec(std::string& out, int prec, const LexicalBlock& block) {
  common::showRecord(out, prec, "LexicalBlock", common::field("_parentBlock", block._parentBlock),
                     common::field("_declaredVariables", block._declaredVariables));
}

} // namespace vornale::translator::compiler::il
