/*
 * Checks how records, unions and arrays turn from raw target units into a tree of shown children,
 * and how that tree reads as console or machine interface text. The first group of tests takes its
 * types from one shared test program and goes through showValue. The second group swaps the
 * layoutOf function of a DisplayContext for member layouts built by hand and calls showWithin,
 * which reaches offsets, bit widths and nestings beyond the program's own types. There the order
 * matters: the display is made first, then the context, then the replacement function, and only
 * then is the value shown.
 */
#include "debugger/expression/display/value_display.hpp"

#include "debugger/expression/display/value_display_internal.hpp"
#include "debugger/expression/display/value_display_test_support.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace value_display_compound_test {
namespace {

namespace c = translator::compiler;
using common::options::Interpreter;
using test::DisplayTypeNode;
using translator::target::nut::Reg;
using Units = std::vector<std::uint64_t>;

// The static local is built on the first call and then shared, so the types from typeOf and the
// displays that look them up refer to the same program.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = test::displayProgram();
  return info;
}

DQT typeOf(DisplayTypeNode node) { return test::displayType(program(), node); }

// Without an evaluator there is no memory reader, so a value shown by default depends on its units
// alone.
NutShownValue shownRecord(DisplayTypeNode node, Units units,
                          const std::optional<EvaluatorModule>& evaluator = std::nullopt) {
  return showValue(test::nutDisplayConfig(), evaluator, test::nutDisplay(std::nullopt, program()),
                   RecordValue<DQT>{typeOf(node), std::move(units)});
}

// Little-endian units of 4-byte integers.
Units ints(const std::vector<std::uint32_t>& values) {
  // Low byte first: 258 becomes the units 2, 1, 0, 0.
  Units units;
  for (const std::uint32_t v : values)
    for (int i = 0; i < 4; ++i)
      units.push_back((v >> (8 * i)) & 0xFF);
  return units;
}

Units joined(Units a, const Units& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// struct R {x = 1, y = 2, s = {c = 65}, f = 5, g = 110b, e = 11b}: the
// shared unit holds 0x50 | 6 << 7 | 3 << 10.
const Units rUnits = ints({1, 2, 65, 0x50 | 6 << 7 | 3 << 10});

TEST(CompoundDisplay, RecordsShowEveryMemberWithItsLabel) {
  // The fourth word is 0xF50. Bits 4 to 6 are 101b, which is 5 for the unsigned f. Bits 7 to 9 are
  // 110b, which is 6 unsigned but 6 - 8 = -2 for the signed g. Bits 10 and 11 give 3, for which
  // the enumeration has no constant, so the number shows.
  const NutShownValue r = shownRecord(test::dRNode, rUnits);
  EXPECT_EQ(test::consoleText(r), "{\n"
                                  "  int x = 1\n"
                                  "  int y = 2\n"
                                  "  struct inner s = {\n"
                                  "    char c = 65\n"
                                  "  }\n"
                                  "  unsigned int f:3 = 5\n"
                                  "  int g:3 = -2\n"
                                  "  enum E e:2 = 3\n"
                                  "}");
  // The two blanks before s are intended: one ends the separator and one starts the heading of a
  // nested compound, which leaves out the type on a single line.
  EXPECT_EQ(test::miText(r), "{ int x = 1, int y = 2,  s = { char c = 65 }, unsigned int f:3 = 5, "
                             "int g:3 = -2, enum E e:2 = 3 }");
}

TEST(CompoundDisplay, MembersKeepTheirNamesTypesAndExtractedValues) {
  const NutShownValue shown = shownRecord(test::dRNode, rUnits);
  const auto& r = std::get<NutShownCompound>(shown);
  // An assertion that stops the test, because the indices below would run past the end of a
  // shorter list.
  ASSERT_EQ(r.shownChildren.size(), 6U);
  EXPECT_EQ(common::show(r.shownType), "struct R");
  // The outermost record is no member of anything, so it carries a type but no name.
  EXPECT_FALSE(r.shownName);
  const auto& s = std::get<NutShownCompound>(r.shownChildren[2]);
  EXPECT_EQ(s.shownName, "s");
  const auto& g = std::get<NutShownScalar>(r.shownChildren[4]);
  EXPECT_EQ(g.shownName, "g");
  EXPECT_EQ(common::show(g.shownType), "int");
  ASSERT_TRUE(g.shownValue);
  // The child holds the extracted and sign-extended number itself, not just its text, so code that
  // reads the tree need not cut the bit-field out again.
  EXPECT_EQ((std::get<IntegralValue<Reg, DQT>>(*g.shownValue).integer), -2);
}

TEST(CompoundDisplay, UnionMembersAllStartAtTheFirstUnit) {
  // Both members lie at offset 0: i combines the four units into 65 and c takes the first unit,
  // 0x41, which is 65 too.
  EXPECT_EQ(test::miText(shownRecord(test::dUNode, {0x41, 0, 0, 0})),
            "{ int i = 65, char c = 65 }");
}

TEST(CompoundDisplay, ArraysLabelElementsByTheirIndexPath) {
  // Two rows of three integers. A row takes 12 units, so [1][0] is read from unit 12 and gives 4.
  // The path grows by one index for each level, and the rows themselves have no name, which leaves
  // their console heading with the type alone.
  const NutShownValue m = shownRecord(test::dIntMatrixNode, ints({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(test::consoleText(m), "{\n"
                                  "  int[3] = {\n"
                                  "    [0][0] = 1\n"
                                  "    [0][1] = 2\n"
                                  "    [0][2] = 3\n"
                                  "  }\n"
                                  "  int[3] = {\n"
                                  "    [1][0] = 4\n"
                                  "    [1][1] = 5\n"
                                  "    [1][2] = 6\n"
                                  "  }\n"
                                  "}");
  // A row has neither name nor type on the single line, so its heading shrinks to the equals sign
  // after a blank.
  EXPECT_EQ(test::miText(m),
            "{  = { [0][0] = 1, [0][1] = 2, [0][2] = 3 },  = { [1][0] = 4, [1][1] = 5, "
            "[1][2] = 6 } }");
}

TEST(CompoundDisplay, ElementsOfANamedArrayCarryItsName) {
  const NutShownValue path = shownRecord(test::dPathNode, ints({7, 8}));
  // The array and its elements are both headed by pts, since a compound element takes over the
  // array's name instead of an index label.
  EXPECT_EQ(test::miText(path), "{  pts = {  pts = { int x = 7 },  pts = { int x = 8 } } }");
  const auto& pts = std::get<NutShownCompound>(std::get<NutShownCompound>(path).shownChildren[0]);
  const auto& first = std::get<NutShownCompound>(pts.shownChildren[0]);
  EXPECT_EQ(first.shownName, "pts");
  EXPECT_EQ(common::show(first.shownType), "struct P");
}

TEST(CompoundDisplay, AFlexibleArrayTakesEveryUnitAfterItsOffset) {
  // The length of data comes from the units and not from its type: n takes four of the six, and
  // the two that remain make two elements.
  EXPECT_EQ(test::miText(shownRecord(test::dFlexNode, joined(ints({2}), {'h', 'i'}))),
            "{ int n = 2,  data = { [0] = 104, [1] = 105 } }");
}

TEST(CompoundDisplay, TooFewUnitsShowWhatRemains) {
  // y has two of its units, s and the bit-fields none.
  EXPECT_EQ(test::miText(shownRecord(test::dRNode, {1, 0, 0, 0, 2, 1})),
            "{ int x = 1, int y = 258,  s = { char c = 0 }, unsigned int f:3 = 0, int g:3 = 0, "
            "enum E e:2 = A }");
  // An array stops where its units stop: eight units hold two integers of the first row, so
  // neither [0][2] nor the second row appears.
  EXPECT_EQ(test::miText(shownRecord(test::dIntMatrixNode, ints({1, 2}))),
            "{  = { [0][0] = 1, [0][1] = 2 } }");
}

TEST(CompoundDisplay, ZeroSizeElementsShowNotAvailable) {
  // The element that cannot be shown takes no units away from its neighbours, so b still reads 2.
  EXPECT_EQ(test::miText(shownRecord(test::dHolderNode, ints({1, 2}))),
            "{ int a = 1, N/A, int b = 2 }");
}

TEST(CompoundDisplay, CharacterPointerElementsShowTheirString) {
  // Memory holds "ok" from 0x140 on, so a pointer to 0x141 finds the tail "k".
  const EvaluatorModule module =
      test::nutEvaluator(test::coreWithRam(0x140, {'o', 'k', 0}), program());
  const DQT pointers = test::made(c::Array<TypeAnnotation>{
      c::ArraySizeConst{2}, c::ArraySizeModifier::ArrayNormal, typeOf(test::dCharPointerNode)});
  // A pointer takes two units here, low unit first: 0x40, 0x01 is the address 0x0140.
  const NutValue array = RecordValue<DQT>{pointers, {0x40, 0x01, 0x41, 0x01}};
  const auto display = test::nutDisplay(std::nullopt, program());
  EXPECT_EQ(test::miText(showValue(test::nutDisplayConfig(), module, display, array)),
            "{ [0] = 0x0140 \"ok\", [1] = 0x0141 \"k\" }");
  // The same array without an evaluator keeps the addresses and drops the strings.
  EXPECT_EQ(test::miText(showValue(test::nutDisplayConfig(), std::nullopt, display, array)),
            "{ [0] = 0x0140, [1] = 0x0141 }");
}

TEST(CompoundDisplay, TheProgramsWideCharactersAreCharacters) {
  // One 'w' in the first unit and zeros after it, so the element that follows ends the string.
  const EvaluatorModule module = test::readingUnits({'w', 0, 0, 0, 0, 0, 0, 0}, program());
  EXPECT_EQ(
      test::miText(showValue(
          test::nutDisplayConfig(), module, test::nutDisplay(std::nullopt, program()),
          AddressValue<DQT>{typeOf(test::dWcharPointerNode), target::nut::testing::dataAt(0x40)})),
      "0x0040 \"w\"");
}

// --- Layouts the debugging information reader does not make ------------------------------

const DQT madeRecord = test::made(c::Struct{c::Tag{c::TagIdent{900}, "made"}});
const DQT madeInt = test::signedOf(32, translator::clang::IntegerKind::IntegerInt);
const DQT madeUnsigned = test::unsignedOf(32, translator::clang::IntegerKind::IntegerUInt);

// Without bits the result is a plain member. With bits it is a bit-field of that width, which
// starts at bitOffset within the unit found at offset. Both offsets are expressions, so a test can
// pass one that has no numeric value.
c::FieldDesc<DQT> desc(std::string name, DQT type, translator::expr::Expr offset,
                       std::optional<std::int64_t> bits = std::nullopt,
                       translator::expr::Expr bitOffset = translator::expr::Value{0}) {
  std::optional<c::BitField> bitField;
  if (bits)
    bitField = c::BitField{common::BitSize{*bits}, false};
  return {std::move(offset), c::Field<DQT>{std::move(name), std::move(type), bitField, false, 0},
          std::move(bitOffset), std::nullopt};
}

// The made record with the members, shown over the units.
std::string shownWithMembers(std::vector<c::FieldDesc<DQT>> members, Units units) {
  // The context refers to the display, which must outlive it.
  const auto display = test::nutDisplay(std::nullopt, program());
  DisplayContext context = displayContext(test::nutDisplayConfig(), std::nullopt, display);
  c::RecordLayout<DQT> layout{{}, common::StorageSize{0}, madeInt};
  // The key is the member's position in the vector, which keeps the shown order equal to the order
  // given.
  for (std::size_t i = 0; i < members.size(); ++i)
    layout.topLayout.fdrMap.emplace(static_cast<std::int64_t>(i), members[i]);
  // The replacement must be in place before showWithin runs. It holds its own copy of the layout
  // and answers for the made record alone, so a nested record of another type has no layout.
  context.layoutOf = [layout](const DQT& type) -> std::optional<c::RecordLayout<DQT>> {
    if (type == madeRecord)
      return layout;
    return std::nullopt;
  };
  // showWithin is called directly because showValue would build a context of its own and lose the
  // replaced function.
  return test::miText(showWithin(context, RecordValue<DQT>{madeRecord, std::move(units)}));
}

// A name instead of a number: an offset that cannot be reduced to a value.
const translator::expr::Expr symbolic = translator::expr::Identifier{common::intern("where")};

TEST(CompoundDisplay, AMemberOffsetThatIsNoNumberShowsNotAvailable) {
  // The failure stays with its member: b gives N/A, while c at offset 4 still reads the second
  // integer.
  EXPECT_EQ(shownWithMembers({desc("a", madeInt, translator::expr::Value{0}),
                              desc("b", madeInt, symbolic),
                              desc("c", madeInt, translator::expr::Value{4})},
                             ints({1, 2})),
            "{ int a = 1, N/A, int c = 2 }");
  // The bit offset has the same rule and must not be negative either: f has a symbolic one and g
  // has -1, and neither shows a number.
  EXPECT_EQ(shownWithMembers(
                {desc("f", madeUnsigned, translator::expr::Value{0}, 3, symbolic),
                 desc("g", madeInt, translator::expr::Value{0}, 3, translator::expr::Value{-1})},
                ints({0xFF})),
            "{ N/A, N/A }");
}

TEST(CompoundDisplay, MemberOffsetsOfAnySignCutTheUnits) {
  // The step from the lowest to the highest offset does not fit in a signed 64-bit number, so
  // these two in a row also cover the distance between members that plain subtraction would
  // overflow on.
  constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
  // An offset below the previous one drops nothing; one far beyond the
  // units leaves none.
  EXPECT_EQ(shownWithMembers({desc("a", madeInt, translator::expr::Value{lowest}),
                              desc("b", madeInt, translator::expr::Value{highest}),
                              desc("c", madeInt, translator::expr::Value{-4})},
                             ints({1, 2})),
            "{ int a = 1, int b = 0, int c = 0 }");
}

TEST(CompoundDisplay, BitFieldsAtEveryWidthAndOffset) {
  const DQT madeUnsigned64 = test::unsignedOf(64, translator::clang::IntegerKind::IntegerULongLong);
  struct Case {
    DQT type;
    std::int64_t bits;
    std::int64_t bitOffset;
    Units unit;
    std::string expected;
  };
  const Units allOnes(8, 0xFF);
  // The unit is first extended by its type and then shifted, and a shift past its end leaves
  // copies of the sign. At bit 64 an int of all ones therefore gives -1, while a 32-bit unsigned
  // of the same bits gives 0. The 64-bit unsigned of all ones gives 7, the low three of the filled
  // bits. At bit 28 of 0x80000000 four bits are 1000b, which is -8 when signed. Width 0 gives 0,
  // and width 64 on an int gives the sign-extended -2.
  const Case cases[] = {
      {madeUnsigned, 0, 0, ints({0xFFFFFFFF}), "unsigned int f:0 = 0"},
      {madeInt, 3, 64, ints({0xFFFFFFFF}), "int f:3 = -1"},
      {madeUnsigned64, 3, 64, allOnes, "unsigned long long f:3 = 7"},
      {madeUnsigned, 3, 64, ints({0xFFFFFFFF}), "unsigned int f:3 = 0"},
      {madeInt, 3, 200, ints({0x7FFFFFFF}), "int f:3 = 0"},
      {madeInt, 32, 0, ints({0x80000000}), "int f:32 = -2147483648"},
      {madeInt, 64, 0, ints({0xFFFFFFFE}), "int f:64 = -2"},
      {madeInt, 4, 28, ints({0x80000000}), "int f:4 = -8"},
  };
  for (const Case& each : cases)
    EXPECT_EQ(shownWithMembers({desc("f", each.type, translator::expr::Value{0}, each.bits,
                                     translator::expr::Value{each.bitOffset})},
                               each.unit),
              "{ " + each.expected + " }")
        << each.expected;
}

TEST(CompoundDisplay, AConstMemberIsLabelledWithItsQualifiers) {
  const DQT constInt =
      test::made(c::Signed{common::BitSize{32}, translator::clang::IntegerKind::IntegerInt, {}},
                 {common::options::Qualifier::Const});
  // The qualifier stands after the type and before the name in the label.
  EXPECT_EQ(shownWithMembers({desc("k", constInt, translator::expr::Value{0})}, ints({9})),
            "{ int const k = 9 }");
}

TEST(CompoundDisplay, ARecordTheDebuggingInformationDoesNotDescribeShowsNotAvailable) {
  const DQT other = test::made(c::Struct{c::Tag{c::TagIdent{901}, "other"}});
  // layoutOf knows nothing of the tag 901, so o fails alone and a keeps its value.
  EXPECT_EQ(shownWithMembers({desc("a", madeInt, translator::expr::Value{0}),
                              desc("o", other, translator::expr::Value{4})},
                             ints({1, 2})),
            "{ int a = 1, N/A }");
}

TEST(CompoundDisplay, ARecordThatContainsItselfEndsInNotAvailable) {
  // Each level's member lies at offset 0 and holds the same record again.
  const std::string shown =
      shownWithMembers({desc("self", madeRecord, translator::expr::Value{0})}, {1});
  // Only the presence of the marker is checked, so the test does not depend on the depth at which
  // the walk stops.
  EXPECT_NE(shown.find("N/A"), std::string::npos);
}

TEST(CompoundDisplay, MembersThatShareTheirUnitsOverAndOverStayFinite) {
  // Record k holds two members of record k + 1 at offset 0, down to 40
  // levels: without a bound the leaves would number 2^40.
  constexpr std::int64_t levels = 40;
  const auto level = [](std::int64_t k) {
    return test::made(c::Struct{c::Tag{c::TagIdent{1000 + k}, "level"}});
  };
  const auto display = test::nutDisplay(std::nullopt, program());
  DisplayContext context = displayContext(test::nutDisplayConfig(), std::nullopt, display);
  context.layoutOf = [level](const DQT& type) -> std::optional<c::RecordLayout<DQT>> {
    // The tag number carries the level, so the function can compute a layout from the type alone.
    // The pointer is used without a test, which requires that it is asked about these structs and
    // not about the integer leaves.
    const auto* record = std::get_if<c::Struct>(&type.rawTypePart);
    const std::int64_t k = record->tag.tagIdent.unTagIdent - 1000;
    // Level 39 is the last record, since 39 + 1 is not below 40; its members are integers.
    const DQT member = k + 1 < levels ? level(k + 1) : madeInt;
    c::RecordLayout<DQT> layout{{}, common::StorageSize{0}, member};
    layout.topLayout.fdrMap.emplace(0, desc("l", member, translator::expr::Value{0}));
    layout.topLayout.fdrMap.emplace(1, desc("r", member, translator::expr::Value{0}));
    return layout;
  };
  const std::string shown =
      test::miText(showWithin(context, RecordValue<DQT>{level(0), ints({5})}));
  // The first leaf lies below all 40 levels, so a limit on depth under 40 would fail here. The
  // marker in the next check shows that the walk was cut elsewhere, so the bound has to limit the
  // total work.
  EXPECT_NE(shown.find("int l = 5"), std::string::npos);
  EXPECT_NE(shown.find("N/A"), std::string::npos);
}

} // namespace
} // namespace value_display_compound_test
} // namespace vornale::debugger::expression
