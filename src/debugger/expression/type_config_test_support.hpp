#pragma once
// Target C type configurations for the type-check tests, built by the type
// model from memory tables as a target builds its own.

#include "debugger/expression/target_type_config.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_configuration.hpp"

namespace vornale::debugger::expression::test {

// The data memories Near (16-bit pointers) and Far (32-bit pointers) and the
// function memory PlainFunction (32-bit pointers), with the basic type sizes
// and the blocked qualifiers given; Near is the default data memory, and bool
// has 16 bits. No memory has an index type.
TargetTypeConfig nearFarTypeConfig(const translator::compiler::TypeConfiguration& sizes,
                                   const translator::compiler::QualifierSet& blocked = {});

// The same with index types: Near indexes with a 16-bit short, Far with a
// 32-bit long.
TargetTypeConfig nearFarIndexedTypeConfig(const translator::compiler::TypeConfiguration& sizes);

} // namespace vornale::debugger::expression::test
