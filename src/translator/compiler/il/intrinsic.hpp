#pragma once
// The compiler's intrinsics as a target offers them: the record that pairs
// a code with its name, result type and argument check, the argument checks
// and the type predicates from which a target's records are made.

#include "common/base_types.hpp"
#include "translator/compiler/il/intrinsic_code.hpp"
#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {
// The back end's function declaration, defined with its function model.
struct FunctionDecl;
} // namespace vornale::translator::compiler

namespace vornale::translator::compiler::il {

// An argument tree of an intrinsic call, over the register type R and the
// function reference F.
template <typename R, typename F = FunctionDecl>
using IntrinsicArgument = Tree<TreeAttribute<F, R, QualType, VarIdent>>;

// The check of a call's arguments: absent accepts them, a text is the
// complaint.
template <typename R, typename F = FunctionDecl>
using IntrinsicValidate =
    std::function<std::optional<std::string>(const std::vector<IntrinsicArgument<R, F>>&)>;

// Records are identified by their names alone.
template <typename R, typename F = FunctionDecl> struct Intrinsic {
  IntrinsicCode _intrCode;
  std::string _intrName;
  QualType _intrReturn;
  IntrinsicValidate<R, F> _intrValidate;

  friend bool operator==(const Intrinsic& a, const Intrinsic& b) {
    return a._intrName == b._intrName;
  }
};

template <typename R, typename F>
Intrinsic<R, F> setIntrCode(Intrinsic<R, F> intrinsic, IntrinsicCode code) {
  intrinsic._intrCode = code;
  return intrinsic;
}
template <typename R, typename F>
Intrinsic<R, F> setIntrName(Intrinsic<R, F> intrinsic, std::string name) {
  intrinsic._intrName = std::move(name);
  return intrinsic;
}
template <typename R, typename F>
Intrinsic<R, F> setIntrReturn(Intrinsic<R, F> intrinsic, QualType type) {
  intrinsic._intrReturn = std::move(type);
  return intrinsic;
}
template <typename R, typename F>
Intrinsic<R, F> setIntrValidate(Intrinsic<R, F> intrinsic, IntrinsicValidate<R, F> validate) {
  intrinsic._intrValidate = std::move(validate);
  return intrinsic;
}

// "N expects empty argument list" for an intrinsic named N given any
// argument; absent for none.
template <typename R, typename F>
std::optional<std::string> emptyArgList(const Intrinsic<R, F>& intrinsic,
                                        const std::vector<IntrinsicArgument<R, F>>& arguments) {
  if (arguments.empty())
    return std::nullopt;
  return intrinsic._intrName + " expects empty argument list";
}

// The check that accepts only an empty argument list, for the record's
// _intrValidate.
template <typename R, typename F>
IntrinsicValidate<R, F> emptyArgList(const Intrinsic<R, F>& intrinsic) {
  return [intrinsic](const std::vector<IntrinsicArgument<R, F>>& arguments) {
    return emptyArgList(intrinsic, arguments);
  };
}

// The check that accepts everything; it looks at none of its arguments.
template <typename A, typename B, typename C>
std::optional<std::string> inspectArgList(const A&, const B&, const C&) {
  return std::nullopt;
}

// The unqualified unsigned type of `size` bits (8, 16, 32, 64 or 128) with
// that size's unsigned kind and no own name; any other size has no kind and
// is an internal error.
QualType interruptStateType(common::BitSize size);

// Whether the type, without its typedef layers, is the unqualified unsigned
// type of `size` bits of the kind that interruptStateType gives. The size
// must have a kind when the type is unsigned.
bool acceptInterruptStateType(common::BitSize size, const QualType& type);

// An unqualified pointer to unqualified void, typedef layers looked through
// at both levels.
bool acceptVoidPointer(const QualType& type);

// An unqualified pointer to a function without parameters whose result is
// unqualified void, typedef layers looked through at every level.
bool acceptVoidFunctionPointer(const QualType& type);

// Any unsigned type of 16 bits, qualified or not.
bool acceptUnsignedShort(const QualType& type);

// Bool, qualified or not.
bool acceptBool(const QualType& type);

} // namespace vornale::translator::compiler::il
