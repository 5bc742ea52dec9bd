/*
 * Checks the conflict helpers with small hand-made maps, from the core families and value lists up
 * to the full error texts. The message tests compare whole strings, so a change in wording,
 * quoting or the order of values shows up here. Since symbols order by interning, the last test
 * depends on the order in which it creates its own names.
 */
#include "linker/shake/runtime_conflicts.hpp"

#include "common/exception.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace runtime_conflicts_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using ValueMap = std::map<std::string, int>;

// The map sorts the values and drops duplicates, so the argument order has no effect. The 0 is a
// filler, as the functions under test look at the keys alone.
ValueMap valuesOf(std::initializer_list<std::string> values) {
  ValueMap map;
  for (const std::string& value : values)
    map.emplace(value, 0);
  return map;
}

TEST(RuntimeConflicts, CoreModelsFallIntoTheirFamilies) {
  // "68050" and the empty string belong to no family and must come back as they are.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"68000", "68000"}, {"68010", "68000"}, {"68020", "68020"}, {"68030", "68020"},
      {"68040", "68020"}, {"68060", "68020"}, {"68050", "68050"}, {"", ""},
  };
  for (const auto& [core, family] : cases)
    EXPECT_EQ(normalizeCoreModel(core), family) << core;
}

TEST(RuntimeConflicts, ValueListsWalkTheKeysInOrderThenTheTail) {
  // Both keys fall into the family "68020", and it is listed twice because the function does not
  // merge.
  EXPECT_THAT(coreModelFamilies({}, valuesOf({"68060", "68030"})), ElementsAre("68020", "68020"));
  // Keys are walked as sorted strings: "68010" comes first and gives "68000", then "68020", and
  // the tail follows unsorted.
  EXPECT_THAT(coreModelFamilies({"t"}, valuesOf({"68020", "68010"})),
              ElementsAre("68000", "68020", "t"));
  EXPECT_THAT(valuesWithoutSemiHosted({}, valuesOf({"semi_hosted"})), IsEmpty());
  EXPECT_THAT(valuesWithoutSemiHosted({"t"}, valuesOf({"semi_hosted", "normal", "amiga"})),
              ElementsAre("amiga", "normal", "t"));
  EXPECT_THAT(valuesWithoutSemiHosted({"t"}, ValueMap{}), ElementsAre("t"));
  EXPECT_THAT(coreModelFamilies({"t"}, ValueMap{}), ElementsAre("t"));
}

TEST(RuntimeConflicts, SeveralValuesMeansTwoOrMoreEntries) {
  // The key plays no part in the answer; the number of entries decides.
  EXPECT_FALSE(hasSeveralValues(coreKey(), ValueMap{}));
  EXPECT_FALSE(hasSeveralValues(coreKey(), valuesOf({"a"})));
  EXPECT_TRUE(hasSeveralValues(coreKey(), valuesOf({"a", "b"})));
}

TEST(RuntimeConflicts, OnlyASingleAsteriskIsWild) {
  // The whole value is compared, so neither a second asterisk nor a leading space is accepted.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"*", true}, {"**", false}, {" *", false}, {"", false}, {"x", false}};
  for (const auto& [value, wild] : cases)
    EXPECT_EQ(isWildRTAttr(RTAttr{coreKey(), value}), wild) << value;
}

TEST(RuntimeConflicts, KeysAndTagCodes) {
  EXPECT_EQ(stubsKey().text(), "stubs");
  EXPECT_EQ(coreKey(), common::intern("core"));
  EXPECT_EQ(cstartupKey().text(), "cstartup");
  // The functions return optionals, so a tag without a code would fail these comparisons too.
  EXPECT_EQ(fragmentTagCode(), 0x5051);
  EXPECT_EQ(rtAttributesTagCode(), 0x5053);
}

TEST(RuntimeConflicts, CorruptAttributeIsAnInternalError) {
  // Caught by hand because the message is checked as well as the type.
  try {
    corruptRuntimeAttribute();
    FAIL();
  } catch (const common::MyException& e) {
    EXPECT_STREQ(e.what(), "internal error: corrupt runtime attribute definition");
  }
}

TEST(RuntimeConflicts, ConflictMessages) {
  struct Case {
    std::string name;
    AttributeValueOrigins origins;
    std::string expected;
  };
  // Values are given out of order, such as "B" before "A", to show that the message sorts them.
  // The lists have two and three items to cover both "and" and the comma. The last case covers
  // escaping: a quote in the name or value becomes \", a newline in an object path becomes \x0a
  // and the byte 7f becomes \x7f.
  const std::vector<Case> cases = {
      {"NAME",
       {{"B", {"c.o"}}, {"A", {"a.o", "b.o"}}},
       R"(runtime model attribute "NAME" mismatch: value "A" (in a.o and b.o) and value "B" (in c.o))"},
      {"cstartup",
       {{"normal", {"n.o"}}, {"amiga", {"x.o", "y.o", "z.o"}}},
       "multiple C-startup modules picked, the one you try to use is probably out of date and "
       "needs to "
       "be updated (does not provide required symbols by the runtime), attribute \"cstartup\": "
       R"(value "amiga" (in x.o, y.o and z.o) and value "normal" (in n.o))"},
      {"q",
       {{"3", {"c.o"}}, {"1", {"a.o"}}, {"2", {"b.o"}}},
       R"(runtime model attribute "q" mismatch: value "1" (in a.o), value "2" (in b.o) and value "3" (in c.o))"},
      {"say\"",
       {{"x\"y", {"lib.a(m\n.o)"}}, {"z", {"\x7f.o"}}},
       R"(runtime model attribute "say\"" mismatch: value "x\"y" (in lib.a(m\x0a.o)) and value "z" (in \x7f.o))"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runtimeModelConflictError(common::intern(c.name), c.origins), c.expected) << c.name;
}

TEST(RuntimeConflicts, ConflictsAreReportedInInterningOrder) {
  // These two statements must keep their order. The name that is later in the alphabet is interned
  // first, so its error is expected first; an alphabetical order would fail the test.
  const common::Symbol later = common::intern("zz attribute interned first");
  const common::Symbol earlier = common::intern("aa attribute interned second");
  const AttributeConflicts conflicts = {
      {earlier, {{"1", {"a.o"}}, {"2", {"b.o"}}}},
      {later, {{"1", {"a.o"}}, {"2", {"b.o"}}}},
  };
  // The state starts with one warning and one error, to show that warnings are left alone and new
  // errors go behind the old ones.
  const PlacementState state =
      runtimeModelConflictErrors(conflicts, PlacementState{{"w"}, {"before"}});
  EXPECT_THAT(state.ps_warnings, ElementsAre("w"));
  // An assertion that ends the test, since the lines below index the errors.
  ASSERT_EQ(state.ps_errors.size(), 3u);
  EXPECT_EQ(state.ps_errors[0], "before");
  EXPECT_THAT(state.ps_errors[1], ::testing::StartsWith("runtime model attribute \"zz attribute"));
  EXPECT_THAT(state.ps_errors[2], ::testing::StartsWith("runtime model attribute \"aa attribute"));
  EXPECT_EQ(runtimeModelConflictErrors({}, state), state);
}

} // namespace
} // namespace runtime_conflicts_test
} // namespace vornale::translator::linker
