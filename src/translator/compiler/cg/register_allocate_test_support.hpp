#pragma once
// Random functions for the allocator's end-to-end tests and its fuzz
// target: well-formed pseudo-register facts with interferences, moves,
// fixed and scratch values, register variables and spill-conflict records,
// drawn from a source of choices (a seeded generator or the fuzzer's
// bytes), and the text of such a function as a test case.

#include "common/show.hpp"
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocate.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra::allocate_test {

// A choice among `n` (n > 0) possibilities: a number below n.
using Draw = std::function<std::size_t(std::size_t n)>;

// The register model of a test target, with its split table if it has one
// and the split selection that gives each later part the register beside
// the first part's: a wide register's high half beside its low half.
template <typename T> std::shared_ptr<const RegInfo<typename T::Key, typename T::Reg>> modelOf() {
  using K = typename T::Key;
  using R = typename T::Reg;
  if constexpr (requires { T::splitRCs(); })
    return newRegisterInfo<K, R>(
        T::registers(), T::classDefs(), {}, {}, T::splitRCs(),
        SplitSelect<K, R>([](K, R first, int position) -> std::optional<R> {
          for (const R& r : T::registers())
            if (lowRegPart(r) == first)
              return position == 0 ? lowRegPart(r) : highRegPart(r);
          return std::nullopt;
        }));
  else
    return newRegisterInfo<K, R>(T::registers(), T::classDefs());
}

// How random functions are drawn.
struct Shape {
  std::size_t minNodes = 10;
  std::size_t maxNodes = 300;
  std::size_t maxDegree = 20;
  // Whether values may be of a class that the target splits.
  bool splitValues = false;
};

// What a random function gives the allocator, besides its target.
template <typename K> struct RandomFunction {
  NodeFacts<K> pseudoInfo;
  IntSet preAssigned;
  IntSet registerVariables;
  IntSet scratch;
  IntMap<SpillConflicts> spillConflicts;
  IntMap<NodeOutput> nodeOutputs;
  IntSet positionSet;
  ExtraNodeRequest<K> extraNodeRequest;
  // The moves between a wide value and a narrow one, by the two identities
  // ascending: the coalescing keeps the wide value and binds the narrow
  // one to its half.
  std::map<std::pair<std::int64_t, std::int64_t>, CoalesceChoice> boundMoves;
};

// The spill positions of the value i are 8i to 8i + 7, where a spill
// position spills one value; in some functions the values share the
// positions 0 to 7 instead. A fill position is its spill position above
// `fillPositions`.
inline constexpr std::int64_t positionsPerValue = 8;
inline constexpr std::int64_t fillPositions = std::int64_t{1} << 32;

namespace detail {

// Interferences and classes of `count` values, and which values fit in a
// register that none of their neighbours takes.
template <typename K> struct Interference {
  std::vector<K> classes;
  std::vector<IntSet> nbrs;
  // Values that can keep a register of their class, or its one register,
  // by the colouring the interferences were built from.
  std::vector<bool> fixedFits;
  // Scratch values, which hold every register of their class.
  std::vector<bool> scratch;
};

// Whether values of a class may be scratch values: those of a class that
// the target splits may not, since a split value's register is made of the
// single registers of its parts.
template <typename K> using ScratchClass = std::function<bool(const K&)>;

// Pairs of distinct values drawn at random, up to `maxDegree` each, each
// value of a random class and one in fifty a scratch value: mostly more
// than the registers can hold.
template <typename T>
Interference<typename T::Key>
denseInterference(const Draw& draw, std::size_t count, std::size_t maxDegree,
                  const std::vector<RegClassDef<typename T::Key, typename T::Reg>>& defs,
                  const ScratchClass<typename T::Key>& scratchClass) {
  Interference<typename T::Key> g{{defs.front().first},
                                  std::vector<IntSet>(count + 1),
                                  std::vector<bool>(count + 1, false),
                                  std::vector<bool>(count + 1, false)};
  for (std::size_t i = 1; i <= count; ++i) {
    g.classes.push_back(defs[draw(defs.size())].first);
    g.scratch[i] = scratchClass(g.classes[i]) && draw(50) == 0;
  }
  for (std::size_t i = 1; i <= count; ++i) {
    const std::size_t wanted = draw(maxDegree + 1);
    for (std::size_t tries = 0; tries < wanted && g.nbrs[i].size() < maxDegree; ++tries) {
      const std::size_t j = 1 + draw(count);
      if (j == i || g.nbrs[j].size() >= maxDegree)
        continue;
      g.nbrs[i] = g.nbrs[i].insert(static_cast<std::int64_t>(j));
      g.nbrs[j] = g.nbrs[j].insert(static_cast<std::int64_t>(i));
    }
  }
  return g;
}

// Live ranges on a line, most short and some long, each given a register
// (of a random class holding one) whose parts no live value holds; values
// overlapping in time interfere. A value of a class that the target splits
// takes a register only when every register of its class is free: its
// parts are coloured one by one, so a part's neighbours may take the
// register beside its partner's, and a wide value live beside values in
// halves of both wide registers would then mostly fail to colour. One value
// in ten whose class has no register held by a live value, and may have
// scratch values, is a scratch value and holds them all. A value that
// finds no free register interferes with nothing, unless the function is
// `overfull`: then it, and every twentieth value or so, is live all the
// same. These take a random class; the rest can be coloured by the
// registers they were given. Interferences beyond `maxDegree` are left
// out, which keeps that colouring.
template <typename T>
Interference<typename T::Key>
liveRangeInterference(const Draw& draw, std::size_t count, std::size_t maxDegree, bool overfull,
                      const std::vector<RegClassDef<typename T::Key, typename T::Reg>>& defs,
                      const ScratchClass<typename T::Key>& scratchClass) {
  using K = typename T::Key;
  using R = typename T::Reg;
  const std::size_t line = 4 * count + 8;
  struct Range {
    std::size_t start, end;
  };
  std::vector<Range> ranges;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t start = draw(line);
    const std::size_t length = draw(5) == 0 ? 1 + draw(line / 4 + 1) : 1 + draw(6);
    ranges.push_back({start, start + length});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.start < b.start; });
  // Identities in a random order of the ranges.
  std::vector<std::size_t> identity(count);
  for (std::size_t i = 0; i < count; ++i)
    identity[i] = i + 1;
  for (std::size_t i = count; i > 1; --i)
    std::swap(identity[i - 1], identity[draw(i)]);

  Interference<K> g{std::vector<K>(count + 1, defs.front().first), std::vector<IntSet>(count + 1),
                    std::vector<bool>(count + 1, false), std::vector<bool>(count + 1, false)};
  // The classes whose values may not be scratch values are those that the
  // target splits.
  const auto splitClass = [&scratchClass](const K& c) { return !scratchClass(c); };
  std::map<R, std::size_t> busyUntil;
  std::vector<std::size_t> live;
  for (std::size_t i = 0; i < count; ++i) {
    const Range& r = ranges[i];
    const std::size_t k = identity[i];
    std::erase_if(live, [&](std::size_t j) { return ranges[j].end <= r.start; });
    const auto free = [&](const R& reg) {
      const std::vector<R> parts = regParts(reg);
      return std::all_of(parts.begin(), parts.end(),
                         [&](const R& p) { return busyUntil[p] <= r.start; });
    };
    std::vector<std::pair<K, R>> fits;
    for (const auto& [c, regs] : defs)
      for (const R& reg : regs)
        if (free(reg) && (!splitClass(c) || std::all_of(regs.begin(), regs.end(), free)))
          fits.emplace_back(c, reg);
    if (fits.empty() && !overfull) {
      g.classes[k] = defs[draw(defs.size())].first;
      continue;
    }
    if (fits.empty() || (overfull && draw(20) == 0)) {
      g.classes[k] = defs[draw(defs.size())].first;
    } else {
      const auto& [c, reg] = fits[draw(fits.size())];
      g.classes[k] = c;
      g.fixedFits[k] = true;
      const std::vector<R>& classRegs = std::find_if(defs.begin(), defs.end(), [&](const auto& d) {
                                          return d.first == c;
                                        })->second;
      g.scratch[k] =
          scratchClass(c) && std::all_of(classRegs.begin(), classRegs.end(), free) && draw(10) == 0;
      for (const R& held : g.scratch[k] ? classRegs : std::vector<R>{reg})
        for (const R& p : regParts(held))
          busyUntil[p] = r.end;
    }
    for (const std::size_t j : live) {
      const std::size_t other = identity[j];
      if (g.nbrs[k].size() >= maxDegree || g.nbrs[other].size() >= maxDegree)
        continue;
      g.nbrs[k] = g.nbrs[k].insert(static_cast<std::int64_t>(other));
      g.nbrs[other] = g.nbrs[other].insert(static_cast<std::int64_t>(k));
    }
    live.push_back(i);
  }
  return g;
}

// The half of a register of the class `wide` that every register of the
// class `narrow` is, when there is one; a class of low and high halves
// takes either, as `draw` decides.
template <typename T>
std::optional<RegPart>
boundPart(const Draw& draw, const std::vector<RegClassDef<typename T::Key, typename T::Reg>>& defs,
          const typename T::Key& wide, const typename T::Key& narrow) {
  using R = typename T::Reg;
  const auto regsOf = [&](const typename T::Key& c) {
    return std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == c; })
        ->second;
  };
  const std::vector<R> wideRegs = regsOf(wide);
  const std::vector<R> narrowRegs = regsOf(narrow);
  if (regWidth(wideRegs.front()) <= regWidth(narrowRegs.front()))
    return std::nullopt;
  bool low = false;
  bool high = false;
  for (const R& n : narrowRegs) {
    const bool isLow = std::any_of(wideRegs.begin(), wideRegs.end(),
                                   [&](const R& w) { return lowRegPart(w) == n; });
    const bool isHigh = std::any_of(wideRegs.begin(), wideRegs.end(),
                                    [&](const R& w) { return highRegPart(w) == n; });
    if (!isLow && !isHigh)
      return std::nullopt;
    low = low || isLow;
    high = high || isHigh;
  }
  if (low && high)
    return draw(2) == 0 ? RegPart::Low : RegPart::High;
  return low ? RegPart::Low : RegPart::High;
}

} // namespace detail

// A function of `shape` over the classes of `T`. Identities run from 1 up;
// every interference and move is symmetric, and moves join nodes that do
// not interfere, of one class or of a wide class and one of its halves. Most functions are live
// ranges that the registers can hold, some are live ranges that overflow them, and one in ten has
// random interferences that mostly exceed them. Values of one-register classes that fit are fixed
// to their register now and then, and values of any class that the target does not split are
// scratch values now and then. In three functions in twenty a few values are fixed although they
// may not fit and a few are register variables, and half the values with neighbours have a
// spill-conflict record; in the others nearly all have one. One record in ten is flagged, and in
// one function in ten the values share their spill positions. Every spill position has a node
// output, which reads an input half the time. Two functions in three are of the smallest tenth
// of the sizes.
template <typename T>
RandomFunction<typename T::Key> randomFunction(const Draw& draw, Shape shape) {
  using K = typename T::Key;
  const auto splitTable = modelOf<T>()->rcSplitRCs.get();
  auto defs = T::classDefs();
  if (!shape.splitValues)
    std::erase_if(defs, [&](const auto& d) { return splitTable.contains(keyNumber(d.first)); });
  const auto chance = [&draw](std::size_t percent) { return draw(100) < percent; };
  const detail::ScratchClass<K> scratchClass = [&splitTable](const K& c) {
    return !splitTable.contains(keyNumber(c));
  };
  RandomFunction<K> f;
  // Two functions in three are of the smallest tenth of the sizes, where
  // registers are left free around spills.
  const std::size_t sizes = shape.maxNodes - shape.minNodes + 1;
  const std::size_t count = shape.minNodes + draw(draw(3) == 0 ? sizes : (sizes + 9) / 10);
  const detail::Interference<K> g =
      draw(10) == 0 ? detail::denseInterference<T>(draw, count, shape.maxDegree, defs, scratchClass)
                    : detail::liveRangeInterference<T>(draw, count, shape.maxDegree, draw(10) == 0,
                                                       defs, scratchClass);
  const bool sharedPositions = chance(10);
  // Whether values may be fixed although they do not fit or be register
  // variables, which no spill can help, and fewer values have records.
  const bool constrained = chance(15);
  const std::vector<K>& classes = g.classes;
  const std::vector<IntSet>& nbrs = g.nbrs;
  std::vector<IntSet> moves(count + 1);
  const auto id = [](std::size_t i) { return static_cast<std::int64_t>(i); };
  const auto oneRegister = [&defs](const K& c) {
    const auto def =
        std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == c; });
    return def->second.size() == 1;
  };
  for (std::size_t i = 1; i <= count; ++i) {
    if (!chance(10))
      continue;
    const std::size_t j = 1 + draw(count);
    if (j == i || nbrs[i].contains(id(j)))
      continue;
    if (classes[j] != classes[i]) {
      const auto firstRegister = [&defs](const K& c) {
        return std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == c; })
            ->second.front();
      };
      const bool iWide = regWidth(firstRegister(classes[i])) > regWidth(firstRegister(classes[j]));
      const std::size_t wide = iWide ? i : j;
      const std::size_t narrow = iWide ? j : i;
      const std::optional<RegPart> part =
          detail::boundPart<T>(draw, defs, classes[wide], classes[narrow]);
      if (!part || splitTable.contains(keyNumber(classes[wide])) ||
          splitTable.contains(keyNumber(classes[narrow])))
        continue;
      f.boundMoves[{id(std::min(i, j)), id(std::max(i, j))}] = {id(wide), id(narrow), *part};
    }
    moves[i] = moves[i].insert(id(j));
    moves[j] = moves[j].insert(id(i));
  }
  for (std::size_t i = 1; i <= count; ++i) {
    f.pseudoInfo = f.pseudoInfo.insert(id(i), {classes[i], nbrs[i], moves[i]});
    const bool fixable = g.fixedFits[i] && oneRegister(classes[i]);
    if (chance(fixable ? 50 : constrained ? 3 : 0))
      f.preAssigned = f.preAssigned.insert(id(i));
    if (g.scratch[i])
      f.scratch = f.scratch.insert(id(i));
    if (constrained && chance(3))
      f.registerVariables = f.registerVariables.insert(id(i));
    if (nbrs[i].empty() || !chance(constrained ? 50 : 95))
      continue;
    SpillConflicts record{{}, {}, {}, {}, {}, {chance(10)}};
    for (const std::int64_t k : nbrs[i]) {
      if (chance(constrained ? 50 : 15))
        continue;
      record.otherResourceTree = record.otherResourceTree.insert(k);
      if (chance(constrained ? 25 : 5))
        record.otherTipResources = record.otherTipResources.insert(k);
      const std::int64_t at =
          (sharedPositions ? 0 : positionsPerValue * id(i)) + id(draw(positionsPerValue));
      record.spillPos = record.spillPos.insert(k, at);
      record.fillPos = record.fillPos.insert(k, fillPositions + at);
      if (chance(30))
        f.positionSet = f.positionSet.insert(fillPositions + at);
      if (f.nodeOutputs.contains(at))
        continue;
      NodeOutput out;
      if (chance(50))
        out.allInputResources = {1};
      if (chance(50))
        out.registerOutputRule = Transfer{false};
      f.nodeOutputs = f.nodeOutputs.insert(at, std::move(out));
    }
    f.spillConflicts = f.spillConflicts.insert(id(i), std::move(record));
  }
  // The extra node joins the graph after the split: its class is one the
  // target does not split.
  std::vector<K> unsplit;
  for (const auto& [k, regs] : defs)
    if (!splitTable.contains(keyNumber(k)))
      unsplit.push_back(k);
  if (chance(10))
    f.extraNodeRequest = ExtraNode<K>{unsplit[draw(unsplit.size())]};
  else if (chance(5))
    f.extraNodeRequest = ExtraNode<K>{std::nullopt};
  return f;
}

// The identity of the extra node that the function asks for, if any, with
// the default supply: the parts that splitting makes take the identities
// above the largest pseudo register (and above 0) first, one for each part
// after a value's first, and the extra node the next.
template <typename T>
std::optional<std::int64_t> extraNodeIdentity(const RandomFunction<typename T::Key>& f) {
  if (!extraNodeClass(f.extraNodeRequest))
    return std::nullopt;
  const auto splitTable = modelOf<T>()->rcSplitRCs.get();
  std::int64_t largest = 0;
  std::int64_t parts = 0;
  for (const auto& [k, fact] : f.pseudoInfo) {
    largest = std::max(largest, k);
    if (const auto* split = splitTable.find(keyNumber(fact.rc)))
      parts += static_cast<std::int64_t>(split->splitParts.size()) - 1;
  }
  return largest + 1 + parts;
}

// The classes in which a spilled value of class `c` may be kept: every
// other class whose registers are as wide.
template <typename T> CandidateClasses<typename T::Key> narrowerClasses() {
  using K = typename T::Key;
  return [](const K& c) {
    const auto defs = T::classDefs();
    const auto own =
        std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == c; });
    std::vector<K> out;
    for (const auto& [k, regs] : defs)
      if (k != c && regWidth(regs.front()) == regWidth(own->second.front()))
        out.push_back(k);
    return out;
  };
}

// A policy that merges every move into the lower identity.
inline CoalesceNodesKeep keepLower() {
  return [](const auto&, std::int64_t candidate, std::int64_t partner) {
    return std::optional<CoalesceChoice>(
        {std::min(candidate, partner), std::max(candidate, partner), std::nullopt});
  };
}

// The allocator's input for the function on `T`, tracing off.
template <typename T>
RegisterAllocateInput<typename T::Key, typename T::Reg>
inputOf(const RandomFunction<typename T::Key>& f) {
  return {modelOf<T>(),
          false,
          f.spillConflicts,
          narrowerClasses<T>(),
          f.positionSet,
          f.nodeOutputs,
          std::nullopt,
          [bound = f.boundMoves](const auto& coalescedWithOf, std::int64_t candidate,
                                 std::int64_t partner) {
            // The move may be one of the values the two nodes absorbed.
            for (const std::int64_t a : coalescedWithOf(candidate).insert(candidate))
              for (const std::int64_t b : coalescedWithOf(partner).insert(partner))
                if (const auto found = bound.find({std::min(a, b), std::max(a, b)});
                    found != bound.end()) {
                  const bool candidateWide = found->second.kept == a;
                  return std::optional<CoalesceChoice>({candidateWide ? candidate : partner,
                                                        candidateWide ? partner : candidate,
                                                        found->second.part});
                }
            return keepLower()(coalescedWithOf, candidate, partner);
          },
          f.preAssigned,
          f.registerVariables,
          [scratch = f.scratch](std::int64_t k) { return scratch.contains(k); },
          f.extraNodeRequest,
          f.pseudoInfo};
}

// The function without what constrains its colouring beyond its classes,
// interferences and moves: no fixed, scratch or register-variable values,
// no spill-conflict records and no extra node.
template <typename K> RandomFunction<K> unconstrained(const RandomFunction<K>& f) {
  RandomFunction<K> plain;
  plain.pseudoInfo = f.pseudoInfo;
  plain.boundMoves = f.boundMoves;
  return plain;
}

// The fault of the allocation of `f` on `T` when it fails a colourable
// function: with nothing but classes, interferences and moves, of classes
// the target does not split, a function that a greedy simplification proves
// colourable ends in an allocation.
template <typename T>
std::vector<std::string> colourableFunctionFaults(const RandomFunction<typename T::Key>& f) {
  const auto splitTable = modelOf<T>()->rcSplitRCs.get();
  for (const auto& [k, fact] : f.pseudoInfo)
    if (splitTable.contains(keyNumber(fact.rc)))
      return {};
  const RandomFunction<typename T::Key> plain = unconstrained(f);
  if (!allocation_verifier::provablyColourable(T::classDefs(), plain.pseudoInfo))
    return {};
  if (std::holds_alternative<ColoringFailed<typename T::Key, typename T::Reg>>(
          registerAllocate(inputOf<T>(plain))))
    return {"the colourable function without its constraints fails to colour"};
  return {};
}

// The function as the text of a test case: each part as C++ initialisers.
template <typename K> std::string caseText(const RandomFunction<K>& f) {
  const auto set = [](const IntSet& s) {
    std::string out = "{";
    for (const std::int64_t k : s)
      out += (out.size() > 1 ? ", " : "") + std::to_string(k);
    return out + "}";
  };
  const auto positions = [](const IntMap<std::int64_t>& m) {
    std::string out = "{";
    for (const auto& [k, v] : m)
      out += (out.size() > 1 ? ", {" : "{") + std::to_string(k) + ", " + std::to_string(v) + "}";
    return out + "}";
  };
  std::string out = "pseudoInfo:\n";
  for (const auto& [k, fact] : f.pseudoInfo)
    out += "  {" + std::to_string(k) + ", {" + common::show(fact.rc) + ", " + set(fact.nbrs) +
           ", " + set(fact.moves) + "}},\n";
  out += "preAssigned: " + set(f.preAssigned) + "\nregisterVariables: " + set(f.registerVariables) +
         "\nscratch: " + set(f.scratch) + "\nspillConflicts:\n";
  for (const auto& [k, r] : f.spillConflicts)
    out += "  {" + std::to_string(k) + ", {fillPos " + positions(r.fillPos) + ", spillPos " +
           positions(r.spillPos) + ", tips " + set(r.otherTipResources) + ", tree " +
           set(r.otherResourceTree) + "}},\n";
  out += "nodeOutputs:\n";
  for (const auto& [at, o] : f.nodeOutputs)
    out += "  {" + std::to_string(at) + ", " + common::show(o) + "},\n";
  out += "positionSet: " + set(f.positionSet) + "\nboundMoves:";
  for (const auto& [pair, choice] : f.boundMoves)
    out += " {" + std::to_string(choice.kept) + " keeps " + std::to_string(choice.absorbed) + ", " +
           common::show(*choice.part) + "}";
  out += "\nextraNodeRequest: ";
  if (const auto* extra = std::get_if<ExtraNode<K>>(&f.extraNodeRequest))
    out += "ExtraNode " + common::show(extra->regClass);
  else
    out += "NoExtraNode";
  return out + "\n";
}

} // namespace vornale::translator::compiler::cg::ra::allocate_test

// The phases of the allocator over the key K and register R, with no
// register operations nor target registers carried.
#define VORNALE_ALLOCATOR_PHASES_INSTANCE(EXTERN, K, R)                                            \
  EXTERN template ::vornale::translator::compiler::cg::ra::AllocatorSetup<K, R, std::monostate,    \
                                                                          std::monostate>          \
  vornale::translator::compiler::cg::ra::setUpAllocation(                                          \
      std::shared_ptr<const ::vornale::translator::compiler::cg::RegInfo<K, R, std::monostate,     \
                                                                         std::monostate>>,         \
      bool, ::vornale::translator::compiler::Supply,                                               \
      ::vornale::translator::compiler::cg::ra::CoalesceNodesKeep,                                  \
      const ::vornale::translator::compiler::IntSet&,                                              \
      const ::vornale::translator::compiler::IntSet&,                                              \
      const ::vornale::translator::compiler::cg::ra::ScratchTest&, const std::optional<K>&,        \
      const ::vornale::translator::compiler::cg::ra::NodeFacts<K>&);                               \
  EXTERN template ::vornale::translator::compiler::cg::ra::StackedBatch<K, R, std::monostate,      \
                                                                        std::monostate>            \
  vornale::translator::compiler::cg::ra::stackNodes(                                               \
      const ::vornale::translator::compiler::cg::ra::WorkSet<K, R, std::monostate,                 \
                                                             std::monostate>&,                     \
      const ::vornale::translator::compiler::cg::ra::Graph<K, R>&,                                 \
      const ::vornale::translator::compiler::cg::ra::Graph<K, R>&);                                \
  EXTERN template ::vornale::translator::compiler::cg::ra::StepResult<K, R, std::monostate,        \
                                                                      std::monostate>              \
  vornale::translator::compiler::cg::ra::coalesceStep(                                             \
      const ::vornale::translator::compiler::cg::ra::WorkSet<K, R, std::monostate,                 \
                                                             std::monostate>&,                     \
      ::vornale::translator::compiler::cg::ra::CoalesceRefusals<K, R>*);                           \
  EXTERN template ::vornale::translator::compiler::cg::ra::StepResult<K, R, std::monostate,        \
                                                                      std::monostate>              \
  vornale::translator::compiler::cg::ra::freezeStepWithCount(                                      \
      const ::vornale::translator::compiler::cg::ra::WorkSet<K, R, std::monostate,                 \
                                                             std::monostate>&,                     \
      std::int64_t);                                                                               \
  EXTERN template ::vornale::translator::compiler::cg::ra::StepResult<K, R, std::monostate,        \
                                                                      std::monostate>              \
  vornale::translator::compiler::cg::ra::spillStep(                                                \
      const ::vornale::translator::compiler::cg::ra::WorkSet<K, R, std::monostate,                 \
                                                             std::monostate>&,                     \
      const ::vornale::translator::compiler::cg::ra::SpillConflictMap&);                           \
  EXTERN template ::vornale::translator::compiler::cg::ra::SelectResult<K, R>                      \
  vornale::translator::compiler::cg::ra::selectColors(                                             \
      const ::vornale::translator::compiler::cg::ra::SelectContext<K, R, std::monostate,           \
                                                                   std::monostate>&);              \
  EXTERN template ::vornale::translator::compiler::cg::ra::SpillToRegisterResult<K, R>             \
  vornale::translator::compiler::cg::ra::spillToRegPass(                                           \
      const ::vornale::translator::compiler::cg::ra::SpillToRegisterContext<K, R, std::monostate,  \
                                                                            std::monostate>&,      \
      const ::vornale::translator::compiler::cg::ra::SelectResult<K, R>&,                          \
      ::vornale::translator::compiler::Supply)

// The allocator, its phases, and the random functions that its tests and
// its fuzz target draw, on a test target `T`: instantiated once, for the pair
// and the split targets, in the test support library
// (register_allocate_test_support.cpp), instead of again in each source that
// allocates or runs a phase (EXTERN is `extern` for the declaration, empty
// for the instantiation).
#define VORNALE_ALLOCATE_TEST_INSTANCE(EXTERN, T)                                                  \
  VORNALE_ALLOCATOR_PHASES_INSTANCE(EXTERN, T::Key, T::Reg);                                       \
  EXTERN template ::vornale::translator::compiler::cg::ra::RegAllocOutcome<                        \
      T::Key, T::Reg, ::vornale::translator::compiler::cg::SpillInfo<T::Reg>>                      \
  vornale::translator::compiler::cg::ra::registerAllocate(                                         \
      const ::vornale::translator::compiler::cg::ra::RegisterAllocateInput<                        \
          T::Key, T::Reg, std::monostate, std::monostate>&);                                       \
  EXTERN template std::shared_ptr<                                                                 \
      const ::vornale::translator::compiler::cg::RegInfo<T::Key, T::Reg>>                          \
  vornale::translator::compiler::cg::ra::allocate_test::modelOf<T>();                              \
  EXTERN template ::vornale::translator::compiler::cg::ra::allocate_test::RandomFunction<T::Key>   \
  vornale::translator::compiler::cg::ra::allocate_test::randomFunction<T>(                         \
      const ::vornale::translator::compiler::cg::ra::allocate_test::Draw&,                         \
      ::vornale::translator::compiler::cg::ra::allocate_test::Shape);                              \
  EXTERN template ::vornale::translator::compiler::cg::ra::RegisterAllocateInput<T::Key, T::Reg>   \
  vornale::translator::compiler::cg::ra::allocate_test::inputOf<T>(                                \
      const ::vornale::translator::compiler::cg::ra::allocate_test::RandomFunction<T::Key>&);      \
  EXTERN template std::string vornale::translator::compiler::cg::ra::allocate_test::caseText(      \
      const ::vornale::translator::compiler::cg::ra::allocate_test::RandomFunction<T::Key>&)

VORNALE_ALLOCATE_TEST_INSTANCE(extern,
                               ::vornale::translator::compiler::cg::test_targets::PairTarget);
VORNALE_ALLOCATE_TEST_INSTANCE(extern,
                               ::vornale::translator::compiler::cg::test_targets::SplitTarget);
