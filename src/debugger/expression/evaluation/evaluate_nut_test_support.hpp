#pragma once
// Expressions evaluated on the big-endian Nut, for the tests of the
// evaluator's reads and writes: typed by the type checker or by hand, and
// their values in one line as the fold tests show them.

#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"

#include <string>
#include <string_view>

namespace vornale::debugger::expression::test {

// The tree evaluated as the value of the text, which failures show.
inline std::string treeOnNut(std::string_view text, const ExpressionTree& tree,
                             const FoldTarget& target) {
  const EvaluatorModule module =
      evaluator(file::dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText,
                nutTarget(), Endian::BigEndian, target.view, target.core, foldContext(target));
  return described(module.evaluate(*parsedText(text), tree));
}

// The text typed by the type checker, then evaluated; a typing failure is
// the result.
inline std::string textOnNut(std::string_view text, const FoldTarget& target) {
  const auto typed = buildTree(nutTarget(), foldContext(target), *parsedText(text));
  if (!typed)
    return typed.error();
  return treeOnNut(text, typed->tree, target);
}

} // namespace vornale::debugger::expression::test
