#pragma once
// How large a value of each of the debugger's C types is on the target, in
// bits and in bytes: a type read from the debugging information by its
// entry's size attributes, a type the debugger made by the type model and
// the target's type configuration. A size that cannot be determined is 32
// bits, after a warning through the diagnostic sink; nothing is reported to
// the caller.
// Also the two builders of unqualified types that the debugger makes.

#include "debugger/expression/data.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "file/dwarf/die_property.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <memory>

namespace vornale::debugger::expression {

// The two operations of one lookup. Copies share what the lookup keeps: the
// size of the type system's int, computed on its first need.
struct TypeLookup {
  // The size in bits.
  std::function<std::int64_t(const DQT&)> typeSize;
  // The size in bytes.
  std::function<std::uint64_t(const DQT&)> sizeOf;
};

// The lookup over the target's type configuration, its type system, the
// loaded program's debug information (null when none is loaded), whose type
// map gives the size of `_Bool`, and the resolver of entry references. It
// does nothing until a size is asked for.
TypeLookup newTypeLookup(TargetTypeConfig config, TypeSystem types,
                         std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo,
                         file::dwarf::DIEResolver resolve);

// The unqualified type of the type part, made by the debugger.
DQT mkdqt(translator::compiler::XType<TypeAnnotation> part);
// The unqualified pointer to the type, made by the debugger.
DQT pdqt(DQT pointee);

} // namespace vornale::debugger::expression
