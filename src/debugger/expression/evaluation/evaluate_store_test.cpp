/*
 * Runs assignments against a simulated core and checks two things: the value the expression yields
 * and the units or registers left behind. Expression texts and hand-built trees go through the
 * whole evaluator on a target made by `on`, while pieces are written directly with `writePieces`
 * on values made by `valuesOn`. A test that looks at stored state begins with a fresh core, writes
 * through it, then reads that same core again, so the cases don't see each other's writes.
 * Bit-field stores are built as trees by `fieldStore`, with a text given beside them.
 */
#include "debugger/expression/evaluation/evaluate_store.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_nut_test_support.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_store_test {
namespace {

namespace dwarf = file::dwarf;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using target::nut::testing::dataAt;
using test::FoldTarget;
using test::textOnNut;
using test::treeOnNut;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using A = ExpressionAttribute;

// The program is built on the first call and shared by the tests that follow, so they must treat
// it as read-only. The reference stays valid because the static pointer lives until exit.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = test::variableProgram();
  return info;
}

target::Core freshCore() { return target::nut::testing::coreOf(target::nut::testing::newState()); }

// The view can be replaced so that a test can make the target refuse an operation while the
// program and core stay the same.
FoldTarget on(const target::Core& core, frame::ViewFunction view = target::nut::targetViewNut) {
  return FoldTarget{program(), core, std::move(view)};
}

// Goes straight to the target's own view, past the evaluator, so a mistake made alike in storing
// and loading can't hide. The range must be readable, since the result is dereferenced at once.
std::vector<std::uint64_t> units(const target::Core& core, std::uint64_t at, std::int64_t count) {
  return *target::nut::targetViewNut(core).readMemory(dataAt(at), count);
}

// Expects the register to hold an integer: `std::get` throws for any other kind of value.
std::int64_t registerOf(const target::Core& core, Reg reg) {
  return std::get<IntegralValue<Reg, DQT>>(
             *target::nut::registerValueNut(core, {reg, std::nullopt}))
      .integer;
}

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }
DQT unsignedChar() { return test::unsignedOf(8, IntegerKind::IntegerUChar); }
DQT signedChar() { return test::signedOf(8, IntegerKind::IntegerSChar); }
NutValue integer(std::int64_t n) { return IntegralValue<Reg, DQT>{std::nullopt, intType(), n}; }

// The core is taken by value, yet writes made through the result show up in the caller's core,
// because copies of a core share their state. The byte order is a parameter so that a case can
// differ from the usual big-endian one.
EvaluatorValues valuesOn(std::optional<target::Core> core, Endian endian = Endian::BigEndian) {
  return evaluatorValues(target::nut::testing::plainDebuggerConfig(), endian,
                         frame::ViewFunction(target::nut::targetViewNut), std::move(core),
                         EvalContext<Reg>{{}, program(), globalContext()});
}

// A piece names its place by a value, so the address is wrapped as an integer constant. The size
// counts units, not bits.
dwarf::LocMem<Reg, DQT> memoryPiece(std::int64_t size, std::uint64_t at) {
  return {size, IntegralValue<Reg, DQT>{std::nullopt, intType(), static_cast<std::int64_t>(at)}};
}

TEST(Store, AVariableAtOneAddressReadsBackWhatWasWritten) {
  const target::Core core = freshCore();
  EXPECT_EQ(textOnNut("g = 0x1234", on(core)), "int 4660");
  // 4660 is 0x1234. Stored as a 32-bit int, most significant unit first, it fills the two leading
  // units with zero.
  EXPECT_EQ(units(core, 0x120, 4), (std::vector<std::uint64_t>{0, 0, 0x12, 0x34}));
  EXPECT_EQ(textOnNut("g", on(core)), "int 4660");
}

TEST(Store, AnAddressIsWrittenWithTheTypesSizeInTargetOrder) {
  const target::Core core = freshCore();
  EXPECT_EQ(textOnNut("*(short *)0x140 = -1", on(core)), "short -1");
  // Each unit holds one byte of the pattern.
  EXPECT_EQ(units(core, 0x140, 2), (std::vector<std::uint64_t>{0xFF, 0xFF}));
  // Reading back checks the sign as well: the units 0xFF 0xFF have to become -1 again, not 65535.
  EXPECT_EQ(textOnNut("*(short *)0x140", on(core)), "short -1");
  EXPECT_EQ(textOnNut("*(float *)0x148 = 1.0f", on(core)), "float 1");
  // The bit pattern of 1.0f is 0x3F800000, so a float must be stored by its pattern and not
  // converted to the integer 1.
  EXPECT_EQ(units(core, 0x148, 4), (std::vector<std::uint64_t>{0x3F, 0x80, 0, 0}));
  EXPECT_EQ(textOnNut("*(float *)0x148", on(core)), "float 1");
}

TEST(Store, PiecesMirrorTheReadInTheEffectiveByteOrder) {
  // Two separate one-unit pieces hold 16 bits of a 32-bit int. The assigned 0x1234 fits in them,
  // which is why it can be read back whole.
  const LocationPieces two = {memoryPiece(1, 0x138), memoryPiece(1, 0x139)};
  struct Case {
    const char* what;
    Endian target;
    std::optional<Endian> own;
    std::vector<std::uint64_t> written;
  };
  const Case cases[] = {
      {"big-endian target: the last piece is least significant",
       Endian::BigEndian,
       std::nullopt,
       {0x12, 0x34}},
      {"little-endian target: the first piece is",
       Endian::LittleEndian,
       std::nullopt,
       {0x34, 0x12}},
      {"a little-endian variable on a big-endian target",
       Endian::BigEndian,
       Endian::LittleEndian,
       {0x34, 0x12}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const target::Core core = freshCore();
    const EvaluatorValues values = valuesOn(core, c.target);
    ASSERT_TRUE(writePieces(values, intType(), c.own, two, integer(0x1234)));
    EXPECT_EQ(units(core, 0x138, 2), c.written);
    // The read uses the same pieces and the same byte order as the write. Checking the units alone
    // would not show that both sides agree on which piece is least significant.
    EXPECT_EQ(readPieces(values, intType(), c.own, two),
              p::LoadConst<A>(intType(), translator::expr::Value{0x1234}));
  }
}

TEST(Store, RegisterPiecesTakeSignedPieceValuesInNutOrder) {
  const target::Core core = freshCore();
  EXPECT_EQ(treeOnNut("rr = 0x1234",
                      p::Store<A>(intType(), test::variableLeaf(*program(), test::rrNode),
                                  p::LoadConst<A>(intType(), translator::expr::Value{0x1234})),
                      on(core)),
            "int 4660");
  // The first register takes the high byte 0x12 and the second the low byte 0x34, the same layout
  // as memory pieces on a big-endian target.
  EXPECT_EQ(registerOf(core, Reg::Reg_A), 0x12);
  EXPECT_EQ(registerOf(core, Reg::Reg_G), 0x34);
}

TEST(Store, APieceOfAnOddWidthIsWrittenInFull) {
  const target::Core core = freshCore();
  // Three units match no usual integer size, so a write that rounded the width to 2 or 4 would
  // lose 0x12 or touch a fourth unit.
  ASSERT_TRUE(writePieces(valuesOn(core), intType(), std::nullopt, {memoryPiece(3, 0x140)},
                          integer(0x123456)));
  EXPECT_EQ(units(core, 0x140, 3), (std::vector<std::uint64_t>{0x12, 0x34, 0x56}));
}

TEST(Store, ARecordInPiecesFitsIn8Units) {
  const DQT structS = test::entryType(*program(), test::structNode);
  const LocationPieces pieces = {memoryPiece(4, 0x140)};
  struct Case {
    const char* what;
    NutValue value;
    std::optional<std::string> failure;
    std::vector<std::uint64_t> written;
  };
  const Case cases[] = {
      {"4 units", RecordValue<DQT>{structS, {1, 2, 3, 4}}, std::nullopt, {1, 2, 3, 4}},
      {"12 units",
       RecordValue<DQT>{structS, std::vector<std::uint64_t>(12, 9)},
       "cannot assign a record of more than 8 bytes to a variable held in pieces",
       {0, 0, 0, 0}},
      {"no record", integer(5), "internal problem with struct assign", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const target::Core core = freshCore();
    // The units are cleared first so that the failing cases can prove that nothing was written
    // before the record was refused.
    ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x140), {0, 0, 0, 0}));
    const auto written = writePieces(valuesOn(core), structS, std::nullopt, pieces, c.value);
    if (c.failure)
      EXPECT_EQ(written.error(), *c.failure);
    else
      EXPECT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(units(core, 0x140, 4), c.written);
  }
}

// The field is 3 bits wide and starts 2 bits above the least significant end of the unit at 0x144,
// so it covers the mask 0x1C.
ExpressionTree fieldStore(const DQT& type, ExpressionTree value) {
  const ExpressionTree field =
      ConstantLeaf{il::NodeLabel::LoadAddress,
                   il::AttrAddressField<DQT>{type, common::BitSize{3}, 2, dataAt(0x144)}};
  return p::Store<A>(type, field, std::move(value));
}

TEST(Store, ABitFieldMergesIntoItsUnitAndIsWhatTheFieldHolds) {
  struct Case {
    const char* text;
    DQT type;
    std::int64_t assigned;
    std::string value;
  };
  // Only the low 3 bits are kept: 13 is binary 1101 and leaves 101, which is 5. In the signed
  // field 7 is 111, which reads as -1, so the result differs from the number assigned.
  const Case cases[] = {
      {"s.u = 5", unsignedChar(), 5, "unsigned char 5"},
      {"s.u = 13", unsignedChar(), 13, "unsigned char 5"},
      {"s.s = 7", signedChar(), 7, "signed char -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = freshCore();
    ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x144), {0xFF}));
    const ExpressionTree store =
        fieldStore(c.type, p::LoadConst<A>(c.type, translator::expr::Value{c.assigned}));
    EXPECT_EQ(treeOnNut(c.text, store, on(core)), c.value);
    // Starting from 0xFF, storing 5 gives (0xFF & ~0x1C) | (5 << 2) = 0xF7. Storing 7 sets all
    // three bits again and leaves 0xFF. The bits outside the field must survive.
    EXPECT_EQ(units(core, 0x144, 1), std::vector<std::uint64_t>{c.assigned == 7 ? 0xFFU : 0xF7U});
  }
}

TEST(Store, ABitFieldTakesOnlyANumber) {
  const target::Core core = freshCore();
  ASSERT_TRUE(target::nut::writeMemoryNut(core, dataAt(0x144), {0xFF}));
  const DQT doubleType = test::floatOf(64, translator::clang::FloatKind::FloatingPointDouble);
  // The double is not converted to the field's type: the whole expression fails, and the unit
  // keeps its earlier content.
  EXPECT_EQ(
      treeOnNut("s.u = d", fieldStore(unsignedChar(), p::LoadDouble<A>(doubleType, 2.0)), on(core)),
      "failed to evaluate: s.u=d");
  EXPECT_EQ(units(core, 0x144, 1), std::vector<std::uint64_t>{0xFF});
}

TEST(Store, WithoutACoreNothingIsWritten) {
  const FoldTarget noCore{program(), std::nullopt, frame::ViewFunction(target::nut::targetViewNut)};
  // A variable, a plain address and a bit-field are each tried, since every kind of place has to
  // report the missing core with the same message.
  EXPECT_EQ(textOnNut("g = 1", noCore), noCoreMessage);
  EXPECT_EQ(textOnNut("*(int *)0x140 = 1", noCore), noCoreMessage);
  EXPECT_EQ(treeOnNut("s.u = 5",
                      fieldStore(unsignedChar(),
                                 p::LoadConst<A>(unsignedChar(), translator::expr::Value{5})),
                      noCore),
            noCoreMessage);
}

TEST(Store, AFailedWriteIsTheViewsMessage) {
  const frame::ViewFunction refusing = [](const target::Core& core) {
    // Only the write is replaced; the rest of the view is the real one. The failure therefore
    // comes from the write itself, and its text must reach the user unchanged.
    frame::TargetView view = target::nut::targetViewNut(core);
    view.writeMemory = [](const FullAddress&,
                          const std::vector<std::uint64_t>&) -> std::expected<void, std::string> {
      return std::unexpected("memory is read-only");
    };
    return view;
  };
  const target::Core core = freshCore();
  EXPECT_EQ(textOnNut("*(int *)0x140 = 1", on(core, refusing)), "memory is read-only");
  EXPECT_EQ(textOnNut("g = 1", on(core, refusing)), "memory is read-only");
}

} // namespace
} // namespace evaluate_store_test
} // namespace vornale::debugger::expression
