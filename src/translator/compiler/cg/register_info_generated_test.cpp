/*
 * Generates random register hierarchies with classes over them and compares the fields of the
 * resulting record with a slow, direct computation. generate draws a GenTarget, infoOf turns it
 * into a record, and BruteForce derives the same facts from the hierarchy with plain sets.
 * Registers are plain integers in the description and become GenReg values, which point back into
 * it, so a target must outlive its record. The forest is checked by its properties when
 * overlapping classes are nested, and by its ordering error otherwise.
 */
#include "translator/compiler/cg/register_info_test_support.hpp"

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::register_info_test {
namespace {

using namespace test_targets;
using type_test::expectInternalError;

// --- Generated descriptions, checked against a direct computation

// A generated target: single registers, pairs of two singles and quads of
// two pairs, by identity; the register list is the identities in a shuffled
// order.
struct GenDesc {
  // These vectors run in parallel, indexed by register identity, and must grow together.
  std::vector<std::string> names;
  // The registers one level down. A single register lists itself, and that is how the code
  // recognises the bottom of the hierarchy.
  std::vector<std::vector<int>> direct;
  // Empty for single registers, which have no halves.
  std::vector<std::optional<int>> low, high;
  std::vector<std::int64_t> width;
  // Identities in list order. The position in this list, not the identity, is the number the
  // record gives a register.
  std::vector<int> listed;
};

// Comparison uses the identity alone, so registers of two different descriptions must not be
// mixed: they would compare equal. The pointer is not owned.
struct GenReg {
  int id;
  const GenDesc* desc;
  friend bool operator==(const GenReg& a, const GenReg& b) { return a.id == b.id; }
  friend auto operator<=>(const GenReg& a, const GenReg& b) { return a.id <=> b.id; }
};
void showsPrec(std::string& out, int, const GenReg& r) { out += r.desc->names[r.id]; }
// Goes down one level only; a single register yields itself.
std::vector<GenReg> regParts1(const GenReg& r) {
  std::vector<GenReg> out;
  for (int d : r.desc->direct[r.id])
    out.push_back({d, r.desc});
  return out;
}
std::optional<GenReg> lowRegPart(const GenReg& r) {
  if (const auto low = r.desc->low[r.id])
    return GenReg{*low, r.desc};
  return std::nullopt;
}
std::optional<GenReg> highRegPart(const GenReg& r) {
  if (const auto high = r.desc->high[r.id])
    return GenReg{*high, r.desc};
  return std::nullopt;
}
std::int64_t regWidth(const GenReg& r) { return r.desc->width[r.id]; }

// Reports an operation lost from GenReg here, at compile time, before it turns into a long
// template error further down.
static_assert(TargetRegister<GenReg>);

// Classes hold identities instead of GenReg values, so the target contains no pointer into itself
// and can be returned or moved freely.
struct GenTarget {
  GenDesc desc;
  std::vector<RegClassDef<Key8, int>> classes;
  std::set<Key8> split;
};

// The caller's generator is advanced by each draw, so adding or reordering draws changes this
// target and all later ones from the same generator.
GenTarget generate(std::mt19937& rng) {
  GenTarget t;
  GenDesc& d = t.desc;
  // Appends one register to all the parallel vectors and returns its identity. An empty part list
  // means a single register, stored as its own part.
  const auto add = [&](std::string name, std::vector<int> direct, std::int64_t width,
                       std::optional<int> low, std::optional<int> high) {
    const int id = static_cast<int>(d.names.size());
    d.names.push_back(std::move(name));
    d.direct.push_back(direct.empty() ? std::vector<int>{id} : std::move(direct));
    d.width.push_back(width);
    d.low.push_back(low);
    d.high.push_back(high);
    return id;
  };
  const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  // Two to seven single registers, with identities 0 up to singles - 1.
  const int singles = 2 + static_cast<int>(rng() % 6);
  for (int i = 0; i < singles; ++i)
    add("s" + std::to_string(i), {}, 8, std::nullopt, std::nullopt);
  // Slot j stands for singles 2j and 2j + 1. A pair that is not made still takes its slot, so
  // neighbouring slots remain neighbouring pairs when quads are formed. With five singles there
  // are two slots and s4 stays unpaired.
  std::vector<std::optional<int>> pairs;
  for (int i = 0; i + 1 < singles; i += 2)
    pairs.push_back(chance(70)
                        ? std::optional(add("p" + std::to_string(i), {i, i + 1}, 16, i, i + 1))
                        : std::nullopt);
  // At most three slots exist, so only slots 0 and 1 can form a quad, and only if both pairs were
  // made.
  for (std::size_t j = 0; j + 1 < pairs.size(); j += 2)
    if (pairs[j] && pairs[j + 1] && chance(60))
      add("q" + std::to_string(j), {*pairs[j], *pairs[j + 1]}, 32, *pairs[j], *pairs[j + 1]);
  const int count = static_cast<int>(d.names.size());
  d.listed.resize(static_cast<std::size_t>(count));
  // After the shuffle a register's number generally differs from its identity, so code that
  // confuses the two is caught.
  std::iota(d.listed.begin(), d.listed.end(), 0);
  std::shuffle(d.listed.begin(), d.listed.end(), rng);

  // Classes: mostly all registers of one level below one register, which
  // keeps the family nested; sometimes all registers of one width, or a
  // few registers at random.
  const auto below = [&](int id, std::int64_t width) {
    std::vector<int> found;
    const auto walk = [&](const auto& self, int at) -> void {
      if (d.width[at] == width) {
        found.push_back(at);
        return;
      }
      if (d.direct[at] != std::vector<int>{at})
        for (int p : d.direct[at])
          self(self, p);
    };
    walk(walk, id);
    return found;
  };
  // One to eight classes, keyed 0, 1, 2 and so on. BruteForce uses the key as an index into the
  // class list, so the two must stay in step.
  const int classCount = 1 + static_cast<int>(rng() % 8);
  for (int k = 0; k < classCount; ++k) {
    std::vector<int> regs;
    const int kind = static_cast<int>(rng() % 100);
    if (kind < 60) {
      const int top = static_cast<int>(rng() % count);
      std::vector<std::int64_t> widths;
      // Offers only widths that exist at or under top, such as 8 and 16 for a pair, so the class
      // cannot come out empty; an empty class makes the record fail.
      for (std::int64_t w = 8; w <= d.width[top]; w *= 2)
        widths.push_back(w);
      regs = below(top, widths[rng() % widths.size()]);
    } else if (kind < 85) {
      // The width is taken from an existing register, so at least that one matches.
      const std::int64_t width = d.width[rng() % count];
      for (int id = 0; id < count; ++id)
        if (d.width[id] == width)
          regs.push_back(id);
    } else {
      // One to three draws that may repeat a register or mix widths. This is the main source of
      // classes that overlap without being nested.
      const int size = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < size; ++i)
        regs.push_back(static_cast<int>(rng() % count));
    }
    std::shuffle(regs.begin(), regs.end(), rng);
    const Key8 key = static_cast<Key8>(k);
    t.classes.push_back({key, regs});
    // About one class in seven is marked as split, which keeps it out of the class forest.
    if (chance(15))
      t.split.insert(key);
  }
  return t;
}

// The direct computation: every set from the register hierarchy itself.
struct BruteForce {
  const GenTarget& t;
  std::map<int, std::int64_t> number;

  explicit BruteForce(const GenTarget& target) : t(target) {
    for (std::size_t at = 0; at < t.desc.listed.size(); ++at)
      number[t.desc.listed[at]] = static_cast<std::int64_t>(at);
  }
  // The numbers of the single registers under id. The recursion ends at a register that is its own
  // part, so a pair gives the numbers of its two singles, not its own number.
  std::set<std::int64_t> parts(int id) const {
    if (t.desc.direct[id] == std::vector<int>{id})
      return {number.at(id)};
    std::set<std::int64_t> out;
    for (int p : t.desc.direct[id])
      for (std::int64_t n : parts(p))
        out.insert(n);
    return out;
  }
  static bool meet(const std::set<std::int64_t>& a, const std::set<std::int64_t>& b) {
    return std::any_of(a.begin(), a.end(), [&](std::int64_t n) { return b.contains(n); });
  }
  // Numbers of the listed registers that share a single register with id. This includes id itself
  // as well as wholes that contain it: with p0 made, s0 aliases both s0 and p0.
  std::set<std::int64_t> aliases(int id) const {
    std::set<std::int64_t> out;
    for (const auto& [other, n] : number)
      if (meet(parts(id), parts(other)))
        out.insert(n);
    return out;
  }
  // Valid only because generate numbers the keys in the order of the class list.
  const std::vector<int>& regsOf(Key8 k) const {
    return t.classes[static_cast<std::size_t>(k)].second;
  }
  std::set<std::int64_t> classParts(Key8 k) const {
    std::set<std::int64_t> out;
    for (int r : regsOf(k))
      for (std::int64_t n : parts(r))
        out.insert(n);
    return out;
  }
  std::set<std::int64_t> classAliases(Key8 k) const {
    std::set<std::int64_t> out;
    for (int r : regsOf(k))
      for (std::int64_t n : aliases(r))
        out.insert(n);
    return out;
  }
  std::set<std::int64_t> classRegs(Key8 k) const {
    std::set<std::int64_t> out;
    for (int r : regsOf(k))
      out.insert(number.at(r));
    return out;
  }
  // For each register of c, counts the registers of b that it overlaps, and keeps the maximum.
  // With b holding s0 and s1 and c holding p0 the result is 2; swapped, it is 1. Since b is a set
  // here, a register drawn twice counts once.
  std::int64_t worst(Key8 b, Key8 c) const {
    std::int64_t most = 0;
    const auto regsB = classRegs(b);
    for (int r : regsOf(c)) {
      std::int64_t n = 0;
      for (std::int64_t a : aliases(r))
        n += regsB.contains(a) ? 1 : 0;
      most = std::max(most, n);
    }
    return most;
  }
  // Classes joined through chains of shared parts, as a component number
  // for each key.
  std::map<Key8, int> components(const std::vector<Key8>& keys) const {
    std::map<Key8, int> component;
    int next = 0;
    for (Key8 k : keys) {
      if (component.contains(k))
        continue;
      std::vector<Key8> todo{k};
      // A key is numbered when it enters the list, not when it leaves, so no key is queued twice.
      component[k] = next;
      while (!todo.empty()) {
        const Key8 at = todo.back();
        todo.pop_back();
        for (Key8 other : keys)
          if (!component.contains(other) && meet(classParts(at), classParts(other))) {
            component[other] = next;
            todo.push_back(other);
          }
      }
      ++next;
    }
    return component;
  }
  std::optional<Key8> toSize(Key8 ref, std::int64_t size, RegPart part) const {
    std::optional<Key8> best;
    // Empty for a single register, and an empty optional never equals a register, so such a
    // candidate simply does not match.
    const auto half = [&](int r) { return part == RegPart::High ? t.desc.high[r] : t.desc.low[r]; };
    // The first register stands for the class. In a class of mixed widths the shuffled order
    // decides, which works because infoOf passes on the same order.
    const auto width = [&](Key8 k) { return t.desc.width[regsOf(k).front()]; };
    for (std::size_t i = 0; i < t.classes.size(); ++i) {
      const Key8 cand = static_cast<Key8>(i);
      if (width(cand) != size)
        continue;
      bool corresponds = false;
      // The length of the list is what counts: a class in which one register was drawn twice is
      // treated as having several.
      if (regsOf(cand).size() == 1 && regsOf(ref).size() == 1) {
        const int r = regsOf(cand).front();
        const int q = regsOf(ref).front();
        // The narrower side must be the chosen half of the wider one. Equal widths match neither
        // branch, so a single-register class does not correspond to its own size.
        if (width(cand) < width(ref))
          corresponds = half(q) == r;
        else if (width(cand) > width(ref))
          corresponds = half(r) == q;
      } else {
        // One single-register class and one with several never correspond, even if their parts
        // agree.
        corresponds = regsOf(cand).size() > 1 && regsOf(ref).size() > 1 &&
                      classParts(cand) == classParts(ref);
      }
      // Overwrites an earlier hit, so the largest matching key is the answer.
      if (corresponds)
        best = cand;
    }
    return best;
  }
};

std::set<std::int64_t> asSet(const IntSet& s) { return {s.begin(), s.end()}; }

using GenInfo = std::shared_ptr<const RegInfo<Key8, GenReg>>;

// The registers point into t.desc, and the record uses them when its fields are first read. The
// caller must keep t alive and in place as long as the record is used.
GenInfo infoOf(const GenTarget& t) {
  std::vector<GenReg> registers;
  for (int id : t.desc.listed)
    registers.push_back({id, &t.desc});
  std::vector<RegClassDef<Key8, GenReg>> defs;
  for (const auto& [key, ids] : t.classes) {
    std::vector<GenReg> regs;
    for (int id : ids)
      regs.push_back({id, &t.desc});
    defs.push_back({key, regs});
  }
  IntMap<SplitRegClass<Key8, GenReg>> split;
  // insert returns the extended map, so the result has to be assigned back.
  for (Key8 k : t.split)
    split = split.insert(keyNumber(k), SplitRegClass<Key8, GenReg>{{k}, {}});
  return newRegisterInfo<Key8, GenReg>(registers, defs, {}, {}, split);
}

std::vector<Key8> keysOf(const GenTarget& t) {
  std::vector<Key8> keys;
  for (const auto& def : t.classes)
    keys.push_back(def.first);
  return keys;
}

// Ties two fields together: a zero in the worst-case table has to mean that the classes do not
// alias at all, and any overlap has to give at least 1.
void checkWorstCaseZeroExactlyForDisjointClasses(const auto& info, const auto& keys) {
  const auto& table = info->riWorstCache.get();
  for (const auto& b : keys)
    for (const auto& c : keys) {
      SCOPED_TRACE(common::show(b) + " against " + common::show(c));
      EXPECT_EQ(worstCacheLookup(b, c, table) == 0,
                !rcAliases(info->rircfun.get()(b), info->rircfun.get()(c)));
    }
}

TEST(GeneratedDescriptions, WorstCaseIsZeroExactlyForDisjointClasses) {
  checkWorstCaseZeroExactlyForDisjointClasses(
      newRegisterInfo<PairClass, PairReg>(PairTarget::registers(), PairTarget::classDefs()),
      common::allValues<PairClass>());
  // This target brings split classes, which have to appear in the worst-case table like any
  // others.
  checkWorstCaseZeroExactlyForDisjointClasses(
      newRegisterInfo<SplitClass, SplitReg>(SplitTarget::registers(), SplitTarget::classDefs(), {},
                                            {}, SplitTarget::splitRCs()),
      common::allValues<SplitClass>());
  for (const unsigned seed : {11U, 12U, 13U}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    // Must be a named local: the record made from it holds pointers into it.
    const GenTarget t = generate(rng);
    checkWorstCaseZeroExactlyForDisjointClasses(infoOf(t), keysOf(t));
  }
}

// The forest against the direct computation: when every two overlapping
// classes are nested, one tree per component, containment from root to
// leaf, disjoint siblings, each class once, the maps leading to its tree and
// path; otherwise the ordering failure.
void checkForest(const GenTarget& t, const BruteForce& brute, const RegClassTrees<Key8>& trees) {
  // Split classes are left out before the components are computed. One of them could otherwise
  // join two components that are separate trees in the forest.
  std::vector<Key8> inForest;
  for (Key8 k : keysOf(t))
    if (!t.split.contains(k))
      inForest.push_back(k);
  const auto component = brute.components(inForest);
  std::map<Key8, int> seen;
  // The smallest key of each tree, in forest order, for the ordering check at the end.
  std::vector<Key8> smallest;
  for (const auto& root : trees.rctClassTrees) {
    std::set<int> components;
    Key8 least = root->label.front();
    // The path is passed by value, so each branch extends its own copy and siblings do not see
    // each other's vertices.
    const auto walk = [&](const auto& self, const ClassTreePtr<Key8>& v,
                          std::vector<ClassTreePtr<Key8>> path) -> void {
      // Put in front, so the path runs from the vertex up to the root, which is how rctVertexPaths
      // stores it.
      path.insert(path.begin(), v);
      const auto parts = brute.classParts(v->label.front());
      // A vertex may carry several classes, but only if their parts are equal.
      for (Key8 k : v->label) {
        EXPECT_EQ(brute.classParts(k), parts) << common::show(k);
        ++seen[k];
        components.insert(component.at(k));
        least = std::min(least, k);
        // Asserted before the lookup result is dereferenced. The assertion returns from the
        // lambda, which is why the lambda returns void.
        ASSERT_TRUE(trees.rctRootMap.contains(keyNumber(k)));
        EXPECT_EQ(*trees.rctRootMap.find(keyNumber(k)), root);
        ASSERT_TRUE(trees.rctVertexPaths.contains(keyNumber(k)));
        EXPECT_EQ(*trees.rctVertexPaths.find(keyNumber(k)), path);
      }
      for (std::size_t i = 0; i < v->children.size(); ++i) {
        const auto childParts = brute.classParts(v->children[i]->label.front());
        EXPECT_TRUE(
            std::includes(parts.begin(), parts.end(), childParts.begin(), childParts.end()));
        // Containment has to be strict, since a class with equal parts belongs in the same label.
        EXPECT_NE(childParts, parts);
        for (std::size_t j = 0; j < i; ++j)
          EXPECT_FALSE(
              BruteForce::meet(childParts, brute.classParts(v->children[j]->label.front())));
        self(self, v->children[i], path);
      }
    };
    walk(walk, root, {});
    EXPECT_EQ(components.size(), 1U);
    smallest.push_back(least);
  }
  // Indexing adds a zero entry for a class that was not visited, so an absent class fails here,
  // and the size comparison after the loop catches classes that should not be in the forest.
  for (Key8 k : inForest)
    EXPECT_EQ(seen[k], 1) << common::show(k);
  EXPECT_EQ(seen.size(), inForest.size());
  std::set<int> allComponents;
  for (const auto& [k, c] : component)
    allComponents.insert(c);
  EXPECT_EQ(trees.rctClassTrees.size(), allComponents.size());
  // Read backwards the smallest keys must ascend, so the trees stand in descending order, for
  // example D, C, A.
  EXPECT_TRUE(std::is_sorted(smallest.rbegin(), smallest.rend()));
  EXPECT_EQ(trees.rctRootMap.size(), inForest.size());
  EXPECT_EQ(trees.rctVertexPaths.size(), inForest.size());
}

TEST(GeneratedDescriptions, EveryFieldAgreesWithADirectComputation) {
  // A fixed start value and one generator for all rounds: a failing round can be reproduced only
  // by running the rounds before it too.
  std::mt19937 rng(272);
  int ordered = 0;
  int unordered = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const GenTarget t = generate(rng);
    // Both the direct computation and the record refer to t, so it is declared before them and
    // lives for the whole round.
    const BruteForce brute(t);
    const GenInfo info = infoOf(t);
    const auto keys = keysOf(t);
    const auto rc = info->rircfun.get();

    for (Key8 k : keys) {
      SCOPED_TRACE(common::show(k));
      EXPECT_EQ(asSet(rc(k).rcAliasParts.get()), brute.classParts(k));
      EXPECT_EQ(asSet(rc(k).rcAliasSet.get()), brute.classAliases(k));
      EXPECT_EQ(asSet(rc(k).rcRegs.get()), brute.classRegs(k));
    }
    // Takes every ordered pair, which covers a register with itself and both argument orders.
    for (int a : t.desc.listed)
      for (int b : t.desc.listed)
        EXPECT_EQ(info->riRegAlias.get()(GenReg{a, &t.desc}, GenReg{b, &t.desc}),
                  BruteForce::meet(brute.parts(a), brute.parts(b)));

    // Split classes are included here, unlike in checkForest: pools cover all classes.
    const auto component = brute.components(keys);
    const auto& table = info->riWorstCache.get();
    for (Key8 b : keys)
      for (Key8 c : keys) {
        EXPECT_EQ(info->riPool.get()(b, c), component.at(b) == component.at(c));
        EXPECT_EQ(worstCacheLookup(b, c, table), brute.worst(b, c));
      }

    const auto toSize = info->rcToSize.get();
    for (Key8 ref : keys)
      for (std::int64_t size : {8, 16, 32, 64})
        for (RegPart part : {RegPart::High, RegPart::Low}) {
          const auto found = toSize(rc(ref), size, part);
          EXPECT_EQ(found ? std::optional(found->rcKey) : std::nullopt,
                    brute.toSize(ref, size, part));
        }

    // Whether the forest can exist: every two classes outside the split set must be disjoint or
    // one must contain the other. Parts 0 and 1 against 1 and 2 overlap with neither containing
    // the other, which makes the description unorderable.
    bool nested = true;
    for (Key8 a : keys)
      for (Key8 b : keys) {
        if (t.split.contains(a) || t.split.contains(b))
          continue;
        const auto pa = brute.classParts(a);
        const auto pb = brute.classParts(b);
        nested = nested && (!BruteForce::meet(pa, pb) ||
                            std::includes(pa.begin(), pa.end(), pb.begin(), pb.end()) ||
                            std::includes(pb.begin(), pb.end(), pa.begin(), pa.end()));
      }
    if (nested) {
      ++ordered;
      checkForest(t, brute, info->riClassTrees.get());
    } else {
      ++unordered;
      // Only a piece of the text is compared, because the rest of the message may vary with the
      // generated classes.
      try {
        info->riClassTrees.get();
        ADD_FAILURE() << "the forest of overlapping classes that are not nested was built";
      } catch (const common::MyException& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be ordered"), std::string::npos) << e.what();
      }
    }
  }
  // Both kinds of description were met.
  EXPECT_GT(ordered, 100);
  // Guards the generator: if a change made nearly all descriptions nested, the error path would go
  // almost unchecked while every round still passed.
  EXPECT_GT(unordered, 10);
}

} // namespace
} // namespace vornale::translator::compiler::cg::register_info_test
