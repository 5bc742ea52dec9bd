/*
 * Turns each operator into a builder and a matcher that agree on one node shape and one annotation
 * alternative. Operators with like parts share a pair of templates in pattern_detail that take the
 * label as a template argument, and macros make the public names from them; operators with parts
 * of their own are written out. The matchers go through shapeOf, which yields two pointers or two
 * nulls. A builder and its matcher have to change together: if they name different shapes or
 * alternatives, both can still compile and the match comes back empty. The look-through functions
 * at the end rest on the matchers and return trees by value.
 */
#pragma once
// Every operator of the intermediate trees as a named pattern: the builder
// pattern::X makes the node of operator X from its parts, and the matcher
// matchX hands the parts of such a node back, in the builder's argument
// order, or nothing. Decay (a Cast of kind ArrayToPointerDecay) and
// LoadAddressField (a LoadAddress of a field) are the two patterns beyond
// the operators. Code that builds or takes apart nodes does it through these
// names, never through the node shapes. Also the look-through operations
// that step over casts and redundant braces, and the drawing of trees as
// indented text, showILTree (pattern_print.hpp).
//
// A matcher looks at the node's shape, its operator and its annotation's
// alternative (and the cast kind for Decay) and nothing else; it hands back
// references into the node, so it allocates nothing, and they live as long
// as the tree. A builder whose arguments include a tree finds the
// annotation type from it; the others are called as pattern::X<A>(...).

#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/il/tree/pattern_print.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il {

namespace pattern_detail {

// The primary template is declared but not defined, so the aliases below work for a TreeAttribute
// and stop the compilation for any other annotation type.
template <typename A> struct Parameters;
template <typename F, typename R, typename T, typename V>
struct Parameters<TreeAttribute<F, R, T, V>> {
  using Function = F;
  using Register = R;
  using Type = T;
  using Variable = V;
};

} // namespace pattern_detail

// The parameters of the annotation type A.
template <typename A> using FunctionOf = typename pattern_detail::Parameters<A>::Function;
template <typename A> using RegisterOf = typename pattern_detail::Parameters<A>::Register;
// A parameter of type TypeOf<A> does not let the compiler deduce A, since A stands inside a nested
// name. That is why a builder takes A from a Tree<A> argument, and why an argument for the type
// may still convert implicitly.
template <typename A> using TypeOf = typename pattern_detail::Parameters<A>::Type;
template <typename A> using VariableOf = typename pattern_detail::Parameters<A>::Variable;

// What a matcher yields: references to the node's parts.
template <typename... Parts> using Match = std::optional<std::tuple<const Parts&...>>;

namespace pattern_detail {

// The node's shape and annotation alternative when the tree is of the shape
// Shape, carries the label and is annotated with the alternative Alt.
template <template <typename> class Shape, typename Alt, typename A>
std::pair<const Shape<A>*, const Alt*> shapeOf(const Tree<A>& tree, NodeLabel label) {
  // get_if gives null for a node of another shape and throws nothing, so asking a tree for an
  // operator it does not have is an ordinary negative answer.
  const auto* node = std::get_if<Shape<A>>(&tree.node());
  // The shape alone does not settle the operator: Add, Store and Cmp are all Binary nodes and
  // differ in their label.
  if (!node || node->label != label)
    return {nullptr, nullptr};
  // The alternative is tested last, because one label can go with several: LoadAddress carries
  // either AttrAddress or AttrAddressField, and each has its own matcher. A node with the right
  // label and another alternative is no match.
  const auto* attr = std::get_if<Alt>(&node->attr);
  if (!attr)
    return {nullptr, nullptr};
  // Both pointers are set here and both are null on the other returns, so callers test the node
  // alone before they read the annotation.
  return {node, attr};
}

// --- One builder and one matcher per group of operators alike ---------------

template <NodeLabel L, typename A>
Tree<A> buildBinaryQT(TypeOf<A> type, Tree<A> left, Tree<A> right) {
  // The label, the type and the operands are put together as given; nothing here checks that the
  // type suits the operands. The arguments are taken by value and moved, so a caller that gives up
  // its trees avoids copying them.
  return Binary<A>{L, QT<TypeOf<A>>{std::move(type)}, std::move(left), std::move(right)};
}
template <NodeLabel L, typename A>
Match<TypeOf<A>, Tree<A>, Tree<A>> matchBinaryQT(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Binary, QT<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  // The node is reached through a pointer to const, so std::tie makes a tuple of const references
  // that converts to the Match type without copying a part. The type is at position 0, the left
  // operand at 1 and the right at 2.
  return std::tie(attr->type, node->left, node->right);
}

template <NodeLabel L, typename A>
Tree<A> buildAssign(TypeOf<A> type, TypeOf<A> lhsType, TypeOf<A> calcType, Tree<A> left,
                    Tree<A> right) {
  // The three types share one C++ type, so swapped arguments compile unnoticed. The order is the
  // type of the node, then lhsType, then calcType, and matchAssign returns them the same way.
  return Binary<A>{L, QT_Asg<TypeOf<A>>{std::move(type), std::move(lhsType), std::move(calcType)},
                   std::move(left), std::move(right)};
}
template <NodeLabel L, typename A>
Match<TypeOf<A>, TypeOf<A>, TypeOf<A>, Tree<A>, Tree<A>> matchAssign(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Binary, QT_Asg<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  // The operands stand at positions 3 and 4 here, behind three types, and not at 1 and 2 as in
  // matchBinaryQT.
  return std::tie(attr->type, attr->lhsType, attr->calcType, node->left, node->right);
}

template <NodeLabel L, typename A> Tree<A> buildUnaryQT(TypeOf<A> type, Tree<A> operand) {
  return Unary<A>{L, QT<TypeOf<A>>{std::move(type)}, std::move(operand)};
}
template <NodeLabel L, typename A> Match<TypeOf<A>, Tree<A>> matchUnaryQT(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Unary, QT<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, node->child);
}

template <NodeLabel L, typename A>
Tree<A> buildIncDec(TypeOf<A> type, PostIncIdentity site, Tree<A> operand) {
  // The same annotation with its site serves the increments and decrements, the prefix forms
  // included, though its name speaks of the postfix increment.
  return Unary<A>{L, AttrPostInc<TypeOf<A>>{std::move(type), site}, std::move(operand)};
}
template <NodeLabel L, typename A>
Match<TypeOf<A>, PostIncIdentity, Tree<A>> matchIncDec(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Unary, AttrPostInc<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->site, node->child);
}

template <NodeLabel L, typename A>
Tree<A> buildMeasure(TypeOf<A> type, TypeOf<A> measured, std::optional<Tree<A>> operand) {
  // The node type and the measured type are kept apart: the first is the type of the result, the
  // second the one the operator asks about. The operand may be absent.
  return UnaryOpt<A>{L, QT2<TypeOf<A>>{std::move(type), std::move(measured)}, std::move(operand)};
}
template <NodeLabel L, typename A>
Match<TypeOf<A>, TypeOf<A>, std::optional<Tree<A>>> matchMeasure(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<UnaryOpt, QT2<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  // The match holds a reference to the optional operand, so there are two levels to test: an empty
  // match means another operator, while a match with an empty operand means this operator without
  // an operand tree.
  return std::tie(attr->type, attr->measured, node->child);
}

template <NodeLabel L, typename A> Tree<A> buildLeafQT(TypeOf<A> type) {
  return Leaf<A>{L, QT<TypeOf<A>>{std::move(type)}};
}
template <NodeLabel L, typename A> Match<TypeOf<A>> matchLeafQT(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Leaf, QT<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  // The match is still a tuple, of one element, so the type is read with std::get<0> as for the
  // other matchers.
  return std::tie(attr->type);
}

template <NodeLabel L, typename A>
Tree<A> buildRefVar(TypeOf<A> type, RefIdent ref, VariableOf<A> var,
                    std::vector<Attribute> attributes) {
  // The annotation holds everything, since a reference to a variable has no child trees; the
  // attributes may be an empty list.
  return Leaf<A>{L, AttrVar<TypeOf<A>, VariableOf<A>>{std::move(type), ref, std::move(var),
                                                      std::move(attributes)}};
}
template <NodeLabel L, typename A>
Match<TypeOf<A>, RefIdent, VariableOf<A>, std::vector<Attribute>> matchRefVar(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Leaf, AttrVar<TypeOf<A>, VariableOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  // The variable is at position 2, behind the type and the reference identifier. Callers such as
  // addressDesignation read it by that number, so a new part has to go behind it or they must
  // change too.
  return std::tie(attr->type, attr->ref, attr->var, attr->attributes);
}

template <NodeLabel L, typename A>
Tree<A> buildStackCleanup(common::StorageSize firstSize, common::StorageSize secondSize,
                          std::set<RegisterOf<A>> registers) {
  // This annotation holds no type, unlike those of the groups above. Position 0 of its match is
  // therefore a size, and code that expects a type from each node has to treat these leaves apart.
  return Leaf<A>{L, AttrStackClean<RegisterOf<A>>{firstSize, secondSize, std::move(registers)}};
}
template <NodeLabel L, typename A>
Match<common::StorageSize, common::StorageSize, std::set<RegisterOf<A>>>
matchStackCleanup(const Tree<A>& tree) {
  const auto [node, attr] = shapeOf<Leaf, AttrStackClean<RegisterOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  return std::tie(attr->firstSize, attr->secondSize, attr->registers);
}

// A leaf whose annotation alternative Alt holds the type and one payload.
template <NodeLabel L, template <typename> class Alt, typename A, typename Payload>
Tree<A> buildLeafWith(TypeOf<A> type, Payload payload) {
  // Alt picks the annotation, and the braces fill it in order, so its first member has to be the
  // type and its second the payload. Braces also reject a narrowing conversion of the payload at
  // compile time.
  return Leaf<A>{L, Alt<TypeOf<A>>{std::move(type), std::move(payload)}};
}
// Field is a pointer to the payload member of Alt, so one matcher serves annotations that name
// this member differently, such as value, constant, address or words. The return type is worked
// out from the member: for LoadFloat, &AttrFloat<TypeOf<A>>::value makes the second part the type
// of that member.
template <NodeLabel L, template <typename> class Alt, typename A, auto Field>
auto matchLeafWith(const Tree<A>& tree)
    -> Match<TypeOf<A>, std::remove_cvref_t<decltype(std::declval<Alt<TypeOf<A>>>().*Field)>> {
  const auto [node, attr] = shapeOf<Leaf, Alt<TypeOf<A>>>(tree, L);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->*Field);
}

} // namespace pattern_detail

namespace pattern {

// Name serves as the name of the builder and as the enumerator of NodeLabel, so an operator needs
// a label spelled the same. VORNALE_IL_BINARY_QT(Add) defines pattern::Add, which calls
// buildBinaryQT<NodeLabel::Add, A>.
#define VORNALE_IL_BINARY_QT(Name)                                                                 \
  template <typename A> Tree<A> Name(TypeOf<A> type, Tree<A> left, Tree<A> right) {                \
    return pattern_detail::buildBinaryQT<NodeLabel::Name, A>(std::move(type), std::move(left),     \
                                                             std::move(right));                    \
  }
#define VORNALE_IL_ASSIGN(Name)                                                                    \
  template <typename A>                                                                            \
  Tree<A> Name(TypeOf<A> type, TypeOf<A> lhsType, TypeOf<A> calcType, Tree<A> left,                \
               Tree<A> right) {                                                                    \
    return pattern_detail::buildAssign<NodeLabel::Name, A>(std::move(type), std::move(lhsType),    \
                                                           std::move(calcType), std::move(left),   \
                                                           std::move(right));                      \
  }
#define VORNALE_IL_UNARY_QT(Name)                                                                  \
  template <typename A> Tree<A> Name(TypeOf<A> type, Tree<A> operand) {                            \
    return pattern_detail::buildUnaryQT<NodeLabel::Name, A>(std::move(type), std::move(operand));  \
  }
#define VORNALE_IL_INC_DEC(Name)                                                                   \
  template <typename A> Tree<A> Name(TypeOf<A> type, PostIncIdentity site, Tree<A> operand) {      \
    return pattern_detail::buildIncDec<NodeLabel::Name, A>(std::move(type), site,                  \
                                                           std::move(operand));                    \
  }
// A can be deduced when the operand is passed as a std::optional<Tree<A>>; with a bare
// std::nullopt or a plain tree the call has to name it, as in pattern::SizeOf<A>(...).
#define VORNALE_IL_MEASURE(Name)                                                                   \
  template <typename A>                                                                            \
  Tree<A> Name(TypeOf<A> type, TypeOf<A> measured, std::optional<Tree<A>> operand) {               \
    return pattern_detail::buildMeasure<NodeLabel::Name, A>(std::move(type), std::move(measured),  \
                                                            std::move(operand));                   \
  }
#define VORNALE_IL_LEAF_QT(Name)                                                                   \
  template <typename A> Tree<A> Name(TypeOf<A> type) {                                             \
    return pattern_detail::buildLeafQT<NodeLabel::Name, A>(std::move(type));                       \
  }
#define VORNALE_IL_REF_VAR(Name)                                                                   \
  template <typename A>                                                                            \
  Tree<A> Name(TypeOf<A> type, RefIdent ref, VariableOf<A> var,                                    \
               std::vector<Attribute> attributes) {                                                \
    return pattern_detail::buildRefVar<NodeLabel::Name, A>(std::move(type), ref, std::move(var),   \
                                                           std::move(attributes));                 \
  }
#define VORNALE_IL_STACK_CLEANUP(Name)                                                             \
  template <typename A>                                                                            \
  Tree<A> Name(common::StorageSize firstSize, common::StorageSize secondSize,                      \
               std::set<RegisterOf<A>> registers) {                                                \
    return pattern_detail::buildStackCleanup<NodeLabel::Name, A>(firstSize, secondSize,            \
                                                                 std::move(registers));            \
  }
// The payload type is fixed by the macro argument, so a caller's value converts to it at the call.
// A type with a comma outside parentheses would be split into two macro arguments and needs an
// alias first.
#define VORNALE_IL_LEAF_WITH(Name, Alt, Payload)                                                   \
  template <typename A> Tree<A> Name(TypeOf<A> type, Payload payload) {                            \
    return pattern_detail::buildLeafWith<NodeLabel::Name, Alt, A>(std::move(type),                 \
                                                                  std::move(payload));             \
  }

// Operators listed here carry one type and nothing else in the annotation. AddPtr, Cmp and
// CmpPreDec are binary too but hold more, so they are written out below. A new operator needs a
// line here and one in the list of matchers; a builder without a matcher compiles without
// complaint.
VORNALE_IL_BINARY_QT(Add)
VORNALE_IL_BINARY_QT(And)
VORNALE_IL_BINARY_QT(Comma)
VORNALE_IL_BINARY_QT(Div)
VORNALE_IL_BINARY_QT(Mod)
VORNALE_IL_BINARY_QT(Mul)
VORNALE_IL_BINARY_QT(Or)
VORNALE_IL_BINARY_QT(Shl)
VORNALE_IL_BINARY_QT(Shr)
VORNALE_IL_BINARY_QT(Store)
VORNALE_IL_BINARY_QT(Sub)
VORNALE_IL_BINARY_QT(Xor)
VORNALE_IL_BINARY_QT(SubPtr)
VORNALE_IL_BINARY_QT(DiffPtr)
VORNALE_IL_BINARY_QT(Initialize)
VORNALE_IL_BINARY_QT(ByRef)
VORNALE_IL_BINARY_QT(MoveLong)
VORNALE_IL_BINARY_QT(MovePart)
VORNALE_IL_BINARY_QT(JumpTo)
VORNALE_IL_BINARY_QT(ScaleVLA)
VORNALE_IL_BINARY_QT(LAnd)
VORNALE_IL_BINARY_QT(LOr)

VORNALE_IL_ASSIGN(AddAsg)
VORNALE_IL_ASSIGN(AndAsg)
VORNALE_IL_ASSIGN(DivAsg)
VORNALE_IL_ASSIGN(MulAsg)
VORNALE_IL_ASSIGN(OrAsg)
VORNALE_IL_ASSIGN(ModAsg)
VORNALE_IL_ASSIGN(ShlAsg)
VORNALE_IL_ASSIGN(ShrAsg)
VORNALE_IL_ASSIGN(SubAsg)
VORNALE_IL_ASSIGN(XorAsg)
VORNALE_IL_ASSIGN(AddPtrAsg)
VORNALE_IL_ASSIGN(SubPtrAsg)

VORNALE_IL_UNARY_QT(CastUpper)
VORNALE_IL_UNARY_QT(LDeref)
VORNALE_IL_UNARY_QT(Deref)
VORNALE_IL_UNARY_QT(Neg)
VORNALE_IL_UNARY_QT(Not)
VORNALE_IL_UNARY_QT(CompoundLiteralExpr)
VORNALE_IL_UNARY_QT(ByRefCond)
VORNALE_IL_UNARY_QT(ByRefValue)
VORNALE_IL_UNARY_QT(ValueTable)
VORNALE_IL_UNARY_QT(DropVLA)
VORNALE_IL_UNARY_QT(LNot)
VORNALE_IL_UNARY_QT(VAArg)
VORNALE_IL_UNARY_QT(DescendTop)

VORNALE_IL_INC_DEC(PreInc)
VORNALE_IL_INC_DEC(PreDec)
VORNALE_IL_INC_DEC(PostInc)
VORNALE_IL_INC_DEC(PostDec)

VORNALE_IL_MEASURE(SizeOf)
VORNALE_IL_MEASURE(AlignOf)

VORNALE_IL_LEAF_QT(ImplicitValueInitExpr)
VORNALE_IL_LEAF_QT(DummyNode)
VORNALE_IL_LEAF_QT(LoadCFA)

VORNALE_IL_REF_VAR(RefVar)
VORNALE_IL_REF_VAR(RefParamAfter)

VORNALE_IL_STACK_CLEANUP(StackCleanupSoft)
VORNALE_IL_STACK_CLEANUP(StackCleanupAll)

VORNALE_IL_LEAF_WITH(LoadConst, AttrExpr, expr::Expr)
VORNALE_IL_LEAF_WITH(LoadFloat, AttrFloat, float)
VORNALE_IL_LEAF_WITH(LoadDouble, AttrDouble, double)
VORNALE_IL_LEAF_WITH(RefEnumConst, AttrEnumConst, EnumConst)
VORNALE_IL_LEAF_WITH(LoadAddress, AttrAddress, debugger::FullAddress)
VORNALE_IL_LEAF_WITH(LoadRecord, AttrRecord, std::vector<std::uint64_t>)

#undef VORNALE_IL_BINARY_QT
#undef VORNALE_IL_ASSIGN
#undef VORNALE_IL_UNARY_QT
#undef VORNALE_IL_INC_DEC
#undef VORNALE_IL_MEASURE
#undef VORNALE_IL_LEAF_QT
#undef VORNALE_IL_REF_VAR
#undef VORNALE_IL_STACK_CLEANUP
#undef VORNALE_IL_LEAF_WITH

// --- The operators of a pattern of their own ------------------------------------

template <typename A>
Tree<A> Cmp(TypeOf<A> type, Comparison comparison, Tree<A> left, Tree<A> right) {
  // The relation is part of the annotation and not of the label, so one label covers all
  // comparisons and a change of relation means building a new node.
  return Binary<A>{NodeLabel::Cmp, QTCC<TypeOf<A>>{std::move(type), comparison}, std::move(left),
                   std::move(right)};
}

template <typename A>
Tree<A> AddPtr(TypeOf<A> type, std::optional<AddPtrAnn> note, Tree<A> left, Tree<A> right) {
  // The note may be absent. It stands before the operands, so the left operand is at position 2 of
  // a match, while SubPtr, which has no note, has it at position 1; code that handles both has to
  // pick the index by operator.
  return Binary<A>{NodeLabel::AddPtr, QTAddPtrAnn<TypeOf<A>>{std::move(type), std::move(note)},
                   std::move(left), std::move(right)};
}

template <typename A>
Tree<A> CmpPreDec(TypeOf<A> type, Comparison comparison, PostIncIdentity site, Tree<A> left,
                  Tree<A> right) {
  // The node compares and also records a site, so its annotation joins the parts of Cmp with the
  // identity that the increments carry.
  return Binary<A>{NodeLabel::CmpPreDec,
                   AttrCmpPostInc<TypeOf<A>>{std::move(type), comparison, site}, std::move(left),
                   std::move(right)};
}

template <typename A>
Tree<A> Call(TypeOf<A> type, Hidden hidden, std::optional<common::StorageSize> size,
             Tree<A> function, std::vector<Tree<A>> arguments) {
  // The function is a tree of its own: a RefFun for a call by name, or some other tree, such as a
  // read of a pointer, for an indirect call. It is kept apart from the arguments, whose list may
  // be empty.
  return BinaryList<A>{NodeLabel::Call, QTHidden<TypeOf<A>>{std::move(type), hidden, size},
                       std::move(function), std::move(arguments)};
}

template <typename A>
Tree<A> CallIntrinsic(TypeOf<A> type, IntrinsicCode code, std::vector<Tree<A>> arguments) {
  // There is no function tree here; the code in the annotation says what is called, and the
  // children are the arguments alone.
  return UnaryList<A>{NodeLabel::CallIntrinsic, QTIntrinsic<TypeOf<A>>{std::move(type), code},
                      std::move(arguments)};
}

template <typename A>
Tree<A> InitList(TypeOf<A> type, std::optional<std::int64_t> index, std::vector<Tree<A>> elements) {
  return UnaryList<A>{NodeLabel::InitList, QTMI<TypeOf<A>>{std::move(type), index},
                      std::move(elements)};
}

template <typename A>
Tree<A> AllocVLA0(TypeOf<A> type, VariableOf<A> var, std::vector<Tree<A>> operands) {
  // AllocVLA0 and AllocVLA share the annotation AttrVLA but not the shape: this one has a list of
  // operands, the other exactly one. Their labels differ as well, so neither matcher finds the
  // other's nodes.
  return UnaryList<A>{NodeLabel::AllocVLA0,
                      AttrVLA<TypeOf<A>, VariableOf<A>>{std::move(type), std::move(var)},
                      std::move(operands)};
}

template <typename A> Tree<A> Cast(TypeOf<A> type, clang::CastKind kind, Tree<A> operand) {
  return Unary<A>{NodeLabel::Cast, QTKind<TypeOf<A>>{std::move(type), kind}, std::move(operand)};
}

template <typename A> Tree<A> Decay(TypeOf<A> type, Tree<A> operand) {
  // The result is an ordinary Cast node, as there is no label for a decay. matchCast therefore
  // finds it as well, and code that treats the two differently has to ask matchDecay first or look
  // at the kind.
  return Cast(std::move(type), clang::CastKind::ArrayToPointerDecay, std::move(operand));
}

template <typename A> Tree<A> AllocVLA(TypeOf<A> type, VariableOf<A> var, Tree<A> operand) {
  return Unary<A>{NodeLabel::AllocVLA,
                  AttrVLA<TypeOf<A>, VariableOf<A>>{std::move(type), std::move(var)},
                  std::move(operand)};
}

template <typename A>
Tree<A> FieldAccess(TypeOf<A> type, Tree<A> operand, std::int64_t field, bool extracted) {
  // The operand is the second argument though it is stored in the node and the field number in the
  // annotation; matchFieldAccess keeps this order, so the operand is at position 1 and the number
  // at 2.
  return Unary<A>{NodeLabel::FieldAccess, QTInt<TypeOf<A>>{std::move(type), field, extracted},
                  std::move(operand)};
}

template <typename A>
Tree<A> QMark(TypeOf<A> type, Tree<A> condition, Tree<A> ifTrue, Tree<A> ifFalse) {
  // The annotation is the plain QT of the binary group; the three operands make the difference,
  // with the condition first.
  return Ternary<A>{NodeLabel::QMark, QT<TypeOf<A>>{std::move(type)}, std::move(condition),
                    std::move(ifTrue), std::move(ifFalse)};
}

template <typename A>
Tree<A> InlineAssembly(TypeOf<A> type, bool flag, std::string text,
                       std::vector<AssemblyOperand<A>> outputs,
                       std::vector<AssemblyOperand<A>> inputs, std::vector<std::string> clobbers) {
  // The parts are split between the two: type and text go into the annotation, while the flag, the
  // operands and the clobbers go into the node. The matcher puts them back into the order of these
  // parameters.
  return Assembly<A>{NodeLabel::InlineAssembly,
                     AttrAssembly<TypeOf<A>>{std::move(type), std::move(text)},
                     flag,
                     std::move(outputs),
                     std::move(inputs),
                     std::move(clobbers)};
}

template <typename A> Tree<A> RefFun(TypeOf<A> type, FunctionOf<A> function) {
  return Leaf<A>{NodeLabel::RefFun,
                 AttrFunDecl<FunctionOf<A>, TypeOf<A>>{std::move(type), std::move(function)}};
}

template <typename A>
Tree<A> InitString(TypeOf<A> type, StringKind kind, std::vector<std::int64_t> elements) {
  return Leaf<A>{NodeLabel::InitString,
                 AttrInitString<TypeOf<A>>{std::move(type), kind, std::move(elements)}};
}

template <typename A> Tree<A> DropVLA0(TypeOf<A> type, std::vector<VariableOf<A>> vars) {
  // The variables are listed in the annotation of a leaf, whereas DropVLA has its operand as a
  // child tree; the two are separate labels.
  return Leaf<A>{NodeLabel::DropVLA0,
                 AttrVLAs<TypeOf<A>, VariableOf<A>>{std::move(type), std::move(vars)}};
}

template <typename A>
Tree<A> LoadAddressField(TypeOf<A> type, common::BitSize size, std::int64_t offset,
                         debugger::FullAddress address) {
  // This shares the label LoadAddress with the plain form and differs by its annotation.
  // matchLoadAddress gives nothing for such a node, so code that wants both forms has to ask both
  // matchers.
  return Leaf<A>{NodeLabel::LoadAddress,
                 AttrAddressField<TypeOf<A>>{std::move(type), size, offset, address}};
}

template <typename A>
Tree<A> LoadRegister(TypeOf<A> type, common::RegisterArgument<RegisterOf<A>> reg) {
  return Leaf<A>{NodeLabel::LoadRegister,
                 AttrRegister<RegisterOf<A>, TypeOf<A>>{std::move(type), std::move(reg)}};
}

template <typename A> Tree<A> LazyTree(Tree<A> tree) {
  // The wrapped tree sits in the annotation of a leaf and not among the children of the node. The
  // annotation takes all four parameters, as it has to name the type of a whole tree.
  return Leaf<A>{
      NodeLabel::LazyTree,
      AttrLazyTree<FunctionOf<A>, RegisterOf<A>, TypeOf<A>, VariableOf<A>>{std::move(tree)}};
}

} // namespace pattern

// --- Matchers -------------------------------------------------------------------

// A match refers into the tree, so a matcher refuses a temporary tree,
// whose parts would be gone before the match is read.
#define VORNALE_IL_NO_TEMPORARY(Name)                                                              \
  template <typename A> void match##Name(const Tree<A>&&) = delete;
// Group is looked up in pattern_detail by its qualified name. This matters for RefVar, where the
// public matchRefVar made here calls a function of the same name in pattern_detail; without the
// qualifier the name would refer to the wrong one.
#define VORNALE_IL_MATCH(Name, Group)                                                              \
  template <typename A> auto match##Name(const Tree<A>& tree) {                                    \
    return pattern_detail::Group<NodeLabel::Name, A>(tree);                                        \
  }                                                                                                \
  VORNALE_IL_NO_TEMPORARY(Name)
// The member is named by the macro argument and passed as a pointer to member, so a misspelt field
// stops the compilation once the matcher is used.
#define VORNALE_IL_MATCH_LEAF_WITH(Name, Alt, Field)                                               \
  template <typename A> auto match##Name(const Tree<A>& tree) {                                    \
    return pattern_detail::matchLeafWith<NodeLabel::Name, Alt, A, &Alt<TypeOf<A>>::Field>(tree);   \
  }                                                                                                \
  VORNALE_IL_NO_TEMPORARY(Name)

// Each operator has to name the group that matches its builder. Listed under matchAssign, Add
// would look for a QT_Asg annotation and find nothing in the nodes that pattern::Add makes.
VORNALE_IL_MATCH(Add, matchBinaryQT)
VORNALE_IL_MATCH(And, matchBinaryQT)
VORNALE_IL_MATCH(Comma, matchBinaryQT)
VORNALE_IL_MATCH(Div, matchBinaryQT)
VORNALE_IL_MATCH(Mod, matchBinaryQT)
VORNALE_IL_MATCH(Mul, matchBinaryQT)
VORNALE_IL_MATCH(Or, matchBinaryQT)
VORNALE_IL_MATCH(Shl, matchBinaryQT)
VORNALE_IL_MATCH(Shr, matchBinaryQT)
VORNALE_IL_MATCH(Store, matchBinaryQT)
VORNALE_IL_MATCH(Sub, matchBinaryQT)
VORNALE_IL_MATCH(Xor, matchBinaryQT)
VORNALE_IL_MATCH(SubPtr, matchBinaryQT)
VORNALE_IL_MATCH(DiffPtr, matchBinaryQT)
VORNALE_IL_MATCH(Initialize, matchBinaryQT)
VORNALE_IL_MATCH(ByRef, matchBinaryQT)
VORNALE_IL_MATCH(MoveLong, matchBinaryQT)
VORNALE_IL_MATCH(MovePart, matchBinaryQT)
VORNALE_IL_MATCH(JumpTo, matchBinaryQT)
VORNALE_IL_MATCH(ScaleVLA, matchBinaryQT)
VORNALE_IL_MATCH(LAnd, matchBinaryQT)
VORNALE_IL_MATCH(LOr, matchBinaryQT)

VORNALE_IL_MATCH(AddAsg, matchAssign)
VORNALE_IL_MATCH(AndAsg, matchAssign)
VORNALE_IL_MATCH(DivAsg, matchAssign)
VORNALE_IL_MATCH(MulAsg, matchAssign)
VORNALE_IL_MATCH(OrAsg, matchAssign)
VORNALE_IL_MATCH(ModAsg, matchAssign)
VORNALE_IL_MATCH(ShlAsg, matchAssign)
VORNALE_IL_MATCH(ShrAsg, matchAssign)
VORNALE_IL_MATCH(SubAsg, matchAssign)
VORNALE_IL_MATCH(XorAsg, matchAssign)
VORNALE_IL_MATCH(AddPtrAsg, matchAssign)
VORNALE_IL_MATCH(SubPtrAsg, matchAssign)

VORNALE_IL_MATCH(CastUpper, matchUnaryQT)
VORNALE_IL_MATCH(LDeref, matchUnaryQT)
VORNALE_IL_MATCH(Deref, matchUnaryQT)
VORNALE_IL_MATCH(Neg, matchUnaryQT)
VORNALE_IL_MATCH(Not, matchUnaryQT)
VORNALE_IL_MATCH(CompoundLiteralExpr, matchUnaryQT)
VORNALE_IL_MATCH(ByRefCond, matchUnaryQT)
VORNALE_IL_MATCH(ByRefValue, matchUnaryQT)
VORNALE_IL_MATCH(ValueTable, matchUnaryQT)
VORNALE_IL_MATCH(DropVLA, matchUnaryQT)
VORNALE_IL_MATCH(LNot, matchUnaryQT)
VORNALE_IL_MATCH(VAArg, matchUnaryQT)
VORNALE_IL_MATCH(DescendTop, matchUnaryQT)

VORNALE_IL_MATCH(PreInc, matchIncDec)
VORNALE_IL_MATCH(PreDec, matchIncDec)
VORNALE_IL_MATCH(PostInc, matchIncDec)
VORNALE_IL_MATCH(PostDec, matchIncDec)

VORNALE_IL_MATCH(SizeOf, matchMeasure)
VORNALE_IL_MATCH(AlignOf, matchMeasure)

VORNALE_IL_MATCH(ImplicitValueInitExpr, matchLeafQT)
VORNALE_IL_MATCH(DummyNode, matchLeafQT)
VORNALE_IL_MATCH(LoadCFA, matchLeafQT)

VORNALE_IL_MATCH(RefVar, matchRefVar)
VORNALE_IL_MATCH(RefParamAfter, matchRefVar)

VORNALE_IL_MATCH(StackCleanupSoft, matchStackCleanup)
VORNALE_IL_MATCH(StackCleanupAll, matchStackCleanup)

VORNALE_IL_MATCH_LEAF_WITH(LoadConst, AttrExpr, value)
VORNALE_IL_MATCH_LEAF_WITH(LoadFloat, AttrFloat, value)
VORNALE_IL_MATCH_LEAF_WITH(LoadDouble, AttrDouble, value)
VORNALE_IL_MATCH_LEAF_WITH(RefEnumConst, AttrEnumConst, constant)
VORNALE_IL_MATCH_LEAF_WITH(LoadAddress, AttrAddress, address)
VORNALE_IL_MATCH_LEAF_WITH(LoadRecord, AttrRecord, words)

#undef VORNALE_IL_MATCH
#undef VORNALE_IL_MATCH_LEAF_WITH

template <typename A> Match<TypeOf<A>, Comparison, Tree<A>, Tree<A>> matchCmp(const Tree<A>& tree) {
  const auto [node, attr] = pattern_detail::shapeOf<Binary, QTCC<TypeOf<A>>>(tree, NodeLabel::Cmp);
  if (!node)
    return std::nullopt;
  // The relation is at position 1, so the operands are at 2 and 3, one further than in the plain
  // binary group.
  return std::tie(attr->type, attr->comparison, node->left, node->right);
}

template <typename A>
Match<TypeOf<A>, std::optional<AddPtrAnn>, Tree<A>, Tree<A>> matchAddPtr(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Binary, QTAddPtrAnn<TypeOf<A>>>(tree, NodeLabel::AddPtr);
  if (!node)
    return std::nullopt;
  // The note is handed out as a reference to the optional: a match with an empty note is still a
  // pointer addition.
  return std::tie(attr->type, attr->note, node->left, node->right);
}

template <typename A>
Match<TypeOf<A>, Comparison, PostIncIdentity, Tree<A>, Tree<A>>
matchCmpPreDec(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Binary, AttrCmpPostInc<TypeOf<A>>>(tree, NodeLabel::CmpPreDec);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->comparison, attr->site, node->left, node->right);
}

template <typename A>
Match<TypeOf<A>, Hidden, std::optional<common::StorageSize>, Tree<A>, std::vector<Tree<A>>>
matchCall(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<BinaryList, QTHidden<TypeOf<A>>>(tree, NodeLabel::Call);
  if (!node)
    return std::nullopt;
  // The function is at position 3, which is where callFdecl reads it, and the arguments are at 4.
  return std::tie(attr->type, attr->hidden, attr->size, node->first, node->rest);
}

template <typename A>
Match<TypeOf<A>, IntrinsicCode, std::vector<Tree<A>>> matchCallIntrinsic(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<UnaryList, QTIntrinsic<TypeOf<A>>>(tree, NodeLabel::CallIntrinsic);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->code, node->children);
}

template <typename A>
Match<TypeOf<A>, std::optional<std::int64_t>, std::vector<Tree<A>>>
matchInitList(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<UnaryList, QTMI<TypeOf<A>>>(tree, NodeLabel::InitList);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->index, node->children);
}

template <typename A>
Match<TypeOf<A>, VariableOf<A>, std::vector<Tree<A>>> matchAllocVLA0(const Tree<A>& tree) {
  // The shape UnaryList goes with this label; with Unary, as in matchAllocVLA, the first test in
  // shapeOf would reject each node that the builder makes.
  const auto [node, attr] = pattern_detail::shapeOf<UnaryList, AttrVLA<TypeOf<A>, VariableOf<A>>>(
      tree, NodeLabel::AllocVLA0);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->var, node->children);
}

template <typename A> Match<TypeOf<A>, clang::CastKind, Tree<A>> matchCast(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Unary, QTKind<TypeOf<A>>>(tree, NodeLabel::Cast);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->kind, node->child);
}

template <typename A> Match<TypeOf<A>, Tree<A>> matchDecay(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Unary, QTKind<TypeOf<A>>>(tree, NodeLabel::Cast);
  // The null test has to come first, since attr is null whenever node is. A Cast of another kind,
  // such as BitCast, gets past it and is turned away by the kind.
  if (!node || attr->kind != clang::CastKind::ArrayToPointerDecay)
    return std::nullopt;
  // The kind is left out of the match, as it is known, so the operand is at position 1 here and at
  // 2 in matchCast. This gives decays and reads the same layout, which indexedBase uses to take
  // either.
  return std::tie(attr->type, node->child);
}

template <typename A> Match<TypeOf<A>, VariableOf<A>, Tree<A>> matchAllocVLA(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Unary, AttrVLA<TypeOf<A>, VariableOf<A>>>(tree, NodeLabel::AllocVLA);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->var, node->child);
}

template <typename A>
Match<TypeOf<A>, Tree<A>, std::int64_t, bool> matchFieldAccess(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Unary, QTInt<TypeOf<A>>>(tree, NodeLabel::FieldAccess);
  if (!node)
    return std::nullopt;
  // The parts come from the annotation and the node in turn, to follow the parameters of the
  // builder and not the places where they are stored.
  return std::tie(attr->type, node->child, attr->field, attr->extracted);
}

template <typename A> Match<TypeOf<A>, Tree<A>, Tree<A>, Tree<A>> matchQMark(const Tree<A>& tree) {
  const auto [node, attr] = pattern_detail::shapeOf<Ternary, QT<TypeOf<A>>>(tree, NodeLabel::QMark);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, node->first, node->second, node->third);
}

template <typename A>
Match<TypeOf<A>, bool, std::string, std::vector<AssemblyOperand<A>>,
      std::vector<AssemblyOperand<A>>, std::vector<std::string>>
matchInlineAssembly(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Assembly, AttrAssembly<TypeOf<A>>>(tree, NodeLabel::InlineAssembly);
  if (!node)
    return std::nullopt;
  // As in the builder, the flag comes from the node and stands between the type and the text,
  // which both come from the annotation.
  return std::tie(attr->type, node->flag, attr->text, node->outputs, node->inputs, node->clobbers);
}

template <typename A> Match<TypeOf<A>, FunctionOf<A>> matchRefFun(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Leaf, AttrFunDecl<FunctionOf<A>, TypeOf<A>>>(tree, NodeLabel::RefFun);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->function);
}

template <typename A>
Match<TypeOf<A>, StringKind, std::vector<std::int64_t>> matchInitString(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Leaf, AttrInitString<TypeOf<A>>>(tree, NodeLabel::InitString);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->kind, attr->elements);
}

template <typename A>
Match<TypeOf<A>, std::vector<VariableOf<A>>> matchDropVLA0(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Leaf, AttrVLAs<TypeOf<A>, VariableOf<A>>>(tree, NodeLabel::DropVLA0);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->vars);
}

template <typename A>
Match<TypeOf<A>, common::BitSize, std::int64_t, debugger::FullAddress>
matchLoadAddressField(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Leaf, AttrAddressField<TypeOf<A>>>(tree, NodeLabel::LoadAddress);
  // A LoadAddress without a field ends here: its label is right, but its annotation is
  // AttrAddress.
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->size, attr->offset, attr->address);
}

template <typename A>
Match<TypeOf<A>, common::RegisterArgument<RegisterOf<A>>> matchLoadRegister(const Tree<A>& tree) {
  const auto [node, attr] = pattern_detail::shapeOf<Leaf, AttrRegister<RegisterOf<A>, TypeOf<A>>>(
      tree, NodeLabel::LoadRegister);
  if (!node)
    return std::nullopt;
  return std::tie(attr->type, attr->reg);
}

template <typename A> Match<Tree<A>> matchLazyTree(const Tree<A>& tree) {
  const auto [node, attr] =
      pattern_detail::shapeOf<Leaf,
                              AttrLazyTree<FunctionOf<A>, RegisterOf<A>, TypeOf<A>, VariableOf<A>>>(
          tree, NodeLabel::LazyTree);
  if (!node)
    return std::nullopt;
  // The reference leads to the tree inside the annotation, so it lives no longer than the wrapping
  // node does.
  return std::tie(attr->tree);
}

// The matchers written out by hand get their deleted overload for temporaries here, one line each;
// those made by macro got it there. A new matcher written by hand needs its own line, or a call on
// a temporary would compile and leave dangling references.
VORNALE_IL_NO_TEMPORARY(Cmp)
VORNALE_IL_NO_TEMPORARY(AddPtr)
VORNALE_IL_NO_TEMPORARY(CmpPreDec)
VORNALE_IL_NO_TEMPORARY(Call)
VORNALE_IL_NO_TEMPORARY(CallIntrinsic)
VORNALE_IL_NO_TEMPORARY(InitList)
VORNALE_IL_NO_TEMPORARY(AllocVLA0)
VORNALE_IL_NO_TEMPORARY(Cast)
VORNALE_IL_NO_TEMPORARY(Decay)
VORNALE_IL_NO_TEMPORARY(AllocVLA)
VORNALE_IL_NO_TEMPORARY(FieldAccess)
VORNALE_IL_NO_TEMPORARY(QMark)
VORNALE_IL_NO_TEMPORARY(InlineAssembly)
VORNALE_IL_NO_TEMPORARY(RefFun)
VORNALE_IL_NO_TEMPORARY(InitString)
VORNALE_IL_NO_TEMPORARY(DropVLA0)
VORNALE_IL_NO_TEMPORARY(LoadAddressField)
VORNALE_IL_NO_TEMPORARY(LoadRegister)
VORNALE_IL_NO_TEMPORARY(LazyTree)

#undef VORNALE_IL_NO_TEMPORARY

// --- Look-through operations ------------------------------------------------------

namespace pattern_detail {

template <typename A> Tree<A> skipCastOf(const Tree<A>& tree, clang::CastKind kind) {
  // Exactly one cast is taken off, and only of the asked kind: for a bit cast over a bit cast over
  // x the result is the inner bit cast. The operand is returned as a tree of its own, so it does
  // not depend on the match.
  if (const auto cast = matchCast(tree); cast && std::get<1>(*cast) == kind)
    return std::get<2>(*cast);
  return tree;
}

} // namespace pattern_detail

// The operand of an address-space conversion of a variable reference; any
// other tree as it is.
template <typename A> Tree<A> skipASRefVar(const Tree<A>& tree) {
  return pattern_detail::skipCastOf(tree, clang::CastKind::AddressSpaceConversionRefVar);
}

// The operand of a bit cast; any other tree as it is. One cast at most.
template <typename A> Tree<A> skipBitCast(const Tree<A>& tree) {
  return pattern_detail::skipCastOf(tree, clang::CastKind::BitCast);
}

// The operand of an array-to-pointer decay; any other tree as it is.
template <typename A> Tree<A> skipDecay(const Tree<A>& tree) {
  // This goes by the same cast kind as matchDecay but drops the pointer type, so the result has
  // the type of the operand and not that of the decay.
  return pattern_detail::skipCastOf(tree, clang::CastKind::ArrayToPointerDecay);
}

// The first tree below the casts of every kind that wrap it.
template <typename A> Tree<A> skipAnyCast(const Tree<A>& tree) {
  // The walk moves a pointer and copies a tree just once, on return. The pointer outlives each
  // match because it points into the tree and not into the optional.
  const Tree<A>* current = &tree;
  // Decays are stepped over too, being Cast nodes, while a CastUpper ends the walk, as it has a
  // label of its own.
  while (const auto cast = matchCast(*current))
    current = &std::get<2>(*cast);
  return *current;
}

// The one element of a braced list whose type, by `equal`, is the list's
// own; any other tree as it is. One level of braces at most. The element's
// type is read with typeOf, so an element without one (a stack clean-up)
// is an internal error.
template <typename A, typename Equal>
Tree<A> skipRedundantBraces(Equal&& equal, const Tree<A>& tree) {
  const auto list = matchInitList(tree);
  if (!list)
    return tree;
  const auto& [type, index, elements] = *list;
  // The size is tested first, so front() is not reached for an empty list. For a list of type T
  // around one x of type T the result is x; with two elements, or an element of another type, the
  // list stays as it is.
  if (elements.size() != 1 || !equal(type, typeOf(attrOf(elements.front()))))
    return tree;
  return elements.front();
}

} // namespace vornale::translator::compiler::il
