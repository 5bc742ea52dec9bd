/*
 * Turns the operator terms of a parsed debugger expression into typed trees, or into the message
 * that refuses them. Operands are typed first through env.buildExpression, left to right, and the
 * first failure ends the work and becomes the result. The typed operands then go to a rule chosen
 * by operator and by operand type, and the order in which the rules are tried decides which tree
 * or message comes out. Chains of operators recurse through the small term functions, while the
 * bulky rules run in separate frames that are gone before the next level is typed. No state is
 * kept between calls; types, conversions and target facts come from env.
 */
#include "debugger/expression/typing/tree_builder_operators.hpp"

#include "common/expression/operator.hpp"
#include "common/show.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/expression/typing/tree_builder_binary.hpp"
#include "debugger/expression/typing/tree_builder_checks.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "debugger/expression/typing/tree_builder_routing.hpp"
#include "debugger/expression/typing/tree_builder_terms.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {
namespace operator_typing {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using A = ExpressionAttribute;
using common::expression::Op;
using translator::target::nut::Reg;
using TypePart = c::XType<TypeAnnotation>;

// --- Unary operators -----------------------------------------------------------

TreeResult dereference(const ExpressionTree& operand) {
  // An array does not decay here: pointerToType gives nothing for int[4], so "*arr" ends in the
  // non-pointer message instead of reading the first element.
  const DQT type = il::nodeType(operand);
  const auto pointee = c::pointerToType(type);
  if (!pointee)
    return std::unexpected("'*' operator applied to non-pointer type: " + common::show(type));
  // typePart looks through typedefs, so a pointer to a typedef of void is refused like a plain
  // void *.
  if (std::holds_alternative<c::Void>(c::typePart(*pointee)) || c::functionType(*pointee))
    return std::unexpected(cannotDereferenceMessage(*pointee));
  // The node takes the pointee unchanged, so its qualifiers survive: for an int const * the result
  // is int const.
  return pattern::Deref<A>(*pointee, operand);
}

// The address of a member of an object in memory, FieldAccess T ...
// (Deref S a): the same chain of accesses over the object's address a, as
// a pointer to T. Nothing for any other tree.
std::optional<ExpressionTree> memberAddress(const ExpressionTree& operand) {
  // The outermost access is matched on its own first because its type, the type of the member
  // asked for, is needed again for the final pointer cast.
  const auto member = il::matchFieldAccess(operand);
  if (!member)
    return std::nullopt;
  std::vector<il::QTInt<DQT>> accesses;
  // Walks from the outermost member inwards until the tree is no longer a field access, noting the
  // type, field and extraction of each step.
  const ExpressionTree* inner = &operand;
  while (const auto access = il::matchFieldAccess(*inner)) {
    const auto& [type, holder, field, extracted] = *access;
    accesses.push_back({type, field, extracted});
    inner = &holder;
  }
  // Without a Deref at the bottom there is no address to rebuild the chain on, so the caller goes
  // on to its refusals.
  const auto object = il::matchDeref(*inner);
  if (!object)
    return std::nullopt;
  ExpressionTree chain = std::get<1>(*object);
  // The accesses were noted outermost first, so they are replayed backwards. For s.a.b the list is
  // b, a; the address of s is wrapped in a and then in b, which restores the nesting.
  for (auto access = accesses.rbegin(); access != accesses.rend(); ++access)
    chain =
        pattern::FieldAccess<A>(access->type, std::move(chain), access->field, access->extracted);
  // The rebuilt accesses still carry the types of the members' values, although they now stand
  // over an address. This cast gives the whole chain its pointer type.
  return pattern::Cast<A>(pdqt(std::get<0>(*member)), translator::clang::CastKind::NoOp,
                          std::move(chain));
}

// Undoes a Deref where it can, so "&*p" is the tree of p itself with no node added. A member chain
// is tried next. The register test comes last because it only picks between the two messages.
TreeResult addressOf(const ExpressionTree& operand) {
  if (const auto object = il::matchDeref(operand))
    return std::get<1>(*object);
  if (auto address = memberAddress(operand))
    return std::move(*address);
  if (il::matchLoadRegister(operand))
    return std::unexpected(std::string(addressOfRegisterMessage));
  return std::unexpected(std::string(addressOfNonLvalueMessage));
}

// The node of the label over the promoted operand, of the promoted type,
// once the operand is of the class.
TreeResult promotedOperation(const TreeBuilderEnv& env, const ClassTest& test,
                             std::string_view description, il::NodeLabel label,
                             ExpressionTree operand) {
  // The class is tested on the operand as typed, before promotion, so the message names the type
  // the user wrote: "~d" reports 'double'.
  if (const auto checked = checkOperandClass<A>(test, description, operand, true); !checked)
    return std::unexpected(checked.error());
  // The callback receives the type after promotion together with the converted tree. For "-c" with
  // a char c that is int and a cast of c to int, giving Neg int over the cast.
  return promoteOperand<A>(
      env.conversions(),
      [label](const DQT& type, ExpressionTree promoted) -> ExpressionTree {
        return il::Unary<A>{label, il::QT<DQT>{type}, std::move(promoted)};
      },
      std::move(operand));
}

// C's "!" is an int whatever its scalar operand, which stays as typed: a
// promotion would give "!p" a pointer's type and "!1.5f" a double's.
TreeResult logicalNot(const TreeBuilderEnv& env, ExpressionTree operand) {
  if (const auto checked =
          checkOperandClass<A>(c::scalarType<TypeAnnotation>, scalarTypeClass, operand, true);
      !checked)
    return std::unexpected(checked.error());
  return pattern::LNot<A>(env.typeSystem().int_, std::move(operand));
}

// Adds no node of its own: keepTree hands back what promotion produced, so "+c" is just the cast
// of c to int and "+g" is g unchanged when g is an int.
TreeResult unaryPlus(const TreeBuilderEnv& env, ExpressionTree operand) {
  if (const auto checked = checkOperandClass<A>(c::arithmeticType<TypeAnnotation>,
                                                arithmeticTypeClass, operand, true);
      !checked)
    return std::unexpected(checked.error());
  return promoteOperand<A>(env.conversions(), keepTree<A>, std::move(operand));
}

// The operand has already been typed when this is reached, so a failure inside it is reported in
// preference to the operator. Unlike most messages here, the type is printed without quotes.
TreeResult noUnaryForm(Op op, const ExpressionTree& operand) {
  std::string message = "'";
  message += messageOperatorText(op);
  message += "' invalid type ";
  message += common::show(il::nodeType(operand));
  return std::unexpected(std::move(message));
}

// --- Binary operators ------------------------------------------------------------

// A register value or an address literal on the left of "+" or "-", the
// other operand neither checked nor converted; nothing otherwise.
std::optional<ExpressionTree> locationArithmetic(Op op, const ExpressionTree& left,
                                                 const ExpressionTree& right) {
  if (op != Op::Add && op != Op::Sub)
    return std::nullopt;
  // The sum keeps the type of the left leaf, and the right operand goes in as it is, with no
  // scaling by the size of a pointee. Only the left side is examined; "1 + $a" yields nothing here
  // and is left to routeBinaryOperator.
  auto type = locationLeafType<A>(left);
  if (!type)
    return std::nullopt;
  const il::NodeLabel label = op == Op::Add ? il::NodeLabel::Add : il::NodeLabel::Sub;
  return il::Binary<A>{label, il::QT<DQT>{std::move(*type)}, left, right};
}

// --- The conditional operator --------------------------------------------------------

bool arithmeticKind(const TypePart& part) {
  // Wider than the numeric types: enums, bool and references count too. A match only selects the
  // arithmetic rule, and convertArithmeticTrees can still refuse the pair with its own message.
  return std::holds_alternative<c::Signed>(part) || std::holds_alternative<c::Unsigned>(part) ||
         std::holds_alternative<c::Float>(part) || std::holds_alternative<c::Bool>(part) ||
         std::holds_alternative<c::Reference<TypeAnnotation>>(part) ||
         std::holds_alternative<c::Enum<TypeAnnotation>>(part);
}

// Says only that the part is some record. The caller must also compare the two parts, or struct S
// would be accepted beside struct T.
bool recordKind(const TypePart& part) {
  return std::holds_alternative<c::Struct>(part) || std::holds_alternative<c::Union>(part) ||
         std::holds_alternative<c::Class>(part);
}

TreeResult conditional(DQT type, ExpressionTree condition, ExpressionTree ifTrue,
                       ExpressionTree ifFalse) {
  return pattern::QMark<A>(std::move(type), std::move(condition), std::move(ifTrue),
                           std::move(ifFalse));
}

// Both arms converted to the type of their sum under the usual arithmetic
// conversions.
TreeResult arithmeticConditional(const TreeBuilderEnv& env, ExpressionTree condition,
                                 ExpressionTree ifTrue, ExpressionTree ifFalse) {
  // The Add is a scaffold: building a sum makes the shared conversion code find the common type
  // and cast both arms. For 1 and 2.0 it gives Add double (cast of 1) 2.0, from which the type and
  // the two operands are taken and the Add itself dropped.
  const auto sum = convertArithmeticTrees<A>(env.conversions(), pattern::Add<A>, std::move(ifTrue),
                                             std::move(ifFalse));
  if (!sum)
    return std::unexpected(sum.error());
  // pattern::Add is expected to yield a binary node, so another shape is an internal error and not
  // a message about the user's expression. The code below dereferences the pointer and relies on
  // this call not returning.
  const auto* binary = std::get_if<il::Binary<A>>(&sum->node());
  if (!binary)
    treeBuilderInternalError(tree_builder_line::conditionalBranches, "Binary attr left right");
  return conditional(il::typeOf(binary->attr), std::move(condition), binary->left, binary->right);
}

// Two pointers to one type: an unqualified pointer, made by the debugger,
// to that type with the qualifiers of both pointees (those their typedefs
// carry included); nothing for other types or when the qualifiers would
// hold two of the target's memory qualifiers.
std::optional<DQT> mergedPointer(const TreeBuilderEnv& env, const DQT& first, const DQT& second) {
  const auto firstPointee = c::pointerToType(first);
  const auto secondPointee = c::pointerToType(second);
  if (!firstPointee || !secondPointee)
    return std::nullopt;
  // Compared with typedefs looked through and without the qualifiers of the pointee, so an int *
  // matches both a typedef of int * and an int const *.
  TypePart part = c::typePart(*firstPointee);
  if (!(part == c::typePart(*secondPointee)))
    return std::nullopt;
  const c::QualifierSet merged =
      c::mergeQualifiers(c::qualifiers(*firstPointee), c::qualifiers(*secondPointee));
  const auto& memories = env.targetMemoryQualifiers();
  // The merged set may name at most one of the target's memories. Pointees in two different
  // memories give nothing here, and commonPointerType goes on to its other rules.
  if (std::ranges::count_if(merged, [&](const auto q) { return memories.contains(q); }) > 1)
    return std::nullopt;
  // Built afresh from the part, so a typedef name on either arm is lost: int * beside a typedef of
  // it gives a plain int *.
  return pdqt(DQT({merged, std::move(part), InternalQT{}}));
}

// Tries the rules from the most specific to the least. The void pointer and null constant helpers
// are called both ways round because they treat their two arguments differently. The null constant
// rule keeps the pointer's own type, typedef name included.
std::optional<DQT> commonPointerType(const TreeBuilderEnv& env, const ExpressionTree& ifTrue,
                                     const ExpressionTree& ifFalse) {
  const DQT first = il::nodeType(ifTrue);
  const DQT second = il::nodeType(ifFalse);
  const auto& memories = env.targetMemoryQualifiers();
  if (auto type = mergedPointer(env, first, second))
    return type;
  if (auto type = mergeVoidPointer(first, second, memories))
    return type;
  if (auto type = mergeVoidPointer(second, first, memories))
    return type;
  if (auto type = nullPointerConstantType<A>(ifTrue, ifFalse))
    return type;
  return nullPointerConstantType<A>(ifFalse, ifTrue);
}

// The rules over typed operands are kept out of line: each level of a long
// chain of operators then costs the stack only the small frame that types
// its operands.

[[gnu::noinline]] TreeResult typeConditional(const TreeBuilderEnv& env, ExpressionTree condition,
                                             ExpressionTree ifTrue, ExpressionTree ifFalse) {
  // Copies, not references into the arms: the arms are moved into the node below while these types
  // are still needed for the result or the message.
  const DQT first = il::nodeType(ifTrue);
  const DQT second = il::nodeType(ifFalse);
  const TypePart firstPart = c::typePart(first);
  const TypePart secondPart = c::typePart(second);
  if (arithmeticKind(firstPart) && arithmeticKind(secondPart))
    return arithmeticConditional(env, std::move(condition), std::move(ifTrue), std::move(ifFalse));
  // The parts are compared with typedefs looked through, but the result has the first arm's type
  // as written.
  if (recordKind(firstPart) && recordKind(secondPart) && firstPart == secondPart)
    return conditional(first, std::move(condition), std::move(ifTrue), std::move(ifFalse));
  // A typedef of void counts on the first arm only.
  if (std::holds_alternative<c::Void>(firstPart) &&
      std::holds_alternative<c::Void>(second.rawTypePart))
    return conditional(first, std::move(condition), std::move(ifTrue), std::move(ifFalse));
  // The arms are only lent to commonPointerType, so they are still whole when a type is found and
  // they are moved into the node.
  if (auto type = commonPointerType(env, ifTrue, ifFalse))
    return conditional(std::move(*type), std::move(condition), std::move(ifTrue),
                       std::move(ifFalse));
  return std::unexpected("incompatible types in conditional expression: " + quotedType(first) +
                         " and " + quotedType(second));
}

// The operand must hold a tree, since it is dereferenced without a test; unaryTerm returns a
// failed operand before calling.
[[gnu::noinline]] TreeResult applyUnaryOperator(const TreeBuilderEnv& env, Op op,
                                                TreeResult operand) {
  switch (op) {
  case Op::Star: return dereference(*operand);
  case Op::AddrOf: return addressOf(*operand);
  case Op::Add: return unaryPlus(env, std::move(*operand));
  case Op::Sub:
    return promotedOperation(env, c::arithmeticType<TypeAnnotation>, arithmeticTypeClass,
                             il::NodeLabel::Neg, std::move(*operand));
  case Op::Bang: return logicalNot(env, std::move(*operand));
  case Op::BitNot:
    return promotedOperation(env, c::integralType<TypeAnnotation>, integerTypeClass,
                             il::NodeLabel::Not, std::move(*operand));
  case Op::SizeOf: {
    // Taken out before the call below, because function arguments have no fixed order of
    // evaluation and the type could otherwise be read from an operand already moved away.
    DQT measured = il::nodeType(*operand);
    return pattern::SizeOf<A>(env.typeSystem().size_t_, std::move(measured), std::move(*operand));
  }
  // The Op given with the pattern is the arithmetic that must type for operand and 1, so a record
  // is refused by the same rule as "s1 + 1".
  case Op::PreInc: return buildIncDec<A>(env, pattern::PreInc<A>, Op::Add, *operand);
  case Op::PreDec: return buildIncDec<A>(env, pattern::PreDec<A>, Op::Sub, *operand);
  case Op::PostInc: return buildIncDec<A>(env, pattern::PostInc<A>, Op::Add, *operand);
  case Op::PostDec: return buildIncDec<A>(env, pattern::PostDec<A>, Op::Sub, *operand);
  default: return noUnaryForm(op, *operand);
  }
}

// Location arithmetic has to come before the routing, or a pointer-typed address on the left would
// be handled as an ordinary pointer. A left operand of "[]" that is not a whole register falls
// through to ordinary indexing.
[[gnu::noinline]] TreeResult applyBinaryOperator(const TreeBuilderEnv& env, Op op,
                                                 const ExpressionTree& left,
                                                 const ExpressionTree& right) {
  if (auto sum = locationArithmetic(op, left, right))
    return std::move(*sum);
  if (op == Op::Subscript)
    if (auto element = registerSubscript(env, left, right))
      return std::move(*element);
  return routeBinaryOperator<A>(env, op, left, right);
}

// Short, yet a function of its own: inlined, the temporaries of the check would sit in the frame
// of conditionalTerm, which stays live while both arms are typed.
[[gnu::noinline]] std::expected<void, std::string> checkCondition(const ExpressionTree& condition) {
  if (const auto checked =
          checkOperandClass<A>(c::scalarType<TypeAnnotation>, scalarTypeClass, condition, true);
      !checked)
    return std::unexpected(checked.error());
  return {};
}

// Stays on the stack while its operand is typed, so a chain such as "~~~g" holds one of these
// frames per operator. Locals added here cost stack at every level.
TreeResult unaryTerm(const TreeBuilderEnv& env, const TermUnary<Reg>& term) {
  TreeResult operand = env.buildExpression(*term.operand);
  if (!operand)
    return operand;
  return applyUnaryOperator(env, term.op, std::move(operand));
}

// A failed left operand returns before the right one is typed, so "foo + bar" with both unknown
// reports foo.
TreeResult binaryTerm(const TreeBuilderEnv& env, const TermBinary<Reg>& term) {
  const TreeResult left = env.buildExpression(*term.left);
  if (!left)
    return left;
  const TreeResult right = env.buildExpression(*term.right);
  if (!right)
    return right;
  return applyBinaryOperator(env, term.op, *left, *right);
}

// The condition is both typed and checked before the arms, so "s1 ? 1 : foo" with a struct s1
// reports the condition and not the unknown name. Both arms must type, whichever one the condition
// would select.
TreeResult conditionalTerm(const TreeBuilderEnv& env, const TermTernary<Reg>& term) {
  TreeResult condition = env.buildExpression(*term.condition);
  if (!condition)
    return condition;
  if (const auto checked = checkCondition(*condition); !checked)
    return std::unexpected(checked.error());
  TreeResult ifTrue = env.buildExpression(*term.ifTrue);
  if (!ifTrue)
    return ifTrue;
  TreeResult ifFalse = env.buildExpression(*term.ifFalse);
  if (!ifFalse)
    return ifFalse;
  return typeConditional(env, std::move(*condition), std::move(*ifTrue), std::move(*ifFalse));
}

} // namespace
} // namespace operator_typing

TreeResult buildUnaryTerm(const TreeBuilderEnv& env,
                          const TermUnary<translator::target::nut::Reg>& term) {
  return operator_typing::unaryTerm(env, term);
}

TreeResult buildBinaryTerm(const TreeBuilderEnv& env,
                           const TermBinary<translator::target::nut::Reg>& term) {
  return operator_typing::binaryTerm(env, term);
}

TreeResult buildConditionalTerm(const TreeBuilderEnv& env,
                                const TermTernary<translator::target::nut::Reg>& term) {
  return operator_typing::conditionalTerm(env, term);
}

} // namespace vornale::debugger::expression
