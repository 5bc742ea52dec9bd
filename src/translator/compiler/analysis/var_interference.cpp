/*
 * Turns per-block records of reads and definitions into live sets, read counts and interference
 * edges. Chains are built back to front, stored in program order, and replayed from the back. The
 * data-flow pass uses liveAtBlockStart until the live sets stop growing; blockTransfer then
 * replays a block against its settled live-out set to obtain edges, and relateValuesAtStart adds
 * those between values that already exist on entry. Both replays look the label up in one
 * BlockInfos map, which therefore has to be filled first.
 */
#include "translator/compiler/analysis/var_interference.hpp"

#include "common/exception.hpp"
#include "translator/compiler/failure.hpp"

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::analysis::var_interference_detail {

// These helpers must not return: the header's callers dereference an iterator or optional right
// after the check, or end a value-returning branch with the call.
void phiReached() { common::internalError("var interference unexpected node type"); }

void outputNotAVariable() {
  nonExhaustive("Translator/Compiler/Analysis/VarInterference:226:11-74", "function g");
}

void noBlock() {
  patternFailure("Translator/Compiler/Analysis/VarInterference:112:19-51", "Just block");
}

void noLiveEntry() {
  patternFailure("Translator/Compiler/Analysis/VarInterference:117:37-73", "Just alive");
}

} // namespace vornale::translator::compiler::analysis::var_interference_detail

namespace vornale::translator::compiler::analysis {

namespace var_interference_detail {

void entryNotEnter() {
  patternFailure("Translator/Compiler/Analysis/VarInterference:377:5-35", "Enter _ params");
}
void asmOutputNotAVariable() { common::internalError("inline assembly output is not a variable"); }
void noBlockInfo() {
  patternFailure("Translator/Compiler/Analysis/VarInterference:471:9-41", "Just info");
}

} // namespace var_interference_detail

// Only the counts and the chain survive; scan.variables is dropped, so collectBlockInfos moves
// that set out before handing the scan over.
SSABlockInfo finishedBlock(BlockScan scan) {
  return {std::move(scan.useCount), {scan.reversedChain.rbegin(), scan.reversedChain.rend()}};
}

bool isAutomatic(const il::VariablesSSA& table, SSAVar v) {
  return il::isAuto(il::lookupSSAVariable(v, table).second);
}

il::VarIdentSSASet entryParamKeys(const ParameterPairs& pairs) {
  il::VarIdentSSASet keys;
  for (const auto& [source, target] : pairs)
    keys.insert(source);
  return keys;
}

il::VarIdentSSASet addressTakenSSA(const il::VarIdentSet& addressTaken,
                                   const il::VariablesSSA& table,
                                   const std::function<il::VarIdentSSASet()>& parameterKeys) {
  std::optional<il::VarIdentSSASet> parameters;
  il::VarIdentSSASet out;
  for (const auto& [key, entry] : table.ssaVariables) {
    if (!addressTaken.contains(entry.first))
      continue;
    // Asked at most once, then reused for the remaining table entries.
    if (!parameters)
      parameters = parameterKeys();
    if (!parameters->contains(key))
      out.insert(out.end(), key);
  }
  return out;
}

SSABlockInfo exitUses(const il::VariablesSSA& table, const il::VarIdentSSASet& addressTaken) {
  SSABlockInfo info;
  for (const SSAVar v : addressTaken)
    if (isAutomatic(table, v))
      info._defUseChain.push_back(Use<SSAVar>{v});
  return info;
}

void recordParameterCopies(const il::VariablesSSA& table, BlockScan& scan,
                           const ParameterPairs& pairs) {
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    const auto& [source, target] = *it;
    scan.variables.insert(target);
    scan.variables.insert(source);
    const bool sourceAutomatic = isAutomatic(table, source);
    const bool targetAutomatic = isAutomatic(table, target);
    ++scan.useCount[source];
    // The chain is kept latest event first, so the Def is pushed before the Use. Pairs (a,b),
    // (c,d), all automatic, push Def d, Use c, Def b, Use a, which finishedBlock turns into Use a,
    // Def b, Use c, Def d.
    if (targetAutomatic)
      scan.reversedChain.push_back(Def<SSAVar>{target});
    if (sourceAutomatic)
      scan.reversedChain.push_back(Use<SSAVar>{source});
  }
}

UsageCounts countUsages(Label entry, const ParameterPairs& pairs, const BlockInfos& infos) {
  UsageCounts counts;
  for (const auto& [label, info] : infos) {
    counts.usageCountBlock.emplace_hint(counts.usageCountBlock.end(), label, info._useCount);
    for (const auto& [v, n] : info._useCount)
      counts.usageCount[v] += n;
  }
  const auto entryCounts = counts.usageCountBlock.find(entry);
  // Going backwards lets a dropped count cascade. With pairs (a,b), (b,c) and c unread, b's count
  // is erased first; then b is missing too, so a's count goes as well.
  for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
    const auto& [source, target] = *it;
    if (counts.usageCount.contains(target))
      continue;
    counts.usageCount.erase(source);
    if (entryCounts != counts.usageCountBlock.end())
      entryCounts->second.erase(source);
  }
  return counts;
}

InterferenceGraph<SSAVar> addDefinition(SSAVar v, InterferenceGraph<SSAVar> map,
                                        const std::set<SSAVar>& live) {
  // Returning early keeps a variable without neighbours from gaining an empty entry in the map.
  if (live.empty())
    return map;
  map[v].insert(live.begin(), live.end());
  for (const SSAVar x : live)
    map[x].insert(v);
  return map;
}

void relateValuesAtStart(InterferenceGraph<SSAVar>& graph, const il::VariablesSSA& table,
                         const ParameterPairs& pairs, std::set<SSAVar> atStart) {
  for (const auto& [source, target] : pairs)
    if (isAutomatic(table, source))
      atStart.insert(source);
  // Edges are stored in both directions: values a, b and c give six entries, while a single value
  // adds no key.
  for (const SSAVar x : atStart)
    for (const SSAVar y : atStart)
      if (x != y)
        graph[x].insert(y);
}

namespace {

const std::vector<DefUse<SSAVar>>& chainOf(const BlockInfos& infos, Label label) {
  const auto info = infos.find(label);
  if (info == infos.end())
    var_interference_detail::noBlockInfo();
  return info->second._defUseChain;
}

} // namespace

// With chain Use a, Def b and {b, c} live at the end, Def b leaves {c} and Use a then gives {a,
// c}.
std::set<SSAVar> liveAtBlockStart(const BlockInfos& infos, Label label, std::set<SSAVar> live) {
  const auto& chain = chainOf(infos, label);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const auto* use = std::get_if<Use<SSAVar>>(&*it))
      live.insert(use->variable);
    else
      live.erase(std::get<Def<SSAVar>>(*it).variable);
  }
  return live;
}

SSAFacts blockTransfer(const BlockInfos& infos, Label label, const SSAFacts& atEnd) {
  SSAFacts fact = atEnd;
  const auto& chain = chainOf(infos, label);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (const auto* use = std::get_if<Use<SSAVar>>(&*it)) {
      fact._alive.insert(use->variable);
    } else {
      const SSAVar v = std::get<Def<SSAVar>>(*it).variable;
      // v leaves the live set before the edges are drawn, otherwise it would interfere with
      // itself. A definition whose value is not live still gets edges to everything live across
      // it. For chain Use a, Def b with {b, c} live after it, the only edge is b–c: a becomes live
      // after Def b has been handled.
      fact._alive.erase(v);
      fact._varInterference = addDefinition(v, std::move(fact._varInterference), fact._alive);
    }
  }
  return fact;
}

void uniteFacts(SSAFacts& into, const SSAFacts& from) {
  into._alive.insert(from._alive.begin(), from._alive.end());
  for (const auto& [v, others] : from._varInterference)
    into._varInterference[v].insert(others.begin(), others.end());
}

DataflowLattice<SSAFacts> interferenceLattice() {
  return {"Variables interference graph", emptyFacts<SSAVar>,
          [](Label, const SSAFacts& old, const SSAFacts& fresh) {
            SSAFacts joined = old;
            uniteFacts(joined, fresh);
            // A union cannot shrink, so comparing sizes detects any new member. Growth of the
            // interference map alone is not reported as a change; varAnalysis passes facts with
            // empty maps through here, so its result does not depend on that.
            const bool changed = joined._alive.size() > old._alive.size();
            return Joined<SSAFacts>{changed, std::move(joined)};
          }};
}

} // namespace vornale::translator::compiler::analysis
