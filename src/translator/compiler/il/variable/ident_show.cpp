/*
 * Appends a fixed label and the decimal key to the caller's buffer; the unnamed precedence is
 * ignored, so even a negative key prints bare, as in "varIdent -2".
 */
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

namespace vornale::translator::compiler::il {

void showsPrec(std::string& out, int, const VarIdent& v) {
  out += "varIdent ";
  out += std::to_string(v.varKey);
}

void showsPrec(std::string& out, int, const RefIdent& v) {
  out += "refIdent ";
  out += std::to_string(v.unRefIdent);
}

void showsPrec(std::string& out, int, const PostIncIdentity& v) {
  out += "postIdent: ";
  out += std::to_string(v.piiKey);
}

} // namespace vornale::translator::compiler::il
