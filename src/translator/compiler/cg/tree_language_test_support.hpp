#pragma once
// What the tests of the code generator's trees share: attributes over the
// test PairTarget (its classes as register-class keys, its registers as
// registers and target registers) with single-assignment variables, and
// builders of types, declarations, frame references and leaves.

#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/cg/tree_language.hpp"
#include "translator/compiler/function_test_support.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::tree_language_test {

using test_targets::PairClass;
using test_targets::PairReg;
using Var = il::VarIdentSSA;
using Attr = Attribute<PairClass, PairReg, PairReg, Var>;
using Data = Payload<PairClass, PairReg, PairReg, Var>;
using Node = TreeNode<Data>;
using Frames = StackFrames<PairReg>;

inline const QualType ushortType = type_test::plain(
    Unsigned{common::BitSize{16}, clang::IntegerKind::IntegerUShort, std::nullopt});
inline const QualType voidType = type_test::plain(Void{});

inline QualType functionType(QualType result) {
  return type_test::plain(FunType<NoAnnotation>{std::move(result), {}, {}, {}, {}});
}

inline FunctionDecl declaration(std::string name,
                                std::vector<compiler::Attribute> attributes = {}) {
  return test_functions::definedDeclaration(std::move(name),
                                            type_test::pointerTo(functionType(type_test::intType)),
                                            std::move(attributes));
}

inline Var var(std::int64_t key) { return Var{key}; }

// A frame reference whose offset function gives the two identifiers.
inline AttrFrameOffset<PairReg, Var> frameReference(FrameElement<Var> element, std::string first,
                                                    std::string second) {
  return {type_test::intType, std::move(element), [first, second](const Frames&) {
            return std::pair<expr::Expr, expr::Expr>{expr::Identifier{common::Symbol(first)},
                                                     expr::Identifier{common::Symbol(second)}};
          }};
}

inline Node leaf(Data payload) { return Nullary<Data>{std::move(payload)}; }

} // namespace vornale::translator::compiler::cg::tree_language_test
