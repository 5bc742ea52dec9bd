#include "debugger/lua/mi_table.hpp"

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/lua/lua_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::lua::mi_table_test {
namespace {

using namespace kernel::interaction::interpreter::mi;
using namespace expression;
using kernel::interaction::Stream;
using translator::target::nut::Reg;
namespace c = translator::compiler;
namespace et = expression::test;

const DQT intT = et::intType();
const DQT floatT = et::floatOf(32, translator::clang::FloatKind::FloatingPointFloat);
const DQT doubleT = et::floatOf(64, translator::clang::FloatKind::FloatingPointDouble);

DQT structT(std::string name) { return et::made(c::Struct{c::Tag{{7}, std::move(name)}}); }
DQT arrayOf(DQT element, std::uint64_t count) {
  return et::made(c::Array<TypeAnnotation>{c::ArraySizeConst{count},
                                           c::ArraySizeModifier::ArrayNormal, element});
}

std::string formatted(const FullAddress& address) {
  return "@" + std::to_string(address._address._unAddress);
}

MiResult result(std::string name, MiLeafValue leaf) {
  return MiResult{std::move(name), MiValue{MiLeaf{std::move(leaf)}}};
}
MiResult text(std::string name, std::string value) {
  return result(std::move(name), MiLeafString{std::move(value)});
}
MiRecord record(std::vector<MiResult> results,
                MiRecordClass recordClass = MiRecordClass::ResultClassDone) {
  return MiRecord{RecordType::ResultRecord, recordClass, std::move(results)};
}

NutShownValue scalar(NutValue value, std::optional<std::string> name, std::string shown = "s") {
  const DQT type = valueType(value);
  return NutShownScalar{type, std::move(value), std::move(name),
                        [shown](common::options::Interpreter) { return shown; }};
}
NutValue integral(std::int64_t n) { return IntegralValue<Reg, DQT>{std::nullopt, intT, n}; }

// A value leaf of that value and shown form.
MiLeafValue shownLeaf(NutValue value, NutShownValue shown, std::string text = "shown") {
  return MiLeafShownValue{
      std::make_shared<const DisplayedValue>(DisplayedValue{std::move(value), std::move(shown)}),
      formatted, std::move(text)};
}
// A leaf of a value shown as it is: a scalar.
MiLeafValue scalarLeaf(NutValue value, std::string text = "shown") {
  NutShownValue shown = scalar(value, std::nullopt, text);
  return shownLeaf(std::move(value), std::move(shown), std::move(text));
}
// A record value of that type shown as the compound.
MiLeafValue compoundLeaf(NutShownCompound compound) {
  NutValue value = RecordValue<DQT>{compound.shownType, {}};
  return shownLeaf(std::move(value), NutShownValue{std::move(compound)});
}

// The value that `convert` pushes is the local v of the chunk, which returns
// true when v is as expected; "true", or what the chunk gave instead.
class MiTable : public ::testing::Test {
protected:
  std::string check(const MiOutput& output, const std::string& chunk, bool asValue) {
    test::define(state, "convert", [&output, asValue](lua_State* s) {
      if (asValue)
        miTableValue(s, output);
      else
        miTable(s, output);
      return 1;
    });
    return test::run(state,
                     "local v = convert() return tostring((function() " + chunk + " end)())");
  }
  std::string table(const MiOutput& output, const std::string& chunk) {
    return check(output, chunk, false);
  }
  std::string value(const MiOutput& output, const std::string& chunk) {
    return check(output, chunk, true);
  }

  KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
};

constexpr const char* isEmpty = "return type(v) == 'table' and next(v) == nil";

TEST(CamelCaseKey, DropsEachHyphenThatHasACharacterAfterItAndUpperCasesThatCharacter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"thread-group-started", "threadGroupStarted"},
      {"bkptno", "bkptno"},
      {"-x", "X"},
      {"a--b", "a-b"},
      {"end-", "end-"},
      {"-", "-"},
      {"", ""},
      {"a-\xC3\xA9t\xC3\xA9", "a\xC3\x89t\xC3\xA9"},
      {"a-1", "a1"},
  };
  for (const auto& [name, key] : cases)
    EXPECT_EQ(camelCaseKey(name), key) << name;
}

TEST_F(MiTable, ARecordWithoutResultsHasAnEmptyValueAndMiTableValueGivesAnEmptyTable) {
  EXPECT_EQ(
      table(record({}), "return v.type == 'result' and v.class == 'done' and next(v.value) == nil"),
      "true");
  EXPECT_EQ(value(record({}), isEmpty), "true");
  EXPECT_EQ(value(record({}, MiRecordClass::ResultClassError), isEmpty), "true");
}

TEST_F(MiTable, AnErrorRecordWithOneTextLeafRaisesThatTextWhateverItsName) {
  for (const char* name : {"msg", "reason"})
    EXPECT_EQ(value(record({text(name, "No symbol \"x\".")}, MiRecordClass::ResultClassError),
                    "return true"),
              "error: No symbol \"x\".")
        << name;
}

TEST_F(MiTable, AnErrorRecordThatIsNotOneTextLeafGivesItsResults) {
  const MiRecord twoResults = record({text("msg", "failed"), text("code", "undefined-command")},
                                     MiRecordClass::ResultClassError);
  EXPECT_EQ(value(twoResults, "return v.msg == 'failed' and v.code == 'undefined-command'"),
            "true");
  const MiRecord integerResult =
      record({result("msg", MiLeafInteger{3})}, MiRecordClass::ResultClassError);
  EXPECT_EQ(value(integerResult, "return v.msg == 3"), "true");
}

TEST_F(MiTable, MiTableOfAnErrorRecordIsTheRecordTable) {
  EXPECT_EQ(table(record({text("msg", "failed")}, MiRecordClass::ResultClassError),
                  "return v.type == 'result' and v.class == 'error' and v.value.msg == 'failed'"),
            "true");
}

TEST_F(MiTable, KindsAndClassesHaveTheirLuaNames) {
  const std::vector<std::pair<RecordType, std::string>> kinds = {
      {RecordType::ResultRecord, "result"},
      {RecordType::AsyncRecord, "async"},
      {RecordType::NotifyRecord, "notify"}};
  for (const auto& [kind, name] : kinds)
    EXPECT_EQ(table(MiRecord{kind, MiRecordClass::ResultClassDone, {}},
                    "return v.type == '" + name + "'"),
              "true")
        << name;
  const std::vector<std::pair<MiRecordClass, std::string>> classes = {
      {MiRecordClass::ResultClassDone, "done"},
      {MiRecordClass::ResultClassRunning, "running"},
      {MiRecordClass::ResultClassConnected, "connected"},
      {MiRecordClass::ResultClassError, "error"},
      {MiRecordClass::ResultClassExit, "exit"},
      {MiRecordClass::AsyncClassStopped, "stopped"},
      {MiRecordClass::AsyncClassThreadGroupAdded, "threadGroupAdded"},
      {MiRecordClass::AsyncClassThreadGroupRemoved, "threadGroupRemoved"},
      {MiRecordClass::AsyncClassThreadGroupStarted, "threadGroupStarted"},
      {MiRecordClass::AsyncClassThreadGroupExited, "threadGroupExited"},
      {MiRecordClass::AsyncClassThreadCreated, "threadCreated"},
      {MiRecordClass::AsyncClassThreadExited, "threadExited"},
      {MiRecordClass::AsyncClassThreadSelected, "threadSelected"}};
  for (const auto& [recordClass, name] : classes)
    EXPECT_EQ(table(MiRecord{RecordType::NotifyRecord, recordClass, {}},
                    "return v.class == '" + name + "'"),
              "true")
        << name;
}

TEST_F(MiTable, ResultNamesAreCamelCasedAndTheLastOfEqualKeysStays) {
  const MiRecord named = record({text("thread-group-started", "i1"), text("bkptno", "2"),
                                 text("frame", "first"), text("frame", "second")});
  EXPECT_EQ(value(named, "return v.threadGroupStarted == 'i1' and v.bkptno == '2' and "
                         "v.frame == 'second' and v['thread-group-started'] == nil"),
            "true");
}

// stack=[frame={level="0"},frame={level="1"}] and the like: entries that
// share their name are all kept, each a table of its one result.
TEST_F(MiTable, AResultListIsASequenceOfItsEntries) {
  const auto frame = [](std::string level) {
    return MiResult{"frame", MiValue{MiTuple{{text("level", std::move(level))}}}};
  };
  const MiValue two{MiResultList{{frame("0"), frame("1")}}};
  const MiValue three{MiResultList{{frame("0"), text("src-and-asm-line", "x"), frame("2")}}};
  for (const bool asValue : {false, true}) {
    const std::string v = asValue ? "v" : "v.value";
    EXPECT_EQ(check(record({MiResult{"stack", two}}),
                    "local s = " + v + ".stack return #s == 2 and s[1].frame.level == '0' and " +
                        "s[2].frame.level == '1' and s.frame == nil",
                    asValue),
              "true");
    EXPECT_EQ(check(record({MiResult{"asm-insns", three}}),
                    "local s = " + v + ".asmInsns return #s == 3 and s[1].frame.level == '0' " +
                        "and s[2].srcAndAsmLine == 'x' and s[3].frame.level == '2' and " +
                        "next(s[2], next(s[2])) == nil",
                    asValue),
              "true");
  }
}

TEST_F(MiTable, ValueListsCountFromOneAndArrayValuesFromZero) {
  const MiValue list{
      MiValueList{{MiValue{MiLeaf{MiLeafInteger{10}}}, MiValue{MiLeaf{MiLeafString{"b"}}},
                   MiValue{MiTuple{{text("x", "y")}}}}}};
  EXPECT_EQ(value(record({MiResult{"l", list}}),
                  "return #v.l == 3 and v.l[1] == 10 and v.l[2] == 'b' and v.l[3].x == 'y' "
                  "and v.l[0] == nil"),
            "true");
  const NutShownCompound array{arrayOf(intT, 3),
                               std::nullopt,
                               {scalar(integral(5), std::nullopt),
                                scalar(integral(6), std::nullopt),
                                scalar(integral(7), std::nullopt)}};
  EXPECT_EQ(value(record({result("a", compoundLeaf(array))}),
                  "return v.a[0].value == 5 and v.a[1].value == 6 and v.a[2].value == 7 "
                  "and v.a[3] == nil and v.a[2].type == 'int' and v.a[':type'] == nil"),
            "true");
}

TEST_F(MiTable, AnArrayBehindATypedefCountsFromZero) {
  const NutShownCompound array{
      et::alias("triple", arrayOf(intT, 2)),
      std::nullopt,
      {scalar(integral(5), std::nullopt), scalar(integral(6), std::nullopt)}};
  EXPECT_EQ(value(record({result("a", compoundLeaf(array))}),
                  "return v.a[0].value == 5 and v.a[1].value == 6"),
            "true");
}

TEST_F(MiTable, ABooleanIsALuaBooleanWhateverItsFormatter) {
  for (auto formatter : {boolYN, bool10, booltf})
    EXPECT_EQ(value(record({result("t", MiLeafBool{true, formatter}),
                            result("f", MiLeafBool{false, formatter})}),
                    "return v.t == true and v.f == false"),
              "true");
}

TEST_F(MiTable, AnAddressWithoutBankIsAnIntegerOnlyInTheValue) {
  const FullAddress plain{Address{0x40}, MemoryKind::Data, std::nullopt};
  const FullAddress banked{Address{0x1234}, MemoryKind::Code, Bank{2}};
  const MiRecord addresses = record({result("plain", MiLeafFullAddress{plain, formatted}),
                                     result("banked", MiLeafFullAddress{banked, formatted})});
  EXPECT_EQ(value(addresses, "return math.type(v.plain) == 'integer' and v.plain == 64 and "
                             "v.banked.bank == 2 and v.banked.address == 4660 and "
                             "v.banked.formatted == '@4660' and v.banked.type == nil"),
            "true");
  EXPECT_EQ(table(addresses, "local p = v.value.plain return p.address == 64 and "
                             "p.memory == 'data' and p.formatted == '@64' and p.bank == nil and "
                             "p.type == nil and v.value.banked.bank == 2"),
            "true");
}

TEST_F(MiTable, AnAddressValueCarriesItsType) {
  const DQT type = et::pointerTo(intT);
  const FullAddress plain{Address{0x40}, MemoryKind::Data, std::nullopt};
  const MiRecord pointer = record({result("p", scalarLeaf(AddressValue<DQT>{type, plain}))});
  EXPECT_EQ(value(pointer, "return math.type(v.p) == 'integer' and v.p == 64"), "true");
  EXPECT_EQ(table(pointer, "return v.value.p.type == 'int*' and v.value.p.address == 64"), "true");
}

TEST_F(MiTable, NumbersOfValuesKeepTheirPrecision) {
  const std::vector<std::pair<float, std::string>> singles = {
      {0.1F, "0.1"},
      {1.0F, "1.0"},
      {9999999.0F, "9999999.0"},
      {0.01F, "1.0e-2"},
      {1.0e7F, "1.0e7"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
      {-0.0F, "-0.0"}};
  for (const auto& [number, shown] : singles)
    EXPECT_EQ(value(record({result("x", scalarLeaf(FloatValue<DQT>{floatT, number}))}),
                    "return v.x == '" + shown + "'"),
              "true")
        << shown;
  EXPECT_EQ(value(record({result("x", scalarLeaf(DoubleValue<DQT>{doubleT, 0.1}))}),
                  "return math.type(v.x) == 'float' and v.x == 0.1"),
            "true");
  EXPECT_EQ(value(record({result("x", scalarLeaf(integral(-5))), result("n", MiLeafInteger{7})}),
                  "return math.type(v.x) == 'integer' and v.x == -5 and v.n == 7"),
            "true");
}

TEST_F(MiTable, StructureMembersGoByNameOrPositionAndNestedOnesCarryTheirType) {
  const NutShownCompound inner{structT("in"), "c", {scalar(integral(3), "z")}};
  const NutShownCompound outer{
      structT("out"),
      std::nullopt,
      {scalar(integral(1), "a"), scalar(integral(2), std::nullopt), NutShownValue{inner}}};
  EXPECT_EQ(value(record({result("s", compoundLeaf(outer))}),
                  "local s = v.s return s[':type'] == nil and s.a.value == 1 and "
                  "s.a.type == 'int' and s[':unnamed1'].value == 2 and "
                  "s.c[':type'] == 'struct in' and s.c.z.value == 3"),
            "true");
}

TEST_F(MiTable, ScalarsWithoutALuaNumberGiveTheirText) {
  const NutShownScalar unavailable{intT, std::nullopt, "u",
                                   [](common::options::Interpreter) { return "N/A"; }};
  const NutShownCompound withGap{structT("g"), std::nullopt, {NutShownValue{unavailable}}};
  EXPECT_EQ(value(record({result("g", compoundLeaf(withGap))}),
                  "return v.g.u.value == 'N/A' and v.g.u.type == 'int'"),
            "true");
  // A record shown as one scalar.
  const NutValue whole = RecordValue<DQT>{structT("r"), {1, 2}};
  EXPECT_EQ(value(record({result("r", shownLeaf(whole, scalar(whole, std::nullopt, "{...}")))}),
                  "return v.r.value == '{...}' and v.r.type == 'struct r'"),
            "true");
}

TEST_F(MiTable, EmptySequencesGiveEmptyTables) {
  const MiRecord empties =
      record({MiResult{"values", MiValue{MiValueList{}}}, MiResult{"tuple", MiValue{MiTuple{}}},
              MiResult{"results", MiValue{MiResultList{}}}, result("ints", MiLeafIntegerList{}),
              result("agg", compoundLeaf(NutShownCompound{structT("e"), std::nullopt, {}}))});
  for (const char* key : {"values", "tuple", "results", "ints", "agg"})
    EXPECT_EQ(value(empties, std::string("v = v.") + key + " " + isEmpty), "true") << key;
  EXPECT_EQ(value(record({result("ints", MiLeafIntegerList{{4, -5}})}),
                  "return #v.ints == 2 and v.ints[1] == 4 and v.ints[2] == -5"),
            "true");
}

TEST_F(MiTable, StreamLinesGiveStreamTablesInBothConversions) {
  const std::vector<std::pair<Stream, std::string>> streams = {{Stream::ConsoleStream, "console"},
                                                               {Stream::LogStream, "log"},
                                                               {Stream::TargetOutput, "target"}};
  for (const auto& [stream, name] : streams) {
    const std::string expected =
        "return v.stream == '" + name + "' and v.text == 'hi\\n' and v.type == nil";
    EXPECT_EQ(table(MiOutputStream{stream, "hi\n"}, expected), "true") << name;
    EXPECT_EQ(value(MiOutputStream{stream, "hi\n"}, expected), "true") << name;
  }
}

TEST_F(MiTable, DeepNestingStaysWithinTheStack) {
  MiValue nested{MiLeaf{MiLeafInteger{1}}};
  for (int level = 0; level < 500; ++level)
    nested = MiValue{MiTuple{{MiResult{"n", nested}}}};
  EXPECT_EQ(value(record({MiResult{"n", nested}}),
                  "local depth = 0 while type(v) == 'table' do v = v.n depth = depth + 1 end "
                  "return depth == 501 and v == 1"),
            "true");
}

} // namespace
} // namespace vornale::debugger::lua::mi_table_test
