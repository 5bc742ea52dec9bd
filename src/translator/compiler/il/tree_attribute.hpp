#pragma once
// The annotations of the intermediate trees: the node's type and, by the
// kind of node, its payload (a constant, a variable, an address, a
// comparison, a cast kind ...). Generic over what a reference to a function
// carries (F), the target's register type (R), the node's type (T) and what
// a reference to a variable carries (V): the compiler and the debugger each
// choose their own. Each alternative takes only the parameters it holds, so
// that an alternative without variables is the same type whatever V is.
// Also the operations that read and replace an annotation's type, and the
// call's hidden result object and the narrowing note of a pointer addition.

#include "common/address.hpp"
#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/register_argument.hpp"
#include "object/expr/expr.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/il/comparison.hpp"
#include "translator/compiler/il/intrinsic_code.hpp"
#include "translator/compiler/il/tree_equality.hpp"
#include "translator/compiler/il/tree_node.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

// --- The hidden result object of a call ------------------------------------

enum class HiddenVariant : std::uint8_t { ParamHidden, TempHidden };

struct NoHidden {
  friend bool operator==(const NoHidden&, const NoHidden&) = default;
};
// The call has a hidden result object: a hidden parameter or a temporary.
struct HasHidden {
  HiddenVariant variant;
  friend bool operator==(const HasHidden&, const HasHidden&) = default;
};
using Hidden = std::variant<NoHidden, HasHidden>;

// --- The narrowing note of a pointer addition ---------------------------------

// The array type to which the result of a pointer addition is narrowed.
struct ArrayNarrow {
  QualType narrowedTo;
  friend bool operator==(const ArrayNarrow&, const ArrayNarrow&) = default;
};
using AddPtrAnn = ArrayNarrow;

// "narrowed to " and the C text of the array type, at any precedence.
void showsPrec(std::string& out, int prec, const ArrayNarrow& note);

// --- The annotations, in declaration order -------------------------------------

template <typename T> struct QT {
  T type;
  friend bool operator==(const QT&, const QT&) = default;
};
// The node's type and the type that sizeof or alignof measures.
template <typename T> struct QT2 {
  T type;
  T measured;
  friend bool operator==(const QT2&, const QT2&) = default;
};
template <typename T> struct QTCC {
  T type;
  Comparison comparison;
  friend bool operator==(const QTCC&, const QTCC&) = default;
};
template <typename T> struct QTHidden {
  T type;
  Hidden hidden;
  std::optional<common::StorageSize> size;
  friend bool operator==(const QTHidden&, const QTHidden&) = default;
};
// The field's index and whether the field is extracted.
template <typename T> struct QTInt {
  T type;
  std::int64_t field;
  bool extracted;
  friend bool operator==(const QTInt&, const QTInt&) = default;
};
template <typename T> struct QTIntrinsic {
  T type;
  IntrinsicCode code;
  friend bool operator==(const QTIntrinsic&, const QTIntrinsic&) = default;
};
template <typename T> struct QTKind {
  T type;
  clang::CastKind kind;
  friend bool operator==(const QTKind&, const QTKind&) = default;
};
template <typename T> struct QTMI {
  T type;
  std::optional<std::int64_t> index;
  friend bool operator==(const QTMI&, const QTMI&) = default;
};
// The node's type, the left-hand side's type and the type in which the
// operation is calculated.
template <typename T> struct QT_Asg {
  T type;
  T lhsType;
  T calcType;
  friend bool operator==(const QT_Asg&, const QT_Asg&) = default;
};
template <typename T> struct QTAddPtrAnn {
  T type;
  std::optional<AddPtrAnn> note;
  friend bool operator==(const QTAddPtrAnn&, const QTAddPtrAnn&) = default;
};
template <typename T, typename V> struct AttrVar {
  T type;
  RefIdent ref;
  V var;
  std::vector<Attribute> attributes;
  friend bool operator==(const AttrVar&, const AttrVar&) = default;
};
template <typename T> struct AttrExpr {
  T type;
  expr::Expr value;
  friend bool operator==(const AttrExpr&, const AttrExpr&) = default;
};
template <typename T> struct AttrInitString {
  T type;
  StringKind kind;
  std::vector<std::int64_t> elements;
  friend bool operator==(const AttrInitString&, const AttrInitString&) = default;
};
template <typename T> struct AttrAssembly {
  T type;
  std::string text;
  friend bool operator==(const AttrAssembly&, const AttrAssembly&) = default;
};
template <typename T> struct AttrRecord {
  T type;
  std::vector<std::uint64_t> words;
  friend bool operator==(const AttrRecord&, const AttrRecord&) = default;
};
template <typename T> struct AttrFloat {
  T type;
  float value;
  friend bool operator==(const AttrFloat&, const AttrFloat&) = default;
};
template <typename T> struct AttrDouble {
  T type;
  double value;
  friend bool operator==(const AttrDouble&, const AttrDouble&) = default;
};
// The variable-length array.
template <typename T, typename V> struct AttrVLA {
  T type;
  V var;
  friend bool operator==(const AttrVLA&, const AttrVLA&) = default;
};
template <typename T, typename V> struct AttrVLAs {
  T type;
  std::vector<V> vars;
  friend bool operator==(const AttrVLAs&, const AttrVLAs&) = default;
};
template <typename F, typename T> struct AttrFunDecl {
  T type;
  F function;
  friend bool operator==(const AttrFunDecl&, const AttrFunDecl&) = default;
};
template <typename T> struct AttrEnumConst {
  T type;
  EnumConst constant;
  friend bool operator==(const AttrEnumConst&, const AttrEnumConst&) = default;
};
template <typename T> struct AttrAddress {
  T type;
  debugger::FullAddress address;
  friend bool operator==(const AttrAddress&, const AttrAddress&) = default;
};
// A field at an address: its size in bits, its offset and the address.
template <typename T> struct AttrAddressField {
  T type;
  common::BitSize size;
  std::int64_t offset;
  debugger::FullAddress address;
  friend bool operator==(const AttrAddressField&, const AttrAddressField&) = default;
};
template <typename R, typename T> struct AttrRegister {
  T type;
  common::RegisterArgument<R> reg;
  friend bool operator==(const AttrRegister&, const AttrRegister&) = default;
};
template <typename F, typename R, typename T, typename V> struct AttrLazyTree;
template <typename T> struct AttrPostInc {
  T type;
  PostIncIdentity site;
  friend bool operator==(const AttrPostInc&, const AttrPostInc&) = default;
};
template <typename T> struct AttrCmpPostInc {
  T type;
  Comparison comparison;
  PostIncIdentity site;
  friend bool operator==(const AttrCmpPostInc&, const AttrCmpPostInc&) = default;
};
// A stack clean-up: two sizes and the registers that hold the result. It
// has no type.
template <typename R> struct AttrStackClean {
  common::StorageSize firstSize;
  common::StorageSize secondSize;
  std::set<R> registers;
  friend bool operator==(const AttrStackClean&, const AttrStackClean&) = default;
};

template <typename F, typename R, typename T, typename V>
using TreeAttribute =
    std::variant<QT<T>, QT2<T>, QTCC<T>, QTHidden<T>, QTInt<T>, QTIntrinsic<T>, QTKind<T>, QTMI<T>,
                 QT_Asg<T>, QTAddPtrAnn<T>, AttrVar<T, V>, AttrExpr<T>, AttrInitString<T>,
                 AttrAssembly<T>, AttrRecord<T>, AttrFloat<T>, AttrDouble<T>, AttrVLA<T, V>,
                 AttrVLAs<T, V>, AttrFunDecl<F, T>, AttrEnumConst<T>, AttrAddress<T>,
                 AttrAddressField<T>, AttrRegister<R, T>, AttrLazyTree<F, R, T, V>, AttrPostInc<T>,
                 AttrCmpPostInc<T>, AttrStackClean<R>>;

// A whole tree held in an annotation: part of the annotation, not a child
// of the node. It has no type of its own: its type is its root's.
template <typename F, typename R, typename T, typename V> struct AttrLazyTree {
  Tree<TreeAttribute<F, R, T, V>> tree;
  friend bool operator==(const AttrLazyTree&, const AttrLazyTree&) = default;
};

// --- Reading and replacing types ------------------------------------------------

// The annotation's type: its first field; through held trees, the type of
// the innermost root. A stack clean-up has none: an internal error.
template <typename F, typename R, typename T, typename V>
T typeOf(const TreeAttribute<F, R, T, V>& attribute) {
  return std::visit(
      [](const auto& a) -> T {
        using Alternative = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<Alternative, AttrStackClean<R>>)
          common::internalError("no type of stack clean");
        else if constexpr (std::is_same_v<Alternative, AttrLazyTree<F, R, T, V>>)
          return typeOf(attrOf(a.tree));
        else
          return a.type;
      },
      attribute);
}

// The annotation with its type replaced and every other field kept; a held
// tree gets the type at its innermost root. A function reference keeps its
// type and a stack clean-up has none: internal errors.
template <typename F, typename R, typename T, typename V>
TreeAttribute<F, R, T, V> setTypeOf(const TreeAttribute<F, R, T, V>& attribute, T type) {
  using Attr = TreeAttribute<F, R, T, V>;
  return std::visit(
      [&](const auto& a) -> Attr {
        using Alternative = std::remove_cvref_t<decltype(a)>;
        if constexpr (std::is_same_v<Alternative, AttrStackClean<R>>)
          common::internalError("set attribute on stack clean");
        else if constexpr (std::is_same_v<Alternative, AttrFunDecl<F, T>>)
          common::internalError("set attribute on a function");
        else if constexpr (std::is_same_v<Alternative, AttrLazyTree<F, R, T, V>>)
          return Alternative{setAttrOf(a.tree, setTypeOf(attrOf(a.tree), std::move(type)))};
        else {
          Alternative retyped = a;
          retyped.type = std::move(type);
          return retyped;
        }
      },
      attribute);
}

// The type of the node's annotation.
template <typename F, typename R, typename T, typename V>
T nodeType(const Tree<TreeAttribute<F, R, T, V>>& tree) {
  return typeOf(attrOf(tree));
}

// The node with its annotation's type replaced.
template <typename F, typename R, typename T, typename V>
Tree<TreeAttribute<F, R, T, V>> setNodeType(const Tree<TreeAttribute<F, R, T, V>>& tree, T type) {
  return setAttrOf(tree, setTypeOf(attrOf(tree), std::move(type)));
}

// A variable reference with its reference identity cleared; any other
// annotation as it is.
template <typename F, typename R, typename T, typename V>
TreeAttribute<F, R, T, V> resetRefIdent(const TreeAttribute<F, R, T, V>& attribute) {
  if (const auto* var = std::get_if<AttrVar<T, V>>(&attribute)) {
    AttrVar<T, V> reset = *var;
    reset.ref = noRefIdent;
    return reset;
  }
  return attribute;
}

} // namespace vornale::translator::compiler::il

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::il::HiddenVariant> {
  static constexpr std::string_view typeName = "HiddenVariant";
  static constexpr std::array<std::string_view, 2> names = {"ParamHidden", "TempHidden"};
};
