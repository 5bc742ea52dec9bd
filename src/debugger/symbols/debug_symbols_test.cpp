/*
 * Checks the lookups that turn addresses, names and values into symbols, functions and location
 * lists, using debug entries and symbol tables built by hand. Small helpers wrap plain numbers
 * into addresses, ranges and entries, and Tree links the entries into a parent-child graph while
 * noting subprograms in a tag index. The range tests pass such a graph with range lists to
 * appendSubprogramRanges, and the function table tests pass the same kind of input to
 * FunctionTable. The symbol tests fill SymbolNames from literal tables and query it, with an empty
 * FunctionTable where only the symbols should answer. Expected results are mostly tables of cases,
 * compared as names and offsets.
 */
#include "debugger/symbols/debug_symbols.hpp"

#include "debugger/internal_error_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace debug_symbols_test {
namespace {

using file::dwarf::DIEGraph;
using file::dwarf::DW_LANG;
using file::dwarf::EdgeKind;
using file::dwarf::ListTables;
using file::dwarf::Range;
using file::dwarf::RefDIE;
using Entry = file::dwarf::XDIE<RefDIE>;
using Unit = file::dwarf::DIE_CompileUnit<RefDIE>;
using Subprogram = file::dwarf::DIE_SubProgram<RefDIE>;
using Block = file::dwarf::DIE_LexicalBlock<RefDIE>;

// The test is for the presence of a bank, not its value, so bank 0 would still be a bank. An
// address without one is a case of its own, which the lookups below treat differently from a
// numbered bank.
FullAddress code(std::uint64_t address, std::optional<std::int64_t> bank = std::nullopt) {
  return FullAddress{Address{address}, MemoryKind::Code,
                     bank ? std::optional(Bank{*bank}) : std::nullopt};
}

// Carries no bank. It serves to show that a function is found by the number of the address even
// when the memory kind is not code.
FullAddress data(std::uint64_t address) {
  return FullAddress{Address{address}, MemoryKind::Data, std::nullopt};
}

// An argument left out leaves its field absent, which differs from zero: base 0 is a real key into
// the list tables, while an absent base means that the unit has no table at all.
Entry unitWith(std::optional<DW_LANG> language, std::optional<std::uint64_t> rangeBase = {},
               std::optional<std::uint64_t> locationBase = {}) {
  Unit unit{};
  unit._cu_language = language;
  unit._cu_rnglists_base = rangeBase;
  unit._cu_loclists_base = locationBase;
  return unit;
}

// Passing no name gives an anonymous subprogram, which still has ranges but cannot name an
// address.
Entry subprogram(std::optional<std::string> name) {
  Subprogram s{};
  s._sub_program_name = std::move(name);
  return s;
}

// The number is a position among the lists of the unit's table, not an address or an offset.
// Without it the block has no ranges, which differs from pointing at an empty list.
Entry block(std::optional<std::int64_t> ranges) {
  Block b{};
  if (ranges)
    b._lexical_block_ranges = file::dwarf::RangeListIndex{*ranges};
  return b;
}

// The end is exclusive: a function with range(0x100, 0x200) is found at 0x100 but no longer at
// 0x200.
Range range(std::uint64_t begin, std::uint64_t end) { return Range{code(begin), code(end)}; }

// A graph of entries, each with its parent.
struct Tree {
  DIEGraph graph;
  // Subprograms by tag code and then by node, as FunctionTable expects them beside the graph.
  // Units and blocks are left out, being reached through the graph's edges.
  file::dwarf::TagIndex index;
  // Add the parent before its children, so that both ends of the edge are in the graph when it is
  // inserted.
  void add(common::Node node, Entry entry, std::optional<common::Node> parent = {}) {
    // The index takes its copy first, because the insertion into the graph below moves the entry
    // away.
    if (std::holds_alternative<Subprogram>(entry))
      index[file::dwarf::DW_Tag(file::dwarf::DW_Tag::DW_TAG_subprogram).code()][node] = entry;
    graph.insertNode(node, std::move(entry));
    if (parent)
      graph.insertEdge(*parent, node, EdgeKind::Child);
  }
};

// --- Source language -------------------------------------------------------

TEST(SourceLanguage, ThePreferredLanguageOfTheUnitsWins) {
  using L = common::Language;
  // A named empty optional keeps two cases apart in the table: a list holding one unit without a
  // language, and a list with no units.
  const std::optional<DW_LANG> none;
  // The cases rank C++ above C and C above assembly, whatever the order of the units. Languages
  // outside these three count for nothing, and C is the answer when no unit has a known one. That
  // default is weaker than a real match: an absent language, RPN and assembly together give
  // Assembly, not C.
  const struct {
    std::vector<std::optional<DW_LANG>> units;
    L expected;
  } cases[] = {
      {{}, L::C},
      {{DW_LANG::DW_LANG_C99, DW_LANG::DW_LANG_ASSEMBLY}, L::C},
      {{DW_LANG::DW_LANG_ASSEMBLY, DW_LANG::DW_LANG_C_plus_plus}, L::CPP},
      {{DW_LANG::DW_LANG_C_plus_plus_03, DW_LANG::DW_LANG_ASSEMBLY}, L::CPP},
      {{DW_LANG::DW_LANG_ASSEMBLY, DW_LANG::DW_LANG_C_plus_plus_11}, L::CPP},
      {{DW_LANG::DW_LANG_C_plus_plus_14, DW_LANG::DW_LANG_C11}, L::CPP},
      {{DW_LANG::DW_LANG_ASSEMBLY, DW_LANG::DW_LANG_ASSEMBLY}, L::Assembly},
      {{DW_LANG::DW_LANG_RPN}, L::C},
      {{DW_LANG::DW_LANG_Fortran77, DW_LANG::DW_LANG_RPN}, L::C},
      {{none}, L::C},
      {{none, DW_LANG::DW_LANG_RPN, DW_LANG::DW_LANG_ASSEMBLY}, L::Assembly},
  };
  for (const auto& c : cases) {
    file::dwarf::CompileUnitEntries units;
    // The counter gives each unit its own key, so emplace drops none of them and the units keep
    // the order of the case.
    common::Node node = 0;
    for (const auto& language : c.units)
      units.emplace(node++, unitWith(language));
    EXPECT_EQ(sourceLanguage(units), c.expected) << c.units.size() << " units";
  }
}

// --- Symbols by value --------------------------------------------------------

TEST(SymbolsByValue, OfSharedValuesTheNameThatSortsLastIsKept) {
  // This name has an address but no value. Looking up 0x77 as a value must find nothing, which
  // shows that addresses are not mixed into the values.
  const SymbolEntries byName{
      {"ONLYADDR", SymbolEntry{code(0x77), translator::Public{},
                               translator::SymbolType{translator::SymFunc{}}}}};
  // The order is by bytes, where capitals come before small letters: of the two names for 1,
  // "Zeta" sorts before "alpha", so "alpha" is kept. For 2, "AB" sorts after its own prefix "A".
  // The value -5 shows that negative values work as keys too.
  const SymbolNames names(byName, {{"Zeta", 1}, {"alpha", 1}, {"A", 2}, {"AB", 2}, {"NEG", -5}});
  const struct {
    std::int64_t value;
    std::optional<std::string> expected;
  } cases[] = {{1, "alpha"}, {2, "AB"}, {-5, "NEG"}, {0x77, std::nullopt}, {3, std::nullopt}};
  for (const auto& c : cases) {
    const auto found = names.lookupSymbolFromValue(c.value);
    EXPECT_EQ(found ? std::optional(found->text()) : std::nullopt, c.expected) << c.value;
  }
}

// --- Location lists ----------------------------------------------------------

TEST(FindLocations, TheIndexSelectsAListWithinTheUnitsTable) {
  using file::dwarf::LocationListEntry;
  // Entries differ only in their addresses. The third member holds an error text instead of a
  // decoded expression, so the lookup has to hand over entries without looking at whether they
  // were decoded.
  const auto entry = [](std::uint64_t begin) {
    return LocationListEntry{code(begin), code(begin + 1), std::unexpected(std::string("x"))};
  };
  // One table at base 0x10 with three lists of one entry each, so the begin address tells which
  // list was chosen: index 2 must give the entry that begins at 3.
  const ListTables<LocationListEntry> lists{{0x10, {{entry(1)}, {entry(2)}, {entry(3)}}}};
  // Indices count from zero, so 3 is just past the end and -1 just before the start. Those two, a
  // unit without a base, and a base of 0x20 for which there is no table, give an empty result and
  // not an error.
  const struct {
    Entry unit;
    std::int64_t index;
    std::vector<LocationListEntry> expected;
  } cases[] = {
      {unitWith({}, {}, 0x10), 2, {entry(3)}}, {unitWith({}, {}, 0x10), 0, {entry(1)}},
      {unitWith({}, {}, 0x10), 3, {}},         {unitWith({}, {}, 0x10), -1, {}},
      {unitWith({}, {}, std::nullopt), 0, {}}, {unitWith({}, {}, 0x20), 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(findLocations(lists, c.unit, {c.index}), c.expected) << c.index;
}

TEST(FindLocations, AnEntryThatIsNotAUnitIsAnInternalError) {
  // The error must come both without tables and with a table at base 0, so it depends on the kind
  // of the entry and not on whether a list could be found.
  for (const ListTables<file::dwarf::LocationListEntry>& lists :
       {ListTables<file::dwarf::LocationListEntry>{},
        ListTables<file::dwarf::LocationListEntry>{{0, {{}}}}})
    EXPECT_EQ(internalErrorOf([&] { (void)findLocations(lists, subprogram("f"), {0}); }),
              "expecting TU, got DW_TAG_subprogram");
}

// --- Subprogram ranges -------------------------------------------------------

std::vector<FunctionRange> rangesOf(const Tree& tree, const ListTables<Range>& lists,
                                    common::Node node) {
  // The vector starts with an unrelated range, so each caller also exercises appending to a list
  // that is not empty.
  std::vector<FunctionRange> out{FunctionRange{code(0xfff), code(0x1000), 99, subprogram("rest")}};
  // The node must be in the tree, since its label is dereferenced unchecked.
  appendSubprogramRanges(tree.graph, lists, node, *tree.graph.label(node), out);
  // Removes the unrelated range again. This counts on new ranges being added behind it, which a
  // later test checks directly.
  out.erase(out.begin());
  return out;
}

// Keeps just the numeric ends, so that expectations can be written as plain pairs. Node, entry and
// bank are lost here and need checks of their own.
std::vector<std::pair<std::uint64_t, std::uint64_t>>
spans(const std::vector<FunctionRange>& ranges) {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
  for (const auto& r : ranges)
    out.emplace_back(r.begin._address._unAddress, r.end._address._unAddress);
  return out;
}

TEST(SubprogramRanges, BlocksDirectlyBelowGiveTheirListsInBlockOrder) {
  // At base 0x40, list 0 has two ranges, list 1 is empty and list 2 has one range, so the valid
  // indices are 0 to 2.
  const ListTables<Range> lists{
      {0x40, {{range(0x10, 0x20), range(0x30, 0x38)}, {}, {range(0x50, 0x60)}}}};
  using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // In the last case the blocks point at lists 2, 1 and 0. The result starts with 0x50 to 0x60,
  // gets nothing from the empty list, and ends with the two ranges of list 0: it follows the
  // blocks and is not sorted by address. An absent or outlying index adds nothing and raises no
  // error.
  const struct {
    std::string name;
    std::vector<Entry> blocks;
    Spans expected;
  } cases[] = {
      {"no children", {}, {}},
      {"a block without an index", {block(std::nullopt)}, {}},
      {"the upper bound", {block(2)}, {{0x50, 0x60}}},
      {"past the upper bound", {block(3)}, {}},
      {"below the lower bound", {block(-1)}, {}},
      {"an empty list", {block(1)}, {}},
      {"two blocks", {block(2), block(1), block(0)}, {{0x50, 0x60}, {0x10, 0x20}, {0x30, 0x38}}},
  };
  for (const auto& c : cases) {
    Tree tree;
    tree.add(1, unitWith({}, 0x40));
    tree.add(2, subprogram("f"), 1);
    // Nodes 1 and 2 are the unit and the subprogram. Blocks are numbered upwards from 3, so node
    // order and the order in the case agree.
    common::Node node = 3;
    for (const auto& b : c.blocks)
      tree.add(node++, b, 2);
    const auto found = rangesOf(tree, lists, 2);
    EXPECT_EQ(spans(found), c.expected) << c.name;
    // A range names the subprogram's node, not that of the block it was read from.
    for (const auto& r : found)
      EXPECT_EQ(r.node, 2) << c.name;
  }
}

TEST(SubprogramRanges, TheRestFollowsUnchanged) {
  Tree tree;
  tree.add(1, unitWith({}, 0));
  tree.add(2, subprogram("f"), 1);
  tree.add(3, block(0), 2);
  // An entry of another function, already present before the call. It must stay at the front, with
  // the new range behind it.
  std::vector<FunctionRange> out{FunctionRange{code(1), code(2), 7, subprogram("g")}};
  appendSubprogramRanges(tree.graph, ListTables<Range>{{0, {{range(5, 6)}}}}, 2,
                         *tree.graph.label(2), out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].node, 7);
  // The whole record is compared, so the appended range must carry the subprogram's own node and
  // entry besides its two ends.
  EXPECT_EQ(out[1], (FunctionRange{code(5), code(6), 2, subprogram("f")}));
}

TEST(SubprogramRanges, WithoutAUnitBaseOrADirectBlockNothingIsFound) {
  // List 0 exists at base 0x40, so a block with index 0 would give a range if the unit, its base
  // and the nesting were right. Each tree below breaks just one of these.
  const ListTables<Range> lists{{0x40, {{range(0x10, 0x20)}}}};
  {
    Tree tree; // a unit without a base
    tree.add(1, unitWith({}));
    tree.add(2, subprogram("f"), 1);
    tree.add(3, block(0), 2);
    EXPECT_TRUE(rangesOf(tree, lists, 2).empty());
  }
  {
    Tree tree; // a base the section lacks
    tree.add(1, unitWith({}, 0x80));
    tree.add(2, subprogram("f"), 1);
    tree.add(3, block(0), 2);
    EXPECT_TRUE(rangesOf(tree, lists, 2).empty());
  }
  {
    Tree tree; // a parent that is not a unit
    tree.add(1, unitWith({}, 0x40));
    tree.add(2, subprogram("outer"), 1);
    // The base is taken from the direct parent. Here that is node 2, a subprogram, and the search
    // does not climb on to the unit at node 1, although its base 0x40 would fit.
    tree.add(3, subprogram("f"), 2);
    tree.add(4, block(0), 3);
    EXPECT_TRUE(rangesOf(tree, lists, 3).empty());
  }
  {
    Tree tree; // a block inside a block
    tree.add(1, unitWith({}, 0x40));
    tree.add(2, subprogram("f"), 1);
    // The outer block has no index itself, so a range could come only from node 4. The empty
    // result shows that blocks are not searched recursively.
    tree.add(3, block(std::nullopt), 2);
    tree.add(4, block(0), 3);
    EXPECT_TRUE(rangesOf(tree, lists, 2).empty());
  }
}

TEST(SubprogramRanges, AnEntryThatIsNotASubprogramIsAnInternalError) {
  Tree tree;
  tree.add(1, unitWith({}, 0));
  std::vector<FunctionRange> out;
  // The unit is passed as if it were a subprogram, with a node that does exist, so the kind of the
  // entry is what must be rejected.
  EXPECT_TRUE(internalErrorOf(
      [&] { appendSubprogramRanges(tree.graph, {}, 1, *tree.graph.label(1), out); }));
  // Here the entry is a subprogram, but node 9 is not in the graph. This is an internal error too,
  // unlike missing bases or lists, which just give no ranges.
  EXPECT_TRUE(
      internalErrorOf([&] { appendSubprogramRanges(tree.graph, {}, 9, subprogram("f"), out); }));
}

// --- Function table ----------------------------------------------------------

// One unit at node 1 with base 0; each function a subprogram with one block
// whose list holds the given ranges.
struct Functions {
  // The position of a function decides both its node and the number of its range list, so later
  // functions get higher nodes.
  std::vector<std::pair<std::string, std::vector<Range>>> functions;

  // The first function gets node 10 with its block at 11 and list 0, the second gets 20, 21 and
  // list 1, and so on.
  FunctionTable table() const {
    Tree tree;
    tree.add(1, unitWith({}, 0));
    std::vector<std::vector<Range>> lists;
    common::Node node = 10;
    for (const auto& [name, ranges] : functions) {
      tree.add(node, subprogram(name), 1);
      // The index is the number of lists so far, read before this function's own list is pushed;
      // after the push it would be one too high.
      tree.add(node + 1, block(static_cast<std::int64_t>(lists.size())), node);
      lists.push_back(ranges);
      node += 10;
    }
    return FunctionTable(tree.graph, tree.index, ListTables<Range>{{0, lists}});
  }
};

// Reduces a hit to name and offset. The name is dereferenced unchecked, so the table may hold only
// named subprograms, as Functions builds them.
std::optional<std::pair<std::string, std::uint64_t>> hitAt(const FunctionTable& table,
                                                           const FullAddress& address) {
  const auto hit = table.functionAt(address);
  if (!hit)
    return std::nullopt;
  return std::pair{*std::get<Subprogram>(hit->die)._sub_program_name, hit->offset};
}

TEST(FunctionTable, TheNearestRangeAtOrBelowMustContainTheAddress) {
  using Hit = std::optional<std::pair<std::string, std::uint64_t>>;
  // Both ends get the same bank, so a range never spans two banks.
  const auto banked = [](std::uint64_t begin, std::uint64_t end, std::optional<std::int64_t> bank) {
    return Range{code(begin, bank), code(end, bank)};
  };
  // Only the range with the highest begin at or below the address is tried. With A from 0x100 to
  // 0x200 and B from 0x150 to 0x160, address 0x180 picks B, lies past its end and finds nothing,
  // although A covers it. At equal begins the later function wins. A banked address considers only
  // ranges of its own bank, so 0x105 in bank 1 skips the nearer unbanked B and finds A at offset
  // 5; an unbanked address matches a range in a bank as well.
  const struct {
    std::string name;
    Functions functions;
    FullAddress address;
    Hit expected;
  } cases[] = {
      {"begin", {{{"A", {range(0x100, 0x200)}}}}, code(0x100), Hit{{"A", 0}}},
      {"end", {{{"A", {range(0x100, 0x200)}}}}, code(0x200), std::nullopt},
      {"below", {{{"A", {range(0x100, 0x200)}}}}, code(0xff), std::nullopt},
      {"nested inner",
       {{{"A", {range(0x100, 0x200)}}, {"B", {range(0x150, 0x160)}}}},
       code(0x155),
       Hit{{"B", 5}}},
      {"nested past inner",
       {{{"A", {range(0x100, 0x200)}}, {"B", {range(0x150, 0x160)}}}},
       code(0x180),
       std::nullopt},
      {"nested outer",
       {{{"A", {range(0x100, 0x200)}}, {"B", {range(0x150, 0x160)}}}},
       code(0x120),
       Hit{{"A", 0x20}}},
      {"same begin",
       {{{"A", {range(0x100, 0x200)}}, {"B", {range(0x100, 0x110)}}}},
       code(0x105),
       Hit{{"B", 5}}},
      {"second range",
       {{{"A", {range(0x100, 0x110), range(0x200, 0x210)}}}},
       code(0x205),
       Hit{{"A", 5}}},
      {"data address", {{{"A", {range(0x100, 0x110)}}}}, data(0x105), Hit{{"A", 5}}},
      {"bank against unbanked", {{{"A", {range(0x100, 0x110)}}}}, code(0x105, 1), std::nullopt},
      {"bank against another bank",
       {{{"A", {banked(0x100, 0x110, 2)}}}},
       code(0x105, 1),
       std::nullopt},
      {"bank against its bank, past a nearer unbanked range",
       {{{"A", {banked(0x100, 0x110, 1)}}, {"B", {range(0x104, 0x105)}}}},
       code(0x105, 1),
       Hit{{"A", 5}}},
      {"unbanked against a bank", {{{"A", {banked(0x100, 0x110, 3)}}}}, code(0x105), Hit{{"A", 5}}},
  };
  for (const auto& c : cases) {
    const FunctionTable table = c.functions.table();
    EXPECT_EQ(hitAt(table, c.address), c.expected) << c.name;
    // Asking the same table twice must give the same answer, so a lookup may not change what later
    // ones see.
    EXPECT_EQ(hitAt(table, c.address), c.expected) << c.name << ", again";
  }
}

TEST(FunctionTable, WithoutRangeListsTheTableIsEmpty) {
  Tree tree;
  tree.add(1, unitWith({}, 0));
  tree.add(2, subprogram("f"), 1);
  tree.add(3, block(0), 2);
  // The block asks for list 0, but there are no lists, so address 0 finds nothing even though the
  // subprogram is in the index. A default-constructed table must answer in the same way.
  EXPECT_FALSE(FunctionTable(tree.graph, tree.index, {}).functionAt(code(0)));
  EXPECT_FALSE(FunctionTable().functionAt(code(0)));
}

TEST(FunctionTable, TheSameRangeInTwoSubprogramsGivesTwoEntries) {
  Tree tree;
  tree.add(1, unitWith({}, 0));
  tree.add(2, subprogram("f"), 1);
  tree.add(3, block(0), 2);
  tree.add(4, subprogram("g"), 1);
  tree.add(5, block(0), 4);
  // Both blocks use index 0 and so share one list.
  const ListTables<Range> lists{{0, {{range(0x10, 0x20)}}}};
  EXPECT_EQ(rangesOf(tree, lists, 2).size(), 1u);
  EXPECT_EQ(rangesOf(tree, lists, 4).size(), 1u);
  // Each subprogram yields its own copy of the range. Both begin at 0x10, and the tie goes to the
  // higher node, 4.
  EXPECT_EQ(FunctionTable(tree.graph, tree.index, lists).functionAt(code(0x10))->node, 4);
}

// --- Symbols by address ------------------------------------------------------

const translator::SymbolType function = translator::SymFunc{};
// Data symbols count for the nearest symbol of any kind but not for the nearest function: 0x402 is
// table+2 for the one and localfn+0x102 for the other.
const translator::SymbolType object = translator::SymObject{};

// A symbol without a type stands for a plain label. Like data, it is passed over when the nearest
// function is wanted.
SymbolEntry symbol(FullAddress address, translator::SymbolBinding binding,
                   std::optional<translator::SymbolType> type) {
  return SymbolEntry{address, binding, type};
}

// Turns an answer into a plain pair for comparison and keeps "nothing found" apart from offset 0.
std::optional<std::pair<std::string, std::uint64_t>> named(const std::optional<SymbolOffset>& s) {
  if (!s)
    return std::nullopt;
  return std::pair{s->symbol.text(), s->offset};
}

TEST(SymbolsByAddress, TheQueriesAnswerFromTheirTables) {
  using Named = std::optional<std::pair<std::string, std::uint64_t>>;
  using translator::Local;
  using translator::Public;
  using translator::Weak;
  // Several entries share an address on purpose, to show how ties are settled: two public names at
  // 0x600, a public function and an untyped local label at 0x700, two labels at 0x800, a local and
  // a public function at 0xa00, and two local functions at 0xb00.
  const SymbolNames names(
      {
          {"main", symbol(code(0x100), Public{}, function)},
          {"weakfn", symbol(code(0x200), Weak{}, function)},
          {"localfn", symbol(code(0x300), Local{}, function)},
          {"table", symbol(code(0x400), Public{}, object)},
          {"b1", symbol(code(0x500, 1), Public{}, function)},
          {"aa", symbol(code(0x600), Public{}, function)},
          {"zz", symbol(code(0x600), Public{}, function)},
          {"pub", symbol(code(0x700), Public{}, function)},
          {"zlabel", symbol(code(0x700), Local{}, std::nullopt)},
          {"label1", symbol(code(0x800), Local{}, std::nullopt)},
          {"label2", symbol(code(0x800), Local{}, std::nullopt)},
          {"shared", symbol(code(0xa00), Local{}, function)},
          {"sharedPub", symbol(code(0xa00), Public{}, function)},
          {"twin1", symbol(code(0xb00), Local{}, function)},
          {"twin2", symbol(code(0xb00), Local{}, function)},
          {"FAT entry: P", symbol(code(0xc04), Public{}, function)},
          {"P", symbol(code(0xc10), Local{}, function)},
      },
      {});
  // Without functions, locationSymbolLE has to answer from the symbols alone.
  const FunctionTable noFunctions;
  // Distance comes first, then binding, then the name. At 0xc13 the local P at 0xc10 beats the
  // public entry at 0xc04 because it is nearer. At 0x701 the public "pub" beats "zlabel", though
  // that sorts later. At 0x600 both are public and the later name, "zz", wins. Banks follow the
  // rule of the function table: an address in bank 2 does not see unbanked symbols, while an
  // unbanked one at 0x502 finds b1 in bank 1. The exact lookup answers only at offset 0.
  const struct {
    std::string name;
    FullAddress address;
    std::optional<std::string> exact;
    Named nearestFunction;
    Named nearestAny;
  } cases[] = {
      {"a public function", code(0x100), "main", Named{{"main", 0}}, Named{{"main", 0}}},
      {"one past", code(0x101), std::nullopt, Named{{"main", 1}}, Named{{"main", 1}}},
      {"below every symbol", code(0x50), std::nullopt, std::nullopt, std::nullopt},
      {"a weak function", code(0x200), "weakfn", Named{{"weakfn", 0}}, Named{{"weakfn", 0}}},
      {"a local function", code(0x300), "localfn", Named{{"localfn", 0}}, Named{{"localfn", 0}}},
      {"inside a local function", code(0x305), std::nullopt, Named{{"localfn", 5}},
       Named{{"localfn", 5}}},
      {"public data", code(0x402), std::nullopt, Named{{"localfn", 0x102}}, Named{{"table", 2}}},
      {"bank 1", code(0x501, 1), std::nullopt, Named{{"b1", 1}}, Named{{"b1", 1}}},
      {"bank 2", code(0x501, 2), std::nullopt, std::nullopt, std::nullopt},
      {"bank 2 past unbanked symbols", code(0x900, 2), std::nullopt, std::nullopt, std::nullopt},
      {"unbanked past a banked symbol", code(0x502), std::nullopt, Named{{"b1", 2}},
       Named{{"b1", 2}}},
      {"two public names", code(0x600), "zz", Named{{"zz", 0}}, Named{{"zz", 0}}},
      {"a function before a later label", code(0x701), std::nullopt, Named{{"pub", 1}},
       Named{{"pub", 1}}},
      {"two labels", code(0x803), std::nullopt, Named{{"pub", 0x103}}, Named{{"label2", 3}}},
      {"a public and a local function at one address", code(0xa01), std::nullopt,
       Named{{"sharedPub", 1}}, Named{{"sharedPub", 1}}},
      {"two local functions at one address", code(0xb00), "twin2", Named{{"twin2", 0}},
       Named{{"twin2", 0}}},
      {"an RPN program's label after a public table entry", code(0xc13), std::nullopt,
       Named{{"P", 3}}, Named{{"P", 3}}},
  };
  for (const auto& c : cases) {
    const auto exact = names.locationSymbol(c.address);
    EXPECT_EQ(exact ? std::optional(exact->text()) : std::nullopt, c.exact) << c.name;
    EXPECT_EQ(named(names.locationSymbolLE(noFunctions, c.address)), c.nearestFunction) << c.name;
    EXPECT_EQ(named(names.locationAllSymbolsLE(c.address)), c.nearestAny) << c.name;
  }
}

TEST(SymbolsByAddress, OffsetsWrapModulo2To64) {
  // From address 0 to the highest address the offset is 2^64 - 1, the largest unsigned 64-bit
  // value. In a signed type it would turn into -1.
  const SymbolNames names({{"top", symbol(code(0), translator::Public{}, function)}}, {});
  EXPECT_EQ(named(names.locationAllSymbolsLE(code(~std::uint64_t{0}))),
            (std::pair{std::string("top"), ~std::uint64_t{0}}));
}

TEST(SymbolsByAddress, ANamedSubprogramWinsOverTheSymbols) {
  Tree tree;
  tree.add(1, unitWith({}, 0));
  tree.add(2, subprogram("sub"), 1);
  tree.add(3, block(0), 2);
  tree.add(4, subprogram(std::nullopt), 1);
  tree.add(5, block(1), 4);
  // The named subprogram covers 0x108 up to 0x110, the unnamed one 0x200 up to 0x210. Both lie
  // above a symbol, so each query below has two possible sources for its answer.
  const FunctionTable functions(
      tree.graph, tree.index,
      ListTables<Range>{{0, {{range(0x108, 0x110)}, {range(0x200, 0x210)}}}});
  const SymbolNames names({{"main", symbol(code(0x100), translator::Public{}, function)},
                           {"other", symbol(code(0x1f0), translator::Public{}, function)}},
                          {});
  // The symbol main at 0x100 would give offset 0xa, but the address lies in sub, which starts at
  // 0x108, so the answer is sub with offset 2.
  EXPECT_EQ(named(names.locationSymbolLE(functions, code(0x10a))),
            (std::pair{std::string("sub"), std::uint64_t{2}}));
  // Before sub begins no subprogram contains the address, and the symbol answers.
  EXPECT_EQ(named(names.locationSymbolLE(functions, code(0x101))),
            (std::pair{std::string("main"), std::uint64_t{1}}));
  // An unnamed subprogram leaves the answer to the symbols.
  EXPECT_EQ(named(names.locationSymbolLE(functions, code(0x204))),
            (std::pair{std::string("other"), std::uint64_t{0x14}}));
}

// Two sources' code: one.s from 0x100 with its labels main and clear, two.s
// from 0x110, whose first label comes only at 0x114. Symbols below the
// start of an address's code name another source's code.
TEST(SymbolsByAddress, OnlyTheSymbolsOfTheAddresssOwnCodeNameIt) {
  using translator::Local;
  using translator::Public;
  // A name may occur twice, and both entries are kept: "clear" has to be found at 0x104 and at
  // 0x116.
  const SymbolNames names({{"clear", symbol(code(0x104), Local{}, function)},
                           {"clear", symbol(code(0x116), Local{}, function)},
                           {"main", symbol(code(0x100), Public{}, function)},
                           {"wipe", symbol(code(0x114), Public{}, function)}},
                          {}, [](const FullAddress& address) -> std::optional<FullAddress> {
                            // From 0x120 on, no source claims the address. Then no lower limit
                            // applies and the nearest symbol is used: 0x130 gives clear at 0x116
                            // with offset 0x1a.
                            if (address._address._unAddress >= 0x120)
                              return std::nullopt;
                            // The returned start is the lowest address whose symbols may name the
                            // given one. For 0x112 it is 0x110: clear at 0x104 lies below it and
                            // wipe at 0x114 is still ahead, so nothing names the address.
                            return code(address._address._unAddress >= 0x110 ? 0x110 : 0x100);
                          });
  const FunctionTable noFunctions;
  const struct {
    std::string name;
    FullAddress address;
    std::optional<std::pair<std::string, std::uint64_t>> function;
  } cases[] = {
      {"one.s's clear", code(0x105), std::pair{std::string("clear"), std::uint64_t{1}}},
      {"two.s before its first label", code(0x112), std::nullopt},
      {"two.s's first label", code(0x114), std::pair{std::string("wipe"), std::uint64_t{0}}},
      {"two.s's clear", code(0x117), std::pair{std::string("clear"), std::uint64_t{1}}},
      {"no source's code", code(0x130), std::pair{std::string("clear"), std::uint64_t{0x1a}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(named(names.locationSymbolLE(noFunctions, c.address)), c.function) << c.name;
}

TEST(SymbolsByAddress, TheLocationsFunctionIsReplaced) {
  const SymbolNames names({{"my.fn", symbol(code(0x100), translator::Public{}, function)}}, {});
  const FunctionTable functions;
  Location located = basicLocation(code(0x104));
  // A function left from before, with a position in a file, to show that neither part survives the
  // replacement.
  located.locFunction = info::FunctionInfo{"stale", std::pair{std::int64_t{3}, std::string("a.c")}};
  located.locSource = {"a line"};
  const Location named = names.sourceLocationFunction(functions, located);
  EXPECT_EQ(named.locAdr, code(0x104));
  EXPECT_EQ(named.locSource, located.locSource);
  // The name comes from the symbol and is shown in backquotes, as it contains a dot. The old file
  // position is dropped with the old name, while address and source lines stay.
  EXPECT_EQ(named.locFunction, (info::FunctionInfo{"`my.fn`", std::nullopt}));

  // This address lies below the only symbol, so no function is found. The old one must be cleared,
  // not left standing.
  Location unnamed = basicLocation(code(0x10));
  unnamed.locFunction = info::FunctionInfo{"stale", std::nullopt};
  const Location cleared = names.sourceLocationFunction(functions, unnamed);
  EXPECT_EQ(cleared.locAdr, code(0x10));
  EXPECT_FALSE(cleared.locFunction);
}

TEST(SymbolsByName, NamesFindTheirEntriesAndValues) {
  // The name ends in a two-byte UTF-8 character, so a lookup must find names that are not plain
  // ASCII.
  const std::string nonAscii = "caf\xc3\xa9";
  const SymbolNames names({{nonAscii, symbol(code(0x10), translator::Public{}, object)}},
                          {{"STEPS", 4}});
  EXPECT_EQ(names.symbolAddress(translator::mkSymbol(nonAscii)),
            symbol(code(0x10), translator::Public{}, object));
  // Addresses and values are separate tables: STEPS has only a value and the other name only an
  // address, and neither lookup falls back to the other.
  EXPECT_FALSE(names.symbolAddress(translator::mkSymbol("STEPS")));
  EXPECT_EQ(names.symbolValue(translator::mkSymbol("STEPS")), 4);
  EXPECT_FALSE(names.symbolValue(translator::mkSymbol(nonAscii)));
}

// A name that local symbols of several objects bear: each is found, and the
// one symbol of the name is a public one where there is one, else the first.
TEST(SymbolsByName, EverySymbolOfANameIsFound) {
  using translator::Local;
  using translator::Public;
  const SymbolEntry first = symbol(code(0x104), Local{}, function);
  const SymbolEntry second = symbol(code(0x116), Local{}, function);
  const SymbolEntry shown = symbol(code(0x120), Public{}, function);
  // Neither "clear" is public, so the first one listed stands for the name. For "x" the public
  // entry wins although it comes second.
  const SymbolNames names({{"clear", first}, {"clear", second}, {"x", first}, {"x", shown}}, {});
  // Both entries come back, in the order in which they were given.
  EXPECT_EQ(names.symbolAddresses(translator::mkSymbol("clear")),
            (std::vector<SymbolEntry>{first, second}));
  EXPECT_EQ(names.symbolAddress(translator::mkSymbol("clear")), first);
  EXPECT_EQ(names.symbolAddress(translator::mkSymbol("x")), shown);
  // An unknown name gives an empty list, not an error.
  EXPECT_TRUE(names.symbolAddresses(translator::mkSymbol("y")).empty());
}

} // namespace
} // namespace debug_symbols_test
} // namespace vornale::debugger::kernel
