#pragma once
// Builders of function declarations and function records for the tests.

#include "common/loc.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::test_functions {

// An externally visible declaration with a prototype that is neither
// variadic, main nor inlined, and has no parameters.
inline FunctionDecl definedDeclaration(std::string name, QualType type,
                                       std::vector<Attribute> attributes = {},
                                       common::Pos<> at = {"f.c", 3, 5}) {
  return FunctionDecl{
      std::move(name), std::move(type),       {},           true, false, true, false, false,
      false,           std::move(attributes), std::move(at)};
}

// The function of the declaration, graph and variable table, at the
// declaration's position; every other field empty, absent or false.
template <typename F>
F functionOf(FunctionDecl declaration, decltype(F::_funCFG) graph,
             decltype(F::_functionVariables) variables = {}) {
  F function{};
  function._funLocation = declaration._declLocation;
  function._funDecl = std::move(declaration);
  function._funCFG = std::move(graph);
  function._functionVariables = std::move(variables);
  return function;
}

} // namespace vornale::translator::compiler::test_functions
