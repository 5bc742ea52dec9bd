#pragma once
// For the tests of the evaluator's folds: expressions typed by the type
// checker or by hand, evaluated on the simulator's target description, and
// their values in one line ("int -3", "double inf", the failure's text).

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "file/dwarf/cfi_read.hpp"

#include <fmt/format.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::expression::test {

// What a test evaluates in: the loaded program, if any, and the core with
// the view of it.
struct FoldTarget {
  std::shared_ptr<const kernel::ProgramDebugInfo> program;
  std::optional<target::Core> core;
  std::optional<frame::ViewFunction> view;
};

inline EvalContext<Reg> foldContext(const FoldTarget& target) {
  return EvalContext<Reg>{{}, target.program, globalContext()};
}

inline std::string described(const std::expected<NutValue, std::string>& value) {
  if (!value)
    return value.error();
  const std::string number = std::visit(
      common::overloaded{
          [](const IntegralValue<Reg, DQT>& i) { return std::to_string(i.integer); },
          [](const FloatValue<DQT>& f) { return fmt::format("{}", f.number); },
          [](const DoubleValue<DQT>& d) { return fmt::format("{}", d.number); },
          [](const AddressValue<DQT>& a) {
            return fmt::format("address {}{}", a.address._address._unAddress,
                               a.address._bank ? " bank " + std::to_string(a.address._bank->unBank)
                                               : std::string());
          },
          [](const RecordValue<DQT>&) { return std::string("record"); },
      },
      *value);
  return common::show(valueType(*value)) + " " + number;
}

// The tree evaluated as the value of the text, which failures show.
inline std::string evaluatedTree(std::string_view text, const ExpressionTree& tree,
                                 const FoldTarget& target = {}) {
  const EvaluatorModule module =
      evaluator(file::dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText,
                nutTarget(), Endian::LittleEndian, target.view, target.core, foldContext(target));
  return described(module.evaluate(*parsedText(text), tree));
}

// The text typed by the type checker, then evaluated; a typing failure is
// the result.
inline std::string evaluatedText(std::string_view text, const FoldTarget& target = {}) {
  const auto typed = buildTree(nutTarget(), foldContext(target), *parsedText(text));
  if (!typed)
    return typed.error();
  return evaluatedTree(text, typed->tree, target);
}

} // namespace vornale::debugger::expression::test
