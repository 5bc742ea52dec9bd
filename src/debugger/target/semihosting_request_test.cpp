/*
 * Checks how semihosting requests are prepared, read and answered: expressions over the request
 * block are prepared once, target strings are read in blocks, and results are stored back into the
 * block. A typical test builds a request object over a program description, puts an action number
 * into a Nut core, and evaluates the prepared expressions on that core. Two replacement memory
 * views stand in where the Nut view is not enough: one counts reads, the other serves a plain
 * vector and can raise an I/O failure. Preparation has to come before evaluation or storing,
 * because both work on a prepared expression.
 */
#include "debugger/target/semihosting_request.hpp"

#include "common/io_failure.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/semihosting_test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target {
namespace semihosting_request_test {
namespace {

using expression::DQT;
using nut::testing::dataAt;
using translator::target::nut::Reg;

using semihosting_fixture::dataUnits;
using semihosting_fixture::semiActionAddress;
using semihosting_fixture::semiBlockAddress;

// The string tests borrow the fixture's buffer, which has room for the longest string written
// there: 165 characters and a terminator.
constexpr std::uint64_t stringAddress = semihosting_fixture::semiBufferAddress;

// Built on the first call and then shared by the tests that use the default, since the description
// is const.
const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  static const auto info = semihosting_fixture::semiHostedProgram();
  return info;
}

// Gives a fresh object on each call, so its count of preparations starts at 0 and nothing prepared
// by another test is reused.
std::unique_ptr<SemiHostingRequests>
requestsOver(frame::ViewFunction view = nut::targetViewNut,
             std::shared_ptr<const kernel::ProgramDebugInfo> info = program()) {
  return std::make_unique<SemiHostingRequests>(std::nullopt, nut::testing::plainDebuggerConfig(),
                                               std::move(view), std::move(info),
                                               semihosting_fixture::semiHostedStop());
}

// The core is const, yet the request is written through it. Later writes in a test work the same
// way, through a view of the same const core.
Core coreWithRequest(std::int64_t action) {
  const Core core = semihosting_fixture::semiHostedCore();
  semihosting_fixture::placeRequest(core, action, {});
  return core;
}

// A copy, so that an outcome made for the call may end with it.
PreparedExpression prepared(const PreparedOutcome& outcome) {
  // This expectation does not stop the test. It prints the preparation's error text, which the
  // caller would otherwise not see.
  EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error());
  return *outcome;
}

// --- Preparation -------------------------------------------------------------

TEST(SemiHostingPreparation, ActionIsPreparedOnceAndEvaluatesOnTheCore) {
  const auto requests = requestsOver();
  EXPECT_EQ(requests->preparedCount(), 0);
  // The helper returns a temporary copy, and binding it to a const reference keeps it alive to the
  // end of the test. The same pattern is used throughout this file.
  const PreparedExpression& action = prepared(requests->action());
  EXPECT_EQ(requests->preparedCount(), 1);
  const auto value = action.evaluateOn(coreWithRequest(7));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(SemiHostingRequests::integerOf(*value, action), 7);
  (void)requests->action();
  // The second call is made only for its effect on the count, which stays at 1 because the first
  // outcome is reused.
  EXPECT_EQ(requests->preparedCount(), 1);
}

// With the action variable left out of the program, preparation must fail with the text that
// preparing the bare name gives, so the error is passed on unaltered.
TEST(SemiHostingPreparation, ATextThatDoesNotPrepareGivesTheParserOrCheckerText) {
  const auto requests = requestsOver(nut::targetViewNut,
                                     semihosting_fixture::semiHostedProgram({.withAction = false}));
  ASSERT_FALSE(requests->action());
  EXPECT_EQ(requests->action().error(), requests->prepareExpression("action").error());
  EXPECT_NE(requests->action().error().find("action"), std::string::npos)
      << requests->action().error();
  // The operator has no right operand, so this text fails in the parser rather than on an unknown
  // name. Only the presence of a message is checked, not its wording.
  const auto parse = requests->prepareExpression("arg +");
  ASSERT_FALSE(parse);
  EXPECT_FALSE(parse.error().empty());
}

// Each field is prepared as its own expression, and its position in the list matters: for action
// 7, index 0 is the descriptor and index 3 is the result.
TEST(SemiHostingPreparation, FieldsArePreparedInOrderOnceUpToTheFirstFailure) {
  const auto requests = requestsOver();
  const auto write = requests->actionArguments(7);
  ASSERT_EQ(write.size(), 4u);
  EXPECT_EQ(prepared(write[0]).text, "((struct _Debug_write_arg*)arg)->fd");
  EXPECT_EQ(prepared(write[3]).text, "((struct _Debug_write_arg*)arg)->result");
  // One preparation for each of the four fields. Asking for the list again must leave this number
  // unchanged.
  EXPECT_EQ(requests->preparedCount(), 4);
  EXPECT_EQ(requests->actionArguments(7).size(), 4u);
  EXPECT_EQ(requests->preparedCount(), 4);
  // Without the raise block's result member the list ends at that field.
  const auto lacking = requestsOver(
      nut::targetViewNut, semihosting_fixture::semiHostedProgram({.withoutResult = {"raise"}}));
  const auto raise = lacking->actionArguments(2);
  // The failed field stays in the list as its last entry, so a caller can report its error instead
  // of finding a list that is merely short.
  ASSERT_EQ(raise.size(), 2u);
  EXPECT_TRUE(raise[0]);
  EXPECT_FALSE(raise[1]);
  EXPECT_EQ(lacking->actionArguments(2).size(), 2u);
  // The count is 2 although one preparation failed: a failure is counted and kept too, and the
  // second request for the list does not try it again.
  EXPECT_EQ(lacking->preparedCount(), 2);
  // Actions 1 and 10 yield no fields at all, which is an empty list and not an error.
  EXPECT_TRUE(requests->actionArguments(1).empty());
  EXPECT_TRUE(requests->actionArguments(10).empty());
}

// --- Strings -----------------------------------------------------------------

// The Nut view with its reads counted.
struct CountedView {
  // Shared with the closures made below, so the count can be read here while the view is held and
  // called elsewhere.
  std::shared_ptr<int> reads = std::make_shared<int>(0);
  frame::ViewFunction function() const {
    return [reads = reads](const Core& core) {
      frame::TargetView view = nut::targetViewNut(core);
      // The original reader is copied into the capture before the assignment replaces it. Calling
      // the member from inside the closure instead would make it call itself.
      view.readMemory = [reads, inner = view.readMemory](const FullAddress& at, std::int64_t n) {
        ++*reads;
        return inner(at, n);
      };
      return view;
    };
  }
};

// The terminator counts towards the block. A string of 79 needs 80 units and one read, while one
// of 80 fills the first block and needs a second read just to find the zero. A string of 165 takes
// 166 units, hence three reads.
TEST(SemiHostingStrings, BlocksOf80UnitsAreReadUpToTheTerminator) {
  const struct {
    std::size_t length;
    int reads;
  } cases[] = {{0, 1}, {5, 1}, {79, 1}, {80, 2}, {165, 3}};
  for (const auto& row : cases) {
    const Core core = coreWithRequest(0);
    std::vector<std::uint64_t> units(row.length, 'x');
    units.push_back(0);
    ASSERT_TRUE(nut::targetViewNut(core).writeMemory(dataAt(stringAddress), units));
    const CountedView counted;
    const auto requests = requestsOver(counted.function());
    const auto text = requests->readTargetString(core, dataAt(stringAddress));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, std::string(row.length, 'x'));
    // The row's length is added to the message because the loop runs several cases under one test
    // name.
    EXPECT_EQ(*counted.reads, row.reads) << row.length;
  }
}

// Covers the different outcomes in one string: a quoted character, control codes, printable
// characters beyond ASCII, and a code with no assigned character.
TEST(SemiHostingStrings, UnitsAreEscapedAsCStringCharacters) {
  const Core core = coreWithRequest(0);
  ASSERT_TRUE(nut::targetViewNut(core).writeMemory(
      dataAt(stringAddress), {0x22, 0x01, 0x7F, 0xAD, 0xE9, 0x263A, 0x378, 'a', 0}));
  const auto text = requestsOver()->readTargetString(core, dataAt(stringAddress));
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "\\\"\\001\\177\\255\xC3\xA9\xE2\x98\xBA\\u0378a");
}

// A view over a plain vector of data units; reads beyond it fail, and
// reads at `throwingAt` raise an I/O failure.
frame::ViewFunction vectorView(std::vector<std::uint64_t> memory,
                               std::optional<std::uint64_t> throwingAt = std::nullopt) {
  // The core is ignored and only the memory reader is set, so this view suits tests that do
  // nothing but read strings. The vector is captured by value, so a later change to the test's own
  // vector needs a new view.
  return [memory = std::move(memory), throwingAt](const Core&) {
    frame::TargetView view;
    view.readMemory = [memory, throwingAt](const FullAddress& at, std::int64_t count)
        -> std::expected<std::vector<std::uint64_t>, std::string> {
      // Uses the same wording as the Nut view for a memory kind that cannot be read.
      if (at._memory != MemoryKind::Data)
        return std::unexpected("address does not describe data or code memory");
      // Only a read that starts exactly at this address raises; one that merely passes over it
      // does not. The address must therefore be the start of a block.
      if (throwingAt && at._address._unAddress == *throwingAt)
        throw common::IOFailure(std::nullopt, "read", EIO);
      // A range that is partly outside fails as a whole, with no shortened result. That is what
      // forces the string reader to cope with a block that crosses the end.
      if (at._address._unAddress + count > memory.size())
        return std::unexpected("beyond the memory");
      return std::vector<std::uint64_t>(memory.begin() + at._address._unAddress,
                                        memory.begin() + at._address._unAddress + count);
    };
    return view;
  };
}

TEST(SemiHostingStrings, FailuresEndTheReadWithTheirText) {
  const Core core = coreWithRequest(0);
  const FullAddress internal{Address{0}, MemoryKind::CpuInternal, std::nullopt};
  // The view's own error text must arrive unchanged, with nothing put in front of it.
  const auto nutFailure = requestsOver()->readTargetString(core, internal);
  ASSERT_FALSE(nutFailure);
  EXPECT_EQ(nutFailure.error(), "address does not describe data or code memory");

  std::vector<std::uint64_t> memory(400, 'y');
  // The terminator lies in the fourth block, so the reader has to go past the first one and reach
  // the read at 80 that raises.
  memory[300] = 0;
  // The second block raises: the first block's text is dropped.
  const auto raised = requestsOver(vectorView(memory, 80))->readTargetString(core, dataAt(0));
  ASSERT_FALSE(raised);
  // The exception does not leave the reader: it comes back as an error value carrying the
  // exception's own text.
  EXPECT_EQ(raised.error(), common::IOFailure(std::nullopt, "read", EIO).what());

  // 0x110000 is 1114112, one above the highest Unicode code point. At index 10 it is met in the
  // first block, before any terminator.
  memory[10] = 0x110000;
  const auto noCharacter = requestsOver(vectorView(memory))->readTargetString(core, dataAt(0));
  ASSERT_FALSE(noCharacter);
  EXPECT_EQ(noCharacter.error(), "semi-hosted string at " +
                                     nut::testing::plainDebuggerConfig().showFullAddress(
                                         kernel::interaction::Interpreter::Console, dataAt(0)) +
                                     " holds the unit 1114112, which is no character");
}

// A block that runs past the memory, or into a register the calculator
// lacks, still gives the string that ends before it; a string that runs
// into it is refused with the first address refused.
TEST(SemiHostingStrings, AStringEndingBeforeTheEndOfMemoryIsRead) {
  const Core core = coreWithRequest(0);
  std::vector<std::uint64_t> memory(100, 'y');
  // Reading starts at 60, so a full block would end at 140, beyond the 100 units there are. The
  // terminator at 95 leaves the 35 characters from 60 to 94.
  memory[95] = 0;
  const auto ended = requestsOver(vectorView(memory))->readTargetString(core, dataAt(60));
  ASSERT_TRUE(ended) << ended.error();
  EXPECT_EQ(*ended, std::string(35, 'y'));
  // Now nothing ends the string before the end of the vector, so the refusal itself becomes the
  // result.
  memory[95] = 'y';
  const auto unended = requestsOver(vectorView(memory))->readTargetString(core, dataAt(60));
  ASSERT_FALSE(unended);
  EXPECT_EQ(unended.error(), "beyond the memory");

  // Registers 0x010 to 0x03F are none of the calculator's.
  ASSERT_TRUE(nut::targetViewNut(core).writeMemory(dataAt(0x00A), {'a', 'b', 0}));
  const auto before = requestsOver()->readTargetString(core, dataAt(0x00A));
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(*before, "ab");
  // Four characters fill 0x00C to 0x00F and no terminator follows, so the next unit needed is the
  // first missing register.
  ASSERT_TRUE(nut::targetViewNut(core).writeMemory(dataAt(0x00C), {'a', 'b', 'c', 'd'}));
  const auto into = requestsOver()->readTargetString(core, dataAt(0x00C));
  ASSERT_FALSE(into);
  // The address named is 0x0010, where access fails, and not 0x000C, where the string and the
  // block begin.
  EXPECT_EQ(into.error(), "cannot access memory at address 0x0010");
}

// The limit counts characters without the terminator: with the zero at index 4096 the string has
// 4096 characters and is accepted. The vector has 5000 units, so the refusal further down comes
// from the limit and not from running out of memory.
TEST(SemiHostingStrings, TheLongestStringIsReadAndALongerOneRefused) {
  const Core core = coreWithRequest(0);
  std::vector<std::uint64_t> memory(5000, 'z');
  memory[4096] = 0;
  const auto longest = requestsOver(vectorView(memory))->readTargetString(core, dataAt(0));
  ASSERT_TRUE(longest) << longest.error();
  EXPECT_EQ(longest->size(), 4096u);
  // Turning the terminator into a character gives a 4097th one, just over the limit.
  memory[4096] = 'z';
  const auto longer = requestsOver(vectorView(memory))->readTargetString(core, dataAt(0));
  ASSERT_FALSE(longer);
  EXPECT_EQ(longer.error(), "semi-hosted string at " +
                                nut::testing::plainDebuggerConfig().showFullAddress(
                                    kernel::interaction::Interpreter::Console, dataAt(0)) +
                                " is longer than 4096 characters");
}

// --- Addresses and numbers ---------------------------------------------------

TEST(SemiHostingValues, AddressesKeepTheirOwnAndNumbersBecomeDataAddresses) {
  const auto requests = requestsOver();
  const PreparedExpression& buf = prepared(requests->actionArguments(7)[1]);
  const DQT type = requests->semiHostingTypeSystem().int_;
  // A plain number carries no memory kind, so it becomes an address in data memory with no bank.
  const auto fromNumber = requests->valueToDataAddress(
      expression::IntegralValue<Reg, DQT>{std::nullopt, type, 0x123}, buf);
  ASSERT_TRUE(fromNumber);
  EXPECT_EQ(*fromNumber, (FullAddress{Address{0x123}, MemoryKind::Data, std::nullopt}));
  // Code memory and a bank differ from what a number would be given, so the comparison below would
  // reveal any conversion.
  const FullAddress banked{Address{0x45}, MemoryKind::Code, Bank{1}};
  const auto kept = requests->valueToDataAddress(expression::AddressValue<DQT>{type, banked}, buf);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, banked);
}

TEST(SemiHostingValues, AStructureIsNoNumber) {
  const auto requests = requestsOver();
  const Core core = coreWithRequest(7);
  // Evaluating a structure member succeeds; it is the later use of the value as a number that has
  // to be refused.
  const PreparedExpression& inner =
      prepared(requests->prepareExpression("((struct _Debug_test_arg*)arg)->inner"));
  const auto value = inner.evaluateOn(core);
  ASSERT_TRUE(value) << value.error();
  const std::string text =
      "semi-hosted argument is not a number: ((struct _Debug_test_arg*)arg)->inner";
  // Both conversions must give the same text, which quotes the expression so that the user can
  // tell which argument was wrong.
  EXPECT_EQ(SemiHostingRequests::integerOf(*value, inner).error(), text);
  EXPECT_EQ(requests->valueToDataAddress(*value, inner).error(), text);
}

// --- The result store --------------------------------------------------------

TEST(SemiHostingStore, TheFieldsOwnTypeDecidesWhatIsWritten) {
  // The same store is tried with a field narrower than int and with a field given a floating
  // value.
  const auto requests = requestsOver();
  const Core core = coreWithRequest(7);
  const PreparedExpression& u16 =
      prepared(requests->prepareExpression("((struct _Debug_test_arg*)arg)->u16"));
  // All bits set is -1 as an int. The field keeps the low 16 bits, which read back as 65535 and
  // fill two data units of 0xFF.
  ASSERT_TRUE(requests->writeResultField(core, u16, requests->intResultValue(~0ULL)));
  const auto back = u16.evaluateOn(core);
  ASSERT_TRUE(back);
  EXPECT_EQ(SemiHostingRequests::integerOf(*back, u16), 65535);
  EXPECT_EQ(dataUnits(core, semiBlockAddress, 2), (std::vector<std::uint64_t>{0xFF, 0xFF}));

  const PreparedExpression& i64 =
      prepared(requests->prepareExpression("((struct _Debug_test_arg*)arg)->i64"));
  // The double type is taken from an evaluated literal, so the value built below has the type the
  // evaluator itself would give it.
  const DQT doubleType =
      expression::valueType(*prepared(requests->prepareExpression("1.0")).evaluateOn(core));
  ASSERT_TRUE(requests->writeResultField(core, i64, expression::DoubleValue<DQT>{doubleType, 1.0}));
  const auto wide = i64.evaluateOn(core);
  ASSERT_TRUE(wide);
  // This is 0x3FF0000000000000, the IEEE 754 bit pattern of 1.0: the store keeps the bits of the
  // double and does not convert it to the integer 1.
  EXPECT_EQ(SemiHostingRequests::integerOf(*wide, i64), 4607182418800017408);
}

TEST(SemiHostingStore, TheResultMemberOfARequestReceivesTheValue) {
  const auto requests = requestsOver();
  const Core core = coreWithRequest(7);
  const PreparedExpression& result = prepared(requests->actionArguments(7)[3]);
  ASSERT_TRUE(requests->writeResultField(core, result, requests->fixedResult(-5)));
  // The result member begins ten units into the block. As a 32-bit int, -5 is 0xFFFFFFFB, stored
  // with the most significant unit first.
  EXPECT_EQ(dataUnits(core, semiBlockAddress + 10, 4),
            (std::vector<std::uint64_t>{0xFF, 0xFF, 0xFF, 0xFB}));
}

TEST(SemiHostingStore, OnlyADereferenceIsAssignable) {
  const auto requests = requestsOver();
  const Core core = coreWithRequest(7);
  // A sum has a value but no place in memory, so there is nowhere to store a result.
  const PreparedExpression& sum = prepared(requests->prepareExpression("action + 1"));
  const auto refused = requests->writeResultField(core, sum, requests->intResultValue(1));
  ASSERT_FALSE(refused);
  // The text is rebuilt from the parsed expression, which is why the blanks around the plus sign
  // are gone.
  EXPECT_EQ(refused.error(), "not an assignable value action+1");
  // The action number still reads 7, so the refused store changed nothing there.
  EXPECT_EQ(dataUnits(core, semiActionAddress, 4), (std::vector<std::uint64_t>{0, 0, 0, 7}));
}

TEST(SemiHostingStore, TheFixedResultsAreBuiltOnceAsInts) {
  const auto requests = requestsOver();
  for (const std::int64_t n : {0, -2, -5, -14, -24, -29, -139}) {
    const SemiValue& first = requests->fixedResult(n);
    // Compares addresses, not values: a second request for the same number must return the very
    // same object.
    EXPECT_EQ(&first, &requests->fixedResult(n));
    // The cast turns a negative number into its two's complement bits, the form in which a raw
    // result is handed over.
    EXPECT_EQ(first, requests->intResultValue(static_cast<std::uint64_t>(n)));
    EXPECT_EQ(expression::valueType(first), requests->semiHostingTypeSystem().int_);
  }
}

} // namespace
} // namespace semihosting_request_test
} // namespace vornale::debugger::target
