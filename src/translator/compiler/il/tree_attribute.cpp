#include "translator/compiler/il/tree_attribute.hpp"

#include "translator/compiler/type_show.hpp"

namespace vornale::translator::compiler::il {

void showsPrec(std::string& out, int, const ArrayNarrow& note) {
  out += "narrowed to ";
  common::shows(out, 0, note.narrowedTo);
}

} // namespace vornale::translator::compiler::il
