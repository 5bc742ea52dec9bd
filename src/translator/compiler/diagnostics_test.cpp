/*
 * Checks the text of a diagnostic and its equality against one shared table of variables. The
 * table is constant, so the tests may run in any order. The text follows the variable's name in
 * the table, while equality looks at the identifier alone.
 */
#include "translator/compiler/diagnostics.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator::compiler::diagnostics_test {
namespace {

il::Variable automatic(std::string name) {
  return il::Variable{std::move(name), std::nullopt, type_test::intType,        Local{},
                      false,           {},           common::Pos<>{"f.c", 1, 1}};
}

// Variables 1 and 4 share the name "count", so comparing by name and comparing by identifier give
// different answers. Identifier 9 must stay out of the table for the failing lookup below.
const il::VariableTable variables = {{il::VarIdent{1}, automatic("count")},
                                     {il::VarIdent{2}, automatic("")},
                                     {il::VarIdent{3}, automatic("it's \"x\"\n")},
                                     {il::VarIdent{4}, automatic("count")}};

TEST(Diagnostics, ShowTheVariablesNameUnchanged) {
  struct Case {
    std::int64_t var;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {1, "warning: reading uninitialized variable 'count'"},
      {2, "warning: reading uninitialized variable ''"},
      {3, "warning: reading uninitialized variable 'it's \"x\"\n'"},
  };
  // The name is neither escaped nor trimmed: variable 3 keeps its quotes and its line break inside
  // the message.
  for (const auto& c : cases)
    EXPECT_EQ(showDiagnostic(variables, VarReadBeforeWrite{il::VarIdent{c.var}}), c.expected);
}

TEST(Diagnostics, AreEqualWhenTheyNameOneVariable) {
  const Diagnostic first = VarReadBeforeWrite{il::VarIdent{1}};
  EXPECT_EQ(first, Diagnostic{VarReadBeforeWrite{il::VarIdent{1}}});
  // The same name, another variable.
  EXPECT_NE(first, Diagnostic{VarReadBeforeWrite{il::VarIdent{4}}});
}

TEST(Diagnostics, AnUnknownVariableFailsAsItsLookupDoes) {
  type_test::expectInternalError(
      [] { showDiagnostic(variables, VarReadBeforeWrite{il::VarIdent{9}}); },
      "internal error: lookupVariable: no variable varIdent 9");
}

} // namespace
} // namespace vornale::translator::compiler::diagnostics_test
