#pragma once
// What the type checker's tree builders share: the fixed texts of their
// messages, their internal failures, the list of all nodes of a tree,
// types quoted for messages, the two steps that hand a tree on (keepTree,
// deconstruct), the two tests of a tree's shape (a machine location, a null
// pointer constant), the checks of an operand's class and of a qualifier
// list's memory qualifiers, and the rules for two pointer operands.
//
// The trees are intermediate trees whose annotations carry the debugger's
// C types: any TreeAttribute<F, R, DQT, V>. A check that passes gives back
// the result its caller handed it; one that fails gives its message.

#include "common/enum.hpp"
#include "debugger/expression/data.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vornale::debugger::expression {

// --- Messages ---------------------------------------------------------------

// The operand of unary & is a register read.
inline constexpr std::string_view addressOfRegisterMessage = "& cannot be applied to a register";
// The operand of unary & is neither a register read nor an object.
inline constexpr std::string_view addressOfNonLvalueMessage = "& applied to non-lvalue";
// Neither operand of a[i] serves as the base with the other as index.
inline constexpr std::string_view arrayIndexingMessage = "invalid types for array indexing";

// "cannot dereference to value of type '", the C text of the pointed-to
// type as written, "', scalar, record or array type required": unary * of
// a pointer to void or to a function.
std::string cannotDereferenceMessage(const DQT& pointee);

// The classes that the operand class checks name, for one operand ...
inline constexpr std::string_view arithmeticTypeClass = "arithmetic type";
inline constexpr std::string_view integerTypeClass = "integer type";
inline constexpr std::string_view scalarTypeClass = "scalar type";
// ... and for two.
inline constexpr std::string_view arithmeticTypesClass = "arithmetic types";
inline constexpr std::string_view integerTypesClass = "integer types";
inline constexpr std::string_view scalarTypesClass = "scalar types";
// The operands of binary + and binary -, tested as arithmetic types.
inline constexpr std::string_view plusOperandsClass = "compatible with '+'";
inline constexpr std::string_view minusOperandsClass = "compatible with '-'";

// --- Internal failures --------------------------------------------------------

// The source lines that the internal failures of the tree builder name,
// each guarding a state that the builders never produce.
namespace tree_builder_line {
// The main builder's tree is no DescendTop node.
inline constexpr std::string_view mainBuilderResult = "672";
// Member access with an operator other than . and ->.
inline constexpr std::string_view memberAccessSuggestion = "286-287";
// Debug information used where the context has none.
inline constexpr std::string_view debugInformation = "291";
// The common type of the conditional operator's branches is no binary node.
inline constexpr std::string_view conditionalBranches = "223";
// A name found that is no variable, function or enumerator.
inline constexpr std::string_view symbolTerm = "159-166";
// A node of a field-access trail that is no field access.
inline constexpr std::string_view fieldAccessTrail = "299-300";
// deconstruct of a tree that is no pointer difference.
inline constexpr std::string_view deconstruct = "406";
// Pointer arithmetic with an operator other than + and -.
inline constexpr std::string_view pointerArithmeticOperator = "337-338";
// The element type of a pointer operand that is no pointer.
inline constexpr std::string_view pointerElementType = "347";
} // namespace tree_builder_line

// Raises the internal error "Debugger/Expression/TreeBuilder:" + lines +
// ": " + construct.
[[noreturn]] void treeBuilderInternalError(std::string_view lines, std::string_view construct);

// --- Trees and types --------------------------------------------------------------

// Every node of the tree in pre-order: the tree itself, then the nodes of
// each child, children in order. A search that may stop at the first match
// is il::anySubtree, which produces no list.
template <typename A>
std::vector<translator::compiler::il::Tree<A>>
allSubtrees(const translator::compiler::il::Tree<A>& tree) {
  std::vector<translator::compiler::il::Tree<A>> nodes;
  translator::compiler::il::anySubtree(tree, [&](const translator::compiler::il::Tree<A>& node) {
    nodes.push_back(node);
    return false;
  });
  return nodes;
}

// "'", the C text of the type (qualifiers after what they qualify:
// "int const"), "'".
std::string quotedType(const DQT& type);

// The tree; the type is ignored. The step after a promotion where only the
// promoted tree is wanted.
template <typename A>
translator::compiler::il::Tree<A> keepTree(const translator::compiler::il::TypeOf<A>&,
                                           translator::compiler::il::Tree<A> tree) {
  return tree;
}

// The dividend of a Div node: the undivided difference of two pointers.
// Any other tree is an internal failure.
template <typename A>
translator::compiler::il::Tree<A> deconstruct(const translator::compiler::il::Tree<A>& tree) {
  if (const auto division = translator::compiler::il::matchDiv(tree))
    return std::get<1>(*division);
  treeBuilderInternalError(tree_builder_line::deconstruct, "deconstruct");
}

// --- Memory qualifiers ----------------------------------------------------------------

// Success when the set holds at most one memory qualifier (a member of
// acceptedQualifiers, Plain included); otherwise "cannot apply multiple
// memory qualifiers: " and their names in enumeration order, comma-and
// joined ("Near, Far and Huge").
std::expected<void, std::string>
checkMemoryQualifiers(const translator::compiler::QualifierSet& qualifiers);

// --- Tree shapes ---------------------------------------------------------------------

namespace tree_check_detail {

// The left operand of an Add or Sub node annotated with a plain type; null
// for any other tree.
template <typename A>
const translator::compiler::il::Tree<A>*
plainSumLeft(const translator::compiler::il::Tree<A>& tree) {
  if (const auto sum = translator::compiler::il::matchAdd(tree))
    return &std::get<1>(*sum);
  if (const auto difference = translator::compiler::il::matchSub(tree))
    return &std::get<1>(*difference);
  return nullptr;
}

} // namespace tree_check_detail

// Whether the tree denotes a machine location directly: a register read, a
// raw address, or either moved by plain sums and differences, which are
// followed down their left operands only.
template <typename A> bool isLocationTree(const translator::compiler::il::Tree<A>& tree) {
  namespace il = translator::compiler::il;
  const il::Tree<A>* current = &tree;
  while (current) {
    if (il::matchLoadRegister(*current) || il::matchLoadAddress(*current))
      return true;
    current = tree_check_detail::plainSumLeft(*current);
  }
  return false;
}

// The type of `other`, as annotated (typedef names and qualifiers kept),
// when `candidate` is a constant leaf of the value 0, whatever its type,
// and `other` has a pointer type; nothing otherwise.
template <typename A>
std::optional<translator::compiler::il::TypeOf<A>>
nullPointerConstantType(const translator::compiler::il::Tree<A>& candidate,
                        const translator::compiler::il::Tree<A>& other) {
  namespace il = translator::compiler::il;
  const auto constant = il::matchLoadConst(candidate);
  if (!constant)
    return std::nullopt;
  const auto* value = std::get<1>(*constant).template get<translator::expr::Value>();
  if (!value || value->value != 0)
    return std::nullopt;
  il::TypeOf<A> type = il::nodeType(other);
  if (!translator::compiler::pointerType(type))
    return std::nullopt;
  return type;
}

// --- Operand classes -------------------------------------------------------------------

// A class of operand types: arithmeticType, integralType or scalarType of
// the type model, or any other test on the type.
using ClassTest = std::function<bool(const DQT&)>;

namespace tree_check_detail {
std::string operandClassMessage(std::string_view description, const DQT& type);
std::string operandsClassMessage(std::string_view description, const DQT& first, const DQT& second);
} // namespace tree_check_detail

// The result when the operand's type passes the test; otherwise "operand
// expected to be " + description + ", but has type " + the quoted type.
template <typename A, typename Result>
std::expected<Result, std::string>
checkOperandClass(const ClassTest& test, std::string_view description,
                  const translator::compiler::il::Tree<A>& operand, Result result) {
  const DQT type = translator::compiler::il::nodeType(operand);
  if (!test(type))
    return std::unexpected(tree_check_detail::operandClassMessage(description, type));
  return result;
}

// The result when both operands' types pass the test, the second tested
// only when the first passes; otherwise "operands expected to be " +
// description + ", but have types " + both quoted types in operand order.
template <typename A, typename Result>
std::expected<Result, std::string>
checkOperandsClass(const ClassTest& test, std::string_view description,
                   const translator::compiler::il::Tree<A>& first,
                   const translator::compiler::il::Tree<A>& second, Result result) {
  const DQT firstType = translator::compiler::il::nodeType(first);
  const DQT secondType = translator::compiler::il::nodeType(second);
  if (!test(firstType) || !test(secondType))
    return std::unexpected(
        tree_check_detail::operandsClassMessage(description, firstType, secondType));
  return result;
}

// --- Pointer operands ---------------------------------------------------------------------

// Whether two operands are both pointers (that may be compared).
enum class PointerPair : std::uint8_t { No, Yes };

namespace tree_check_detail {
// The pointer pair of a first operand of pointer type and a second operand.
std::expected<PointerPair, std::string> pointerPairWith(bool allowVoidPointers,
                                                        const DQT& firstPointer, const DQT& second);
} // namespace tree_check_detail

// No when either operand's type is no pointer (the second is not looked at
// when the first is none); Yes when the pointed-to type parts are equal
// (their own qualifiers dropped) or, with void pointers allowed, either is
// void; otherwise "incompatible pointers " + both quoted types.
template <typename A>
std::expected<PointerPair, std::string>
checkPointerCompatibility(bool allowVoidPointers, const translator::compiler::il::Tree<A>& first,
                          const translator::compiler::il::Tree<A>& second) {
  const DQT firstType = translator::compiler::il::nodeType(first);
  if (!translator::compiler::pointerType(firstType))
    return PointerPair::No;
  return tree_check_detail::pointerPairWith(allowVoidPointers, firstType,
                                            translator::compiler::il::nodeType(second));
}

// The type of a conditional whose first branch is a pointer to void and
// whose second is any pointer: an unqualified pointer, made by the
// debugger, to void with the qualifiers of both pointed-to types. Nothing
// when the first is no pointer to void, the second no pointer, or the
// qualifiers would hold two of the target's memory qualifiers.
std::optional<DQT>
mergeVoidPointer(const DQT& first, const DQT& second,
                 const translator::compiler::QualifierSet& targetMemoryQualifiers);

} // namespace vornale::debugger::expression

template <> struct vornale::common::EnumInfo<vornale::debugger::expression::PointerPair> {
  static constexpr std::string_view typeName = "PointerPair";
  static constexpr std::array<std::string_view, 2> names = {"No", "Yes"};
};
