/*
 * Supplies the parts of the renaming walk that do not depend on the tree type: its failure exits,
 * and the identifiers for parameters and phi operands. Both helpers move the versions or the
 * record out of the shared statement state and put the result back, so later statements continue
 * from it.
 */
#include "translator/compiler/il/single_assignment_renaming.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <string_view>

namespace vornale::translator::compiler::il::single_assignment_detail {

namespace {
constexpr std::string_view here = "Translator/Compiler/IL/SingleAssignment";
constexpr std::string_view parameterSupplyExhausted = "SSA identifier supply exhausted";
} // namespace

void noBlockToRename() { common::internalError("sa rename: no block for a dominator-tree label"); }
void phiBeforeRenaming() { nonExhaustive(here, "function renameInNode"); }
void parameterWithoutVersion() {
  common::internalError("sa rename: a parameter without a version");
}
void outputNotAReference() { nonExhaustive(here, "function fleft"); }
void unknownPhiTarget() { common::internalError("sa rename: a phi target without a variable"); }

std::pair<VarIdentSSA, VarIdentSSA> renameParameter(const RenamingClasses& classes, VarIdent x,
                                                    StatementState& state) {
  const auto old = currentVersion(state.versions.stacks, x);
  if (!old)
    parameterWithoutVersion();
  // Read before nextVersion, which makes the body version the current one.
  const std::int64_t incoming = *old;
  auto [body, versions] = nextVersion(classes, x, std::move(state.versions));
  state.versions = std::move(versions);
  SSAIdRecord& record = state.record;
  auto [first, afterFirst] = record.idSSAs.take(parameterSupplyExhausted);
  // Taken from what the first take left; a second take from record.idSSAs would yield the same
  // identifier twice.
  auto [second, rest] = afterFirst.take(parameterSupplyExhausted);
  record.idSSAs = std::move(rest);
  const VarIdentSSA i1{first};
  const VarIdentSSA i2{second};
  record.mappingSSA.insert_or_assign(i1, std::pair{x, incoming});
  record.mappingSSA.insert_or_assign(i2, std::pair{x, body});
  // Replaces any identifier this version already had, so later lookups of it find i1.
  record.reverseMapping[x].insert_or_assign(incoming, i1);
  record.reverseMapping[x].insert_or_assign(body, i2);
  record.parameterVariables.insert(i1);
  return {i1, i2};
}

VarIdentSSA phiOperand(const RenamingClasses& classes, VarIdent v,
                       const IntMap<VersionStack>& endStacks, StatementState& state) {
  // Looks in the caller's snapshot, not in state: a version made below for one successor's phi
  // stays invisible here, so the next phi of v requests another.
  if (const auto current = currentVersion(endStacks, v)) {
    auto [ident, record] = ssaIdentifierOf(v, *current, std::move(state.record));
    state.record = std::move(record);
    return ident;
  }
  return newVersionIdentifier(classes, v, state);
}

} // namespace vornale::translator::compiler::il::single_assignment_detail
