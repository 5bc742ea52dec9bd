#pragma once
// What the tests of the MI answers share: the Nut target, values with a
// given text, variable entries and variable objects.

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/mi/response.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/variables/variable.hpp"
#include "file/dwarf/die.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::response_test {

inline const DebuggerConfig& nutConfig() {
  static const DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  return config;
}

// The line of the answer, or "none".
inline std::string lineOf(const Response& response, const DebuggerConfig& config = nutConfig()) {
  const auto output = responseMI(expression::test::registerText, config, response);
  return output ? show(*output) : "none";
}

inline expression::DQT intType() { return expression::test::intType(); }
inline expression::DQT structType(std::string name) {
  return expression::test::made(
      translator::compiler::Struct{translator::compiler::Tag{{7}, std::move(name)}});
}

// A scalar of type int that shows as `text` under the member name `name`.
inline expression::NutShownValue scalar(std::string text,
                                        std::optional<std::string> name = std::nullopt) {
  const expression::DQT type = intType();
  return expression::NutShownScalar{
      type,
      expression::NutValue{
          expression::IntegralValue<expression::test::Reg, expression::DQT>{std::nullopt, type, 0}},
      std::move(name), [text = std::move(text)](common::options::Interpreter) { return text; }};
}

// struct s with the members a = 1 and b = 2.
inline expression::NutShownValue structure() {
  return expression::NutShownCompound{
      structType("s"), std::nullopt, {scalar("1", "a"), scalar("2", "b")}};
}

inline expression::NutValue valueOf(const expression::NutShownValue& shown) {
  return expression::NutValue{expression::IntegralValue<expression::test::Reg, expression::DQT>{
      std::nullopt, expression::shownType(shown), 0}};
}

inline ShownValuePair pair(expression::NutShownValue shown) {
  return std::make_shared<const expression::DisplayedValue>(
      expression::DisplayedValue{valueOf(shown), std::move(shown)});
}

// A variable entry, nameless for nothing.
inline DebugInfoEntry entry(std::optional<std::string> name) {
  file::dwarf::DIE_Variable<file::dwarf::RefDIE> variable{};
  variable._variable_name = std::move(name);
  return DebugInfoEntry{std::move(variable)};
}

// A variable object of the expression x with the given value and type.
inline expression::Variable variableObject(std::string name, expression::VarOutcome value,
                                           std::optional<expression::DQT> type) {
  return expression::Variable{std::move(name),
                              std::nullopt,
                              expression::Floating{},
                              expression::test::sym("x"),
                              nullptr,
                              false,
                              std::nullopt,
                              Format::FormatNatural,
                              false,
                              false,
                              std::move(value),
                              std::move(type),
                              common::Language::C};
}

inline expression::VarOutcome outcome(expression::NutShownValue shown) {
  return std::pair{valueOf(shown), std::move(shown)};
}

inline expression::VarOutcome failed(std::string text) { return std::unexpected(std::move(text)); }

// One answer of the tables of response_test.cpp, with its line.
struct AnswerCase {
  std::string name;
  Response answer;
  std::string line;
  const DebuggerConfig* config = &nutConfig();
};

// Every answer of those tables.
std::vector<AnswerCase> answerTables();

} // namespace vornale::debugger::kernel::interaction::interpreter::mi::response_test
