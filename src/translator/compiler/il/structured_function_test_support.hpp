#pragma once
// Random functions of structured control flow for the property tests of
// the analyses and conversions over statement graphs: sequences of
// assignments (stores, and moves whole or in part), if/else, counted loops
// and switches (with cases that share an arm, fall through into the next
// arm or reach no arm at all), nested a few levels deep, and jumps into
// any block but the entry (so that loops may have several entries), with
// the block labels shuffled so that label order tells nothing about the
// structure.
//
// Variables 1 and 2 are the parameters, 3 a local and 4 a global with a
// linker symbol; 5 to 7 are the counters of the loops at nesting depths 0
// to 2, and 8 the fuel that each jump into any block spends one of: all
// integers. 9 and 10 are arrays of two integers, reached element by
// element through their decay to a pointer, 11 a struct of two integer
// fields and 12 a global one with a linker symbol. Statements store into
// single elements and fields (which keeps the rest), store all of one
// array into the other and the global struct into 11, and read elements
// and fields. All are defined before the first statement: 9 and 12
// element by element in the entry block, 10 and 11 element by element,
// whole from 9 or 12, or one way on one arm of an if/else and the other
// way on the other, so that some functions define 10 or 11 nowhere and
// others on some paths only. Every path ends in a return,
// so that the functions can be run: a loop runs at most four rounds from
// any entry, and the fuel bounds the jumps.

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

// The types of the arrays and of the structs of the random functions.
QualType arrayOfTwo();
QualType pairStruct();

} // namespace vornale::translator::compiler::il::structured_function_test
