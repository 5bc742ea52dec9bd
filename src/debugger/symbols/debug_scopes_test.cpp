/*
 * Checks, on a small hand-built program of two compile units, which scopes are open at a code
 * address and which object a name denotes through them. Fixture holds the entry graph, the compile
 * units by tag and the range lists, and hands copies of them to a LexicalScopes whose function
 * lookup knows f alone. The scope tests reduce each context to node numbers with levelsOf and
 * compare these with literal lists. The lookup tests feed such contexts to lookupObjectInScopes
 * and compare the node and unit found.
 */
#include "debugger/symbols/debug_scopes.hpp"

#include "common/diagnostic_sink_test_support.hpp"
#include "debugger/symbols/debug_info.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using expression::DIEContext;
using expression::GlobalContext;
using expression::OtherFileContexts;
using expression::ScopeContext;
using file::dwarf::DIEGraph;
using file::dwarf::EdgeKind;
using file::dwarf::RefDIE;
using Unit = file::dwarf::DIE_CompileUnit<RefDIE>;
using Subprogram = file::dwarf::DIE_SubProgram<RefDIE>;
using Block = file::dwarf::DIE_LexicalBlock<RefDIE>;
using Variable = file::dwarf::DIE_Variable<RefDIE>;

FullAddress codeAddress(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Code, std::nullopt};
}

Location at(std::uint64_t address) { return Location{codeAddress(address), {}, {}, {}, {}, {}}; }

// The base must equal the key of Fixture::rangeLists. With another value the blocks' indices would
// lead to no table and no block would open.
ScopeEntry unit(std::string name) {
  Unit u{};
  u._cu_name = std::move(name);
  u._cu_rnglists_base = 12;
  return u;
}

ScopeEntry function(std::string name) {
  Subprogram s{};
  s._sub_program_name = std::move(name);
  s._sub_program_external = true;
  return s;
}

// The extent comes from the list at this index in the table at base 12: block(1) covers [0x114,
// 0x118).
ScopeEntry block(std::optional<std::int64_t> ranges) {
  Block b{};
  if (ranges)
    b._lexical_block_ranges = file::dwarf::RangeListIndex{*ranges};
  return b;
}

struct Flags {
  bool external = false;
  bool declaration = false;
};

// A flag that is false leaves its attribute at the default rather than storing an explicit false.
ScopeEntry variable(std::string name, Flags flags = {}) {
  Variable v{};
  v._variable_name = std::move(name);
  if (flags.external)
    v._variable_external = true;
  if (flags.declaration)
    v._variable_declaration = true;
  return v;
}

// Carries no name of its own. The lookup of RED has to look inside it, because the enumerator is
// its child and not a child of f.
ScopeEntry enumeration() { return file::dwarf::DIE_EnumerationType<RefDIE>{}; }

ScopeEntry enumerator(std::string name) {
  file::dwarf::DIE_Enumerator<RefDIE> e{};
  e._enumerator_name = std::move(name);
  return e;
}

// Node numbers of the fixture's entries.
enum : common::Node {
  // Expected results refer to entries by these numbers, so they must stay distinct, and also
  // differ from the -1 and -2 that levelsOf uses for the global levels.
  unit1 = 1,
  f = 2,
  localX = 3,
  colours = 4,
  red = 5,
  b1 = 6,
  b2 = 7,
  externX = 8,
  s1 = 9,
  s1Var = 10,
  s2 = 11,
  s2Var = 12,
  lowHigh = 13,
  lowHighVar = 14,
  atUpperBound = 15,
  atUpperBoundVar = 16,
  pastUpperBound = 17,
  pastUpperBoundVar = 18,
  globalX = 20,
  staticY = 21,
  declaredV = 22,
  unit1W = 23,
  unit2 = 30,
  definedV = 31,
  externalY = 32,
  staticZ = 33,
  unit2W = 34,
};

// Unit 1 holds f, a global external x, a static y and a declaration of v;
// f holds a local x, an enumeration with RED, block B1 [0x110, 0x120) with B2
// [0x114, 0x118) that declares `extern x`, sibling blocks S1 and S2 both at
// [0x130, 0x140), a block with low and high addresses only, and blocks
// naming the last list and the index after it. Unit 2 holds v's
// definition, an external y, a static z and an external w; with `wInBoth`
// unit 1 defines w too.
struct Fixture {
  DIEGraph dies;
  // Filled with compile units only, the one tag that the lookup through the global levels takes
  // from here.
  file::dwarf::TagIndex entries;
  // One table under base 12 with lists 0 to 3. Index 3 is thus the last valid one and index 4 lies
  // just past the end.
  file::dwarf::ListTables<file::dwarf::Range> rangeLists{
      {12,
       {{{codeAddress(0x110), codeAddress(0x120)}},
        {{codeAddress(0x114), codeAddress(0x118)}},
        {{codeAddress(0x130), codeAddress(0x140)}},
        {{codeAddress(0x170), codeAddress(0x180)}}}}};

  // Every entry is added after its parent, so both ends of a Child edge are in the graph when the
  // edge is inserted.
  explicit Fixture(bool wInBoth = false) {
    add(unit1, unit("one.c"));
    add(f, function("f"), unit1);
    add(localX, variable("x"), f);
    add(colours, enumeration(), f);
    add(red, enumerator("RED"), colours);
    add(b1, block(0), f);
    add(b2, block(1), b1);
    add(externX, variable("x", {.external = true, .declaration = true}), b2);
    add(s1, block(2), f);
    add(s1Var, variable("a"), s1);
    // Shares list 2 with S1, so an address such as 0x135 lies in both siblings.
    add(s2, block(2), f);
    add(s2Var, variable("b"), s2);
    // Has an extent but no range list. At 0x155 it must stay closed, which keeps its variable out
    // of the expected levels.
    Block bounded{};
    bounded._lexical_block_low_pc = 0x150;
    bounded._lexical_block_high_pc = 0x160;
    add(lowHigh, bounded, f);
    add(lowHighVar, variable("hidden"), lowHigh);
    add(atUpperBound, block(3), f);
    add(atUpperBoundVar, variable("u"), atUpperBound);
    // Index 4 equals the number of lists, so this block has no extent and appears in no expected
    // level.
    add(pastUpperBound, block(4), f);
    add(pastUpperBoundVar, variable("p"), pastUpperBound);
    add(globalX, variable("x", {.external = true}), unit1);
    add(staticY, variable("y"), unit1);
    // Only declares v. A global lookup must pass over it to the definition in unit 2.
    add(declaredV, variable("v", {.external = true, .declaration = true}), unit1);
    if (wInBoth)
      add(unit1W, variable("w", {.external = true}), unit1);
    add(unit2, unit("two.c"));
    add(definedV, variable("v", {.external = true}), unit2);
    add(externalY, variable("y", {.external = true}), unit2);
    add(staticZ, variable("z"), unit2);
    add(unit2W, variable("w", {.external = true}), unit2);
  }

  void add(common::Node node, ScopeEntry entry, std::optional<common::Node> parent = {}) {
    // The index takes its copy before the entry is moved into the graph below; in the reverse
    // order it would store a moved-from value.
    if (std::holds_alternative<Unit>(entry))
      entries[file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_compile_unit).code()][node] = entry;
    dies.insertNode(node, std::move(entry));
    if (parent)
      dies.insertEdge(*parent, node, EdgeKind::Child);
  }

  // f's code is [0x100, 0x200).
  LexicalScopes scopes() const {
    // The entry, the graph and the range lists are all copied, because tests call scopes() on a
    // temporary Fixture and use the result after that fixture is gone. A reference into the
    // fixture would dangle.
    const ScopeEntry subprogram = *dies.label(f);
    return LexicalScopes(
        std::make_shared<const DIEGraph>(dies),
        std::make_shared<const file::dwarf::ListTables<file::dwarf::Range>>(rangeLists),
        [subprogram](const FullAddress& address) -> std::optional<FunctionHit> {
          // The end is exclusive: 0x1ff is in f, 0x200 is not.
          if (address < codeAddress(0x100) || !(address < codeAddress(0x200)))
            return std::nullopt;
          // The offset counts from the begin of f, so 0x115 gives 0x15.
          return FunctionHit{f, subprogram, address._address._unAddress - 0x100};
        });
  }
};

const EntryPredicate everything = [](const ScopeEntry&) { return true; };
const EntryPredicate nothing = [](const ScopeEntry&) { return false; };

// A level as its scope node and the nodes it offers; -1 and -2 stand for the
// global levels.
using LevelNodes = std::pair<common::Node, std::vector<common::Node>>;

// Keeps the order of the levels, innermost first, and the order of the entries in each, so a
// comparison checks both. The global levels are recorded with no nodes.
std::vector<LevelNodes> levelsOf(const ScopeContext& context) {
  std::vector<LevelNodes> out;
  for (const auto& level : context.scopes) {
    if (std::holds_alternative<GlobalContext>(level)) {
      out.push_back({-1, {}});
    } else if (std::holds_alternative<OtherFileContexts>(level)) {
      out.push_back({-2, {}});
    } else {
      const auto& scope = std::get<DIEContext>(level);
      LevelNodes nodes{scope.node.refNode, {}};
      for (const auto& [ref, entry] : scope.visible)
        nodes.second.push_back(ref.refNode);
      out.push_back(nodes);
    }
  }
  return out;
}

// The children of each entry in the order the fixture adds them, without blocks. RED is absent
// from f's list, since a scope offers only direct children. unit1W is absent because the scope
// tests build the fixture without it.
const std::vector<common::Node> unit1Offers{f, globalX, staticY, declaredV};
const std::vector<common::Node> fOffers{localX, colours};

// --- Scopes ----------------------------------------------------------------

TEST(ScopeContext, WithoutASubprogramTheContextIsGlobalWithoutLocation) {
  // 0x300 lies beyond the end of f, so the function lookup finds nothing.
  const auto context = Fixture().scopes()(everything, at(0x300));
  EXPECT_EQ(levelsOf(context), levelsOf(expression::globalContext()));
  EXPECT_FALSE(context.scopeLocation);
}

// At 0x115, for instance, B1 [0x110, 0x120) and B2 [0x114, 0x118) are both open, so B2 comes
// first, then B1, f and unit 1, followed by the two global levels.
TEST(ScopeContext, OpenBlocksComeFirstOutToTheGlobalLevels) {
  const auto scopes = Fixture().scopes();
  const struct {
    std::uint64_t address;
    std::vector<LevelNodes> levels;
  } cases[] = {
      {0x105, {{f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}},
      {0x115, {{b2, {externX}}, {b1, {}}, {f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}},
      // A block's begin is inside it, its end outside.
      {0x110, {{b1, {}}, {f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}},
      {0x120, {{f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}},
      // Low and high addresses alone never open a block.
      {0x155, {{f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}},
      // The last list of the table counts; the index after it has none.
      {0x175,
       {{atUpperBound, {atUpperBoundVar}}, {f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}},
  };
  for (const auto& c : cases) {
    const auto context = scopes(everything, at(c.address));
    EXPECT_EQ(levelsOf(context), c.levels) << std::hex << c.address;
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(context.scopeLocation);
    EXPECT_EQ(context.scopeLocation->locAdr, codeAddress(c.address));
  }
}

TEST(ScopeContext, OfOverlappingSiblingsTheFirstIsEnteredAfterOneLine) {
  const auto scopes = Fixture().scopes();
  // Has to exist before the scopes are computed, because the line is written during that call.
  const common::testing::CapturedDiagnostics diagnostics;
  const auto context = scopes(everything, at(0x135));
  EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"overlapping lexical scopes"});
  EXPECT_EQ(levelsOf(context),
            (std::vector<LevelNodes>{
                {s1, {s1Var}}, {f, fOffers}, {unit1, unit1Offers}, {-1, {}}, {-2, {}}}));
}

// The address alone decides which levels exist. The predicate only filters what each offers, so a
// level left empty is still listed.
TEST(ScopeContext, APredicateAdmittingNothingKeepsTheLevelsEmpty) {
  const auto context = Fixture().scopes()(nothing, at(0x115));
  EXPECT_EQ(levelsOf(context), (std::vector<LevelNodes>{
                                   {b2, {}}, {b1, {}}, {f, {}}, {unit1, {}}, {-1, {}}, {-2, {}}}));
}

// --- Lookup by name --------------------------------------------------------

TEST(LookupObjectByName, CVisibilityRulesChooseTheObject) {
  // The two programs differ only in w. With one definition unit 2's is found; with two, unit 1's
  // is expected, as the earlier unit.
  const Fixture fixture;
  const Fixture wInBoth(true);
  const auto scopes = fixture.scopes();
  const ScopeContext inF = scopes(everything, at(0x105));
  const ScopeContext inB2 = scopes(everything, at(0x115));
  const ScopeContext global = expression::globalContext();
  const EntryPredicate any = isFuncOrVarOrEnumerator;
  const EntryPredicate variables = isVar;
  // The members are references, so the contexts and predicates above must outlive the loop. The
  // unnamed empty ScopeContext in the first case lives as long as the array, because brace
  // initialization of an aggregate extends it.
  const struct {
    const Fixture& program;
    std::string name;
    const ScopeContext& context;
    const EntryPredicate& accept;
    std::optional<std::pair<common::Node, common::Node>> object; // node, unit
  } cases[] = {
      {fixture, "x", ScopeContext{}, any, std::nullopt},
      {fixture, "nobody", inB2, any, std::nullopt},
      {fixture, "x", inF, any, std::pair{localX, unit1}},
      {fixture, "RED", inF, any, std::pair{red, unit1}},
      {fixture, "RED", inF, variables, std::nullopt},
      // The block's `extern x` passes over f's local x to the file scope.
      {fixture, "x", inB2, any, std::pair{globalX, unit1}},
      {fixture, "y", global, any, std::pair{externalY, unit2}},
      {fixture, "z", global, any, std::pair{staticZ, unit2}},
      {fixture, "v", global, any, std::pair{definedV, unit2}},
      {fixture, "w", global, any, std::pair{unit2W, unit2}},
      {wInBoth, "w", global, any, std::pair{unit1W, unit1}},
  };
  // For y in the global context, unit 1's static is passed over in favour of unit 2's external
  // object. For z no external object exists, so the static one is found.
  for (const auto& c : cases) {
    const auto found =
        lookupObjectInScopes(c.program.dies, c.program.entries, c.accept, c.name, c.context);
    if (!c.object) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->ndie.first, c.object->first) << c.name;
    EXPECT_EQ(found->ndie.second, *c.program.dies.label(c.object->first)) << c.name;
    // Compares the unit's entry, not its node. The two units differ in name, so a hit in the wrong
    // unit still shows.
    EXPECT_EQ(found->dieTU, *c.program.dies.label(c.object->second)) << c.name;
  }
}

// The block offers only an `extern x`, which defers to file scope, but the context has no compile
// unit level to continue in. The lookup must throw rather than report that nothing was found.
TEST(LookupObjectByName, ADeclarationWithoutAUnitLevelIsAnInternalError) {
  const Fixture fixture;
  const ScopeEntry b2Entry = *fixture.dies.label(b2);
  const ScopeContext blockOnly{
      {DIEContext{RefDIE{b2}, b2Entry, {{RefDIE{externX}, *fixture.dies.label(externX)}}}},
      std::nullopt};
  EXPECT_THROW(lookupObjectInScopes(fixture.dies, fixture.entries, everything, "x", blockOnly),
               common::MyException);
}

} // namespace
} // namespace vornale::debugger::kernel
