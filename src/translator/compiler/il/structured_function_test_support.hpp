#pragma once
// Random functions of structured control flow for the property tests of
// the analyses and conversions over statement graphs: sequences of
// assignments, if/else, counted loops and switches (with cases that share
// an arm, fall through into the next arm or reach no arm at all), nested a
// few levels deep, with the block labels shuffled so that label order
// tells nothing about the structure.
//
// Variables 1 and 2 are the parameters, 3 a local and 4 a global with a
// linker symbol, all integers and all defined before any read; 5 to 7 are
// the counters of the loops at nesting depths 0 to 2. Every path ends in a
// return, so that the functions can be run; every loop runs at most three
// times.

#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

#include <cstdint>
#include <random>
#include <vector>

namespace vornale::translator::compiler::il::structured_function_test {

struct StructuredFunction {
  statement_graph_test::Cfg cfg;
  VariableTable variables;
  std::vector<VarIdent> parameters;
};

StructuredFunction randomStructuredFunction(std::mt19937& random);

// Integer locals 1 to `count`, the variable `global` with a linker symbol.
VariableTable integerVariables(std::int64_t count, std::int64_t global);

} // namespace vornale::translator::compiler::il::structured_function_test
