#pragma once
// The C integer types that the type checker and the evaluator use without
// looking them up by name: the target's standard integer types and the
// types of `sizeof` results and of pointer differences.

#include "debugger/expression/data.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/kernel/pending_types.hpp"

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

// The target's integer types for the loaded program: short, long, long long
// and their unsigned forms of fixed widths (16, 32 and 64 bits); int and
// unsigned int of the configuration's int; size_t and ptrdiff_t of the
// program's type map where it names them, else of the configuration.
// `config` is the target's type configuration for the same debug
// information, which is null when none is loaded.
TypeSystem typeSystem(const TargetTypeConfig& config, const kernel::ProgramDebugInfo* debugInfo);

} // namespace vornale::debugger::expression
