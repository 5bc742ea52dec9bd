/*
 * Finds the one stack description that names a region, and works out how many bytes a return
 * address takes. Both region lookups share one scan and demand exactly one match; they differ in
 * the error they raise otherwise. The sizing does not use that scan: it starts from the function's
 * type and ends at the stack's own return size or the memory of the function's qualifier.
 */
#include "translator/compiler/cg/stack.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/failure.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <algorithm>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace {

constexpr std::string_view here = "Translator/Compiler/CG/Stack";

// The descriptions whose region order names the region, however often.
std::vector<const StackDescription*> describing(const StackConfiguration& descriptions,
                                                StackRegionIdent region) {
  // The pointers lead into the caller's configuration and are valid only as long as it is.
  std::vector<const StackDescription*> found;
  for (const StackDescription& d : descriptions)
    if (std::ranges::find(d.regionOrder, region) != d.regionOrder.end())
      found.push_back(&d);
  return found;
}

} // namespace

StackIdent stackOfPrime(StackRegionIdent region, const StackConfiguration& descriptions) {
  const auto found = describing(descriptions, region);
  if (found.size() != 1)
    nonExhaustive(here, "function stackOf'");
  return found.front()->stack;
}

namespace stack_detail {

// The result refers into `descriptions`, which must outlive it.
const StackDescription& regionDescription(const StackConfiguration& descriptions,
                                          StackRegionIdent region) {
  const auto found = describing(descriptions, region);
  if (found.size() != 1)
    common::internalError("bad newStackBlock request");
  return *found.front();
}

common::StorageSize returnAddressSize(const ReturnAddressSizing& sizing, const QualType& funType) {
  // Only the outer type is desugared; the pointee goes to funQualifierKey as written, typedefs
  // included.
  const QualType pointer = desugar(funType);
  const auto* to = std::get_if<Pointer<NoAnnotation>>(&pointer.rawTypePart);
  if (!to)
    nonExhaustive(here, "function returnAddressBlock");
  const common::options::Qualifier q = sizing.funQualifierKey(*to->pointee);
  // Must come before the memory lookup, which fails for a qualifier without a function memory.
  if (sizing.stackReturnSize)
    return sizing.storageSizeOf((*sizing.stackReturnSize)(q));
  const auto memory = sizing.functionMemories.find(q);
  if (memory == sizing.functionMemories.end())
    common::internalError("function memory not defined for " + common::show(q));
  return sizing.storageSizeOf(memory->second.memStorageSize);
}

} // namespace stack_detail

} // namespace vornale::translator::compiler::cg
