#pragma once
// The C integer types that the type checker and the evaluator use without
// looking them up by name: the target's standard integer types and the
// types of `sizeof` results and of pointer differences.

#include "debugger/expression/data.hpp"

namespace vornale::debugger::expression {

// The fields that C++ keywords or standard type names would spell carry a
// trailing underscore.
struct TypeSystem {
  DQT short_;
  DQT int_;
  DQT long_;
  DQT longlong;
  DQT uint;
  DQT ulong;
  DQT ulonglong;
  DQT size_t_;
  DQT ptrdiff_t_;
};

} // namespace vornale::debugger::expression
