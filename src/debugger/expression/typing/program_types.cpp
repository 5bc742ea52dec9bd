/*
 * Derives the values that typing and evaluation need from a type configuration function and a
 * program's debug information, and keeps them for reuse. newProgramTypes links lazy values so that
 * asking for one computes those it depends on, while record layouts are cached one by one as they
 * are requested. SharedProgramTypes holds the result for the last program, and programTypes
 * decides whether that kept result or a new one is handed out. The two caches that change after
 * construction are each guarded by a mutex.
 */
#include "debugger/expression/typing/program_types.hpp"

#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace vornale::debugger::expression {

translator::compiler::QualifierSet targetMemoryQualifiers(const TargetTypeConfig& config) {
  translator::compiler::QualifierSet qualifiers;
  for (const auto& [qualifier, memory] : config.memories)
    qualifiers.insert(qualifier);
  return qualifiers;
}

class RecordLayouts {
public:
  RecordLayouts(common::Lazy<TypeSystem> types,
                std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo)
      : types_(std::move(types)), debugInfo_(std::move(debugInfo)) {}

  const std::optional<translator::compiler::RecordLayout<DQT>>& layoutOf(const DQT& type) {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::optional<translator::compiler::RecordLayout<DQT>> none;
    // A type the debugger made itself has no entry in the debug information, hence no key to cache
    // under.
    const auto* source = std::get_if<HasDIE>(&kernel::resolvedAnnotation(type));
    if (!debugInfo_ || !source)
      return none;
    // Held while the layout is computed too, so two threads cannot compute the same record twice.
    // The mutex is not recursive: recordLayout must not lead back to this object.
    const std::scoped_lock lock(mutex_);
    // The key is the entry's node, so different DQT values naming the same entry share one layout.
    // An empty result is kept as well and is not computed again.
    const auto kept = layouts_.find(source->_refDIE.refNode);
    if (kept != layouts_.end())
      return kept->second;
    // Entries are never removed, so the reference handed out stays valid.
    return layouts_
        .emplace(source->_refDIE.refNode, kernel::recordLayout(types_.get(), *debugInfo_, type))
        .first->second;
  }

private:
  common::Lazy<TypeSystem> types_;
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo_;
  std::mutex mutex_;
  // A std::map, because inserting into it leaves references to existing elements valid; callers
  // hold such references after the lock is released.
  std::map<common::Node, std::optional<translator::compiler::RecordLayout<DQT>>> layouts_;
};

const std::optional<translator::compiler::RecordLayout<DQT>>& recordLayoutOf(RecordLayouts& layouts,
                                                                             const DQT& type) {
  return layouts.layoutOf(type);
}

ProgramTypes newProgramTypes(MakeTargetTypeConfig makeConfig,
                             std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo) {
  namespace il = translator::compiler::il;
  // debugInfo is copied into the capture, not moved, because the values below need it as well.
  // Each function that holds a copy keeps the debug information alive.
  const common::Lazy<TargetTypeConfig> typeConfig(
      [makeConfig = std::move(makeConfig), debugInfo] { return makeConfig(debugInfo.get()); });
  const common::Lazy<TypeSystem> types(
      [typeConfig, debugInfo] { return typeSystem(typeConfig.get(), debugInfo.get()); });
  // Depends on both the configuration and the type system, so the first use of the lookup computes
  // whichever of them is still pending.
  const common::Lazy<TypeLookup> lookup([typeConfig, types, debugInfo] {
    return newTypeLookup(typeConfig.get(), types.get(), debugInfo,
                         [debugInfo](const file::dwarf::RefDIE& ref) {
                           return kernel::safeLookupDIE(debugInfo.get(), ref);
                         });
  });
  return ProgramTypes{
      .targetTypeConfig = typeConfig,
      .targetMemoryQualifiers = common::Lazy<translator::compiler::QualifierSet>(
          [typeConfig] { return targetMemoryQualifiers(typeConfig.get()); }),
      .typeSystem = types,
      .typeLookup = lookup,
      .conversions = common::Lazy<OperandConversions>(
          [types, lookup] { return OperandConversions(types.get().int_, lookup.get()); }),
      .sharedAnnotations = common::Lazy<SharedAnnotations>([types] {
        const TypeSystem& system = types.get();
        return SharedAnnotations{
            il::QT<DQT>{system.ptrdiff_t_},
            il::QTKind<DQT>{system.ptrdiff_t_, translator::clang::CastKind::PointerToIntegral},
            il::AttrExpr<DQT>{system.int_, translator::expr::Value{1}}};
      }),
      .recordLayouts = std::make_shared<RecordLayouts>(types, debugInfo),
      .valueAssemblers = newValueAssemblers(types, lookup),
  };
}

// The program types of the last program asked for. They hold that
// program's debug information, so the pointer kept cannot come to name
// another program.
struct SharedProgramTypes::Kept {
  // Guards the two fields below, which have to change together.
  std::mutex mutex;
  std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo;
  std::optional<ProgramTypes> types;
};

SharedProgramTypes::SharedProgramTypes(TargetTypeConfig config)
    : config_(std::make_shared<const TargetTypeConfig>(std::move(config))),
      kept_(std::make_shared<Kept>()) {}

ProgramTypes SharedProgramTypes::forProgram(
    const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo) const {
  const std::scoped_lock lock(kept_->mutex);
  // The check for missing types matters on the first call: debugInfo starts out null, so a request
  // without debug information would otherwise match and read an empty optional. Requests for
  // programs A, A, B, A build new values three times, because just one program is kept.
  if (!kept_->types || kept_->debugInfo != debugInfo) {
    // Captures the shared configuration instead of this, so the values stay usable after this
    // object is gone.
    kept_->types = newProgramTypes(
        [config = config_](const kernel::ProgramDebugInfo*) { return *config; }, debugInfo);
    // Set after the types, so that if building them throws, the old pointer still matches the old
    // types.
    kept_->debugInfo = debugInfo;
  }
  // A copy, made under the lock. It goes on sharing its computed values with other copies even
  // after another program has replaced the kept ones.
  return *kept_->types;
}

ProgramTypes programTypes(const MakeTargetTypeConfig& makeConfig,
                          const std::shared_ptr<const kernel::ProgramDebugInfo>& debugInfo) {
  // target() finds the object only when the function holds exactly this class. A lambda that wraps
  // a SharedProgramTypes is not recognised and gets new values on each call.
  if (const auto* shared = makeConfig.target<SharedProgramTypes>())
    return shared->forProgram(debugInfo);
  return newProgramTypes(makeConfig, debugInfo);
}

} // namespace vornale::debugger::expression
