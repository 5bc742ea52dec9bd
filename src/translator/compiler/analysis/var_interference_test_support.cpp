/*
 * Builds small integer functions in single assignment form and works out their liveness by plain
 * repetition, as a yardstick for tests of the variable analysis. Trees go into statements,
 * statements into blocks, and graphOf joins the blocks into a graph that bruteForce can take.
 * There one closure gathers what is live at a block's end and another walks the block backwards,
 * with the live sets at block starts carrying facts between blocks. The last line instantiates the
 * analysis templates that the header declares extern.
 */
#include "translator/compiler/analysis/var_interference_test_support.hpp"

#include "translator/compiler/analysis/var_interference.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <map>
#include <type_traits>
#include <variant>

namespace vornale::translator::compiler::analysis::var_analysis_test {

namespace {
namespace sg = il::statement_graph_test;
using Ctx = sg::Ctx;
using sg::AttrSSA;
using type_test::intType;

// The smaller key goes first, so that one pair has one spelling in the set whichever of its two
// variables is the one defined.
std::pair<S, S> ordered(S x, S y) { return x < y ? std::pair{x, y} : std::pair{y, x}; }
} // namespace

// This is the variable's address, not its value: store takes it as the target, while read wraps it
// in a Deref.
TS ref(std::int64_t n) {
  return il::pattern::RefVar<AttrSSA>(type_test::pointerTo(intType), il::noRefIdent, v(n), {});
}
TS read(std::int64_t n) { return il::pattern::Deref<AttrSSA>(intType, ref(n)); }
TS constant(std::int64_t n) { return il::pattern::LoadConst<AttrSSA>(intType, expr::Value{n}); }
TS plus(TS a, TS b) { return il::pattern::Add<AttrSSA>(intType, std::move(a), std::move(b)); }
TS store(TS target, TS value) {
  return il::pattern::Store<AttrSSA>(intType, std::move(target), std::move(value));
}
MiddleS quit(TS tree) { return il::QuitExpr<Ctx, TS>{at, std::move(tree)}; }
MiddleS assign(std::int64_t n, TS value) { return quit(store(ref(n), std::move(value))); }
MiddleS ret(TS tree) { return il::Return<Ctx, TS>{at, std::move(tree)}; }
MiddleS enter(std::vector<std::pair<std::int64_t, std::int64_t>> pairs) {
  ParameterPairs out;
  for (const auto& [s, t] : pairs)
    out.emplace_back(v(s), v(t));
  return il::Enter<Ctx, S>{at, std::move(out)};
}
LastS jump(std::int64_t to) { return il::Jump<Ctx>{at, sg::L(to)}; }
LastS branch(TS condition, std::int64_t to, std::int64_t otherwise) {
  return il::CondJump<Ctx, TS>{at, true, std::move(condition), sg::L(to), sg::L(otherwise)};
}
LastS exitNode() { return il::Exit<Ctx>{at}; }
Block<NS> block(std::int64_t label, std::vector<MiddleS> middles, LastS last) {
  return {il::Label<Ctx>{at, sg::L(label)}, std::move(middles), std::move(last)};
}
// The entry label fills three fields of the graph, and each block is keyed by the label in its own
// first node.
CfgS graphOf(std::int64_t entry, std::vector<Block<NS>> blocks) {
  CfgS cfg{sg::L(entry), sg::L(entry), {}, sg::L(entry), {}};
  for (auto& b : blocks)
    cfg.graph.emplace(std::get<il::Label<Ctx>>(b.first).label, std::move(b));
  return cfg;
}

CfgS lostEdgeLoop(bool swapped) {
  // The flag and the labels flip together, true with 3 then 4 or false with 4 then 3, so both
  // shapes have the same successors in a different order.
  const LastS loopBranch =
      il::CondJump<Ctx, TS>{at, !swapped, read(4), sg::L(swapped ? 4 : 3), sg::L(swapped ? 3 : 4)};
  return graphOf(1, {block(1, {enter({}), assign(2, constant(1)), assign(4, constant(3))}, jump(2)),
                     block(2, {}, loopBranch),
                     block(3,
                           {assign(5, plus(read(2), read(4))), assign(3, constant(5)),
                            assign(4, plus(read(4), read(3)))},
                           jump(2)),
                     block(4, {ret(read(2))}, exitNode())});
}

BruteForce bruteForce(const CfgS& cfg, const il::VariablesSSA& vars, const Keys& addressTaken) {
  const auto automatic = [&](S x) { return il::isAuto(il::lookupSSAVariable(x, vars).second); };
  const auto reads = [&](const TS& tree, Keys& live) {
    for (const S x : treeVariables(tree))
      if (automatic(x))
        live.insert(x);
  };
  std::map<Label, Keys> in;
  Pairs edges;
  Pairs together;
  const auto meet = [&](const Keys& live) {
    for (const S x : live)
      for (const S y : live)
        if (x < y)
          together.emplace(x, y);
  };
  // One backward step over a block from the facts held; records edges.
  const auto through = [&](const Block<NS>& b, Keys live) {
    // Covers the block's end, including what the last node reads; the call after each statement
    // covers the points before it.
    meet(live);
    for (auto it = b.middles.rbegin(); it != b.middles.rend(); ++it) {
      const auto defined = [&](S x) {
        if (!automatic(x))
          return;
        // Erasing x first keeps it from being paired with itself. The edges are recorded even if x
        // was not live, since a dead definition still writes its place. In lostEdgeLoop, 2 and 4
        // are live when 3 is defined, which gives (2, 3) and (3, 4).
        live.erase(x);
        for (const S y : live)
          edges.insert(ordered(x, y));
      };
      if (const auto* enter = std::get_if<il::Enter<Ctx, S>>(&*it)) {
        for (auto p = enter->pairs.rbegin(); p != enter->pairs.rend(); ++p) {
          // The copies run in order, so they are undone from the last to the first: the target
          // stops being live before its source starts.
          defined(p->second);
          if (automatic(p->first))
            live.insert(p->first);
        }
        // Where the function starts the caller has written every incoming
        // value, and nothing has written the other values live there: all
        // count as defined together.
        Keys start = live;
        for (const auto& [incoming, body] : enter->pairs)
          if (automatic(incoming))
            start.insert(incoming);
        for (const S x : start)
          for (const S y : start)
            if (x < y)
              edges.emplace(x, y);
      } else if (const auto* q = std::get_if<il::QuitExpr<Ctx, TS>>(&*it)) {
        // A store or a move (whole or in part) into a variable defines it,
        // and so does a store of a whole array through its decay; one into
        // an element of an array or a field of a struct reads the variable,
        // whose other elements stay as they were.
        const auto s = [&] {
          // One of the three matchers has to succeed, as the result is dereferenced unchecked: a
          // QuitExpr given to bruteForce must be a store or a move.
          if (auto store = il::matchStore(q->tree))
            return store;
          if (auto part = il::matchMovePart(q->tree))
            return part;
          return il::matchMoveLong(q->tree);
        }();
        const auto& [stored, destination, value] = *s;
        // The stored type tells the two uses of a decay apart. An array stored through it defines
        // the variable; an int stored through the same decay does not match as a variable, so the
        // whole tree counts as reads.
        const auto decayed = il::matchDecay(destination);
        const auto target = decayed && std::holds_alternative<Array<NoAnnotation>>(typePart(stored))
                                ? il::matchRefVar(std::get<1>(*decayed))
                                : il::matchRefVar(destination);
        if (target) {
          defined(std::get<2>(*target));
          reads(value, live);
        } else {
          reads(q->tree, live);
        }
      } else {
        reads(std::get<il::Return<Ctx, TS>>(*it).tree, live);
      }
      meet(live);
    }
    return live;
  };
  const auto outOf = [&](const Block<NS>& b) {
    Keys live;
    std::visit(
        [&](const auto& last) {
          using L = std::remove_cvref_t<decltype(last)>;
          if constexpr (std::is_same_v<L, il::Exit<Ctx>>) {
            // Nothing follows an exit, so only these variables are live there; a Return before it
            // adds its own reads in the backward walk.
            for (const S x : addressTaken)
              if (automatic(x))
                live.insert(x);
          } else {
            for (const Label s : NodeTraits<NS>::successors(b.last))
              live.insert(in[s].begin(), in[s].end());
            if constexpr (std::is_same_v<L, il::CondJump<Ctx, TS>>)
              reads(last.condition, live);
            else if constexpr (std::is_same_v<L, il::Switch<Ctx, TS>>)
              reads(last.scrutinee, live);
          }
        },
        b.last);
    return live;
  };
  // The sets start empty and grow until a whole round changes none. A loop needs more than one
  // round, because a block may be visited before the live set of its successor is complete.
  for (bool changed = true; changed;) {
    changed = false;
    for (const auto& [label, b] : cfg.graph) {
      Keys start = through(b, outOf(b));
      if (start != in[label]) {
        in[label] = std::move(start);
        changed = true;
      }
    }
  }
  // The pairs gathered on the way are dropped, and one more pass records them from the settled
  // live sets.
  edges.clear();
  together.clear();
  for (const auto& [label, b] : cfg.graph)
    through(b, outOf(b));
  return {{in.begin(), in.end()}, edges, together};
}

} // namespace vornale::translator::compiler::analysis::var_analysis_test

// The empty argument turns the extern declarations into the one instantiation that the tests link
// against. It stands outside the namespace because the macro spells out qualified names.
VORNALE_VAR_ANALYSIS_TEST_INSTANCE();
