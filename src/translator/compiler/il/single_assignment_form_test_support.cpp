/*
 * Runs the conversion for the tests with dominance relations computed from the function's own
 * graph, and prints graphs before and after it through one shared set of naming functions.
 */
#include "translator/compiler/il/single_assignment_form_test_support.hpp"

#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/il/single_assignment_form.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace vornale::translator::compiler::il::single_assignment_form_test {
namespace {

// The overloads let one printer show both graphs: variable 1 as v1, identifier 10 as i10.
struct Names {
  std::string operator()(const VarIdent& v) const { return "v" + std::to_string(v.varKey); }
  std::string operator()(const VarIdentSSA& i) const { return "i" + std::to_string(i.ssaKey); }
};
std::int64_t registerPosition(int r) { return r; }
std::string registerText(int r) { return "r" + std::to_string(r); }
std::string displayText(const std::string& name) { return name; }

} // namespace

SSAResult convertWith(const TestFunction& f, const VarIdentSet& exempt,
                      const analysis::LiveInfo<VarIdent>& liveness, Supply supply) {
  // Frontier and tree come from the same graph that is converted; relations of another graph would
  // misplace phis.
  const auto relations = analysis::allDominanceRelations(f._funCFG);
  return singleAssignmentForm(exempt, f, relations.frontier, relations.tree, liveness,
                              std::move(supply));
}

std::string text(const Cfg& cfg) {
  return showTrees(registerPosition, registerText, displayText, Names{}, cfg);
}

std::string text(const CfgSSA& cfg) {
  return showTrees(registerPosition, registerText, displayText, Names{}, cfg);
}

} // namespace vornale::translator::compiler::il::single_assignment_form_test

// Without this instantiation, tests relying on the header's extern declaration could fail to link.
VORNALE_SINGLE_ASSIGNMENT_FORM_TEST_INSTANCE();
