#pragma once
// How a pointer into one memory converts into a pointer into another.

#include "translator/compiler/type_qualified.hpp"

#include <optional>

namespace vornale::translator::compiler {

struct AddressSpaceConversionDesc {
  // The pointer type the conversion promotes to, when there is one.
  std::optional<QualType> mPromoteTo;
  // Pointers of the two memories have the same size.
  bool sameSize = false;
  // The conversion keeps the pointer's bits.
  bool sameBits = false;
};

// No promotion and neither the size nor the bits kept; a promotion
// decides alone.
inline bool unrelatedAddressSpace(const AddressSpaceConversionDesc& desc) {
  return !desc.mPromoteTo && !desc.sameSize && !desc.sameBits;
}

inline bool sameBitsAndSize(const AddressSpaceConversionDesc& desc) {
  return desc.sameSize && desc.sameBits;
}

} // namespace vornale::translator::compiler
