/*
 * Checks the jump tables and value tables built for a switch by reading them back as lists of
 * short texts. helpers() plays the target: its items are strings, and its assembler results are
 * error results carrying those strings, which texts() unwraps. switchOf() builds the switch, and
 * giving it a value type is what makes standardSwitchTables choose the value table. Fixed cases
 * cover gaps, negative values, type widths, the override of the label adjustment, missing items
 * and the size bound. The last test compares random switches with tables worked out in a simpler
 * way.
 */
#include "translator/compiler/lowil/switch_support.hpp"

#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::lowil::switch_support_test {
namespace {

using type_test::expectInternalError;
using type_test::plain;

// A rendered item is a text "TYPE EXPR"; an assembler result carries its
// item (and the symbol it defines) as the text of an error result, so that
// a table reads back as a list of texts.
using Item = std::string;
using Result = assembler::ResultASI<int>;

const QualType shortType =
    plain(Signed{common::BitSize{16}, clang::IntegerKind::IntegerShort, std::nullopt});
const QualType intType =
    plain(Signed{common::BitSize{32}, clang::IntegerKind::IntegerInt, std::nullopt});
const QualType longType =
    plain(Signed{common::BitSize{64}, clang::IntegerKind::IntegerLongLong, std::nullopt});

// A type other than the first two reads as w64, in step with the 64 bits that sizeOf gives it.
std::string typeName(const QualType& t) {
  if (t == shortType)
    return "w16";
  if (t == intType)
    return "w32";
  return "w64";
}
common::BitSize sizeOf(const QualType& t) {
  return common::BitSize{t == shortType ? 16 : t == intType ? 32 : 64};
}

// Expects a value or an identifier, the two kinds these tests create; the second lookup is used
// without a test for null.
std::string render(const expr::Expr& e) {
  if (const auto* v = e.get<expr::Value>())
    return std::to_string(v->value);
  return e.get<expr::Identifier>()->name.text();
}

expr::Expr named(const std::string& text) { return expr::Identifier{common::intern(text)}; }

compiler::Label L(std::int64_t n) { return compiler::Label{n}; }

// The lambda in helpers() keeps a reference to this counter, so it must outlive the helpers made
// with it.
struct Calls {
  int labelAdjust = 0;
};

// Labels become "L<n>", adjusted "L<n>+adj"; `perEntry` items per entry,
// the second marked "#2".
SwitchHelpers<Item, int> helpers(Calls& calls, QualType labelType = intType, int perEntry = 1) {
  // The initialisers follow the field order of SwitchHelpers; two of the lambdas differ in little
  // but their parameters, so keep the order when adding one.
  return {
      [](const compiler::Label& l) { return named("L" + std::to_string(l.number)); },
      [](const assembler::Directive&) -> Result { return assembler::EmptyASI{}; },
      [](const Item& item) -> Result { return assembler::ErrorASI{item}; },
      [](const std::optional<common::Symbol>& s, const Item& item) -> Result {
        // The table writer passes the table symbol whenever it calls this, so the optional is read
        // without a test.
        return assembler::ErrorASI{s->text() + ": " + item};
      },
      [perEntry](const QualType& t, const std::vector<expr::Expr>& es) {
        // With perEntry 2, the label L1+adj gives "w32 L1+adj" and "w32 L1+adj #2".
        std::vector<Item> items;
        for (const expr::Expr& e : es)
          for (int k = 1; k <= perEntry; ++k)
            items.push_back(typeName(t) + " " + render(e) +
                            (k > 1 ? " #" + std::to_string(k) : ""));
        return items;
      },
      [&calls](const expr::Expr& e) {
        // The adjustment is written into the name, so a label stored without it, or adjusted
        // twice, is visible in the table's text.
        ++calls.labelAdjust;
        return named(render(e) + "+adj");
      },
      labelType,
      sizeOf,
  };
}

// std::get throws on any other alternative, so a table holding the empty result of the wrapper
// helper would fail the test instead of being skipped.
std::vector<std::string> texts(const std::vector<Result>& results) {
  std::vector<std::string> out;
  for (const Result& r : results)
    out.push_back(std::get<assembler::ErrorASI>(r).text);
  return out;
}

XSwitchData<compiler::Label> switchOf(std::vector<std::pair<std::int64_t, std::int64_t>> cases,
                                      std::optional<std::int64_t> explicitDefault,
                                      std::int64_t breakLabel = 99,
                                      std::optional<QualType> valueType = std::nullopt) {
  // Without an explicit default, the break label fills the gaps and stands as the default entry;
  // 99 keeps it apart from the case labels.
  auto data = newSwitchData(L(breakLabel));
  if (explicitDefault)
    data = addDefaultLabel(L(*explicitDefault), data);
  for (const auto& [value, label] : cases)
    data = addCaseLabel(L(label), value, data);
  // Set on the field directly; left empty, it sends standardSwitchTables to the jump table.
  data._valueType = std::move(valueType);
  return data;
}

const common::Symbol table = common::intern("tbl");

struct TableCase {
  const char* name;
  std::vector<std::pair<std::int64_t, std::int64_t>> cases;
  std::optional<std::int64_t> explicitDefault;
  // Left empty for the switch without cases, where the failure is checked instead.
  std::vector<std::string> jump;
  std::vector<std::string> value;
};

// For the cases -1 to L1 and 1 to L2 with default L7, the jump table covers -1, 0 and 1 and so
// reads L1, L7, L2. The value table starts with 1, two cases minus one, then L7, then the case 1
// before the case -1, because -1 read as unsigned is the largest value.
TEST(SwitchSupport, BuildsBothLayouts) {
  // Labels: A = L1, B = L2, default D = L7, break X = L99.
  const std::vector<TableCase> cases = {
      {"one case",
       {{5, 1}},
       7,
       {"tbl: w32 L1+adj"},
       {"tbl: w32 0", "w32 L7+adj", "w32 5", "w32 L1+adj"}},
      {"gaps take the break label",
       {{1, 1}, {4, 2}},
       std::nullopt,
       {"tbl: w32 L1+adj", "w32 L99+adj", "w32 L99+adj", "w32 L2+adj"},
       {"tbl: w32 1", "w32 L99+adj", "w32 1", "w32 L1+adj", "w32 4", "w32 L2+adj"}},
      {"neighbours",
       {{3, 1}, {4, 2}},
       7,
       {"tbl: w32 L1+adj", "w32 L2+adj"},
       {"tbl: w32 1", "w32 L7+adj", "w32 3", "w32 L1+adj", "w32 4", "w32 L2+adj"}},
      {"negative values after the others",
       {{-1, 1}, {1, 2}},
       7,
       {"tbl: w32 L1+adj", "w32 L7+adj", "w32 L2+adj"},
       {"tbl: w32 1", "w32 L7+adj", "w32 1", "w32 L2+adj", "w32 -1", "w32 L1+adj"}},
      {"unsigned order of negatives",
       {{-2, 1}, {-1, 2}, {0, 3}},
       7,
       {"tbl: w32 L1+adj", "w32 L2+adj", "w32 L3+adj"},
       {"tbl: w32 2", "w32 L7+adj", "w32 0", "w32 L3+adj", "w32 -2", "w32 L1+adj", "w32 -1",
        "w32 L2+adj"}},
      {"gaps take the explicit default",
       {{0, 1}, {2, 2}},
       7,
       {"tbl: w32 L1+adj", "w32 L7+adj", "w32 L2+adj"},
       {"tbl: w32 1", "w32 L7+adj", "w32 0", "w32 L1+adj", "w32 2", "w32 L2+adj"}},
      {"no cases", {}, 7, {}, {"tbl: w32 -1", "w32 L7+adj"}},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    Calls calls;
    const auto h = helpers(calls);
    // Both switches have the same cases and differ in the value type alone, so one row checks both
    // layouts and the choice between them.
    const auto plainData = switchOf(c.cases, c.explicitDefault);
    const auto valued = switchOf(c.cases, c.explicitDefault, 99, intType);
    // Without cases there is no lowest value to start a jump table from. The value table is still
    // built: its count is 0 - 1 = -1, followed by the default label.
    if (c.cases.empty())
      expectInternalError(
          [&] { switchJumpTable(h, table, plainData); },
          "internal error: Translator/Compiler/LowIL/SwitchSupport: Non-exhaustive patterns in "
          "function switchJumpTable");
    else {
      EXPECT_EQ(texts(switchJumpTable(h, table, plainData)), c.jump);
      EXPECT_EQ(texts(standardSwitchTables(h, table, plainData)), c.jump);
    }
    EXPECT_EQ(texts(switchValueTable(h, table, valued)), c.value);
    EXPECT_EQ(texts(standardSwitchTables(h, table, valued)), c.value);
  }
}

TEST(SwitchSupport, StoresTheCountWithTheNarrowerType) {
  struct Row {
    QualType valueType;
    QualType labelType;
    std::vector<std::string> expected;
  };
  // The count takes the value type only if that is strictly narrower: 16 bits against 32 gives
  // w16, while 64 against 32 gives the label type's w32. The case value keeps its own type in each
  // row, as "w64 5" shows.
  const std::vector<Row> rows = {
      {shortType, intType, {"tbl: w16 0", "w32 L7+adj", "w16 5", "w32 L1+adj"}},
      {intType, intType, {"tbl: w32 0", "w32 L7+adj", "w32 5", "w32 L1+adj"}},
      {longType, intType, {"tbl: w32 0", "w32 L7+adj", "w64 5", "w32 L1+adj"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(typeName(row.valueType));
    Calls calls;
    const auto data = switchOf({{5, 1}}, 7, 99, row.valueType);
    EXPECT_EQ(texts(switchValueTable(helpers(calls, row.labelType), table, data)), row.expected);
  }
}

TEST(SwitchSupport, OverrideReplacesTheTargetsLabelAdjustment) {
  Calls calls;
  const auto h = helpers(calls);
  auto data = switchOf({{1, 1}, {3, 2}}, 7, 99);
  // The override applies to the default label as well as to the case labels, so L7 also ends in
  // +ovr.
  data._overrideLabelAdjust = [](const expr::Expr& e) { return named(render(e) + "+ovr"); };
  EXPECT_EQ(texts(switchJumpTable(h, table, data)),
            (std::vector<std::string>{"tbl: w32 L1+ovr", "w32 L7+ovr", "w32 L2+ovr"}));
  // The same switch now names a value type, so the other layout is checked with the same override.
  data._valueType = shortType;
  EXPECT_EQ(texts(switchValueTable(h, table, data)),
            (std::vector<std::string>{"tbl: w16 1", "w32 L7+ovr", "w16 1", "w32 L1+ovr", "w16 3",
                                      "w32 L2+ovr"}));
  // Both tables are built by now, and the target's own adjustment must not have run even once with
  // its result dropped.
  EXPECT_EQ(calls.labelAdjust, 0);
}

TEST(SwitchSupport, EmitsEveryItemOfAnEntryAndTheSymbolOnlyOnTheFirst) {
  Calls calls;
  // Two items for each entry, so two cases give four jump table items, and the count, default,
  // value and label of a single case give eight. The symbol belongs to the first item, not to the
  // whole first entry.
  const auto h = helpers(calls, intType, 2);
  EXPECT_EQ(texts(switchJumpTable(h, table, switchOf({{1, 1}, {2, 2}}, 7))),
            (std::vector<std::string>{"tbl: w32 L1+adj", "w32 L1+adj #2", "w32 L2+adj",
                                      "w32 L2+adj #2"}));
  EXPECT_EQ(texts(switchValueTable(h, table, switchOf({{4, 1}}, 7, 99, intType))),
            (std::vector<std::string>{"tbl: w32 0", "w32 0 #2", "w32 L7+adj", "w32 L7+adj #2",
                                      "w32 4", "w32 4 #2", "w32 L1+adj", "w32 L1+adj #2"}));
}

TEST(SwitchSupport, FailsWithoutAFirstItemOrValueType) {
  Calls calls;
  auto h = helpers(calls);
  const std::string prefix = "internal error: Translator/Compiler/LowIL/SwitchSupport: "
                             "Non-exhaustive patterns in function ";
  // The value table needs the type to store its case values with, and this switch names none.
  expectInternalError(
      [&] {
        switchValueTable(h, table, switchOf({{1, 1}}, 7));
      },
      prefix + "switchValueTable");
  // With no items at all there is nothing that could carry the table symbol, so both builders must
  // fail.
  h.dataDirective = [](const QualType&, const std::vector<expr::Expr>&) {
    return std::vector<Item>{};
  };
  expectInternalError(
      [&] {
        switchJumpTable(h, table, switchOf({{1, 1}}, 7));
      },
      prefix + "switchJumpTable");
  // The value type is given here, so the call gets past that check and fails on the missing first
  // item, with the same text.
  expectInternalError(
      [&] {
        switchValueTable(h, table, switchOf({{1, 1}}, 7, 99, intType));
      },
      prefix + "switchValueTable");
}

TEST(SwitchSupport, LaterEntriesWithoutItemsContributeNothing) {
  Calls calls;
  auto h = helpers(calls);
  // Copied before the field is replaced; the new function captures the copy and can still call the
  // old behaviour.
  const auto full = h.dataDirective;
  // Only the first label of the table gives items.
  h.dataDirective = [full](const QualType& t, const std::vector<expr::Expr>& es) {
    return render(es.front()) == "L1+adj" ? full(t, es) : std::vector<Item>{};
  };
  // The gap at 2 (L7) and the case 3 (L2) give no items, and the table ends after its first entry
  // without an error.
  EXPECT_EQ(texts(switchJumpTable(h, table, switchOf({{1, 1}, {3, 2}}, 7))),
            (std::vector<std::string>{"tbl: w32 L1+adj"}));
}

TEST(SwitchSupport, RefusesAJumpTableAboveItsBound) {
  Calls calls;
  const auto h = helpers(calls);
  struct Row {
    std::int64_t low;
    std::int64_t high;
    std::uint64_t bound;
    const char* text;
  };
  // A table of span + 1 entries is refused once the span reaches the bound. From -1 to INT64_MAX
  // the span is 2^63, beyond the signed range, so it must be computed unsigned. From INT64_MIN to
  // INT64_MAX even span + 1 no longer fits in 64 bits.
  const std::vector<Row> rows = {
      {0, 65536, defaultJumpTableBound,
       "internal error: switch jump table too large: 65537 entries"},
      {0, 4, 4, "internal error: switch jump table too large: 5 entries"},
      {INT64_MIN, INT64_MAX, defaultJumpTableBound,
       "internal error: switch jump table too large: 18446744073709551616 entries"},
      {-1, INT64_MAX, defaultJumpTableBound,
       "internal error: switch jump table too large: 9223372036854775809 entries"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    expectInternalError(
        [&] {
          switchJumpTable(h, table, switchOf({{row.low, 1}, {row.high, 2}}, 7), row.bound);
        },
        row.text);
  }
  // Exactly at the bound is still allowed: 0 to 3 makes 4 entries, and -7 to 65528 makes 65536,
  // the default bound.
  EXPECT_EQ(switchJumpTable(h, table, switchOf({{0, 1}, {3, 2}}, 7), 4).size(), 4U);
  EXPECT_EQ(switchJumpTable(h, table, switchOf({{-7, 1}, {65528, 2}}, 7)).size(), 65536U);
}

// Random switches against a plain reading of the two layouts: the jump
// table by looking every value of the span up, the value table by sorting
// the cases by their unsigned value.
TEST(SwitchSupport, RandomSwitchesMatchAPlainReadingOfTheLayouts) {
  std::mt19937_64 random(293);
  for (int round = 0; round < 300; ++round) {
    // Bases from -40 to 40 with offsets up to 30 give switches below zero, above zero and across
    // it, with at most 31 jump table entries.
    const std::int64_t base = std::uniform_int_distribution<std::int64_t>(-40, 40)(random);
    const int count = std::uniform_int_distribution<int>(1, 8)(random);
    // A value drawn twice keeps its last label, so there may be fewer cases than count, and the
    // expected count must come from the map's size.
    std::map<std::int64_t, std::int64_t> chosen;
    for (int i = 0; i < count; ++i)
      chosen[base + std::uniform_int_distribution<std::int64_t>(0, 30)(random)] =
          std::uniform_int_distribution<std::int64_t>(1, 5)(random);
    const std::optional<std::int64_t> explicitDefault =
        random() % 2 ? std::optional<std::int64_t>(7) : std::nullopt;
    const std::string fill = explicitDefault ? "L7" : "L99";
    std::vector<std::pair<std::int64_t, std::int64_t>> list(chosen.begin(), chosen.end());
    Calls calls;
    const auto h = helpers(calls);

    std::vector<std::string> jump;
    // Visits each value from lowest to highest and looks it up, where the builder steps through
    // the cases in order.
    for (std::int64_t v = chosen.begin()->first; v <= chosen.rbegin()->first; ++v) {
      const auto it = chosen.find(v);
      const std::string label = it == chosen.end() ? fill : "L" + std::to_string(it->second);
      jump.push_back((jump.empty() ? "tbl: w32 " : "w32 ") + label + "+adj");
    }
    EXPECT_EQ(texts(switchJumpTable(h, table, switchOf(list, explicitDefault))), jump);

    // As an unsigned number -1 becomes 2^64 - 1 and sorts after all non-negative values, with -2
    // just before it. The values are distinct, so the labels never decide the order.
    std::vector<std::pair<std::uint64_t, std::int64_t>> byUnsigned;
    for (const auto& [v, l] : chosen)
      byUnsigned.emplace_back(static_cast<std::uint64_t>(v), l);
    std::sort(byUnsigned.begin(), byUnsigned.end());
    // The 16-bit value type is narrower than the 32-bit label type, so the count is stored as w16.
    std::vector<std::string> value = {"tbl: w16 " + std::to_string(chosen.size() - 1),
                                      "w32 " + fill + "+adj"};
    for (const auto& [v, l] : byUnsigned) {
      // Converted back to signed, since the table stores the case value as written, such as -1.
      value.push_back("w16 " + std::to_string(static_cast<std::int64_t>(v)));
      value.push_back("w32 L" + std::to_string(l) + "+adj");
    }
    EXPECT_EQ(texts(switchValueTable(h, table, switchOf(list, explicitDefault, 99, shortType))),
              value);
  }
}

} // namespace
} // namespace vornale::translator::compiler::lowil::switch_support_test
