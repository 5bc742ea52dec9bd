#pragma once
// The register variables of a function: the variables that the code
// generator keeps in registers, each recorded with a value of the user's
// choice (its register class, say) under the variable's key. A table is a
// value: adding to it gives a new table and leaves the old one as it was.
//
// Beside the table: the back-off record that carries a function's
// register-variable options from one back-off generation to the next.

#include "translator/compiler/int_map.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace register_variable_detail {

[[noreturn]] void notARegisterVariable();

} // namespace register_variable_detail

// A value of type V per register variable, keyed by the variable's key.
template <typename V> using RegisterVariables = IntMap<V>;

template <typename V> RegisterVariables<V> newRegisterVariables() { return {}; }

// The table with `key` bound to `value`, replacing the key's earlier value.
template <typename V>
[[nodiscard]] RegisterVariables<V> insertRegisterVariable(std::int64_t key, V value,
                                                          const RegisterVariables<V>& table) {
  return table.insert(key, std::move(value));
}

template <typename V> bool isRegisterVariable(std::int64_t key, const RegisterVariables<V>& table) {
  return table.contains(key);
}

// The value of `key`; a key without one is an internal error, for the
// callers look up only the variables they know to be register variables.
template <typename V>
V lookupRegisterVariable(std::int64_t key, const RegisterVariables<V>& table) {
  const V* found = table.find(key);
  if (found == nullptr)
    register_variable_detail::notARegisterVariable();
  return *found;
}

// Every (key, value) pair, in ascending order of the keys.
template <typename V>
std::vector<std::pair<std::int64_t, V>> registerVariableList(const RegisterVariables<V>& table) {
  return std::vector<std::pair<std::int64_t, V>>(table.begin(), table.end());
}

// The identities of the table's register variables; the values are not
// read.
template <typename V> IntSet registerVariableSet(const RegisterVariables<V>& table) {
  return keysSet(table);
}

// The back-off state of one function: per register variable the options
// (register classes, say) still open to it, the one in use first; and the
// number of back-off generations done so far. A variable without an entry,
// or with an empty list, has no option left.
template <typename O> struct RegVarLocations {
  IntMap<std::vector<O>> _boState;
  std::int64_t _boGeneration = 0;

  friend bool operator==(const RegVarLocations&, const RegVarLocations&) = default;
};

// No options recorded, generation 0.
template <typename O> RegVarLocations<O> newRegVarLocations() { return {}; }

} // namespace vornale::translator::compiler::cg
