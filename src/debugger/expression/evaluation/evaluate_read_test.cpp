/*
 * Checks reads of variables, pieces, dereferenced addresses and bit-fields against a simulated
 * core with known RAM and registers. Tests that need the whole path build an EvaluatorModule with
 * moduleOn and evaluate either parsed text through valueOf or a hand-built tree through
 * valueOfTree. Tests of readPieces call it directly on the result of valuesOn, where the byte
 * order and the view can be changed. The debug information is one shared constant program, while
 * each core is made afresh, so RAM written for one test does not reach another.
 */
#include "debugger/expression/evaluation/evaluate_read.hpp"

#include "common/show.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/description.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_read_test {
namespace {

namespace c = translator::compiler;
namespace dwarf = file::dwarf;
namespace p = translator::compiler::il::pattern;
using target::nut::testing::dataAt;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using A = ExpressionAttribute;
using test::described;
using test::variableProgram;

// A function-local static: the program is built on the first call and the same object is handed to
// each later caller.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = variableProgram();
  return info;
}

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }
DQT charType() { return test::signedOf(8, IntegerKind::IntegerSChar); }
DQT unsignedCharType() { return test::unsignedOf(8, IntegerKind::IntegerUChar); }

// A stopped core whose RAM holds the units given from each address on,
// with register A holding 0xABCDEF and register B, f's CFA, at 0x110.
target::Core
coreWith(const std::vector<std::pair<std::uint64_t, std::vector<std::uint64_t>>>& ram) {
  target::nut::NutState state = target::nut::testing::newState();
  state._a = 0xABCDEF;
  state._b = 0x110;
  // Registers are set while the state is still at hand, since it is moved into the core here. RAM
  // is written afterwards through the core, so a refused write shows up as a test failure.
  const target::Core core = target::nut::testing::coreOf(std::move(state));
  for (const auto& [at, units] : ram)
    EXPECT_TRUE(target::nut::writeMemoryNut(core, dataAt(at), units));
  return core;
}

// The usual RAM: g (0x120) holds 0x1234, be's pointer (0x128) points at
// 0x120, the pieces of two (0x138, 0x139) hold 0x12 and 0x34, x (0x10E)
// holds 7.
target::Core stoppedCore() {
  // With the most significant byte first, g's units 0, 0, 0x12, 0x34 make 0x1234. The pointer at
  // 0x128 is stored with its low byte first: 0x20, 0x01 stands for 0x120.
  return coreWith({{0x120, {0, 0, 0x12, 0x34}},
                   {0x128, {0x20, 0x01}},
                   {0x138, {0x12, 0x34}},
                   {0x10E, {0, 0, 0, 7}}});
}

// A view that counts its memory reads.
frame::ViewFunction countingView(std::shared_ptr<int> reads) {
  // The counter is held by shared pointer so that the test and each view made by this function see
  // the same number.
  return [reads](const target::Core& core) {
    frame::TargetView view = target::nut::targetViewNut(core);
    view.readMemory = [reads, read = view.readMemory](const FullAddress& at, std::int64_t count) {
      // Counted before the read is tried, so a read that fails is counted too.
      ++*reads;
      return read(at, count);
    };
    return view;
  };
}

// Passing nullptr for info gives a context without debug information. Without a pc the scope stays
// the global one; with a pc, the location's code address is what places the scope inside a
// function.
EvalContext<Reg> contextAt(std::optional<std::uint64_t> pc,
                           std::shared_ptr<const kernel::ProgramDebugInfo> info = program()) {
  ScopeContext scope = globalContext();
  if (pc) {
    Location location;
    location.locAdr = target::nut::testing::codeAt(*pc);
    scope.scopeLocation = location;
  }
  return EvalContext<Reg>{{}, std::move(info), std::move(scope)};
}

// The input for calling readPieces without the rest of the evaluator. Unlike moduleOn, it lets a
// test choose the target's byte order and put in a view of its own, such as countingView.
EvaluatorValues valuesOn(std::optional<target::Core> core, Endian endian = Endian::BigEndian,
                         frame::ViewFunction view = target::nut::targetViewNut,
                         const EvalContext<Reg>& context = contextAt(0x105)) {
  return evaluatorValues(target::nut::testing::plainDebuggerConfig(), endian, std::move(view),
                         std::move(core), context);
}

// The whole evaluator on a big-endian target with the plain view. A core of std::nullopt stands
// for a debugger with nothing to read from.
EvaluatorModule moduleOn(std::optional<target::Core> core,
                         const EvalContext<Reg>& context = contextAt(0x105)) {
  return evaluator(dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText,
                   target::nut::testing::plainDebuggerConfig(), Endian::BigEndian,
                   frame::ViewFunction(target::nut::targetViewNut), std::move(core), context);
}

ExpressionPtr<Reg> parsed(std::string_view text) {
  auto result = parseExpression(nutRegisterDescription(), test::nutParserConfig(), text);
  EXPECT_TRUE(result.has_value()) << text;
  return *result;
}

// The expression typed with the program's debug information, and its value.
std::expected<NutValue, std::string> valueOf(const EvaluatorModule& module, std::string_view text) {
  const auto expression = parsed(text);
  // Typing uses the context at 0x105 whatever context the module was built with, so names are
  // looked up in the same scope that moduleOn has by default.
  const auto typed =
      buildTree(target::nut::testing::plainDebuggerConfig(), contextAt(0x105), *expression);
  EXPECT_TRUE(typed.has_value()) << typed.error();
  return module.evaluate(*expression, typed->tree);
}

// A hand-built tree under the text shown in failures.
std::expected<NutValue, std::string>
valueOfTree(const EvaluatorModule& module, std::string_view text, const ExpressionTree& tree) {
  // The text has to parse, but the tree handed in is what gets evaluated. The text comes back in
  // messages such as "failed to evaluate: *d".
  return module.evaluate(*parsed(text), tree);
}

NutValue integer(const DQT& type, std::int64_t n) {
  return IntegralValue<Reg, DQT>{std::nullopt, type, n};
}

// Has two uses: the leaf that readPieces is expected to return, and an operand whose number
// staticAddress takes as a data address.
ExpressionTree constant(const DQT& type, std::int64_t n) {
  return p::LoadConst<A>(type, translator::expr::Value{n});
}

// g has no byte order of its own and be does. Units 0, 0, 0x12, 0x34 at 0x120 give 0x1234 for g;
// be's location leads to the same units, and read low byte first they give 0x34 << 24 | 0x12 << 16
// = 0x34120000.
TEST(ReadVariable, AVariableAtOneAddressIsReadInItsOwnByteOrderElseTheTargets) {
  const EvaluatorModule module = moduleOn(stoppedCore());
  EXPECT_EQ(valueOf(module, "g"), integer(intType(), 0x1234));
  EXPECT_EQ(valueOf(module, "be"), integer(intType(), 0x34120000));
}

// The expression still types without a core, since typing needs only the debug information. The
// failure comes from asking for the view when the variable is read.
TEST(ReadVariable, WithoutACoreAVariableCannotBeRead) {
  EXPECT_EQ(valueOf(moduleOn(std::nullopt), "g").error(), noCoreMessage);
}

using Pieces = LocationPieces;
// The address is carried as an integral value, the form in which a location gives it, and
// readPiece turns it into a data address.
dwarf::LocMem<Reg, DQT> memoryPiece(std::int64_t size, std::uint64_t at) {
  return {size, IntegralValue<Reg, DQT>{std::nullopt, intType(), static_cast<std::int64_t>(at)}};
}

// The two one-unit pieces hold 0x12 and 0x34. Read in listed order they give 0x1234, reversed
// 0x3412, and an unknown order is handled like little-endian. Register A holds 0xABCDEF, of which
// a 2-unit piece keeps 0xCDEF. A piece of 8 units has width 64 and so discards the 0x12 read
// before it.
TEST(ReadPieces, JoinsThePiecesInTheEffectiveByteOrder) {
  const Pieces two = {memoryPiece(1, 0x138), memoryPiece(1, 0x139)};
  const dwarf::LocReg<Reg> registerA{2, Reg::Reg_A};
  struct Case {
    const char* what;
    Pieces pieces;
    std::optional<Endian> own;
    Endian target;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"big-endian target", two, std::nullopt, Endian::BigEndian, 0x1234},
      {"little-endian target", two, std::nullopt, Endian::LittleEndian, 0x3412},
      {"unknown-endian target, as little-endian", two, std::nullopt, Endian::UnknownEndian, 0x3412},
      {"the variable's own order over the target's", two, Endian::LittleEndian, Endian::BigEndian,
       0x3412},
      {"a register piece keeps its low units",
       {registerA},
       std::nullopt,
       Endian::BigEndian,
       0xCDEF},
      {"a piece of 8 units replaces what came before",
       {memoryPiece(1, 0x138), dwarf::LocReg<Reg>{8, Reg::Reg_A}},
       std::nullopt,
       Endian::BigEndian,
       0xABCDEF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A 64-bit result type leaves room for the widest piece in the table.
    const auto read = readPieces(valuesOn(stoppedCore(), c.target),
                                 test::signedOf(64, IntegerKind::IntegerLongLong), c.own, c.pieces);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(*read, constant(test::signedOf(64, IntegerKind::IntegerLongLong), c.expected));
  }
}

// The loop over the pieces does not run, so no view is requested and the missing core goes
// unnoticed. The accumulated value is still its initial 0.
TEST(ReadPieces, NoPieceIsZeroWithoutReadingEvenWithoutACore) {
  EXPECT_EQ(readPieces(valuesOn(std::nullopt), intType(), std::nullopt, {}),
            constant(intType(), 0));
}

// The first piece is read, the second asks for 70,000 units and is refused, and the third must not
// be tried.
TEST(ReadPieces, TheFirstFailingPieceEndsTheRead) {
  const auto reads = std::make_shared<int>(0);
  // The view reads at most 65,536 units at once.
  const Pieces pieces = {memoryPiece(1, 0x138), memoryPiece(70000, 0), memoryPiece(1, 0x139)};
  const auto values = valuesOn(stoppedCore(), Endian::BigEndian, countingView(reads));
  const auto read = readPieces(values, intType(), std::nullopt, pieces);
  ASSERT_FALSE(read.has_value());
  // One read that worked and one that failed. A count of 3 would mean that the loop went on after
  // the failure.
  EXPECT_EQ(*reads, 2);
}

// The number 0x140 is taken as a data address, and the type of the Deref node decides how much is
// read: four units 0, 0, 0x56, 0x78 give 0x5678. The same tree without a core fails with the
// message for a missing core.
TEST(Dereference, ReadsMemoryWithTheNodesTypeAtAConstantsDataAddress) {
  const target::Core core = coreWith({{0x140, {0, 0, 0x56, 0x78}}});
  const ExpressionTree read = p::Deref<A>(intType(), constant(test::pointerTo(intType()), 0x140));
  EXPECT_EQ(valueOfTree(moduleOn(core), "*(int *)0x140", read), integer(intType(), 0x5678));
  EXPECT_EQ(valueOfTree(moduleOn(std::nullopt), "*(int *)0x140", read).error(), noCoreMessage);
}

// A data register holds 56 bits, and each register gives the object its
// low byte: no register's high bits reach the bytes beside it.
TEST(Dereference, EachRegisterGivesTheObjectItsLowByte) {
  // The low bytes of the first four units are 0x02, 0x56, 0x76 and 0x00. Stray bits above them are
  // set on purpose, so a join that let them through would give a different number.
  const target::Core core =
      coreWith({{0x140, {0x02, 0xDEADBEEF123456, 0xFF76, 0xABCDEF00, 0x41, 0x42}}});
  const ExpressionTree scalar = p::Deref<A>(intType(), constant(test::pointerTo(intType()), 0x140));
  // 0x02, 0x56, 0x76, 0x00 joined from the most significant end make 0x02567600.
  EXPECT_EQ(valueOfTree(moduleOn(core), "*(int *)0x140", scalar), integer(intType(), 0x02567600));
  const DQT named = test::entryType(*program(), test::structTypedefNode);
  const ExpressionTree record = p::Deref<A>(named, constant(test::pointerTo(named), 0x140));
  const auto value = valueOfTree(moduleOn(core), "*(ST *)0x140", record);
  ASSERT_TRUE(value) << value.error();
  const auto& bytes = std::get<RecordValue<DQT>>(*value).words;
  // Stops the test before the iterators below could run past the end of a shorter record.
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::vector<std::uint64_t>(bytes.begin(), bytes.begin() + 6),
            (std::vector<std::uint64_t>{0x02, 0x56, 0x76, 0x00, 0x41, 0x42}));
  // Covers the path through readPiece, which cuts units to bytes by its own call: 0x56 and 0x76
  // give 0x5676.
  const Pieces pieces = {memoryPiece(1, 0x141), memoryPiece(1, 0x142)};
  EXPECT_EQ(readPieces(valuesOn(core, Endian::BigEndian), intType(), std::nullopt, pieces),
            constant(intType(), 0x5676));
}

// The units come back one by one in address order with no byte order applied. The expected type is
// the typedef itself, so a read that replaced it with the struct behind it would not match.
TEST(Dereference, AnArrayOrRecordKeepsItsUnitsAndItsTypedefName) {
  const target::Core core = coreWith({{0x140, {1, 2, 3, 4, 5, 6, 7, 8}}});
  const DQT named = test::entryType(*program(), test::structTypedefNode);
  const ExpressionTree read = p::Deref<A>(named, constant(test::pointerTo(named), 0x140));
  EXPECT_EQ(valueOfTree(moduleOn(core), "*(ST *)0x140", read),
            (NutValue{RecordValue<DQT>{named, {1, 2, 3, 4, 5, 6, 7, 8}}}));
}

// Shows which failure wins when both the memory and the type are unfit. A void read from RAM gets
// as far as the check of the type, while a void read from internal memory stops at the view's
// error. Swapping the two steps in readTypedMemory would change the second message.
TEST(Dereference, TheReadComesBeforeTheTypesKind) {
  const DQT voidType = test::made(c::Void{});
  const FullAddress internal{Address{0}, MemoryKind::CpuInternal, std::nullopt};
  const ExpressionTree fromRam = p::Deref<A>(voidType, constant(test::pointerTo(voidType), 0x140));
  const ExpressionTree fromInternal =
      p::Deref<A>(voidType, p::LoadAddress<A>(test::pointerTo(voidType), internal));
  const target::Core core = stoppedCore();
  // The view is asked directly for the message to compare with, so the test does not depend on its
  // wording.
  const auto viewRead = target::nut::targetViewNut(core).readMemory(internal, 0);
  ASSERT_FALSE(viewRead.has_value());
  EXPECT_EQ(valueOfTree(moduleOn(core), "*(void *)0x140", fromRam).error(),
            "cannot read from memory using type: void");
  EXPECT_EQ(valueOfTree(moduleOn(core), "*(void *)0", fromInternal).error(), viewRead.error());
  // A type larger than the view reads at once fails in the view.
  const DQT huge = test::entryType(*program(), test::hugeArrayNode);
  // 80,000 units are above the 65,536 that the view reads at once, so the dereference has to
  // return this same refusal.
  const auto refused = target::nut::targetViewNut(core).readMemory(dataAt(0), 80000);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(valueOfTree(moduleOn(core), "*p", p::Deref<A>(huge, constant(test::pointerTo(huge), 0)))
                .error(),
            refused.error());
}

// 0xF5 is 1111 0101 in binary. Counted from the least significant bit, offset 4 and size 3 pick
// bits 4 to 6, which are 111: 7 as an unsigned char and -1 as a signed char.
TEST(Dereference, ABitFieldAddressGivesTheFieldWithItsSign) {
  const target::Core core = coreWith({{0x144, {0xF5}}});
  const auto field = [](const DQT& type) {
    return p::Deref<A>(
        type, ExpressionTree(ConstantLeaf{translator::compiler::il::NodeLabel::LoadAddress,
                                          translator::compiler::il::AttrAddressField<DQT>{
                                              type, common::BitSize{3}, 4, dataAt(0x144)}}));
  };
  EXPECT_EQ(described(valueOfTree(moduleOn(core), "s.u", field(unsignedCharType()))),
            "unsigned char 7");
  EXPECT_EQ(described(valueOfTree(moduleOn(core), "s.s", field(charType()))), "signed char -1");
}

// 2.5 is not an integer constant, so staticAddress gives nothing and the Deref is left as it is.
// The message is then the evaluator's general one with the expression's text.
TEST(Dereference, AFloatingOperandHasNoAddress) {
  const DQT doubleType = test::floatOf(64, translator::clang::FloatKind::FloatingPointDouble);
  const ExpressionTree read = p::Deref<A>(intType(), p::LoadDouble<A>(doubleType, 2.5));
  EXPECT_EQ(valueOfTree(moduleOn(stoppedCore()), "*d", read).error(), "failed to evaluate: *d");
}

// The offsets in the trees are already in units: 0x1000 + 8 is 0x1008 and 0x1000 - 8 is 0x0FF8.
// Going below address 0 wraps round to the highest 64-bit number before the address is normalized.
TEST(ConstantOffset, MovesAnAddressByUnitsKeepingMemoryAndBank) {
  const DQT charPointer = test::pointerTo(charType());
  // Expected addresses pass through the configuration's own normalization, so the wrapped one is
  // compared in the form the evaluator gives it.
  const auto normalize = target::nut::testing::plainDebuggerConfig().normalizeAddress;
  const auto address = [&](std::uint64_t n) -> NutValue {
    return AddressValue<DQT>{charPointer, normalize(dataAt(n))};
  };
  struct Case {
    const char* text;
    ExpressionTree tree;
    std::expected<NutValue, std::string> expected;
  };
  const Case cases[] = {
      {"(char *)0x1000 + 8",
       p::Add<A>(charPointer, constant(charPointer, 0x1000), constant(intType(), 8)),
       address(0x1008)},
      {"(char *)0x1000 - 8",
       p::Sub<A>(charPointer, constant(charPointer, 0x1000), constant(intType(), 8)),
       address(0x0FF8)},
      {"(char *)0 - 1", p::Sub<A>(charPointer, constant(charPointer, 0), constant(intType(), 1)),
       address(~std::uint64_t{0})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(described(valueOfTree(moduleOn(stoppedCore()), c.text, c.tree)),
              described(c.expected));
  }
}

// The text says + 1 while the tree adds 4, because pointer arithmetic on an int pointer is already
// scaled in a typed tree. g at 0x120 therefore moves to 0x124. r lives in a register, so there is
// no address to move and the error names it.
TEST(ConstantOffset, AVariableMovesFromItsAddressAndARegisterVariableHasNone) {
  const auto& info = *program();
  const DQT intPointer = test::pointerTo(intType());
  const auto moved = [&](test::VariableProgramNode node) {
    return p::Add<A>(intPointer, test::variableLeaf(info, node), constant(intType(), 4));
  };
  EXPECT_EQ(valueOfTree(moduleOn(stoppedCore()), "&g + 1", moved(test::gNode)),
            (NutValue{AddressValue<DQT>{intPointer, dataAt(0x124)}}));
  EXPECT_EQ(valueOfTree(moduleOn(stoppedCore()), "&r + 1", moved(test::rNode)).error(),
            "cannot load address of register variable: r");
}

// --- The value of a visible variable ------------------------------------------------

ScopeVariable visible(std::optional<dwarf::XDIE<dwarf::RefDIE>> unit, std::int64_t node,
                      dwarf::XDIE<dwarf::RefDIE> entry) {
  // The unit is wrapped in a Lazy, the form that variableValue forces only after the debug
  // information and the type have been found.
  return ScopeVariable{
      common::Lazy<std::optional<dwarf::XDIE<dwarf::RefDIE>>>([unit] { return unit; }),
      dwarf::emptyCompileUnit<dwarf::RefDIE>(),
      {dwarf::RefDIE{node}, std::move(entry)}};
}

TEST(VariableValue, ChecksDebugInfoThenTheType) {
  auto typeless = dwarf::DIE_Variable<dwarf::RefDIE>{};
  typeless._variable_name = "n";
  const dwarf::DIE_Variable<dwarf::RefDIE> anonymous{};
  const auto& info = *program();
  const ScopeVariable x =
      visible(*info._dies->label(0), test::xNode, *info._dies->label(test::xNode));
  struct Case {
    const char* what;
    EvaluatorModule module;
    ScopeVariable variable;
    std::string message;
  };
  // Node 99 accompanies entries made by hand. In variableValue the node number is first used after
  // the type has been found, which these entries do not reach.
  const Case cases[] = {
      {"no debug info", moduleOn(stoppedCore(), contextAt(0x105, nullptr)), x,
       "no debug info loaded"},
      {"no type", moduleOn(stoppedCore()), visible(std::nullopt, 99, typeless),
       "cannot find type of: n"},
      {"neither", moduleOn(stoppedCore(), contextAt(0x105, nullptr)),
       visible(std::nullopt, 99, anonymous), "no debug info loaded"},
      {"neither name nor type", moduleOn(stoppedCore()), visible(std::nullopt, 99, anonymous),
       "cannot find type of: ???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.module.variableValue(c.variable).error(), c.message);
  }
}

// x is found relative to f's frame, so the default pc of 0x105 and the 0x110 in register B both
// matter here. The units 0, 0, 0, 7 at 0x10E give 7.
TEST(VariableValue, ReadsALocalInItsFunctionsFrame) {
  const auto& info = *program();
  const ScopeVariable x =
      visible(*info._dies->label(0), test::xNode, *info._dies->label(test::xNode));
  EXPECT_EQ(moduleOn(stoppedCore()).variableValue(x), integer(intType(), 7));
}

} // namespace
} // namespace evaluate_read_test
} // namespace vornale::debugger::expression
