#include "debugger/expression/evaluation/evaluate.hpp"

#include "common/exception.hpp"
#include "common/integer.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/type_config_test_support.hpp"
#include "debugger/expression/typing/program_types_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/options.hpp"
#include "translator/compiler/type.hpp"
#include "translator/compiler/type_configuration.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_value_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
using common::options::Qualifier;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using namespace test;
using Program = std::shared_ptr<const kernel::ProgramDebugInfo>;

using target::nut::testing::plainDebuggerConfig;

ValueAssembleModule nutAssembler(Endian endian = Endian::LittleEndian, Program program = nullptr) {
  const target::DebuggerConfig config = plainDebuggerConfig();
  return valueAssembler(config.createAddress, config.targetTypeConfig, std::move(program), endian);
}

// Near (16-bit) data pointers by default, 32-bit function pointers.
ValueAssembleModule nearPointerAssembler() {
  return valueAssembler(
      plainDebuggerConfig().createAddress,
      [](const kernel::ProgramDebugInfo*) {
        return nearFarTypeConfig(c::defaultTypeConfiguration);
      },
      nullptr, Endian::LittleEndian);
}

// --- Types ------------------------------------------------------------------------

DQT intType() { return signedOf(32, IntegerKind::IntegerInt); }
DQT signedChar() { return signedOf(8, IntegerKind::IntegerSChar); }
DQT unsignedChar() { return unsignedOf(8, IntegerKind::IntegerUChar); }
DQT boolType(c::QualifierSet qualifiers = {}) { return made(c::Bool{}, std::move(qualifiers)); }
DQT enumType() { return made(c::Enum<TypeAnnotation>{c::Tag{c::TagIdent{2}, "e"}, {}, {}}); }
DQT pairStruct() { return made(c::Struct{c::Tag{c::TagIdent{1}, "pair"}}); }
DQT function() {
  return made(
      c::FunType<TypeAnnotation>{intType(), {}, c::IsPrototyped{true}, c::IsVariadic{}, {}});
}
DQT intArray() {
  return made(
      c::Array<TypeAnnotation>{c::ArraySizeConst{4}, c::ArraySizeModifier::ArrayNormal, intType()});
}
DQT floatType() { return floatOf(32, FloatKind::FloatingPointFloat); }
DQT doubleType() { return floatOf(64, FloatKind::FloatingPointDouble); }
DQT longDouble() { return floatOf(80, FloatKind::FloatingPointLongDouble); }

// --- Outcomes as text ---------------------------------------------------------------

std::string describe(const NutValue& value) {
  return std::visit(
      common::overloaded{
          [](const IntegralValue<Reg, DQT>& i) { return "integer " + std::to_string(i.integer); },
          [](const FloatValue<DQT>& f) { return "float " + std::to_string(f.number); },
          [](const DoubleValue<DQT>& d) { return "double " + std::to_string(d.number); },
          [](const AddressValue<DQT>& a) {
            return "address " + std::string(common::enumName(a.address._memory)) + " " +
                   std::to_string(a.address._address._unAddress);
          },
          [](const RecordValue<DQT>&) { return std::string("record"); },
      },
      value);
}
std::string describe(const std::expected<NutValue, std::string>& value) {
  return value ? describe(*value) : value.error();
}

std::string describe(const ConstantLeaf& leaf) {
  if (const auto* e = std::get_if<il::AttrExpr<DQT>>(&leaf.attr))
    if (leaf.label == il::NodeLabel::LoadConst)
      if (const auto* n = e->value.get<translator::expr::Value>())
        return "LoadConst " + std::to_string(n->value);
  if (const auto* f = std::get_if<il::AttrFloat<DQT>>(&leaf.attr))
    if (leaf.label == il::NodeLabel::LoadFloat)
      return "LoadFloat " + std::to_string(f->value);
  if (const auto* d = std::get_if<il::AttrDouble<DQT>>(&leaf.attr))
    if (leaf.label == il::NodeLabel::LoadDouble)
      return "LoadDouble " + std::to_string(d->value);
  return "another leaf";
}
std::string describe(const std::expected<ConstantLeaf, std::string>& leaf) {
  return leaf ? describe(*leaf) : leaf.error();
}

const DQT& leafType(const ConstantLeaf& leaf) {
  return std::visit(
      [](const auto& attr) -> const DQT& {
        if constexpr (requires { attr.type; })
          return attr.type;
        else
          throw std::logic_error("an attribute without a type");
      },
      leaf.attr);
}

// --- normalizedValue ----------------------------------------------------------------

TEST(NormalizedValue, CutsToTheTypesSizeAndSignExtendsOnlySignedTypes) {
  struct Case {
    const char* what;
    ValueAssembleModule module;
    DQT type;
    std::int64_t n;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"signed char 255", nutAssembler(), signedChar(), 255, -1},
      {"unsigned char -1", nutAssembler(), unsignedChar(), -1, 255},
      {"16-bit pointer 0x12345", nearPointerAssembler(), pointerTo(intType()), 0x12345, 0x2345},
      {"32-bit enumeration -1", nutAssembler(), enumType(), -1, 4294967295},
      {"8-bit bool 256", nutAssembler(), boolType(), 256, 0},
      {"64-bit long long", nutAssembler(), signedOf(64, IntegerKind::IntegerLongLong),
       std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()},
      {"typedef of signed char 128", nutAssembler(), alias("sc", signedChar()), 128, -128},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.module.normalizedValue(c.type, c.n), c.expected) << c.what;
}

// --- makeValue and newValue ---------------------------------------------------------

TEST(MakeAndNewValue, TypeRawBitsAlikeAndDifferOnlyInTheFormOfTheResult) {
  struct Case {
    const char* what;
    DQT type;
    std::int64_t raw;
    std::string made;
    std::string leaf;
  };
  const c::QualifierSet constVolatile{Qualifier::Const, Qualifier::Volatile};
  const std::string notAValue = "unexpected value type: ";
  const Case cases[] = {
      {"_Bool 2", boolType(), 2, "integer 1", "LoadConst 1"},
      {"const volatile _Bool 2", boolType(constVolatile), 2, "integer 1", "LoadConst 1"},
      {"_Bool 256", boolType(), 256, "integer 1", "LoadConst 1"},
      {"_Bool 0", boolType(), 0, "integer 0", "LoadConst 0"},
      {"typedef of _Bool 2", alias("mybool", boolType()), 2, "integer 1", "LoadConst 1"},
      {"typedef of _Bool 256", alias("mybool", boolType()), 256, "integer 1", "LoadConst 1"},
      {"signed char 128", signedChar(), 128, "integer -128", "LoadConst -128"},
      {"unsigned char 511", unsignedChar(), 511, "integer 255", "LoadConst 255"},
      {"32-bit enumeration", enumType(), 4294967295, "integer 4294967295", "LoadConst 4294967295"},
      {"const volatile unsigned short",
       made(c::Unsigned{common::BitSize{16}, IntegerKind::IntegerUShort, std::nullopt},
            constVolatile),
       0x12345, "integer 9029", "LoadConst 9029"},
      {"int *", pointerTo(intType()), 5, "address Data 5", "LoadConst 5"},
      {"function pointer", pointerTo(function()), 5, "address Code 5", "LoadConst 5"},
      {"typedef of a pointer to a typedef of a function type",
       alias("fp", pointerTo(alias("fn", function()))), 5, "address Code 5", "LoadConst 5"},
      {"pointer to a function pointer", pointerTo(pointerTo(function())), 5, "address Data 5",
       "LoadConst 5"},
      {"float, upper bits set", floatType(),
       std::int64_t{-0x100000000} | std::bit_cast<std::uint32_t>(1.0f), "float 1.000000",
       "LoadFloat 1.000000"},
      {"double", doubleType(), std::bit_cast<std::int64_t>(2.5), "double 2.500000",
       "LoadDouble 2.500000"},
      {"long double of 80 bits", longDouble(), 0, notAValue + "long double",
       notAValue + "long double"},
      {"struct", pairStruct(), 0, notAValue + "struct pair", notAValue + "struct pair"},
      {"typedef of a struct", alias("pair_t", pairStruct()), 0, notAValue + "pair_t",
       notAValue + "pair_t"},
      {"array", intArray(), 0, notAValue + "int[4]", notAValue + "int[4]"},
      {"void", made(c::Void{}), 0, notAValue + "void", notAValue + "void"},
      {"function type", function(), 0, notAValue + "int ()(void)", notAValue + "int ()(void)"},
  };
  const ValueAssembleModule module = nutAssembler();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto value = module.makeValue(c.type, c.raw);
    const auto leaf = module.newValue(c.type, c.raw);
    EXPECT_EQ(describe(value), c.made);
    EXPECT_EQ(describe(leaf), c.leaf);
    if (value) {
      EXPECT_EQ(common::show(valueType(*value)), common::show(c.type));
    }
    if (leaf) {
      EXPECT_EQ(common::show(leafType(*leaf)), common::show(c.type));
    }
  }
}

// Types read from a program's debugging information, as the type checker
// gives them to the variables that have them.
TEST(MakeAndNewValue, TypesOfTheProgramsVariables) {
  const Program program = typedProgram();
  const EvalContext<Reg> context{{}, program, globalContext()};
  struct Case {
    const char* variable;
    std::int64_t raw;
    std::string made;
  };
  const Case cases[] = {
      {"p", 5, "address Data 5"},
      {"uc", 511, "integer 255"},
      {"ll", -1, "integer -1"},
      {"shade", -1, "integer 4294967295"},
      {"st", 0, "unexpected value type: ST"},
  };
  const ValueAssembleModule module = nutAssembler(Endian::LittleEndian, program);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    const auto name = parseExpression(nutRegisterDescription(), nutParserConfig(), c.variable);
    ASSERT_TRUE(name.has_value());
    const auto typed = buildTree(plainDebuggerConfig(), context, **name);
    ASSERT_TRUE(typed.has_value()) << typed.error();
    const DQT type = il::nodeType(typed->tree);
    EXPECT_EQ(describe(module.makeValue(type, c.raw)), c.made);
  }
}

// --- Addresses -----------------------------------------------------------------------

struct AddressCall {
  MemoryKind memory;
  std::uint64_t number;
  std::optional<Bank> bank;
  friend bool operator==(const AddressCall&, const AddressCall&) = default;
};

TEST(ValueAddresses, AnAddressTakesTheMemoryKindOtherValuesGoToTheTargetsConstructor) {
  std::vector<AddressCall> calls;
  const CreateAddress recording = [&calls](MemoryKind memory, std::uint64_t number,
                                           std::optional<Bank> bank) {
    calls.push_back({memory, number, bank});
    return FullAddress{Address{number}, memory, bank};
  };
  const ValueAssembleModule module = valueAssembler(
      recording, plainDebuggerConfig().targetTypeConfig, nullptr, Endian::LittleEndian);
  const DQT pointer = pointerTo(intType());

  const FullAddress banked{Address{0x1234}, MemoryKind::Code, Bank{2}};
  EXPECT_EQ(module.toDataAddress(AddressValue<DQT>{pointer, banked}),
            (FullAddress{Address{0x1234}, MemoryKind::Data, Bank{2}}));
  EXPECT_TRUE(calls.empty());

  struct Case {
    const char* what;
    NutValue value;
    AddressCall code;
  };
  const Case cases[] = {
      {"integer -1",
       IntegralValue<Reg, DQT>{std::nullopt, intType(), -1},
       {MemoryKind::Code, 18446744073709551615u, std::nullopt}},
      {"float 1.0",
       FloatValue<DQT>{floatType(), 1.0f},
       {MemoryKind::Code, 0x3F800000, std::nullopt}},
      {"double 1.0",
       DoubleValue<DQT>{doubleType(), 1.0},
       {MemoryKind::Code, 0x3FF0000000000000, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    module.toCodeAddress(c.value);
    module.toDataAddress(c.value);
    AddressCall data = c.code;
    data.memory = MemoryKind::Data;
    EXPECT_EQ(calls, (std::vector<AddressCall>{c.code, data}));
  }
}

TEST(ValueAddresses, ARecordValueHasNoAddress) {
  const ValueAssembleModule module = nutAssembler();
  EXPECT_EQ(internalErrorOf([&] {
              module.toDataAddress(RecordValue<DQT>{pairStruct(), {1}});
            }),
            "Debugger/Expression/Evaluate: a record value has no address");
}

TEST(AddressMaker, CodeForPointersToFunctionsDataForOtherPointersNoneOtherwise) {
  const DQT reference = made(c::Reference<TypeAnnotation>{intType()});
  struct Case {
    const char* what;
    DQT type;
    std::optional<MemoryKind> memory;
  };
  const Case cases[] = {
      {"int *", pointerTo(intType()), MemoryKind::Data},
      {"int (**)()", pointerTo(pointerTo(function())), MemoryKind::Data},
      {"void *", pointerTo(made(c::Void{})), MemoryKind::Data},
      {"int (*)()", pointerTo(function()), MemoryKind::Code},
      {"typedef chain to a function",
       alias("fp", alias("fq", pointerTo(alias("fn", alias("fm", function()))))), MemoryKind::Code},
      {"int", intType(), std::nullopt},
      {"int[4]", intArray(), std::nullopt},
      {"int &", reference, std::nullopt},
      {"a function", function(), std::nullopt},
  };
  const ValueAssembleModule module = nutAssembler();
  const NutValue seven = IntegralValue<Reg, DQT>{std::nullopt, intType(), 7};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto converter = module.addressMaker(c.type);
    ASSERT_EQ(converter.has_value(), c.memory.has_value());
    if (converter) {
      EXPECT_EQ((*converter)(seven)._memory, *c.memory);
    }
  }
}

// --- toValueConst --------------------------------------------------------------------

TEST(ToValueConst, ConstantLeavesBecomeValuesOfTheLeafsOwnType) {
  const DQT charPointer = pointerTo(signedOf(8, IntegerKind::IntegerChar_S));
  const DQT charPointerName = alias("charp", charPointer);
  const FullAddress at{Address{0x20}, MemoryKind::Data, std::nullopt};
  struct Case {
    const char* what;
    ConstantLeaf leaf;
    NutValue expected;
  };
  const Case cases[] = {
      {"int 5",
       {il::NodeLabel::LoadConst, il::AttrExpr<DQT>{intType(), translator::expr::Value{5}}},
       IntegralValue<Reg, DQT>{std::nullopt, intType(), 5}},
      {"char * 5",
       {il::NodeLabel::LoadConst, il::AttrExpr<DQT>{charPointer, translator::expr::Value{5}}},
       AddressValue<DQT>{charPointer, {Address{5}, MemoryKind::Data, std::nullopt}}},
      {"address",
       {il::NodeLabel::LoadAddress, il::AttrAddress<DQT>{charPointer, at}},
       AddressValue<DQT>{charPointer, at}},
      {"float",
       {il::NodeLabel::LoadFloat, il::AttrFloat<DQT>{floatType(), 1.5f}},
       FloatValue<DQT>{floatType(), 1.5f}},
      {"double",
       {il::NodeLabel::LoadDouble, il::AttrDouble<DQT>{doubleType(), 2.5}},
       DoubleValue<DQT>{doubleType(), 2.5}},
      {"record",
       {il::NodeLabel::LoadRecord, il::AttrRecord<DQT>{pairStruct(), {1, 2}}},
       RecordValue<DQT>{pairStruct(), {1, 2}}},
  };
  const ValueAssembleModule module = nutAssembler();
  for (const Case& c : cases)
    EXPECT_EQ(module.toValueConst(c.leaf), c.expected) << c.what;

  const NutValue named = module.toValueConst(
      {il::NodeLabel::LoadConst, il::AttrExpr<DQT>{charPointerName, translator::expr::Value{5}}});
  EXPECT_EQ(common::show(valueType(named)), "charp");
  EXPECT_EQ(describe(named), "address Data 5");
}

TEST(ToValueConst, ALeafThatIsNoConstantIsAnInternalError) {
  const ValueAssembleModule module = nutAssembler();
  const ConstantLeaf cfa{il::NodeLabel::LoadCFA, il::QT<DQT>{pointerTo(made(c::Void{}))}};
  EXPECT_EQ(internalErrorOf([&] { module.toValueConst(cfa); }),
            "Debugger/Expression/Evaluate: a leaf that is no constant");
}

// --- Bytes in address order -------------------------------------------------------------

TEST(ValueBytes, JoinAndSplitFollowTheOverrideElseTheRecordsByteOrder) {
  const ValueAssembleModule little = nutAssembler(Endian::LittleEndian);
  const ValueAssembleModule big = nutAssembler(Endian::BigEndian);
  const ValueAssembleModule unknown = nutAssembler(Endian::UnknownEndian);
  using Units = std::vector<std::uint64_t>;
  const Units nine{1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(little.combineValueBytes(std::nullopt, {52, 18}), 4660);
  EXPECT_EQ(big.combineValueBytes(std::nullopt, {18, 52}), 4660);
  EXPECT_EQ(big.combineValueBytes(Endian::LittleEndian, {52, 18}), 4660);
  EXPECT_EQ(little.combineValueBytes(Endian::UnknownEndian, {52, 18}), 4660);
  EXPECT_EQ(unknown.combineValueBytes(std::nullopt, {52, 18}), 4660);
  EXPECT_EQ(little.combineValueBytes(std::nullopt, {}), 0);
  EXPECT_EQ(little.combineValueBytes(std::nullopt, {255}), 255);
  // Units are not masked: 0x1FF sets the next byte's low bit too.
  EXPECT_EQ(little.combineValueBytes(std::nullopt, {0x1FF, 0}), 0x1FF);
  EXPECT_EQ(little.combineValueBytes(std::nullopt, nine), 0x0807060504030201);
  EXPECT_EQ(big.combineValueBytes(std::nullopt, nine), 0x0203040506070809);

  using Bytes = std::vector<std::int64_t>;
  EXPECT_EQ(little.splitValueBytes(2, std::nullopt, 4660), (Bytes{52, 18}));
  EXPECT_EQ(big.splitValueBytes(2, std::nullopt, 4660), (Bytes{18, 52}));
  EXPECT_EQ(big.splitValueBytes(2, Endian::LittleEndian, 4660), (Bytes{52, 18}));
  EXPECT_EQ(little.splitValueBytes(1, std::nullopt, 255), (Bytes{-1}));
  EXPECT_EQ(little.splitValueBytes(4, std::nullopt, -1), (Bytes{-1, -1, -1, -1}));
  EXPECT_EQ(little.splitValueBytes(0, std::nullopt, 4660), Bytes{});
  EXPECT_EQ(little.splitValueBytes(10, std::nullopt, -2),
            (Bytes{-2, -1, -1, -1, -1, -1, -1, -1, -1, -1}));

  EXPECT_EQ(big.beRev(std::nullopt, Units{1, 2, 3}), (Units{3, 2, 1}));
  EXPECT_EQ(big.beRev(Endian::LittleEndian, Units{1, 2, 3}), (Units{1, 2, 3}));
  EXPECT_EQ(unknown.beRev(std::nullopt, Units{1, 2, 3}), (Units{1, 2, 3}));
}

TEST(ValueBytes, SplitThenJoinGivesTheValueCutToTheBytes) {
  for (const Endian order : {Endian::LittleEndian, Endian::BigEndian}) {
    const ValueAssembleModule module = nutAssembler(order);
    std::vector<std::uint64_t> units;
    for (const std::int64_t byte : module.splitValueBytes(2, std::nullopt, -0x1235))
      units.push_back(static_cast<std::uint64_t>(byte) & 0xFF);
    EXPECT_EQ(module.combineValueBytes(std::nullopt, units), 0xEDCB) << common::show(order);
  }
}

TEST(ValueBytes, ThePdpByteOrderIsOneInternalErrorForEveryOperation) {
  const ValueAssembleModule pdp = nutAssembler(Endian::PDPEndian);
  const ValueAssembleModule little = nutAssembler();
  const std::string expected = "Debugger/Expression/Evaluate: no rule for the byte order PDPEndian";
  EXPECT_EQ(internalErrorOf([&] { pdp.combineValueBytes(std::nullopt, {1}); }), expected);
  EXPECT_EQ(internalErrorOf([&] { pdp.splitValueBytes(1, std::nullopt, 1); }), expected);
  EXPECT_EQ(internalErrorOf([&] { little.beRev(Endian::PDPEndian, std::vector<int>{1}); }),
            expected);
}

// --- Building the records ----------------------------------------------------------------

// The real configuration of the target, counting its calls.
MakeTargetTypeConfig counting(int& calls) {
  return [&calls,
          real = plainDebuggerConfig().targetTypeConfig](const kernel::ProgramDebugInfo* info) {
    ++calls;
    return real(info);
  };
}

TEST(ValueAssembler, BuildingLooksNothingUpAndTheTypeLookupIsMadeOnce) {
  int calls = 0;
  const ValueAssembleModule module =
      valueAssembler(plainDebuggerConfig().createAddress, counting(calls), programWithTypes(),
                     Endian::LittleEndian);
  const ValueAssembleModule copy = module;
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(copy.normalizedValue(signedChar(), 255), -1);
  EXPECT_EQ(describe(module.makeValue(unsignedChar(), 511)), "integer 255");
  EXPECT_EQ(module.typeLookup.get().sizeOf(intType()), 4u);
  EXPECT_EQ(calls, 1);
}

TEST(ValueAssembler, RecordsOfTwoByteOrdersOverOneProgramAreIndependent) {
  const Program program = programWithTypes();
  const ValueAssembleModule big = nutAssembler(Endian::BigEndian, program);
  const ValueAssembleModule little = nutAssembler(Endian::LittleEndian, program);
  EXPECT_EQ(big.combineValueBytes(std::nullopt, {0x12, 0x34}), 0x1234);
  EXPECT_EQ(little.combineValueBytes(std::nullopt, {0x12, 0x34}), 0x3412);
  EXPECT_EQ(big.combineValueBytes(std::nullopt, {0x12, 0x34}), 0x1234);
}

// --- The evaluator's values and the DWARF callbacks ----------------------------------------

EvalContext<Reg> contextOf(Program program, std::optional<Location> location = std::nullopt) {
  ScopeContext scope = globalContext();
  scope.scopeLocation = std::move(location);
  return EvalContext<Reg>{{}, std::move(program), std::move(scope)};
}

Location locationAt(FullAddress address) {
  Location location;
  location.locAdr = address;
  return location;
}

EvaluatorValues valuesOn(const target::DebuggerConfig& config, Endian endian,
                         std::optional<target::Core> core, const EvalContext<Reg>& context) {
  return evaluatorValues(config, endian, frame::ViewFunction(target::nut::targetViewNut),
                         std::move(core), context);
}

TEST(EvaluatorValues, BuildingComputesNothingAndEachValueIsComputedOnce) {
  int calls = 0;
  target::DebuggerConfig config = plainDebuggerConfig();
  config.targetTypeConfig = counting(calls);
  const EvaluatorValues values =
      valuesOn(config, Endian::LittleEndian, std::nullopt, contextOf(programWithTypes()));
  EXPECT_EQ(calls, 0);
  const EvaluatorValues copy = values;
  EXPECT_EQ(describe(copy.intZero.get()), "LoadConst 0");
  EXPECT_EQ(describe(values.intOne.get()), "LoadConst 1");
  EXPECT_EQ(common::show(leafType(*values.intOne.get())), "int");
  EXPECT_EQ(common::show(values.typeSystem.get().ulonglong), "unsigned long long");
  // One call: the value assembler shares the evaluator's configuration.
  EXPECT_EQ(calls, 1);
  (void)values.valueAssembleModule.get().normalizedValue(intType(), 1);
  (void)copy.targetTypeConfig.get();
  EXPECT_EQ(calls, 1);
}

TEST(EvaluatorValues, WithoutAViewFunctionOrACoreThereIsNoView) {
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  const EvalContext<Reg> context = contextOf(nullptr);
  const target::DebuggerConfig config = plainDebuggerConfig();
  const EvaluatorValues noCore = valuesOn(config, Endian::LittleEndian, std::nullopt, context);
  const EvaluatorValues noView =
      evaluatorValues(config, Endian::LittleEndian, std::nullopt, core, context);
  const EvaluatorValues emptyView =
      evaluatorValues(config, Endian::LittleEndian, frame::ViewFunction{}, core, context);
  for (const EvaluatorValues* values : {&noCore, &noView, &emptyView})
    EXPECT_EQ(currentViewOrFailure(*values).error(), noCoreMessage);
  EXPECT_TRUE(currentViewOrFailure(valuesOn(config, Endian::LittleEndian, core, context)));
}

TEST(EvalContextDWARF, WithoutACoreRegisterAndMemoryReadsFail) {
  const EvaluatorValues values =
      valuesOn(plainDebuggerConfig(), Endian::LittleEndian, std::nullopt, contextOf(nullptr));
  const EvalContextDWARFNut callbacks = evalContextDWARF(values, nullptr, std::nullopt);
  EXPECT_EQ(callbacks.registerValue(Reg::Reg_A).error(), noCoreMessage);
  EXPECT_EQ(callbacks.readMemory(target::nut::testing::dataAt(0), 1).error(), noCoreMessage);
  EXPECT_FALSE(callbacks.func);
}

TEST(EvalContextDWARF, TheRowLookupNeedsDebugInformationFirstThenALocation) {
  const auto nested = [](const std::vector<NutValue>&,
                         const file::dwarf::XDwarfExpr<file::dwarf::RefDIE>&)
      -> std::expected<NutValue, std::string> { return std::unexpected(std::string("unused")); };
  struct Case {
    const char* what;
    EvalContext<Reg> context;
    std::string expected;
  };
  const Case cases[] = {
      {"neither", contextOf(nullptr), "not possible to get CFA - no debug info"},
      {"a location only", contextOf(nullptr, locationAt(target::nut::testing::codeAt(0x100))),
       "not possible to get CFA - no debug info"},
      {"debug information only", contextOf(programWithTypes()),
       "not possible to get CFA - no location"},
  };
  for (const Case& c : cases) {
    const EvaluatorValues values =
        valuesOn(plainDebuggerConfig(), Endian::LittleEndian, std::nullopt, c.context);
    EXPECT_EQ(evalContextDWARF(values, nullptr, std::nullopt).lookupRowCFI(nested).error(),
              c.expected)
        << c.what;
  }
  // A program without frame information has no row at any address.
  const EvaluatorValues located =
      valuesOn(plainDebuggerConfig(), Endian::LittleEndian, std::nullopt,
               contextOf(programWithTypes(), locationAt(target::nut::testing::codeAt(0x100))));
  const auto row = evalContextDWARF(located, nullptr, std::nullopt).lookupRowCFI(nested);
  ASSERT_TRUE(row.has_value()) << row.error();
  EXPECT_FALSE(row->has_value());
}

TEST(EvalContextDWARF, MemoryReadsJoinRamRegistersInTheOverrideElseTheEvaluatorsOrder) {
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  ASSERT_TRUE(target::nut::writeMemoryNut(core, target::nut::testing::dataAt(0x140), {0x12, 0x34}));
  const EvaluatorValues values =
      valuesOn(plainDebuggerConfig(), Endian::BigEndian, core, contextOf(nullptr));
  const FullAddress at = target::nut::testing::dataAt(0x140);
  EXPECT_EQ(evalContextDWARF(values, nullptr, std::nullopt).readMemory(at, 2), 0x1234);
  EXPECT_EQ(evalContextDWARF(values, nullptr, Endian::LittleEndian).readMemory(at, 2), 0x3412);
  // A failure of the view passes unchanged.
  const FullAddress internal{Address{0}, MemoryKind::CpuInternal, std::nullopt};
  EXPECT_EQ(evalContextDWARF(values, nullptr, std::nullopt).readMemory(internal, 1).error(),
            "address does not describe data or code memory");
}

TEST(EvalContextDWARF, TypesComeFromTheTypeSystemAndTheDebugInformation) {
  const Program program = programWithTypes();
  const EvaluatorValues without =
      valuesOn(plainDebuggerConfig(), Endian::LittleEndian, std::nullopt, contextOf(nullptr));
  const EvaluatorValues with =
      valuesOn(plainDebuggerConfig(), Endian::LittleEndian, std::nullopt, contextOf(program));
  const EvalContextDWARFNut bare = evalContextDWARF(without, nullptr, std::nullopt);
  const EvalContextDWARFNut loaded = evalContextDWARF(with, nullptr, std::nullopt);
  EXPECT_EQ(common::show(bare.genericType), "unsigned long long");
  EXPECT_FALSE(bare.lookupType(file::dwarf::RefDIE{intNode}).has_value());
  const auto found = loaded.lookupType(file::dwarf::RefDIE{intNode});
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(common::show(*found), "int");
  EXPECT_FALSE(loaded.lookupType(file::dwarf::RefDIE{9999}).has_value());
  EXPECT_EQ(bare.typeValue(signedChar(), 255), -1);
  EXPECT_EQ(loaded.typeValue(unsignedChar(), -1), 255);
}

TEST(EvalContextDWARF, TheDwarfEvaluatorReadsARegisterOfARealCore) {
  target::nut::NutState state = target::nut::testing::newState();
  state._a = 0x0123456789ABCD;
  const target::Core core = target::nut::testing::coreOf(std::move(state));
  const EvaluatorValues values =
      valuesOn(plainDebuggerConfig(), Endian::LittleEndian, core, contextOf(nullptr));
  const EvalContextDWARFNut callbacks = evalContextDWARF(values, nullptr, std::nullopt);
  const file::dwarf::XDwarfExpr<file::dwarf::RefDIE> bregA{{file::dwarf::op<file::dwarf::RefDIE>(
      file::dwarf::OpKind::DW_OP_bregx,
      file::dwarf::OpInt2{common::Integer(static_cast<int>(Reg::Reg_A)), common::Integer(0)})}};
  const auto result = file::dwarf::evaluate<Reg, DQT>(
      file::dwarf::registerOfOrdinal<Reg>,
      [](file::dwarf::MachineAddress) { return std::optional<FullAddress>(); }, callbacks, {},
      bregA);
  ASSERT_TRUE(result.has_value()) << result.error();
  const auto& value = std::get<file::dwarf::ResultValue<Reg, DQT>>(*result).value;
  EXPECT_EQ(describe(value), "integer " + std::to_string(0x0123456789ABCD));
  EXPECT_EQ((std::get<IntegralValue<Reg, DQT>>(value).fromRegister), Reg::Reg_A);
}

} // namespace
} // namespace evaluate_value_test
} // namespace vornale::debugger::expression
