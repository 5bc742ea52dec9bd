#pragma once
// The six C comparisons: two pointers to one type compare as they are (for
// == and != also with a pointer to void, or a pointer with the null pointer
// constant); every other pair must be arithmetic and is brought to its
// common type. The node is always Cmp (QTCC t code) left right, the
// operands in source order, t the type in which they compare; as in C the
// comparison's value is an int 0 or 1, so the node stands under a
// conversion to int.

#include "debugger/expression/data.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <expected>
#include <string>
#include <utility>

namespace vornale::debugger::expression {

namespace comparison_detail {

// The comparison of two arithmetic operands in their common type; the
// arithmetic-types message when either is not arithmetic.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
compareArithmetic(const TreeBuilderEnv& env, translator::compiler::il::Comparison code,
                  translator::compiler::il::Tree<A> left, translator::compiler::il::Tree<A> right) {
  namespace il = translator::compiler::il;
  const auto arithmetic = [](const DQT& type) {
    return translator::compiler::arithmeticType(type);
  };
  if (const auto checked =
          checkOperandsClass<A>(arithmetic, arithmeticTypesClass, left, right, true);
      !checked)
    return std::unexpected(checked.error());
  const BinaryNodeBuilder<A> compare = [code](const DQT& type, il::Tree<A> l, il::Tree<A> r) {
    return il::pattern::Cmp<A>(type, code, std::move(l), std::move(r));
  };
  return convertArithmeticTrees<A>(env.conversions(), compare, std::move(left), std::move(right));
}

// The comparison typed with the left operand's type, nothing converted.
template <typename A>
translator::compiler::il::Tree<A> compareAsTheyAre(translator::compiler::il::Comparison code,
                                                   translator::compiler::il::Tree<A> left,
                                                   translator::compiler::il::Tree<A> right) {
  namespace il = translator::compiler::il;
  DQT type = il::nodeType(left);
  return il::pattern::Cmp<A>(std::move(type), code, std::move(left), std::move(right));
}

// The comparison as the int that C makes its value.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
asInt(const TreeBuilderEnv& env,
      std::expected<translator::compiler::il::Tree<A>, std::string> compared) {
  namespace il = translator::compiler::il;
  if (!compared)
    return compared;
  return il::pattern::Cast<A>(env.typeSystem().int_, translator::clang::CastKind::IntegralCast,
                              std::move(*compared));
}

} // namespace comparison_detail

// <, >, <= and >=: two pointers to the same type, their own qualifiers
// aside, compare as they are; two pointers to other types give "incompatible
// pointers ..."; otherwise both must be arithmetic types.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildRelationalComparison(const TreeBuilderEnv& env, translator::compiler::il::Comparison code,
                          translator::compiler::il::Tree<A> left,
                          translator::compiler::il::Tree<A> right) {
  const auto pair = checkPointerCompatibility<A>(false, left, right);
  if (!pair)
    return std::unexpected(pair.error());
  if (*pair == PointerPair::Yes)
    return comparison_detail::asInt<A>(
        env, comparison_detail::compareAsTheyAre<A>(code, std::move(left), std::move(right)));
  return comparison_detail::asInt<A>(
      env, comparison_detail::compareArithmetic<A>(env, code, std::move(left), std::move(right)));
}

// == and !=: as the relational comparisons, a pointer to void pairing with
// any pointer, and a pointer compared with the constant 0 on either side as
// they are; the node then has the left operand's type, the constant's when
// it stands on the left.
template <typename A>
std::expected<translator::compiler::il::Tree<A>, std::string>
buildEqualityComparison(const TreeBuilderEnv& env, translator::compiler::il::Comparison code,
                        translator::compiler::il::Tree<A> left,
                        translator::compiler::il::Tree<A> right) {
  const auto pair = checkPointerCompatibility<A>(true, left, right);
  if (!pair)
    return std::unexpected(pair.error());
  if (*pair == PointerPair::Yes || nullPointerConstantType<A>(right, left) ||
      nullPointerConstantType<A>(left, right))
    return comparison_detail::asInt<A>(
        env, comparison_detail::compareAsTheyAre<A>(code, std::move(left), std::move(right)));
  return comparison_detail::asInt<A>(
      env, comparison_detail::compareArithmetic<A>(env, code, std::move(left), std::move(right)));
}

} // namespace vornale::debugger::expression
