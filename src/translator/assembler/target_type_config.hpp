#pragma once
// The C type configuration of the assembler's targets, which the debugger's
// Nut target shares: one 32-bit data memory and one 32-bit code memory,
// nothing blocked or hidden, an 8-bit bool, a 32-bit size_t, and every pair
// of memories bit-compatible.

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "common/options/record.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <optional>

namespace vornale::translator::assembler {

template <typename A, typename Core>
compiler::TargetTypeConfig<A>
assemblerTargetTypeConfig(const common::options::Options<Core>& options, const A& annotation) {
  using common::BitSize;
  using common::options::Qualifier;
  const compiler::Memory<A> data{Qualifier::Plain, BitSize{32}, BitSize{32},
                                 compiler::XType<A>{compiler::Signed{
                                     BitSize{32}, clang::IntegerKind::IntegerLong, std::nullopt}},
                                 compiler::segmentSize4G};
  const compiler::Memory<A> code{Qualifier::PlainFunction, BitSize{32}, BitSize{32},
                                 compiler::XType<A>{compiler::Void{}}, compiler::segmentSize4G};
  return compiler::newTargetTypeConfig<A, Core>(
      compiler::defaultTypeConfiguration, {data}, {code}, compiler::useFirstMemory,
      compiler::useFirstMemory, compiler::useFirstMemory, compiler::noBlockedAttributes(),
      compiler::noHideForCodeToData(), BitSize{8},
      [](const common::options::Options<Core>&) { return BitSize{32}; }, options,
      [](Qualifier, Qualifier) { return true; }, annotation);
}

} // namespace vornale::translator::assembler
