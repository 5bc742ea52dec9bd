#pragma once
// What typing and evaluation derive from the target's C type configuration
// and the loaded program's debug information: the configuration itself, the
// type system, the type sizes and what the type checker's conversions
// share, each computed on its first need and then kept.
//
// A check of a breakpoint condition types and evaluates its expression
// afresh each time the breakpoint is hit; rebuilding these values then
// costs more than the check itself. A target description whose type
// configuration function is a `SharedProgramTypes` keeps them for the
// program it served last, and every run over that program shares them.

#include "common/lazy.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/support.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "debugger/expression/type_system.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "translator/compiler/il/tree_attribute.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_layout.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vornale::debugger::expression {

// A target's C type configuration for the loaded debug information (null
// when there is none).
using MakeTargetTypeConfig = std::function<TargetTypeConfig(const kernel::ProgramDebugInfo*)>;

// The memory qualifiers for which the configuration describes a data memory.
translator::compiler::QualifierSet targetMemoryQualifiers(const TargetTypeConfig& config);

// The annotations that the nodes of one run share: those of its pointer
// differences (the type ptrdiff_t, and a pointer's conversion to it) and
// that of the int constant 1, the operand an increment or decrement is
// checked with.
struct SharedAnnotations {
  translator::compiler::il::QT<DQT> ptrdiff;
  translator::compiler::il::QTKind<DQT> pointerToPtrdiff;
  translator::compiler::il::AttrExpr<DQT> intOne;
};

// The members of one program's records, each record's computed when it is
// first needed and then kept by the record's entry (defined in the source).
class RecordLayouts;

// The value assemblers over one program's types, kept by address
// constructor and byte order (defined with the value operations).
class ValueAssemblers;

// Copies share the computed values.
struct ProgramTypes {
  common::Lazy<TargetTypeConfig> targetTypeConfig;
  common::Lazy<translator::compiler::QualifierSet> targetMemoryQualifiers;
  common::Lazy<TypeSystem> typeSystem;
  // The sizes over the type configuration and the type system, with the
  // entries of the debug information.
  common::Lazy<TypeLookup> typeLookup;
  // Over the type system's int and the sizes above.
  common::Lazy<OperandConversions> conversions;
  // Over the type system's ptrdiff_t and int.
  common::Lazy<SharedAnnotations> sharedAnnotations;
  // Over the type system and the debug information.
  std::shared_ptr<RecordLayouts> recordLayouts;
  // Over the type system and the sizes.
  std::shared_ptr<ValueAssemblers> valueAssemblers;
};

// No assembler kept yet, over the type system and the sizes.
std::shared_ptr<ValueAssemblers> newValueAssemblers(common::Lazy<TypeSystem> types,
                                                    common::Lazy<TypeLookup> lookup);

// The members of the record that the type stands for, as
// `kernel::recordLayout` gives them over the program's type system: nothing
// without debug information, for a type the debugger made itself or one
// that is no record of the debug information.
const std::optional<translator::compiler::RecordLayout<DQT>>& recordLayoutOf(RecordLayouts& layouts,
                                                                             const DQT& type);

// New values over the configuration function and the debug information
// (null when none is loaded); nothing is computed yet.
ProgramTypes newProgramTypes(MakeTargetTypeConfig makeConfig,
                             std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo);

// A type configuration function that answers one configuration, built
// once, for every program, and keeps the program types of the program it
// was last asked for. Copies share both; a copy of a target description
// whose function was replaced by another no longer reaches them.
class SharedProgramTypes {
public:
  explicit SharedProgramTypes(TargetTypeConfig config);

  TargetTypeConfig operator()(const kernel::ProgramDebugInfo*) const { return *config_; }

  // The kept values when the debug information is the one of the last
  // call, otherwise new ones, which are then kept instead.
  ProgramTypes forProgram(const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo) const;

private:
  struct Kept;
  std::shared_ptr<const TargetTypeConfig> config_;
  std::shared_ptr<Kept> kept_;
};

// The values a `SharedProgramTypes` keeps when the function is one, else
// new ones.
ProgramTypes programTypes(const MakeTargetTypeConfig& makeConfig,
                          const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo);

} // namespace vornale::debugger::expression
