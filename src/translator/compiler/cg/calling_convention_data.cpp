/*
 * Ignores the precedence it is given and shows each part at precedence 0, so a request reads the
 * same wherever it stands.
 */
#include "translator/compiler/cg/calling_convention_data.hpp"

#include "common/show.hpp"
#include "translator/compiler/type_show.hpp"

namespace vornale::translator::compiler::cg::cc {

void showsPrec(std::string& out, int, const Request& request) {
  common::shows(out, 0, request.reqType);
  out += " of width ";
  common::shows(out, 0, request.width);
  out += " alignment ";
  common::shows(out, 0, request.alignment);
}

} // namespace vornale::translator::compiler::cg::cc
