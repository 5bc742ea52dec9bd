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

// The data memories Near (16-bit pointers) and Far (32-bit pointers) and the
// function memory PlainFunction (32-bit pointers), with the basic type sizes
// and the blocked qualifiers given; Near is the default data memory, and bool
// has 16 bits.
inline TargetTypeConfig nearFarTypeConfig(const translator::compiler::TypeConfiguration& sizes,
                                          const translator::compiler::QualifierSet& blocked = {}) {
  namespace c = translator::compiler;
  using common::BitSize;
  using common::options::Qualifier;
  using translator::target::nut::CPU;
  const auto memory = [](Qualifier q, std::int64_t pointerBits) {
    return c::memory<TypeAnnotation>(q, BitSize{pointerBits}, BitSize{pointerBits}, 0,
                                     c::segmentSize4G);
  };
  const translator::target::nut::NutOptions options;
  return c::newTargetTypeConfig<TypeAnnotation, CPU>(
      sizes, {memory(Qualifier::Near, 16), memory(Qualifier::Far, 32)},
      {memory(Qualifier::PlainFunction, 32)}, c::useFirstMemory, c::useFirstMemory,
      c::useFirstMemory, blocked, c::noHideForCodeToData(), BitSize{16},
      [](const translator::target::nut::NutOptions&) { return BitSize{16}; }, options,
      [](Qualifier, Qualifier) { return false; }, TypeAnnotation{InternalQT{}});
}

} // namespace vornale::debugger::expression::test
