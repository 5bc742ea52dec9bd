/*
 * Builds, queries and prints the variable tables, plain ones keyed by identity and those keyed by
 * single-assignment version. Functions that change a table take it by value and return the result,
 * so a caller keeps its own table unless it moves it in. Lookups come in two kinds: one raises an
 * internal error when the key is missing, the other returns an empty optional. A version's entry
 * holds its own copy of the variable's record beside the identity, so looking up a version never
 * goes through the plain table.
 */
#include "translator/compiler/il/variable.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_query.hpp"
#include "translator/compiler/type_show.hpp"

#include <map>
#include <ranges>

namespace vornale::translator::compiler::il {

// Replaces the record if the identity is already present.
VariableTable insertVariable(VarIdent ident, Variable variable, VariableTable table) {
  table.insert_or_assign(ident, std::move(variable));
  return table;
}

// The reference points into the table, so it must not outlive the entry; the optional-returning
// lookup below copies the record instead.
const Variable& lookupVariable(VarIdent ident, const VariableTable& table) {
  const auto found = table.find(ident);
  if (found == table.end())
    common::internalError("lookupVariable: no variable " + common::show(ident));
  return found->second;
}

std::optional<Variable> safeLookupVariable(VarIdent ident, const VariableTable& table) {
  const auto found = table.find(ident);
  if (found == table.end())
    return std::nullopt;
  return found->second;
}

VariableEntry findMaxVariable(const VariableTable& table) {
  if (table.empty())
    common::internalError("findMaxVariable: the variable table is empty");
  // The table is ordered by identity, so its last entry has the greatest one. The check above is
  // needed because an empty table has no last entry to read.
  return *table.rbegin();
}

std::vector<VariableEntry> assocsVariables(const VariableTable& table) {
  return {table.begin(), table.end()};
}

VariableTable variablesFromList(const std::vector<VariableEntry>& entries) {
  VariableTable table;
  for (const auto& [ident, variable] : entries)
    table.insert_or_assign(ident, variable);
  return table;
}

// The table is walked in ascending identity, so each kept entry belongs at the end of the new
// table, which is what the hint says.
VariableTable filterVariables(const std::function<bool(const Variable&)>& keep,
                              const VariableTable& table) {
  VariableTable kept;
  for (const auto& [ident, variable] : table)
    if (keep(variable))
      kept.emplace_hint(kept.end(), ident, variable);
  return kept;
}

bool nullVariables(const VariableTable& table) { return table.empty(); }

VariableTable unionsVariables(const std::vector<VariableTable>& tables) {
  VariableTable all;
  // A range insert leaves identities that are already present alone, which gives earlier tables
  // precedence.
  for (const auto& table : tables)
    all.insert(table.begin(), table.end());
  return all;
}

std::pair<VariableTable, VariableTable> relabelStaticLocals(const VariableTable& table) {
  // std::string orders by unsigned character code, a prefix first.
  std::map<std::string, std::vector<VarIdent>> byName;
  for (const auto& [ident, variable] : table)
    if (variable.varSymbol)
      byName[variable.varName].push_back(ident);

  VariableTable relabelled;
  VariableTable whole = table;
  // Shared by all groups and raised only when a symbol is handed out, so no number is used twice
  // within one call.
  std::int64_t counter = 1;
  for (const auto& [name, members] : std::views::reverse(byName)) {
    // A name held by a single variable with a symbol needs no relabelling, even if that variable
    // is a static local.
    if (members.size() < 2)
      continue;
    for (const VarIdent ident : members) {
      const Variable& variable = table.at(ident);
      if (!variable.varStaticLocal)
        continue;
      Variable renamed = variable;
      renamed.varSymbol = common::intern("??" + std::to_string(counter) + name);
      // Both results must receive the same record; it is copied here first because the next line
      // moves it away.
      whole.insert_or_assign(ident, renamed);
      relabelled.insert_or_assign(ident, std::move(renamed));
      ++counter;
    }
  }
  return {std::move(relabelled), std::move(whole)};
}

bool isAuto(const Variable& variable) { return !variable.varSymbol; }

std::optional<common::options::Qualifier> varMemory(const Variable& variable) {
  return typeMemory(variable.varType);
}

VariablesSSA newVariablesSSA(VariableTable variables, const VarIdentSSAMap<VarIdent>& versions) {
  VarIdentSSAMap<VariableEntry> entries;
  for (const auto& [version, ident] : versions) {
    const auto found = variables.find(ident);
    if (found == variables.end())
      common::internalError("newVariablesSSA: no variable " + common::show(ident) + " for " +
                            common::show(version));
    // Stores a copy of the found entry, so moving the plain table into the result afterwards
    // leaves the version entries intact.
    entries.emplace_hint(entries.end(), version, *found);
  }
  return {std::move(variables), std::move(entries)};
}

VariablesSSA insertSSAVariable(VarIdentSSA version, VarIdent ident, Variable variable,
                               VariablesSSA table) {
  // The record is copied into the plain table before the next line moves it into the version's
  // entry; in the other order the plain table would get a moved-from record.
  table.plainVariables.insert_or_assign(ident, variable);
  table.ssaVariables.insert_or_assign(version, VariableEntry{ident, std::move(variable)});
  return table;
}

std::optional<VarIdent> safeLookupSSAIdent(VarIdentSSA version, const VariablesSSA& table) {
  const auto found = table.ssaVariables.find(version);
  if (found == table.ssaVariables.end())
    return std::nullopt;
  return found->second.first;
}

// As with the plain lookup, the reference is into the table and lasts only as long as the entry.
const VariableEntry& lookupSSAVariable(VarIdentSSA version, const VariablesSSA& table) {
  const auto found = table.ssaVariables.find(version);
  if (found == table.ssaVariables.end())
    common::internalError("lookupSSAVariable: no variable " + common::show(version));
  return found->second;
}

std::optional<VariableEntry> safeLookupSSAVariable(VarIdentSSA version, const VariablesSSA& table) {
  const auto found = table.ssaVariables.find(version);
  if (found == table.ssaVariables.end())
    return std::nullopt;
  return found->second;
}

// The fields appear in the text in the order they are passed here.
void showsPrec(std::string& out, int prec, const Variable& variable) {
  common::showRecord(out, prec, "Variable", common::field("varName", variable.varName),
                     common::field("varSymbol", variable.varSymbol),
                     common::field("varType", variable.varType),
                     common::field("varLinkage", variable.varLinkage),
                     common::field("varStaticLocal", variable.varStaticLocal),
                     common::field("varAttributes", variable.varAttributes),
                     common::field("varLocation", variable.varLocation));
}

void showsPrec(std::string& out, int prec, const VLA& vla) {
  common::showRecord(out, prec, "VLA", common::field("vlaAddress", vla.vlaAddress),
                     common::field("vlaSize", vla.vlaSize),
                     common::field("vlaAllocSize", vla.vlaAllocSize));
}

} // namespace vornale::translator::compiler::il
