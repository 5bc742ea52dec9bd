#pragma once
// What the casts, the constant normalisation and the call types read of the
// back end's configuration, beside the tree queries' part of it.

#include "common/options/qualifier.hpp"
#include "translator/compiler/address_space.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <functional>
#include <optional>
#include <type_traits>

namespace vornale::translator::compiler::il {

// The trees of A are typed with unannotated C types.
template <typename A> struct CastConfig : TreeQueryConfig<A> {
  static_assert(std::is_same_v<TypeOf<A>, QualType>);

  TargetTypeConfig<NoAnnotation> targetTypeConfig;
  // How a pointer of the source type converts into one of the target type.
  std::function<AddressSpaceConversionDesc(const QualType& target, const QualType& source)>
      addressSpaceConversion;
  // The memory that a pointer into the given one converts to when it is
  // dereferenced; absent when it needs no conversion.
  std::function<std::optional<common::options::Qualifier>(common::options::Qualifier)>
      derefAddressSpaceConversion;
  // Whether a value of the type is passed by reference (asked without the
  // node it occurs in).
  std::function<bool(const QualType&)> byReference;
  // Whether a function returning the type returns it through a hidden
  // pointer parameter.
  std::function<bool(const QualType&)> hiddenReturn;
};

} // namespace vornale::translator::compiler::il
