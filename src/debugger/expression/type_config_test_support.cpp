/*
 * Builds target type configurations with a near and a far data memory for the tests. Both public
 * functions pass through one helper and differ in the index widths they hand it, and one of them
 * also lets the caller block qualifiers.
 */
#include "debugger/expression/type_config_test_support.hpp"

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "debugger/expression/data.hpp"
#include "object/nut/options.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/target_type_config.hpp"

#include <cstdint>

namespace vornale::debugger::expression::test {

namespace {
// An index width of 0 leaves a memory without an index type.
TargetTypeConfig nearFarConfig(const translator::compiler::TypeConfiguration& sizes,
                               const translator::compiler::QualifierSet& blocked,
                               std::int64_t nearIndexWidth, std::int64_t farIndexWidth) {
  namespace c = translator::compiler;
  using common::BitSize;
  using common::options::Qualifier;
  using translator::target::nut::CPU;
  // The pointer width fills both size arguments of the memory, so Near gets 16 and 16 bits, Far 32
  // and 32.
  const auto memory = [](Qualifier q, std::int64_t pointerBits, std::int64_t indexWidth) {
    return c::memory<TypeAnnotation>(q, BitSize{pointerBits}, BitSize{pointerBits}, indexWidth,
                                     c::segmentSize4G);
  };
  const translator::target::nut::NutOptions options;
  // The order within the data memory table matters: useFirstMemory picks the default from the
  // front, so Near has to stay ahead of Far.
  return c::newTargetTypeConfig<TypeAnnotation, CPU>(
      sizes,
      {memory(Qualifier::Near, 16, nearIndexWidth), memory(Qualifier::Far, 32, farIndexWidth)},
      {memory(Qualifier::PlainFunction, 32, 0)}, c::useFirstMemory, c::useFirstMemory,
      c::useFirstMemory, blocked, c::noHideForCodeToData(), BitSize{16},
      [](const translator::target::nut::NutOptions&) { return BitSize{16}; }, options,
      [](Qualifier, Qualifier) { return false; }, TypeAnnotation{InternalQT{}});
}
} // namespace

TargetTypeConfig nearFarTypeConfig(const translator::compiler::TypeConfiguration& sizes,
                                   const translator::compiler::QualifierSet& blocked) {
  return nearFarConfig(sizes, blocked, 0, 0);
}

TargetTypeConfig nearFarIndexedTypeConfig(const translator::compiler::TypeConfiguration& sizes) {
  // Each index is as wide as its memory's pointers, 16 bits for Near and 32 for Far, and no
  // qualifier is blocked.
  return nearFarConfig(sizes, {}, 16, 32);
}

} // namespace vornale::debugger::expression::test
