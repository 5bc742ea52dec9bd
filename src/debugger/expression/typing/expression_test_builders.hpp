#pragma once
// Builders of parsed expressions over the Nut registers and of the
// debugger's own C types for the tests, and the texts the tests write
// registers and address literals with.

#include "common/symbol.hpp"
#include "debugger/expression/data.hpp"
#include "object/nut/instruction.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression::test {

using common::expression::Op;
using translator::target::nut::Reg;
using Expr = ParsedExpression<Reg>;
using Ptr = ExpressionPtr<Reg>;

template <typename N> Ptr mk(N node) { return makeExpression<Reg>(std::move(node)); }

inline Ptr sym(std::string_view name) { return mk(TermSymbol{common::intern(name)}); }
inline Ptr num(std::int64_t v) { return mk(TermLitInt{IntegerSuffix{}, v}); }
inline Ptr bin(Op op, Ptr l, Ptr r) { return mk(TermBinary<Reg>{op, std::move(l), std::move(r)}); }
inline Ptr un(Op op, Ptr x) { return mk(TermUnary<Reg>{op, std::move(x)}); }
inline Ptr tern(Ptr c, Ptr t, Ptr e) {
  return mk(TermTernary<Reg>{Op::CondMark, std::move(c), std::move(t), std::move(e)});
}
inline Ptr cast(std::vector<SpecifierQualifier> specs, std::vector<AbstractDeclarator> decls,
                Ptr x) {
  return mk(TermCast<Reg>{std::move(specs), std::move(decls), std::move(x)});
}
inline SpecifierQualifier word(std::string w) { return BasicSpecifier{std::move(w)}; }

// The unqualified type of the type part, made by the debugger itself.
inline DQT internalType(translator::compiler::XType<TypeAnnotation> part) {
  return DQT({{}, std::move(part), InternalQT{}});
}
// `int` of 32 bits, made by the debugger itself.
inline DQT intType() {
  return internalType(translator::compiler::Signed{
      common::BitSize{32}, translator::clang::IntegerKind::IntegerInt, std::nullopt});
}

inline const std::function<std::string(const Reg&)> registerText = [](const Reg& r) {
  return std::string(translator::target::nut::regText(r));
};
inline const std::function<std::string(const FullAddress&)> addressText = [](const FullAddress& a) {
  return "@" + std::to_string(a._address._unAddress);
};

inline std::string text(const Expr& e) { return showExpr<Reg>(registerText, addressText, e); }
inline std::string text(const Ptr& e) { return text(*e); }

// Runs `work` on a thread with a stack of 256 KiB, far less than one call
// per level of a tree as deep as the parser allows would take.
inline void runOnSmallStack(const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 256 * 1024);
  pthread_t thread;
  const auto entry = [](void* w) -> void* {
    (*static_cast<const std::function<void()>*>(w))();
    return nullptr;
  };
  pthread_create(&thread, &attributes, entry, const_cast<std::function<void()>*>(&work));
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

} // namespace vornale::debugger::expression::test
