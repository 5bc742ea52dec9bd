#pragma once
// A C program for the type checker's tests, written by the DWARF writer and
// read back by the debugger's loader. Its global variables:
//   struct S { int a; char b; } s;  struct S *p;  const struct S *cp;
//   struct S **pp;  struct S arr[];  int i;
//   union U { int a; char b; } u;  typedef struct S ST; ST st;
//   typedef ST *STP; STP stp;  struct B { int bf : 3; } bits;
//   struct T { int x; union { int y; struct { int z; }; }; int : 3; } t;
//   struct D { int q; union { int q; }; union { int w; }; union { int w; }; } d;
//   struct E { union { int v; struct { int v; }; }; } e;
// and, as only a damaged file can hold it, struct Loop, whose two unnamed
// members are of the type struct Loop itself, with struct Loop loop.
// Further globals: int g; unsigned char uc; long long ll;
//   enum colour { red = 2, top = the most negative 64-bit value, none
//   (without a constant) } shade;
//   and `untyped`, a variable without a type, at data address 0x20.
// Located variables: g at DW_OP_addrx; the locals x at DW_OP_fbreg and r
// in DW_OP_reg5; l with the unit's location list 0, a fixed address and
// then a frame offset; fixedlist with list 1, a fixed address only; lost
// with list 9, which the unit lacks.
// A typedef both of long long beside a variable both of int, and enum hue
// { teal } whose constant teal the variable tinted refers to as well.
// Functions: int fa(void) at code address 0x100; int fd(void), which the
// symbol table does not know; fv, without a result type, at 0x140.
// Absolute symbols: absval = 42, red = 99.

#include "common/graph.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <memory>
#include <string>

namespace vornale::debugger::expression::test {

std::shared_ptr<const kernel::ProgramDebugInfo> typedProgram();

// A C program for the operator tests, all its variables global:
//   int g, n, i, j, k;  int *p, *q;  void *vp;  int (*fp)(void);
//   int arr[4];  struct S { int a; } s1, s2;  struct T { int a; } t;
//   const int *cp;  double d;  char c;  typedef int *intp; intp ip;
//   float f;  _Bool b;
// and, as only a damaged file can hold them, `nil` of type void and `none`
// of the typedef "nothing" of void; and unlisted, located by a location
// list of its unit, which has no list base.
std::shared_ptr<const kernel::ProgramDebugInfo> operatorProgram();

// The node of the program's entry of that name, whatever its kind.
common::Node entryNode(const kernel::ProgramDebugInfo& info, const std::string& name);

} // namespace vornale::debugger::expression::test
