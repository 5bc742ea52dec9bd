#include "translator/compiler/cg/stack.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_query.hpp"

#include <string>
#include <string_view>

namespace vornale::translator::compiler::cg::stack_detail {

void twoDescriptions(StackIdent stack) {
  common::internalError("stack frames: two descriptions of " + common::show(stack));
}

void notHeldByOneStack(StackRegionIdent region, std::size_t stacks) {
  common::internalError("stackOf: region " + common::show(region) + " held by " +
                        std::to_string(stacks) + " stacks");
}

void stackMissing(StackIdent stack, StackRegionIdent region) {
  common::internalError("stackOf: stack " + common::show(stack) + " of region " +
                        common::show(region) + " is not in the frames");
}

void notASaveBlock(std::string_view operation, StackRegionIdent region) {
  common::internalError(std::string(operation) + ": the block of " + common::show(region) +
                        " is not a register save block");
}

void notAtOffsetZero(const std::string& reg, StackRegionIdent region) {
  common::internalError("popFromRegisterSaveBlock: " + reg + " is not at offset 0 of " +
                        common::show(region));
}

void misconfiguredPush() { common::internalError("misconfigured push"); }

std::uint64_t valueOffset(clang::Endian endian, const QualType& type, common::StorageSize size,
                          Alignment alignment) {
  const std::uint64_t a = alignment.alignTo;
  const std::uint64_t n = size.unStorageSize;
  if (endian != clang::Endian::BigEndian || a <= n || !scalarType(type) || n % a == 0)
    return 0;
  return a - n % a;
}

} // namespace vornale::translator::compiler::cg::stack_detail
