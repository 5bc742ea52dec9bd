#include "translator/compiler/label.hpp"

namespace vornale::translator::compiler {

void showsPrec(std::string& out, int, const Label& l) {
  out += 'L';
  out += std::to_string(l.number);
}

} // namespace vornale::translator::compiler
