#include "translator/compiler/il/tree/pattern_print.hpp"

#include "common/util.hpp"
#include "translator/compiler/failure.hpp"

namespace vornale::translator::compiler::il::print_detail {

void noDrawingRule() {
  // The drawing's failure text ends in a line break.
  nonExhaustive("Translator/Compiler/IL/Tree/Pattern:(293,5)-(396,72)", "function showILTree1\n");
}

std::string quotedText(std::string_view text) {
  std::string out = " '";
  out += text;
  out += '\'';
  return out;
}

std::string registerListText(const std::vector<std::string>& registers) {
  std::string out = "fromList [";
  for (std::size_t i = 0; i < registers.size(); ++i) {
    if (i > 0)
      out += ',';
    out += registers[i];
  }
  out += ']';
  return out;
}

std::string operandRegister(const std::string& first, const std::string& second) {
  std::string out = " register: ";
  if (!first.empty()) {
    out += first;
    out += ':';
  }
  out += second;
  return out;
}

std::string clobbersText(const std::vector<std::string>& clobbers) {
  return "clobbers: " + common::intercalateCommaAnd(clobbers);
}

} // namespace vornale::translator::compiler::il::print_detail
