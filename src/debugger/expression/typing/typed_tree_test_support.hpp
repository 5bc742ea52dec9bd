#pragma once
// For the tests of the type checker's builders: operand trees as the type
// checker builds them (variables as Deref over a RefVar leaf, constants,
// register reads, address literals) and the environment of a run on the
// near/far test target with index types.

#include "common/expression/operator.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::expression::test {

using TreeAttr = translator::compiler::il::TreeAttribute<int, translator::target::nut::Reg, DQT,
                                                         translator::compiler::il::VarIdent>;
using TypedTree = translator::compiler::il::Tree<TreeAttr>;

TypedTree constant(const DQT& type, std::int64_t value);

// The address of the variable numbered n, a pointer to its type.
TypedTree variableAddress(const DQT& type, std::int64_t n);

// The variable numbered n as an lvalue.
TypedTree variable(const DQT& type, std::int64_t n);

TypedTree registerRead(const DQT& type);

TypedTree addressLiteral(const DQT& type, std::uint64_t at);

// A rule of the type checker for a binary operator, over the test trees.
using BinaryRule = std::function<std::expected<TypedTree, std::string>(
    common::expression::Op, const TypedTree&, const TypedTree&)>;

// A case the rule types, and one it refuses with the message.
struct TypedCase {
  std::string name;
  common::expression::Op op;
  TypedTree left;
  TypedTree right;
  TypedTree expected;
};
struct RefusedCase {
  std::string name;
  common::expression::Op op;
  TypedTree left;
  TypedTree right;
  std::string message;
};

void expectTyped(const BinaryRule& rule, const std::vector<TypedCase>& cases);

void expectRefused(const BinaryRule& rule, const std::vector<RefusedCase>& cases);

// A run on nearFarIndexedTypeConfig with the basic sizes given: Near, the
// default memory, has 2-byte pointers indexed by a 16-bit short, Far 4-byte
// pointers indexed by a 32-bit long. Null debug information when none is
// given; the scope is the global one.
TreeBuilderEnv indexedRun(const translator::compiler::TypeConfiguration& sizes,
                          std::shared_ptr<const kernel::ProgramDebugInfo> info = nullptr);

// The run of the builder tests: a 2-byte int and a 4-byte long.
const TreeBuilderEnv& int16Run();

// Types of that run, made by the debugger.
inline const DQT intT = signedOf(16, translator::clang::IntegerKind::IntegerInt);
inline const DQT longT = signedOf(32, translator::clang::IntegerKind::IntegerLong);
inline const DQT charT = unsignedOf(8, translator::clang::IntegerKind::IntegerChar_U);
inline const DQT doubleT = floatOf(64, translator::clang::FloatKind::FloatingPointDouble);
inline const DQT voidT = made(translator::compiler::Void{});
inline const DQT boolT = made(translator::compiler::Bool{});
inline const DQT enumT = made(translator::compiler::Enum<TypeAnnotation>{
    translator::compiler::Tag{translator::compiler::TagIdent{3}, "colour"}, {}, std::nullopt});
inline const DQT structS = made(translator::compiler::Struct{
    translator::compiler::Tag{translator::compiler::TagIdent{1}, "S"}});
inline const DQT intPointer = pointerTo(intT);
// The index types of the Near and Far memories.
inline const DQT nearIndex = signedOf(16, translator::clang::IntegerKind::IntegerShort);
inline const DQT farIndex = signedOf(32, translator::clang::IntegerKind::IntegerLong);

} // namespace vornale::debugger::expression::test
