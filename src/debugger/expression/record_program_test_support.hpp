#pragma once
// A C program for the type checker's tests of member access, written by the
// DWARF writer and read back by the debugger's loader. Its global variables:
//   struct S { int a; char b; } s;  struct S *p;  const struct S *cp;
//   struct S **pp;  struct S arr[];  int i;
//   union U { int a; char b; } u;  typedef struct S ST; ST st;
//   struct T { int x; union { int y; struct { int z; }; }; int : 3; } t;
//   struct D { int q; union { int q; }; union { int w; }; union { int w; }; } d;
//   struct E { union { int v; struct { int v; }; }; } e;
// and, as only a damaged file can hold it, struct Loop, whose two unnamed
// members are of the type struct Loop itself, with struct Loop loop.

#include "debugger/expression/typed_tree.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <memory>
#include <string>

namespace vornale::debugger::expression::test {

std::shared_ptr<const kernel::ProgramDebugInfo> programWithRecords();

// The tree of the program's global variable of that name, as the type
// checker builds it: Deref of the variable's type over a reference to the
// variable through a pointer to that type. Nothing when the program has no
// such variable.
std::optional<ExpressionTree> globalVariableTree(const kernel::ProgramDebugInfo& info,
                                                 const std::string& name);

} // namespace vornale::debugger::expression::test
