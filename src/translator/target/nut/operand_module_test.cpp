/*
 * Checks the HP and JDA field names from field to name and from name to field, and the choice of a
 * set by the options. The functions are reached through the two module objects, so the tests also
 * cover which function each module was given.
 */
#include "translator/target/nut/operand_module.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vornale::translator::target::nut {
namespace {

using enum Field;

TEST(OperandModules, FieldNamesOfBothSets) {
  struct Case {
    Field field;
    std::string hp;
    std::string jda;
  };
  // The sets share only the names "xs" and "m". The last five fields are internal selectors and
  // have the empty name in both.
  const Case cases[] = {
      {Field_PT, "pt", "@r"}, {Field_X, "x", "s&x"},   {Field_WPT, "wpt", "r<-"},
      {Field_W, "w", "all"},  {Field_PQ, "pq", "p-q"}, {Field_XS, "xs", "xs"},
      {Field_M, "m", "m"},    {Field_S, "s", "ms"},    {Field_PT2, "", ""},
      {Field_ADR, "", ""},    {Field_KY, "", ""},      {Field_ST, "", ""},
      {Field_NIL, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(operandModuleHP.fieldName(c.field), c.hp) << c.hp;
    EXPECT_EQ(operandModuleJDA.fieldName(c.field), c.jda) << c.jda;
  }
  EXPECT_FALSE(operandModuleHP.jda);
  EXPECT_TRUE(operandModuleJDA.jda);
}

TEST(OperandModules, EachSetReadsItsOwnNamesInAnyCase) {
  struct Case {
    const OperandModule* module;
    std::string name;
    std::optional<Field> field;
  };
  // Each set refuses the names peculiar to the other: "all" is W in the JDA set and nothing in the
  // HP set. The empty text gives nothing, although it is what the internal selectors print.
  // "wptwptwpt" has nine characters, one more than the lookup's stack buffer holds.
  const Case cases[] = {
      {&operandModuleHP, "WPT", Field_WPT},    {&operandModuleHP, "Wpt", Field_WPT},
      {&operandModuleHP, "wpt", Field_WPT},    {&operandModuleHP, "S", Field_S},
      {&operandModuleHP, "xs", Field_XS},      {&operandModuleHP, "m", Field_M},
      {&operandModuleHP, "all", std::nullopt}, {&operandModuleHP, "@r", std::nullopt},
      {&operandModuleHP, " m", std::nullopt},  {&operandModuleHP, "m ", std::nullopt},
      {&operandModuleHP, "", std::nullopt},    {&operandModuleJDA, "ALL", Field_W},
      {&operandModuleJDA, "S&X", Field_X},     {&operandModuleJDA, "@R", Field_PT},
      {&operandModuleJDA, "R<-", Field_WPT},   {&operandModuleJDA, "MS", Field_S},
      {&operandModuleJDA, "P-Q", Field_PQ},    {&operandModuleJDA, "xs", Field_XS},
      {&operandModuleJDA, "M", Field_M},       {&operandModuleJDA, "w", std::nullopt},
      {&operandModuleJDA, "s", std::nullopt},  {&operandModuleJDA, "x", std::nullopt},
      {&operandModuleJDA, "pt", std::nullopt}, {&operandModuleJDA, " m", std::nullopt},
      {&operandModuleJDA, "", std::nullopt},
      // Longer names and names outside ASCII are lowered as text.
      {&operandModuleHP, "wptwptwpt", std::nullopt}, {&operandModuleHP, "\xEF\xBC\xAD", std::nullopt},
      {&operandModuleJDA, "S&X\xC3\x9F", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.module->fieldFromName(c.name), c.field) << c.name;
}

// The loop stops at Field_S because the selectors after it have empty names, which do not read
// back.
TEST(OperandModules, NamesReadBackAsTheirFields) {
  for (const OperandModule* module : {&operandModuleHP, &operandModuleJDA})
    for (Field f : common::enumFromTo(Field_PT, Field_S))
      EXPECT_EQ(module->fieldFromName(module->fieldName(f)), f);
}

TEST(OperandModules, TheOptionsChooseTheSet) {
  // getOperandModule asks only for an _optJDA member convertible to bool, so this small type can
  // stand for the full options.
  struct Options {
    bool _optJDA;
  };
  EXPECT_FALSE(getOperandModule(Options{false}).jda);
  EXPECT_TRUE(getOperandModule(Options{true}).jda);
}

} // namespace
} // namespace vornale::translator::target::nut
