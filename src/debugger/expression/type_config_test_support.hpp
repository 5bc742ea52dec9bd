#pragma once
// Target C type configurations for the type-check tests, built by the type
// model from memory tables as a target builds its own.

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/target_type_config.hpp"
#include "object/nut/options.hpp"
#include "translator/compiler/memory.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/target_type_config.hpp"
#include "translator/compiler/type_configuration.hpp"

namespace vornale::debugger::expression::test {

namespace type_config_detail {
inline TargetTypeConfig nearFarConfig(const translator::compiler::TypeConfiguration& sizes,
                                      const translator::compiler::QualifierSet& blocked,
                                      std::int64_t nearIndexWidth, std::int64_t farIndexWidth) {
  namespace c = translator::compiler;
  using common::BitSize;
  using common::options::Qualifier;
  using translator::target::nut::CPU;
  const auto memory = [](Qualifier q, std::int64_t pointerBits, std::int64_t indexWidth) {
    return c::memory<TypeAnnotation>(q, BitSize{pointerBits}, BitSize{pointerBits}, indexWidth,
                                     c::segmentSize4G);
  };
  const translator::target::nut::NutOptions options;
  return c::newTargetTypeConfig<TypeAnnotation, CPU>(
      sizes,
      {memory(Qualifier::Near, 16, nearIndexWidth), memory(Qualifier::Far, 32, farIndexWidth)},
      {memory(Qualifier::PlainFunction, 32, 0)}, c::useFirstMemory, c::useFirstMemory,
      c::useFirstMemory, blocked, c::noHideForCodeToData(), BitSize{16},
      [](const translator::target::nut::NutOptions&) { return BitSize{16}; }, options,
      [](Qualifier, Qualifier) { return false; }, TypeAnnotation{InternalQT{}});
}
} // namespace type_config_detail

// The data memories Near (16-bit pointers) and Far (32-bit pointers) and the
// function memory PlainFunction (32-bit pointers), with the basic type sizes
// and the blocked qualifiers given; Near is the default data memory, and bool
// has 16 bits. No memory has an index type.
inline TargetTypeConfig nearFarTypeConfig(const translator::compiler::TypeConfiguration& sizes,
                                          const translator::compiler::QualifierSet& blocked = {}) {
  return type_config_detail::nearFarConfig(sizes, blocked, 0, 0);
}

// The same with index types: Near indexes with a 16-bit short, Far with a
// 32-bit long.
inline TargetTypeConfig
nearFarIndexedTypeConfig(const translator::compiler::TypeConfiguration& sizes) {
  return type_config_detail::nearFarConfig(sizes, {}, 16, 32);
}

} // namespace vornale::debugger::expression::test
