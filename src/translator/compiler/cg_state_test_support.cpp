/*
 * Builds ready-made values for tests out of fixed answers and small numbers, so that a result can
 * be traced back to the helper or supply it came from. compilationState takes its helpers from
 * helpers() under the default options name, while functionState and autoVariable stand apart from
 * it and share only the int type and the "f.c" positions. The lambdas capture nothing, so the
 * returned records may outlive the call that made them.
 */
#include "translator/compiler/cg_state_test_support.hpp"

#include "common/lazy.hpp"
#include "translator/assembler/directive.hpp"
#include "translator/compiler/function_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <optional>
#include <utility>

namespace vornale::translator::compiler::cg_state_test {

using cg::test_targets::PairClass;
using cg::test_targets::PairReg;

CGHelpers<Target> helpers(std::string optionsName) {
  CGHelpers<Target> h{};
  // This answer and sizeOf must agree: 16 bits here, 2 bytes there, for whatever type is asked
  // about.
  h.typeSize = [](const QualType&) { return common::BitSize{16}; };
  h.sizeOf = [](const QualType&) { return common::StorageSize{2}; };
  h.options = TestOptions{std::move(optionsName)};
  // A label becomes its bare number as an expression, so Label{7} gives the value 7.
  h.labelToExpr = [](Label l) { return expr::Expr{expr::Value{l.number}}; };
  h.addressTakenSSA = [](const il::VarIdentSSA&) { return false; };
  // Operands and addresses are both strings here, so the prefix is what tells them apart: address
  // "x" is raised to "@x".
  h.raiseOpAdr = [](const std::string& address) { return "@" + address; };
  h.unwrapper = [](const Instr<std::string>&) { return std::optional<assembler::Directive>{}; };
  h.inlineAssembler.expandToPseudo = [](const Instr<std::string>& i) { return i; };
  h.inlineAssembler.applyVolatile = [](const std::string& o) { return o; };
  h.inlineAssembler.branchInstruction = [](const Instr<std::string>&) {
    return std::optional<lowil::InlineBranch<Target::Instruction, char, std::string>>{};
  };
  return h;
}

State functionState() {
  const QualType function =
      type_test::plain(FunType<NoAnnotation>{type_test::intType, {}, {}, {}, {}});
  CGFunction<Target> fn = test_functions::functionOf<CGFunction<Target>>(
      test_functions::definedDeclaration("f", type_test::pointerTo(function), {}, {"f.c", 1, 1}),
      {Label{1}, Label{1}, {}, Label{2}, {}});
  // The fields are given by position. A change to the field order of CGState must be repeated
  // here, and since many entries are a bare {}, a shifted one may still compile.
  return State{{},
               std::nullopt,
               {},
               {},
               std::move(fn),
               {},
               [](const il::VarIdentSSA& v) { return "rv" + std::to_string(v.ssaKey); },
               {[](State&, Compilation&) {}, [](State&, Compilation&) {}, {}},
               {},
               {},
               {},
               {},
               {},
               {},
               {},
               il::NotUsingVLA{},
               [](const PairReg& r) {
                 // Whichever register is asked about gets class S, with that register as the sole
                 // entry of its list; one function yields the empty set for all three lazy fields.
                 const auto none = [] { return IntSet{}; };
                 return cg::RegClass<PairClass, PairReg>{PairClass::S,
                                                         common::Lazy<IntSet>(none),
                                                         common::Lazy<IntSet>(none),
                                                         common::Lazy<IntSet>(none),
                                                         {r},
                                                         1,
                                                         8};
               },
               {},
               {}};
}

// The starts lie 100 apart, so an identifier such as 203 shows which supply it came from, as long
// as a test draws no more than 100 from each.
Compilation compilationState(std::vector<std::int64_t> labels) {
  return Compilation{Supply(std::move(labels)), {},       Supply::from(100), Supply::from(200),
                     Supply::from(300),         helpers()};
}

il::Variable autoVariable(std::string name) {
  return il::Variable{std::move(name), std::nullopt, type_test::intType,        Local{},
                      false,           {},           common::Pos<>{"f.c", 2, 1}};
}

} // namespace vornale::translator::compiler::cg_state_test
