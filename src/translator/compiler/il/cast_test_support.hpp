#pragma once
// The configuration that the tests of the casts, the constant normalisation
// and the call types share.

#include "translator/compiler/il/cast_config.hpp"
#include "translator/compiler/il/tree/tree_test_support.hpp"

#include <optional>

namespace vornale::translator::compiler::il::tree_test {

// The memory of the pointer's target, Far when it names none.
inline Qualifier targetMemory(const QualType& pointer) {
  const auto pointee = pointerToType(pointer);
  return pointee ? typeMemory(*pointee).value_or(Qualifier::Far) : Qualifier::Far;
}

// Sizes as statedSize gives them and the two memories: pointers into one
// memory keep their bits, pointers into Far and Near differ in size, and a
// pointer into Near becomes one into Far when dereferenced. Records are
// passed and returned by reference; no index addressing is accepted.
inline CastConfig<Attr> castConfig() {
  const auto noIndexing = [](const QualType&) { return false; };
  const auto noRegisterIndexing = [](const QualType&, const T&) { return false; };
  const auto conversion = [](const QualType& target, const QualType& source) {
    const Qualifier to = targetMemory(target);
    const Qualifier from = targetMemory(source);
    return AddressSpaceConversionDesc{
        std::nullopt, (to == Qualifier::Near) == (from == Qualifier::Near), to == from};
  };
  const auto derefConversion = [](Qualifier memory) -> std::optional<Qualifier> {
    if (memory == Qualifier::Near)
      return Qualifier::Far;
    return std::nullopt;
  };
  const auto isRecord = [](const QualType& type) { return recordType(type); };
  return {{statedSize, noIndexing, noRegisterIndexing},
          twoMemoryConfig(),
          conversion,
          derefConversion,
          isRecord,
          isRecord};
}

} // namespace vornale::translator::compiler::il::tree_test
